#pragma once

// Rhythm commands as changes of the score document: note values, dots,
// tuplets, rests, inserting and deleting beats at the cursor or on the
// selected beats, and forcing tuplet brackets.

#include "editing_targets.h"

#include "zoza_json.h"

#include <QString>

#include <optional>

namespace zoza {
struct Score;
}

namespace zoza::editing {

// The note value of a rhythm action ("Rhythm_Whole" 1 ... "Rhythm_SixtyFourth"
// 64); 0 for every other id.
int rhythmNoteValue(const QString& id);

// The n of "Rhythm_Tuplet_n": the integer after the last "_", 0 when it is
// not a number.
int tupletNumber(const QString& id);

// The one rule by which a rhythm action changes a "Duration": a note value
// other than 0 is stored; "Rhythm_Dotted" inverts the dot; a tuplet action
// sets the tuplet to 1:1 when it already has n entries, else to n in the
// time of 2 (n = 3), 4 (n below 8) or 8.
void applyRhythmId(int value, const QString& id, zoza::Json& duration);

// Whether a rhythm action works on the selected beats while a range
// selection is active (note values, dots, tuplets and rests do).
bool rhythmAppliesToSelection(const QString& id);

// A rhythm action at the cursor.
struct RhythmEdit
{
    enum class Kind {
        Nothing,   // nothing to commit
        EntryOnly, // only the entry duration changed
        Measure,   // one-measure step from `before` to `after`
        Document,  // commit `document` (measure-local, ties repaired)
    };
    Kind kind = Kind::Nothing;
    std::optional<zoza::Json> entryDuration; // the entry duration afterwards, when it changes
    zoza::Json before;
    zoza::Json after;
    zoza::Json document;
};
// Fails with std::runtime_error "Score timeline exceeds its supported
// length." when the retimed bar would pass the longest score.
RhythmEdit rhythmAtCursor(const zoza::Score& score, const Cursor& cursor, const zoza::Json& entryDuration,
                          const QString& id);

// A rhythm action on the selected beats of the cursor track: the changed
// copy of the whole document, the selection re-anchored on the changed beats
// and the entry duration afterwards. Nothing when no beat is selected.
struct RhythmSelectionEdit
{
    zoza::Json document;
    RangeSelection selection;
    zoza::Json entryDuration;
};
std::optional<RhythmSelectionEdit> rhythmOnSelection(const zoza::Json& document, const Cursor& cursor,
                                                     const RangeSelection& selection, const QString& id);

// "Note_ForceTupletBracket": the cursor measure with the bracket of every
// affected tuplet group forced, or released when all were forced; the groups
// holding a selected beat of the cursor bar, or without a selection the
// group of the cursor voice's beat at `cursorTick`. Nothing when no group is
// affected.
std::optional<zoza::Json> forceTupletBracket(const zoza::Score& score, const Cursor& cursor,
                                             const RangeSelection& selection, long long cursorTick);

} // namespace zoza::editing
