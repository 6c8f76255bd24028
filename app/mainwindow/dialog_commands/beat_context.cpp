// What the beat and effect dialog commands share: the beat under the cursor
// as a copy to edit, the note on the cursor string, running a note-level
// dialog, and writing the edited beat back as one commit.

#include "beat_dialogs.h"

#include "dialog_chain.h"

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

template <class Document>
auto& contextVoiceBeats(Document& working, const zoza::window::Selection& at)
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

namespace zoza::window {

BeatDialogs::BeatDialogs(DialogChain& chain, Context context)
    : chain(chain)
    , host(std::move(context))
{
}

BeatContext BeatDialogs::makeBeatContext(const QString& id) const
{
    BeatContext context;
    context.at = chain.dialogSelection();
    context.source = &host.session.score->document;
    // The dialogs read the score; only some of them change a measure-local
    // copy of the cursor track as they preview.
    context.working = chain.dialogWorkingDocument(id, false);
    const zoza::Json& beats = contextVoiceBeats(context.working.is_null() ? *context.source : context.working,
                                                context.at);
    if (context.at.beat >= 0 && size_t(context.at.beat) < beats.size()) {
        context.beat = beats.at(size_t(context.at.beat));
    } else {
        context.beat = zoza::newRestBeat(host.inputDuration);
        context.newBeat = true;
    }
    if (const zoza::Json* notes = context.beat.contains(doc::beat::notes) ? &context.beat[doc::beat::notes] : nullptr;
        notes && notes->is_array()) {
        for (size_t i = 0; i < notes->size(); ++i) {
            if (zoza::valueString(notes->at(i), -1) == context.at.string) {
                context.noteIndex = int(i);
                break;
            }
        }
    }
    return context;
}

zoza::Json* BeatContext::note()
{
    return noteIndex < 0 ? nullptr : &beat.at(doc::beat::notes).at(size_t(noteIndex));
}

const zoza::Json& BeatContext::song() const
{
    return (working.is_null() ? *source : working).at(doc::document::song);
}

bool BeatDialogs::execNoteEffectDialog(QDialog& dialog, const BeatContext& context)
{
    if (context.noteIndex < 0) {
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>(); buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        if (auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout())) {
            auto* hint = new QLabel(QStringLiteral("Select a note on the score to apply this effect."), &dialog);
            hint->setWordWrap(true);
            layout->insertWidget(std::max(0, layout->count() - 1), hint);
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

void BeatDialogs::finishBeatCommand(BeatContext& context, const QString& id, bool changed)
{
    if (changed) {
        if (context.newBeat) {
            // A new beat the dialog left as a fresh rest is no edit.
            if (context.beat == zoza::newRestBeat(host.inputDuration))
                return;
        }
        // Only the cursor measure changes: the beat goes in, and a new beat
        // is placed in time after the others.
        const Selection& at = context.at;
        zoza::Json measure = host.session.currentMeasure(at.track, at.bar);
        zoza::Json& beats = measure.at(doc::measure::voices).at(size_t(at.voice)).at(doc::voice::beats);
        if (context.newBeat) {
            beats.push_back(context.beat);
            const zoza::Json& header =
                host.session.score->document.at(doc::document::song).at(doc::song::measureHeaders).at(size_t(at.bar));
            zoza::retimeBeats(measure, header.at(doc::measureHeader::start).get<std::int64_t>());
        } else {
            beats.at(size_t(at.beat)) = context.beat;
        }
        host.commitDocument(host.actionLabel(id).remove(QLatin1Char('&')),
                            host.localMeasuresDocument(at.track, {{at.bar, std::move(measure)}}), at);
    }
    host.refreshActionStates();
}

} // namespace zoza::window
