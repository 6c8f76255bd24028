/*
 * Collects edits to a JSON score as copies of only the parts they touch, then reduces them to the
 * values that really differ. The non-const ScoreDraft accessors copy a part from the source
 * document on first use and hand out that copy for changing, while the const ones read the copy if
 * there is one and the document otherwise. Calling take ends a draft: it compares the copies with
 * presentValues and moves the rest out. Adding, removing or reordering tracks goes another way,
 * through a TrackListChange applied straight to a document.
 */
#include "score_changes.h"

#include "document_access.h"

namespace zoza::editing {

namespace {

const zoza::Json& songOf(const zoza::Json& document)
{
    return document.at(doc::document::song);
}

const zoza::Json& trackOf(const zoza::Json& document, int track)
{
    return songOf(document).at(doc::song::tracks).at(size_t(track));
}

// A missing key reads as JSON null through one shared constant, so callers can hold the reference
// and compare values without testing for presence.
const zoza::Json& member(const zoza::Json& object, const std::string& key)
{
    static const zoza::Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

} // namespace

ScoreDraft::ScoreDraft(const zoza::Json& document) : source(document) {}

// A key the song lacks starts as null in the draft; if it is left null, take drops it again.
zoza::Json& ScoreDraft::song(const std::string& key)
{
    auto found = parts.song.find(key);
    if (found == parts.song.end())
        found = parts.song.emplace(key, member(songOf(source), key)).first;
    return found->second;
}

zoza::Json& ScoreDraft::header(int bar)
{
    auto found = parts.headers.find(bar);
    if (found == parts.headers.end())
        found = parts.headers.emplace(bar, songOf(source).at(doc::song::measureHeaders).at(size_t(bar))).first;
    return found->second;
}

zoza::Json& ScoreDraft::track(int track, const std::string& key)
{
    // Looked up before the map entry is made, so a track index out of range throws without leaving
    // an empty entry behind.
    const zoza::Json& object = trackOf(source, track);
    auto& members = parts.tracks[track];
    auto found = members.find(key);
    if (found == members.end())
        found = members.emplace(key, member(object, key)).first;
    return found->second;
}

zoza::Json& ScoreDraft::measure(int track, int bar)
{
    auto found = parts.measures.find({track, bar});
    if (found == parts.measures.end())
        found = parts.measures
                    .emplace(std::pair{track, bar}, trackOf(source, track).at(doc::track::measures).at(size_t(bar)))
                    .first;
    return found->second;
}

const zoza::Json& ScoreDraft::headerAt(int bar) const
{
    const auto found = parts.headers.find(bar);
    return found != parts.headers.end() ? found->second
                                        : songOf(source).at(doc::song::measureHeaders).at(size_t(bar));
}

const zoza::Json& ScoreDraft::trackAt(int track, const std::string& key) const
{
    // A track may have other members drafted but not this key, so both lookups must succeed before
    // the draft's value is used; otherwise the document answers.
    if (const auto members = parts.tracks.find(track); members != parts.tracks.end())
        if (const auto found = members->second.find(key); found != members->second.end())
            return found->second;
    return member(trackOf(source, track), key);
}

const zoza::Json& ScoreDraft::measureAt(int track, int bar) const
{
    const auto found = parts.measures.find({track, bar});
    return found != parts.measures.end() ? found->second
                                         : trackOf(source, track).at(doc::track::measures).at(size_t(bar));
}

ScoreChanges ScoreDraft::take()
{
    // Holds exactly the keys of the draft, which is why the at calls below cannot miss.
    const ScoreChanges present = presentValues(source, parts);
    const auto dropSame = [](auto& changed, const auto& before) {
        for (auto it = changed.begin(); it != changed.end();) {
            // Compares by value, so a part that was only fetched, or changed and then changed
            // back, does not count as a change.
            if (it->second == before.at(it->first))
                it = changed.erase(it);
            else
                ++it;
        }
    };
    dropSame(parts.song, present.song);
    dropSame(parts.headers, present.headers);
    dropSame(parts.measures, present.measures);
    for (auto it = parts.tracks.begin(); it != parts.tracks.end();) {
        dropSame(it->second, present.tracks.at(it->first));
        // A track whose members were all dropped goes too, so no empty entry makes an unchanged
        // track look changed.
        it = it->second.empty() ? parts.tracks.erase(it) : std::next(it);
    }
    return std::move(parts);
}

ScoreChanges presentValues(const zoza::Json& document, const ScoreChanges& changes)
{
    ScoreChanges present;
    const zoza::Json& song = songOf(document);
    for (const auto& [key, value] : changes.song)
        present.song.emplace(key, member(song, key));
    const zoza::Json& headers = song.at(doc::song::measureHeaders);
    for (const auto& [bar, value] : changes.headers)
        present.headers.emplace(bar, headers.at(size_t(bar)));
    for (const auto& [track, members] : changes.tracks) {
        const zoza::Json& object = trackOf(document, track);
        // Made even when the track has no members listed, because take looks up every drafted
        // track here.
        auto& kept = present.tracks[track];
        for (const auto& [key, value] : members)
            kept.emplace(key, member(object, key));
    }
    for (const auto& [key, value] : changes.measures)
        present.measures.emplace(key, trackOf(document, key.first).at(doc::track::measures).at(size_t(key.second)));
    return present;
}

// Leaves out the measures while copying instead of erasing them later, which spares a copy of all
// the notes. The array keeps the track order, so an index means the same track in both.
zoza::Json trackProperties(const zoza::Json& document)
{
    zoza::Json tracks = zoza::Json::array();
    for (const zoza::Json& track : songOf(document).at(doc::song::tracks)) {
        zoza::Json copy = zoza::Json::object();
        for (auto it = track.begin(); it != track.end(); ++it)
            if (it.key() != doc::track::measures)
                copy[it.key()] = it.value();
        tracks.push_back(std::move(copy));
    }
    return tracks;
}

// Matches tracks by index and ignores entries past the document's last track. Keys absent from the
// given object are left alone, not removed.
void takeTrackProperties(ScoreDraft& draft, const zoza::Json& tracks)
{
    const zoza::Json& present = songOf(draft.document()).at(doc::song::tracks);
    for (size_t t = 0; t < tracks.size() && t < present.size(); ++t)
        for (auto it = tracks[t].begin(); it != tracks[t].end(); ++it)
            if (it.key() != doc::track::measures && it.value() != member(present[t], it.key()))
                draft.track(int(t), it.key()) = it.value();
}

// Each entry of from is the old zero-based index of the track now at that place, while the lyrics'
// track choice counts from 1. With choice 2 and from {2, 1, 0}, index 1 is still at place 1 and
// nothing changes; with from {1, 0} the choice becomes 1.
void followTrackList(const zoza::Json& song, const std::vector<int>& from, TrackListChange& change)
{
    const auto lyrics = song.find(doc::song::lyrics);
    if (lyrics == song.end() || !lyrics->is_object())
        return;
    const int choice = lyrics->value(doc::lyrics::trackChoice, 0);
    if (choice <= 0)
        return;
    // Stays 0 when the chosen track is no longer in the list, which leaves the lyrics with no
    // track.
    int followed = 0;
    for (size_t place = 0; place < from.size(); ++place)
        if (from[place] == choice - 1)
            followed = int(place) + 1;
    if (followed == choice)
        return;
    zoza::Json moved = *lyrics;
    moved[doc::lyrics::trackChoice] = followed;
    change.song.insert_or_assign(doc::song::lyrics, std::move(moved));
}

void applyTrackListChange(zoza::Json& document, TrackListChange change)
{
    zoza::Json& song = document.at(doc::document::song);
    std::map<int, zoza::Json> removed;
    rearrange(song.at(doc::song::tracks).get_ref<zoza::Json::array_t&>(), change.from, change.added, removed);
    zoza::Json& tracks = song.at(doc::song::tracks);
    // Track numbers follow position, counting from 1, so they are rewritten after the
    // rearrangement.
    for (size_t place = 0; place < tracks.size(); ++place)
        tracks[place][doc::track::number] = int(place) + 1;
    for (auto& [key, value] : change.song)
        song[key] = std::move(value);
}

} // namespace zoza::editing
