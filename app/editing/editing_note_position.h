#pragma once

// Where a fretted note sits, without changing the rhythm: "Note_MoveUp" and
// "Note_MoveDown" put it on a neighbouring string at the fret that keeps its
// pitch, "Note_TransposeUpSemitone" and "Note_TransposeDownSemitone" raise or
// lower its fret by one. Only normal notes move.

#include "editing_targets.h"

#include "zoza_json.h"

#include <QString>

#include <optional>

namespace zoza {
struct Score;
}

namespace zoza::editing {

struct NotePlace
{
    int string = 1;
    int fret = 0;

    bool operator==(const NotePlace&) const = default;
};

// Where the normal note on the cursor string of the cursor beat would go:
// a move skips strings that are taken at that start (in either voice) or
// where the fret would leave 0..fretCount, and stops at the outer strings.
// Nothing on a percussion track, past the last beat, without a normal note
// there, or for another id. The caller checks that the score is idle and no
// range is selected.
std::optional<NotePlace> notePositionTarget(const zoza::Score& score, const Cursor& cursor, const QString& id);

// The cursor measure with the note moved to its target, the beat's notes
// kept in string order.
struct NotePositionMove
{
    zoza::Json before;
    zoza::Json after;
    int oldString = 1;
    int newString = 1;
};
std::optional<NotePositionMove> moveNoteAtCursor(const zoza::Score& score, const Cursor& cursor,
                                                 const QString& id);

// The measure-local document of the selected bars with every normal note of
// the selected beats moved by exactly one string or one fret; nothing when
// any of them cannot move or would land on a taken string, or when the
// selection holds no normal note.
std::optional<zoza::Json> moveSelectedNotes(const zoza::Score& score, const Cursor& cursor,
                                            const RangeSelection& selection, const QString& id);

} // namespace zoza::editing
