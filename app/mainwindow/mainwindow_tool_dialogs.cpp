// The tools over a range: modal shift, transpose, the let ring, palm mute and
// dynamics setups, scales, finger positioning and clearing bars.
//
// Each dialog works on the song of the dispatcher's working document (a full
// copy of the score document) and hands back the edited song, which is
// committed as one undo step; the score view's range selection, when there
// is one, presets the dialog's scope.

#include "mainwindow.h"

#include "clipboard_range.h"
#include "compiled_score.h"
#include "document_access.h"
#include "editing_targets.h"
#include "finger_positioning_dialog.h"
#include "instrument_views.h"
#include "modal_shift_dialog.h"
#include "score_page.h"
#include "string_setup_dialog.h"
#include "tie_repair.h"
#include "timeline.h"
#include "transpose_dialog.h"

#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace {

namespace doc = zoza::doc;

// The score view's range selection, ordered.
struct Handover {
    bool active = false;
    // Bars count from 0 and lastBar is included; the dialogs' spin boxes count from 1.
    int firstBar = 0;
    int lastBar = 0;
    qint64 startTick = 0;
    qint64 endTick = 0;
    bool wholeBars = false;
};

// The anchor is where the selection began, so it can lie after the end. Dragging from bar 7 back
// to bar 3 gives firstBar 3 and lastBar 7. Ticks are ordered in the same way, and an inactive
// range gives the default, inactive value.
Handover handoverOf(const zoza::editing::RangeSelection& range)
{
    if (!range.active)
        return {};
    return {true,
            std::min(range.anchorBar, range.endBar),
            std::max(range.anchorBar, range.endBar),
            std::min<qint64>(range.anchorTick, range.endTick),
            std::max<qint64>(range.anchorTick, range.endTick),
            range.wholeBars};
}

} // namespace

// Connects the action ids to their handlers. The first group shares one handler, which tells its
// dialogs apart by id.
void MainWindow::registerToolDialogCommands()
{
    // An id added here also needs its own branch in toolDialogCommand; without one it ends in the
    // last branch and opens the velocity selector.
    addDialogCommand({QStringLiteral("Tools_ModalShift"), QStringLiteral("Tools_Transpose"),
                      QStringLiteral("Tools_TransposeBars"), QStringLiteral("Tools_LetRingSetup"),
                      QStringLiteral("Tools_PalmMuteSetup"), QStringLiteral("Tools_DynamicsSetup"),
                      QStringLiteral("Tools_AutomaticFingerPositioning"), QStringLiteral("Tools_ArrangeBars")},
                     [this](const QString& id, const QString&) { toolDialogCommand(id); });
    addDialogCommand({QStringLiteral("Bar_Clear")}, [this](const QString&, const QString&) { clearBarsCommand(); });
    addDialogCommand({QStringLiteral("Tools_IntelligentScaleDetection")},
                     [this](const QString&, const QString&) { openIntelligentScaleDetection(nullptr); });
    addDialogCommand({QStringLiteral("Tools_Scales")},
                     [this](const QString&, const QString&) { showKeyboardScales(); });
}

// One shift per track in track order, so the index is the track index; empty when no score is
// open.
std::vector<int> MainWindow::trackNotationShifts() const
{
    std::vector<int> shifts;
    if (score)
        for (const zoza::Track& track : score->tracks)
            shifts.push_back(track.notationShift);
    return shifts;
}

