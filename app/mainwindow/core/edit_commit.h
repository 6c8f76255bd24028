#pragma once

// The change a note-entry command hands to the window's commit path; the
// window names it MainWindow::EditCommit.

#include "window_types.h"
#include "zoza_json.h"

#include <QString>

#include <optional>
#include <tuple>
#include <utility>

namespace zoza::window {

// One change of the note-entry commands on its way to the score (the
// window's commitEdit). Each kind is one step of the undo
// history once the history exists:
//   Document       a full score document or a measure-local one of the
//                  track `after.track`;
//   SingleMeasure  `measure` replaces bar `bar` of track `track`;
//   MeasureStep    the one-measure step from `before` to `measure`; the
//                  cursor parts that are not -1 are set when it applies;
//   InsertBar      a new bar at `index` (0..bar count) in every track with
//                  the signatures of `templateBar`, together with the
//                  optional replaced measure (track, bar, measure).
struct EditCommit
{
    enum class Kind { Document, SingleMeasure, MeasureStep, InsertBar };
    Kind kind = Kind::Document;
    QString label;
    Selection after;     // the cursor afterwards (not MeasureStep)
    zoza::Json document; // Document
    int track = 0;       // SingleMeasure, MeasureStep
    int bar = 0;
    zoza::Json before;   // MeasureStep
    zoza::Json measure;  // SingleMeasure, MeasureStep
    int voice = -1;      // MeasureStep: cursor parts after applying
    int beatBefore = -1;
    int beatAfter = -1;
    int stringBefore = -1;
    int stringAfter = -1;
    bool clearInsertion = false;
    bool noteEntry = false; // the step of a key of note entry
    bool preview = false;   // play the cursor beat after applying
    int index = 0;          // InsertBar
    int templateBar = 0;
    std::optional<std::tuple<int, int, zoza::Json>> replacement;

    static EditCommit ofDocument(QString label, zoza::Json document, Selection after)
    {
        EditCommit edit;
        edit.label = std::move(label);
        edit.document = std::move(document);
        edit.after = after;
        return edit;
    }
    // A one-measure step that previews the cursor beat.
    static EditCommit measureStep(QString label, int track, int bar, zoza::Json before, zoza::Json after)
    {
        EditCommit edit;
        edit.kind = Kind::MeasureStep;
        edit.label = std::move(label);
        edit.track = track;
        edit.bar = bar;
        edit.before = std::move(before);
        edit.measure = std::move(after);
        edit.preview = true;
        return edit;
    }
};

} // namespace zoza::window
