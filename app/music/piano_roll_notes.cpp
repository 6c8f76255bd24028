/*
 * Follows and removes notes that are addressed by measure, beat and index within one voice, and
 * names pitches. tieChain only reads the measures and yields positions; removeNotes takes such
 * positions as a set and applies them to working copies, leaving the measures themselves
 * unchanged. Both reach a voice through voiceBeats, so a measure that lacks the voice is passed
 * over.
 */
#include "piano_roll_notes.h"

#include "field_readers.h"
#include "internal/music_codes.h"
#include "music_libraries.h"

namespace zoza::pianoRoll {

namespace {

using music::restBeat;
using music::tieNote;

// The voice's "beats" of a measure, or null when the voice is missing.
const json* voiceBeats(const json& measure, int voice)
{
    const auto voices = measure.find("voices");
    if (voices == measure.end() || !voices->is_array() || voice < 0 || std::size_t(voice) >= voices->size())
        return nullptr;
    const auto beats = (*voices)[std::size_t(voice)].find("beats");
    if (beats == (*voices)[std::size_t(voice)].end() || !beats->is_array())
        return nullptr;
    return &*beats;
}

} // namespace

// Looks forward only, so starting from a tie note does not bring in the notes before it. In each
// later beat the first note on the same string decides: a tie note joins the chain, another type
// ends it. Beats with nothing on that string, such as rests, do not end it, and pitch is not
// compared.
std::vector<NotePosition> tieChain(const json& measures, int measure, int voice, int beat, int note)
{
    std::vector<NotePosition> chain;
    if (measure < 0 || std::size_t(measure) >= measures.size() || (voice != 0 && voice != 1))
        return chain;
    const json* beats = voiceBeats(measures[std::size_t(measure)], voice);
    if (!beats || beat < 0 || std::size_t(beat) >= beats->size())
        return chain;
    const json& notes = (*beats)[std::size_t(beat)].at("notes");
    if (note < 0 || std::size_t(note) >= notes.size())
        return chain;
    const int string = valueString(notes[std::size_t(note)], 0);
    if (string < 1)
        return chain;
    chain.push_back({measure, beat, note});

    int nextBeat = beat + 1;
    // The search starts after the given beat in its own measure and at beat 0 in the measures that
    // follow, including after a skipped one.
    for (std::size_t m = std::size_t(measure); m < measures.size(); ++m, nextBeat = 0) {
        const json* voiceBeatList = voiceBeats(measures[m], voice);
        if (!voiceBeatList)
            continue;
        for (std::size_t b = std::size_t(nextBeat); b < voiceBeatList->size(); ++b) {
            const json& beatNotes = (*voiceBeatList)[b].at("notes");
            for (std::size_t n = 0; n < beatNotes.size(); ++n) {
                if (valueString(beatNotes[n], 0) != string)
                    continue;
                if (enumValue(beatNotes[n].at("type")) != tieNote)
                    return chain;
                chain.push_back({int(m), int(b), int(n)});
                break;
            }
        }
    }
    return chain;
}

// Positions index the working copy when `changed` already holds the measure, so they must match
// its current state rather than that of `measures`.
void removeNotes(const json& measures, std::map<int, json>& changed, int voice,
                 const std::set<NotePosition>& positions)
{
    // Runs from the last position to the first so that an erase does not shift the ones still to
    // come: of notes 0 and 2 in a beat, 2 goes first and 0 stays valid.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (it->measure < 0 || std::size_t(it->measure) >= measures.size())
            continue;
        auto copy = changed.find(it->measure);
        if (copy == changed.end())
            copy = changed.emplace(it->measure, measures[std::size_t(it->measure)]).first;
        json& measure = copy->second;
        // Checked before the writable lookups below, which would otherwise create missing keys.
        if (!voiceBeats(measure, voice))
            continue;
        json& beats = measure["voices"][std::size_t(voice)]["beats"];
        if (it->beat < 0 || std::size_t(it->beat) >= beats.size())
            continue;
        json& beat = beats[std::size_t(it->beat)];
        json& notes = beat.at("notes");
        if (it->note < 0 || std::size_t(it->note) >= notes.size())
            continue;
        notes.erase(std::size_t(it->note));
        if (notes.empty())
            beat["status"]["value"] = restBeat;
    }
}

} // namespace zoza::pianoRoll

namespace zoza {

// The double modulo keeps the index within 0..11 for negative pitches too. Pitch 40 gives 40 % 12
// = 4, "E", and 40 / 12 - 1 = 2, so "E2".
QString pitchName(int pitch)
{
    static const QStringList names = noteNames();
    return names[((pitch % 12) + 12) % 12] + QString::number(pitch / 12 - 1);
}

} // namespace zoza
