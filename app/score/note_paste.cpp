/*
 * Copies a range of beats out of a measure as a self-contained payload and inserts such a payload
 * into another measure. copyNotesPayload stores starts relative to the range, along with the
 * source strings and capo. pasteNotes passes each beat through NoteMapper to fit the target
 * strings, fills gaps with rests through appendRests, inserts the list into the target voice and
 * finally retimes the measure. Voice positions in the payload carry meaning, since the paste
 * compares them with the source voice.
 */
#include "note_paste.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "field_readers.h"
#include "rests.h"
#include "score_limits.h"
#include "timeline.h"

namespace zoza {

using json = zoza::Json;

namespace {

// The capo of a track is its "offset" (the capo fret).
int trackCapo(const json& track)
{
    return track.value("offset", 0);
}

void appendRests(json& beats, long long ticks)
{
    if (ticks <= 0)
        return;
    // Pieces are collected first and appended only once the length divides fully, so a failure
    // leaves beats untouched. With durations of 4 and 1, a gap of 6 would become 4, 1, 1.
    std::vector<const json*> pieces;
    long long remaining = ticks;
    for (const DurationEntry& entry : durationCatalogue()) {
        // An entry of zero or negative length would never reduce the remainder, so it is skipped.
        while (entry.first > 0 && remaining >= entry.first) {
            pieces.push_back(&entry.second);
            remaining -= entry.first;
            if (pieces.size() > maxBeatsPerVoice)
                throw std::runtime_error("The pasted rhythm contains too many beats.");
        }
    }
    if (remaining != 0)
        throw std::runtime_error(
            "This insertion would split a beat at an unsupported rhythmic position.");
    for (const json* duration : pieces)
        beats.push_back(newRestBeat(*duration));
}

// Moves the notes of pasted beats onto the target track's strings.
class NoteMapper {
public:
    // Keeps a reference to the track's strings, so the track must outlive the mapper. The source
    // strings are a copy of the payload's.
    NoteMapper(const json& track, const json& payload, bool keepPitches)
        : targetStrings_(track.at("strings")),
          keepPitches_(keepPitches)
    {
        targetCount_ = static_cast<int>(targetStrings_.size());
        sourceStrings_ = payload.value("sourceStrings", json::array());
        // Without source strings the counts are taken as equal, so the string shift is 0 and frets
        // are kept even when keepPitches is set.
        sourceCount_ = sourceStrings_.empty() ? targetCount_ : static_cast<int>(sourceStrings_.size());
        sourceCapo_ = payload.value("sourceCapo", 0);
        targetCapo_ = trackCapo(track);
        fretCount_ = track.value("fretCount", 24);
        sameLayout_ = sourceCount_ == targetCount_ && !keepPitches_;
    }

    void mapBeatNotes(json& beat)
    {
        if (sameLayout_)
            return;
        json mapped = json::array();
        // Strings are reserved per beat, so that with keepPitches two notes sounding together do
        // not land on the same string.
        used_.clear();
        for (const json& original : beat.at("notes")) {
            json note = original;
            const int string = note.at("string").get<int>();
            const int fret = note.at("value").get<int>();
            // Lines the strings up at the lowest one, which has the highest number. From six
            // strings to four, string 6 becomes 4, and string 2 becomes 0, which is dropped below
            // unless a pitch match finds another string.
            preferred_ = string + targetCount_ - sourceCount_;
            originalFret_ = fret;
            int newString = preferred_;
            int newFret = fret;
            if (keepPitches_ && !sourceStrings_.empty() && string >= 1 && string <= sourceCount_
                && fret >= 0) {
                // Frets count from the capo: an open string of 64 with capo 2 and fret 3 sounds
                // 69, which is fret 10 on a 59 string without capo.
                int pitch = sourceStrings_[string - 1].at("value").get<int>() + sourceCapo_ + fret;
                std::optional<std::pair<int, int>> choice = nearestFreeString(pitch);
                if (!choice && !targetStrings_.empty()) {
                    // When no free string reaches the pitch, one octave shift towards the target's
                    // range is tried: down if the source's lowest open pitch is higher, otherwise
                    // up. If that fails too, the note is left out.
                    const int sourceLowest = sourceCapo_ + sourceStrings_.back().at("value").get<int>();
                    const int targetLowest = targetCapo_ + targetStrings_.back().at("value").get<int>();
                    pitch += sourceLowest > targetLowest ? -12 : 12;
                    choice = nearestFreeString(pitch);
                }
                if (!choice)
                    continue;
                newString = choice->first;
                newFret = choice->second;
            }
            if (newString < 1 || newString > targetCount_)
                continue;
            if (keepPitches_ && newFret >= 0)
                used_.insert(newString);
            note["string"] = newString;
            if (keepPitches_ && newFret >= 0)
                note["value"] = newFret;
            mapped.push_back(std::move(note));
        }
        beat["notes"] = std::move(mapped);
    }

private:
    // The free target string, and its fret, that plays the pitch nearest the
    // preferred string and the note's own fret; nothing when none can.
    std::optional<std::pair<int, int>> nearestFreeString(int pitch) const
    {
        long long bestCost = 1000000000;
        std::optional<std::pair<int, int>> choice;
        for (int n = 1; n <= targetCount_; ++n) {
            if (used_.count(n))
                continue;
            const int fret = pitch - targetStrings_[n - 1].at("value").get<int>() - targetCapo_;
            if (fret < 0 || fret > fretCount_)
                continue;
            // One string of distance weighs as much as 100 frets, so a nearby string usually wins
            // over a similar fret. On equal cost the lower string number stays, because only a
            // smaller cost replaces the choice.
            const long long cost = std::llabs(static_cast<long long>(n) - preferred_) * 100
                                   + std::llabs(static_cast<long long>(fret) - originalFret_);
            if (cost < bestCost) {
                bestCost = cost;
                choice = std::make_pair(n, fret);
            }
        }
        return choice;
    }