// Runs one modal dialog on a working copy and commits its result. Each branch differs in the
// dialog, the way the range is handed over and the label; a cancelled dialog returns before
// anything is written, so the score and the undo history stay as they were.
void MainWindow::toolDialogCommand(const QString& id)
{
    // Taken before the dialog opens and used again for the commit, so the cursor returns to where
    // the command started.
    const Selection at = dialogSelection();
    zoza::Json working = dialogWorkingDocument(id);
    // Refers into working, so working must not be moved or have its song replaced while a dialog
    // is open. Each dialog is local to its branch and is gone before the write-back below.
    const zoza::Json& song = working.at(doc::document::song);
    const Handover selection = handoverOf(rangeSelection());
    zoza::Json edited;
    QString label;

    if (id == QLatin1String("Tools_ModalShift")) {
        zoza::dialogs::ModalShift dialog(song, at.track, at.bar, false, this, settingsPath, trackNotationShifts());
        // Starts the dialog from the scale chosen in the instrument views.
        dialog.setCurrentScale(instruments->keyboardScaleRoot, instruments->keyboardScaleType);
        if (selection.active)
            dialog.setSelectionRange(selection.firstBar, selection.lastBar, selection.startTick, selection.endTick,
                                     at.voice, selection.wholeBars);
        if (dialog.exec() != QDialog::Accepted)
            return;
        edited = std::move(dialog.result);
        label = QStringLiteral("Modal Shift");
    } else if (id == QLatin1String("Tools_Transpose") || id == QLatin1String("Tools_TransposeBars")) {
        zoza::dialogs::Transpose dialog(song, at.track, at.bar, this, settingsPath);
        if (selection.active)
            dialog.setSelection(selection.firstBar, selection.lastBar, selection.startTick, selection.endTick,
                                at.voice, selection.wholeBars);
        if (dialog.exec() != QDialog::Accepted)
            return;
        edited = std::move(dialog.result);
        label = QStringLiteral("Transpose");
    } else if (id == QLatin1String("Tools_AutomaticFingerPositioning") || id == QLatin1String("Tools_ArrangeBars")) {
        zoza::dialogs::ToolOptions dialog(song, at.track, at.bar, this);
        if (selection.active) {
            // This dialog takes its range through its own spin boxes, found by object name;
            // renaming them there would make the lookup return null. Bars 3 to 7 counted from 0
            // are entered as 4 and 8.
            dialog.findChild<QSpinBox*>(QStringLiteral("FirstBar"))->setValue(selection.firstBar + 1);
            dialog.findChild<QSpinBox*>(QStringLiteral("LastBar"))->setValue(selection.lastBar + 1);
        }
        if (dialog.exec() != QDialog::Accepted)
            return;
        edited = std::move(dialog.result);
        label = dialog.windowTitle();
    } else {
        // The three setups share one selector dialog, told by this document key which note
        // property to work on. Any id other than let ring and palm mute selects velocity.
        const char* key = id == QLatin1String("Tools_LetRingSetup")    ? doc::noteEffect::letRing
                          : id == QLatin1String("Tools_PalmMuteSetup") ? doc::noteEffect::palmMute
                                                                       : doc::note::velocity;
        zoza::dialogs::Selector dialog(song, at.track, at.bar, QString::fromLatin1(key), this);
        if (selection.active)
            dialog.setSelection(selection.firstBar, selection.lastBar, selection.startTick, selection.endTick);
        if (dialog.exec() != QDialog::Accepted)
            return;
        edited = std::move(dialog.result);
        label = dialog.windowTitle();
    }
    // Only the song is replaced; everything else in the working document is committed as it was
    // copied.
    working.at(doc::document::song) = std::move(edited);
    commitDocument(label, std::move(working), at);
}

// Empties every voice in a range of bars, on one track or on all. Unlike the dialogs above it does
// not copy the whole document but collects the touched measures in a draft, and it commits nothing
// if the draft stays empty.
void MainWindow::clearBarsCommand()
{
    const Selection at = dialogSelection();
    zoza::dialogs::ClipboardRange dialog(score->document.at(doc::document::song), at.track, at.bar,
                                         QStringLiteral("Clear Bars"), false, this);
    const Handover selection = handoverOf(rangeSelection());
    if (selection.active) {
        dialog.LastBar->setValue(selection.lastBar + 1);
        dialog.FirstBar->setValue(selection.firstBar + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Back to counting from 0. The loops below clamp it to 0 as well, so a spin box value of 0
    // cannot give a negative bar.
    const int first = dialog.FirstBar->value() - 1;
    const int last = dialog.lastBar();
    // The check box may be absent from the dialog, in which case only the selected track is
    // cleared.
    const bool everyTrack = dialog.AllTracks && dialog.AllTracks->isChecked();

    // Only the cleared measures change, and the ties after them that lose
    // their notes.
    zoza::editing::ScoreDraft draft(score->document);
    // Sizes are read from the score's own document while the edits go into the draft, so the loop
    // limits do not shift during the work.
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    for (int t = 0; std::size_t(t) < tracks.size(); ++t) {
        if (!everyTrack && t != at.track)
            continue;
        const std::size_t bars = tracks.at(std::size_t(t)).at(doc::track::measures).size();
        // Stops at the track's own end: with 10 bars, a range from 8 to 20 clears bars 8 and 9.
        // The voices stay in place with an empty beat list; the bars themselves are not removed.
        for (int b = std::max(first, 0); b <= last && std::size_t(b) < bars; ++b)
            for (zoza::Json& voice : draft.measure(t, b).at(doc::measure::voices))
                voice[doc::voice::beats] = zoza::Json::array();
        // Runs once per track after all its bars are emptied, since a tie can only be judged when
        // the notes before it are final. A track that ends before the range is skipped.
        if (std::size_t(std::max(first, 0)) < bars)
            zoza::editing::repairTiesFrom(draft, t, std::max(first, 0), &score->tracks[std::size_t(t)]);
    }
    // The range is dropped before the commit, and also when there turns out to be nothing to
    // commit.
    clearRangeSelection();

    Selection after = at;
    // The cursor goes to the start of the first cleared bar, as the beat it stood on may no longer
    // exist.
    after.bar = std::max(first, 0);
    after.beat = 0;
    zoza::editing::ScoreChanges changes = draft.take();
    if (!changes.empty())
        commitChanges(QStringLiteral("Clear bars"), std::move(changes), after);
}
