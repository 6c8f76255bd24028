/*
 * Replays a track's notes in playing order, one voice at a time, keeping for each string the fret
 * last struck and the tick where it stops, and turns ties that no longer meet their note into
 * normal notes. The bounded repairs run two such replays side by side, one of the score before the
 * edit and one after it, and stop once both leave the same state on the strings. A backward search
 * supplies the state at the starting bar. Measures are first read without being changed, and are
 * copied and walked again when a tie in them must change.
 */
#include "tie_repair.h"

#include "compiled_score.h"
#include "score_changes.h"

#include "editing_targets.h"
#include "internal/editing_json.h"

#include "document_access.h"
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

namespace {

// What sounds on one string: its fret and the tick at which it stops.
struct Sounding
{
    // The default record is a silent string: its end of -1 lies before any beat start from 0 up,
    // so a tie that meets it counts as orphaned whatever its fret.
    int fret = -1;
    long long end = -1;
};

constexpr int statusEmpty = 0;
constexpr int statusRest = 2;
constexpr int typeNormal = 1;
constexpr int typeTie = 2;

// Follows what sounds on each string through one voice of a measure: a
// rest releases every string, a note (normal or tie) sounds its fret, any
// other note silences its string. With `repair`, a tie that finds its string
// silent or sounding another fret becomes a normal note (in a measure that
// cannot be changed, `orphan` is set instead).
template <class Measure>
void followVoice(Measure& measure, int voice, std::vector<Sounding>& strings, int stringCount, bool repair,
                 bool* orphan = nullptr)
{
    // The same walk serves const and writable measures. For a const one the assignment below is
    // discarded at compile time, and the caller learns of a lost tie through `orphan`.
    constexpr bool writable = !std::is_const_v<Measure>;
    // A measure that is not an object, such as a null placeholder, is passed over and leaves the
    // strings as they were.
    if (!measure.is_object())
        return;
    auto& voices = measure.at(doc::measure::voices);
    if (size_t(voice) >= voices.size())
        return;
    const auto found = voices[size_t(voice)].find(doc::voice::beats);
    if (found == voices[size_t(voice)].end() || !found->is_array())
        return;
    for (auto& beat : *found) {
        const int status = enumValue(beat.at(doc::beat::status));
        if (status == statusRest) {
            std::fill(strings.begin(), strings.end(), Sounding{});
            continue;
        }
        // An empty beat takes no part in the voice, so unlike a rest it leaves the strings
        // sounding.
        if (status == statusEmpty)
            continue;
        const long long start = valueStart(beat, 0);
        const auto notes = beat.find(doc::beat::notes);
        if (notes == beat.end() || !notes->is_array())
            continue;
        for (auto& note : *notes) {
            if (!note.is_object())
                continue;
            const int string = valueString(note, 0);
            if (string < 1 || string > stringCount)
                continue;
            // The vector has one slot more than there are strings, so the string number from 1 up
            // is the index and slot 0 stays unused.
            Sounding& record = strings[size_t(string)];
            const int fret = valueValue(note, -1);
            auto& type = note.at(doc::note::type);
            // An end equal to the start still counts as reaching the tie. A note at tick 960
            // lasting 960 ticks ends at 1920 and holds a tie at 1920; at half its duration percent
            // it ends at 1440, and that tie is released.
            if (repair && enumValue(type) == typeTie && (record.end < start || record.fret != fret)) {
                if constexpr (writable)
                    type[doc::enumeration::value] = typeNormal;
                if (orphan)
                    *orphan = true;
            }
            // The type is read again because the repair may have just changed it. A normal note
            // and a tie record the same fret and end, so a read-only walk leaves the same strings
            // as a repairing one.
            const int kind = enumValue(type);
            if (kind == typeNormal || kind == typeTie) {
                const double sounding = valueDurationPercent(note, 1.0) * durationTicks(beat.at(doc::beat::duration));
                record.fret = fret;
                // At least one tick, so that a very short note still ends after it starts.
                record.end = start + std::max<long long>(1, std::llround(sounding));
            } else {
                record = Sounding{};
            }
        }
    }
}

// What sounds on each string as bar `bar` begins, in one voice: the last
// note on each string before it, back to the last rest.
std::vector<Sounding> soundingBefore(const json& measures, int bar, int voice, int stringCount)
{
    // Searches backward from the bar line, so the first note met on a string is its last one
    // before the bar; `left` counts the strings still without one and ends the search at zero.
    std::vector<Sounding> strings(size_t(stringCount) + 1);
    std::vector<char> found(size_t(stringCount) + 1, 0);
    int left = stringCount;
    for (int m = bar - 1; m >= 0 && left > 0; --m) {
        const json& measure = measures.at(size_t(m));
        if (!measure.is_object())
            continue;
        const json& voices = measure.at(doc::measure::voices);
        if (size_t(voice) >= voices.size())
            continue;
        const auto beats = voices[size_t(voice)].find(doc::voice::beats);
        if (beats == voices[size_t(voice)].end() || !beats->is_array())
            continue;
        for (auto beat = beats->rbegin(); beat != beats->rend() && left > 0; ++beat) {
            const int status = enumValue(beat->at(doc::beat::status));
            // The rest released whatever came earlier, so the strings not found yet stay silent,
            // while those found after the rest keep their records.
            if (status == statusRest)
                return strings;
            if (status == statusEmpty)
                continue;
            const auto notes = beat->find(doc::beat::notes);
            if (notes == beat->end() || !notes->is_array())
                continue;
            const long long start = valueStart(*beat, 0);
            // Backward within the beat too: of two notes on one string the later one wins, as it
            // does in followVoice, where it overwrites the earlier.
            for (auto note = notes->rbegin(); note != notes->rend(); ++note) {
                if (!note->is_object())
                    continue;
                const int string = valueString(*note, 0);
                if (string < 1 || string > stringCount || found[size_t(string)])
                    continue;
                // Marked before its type is looked at: a note of another kind silences the string,
                // and an older note must not show through it.
                found[size_t(string)] = 1;
                --left;
                const int kind = enumValue(note->at(doc::note::type));
                if (kind == typeNormal || kind == typeTie) {
                    const double sounding =
                        valueDurationPercent(*note, 1.0) * durationTicks(beat->at(doc::beat::duration));
                    strings[size_t(string)] = {valueValue(*note, -1),
                                               start + std::max<long long>(1, std::llround(sounding))};
                }
            }
        }
    }
    return strings;
}

// The same from the compiled bars of the track, which say the same as its
// measures and are read far faster.
std::vector<Sounding> soundingBefore(const zoza::Track& track, int bar, int voice, int stringCount)
{
    std::vector<Sounding> strings(size_t(stringCount) + 1);
    std::vector<char> found(size_t(stringCount) + 1, 0);
    int left = stringCount;
    // The bar is limited to the bars the compiled track holds, so a larger number starts at its
    // last bar.
    for (int m = std::min(bar, int(track.bars.size())) - 1; m >= 0 && left > 0; --m) {
        const std::vector<zoza::Beat>& beats = track.bars[size_t(m)].beats;
        for (auto beat = beats.rbegin(); beat != beats.rend() && left > 0; ++beat) {
            // A compiled bar lists the beats of its voices together, so those of the other voice
            // are skipped here, including their rests.
            if (beat->voice != voice)
                continue;
            if (beat->status == zoza::BeatStatus::Rest)
                return strings;
            if (beat->status == zoza::BeatStatus::Empty)
                continue;
            for (auto note = beat->notes.rbegin(); note != beat->notes.rend(); ++note) {
                const int string = note->string;
                if (string < 1 || string > stringCount || found[size_t(string)])
                    continue;
                found[size_t(string)] = 1;
                --left;
                if (note->type == zoza::NoteType::Normal || note->type == zoza::NoteType::Tied) {
                    const double sounding = note->durationPercent * beat->durationTicks;
                    strings[size_t(string)] = {note->fret,
                                               beat->start + std::max<long long>(1, std::llround(sounding))};
                }
            }
        }
    }
    return strings;
}

// Compares the records exactly, even those whose end has passed. Such a leftover difference keeps
// the callers walking until a later note or rest evens it out.
bool sameSounding(const std::vector<Sounding>& a, const std::vector<Sounding>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Sounding& x, const Sounding& y) { return x.fret == y.fret && x.end == y.end; });
}

} // namespace

