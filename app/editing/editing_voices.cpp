/*
 * Works out voice and octave edits on copies of the score's JSON and returns the result, leaving
 * the score passed in unchanged. The note move finds its source in the other voice, inserts the
 * note into the cursor voice and only then takes it out of the source. The octave edit collects
 * pointers to beats in a measure-local copy, decides between setting and clearing, and writes
 * through those pointers before returning the copy.
 */
#include "editing_voices.h"

#include "internal/editing_json.h"

#include "compiled_score.h"
#include "rests.h"

#include <algorithm>
#include <vector>

namespace zoza::editing {

using json = zoza::Json;

VoiceNoteMove moveNoteToActiveVoice(const zoza::Score& score, const Cursor& cursor, long long cursorTick)
{
    VoiceNoteMove move;
    const zoza::Bar& bar = score.tracks.at(size_t(cursor.track)).bars.at(size_t(cursor.bar));
    const json& current = measureAt(score.document, cursor.track, cursor.bar);
    // Flips 0 and 1; a cursor voice above 1 gives a negative index, which voiceBeatCount answers
    // with 0.
    const int other = 1 - cursor.voice;
    if (voiceBeatCount(current, other) == 0)
        return move;
    // Working on a copy lets the Occupied return below discard whatever ensureBeatAt did to the
    // measure.
    json after = current;
    json note;
    json duration;
    int sourceBeat = -1;
    {
        const json& beats = voiceBeatArray(after, other);
        for (size_t i = 0; i < beats.size(); ++i) {
            if (valueStart(beats[i], 0) != cursorTick)
                continue;
            const auto notes = beats[i].find(doc::beat::notes);
            if (notes == beats[i].end() || !notes->is_array())
                continue;
            for (const json& candidate : *notes) {
                if (candidate.is_object() && valueString(candidate, 0) == cursor.string) {
                    note = candidate;
                    // Copied, because ensureBeatAt takes the duration while it may modify the same
                    // measure.
                    duration = beats[i].at(doc::beat::duration);
                    sourceBeat = int(i);
                }
            }
        }
    }
    if (sourceBeat < 0)
        return move;
    const int target = ensureBeatAt(after, cursor.voice, bar.start, int(cursorTick), duration);
    {
        json& beat = voiceBeatArray(after, cursor.voice)[size_t(target)];
        // Tested before inserting, so that the beat never gets a second note on one string.
        if (beatNoteOnString(beat, cursor.string) >= 0) {
            move.kind = VoiceNoteMove::Kind::Occupied;
            return move;
        }
        json& notes = beatNotes(beat);
        notes.push_back(std::move(note));
        sortNotesByString(notes);
        setBeatStatus(beat, beatNormal);
    }
    {
        json& source = voiceBeatArray(after, other)[size_t(sourceBeat)];
        json& notes = beatNotes(source);
        json kept = json::array();
        for (json& candidate : notes) {
            // Drops every object note on the string, not just the copied one; entries that are not
            // objects stay.
            if (!candidate.is_object() || valueString(candidate, 0) != cursor.string)
                kept.push_back(std::move(candidate));
        }
        notes = std::move(kept);
        if (notes.empty())
            setBeatStatus(source, beatRest);
    }
    move.kind = VoiceNoteMove::Kind::Measure;
    move.before = current;
    move.after = std::move(after);
    move.targetBeat = target;
    return move;
}

bool hasOctaveMark(const json& beat, int octave)
{
    return beatOctave(beat) == octave;
}

std::optional<json> octaveMarking(const json& document, const Cursor& cursor, const RangeSelection& selection,
                                  int octave)
{
    const int first = selection.active ? selection.lowerBar() : cursor.bar;
    const int last = selection.active ? selection.upperBar() : cursor.bar;
    json local = measureLocalDocument(document, cursor.track, first, last);
    std::vector<json*> targets;
    if (selection.active) {
        forEachSelectedBeat(local, cursor.track, selection, cursor.voice, [&targets](int, int, json& beat) {
            if (beatStatus(beat) != beatEmpty)
                targets.push_back(&beat);
        });
    } else {
        // The local document is indexed with the original track and bar numbers, so no offset is
        // subtracted.
        json& measure =
            local[doc::document::song][doc::song::tracks][size_t(cursor.track)][doc::track::measures][size_t(
                cursor.bar)];
        if (cursor.beat >= 0 && cursor.beat < voiceBeatCount(measure, cursor.voice))
            targets.push_back(&voiceBeatArray(measure, cursor.voice)[size_t(cursor.beat)]);
    }
    if (targets.empty())
        return std::nullopt;
    // One beat without the mark is enough to set it on all: values 1, 1, 0 with `octave` 1 become
    // 1, 1, 1, and repeating the command then clears them to 0.
    const bool all =
        std::all_of(targets.begin(), targets.end(), [octave](const json* beat) { return hasOctaveMark(*beat, octave); });
    for (json* beat : targets)
        (*beat)[doc::beat::octave][doc::enumeration::value] = all ? 0 : octave;
    return local;
}

} // namespace zoza::editing
