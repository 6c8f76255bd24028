// What the beat and effect dialog commands share: the beat under the cursor
// as a copy to edit, the note on the cursor string, running a note-level
// dialog, and writing the edited beat back as one commit.

#include "mainwindow.h"

#include "document_access.h"
#include "compiled_score.h"
#include "rests.h"
#include "timeline.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace doc = zoza::doc;

namespace {

// A beat command edits one beat outside the document and puts it back only if it changed.
// makeBeatContext gathers the cursor position, a working document and the beat,
// execNoteEffectDialog can run a dialog over that context, and finishBeatCommand stores the beat
// and commits the whole document. Both ends reach the voice's beat array through
// contextVoiceBeats, so they must use the same cursor position.
zoza::Json& contextVoiceBeats(zoza::Json& working, const MainWindow::Selection& at)
{
    return working.at(doc::document::song)
        .at(doc::song::tracks)
        .at(size_t(at.track))
        .at(doc::track::measures)
        .at(size_t(at.bar))
        .at(doc::measure::voices)
        .at(size_t(at.voice))
        .at(doc::voice::beats);
}

} // namespace

MainWindow::BeatContext MainWindow::makeBeatContext(const QString& id) const
{
    BeatContext context;
    context.at = dialogSelection();
    context.working = dialogWorkingDocument(id);
    zoza::Json& beats = contextVoiceBeats(context.working, context.at);
    // A cursor behind the last beat stands for a beat still to be made: with 4 beats, index 4
    // fails 4 < 4 and gives a rest of the input duration. An empty voice takes the same way.
    if (context.at.beat >= 0 && size_t(context.at.beat) < beats.size()) {
        context.beat = beats.at(size_t(context.at.beat));
    } else {
        context.beat = zoza::newRestBeat(inputDuration);
        context.newBeat = true;
    }
    if (const zoza::Json* notes = context.beat.contains(doc::beat::notes) ? &context.beat[doc::beat::notes] : nullptr;
        notes && notes->is_array()) {
        // The result is an index into the notes array, not a string number: with notes on strings
        // 0 and 2 and the cursor on 2, it is 1.
        for (size_t i = 0; i < notes->size(); ++i) {
            if (zoza::valueString(notes->at(i), -1) == context.at.string) {
                context.noteIndex = int(i);
                break;
            }
        }
    }
    return context;
}

zoza::Json* MainWindow::BeatContext::note()
{
    // The pointer leads into this context's own beat, so it is good only until the beat or its
    // notes array is replaced.
    return noteIndex < 0 ? nullptr : &beat.at(doc::beat::notes).at(size_t(noteIndex));
}

const zoza::Json& MainWindow::BeatContext::song() const
{
    return working.at(doc::document::song);
}

bool MainWindow::execNoteEffectDialog(QDialog& dialog, const BeatContext& context)
{
    if (context.noteIndex < 0) {
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>(); buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        if (auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout())) {
            auto* hint = new QLabel(QStringLiteral("Select a note on the score to apply this effect."), &dialog);
            hint->setWordWrap(true);
            // Inserted before the last layout item: of 5 items the hint takes index 4. The max
            // keeps an empty layout at 0.
            layout->insertWidget(std::max(0, layout->count() - 1), hint);
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

void MainWindow::finishBeatCommand(BeatContext& context, const QString& id, bool changed)
{
    if (changed) {
        if (context.newBeat) {
            // A new beat the dialog left as a fresh rest is no edit.
            if (context.beat == zoza::newRestBeat(inputDuration))
                return;
            if (context.working.contains(doc::document::localMeasures))
                context.working = score->document;
            // Only context.beat carries the edit here, because the working document may just have
            // been replaced by the score's.
            contextVoiceBeats(context.working, context.at).push_back(context.beat);
            zoza::recomputeTimeline(context.working);
        } else {
            contextVoiceBeats(context.working, context.at).at(size_t(context.at.beat)) = context.beat;
        }
        // The working document is moved away, so the context must not be used for another edit
        // afterwards.
        commitDocument(actionLabel(id, id).remove(QLatin1Char('&')), std::move(context.working), context.at);
    }
    syncActionStates(0);
}
