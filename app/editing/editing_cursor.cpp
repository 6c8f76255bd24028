/*
 * Works out where a cursor key leads, without changing the score. Beat counts, lengths and key
 * signatures come from the compiled bars, while a measure that is to be edited is copied from the
 * score's document. Vertical moves give a new string or staff step; horizontal ones give a
 * CursorStep that the caller carries out, as a plain move, a measure to commit or a bar to insert.
 */
#include "editing_cursor.h"

#include "internal/editing_json.h"

#include "compiled_score.h"
#include "pitch_spelling.h"
#include "rests.h"
#include "timeline.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

namespace zoza::editing {

using json = zoza::Json;

namespace {

// A bar keeps the beats of all voices in one list, so its size would be too large here.
int beatsOfVoice(const zoza::Bar& bar, int voice)
{
    return int(std::count_if(bar.beats.begin(), bar.beats.end(),
                             [voice](const zoza::Beat& beat) { return beat.voice == voice; }));
}

} // namespace

VerticalMove moveCursorVertically(const zoza::Score& score, const Cursor& cursor, const StaffCursor& staff, bool up)
{
    const zoza::Track& track = score.tracks.at(size_t(cursor.track));
    VerticalMove move{cursor.string, staff};
    if (staff.onStaff) {
        // The clef shifts both limits alike: untransposed, the steps run from 26 to 42, and going
        // up from 42 lands on 26.
        const int highest = 42 - track.clefTranspose;
        const int lowest = 26 - track.clefTranspose;
        int step = staff.step + (up ? 1 : -1);
        if (step > highest)
            step = lowest;
        else if (step < lowest)
            step = highest;
        move.staff.step = step;
        // The double remainder gives 0 to 6 for negative steps too: -3 becomes 4.
        move.staff.accidental =
            keySignatureAccidental((step % 7 + 7) % 7, track.bars.at(size_t(cursor.bar)).keySignature);
        move.staff.onNote = false;
        return move;
    }
    // Strings are numbered from the top, so up lowers the number. The inner max keeps the clamp
    // range valid for a string count of 0.
    move.string = std::clamp(cursor.string + (up ? -1 : 1), 1, std::max(1, track.stringCount));
    return move;
}

CursorStep stepCursor(const zoza::Score& score, const Cursor& cursor, int key, const json& entryDuration)
{
    const zoza::Track& track = score.tracks.at(size_t(cursor.track));
    const zoza::Bar& bar = track.bars.at(size_t(cursor.bar));
    const int count = beatsOfVoice(bar, cursor.voice);
    long long filled = 0;
    for (const zoza::Beat& beat : bar.beats) {
        if (beat.voice == cursor.voice && beat.status != zoza::BeatStatus::Empty)
            filled += beat.durationTicks;
    }
    CursorStep step;
    int barIndex = cursor.bar;
    int target = cursor.beat - 1;
    if (key != Qt::Key_Left) {
        target = cursor.beat + 1;
        const json& measure = measureAt(score.document, cursor.track, cursor.bar);
        const int documentBeats = voiceBeatCount(measure, cursor.voice);
        // In a bar with room left, an empty slot gets a rest; on a real beat the step falls
        // through to a plain move and stays in this bar.
        if (filled < bar.length) {
            if (cursor.beat >= documentBeats
                || beatStatus(measure.at(doc::measure::voices)
                                  .at(size_t(cursor.voice))
                                  .at(doc::voice::beats)
                                  .at(size_t(cursor.beat)))
                       == beatEmpty) {
                step.kind = CursorStep::Kind::AddBeat;
                step.measure = measure;
                json& beats = voiceBeatArray(step.measure, cursor.voice);
                json rest = newRestBeat(entryDuration);
                // An empty beat under the cursor is replaced, so no placeholder stays beside the
                // rest; past the last beat the rest is appended.
                if (cursor.beat >= 0 && size_t(cursor.beat) < beats.size())
                    beats[size_t(cursor.beat)] = std::move(rest);
                else
                    beats.push_back(std::move(rest));
                step.after = cursor;
                // In a 4/4 bar holding three quarters, an eighth leaves room and the cursor goes
                // to the next beat, but a quarter fills the bar and sends it to the next one.
                if (filled + durationTicks(entryDuration) < bar.length) {
                    step.after.beat = cursor.beat + 1;
                } else {
                    step.after.bar = cursor.bar + 1;
                    step.after.beat = 0;
                    step.appendsBar = step.after.bar >= score.barCount;
                }
                retimeBeats(step.measure, bar.start);
                return step;
            }
        } else if (target >= count) {
            if (cursor.bar + 1 >= int(track.bars.size())) {
                step.kind = CursorStep::Kind::InsertBarAfter;
                return step;
            }
            barIndex = cursor.bar + 1;
            target = 0;
        }
    }
    // Left from the first beat goes to the last beat of the bar before; in the first bar the
    // target is raised to 0 below.
    if (target < 0 && barIndex > 0) {
        --barIndex;
        target = beatsOfVoice(track.bars[size_t(barIndex)], cursor.voice) - 1;
    }
    step.bar = barIndex;
    // The target may equal the beat count: that is the free slot after the last beat, where a
    // further step right can add a rest.
    step.beat = std::min(beatsOfVoice(track.bars[size_t(barIndex)], cursor.voice), std::max(target, 0));
    return step;
}

} // namespace zoza::editing