// Walks the whole track and changes its measures in place. Each voice starts with silent strings
// of its own, so a rest in one does not release the other.
void repairOrphanTies(json& document, int track)
{
    json& tracks = document.at(doc::document::song).at(doc::song::tracks);
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    json& trackObject = tracks[size_t(track)];
    const int stringCount = int(trackObject.at(doc::track::strings).size());
    json& measures = trackObject.at(doc::track::measures);
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<Sounding> strings(size_t(stringCount) + 1);
        for (json& measure : measures)
            followVoice(measure, voice, strings, stringCount, true);
    }
}

// Needs every changed bar of the track to lie at `firstBar` or later, because both replays start
// from the one state the document gives there.
void repairTiesFrom(ScoreDraft& draft, int track, int firstBar, const zoza::Track* compiled)
{
    const json& document = draft.document();
    const json& trackObject = document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
    const json& measures = trackObject.at(doc::track::measures);
    const int stringCount = int(draft.trackAt(track, doc::track::strings).size());
    const int count = int(measures.size());
    // The draft's measures are ordered by track and then bar, so those of this track lie together.
    // The last one is taken before the loop, since the repairs add measures to the draft.
    int lastChanged = firstBar;
    for (auto it = draft.changedMeasures().lower_bound({track, 0});
         it != draft.changedMeasures().end() && it->first.first == track; ++it)
        lastChanged = std::max(lastChanged, it->first.second);
    // Only the ties from the first changed bar on can lose their notes, and
    // only while what sounds differs from what sounded before the edit:
    // each voice is followed from that bar until both agree at a bar line
    // past the last changed bar.
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<Sounding> before = compiled ? soundingBefore(*compiled, firstBar, voice, stringCount)
                                                : soundingBefore(measures, firstBar, voice, stringCount);
        std::vector<Sounding> after = before;
        for (int m = firstBar; m < count; ++m) {
            followVoice(measures.at(size_t(m)), voice, before, stringCount, false);
            // The checking pass moves `after` on to the end of the bar, so the state at its start
            // is kept for a second walk.
            const std::vector<Sounding> entering = after;
            bool orphan = false;
            followVoice(draft.measureAt(track, m), voice, after, stringCount, true, &orphan);
            if (orphan) {
                after = entering;
                // Asking the draft for a writable measure makes a copy of it, so this is done just
                // for bars in which a tie was lost. The walk must start again from the entering
                // state, or the ties would be compared with notes that come after them.
                followVoice(draft.measure(track, m), voice, after, stringCount, true);
            }
            // Agreement before the last changed bar proves nothing, as a later change can part the
            // two again. With changes in bars 4 and 6, the walk can end after bar 6 at the
            // earliest.
            if (m >= lastChanged && sameSounding(before, after))
                break;
        }
    }
}

