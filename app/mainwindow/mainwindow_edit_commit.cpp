// The one road by which note entry, rhythm, bar, voice, octave, cursor and
// note position commands change the score: commitEdit. Every command hands
// it one EditCommit; nothing else in these commands writes score->document.
//
// Until the undo history is part of the window, a commit applies the change
// at once without recording it. Each kind is one commit of the history, so
// joining the two is a change of this file only:
//   Document       commitDocument(label, document, after)
//   SingleMeasure  commitSingleMeasure(label, track, bar, measure, after, preview)
//   MeasureStep    pushMeasureStep with the same fields (measure is the state
//                  after), the note-entry overhead when noteEntry is set
//   InsertBar      commitInsertBar(label, index, templateBar, after, replacement)
// and undoHistoryBytes() is the history's byte total.

#include "mainwindow.h"

#include "bar_edit.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "score_page_stand_in.h"
#include "timeline.h"

#include <stdexcept>

namespace {

namespace doc = zoza::doc;

zoza::Json& measureOf(zoza::Json& document, int track, int bar)
{
    return document.at(doc::document::song)
        .at(doc::song::tracks)
        .at(size_t(track))
        .at(doc::track::measures)
        .at(size_t(bar));
}

// The measures of a measure-local document's track `track` written into a
// full document; a bar outside the score is refused.
void mergeLocalMeasures(zoza::Json& document, const zoza::Json& local, int track, int barCount)
{
    const zoza::Json& tracks = local.at(doc::document::song).at(doc::song::tracks);
    if (track < 0 || size_t(track) >= tracks.size() || !tracks[size_t(track)].is_object())
        return;
    const zoza::Json& measures = tracks[size_t(track)].at(doc::track::measures);
    for (size_t bar = 0; bar < measures.size(); ++bar) {
        if (measures[bar].is_null())
            continue;
        if (int(bar) >= barCount)
            throw std::runtime_error("The edited bar is not in the score.");
        measureOf(document, track, int(bar)) = measures[bar];
    }
}

} // namespace

void MainWindow::commitEdit(EditCommit edit)
{
    if (!score)
        return;
    zoza::Json document = score->document;
    Selection after = edit.after;
    switch (edit.kind) {
    case EditCommit::Kind::Document:
        if (edit.document.is_object() && edit.document.value(doc::document::localMeasures, false))
            mergeLocalMeasures(document, edit.document, edit.after.track, score->barCount);
        else
            document = std::move(edit.document);
        break;
    case EditCommit::Kind::SingleMeasure:
        measureOf(document, edit.track, edit.bar) = std::move(edit.measure);
        break;
    case EditCommit::Kind::MeasureStep:
        measureOf(document, edit.track, edit.bar) = std::move(edit.measure);
        after = cursor();
        after.track = edit.track;
        after.bar = edit.bar;
        if (edit.voice >= 0)
            after.voice = edit.voice;
        if (edit.beatAfter >= 0)
            after.beat = edit.beatAfter;
        if (edit.stringAfter >= 0)
            after.string = edit.stringAfter;
        break;
    case EditCommit::Kind::InsertBar: {
        if (edit.index < 0 || edit.index > score->barCount || edit.templateBar < 0 ||
            edit.templateBar >= score->barCount)
            throw std::runtime_error("Cannot insert a bar at this position.");
        zoza::insertBars(document, edit.index, edit.templateBar, true);
        if (edit.replacement) {
            auto& [track, bar, measure] = *edit.replacement;
            if (track < 0 || size_t(track) >= score->tracks.size() || bar < 0 || bar >= edit.index)
                throw std::runtime_error("Invalid measure for bar insertion.");
            measureOf(document, track, bar) = std::move(measure);
            zoza::recomputeTimeline(document);
        }
        break;
    }
    }
    if (document == score->document)
        return;
    // Compiled before anything changes: a failure leaves the score as it was.
    auto compiled = std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
    if (edit.clearInsertion)
        scorePage->insertionTick = -1;
    score = std::move(compiled);
    scorePage->score = score;
    scorePage->currentTrack = std::clamp(after.track, 0, std::max(int(score->tracks.size()) - 1, 0));
    scorePage->cursorBar = std::clamp(after.bar, 0, std::max(score->barCount - 1, 0));
    scorePage->cursorVoice = std::clamp(after.voice, 0, 1);
    scorePage->cursorBeat = std::max(after.beat, 0);
    scorePage->cursorString = std::max(after.string, 1);
    setWindowModified(true);
    if (edit.kind == EditCommit::Kind::InsertBar)
        updateMarkerHeader();
    scorePage->relayout(false);
    followCursor(true);
    syncActionStates(1);
    updateStatusBar();
}

qint64 MainWindow::undoHistoryBytes() const
{
    return 0;
}
