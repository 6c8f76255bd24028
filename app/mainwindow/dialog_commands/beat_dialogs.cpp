// The beat dialogs: beat text, mix table and sound duration (the chord
// diagram has its own file).

#include "beat_dialogs.h"

#include "dialog_chain.h"

#include "compiled_score.h"
#include "dialog_kit.h"
#include "document_access.h"
#include "mix_automation.h"
#include "mix_table_dialog.h"
#include "score_page.h"
#include "text_effect_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace doc = zoza::doc;

namespace {

// The sound duration spin's start: the note's share of its beat in percent,
// rounded half away from zero; 100 without a usable value.
int durationPercentShown(const zoza::Json* note)
{
    if (!note || !note->is_object())
        return 100;
    const auto stored = note->find(doc::note::durationPercent);
    if (stored == note->end() || !stored->is_number())
        return 100;
    const double percent = stored->get<double>() * 100;
    if (!std::isfinite(percent))
        return 100;
    return int(std::lround(std::clamp(percent, -1e6, 1e6)));
}

} // namespace

namespace zoza::window {

void BeatDialogs::registerBeatCommands()
{
    chain.addDialogCommand({QStringLiteral("Beat_ChordDiagram")},
                           [this](const QString& id, const QString&) { chordDiagramCommand(id); });
    chain.addDialogCommand({QStringLiteral("Beat_Text")},
                           [this](const QString&, const QString&) { beatTextCommand(); });
    chain.addDialogCommand({QStringLiteral("Beat_MixTable")},
                           [this](const QString& id, const QString&) { beatMixTableCommand(id); });
    chain.addDialogCommand({QStringLiteral("Note_SoundDuration")},
                           [this](const QString& id, const QString&) { soundDurationCommand(id); });
}

// "Beat_Text": the text of the cursor beat, committed as its own
// one-measure step "Text" that puts the cursor voice and beat back on undo
// and redo. Nothing on the insertion point after the last beat.
void BeatDialogs::beatTextCommand()
{
    const Selection at = chain.dialogSelection();
    const zoza::Json before = host.session.currentMeasure(at.track, at.bar);
    zoza::Json after = before;
    zoza::Json& beats = after.at(doc::measure::voices).at(size_t(at.voice)).at(doc::voice::beats);
    // The insertion point after the last beat has no text to edit.
    if (at.beat < 0 || size_t(at.beat) >= beats.size())
        return;
    zoza::Json& beat = beats.at(size_t(at.beat));
    TextEffectDialog dialog(beat.value(doc::beat::text, zoza::Json()), host.parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    beat[doc::beat::text] = dialog.result;
    if (after == before)
        return;
    MeasureStep step;
    step.label = QStringLiteral("Text");
    step.track = at.track;
    step.bar = at.bar;
    step.before = before;
    step.after = std::move(after);
    step.voice = at.voice;
    step.beatBefore = at.beat;
    step.beatAfter = at.beat;
    step.preview = false;
    host.pushMeasureStep(std::move(step));
}

// "Beat_MixTable": the mix table change of the cursor beat, opened with the
// mix values in force at the cursor.
void BeatDialogs::beatMixTableCommand(const QString& id)
{
    BeatContext context = makeBeatContext(id);
    const zoza::Score& score = *host.session.score;
    const zoza::Json state = zoza::mixStateAt(score, context.at.track, host.scoreView.cursorTick());
    const zoza::Json& track = context.song().at(doc::song::tracks).at(size_t(context.at.track));
    const bool percussion = score.tracks.at(size_t(context.at.track)).isPercussionTrack;
    zoza::Json change;
    if (const auto effect = context.beat.find(doc::beat::effect);
        effect != context.beat.end() && effect->is_object())
        change = effect->value(doc::beatEffect::mixTableChange, zoza::Json());
    zoza::dialogs::MixTable dialog(change, host.trackPatchList(track), host.parent, state, percussion);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted)
        context.beat[doc::beat::effect][doc::beatEffect::mixTableChange] = dialog.result;
    finishBeatCommand(context, id, accepted);
}

// "Note_SoundDuration": the played length of the cursor note in percent of
// its beat.
void BeatDialogs::soundDurationCommand(const QString& id)
{
    BeatContext context = makeBeatContext(id);
    QDialog dialog(host.parent);
    dialog.setObjectName(QStringLiteral("NoteDurationDialog"));
    dialog.setWindowTitle(QStringLiteral("Note Duration"));
    auto* layout = new QVBoxLayout(&dialog);
    QSpinBox* percent = makeSpinBox("NoteDurationPercent", 5, 9999, durationPercentShown(context.note()));
    percent->setSingleStep(5);
    percent->setSuffix(QStringLiteral("%"));
    layout->addWidget(percent);
    layout->addWidget(makeWrappedLabel(QStringLiteral("Played duration relative to the beat.")));
    addOkCancelButtons(&dialog, layout);
    const bool accepted = execNoteEffectDialog(dialog, context) && context.note();
    if (accepted)
        (*context.note())[doc::note::durationPercent] = percent->value() / 100.0;
    finishBeatCommand(context, id, accepted);
}

} // namespace zoza::window