// `before` enters bar `from` as the document stands, `after` as it will be once the bars are gone.
// The document itself is not changed; repaired measures are collected as copies by their present
// bar number.
std::vector<json> tiesAfterRemoval(const json& document, int track, int first, int from, const zoza::Track* compiled)
{
    const json& song = document.at(doc::document::song);
    const json& trackObject = song.at(doc::song::tracks).at(size_t(track));
    const json& measures = trackObject.at(doc::track::measures);
    const int stringCount = int(trackObject.at(doc::track::strings).size());
    const int count = int(measures.size());
    const json& headers = song.at(doc::song::measureHeaders);
    if (from >= count)
        return {};
    // What sounds as bar `first` begins meets bar `from`: seen at that bar's
    // own ticks, which is what a tie of it compares with.
    const long long shift = headers.at(size_t(from)).at(doc::measureHeader::start).get<long long>() -
                            headers.at(size_t(first)).at(doc::measureHeader::start).get<long long>();
    std::map<int, json> changed;
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<Sounding> before = compiled ? soundingBefore(*compiled, from, voice, stringCount)
                                                : soundingBefore(measures, from, voice, stringCount);
        std::vector<Sounding> after = compiled ? soundingBefore(*compiled, first, voice, stringCount)
                                               : soundingBefore(measures, first, voice, stringCount);
        // With bar `first` at tick 3840 and bar `from` at 11520 the shift is 7680: a note ending
        // at 3840 now ends at 11520 and meets a tie at the start of `from`. Silent strings keep
        // their -1, so that they still equal silent ones in `before`.
        for (Sounding& string : after)
            if (string.end >= 0)
                string.end += shift;
        // The measures from here on are the same in both replays, so once the strings agree no
        // later tie can differ.
        for (int m = from; m < count && !sameSounding(before, after); ++m) {
            followVoice(measures.at(size_t(m)), voice, before, stringCount, false);
            // Voice 0 may have repaired this bar already. Voice 1 goes on from that copy, and
            // try_emplace below leaves an existing copy in place, so the repairs of both voices
            // are kept.
            const auto copy = changed.find(m);
            const json& present = copy != changed.end() ? copy->second : measures.at(size_t(m));
            const std::vector<Sounding> entering = after;
            bool orphan = false;
            followVoice(present, voice, after, stringCount, true, &orphan);
            if (orphan) {
                after = entering;
                json& repaired = changed.try_emplace(m, measures.at(size_t(m))).first->second;
                followVoice(repaired, voice, after, stringCount, true);
            }
        }
    }
    // The result has no gaps, so that its place tells the bar: with bars 8 and 10 repaired and
    // `from` at 8 it holds three measures, bar 9 unchanged between them.
    std::vector<json> result;
    if (!changed.empty())
        for (int m = from; m <= changed.rbegin()->first; ++m) {
            const auto copy = changed.find(m);
            result.push_back(copy != changed.end() ? std::move(copy->second) : measures.at(size_t(m)));
        }
    return result;
}

json replaceMeasureRepairingTies(const zoza::Score& score, int track, int bar, json measure)
{
    return replaceMeasureRepairingTies(score.document, track, bar, std::move(measure),
                                       &score.tracks.at(size_t(track)));
}

// Makes the replacement in a draft, lets the repair run on from that bar, and takes the measures
// that then differ from the document's. A replacement equal to the present measure is not among
// them.
json replaceMeasureRepairingTies(const json& document, int track, int bar, json measure, const zoza::Track* compiled)
{
    ScoreDraft draft(document);
    draft.measure(track, bar) = std::move(measure);
    repairTiesFrom(draft, track, bar, compiled);
    ScoreChanges changes = draft.take();
    // The draft was asked for measures of one track alone, so the bar is enough as a key.
    std::map<int, json> changed;
    for (auto& [key, value] : changes.measures)
        changed.emplace(key.second, std::move(value));
    const size_t count = document.at(doc::document::song).at(doc::song::tracks).at(size_t(track))
                             .at(doc::track::measures).size();
    json local = localMeasuresDocument(track, std::move(changed));
    json& list = local[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures];
    // Null measures fill the list up to the document's own bar count.
    while (list.size() < count)
        list.push_back(json());
    return local;
}

} // namespace zoza::editing
