/*
 * Makes tied notes by looking backwards for the note each one continues. Both operations share one
 * search, which goes from the selected beat back through the earlier bars, and one way of reaching
 * the selected beat, which appends a rest when the position is just past the voice. Changes go
 * only into the caller's `measure`, while `document` is read. A beat that receives a tie becomes a
 * normal beat with its notes sorted by string.
 */
#include "ties.h"

#include <algorithm>
#include <stdexcept>

#include "rests.h"
#include "default_objects.h"
#include "field_readers.h"
#include "timeline.h"

namespace zoza {

using json = zoza::Json;

namespace {

// The fret and velocity of the note a tie continues.
struct SoundingNote {
    json value;
    json velocity;
};

const json& voiceBeats(const json& measure, int voice)
{
    return measure.at("voices").at(voice).at("beats");
}

// Walks back from the selected beat (the beats of the selected bar come from
// `selectedBeats`) through the earlier bars of the same track and voice for the
// first note on the string. A rest ends the search: a tie never reaches across
// one. Only a normal or tied note qualifies.
bool findSoundingNote(const json& document, const json& selectedBeats, int track, int bar,
                      int voice, int beat, int string, SoundingNote& found)
{
    const json& measures = document.at("song").at("tracks").at(track).at("measures");
    for (int b = bar; b >= 0; --b) {
        const json& beats = b == bar ? selectedBeats : voiceBeats(measures.at(b), voice);
        const long long count = static_cast<long long>(beats.size());
        // The selected beat itself is left out: beat 3 in a voice of 3 beats starts at index 2,
        // and beat 0 gives -1, which leads straight to the bar before.
        long long i = b == bar ? std::min<long long>(beat, count) - 1 : count - 1;
        for (; i >= 0; --i) {
            const json& candidate = beats[static_cast<size_t>(i)];
            if (enumValue(candidate.at("status")) == 2)
                return false;
            for (const json& note : candidate.at("notes")) {
                if (note.at("string").get<int>() != string)
                    continue;
                const int type = enumValue(note.at("type"));
                // Another type ends the search instead of being skipped, so no older note behind
                // it is found. Beats without the string are passed over.
                if (type != 1 && type != 2)
                    return false;
                found.value = note.at("value");
                found.velocity = note.at("velocity");
                return true;
            }
        }
    }
    return false;
}

// The beat at the index, appending a rest of `duration` at the end of the voice
// when the index lies just past its last beat.
json& targetBeat(const json& document, json& measure, int bar, int voice, int beat,
                 const json& duration)
{
    json& beats = measure.at("voices").at(voice).at("beats");
    if (beat < 0 || static_cast<size_t>(beat) > beats.size())
        throw std::out_of_range("Beat index outside the voice");
    if (static_cast<size_t>(beat) == beats.size()) {
        json rest = newRestBeat(duration);
        if (beats.empty()) {
            // An empty voice has no last beat to count from, so the rest takes the start of the
            // bar.
            rest["start"] = document.at("song").at("measureHeaders").at(bar).at("start");
        } else {
            const json& last = beats.back();
            rest["start"] = last.at("start").get<long long>() + durationTicks(last.at("duration"));
        }
        beats.push_back(std::move(rest));
    }
    return beats[static_cast<size_t>(beat)];
}

json* firstNoteOnString(json& beat, int string)
{
    for (json& note : beat.at("notes"))
        if (note.at("string").get<int>() == string)
            return &note;
    return nullptr;
}

json tiedNote(int string, const SoundingNote& found)
{
    json note = templateFor("Note");
    note["string"] = string;
    note["value"] = found.value;
    note["velocity"] = found.velocity;
    note["type"]["value"] = 2;
    return note;
}

} // namespace

bool toggleNoteTie(const json& document, json& measure, int track, int bar, int voice, int beat,
                   int string, const json& duration)
{
    json& beats = measure.at("voices").at(voice).at("beats");
    if (beat >= 0 && static_cast<size_t>(beat) < beats.size()) {
        for (json& note : beats[static_cast<size_t>(beat)].at("notes")) {
            if (note.at("string").get<int>() == string && enumValue(note.at("type")) == 2) {
                // Only the type changes; the note keeps the fret and velocity it had as a tie.
                note["type"]["value"] = 1;
                return true;
            }
        }
    }

    if (bar < 0)
        return false;
    SoundingNote found;
    // The search comes before targetBeat, so that a failed one leaves no appended rest in the
    // voice.
    if (!findSoundingNote(document, beats, track, bar, voice, beat, string, found))
        return false;

    json& target = targetBeat(document, measure, bar, voice, beat, duration);
    json* note = firstNoteOnString(target, string);
    // A note already on the string is overwritten in place and keeps its other fields; a new one
    // starts from the defaults.
    if (!note) {
        target["notes"].push_back(templateFor("Note"));
        note = &target["notes"].back();
    }
    (*note)["string"] = string;
    (*note)["value"] = found.value;
    (*note)["velocity"] = found.velocity;
    (*note)["type"]["value"] = 2;
    // Sorting may move the notes, so `note` must not be used after it, and the string has to be
    // set before it.
    sortNotesByString(target["notes"]);
    // Left as a rest, the beat would end findSoundingNote's walk, and later ties could not reach
    // this note.
    target["status"]["value"] = 1;
    return true;
}

bool linkBeat(const json& document, json& measure, int track, int bar, int voice, int beat,
              int stringCount, const json& duration)
{
    json& target = targetBeat(document, measure, bar, voice, beat, duration);
    if (stringCount < 1)
        return false;

    bool added = false;
    for (int string = 1; string <= stringCount; ++string) {
        // A string the beat already plays keeps its note, tied or not, so no string is given a
        // second one.
        if (firstNoteOnString(target, string))
            continue;
        if (bar < 0)
            continue;
        const json& documentBeats =
            voiceBeats(document.at("song").at("tracks").at(track).at("measures").at(bar), voice);
        SoundingNote found;
        if (findSoundingNote(document, documentBeats, track, bar, voice, beat, string, found)) {
            target["notes"].push_back(tiedNote(string, found));
            added = true;
        }
    }
    // A beat that gained no note keeps its status, so a rest stays a rest.
    if (added) {
        sortNotesByString(target["notes"]);
        target["status"]["value"] = 1;
    }
    return added;
}

} // namespace zoza
