/*
 * Brings a song into one fixed order, compares songs in that order and puts differences into
 * words. The normalising functions sort the JSON they are given, or a copy of it, through
 * stableSortByKey, while the order tests walk the same tree with the same keys and only look. A
 * song in that order can then be compared whole, or measure by measure with MeasureComparison.
 * That class carries its state from call to call: measure() updates counts_ and same_, and same()
 * reads both, so it must be asked after the last measure has been handed over.
 */
#include "comparison.h"

#include <algorithm>
#include <map>

#include "gp5_stream.h"
#include "shown_text.h"

namespace zoza::gp {

namespace {

// Stable sort of an array by an integer key read afresh at every comparison.
// An object of two or more members cannot be ordered: the JSON library refuses
// offsets on object iterators.
template <typename Key>
void stableSortByKey(json& value, Key key)
{
    // Null, scalars and anything with fewer than two elements are left as they are, without key
    // being called: a lone note that lacks "string" raises no error here.
    if (!(value.is_array() || value.is_object()) || value.size() < 2)
        return;
    // The subtraction is done only for the error it raises, before the sort can touch the object.
    if (value.is_object())
        (void)(value.end() - value.begin());
    std::stable_sort(value.begin(), value.end(), [&](const json& a, const json& b) {
        return static_cast<std::int32_t>(key(a)) < static_cast<std::int32_t>(key(b));
    });
}

} // namespace

void sortNotesByString(json& notes)
{
    stableSortByKey(notes, [](const json& note) { return intValue(note.at("string")); });
}

namespace {

json normaliseSong(json song)
{
    // Erasing an absent key does nothing, so a song without this member passes as well.
    song.erase("versionTuple");
    for (json& track : song.at("tracks")) {
        for (json& measure : track.at("measures"))
            normaliseMeasure(measure);
    }
    return song;
}

} // namespace

void normaliseMeasure(json& measure)
{
    for (json& voice : measure.at("voices")) {
        for (json& beat : voice.at("beats")) {
            json& notes = beat.at("notes");
            sortNotesByString(notes);
            for (json& note : notes) {
                // Slide values 4, -2, 1 become -2, 1, 4. A null list stays null, but a missing one
                // makes at() throw.
                json& slides = note.at("effect").at("slides");
                stableSortByKey(slides, [](const json& slide) { return intValue(slide); });
            }
        }
    }
}

namespace {

// Tests for the result of stableSortByKey with the same key: no element may be smaller than the
// one before it. Equal keys pass, because the stable sort leaves them in place: 1, 3, 3 is in
// order, while 3, 1 fails at i = 1.
template <typename Key>
bool inKeyOrder(const json& value, Key key)
{
    if (!value.is_array())
        return value.size() < 2; // null, or what the sort refuses
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (static_cast<std::int32_t>(key(value[i])) < static_cast<std::int32_t>(key(value[i - 1])))
            return false;
    }
    return true;
}

} // namespace

bool notesInCanonicalOrder(const json& notes)
{
    if (!inKeyOrder(notes, [](const json& note) { return intValue(note.at("string")); }))
        return false;
    for (const json& note : notes) {
        if (!inKeyOrder(note.at("effect").at("slides"), [](const json& slide) { return intValue(slide); }))
            return false;
    }
    return true;
}