    const json& targetStrings_;
    json sourceStrings_;
    bool keepPitches_;
    int targetCount_ = 0;
    int sourceCount_ = 0;
    int sourceCapo_ = 0;
    int targetCapo_ = 0;
    int fretCount_ = 24;
    bool sameLayout_ = false;
    std::set<int> used_;
    int preferred_ = 0;
    int originalFret_ = 0;
};

} // namespace

json copyNotesPayload(const json& document, int track, int measure, int sourceVoice,
                      long long fromTick, long long toTick)
{
    const json& trackObject = document.at("song").at("tracks").at(track);
    const json& measureObject = trackObject.at("measures").at(measure);

    json payload = json::object();
    payload["voices"] = json::array();
    payload["sourceVoice"] = sourceVoice;
    payload["percussion"] = trackObject.at("isPercussionTrack");
    payload["length"] = 0;
    payload["sourceStrings"] = trackObject.at("strings");
    payload["sourceCapo"] = trackCapo(trackObject);

    // Starting at fromTick gives length 0 when nothing is copied.
    long long end = fromTick;
    for (const json& voice : measureObject.at("voices")) {
        json copied = json::array();
        for (const json& beat : voice.at("beats")) {
            const long long start = beat.at("start").get<long long>();
            if (start < fromTick || start > toTick)
                continue;
            if (enumValue(beat.at("status")) == 0)
                continue;
            json copy = beat;
            copy["start"] = start - fromTick;
            copied.push_back(std::move(copy));
            // The length runs to the latest beat end in any voice, and may pass toTick because
            // that limits only the starts.
            end = std::max(end, start + durationTicks(beat.at("duration")));
        }
        // A voice with no copied beats still adds an empty array, which keeps each position equal
        // to the voice number.
        payload["voices"].push_back(std::move(copied));
    }
    payload["length"] = end - fromTick;
    return payload;
}

int pasteNotes(json& measure, const json& track, long long measureStart, int targetVoice,
               long long insertTick, const json& payload, bool keepPitches)
{
    if (track.at("isPercussionTrack") != payload.at("percussion"))
        throw std::runtime_error(
            "Copy instrument notes to an instrument track, or drum notes to a drum track.");

    const long long length = payload.at("length").get<long long>();
    const int sourceVoice = payload.at("sourceVoice").get<int>();
    NoteMapper mapper(track, payload, keepPitches);
    int result = -1;

    const json& voices = payload.at("voices");
    for (size_t i = 0; i < voices.size(); ++i) {
        const json& entry = voices[i];
        // Skipped voices get no filler rests, so an empty voice in the payload leaves its target
        // voice as it is.
        if (entry.is_null() || (entry.is_array() && entry.empty()))
            continue;

        json list = json::array();
        // The cursor is the end of the last beat relative to the copied stretch. If a beat ends at
        // 4 and the next starts at 6, rests worth 2 go between them.
        long long cursor = 0;
        for (const json& source : entry) {
            json beat = source;
            mapper.mapBeatNotes(beat);
            const long long start = beat.at("start").get<long long>();
            if (start > cursor)
                appendRests(list, start - cursor);
            cursor = start + durationTicks(beat.at("duration"));
            list.push_back(std::move(beat));
        }
        // Fills up to the common length, so a voice that ended early takes the same room as the
        // longest one.
        appendRests(list, length - cursor);

        // With source voice 0 and target voice 1, payload voice 0 goes to 1 and payload voice 1 to
        // 0.
        const int target = static_cast<long long>(i) == sourceVoice ? targetVoice : 1 - targetVoice;
        json& beats = measure.at("voices").at(target).at("beats");
        size_t index = 0;
        while (index < beats.size() && beats[index].at("start").get<long long>() < insertTick)
            ++index;
        // Checked per voice, so an earlier voice may already be inserted when this throws.
        if (beats.size() + list.size() > maxBeatsPerVoice)
            throw std::runtime_error("That paste exceeds the supported number of beats in a bar.");
        beats.insert(beats.begin() + static_cast<std::ptrdiff_t>(index), list.begin(), list.end());
        if (target == targetVoice)
            result = static_cast<int>(index);
    }

    // Inserted beats still carry starts relative to the copied stretch, so retiming from the
    // measure's start has to follow the insertions.
    retimeBeats(measure, measureStart);
    return result;
}

void appendRestBeats(json& beats, int ticks)
{
    appendRests(beats, ticks);
}

// Missing or non-array members count as holding no notes, and the search stops at the first beat
// with a note.
bool trackHasNotes(const json& track)
{
    const auto measures = track.find("measures");
    if (measures == track.end() || !measures->is_array())
        return false;
    for (const json& measure : *measures) {
        const auto voices = measure.find("voices");
        if (voices == measure.end() || !voices->is_array())
            continue;
        for (const json& voice : *voices) {
            const auto beats = voice.find("beats");
            if (beats == voice.end() || !beats->is_array())
                continue;
            for (const json& beat : *beats) {
                const auto notes = beat.find("notes");
                if (notes != beat.end() && !notes->is_null() && !notes->empty())
                    return true;
            }
        }
    }
    return false;
}

} // namespace zoza