namespace {

// A "versionTuple" still in the song does not make the answer false, as the comparisons below skip
// that member anyway.
bool songInCanonicalOrder(const json& song)
{
    if (!song.is_object())
        return false;
    for (const json& track : song.at("tracks")) {
        for (const json& measure : track.at("measures")) {
            for (const json& voice : measure.at("voices")) {
                for (const json& beat : voice.at("beats")) {
                    if (!notesInCanonicalOrder(beat.at("notes")))
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

bool isInCanonicalOrder(const json& document)
{
    try {
        return document.is_object() && songInCanonicalOrder(document.at("song"));
    } catch (const std::exception&) {
        return false;
    }
}


namespace {

// Both member lists are in key order: walks them side by side, "versionTuple"
// left out of both, comparing the members of each pair with same(key, a, b).
template <typename Same>
bool sameMembersExceptVersion(const json& a, const json& b, Same same)
{
    auto i = a.begin();
    auto j = b.begin();
    while (true) {
        // A key occurs once in an object, so one step past it is enough. With "tracks" and
        // "versionTuple" on one side and "tracks" alone on the other, the second round skips the
        // extra member, both iterators stand at the end and the result is true.
        if (i != a.end() && i.key() == "versionTuple")
            ++i;
        if (j != b.end() && j.key() == "versionTuple")
            ++j;
        if (i == a.end() || j == b.end())
            return i == a.end() && j == b.end();
        if (i.key() != j.key() || !same(i.key(), i.value(), j.value()))
            return false;
        ++i;
        ++j;
    }
}

} // namespace

bool sameSongExceptVersion(const json& a, const json& b)
{
    // The last argument of sameValue follows the depth below the song: 0 for the song itself, 1
    // for its members, 3 for the members of a track and 4 for a measure.
    if (!a.is_object() || !b.is_object())
        return sameValue(a, b, 0);
    return sameMembersExceptVersion(a, b, [](const std::string&, const json& x, const json& y) {
        return sameValue(x, y, 1);
    });
}

MeasureComparison::MeasureComparison(const json& canonicalSong) : canonical_(canonicalSong) {}

void MeasureComparison::measure(std::size_t track, std::size_t bar, json&& read)
{
    // The first difference settles the result: later measures are neither normalised nor compared.
    if (!same_)
        return;
    if (counts_.size() <= track)
        counts_.resize(track + 1, 0);
    const json* tracks = findMember(canonical_, "tracks");
    const json* own = (tracks && tracks->is_array() && track < tracks->size()) ? &(*tracks)[track] : nullptr;
    const json* measures = own ? findMember(*own, "measures") : nullptr;
    // counts_[track] is also the bar expected next, so a skipped or repeated bar is a mismatch.
    // After bars 0 and 1 the count is 2, and bar 3 clears same_.
    if (bar != counts_[track] || !measures || !measures->is_array() || bar >= measures->size()) {
        same_ = false;
        return;
    }
    ++counts_[track];
    // Only the read measure is sorted. The canonical one must be in order already, or equal music
    // would compare as different.
    normaliseMeasure(read);
    same_ = sameValue(read, (*measures)[bar], 4);
}

bool MeasureComparison::same(const json& readSong) const
{
    if (!same_ || !readSong.is_object() || !canonical_.is_object())
        return false;
    const auto sameTracks = [this](const json& read, const json& canonical) {
        if (!read.is_array() || !canonical.is_array() || read.size() != canonical.size())
            return false;
        for (std::size_t t = 0; t < read.size(); ++t) {
            const json& readTrack = read[t];
            const json& canonicalTrack = canonical[t];
            if (!readTrack.is_object() || !canonicalTrack.is_object() || readTrack.size() != canonicalTrack.size())
                return false;
            // The sizes were found equal above, so j cannot run past its end while i is in range.
            for (auto i = readTrack.begin(), j = canonicalTrack.begin(); i != readTrack.end(); ++i, ++j) {
                if (i.key() != j.key())
                    return false;
                if (i.key() != "measures") {
                    if (!sameValue(i.value(), j.value(), 3))
                        return false;
                    continue;
                }
                // The read measures went to measure() and were compared there.
                const std::size_t compared = t < counts_.size() ? counts_[t] : 0;
                // The count catches a song that ends early: with 40 canonical bars and 39 handed
                // over, every bar may have matched, but 39 differs from 40.
                if (!i.value().is_array() || !i.value().empty() || !j.value().is_array() ||
                    j.value().size() != compared)
                    return false;
            }
        }
        return true;
    };
    return sameMembersExceptVersion(readSong, canonical_, [&](const std::string& key, const json& x, const json& y) {
        return key == "tracks" ? sameTracks(x, y) : sameValue(x, y, 1);
    });
}

json normaliseForComparison(const json& document)
{
    return normaliseSong(document.at("song"));
}

// The song is gone from the document afterwards, even if normaliseSong throws halfway.
json normaliseForComparison(json&& document)
{
    return normaliseSong(std::move(document.at("song")));
}

std::string describePropertyKey(const std::string& key)
{
    static const std::map<std::string, std::string> words = {
        {"string", "string assignment"},
        {"value", "value"},
        {"durationPercent", "played note duration"},
        {"isDotted", "dotted rhythm"},
        {"breakSecondary", "secondary beam break"},
        {"mixTableChange", "mix table change"},
        {"clefTranspose", "clef transposition"},
        {"fret", "fret number"},
        {"notes", "notes in chord"},
        {"beats", "beats in voice"},
        {"start", "start time"},
        {"velocity", "note velocity"},
        {"type", "type"},
        {"slides", "slide effects"},
    };
    const auto it = words.find(key);
    if (it != words.end())
        return it->second;
    std::string result;
    // Keys outside the table are split at their capitals: "palmMute" gives "palm mute", and an
    // array index such as "12" comes out unchanged.
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            if (!result.empty())
                result.push_back(' ');
            result.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string describeValueAt(const std::string& pointer, const json& value)
{
    // A malformed pointer and one that leads nowhere both throw and end in the catch below. The
    // replace handler keeps dump from throwing on invalid UTF-8, so such text is still shown.
    try {
        const json::json_pointer path(pointer);
        std::string text = value.at(path).dump(-1, ' ', false, json::error_handler_t::replace);
        // 177 bytes and the three dots make the limit of 180.
        if (text.size() > 180)
            text = shownBytes(text, 177) + "...";
        return text;
    } catch (const std::exception&) {
        return "(not present)";
    }
}

} // namespace zoza::gp
