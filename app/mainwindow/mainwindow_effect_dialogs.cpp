// The effect dialogs of the note or beat under the cursor, with their live
// preview: every change of a control re-plays the cursor beat with the
// edited effect after a 60 ms pause, through the window's preview player.

#include "mainwindow.h"

#include "brush_dialog.h"
#include "compiled_score.h"
#include "document_access.h"
#include "bend_dialog.h"
#include "grace_note_dialog.h"
#include "harmonic_dialog.h"
#include "transport.h"
#include "trill_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace doc = zoza::doc;

namespace {

// Runs the effect dialogs for the beat under the cursor and writes an accepted effect into the
// command's working context. effectDialogCommand builds that context, turns the command id into a
// JSON key, opens the matching dialog on the stored effect and ends in finishBeatCommand. While a
// dialog is open, a change of a control restarts a timer, whose timeout plays a patched copy of
// the measure. The preview callback refers to the context and the dialog, so both must stay alive
// while the dialog runs.
const char* effectKey(const QString& id)
{
    if (id == QLatin1String("NoteEffect_GraceNote"))
        return doc::noteEffect::grace;
    if (id == QLatin1String("NoteEffect_Trill"))
        return doc::noteEffect::trill;
    if (id == QLatin1String("NoteEffect_Harmonic_Artificial"))
        return doc::noteEffect::harmonic;
    if (id == QLatin1String("NoteEffect_Bend"))
        return doc::noteEffect::bend;
    if (id == QLatin1String("BeatEffect_TremoloBar"))
        return doc::beatEffect::tremoloBar;
    // Downstroke and upstroke share this key and differ only in the direction effectDialogCommand
    // picks. An id without a branch above ends here too.
    return doc::beatEffect::stroke;
}

// The member `key` of an object's "effect", or null.
zoza::Json effectMember(const zoza::Json& owner, const char* key)
{
    // A null owner, or anything else that is no object, counts as having no effect.
    if (!owner.is_object())
        return nullptr;
    const auto effect = owner.find(doc::note::effect);
    if (effect == owner.end() || !effect->is_object())
        return nullptr;
    // A missing key and a stored null both come back as null, so callers treat them alike as no
    // effect.
    return effect->value(key, zoza::Json());
}

// The numbers of the cursor string that the note dialogs are given.
struct StringNumbers
{
    // Stays 0 when the compiled score has no such track or the tuning no such string.
    int openPitch = 0;
    int offset = 0;
    int fretCount = 24;
    int maximumFret = 99; // 127 minus the open pitch and the offset, 0..99
};

// Combines two sources: offset and fret count come from the command's working document, the tuning
// from the window's compiled score, which must therefore exist.
StringNumbers stringNumbers(const MainWindow& window, const MainWindow::BeatContext& context)
{
    StringNumbers numbers;
    const zoza::Json& track =
        context.song().at(doc::song::tracks).at(size_t(context.at.track));
    numbers.offset = track.value(doc::track::offset, 0);
    numbers.fretCount = track.value(doc::track::fretCount, 24);
    // This range check is against the compiled score, not against the document read above.
    if (context.at.track >= 0 && size_t(context.at.track) < window.score->tracks.size()) {
        const std::vector<int>& tuning = window.score->tracks[size_t(context.at.track)].tuning;
        // Strings count from 1 and the tuning from 0, so string 1 reads tuning[0]. With six
        // entries, strings 1 to 6 pass, while 0 and 7 leave the pitch at 0.
        if (context.at.string >= 1 && size_t(context.at.string) <= tuning.size())
            numbers.openPitch = tuning[size_t(context.at.string) - 1];
    }
    // Keeps the highest note within 127. Open pitch 64 with offset 2 gives 61; open pitch 20 with
    // offset 0 would give 107 and is cut to 99; a sum above 127 gives 0.
    numbers.maximumFret = std::clamp(127 - numbers.openPitch - numbers.offset, 0, 99);
    return numbers;
}

// Plays the cursor beat with `effect` under `key` (null: without it), on
// the cursor measure of the command's working document.
void previewEffectAtCursor(MainWindow& window, MainWindow::BeatContext& context, const char* key, bool beatLevel,
                           EffectDialogBase& dialog, const zoza::Json& effect)
{
    // Stops the old preview before the checks, so an early return leaves silence rather than the
    // previous sound.
    window.transport->previewPlayer.stop();
    // A note-level effect needs a note to sit on, so a cursor without one plays nothing; a
    // beat-level effect does not.
    if (context.newBeat || (!beatLevel && context.noteIndex < 0))
        return;
    // Taken by value: the preview edits only this copy, and cancelling the dialog leaves nothing
    // to undo in the document.
    zoza::Json measure = context.song()
                             .at(doc::song::tracks)
                             .at(size_t(context.at.track))
                             .at(doc::track::measures)
                             .at(size_t(context.at.bar));
    zoza::Json& beat =
        measure.at(doc::measure::voices).at(size_t(context.at.voice)).at(doc::voice::beats).at(size_t(context.at.beat));
    if (beatLevel) {
        beat[doc::beat::effect][key] = effect;
        // The rasgueado flag is stored beside the stroke and not inside it, so it is read from the
        // dialog's box. The cast gives null for the tremolo bar dialog.
        if (auto* brush = dynamic_cast<BrushDialog*>(&dialog))
            beat[doc::beat::effect][doc::beatEffect::hasRasgueado] = brush->rasgueadoBox->isChecked();
    } else if (auto notes = beat.find(doc::beat::notes); notes != beat.end() && notes->is_array()) {
        // Notes are matched by the cursor's string, not by noteIndex; the other notes of the beat
        // keep their own effects and sound along.
        for (zoza::Json& note : *notes) {
            if (zoza::valueString(note, -1) == context.at.string)
                note[doc::note::effect][key] = effect;
        }
    }
    window.previewCursorBeat(measure, context.beat.value(doc::beat::start, 0));
}

// Installs the preview callback and the 60 ms preview timer on a built,
// not yet shown dialog; the preview player stops when the dialog finishes.
void attachEffectPreview(MainWindow& window, MainWindow::BeatContext& context, EffectDialogBase& dialog,
                         const char* key, bool beatLevel)
{
    dialog.preview = [&window, &context, &dialog, key, beatLevel](const zoza::Json& effect) {
        previewEffectAtCursor(window, context, key, beatLevel, dialog, effect);
    };
    // The dialog owns the timer, so no timeout can arrive after the dialog is destroyed.
    auto* timer = new QTimer(&dialog);
    timer->setSingleShot(true);
    timer->setInterval(60);
    QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog] {
        if (!dialog.preview)
            return;
        // With the enable box unticked the beat is played with a null effect, so the user hears it
        // without. A dialog that has no such box plays its effect.
        const bool disabled = dialog.enableBox && !dialog.enableBox->isChecked();
        dialog.preview(disabled ? zoza::Json() : dialog.effect());
    });
    // Starting a running timer begins its 60 ms again, so changes at 0, 20 and 40 ms give one
    // preview at about 100 ms.
    auto restart = [timer] { timer->start(); };
    // Finds the controls that exist at this moment, at any depth. One added to the dialog later is
    // not connected, which is why the dialog must be fully built first.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (auto* spin = qobject_cast<QSpinBox*>(child))
            QObject::connect(spin, &QSpinBox::valueChanged, timer, restart);
        else if (auto* real = qobject_cast<QDoubleSpinBox*>(child))
            QObject::connect(real, &QDoubleSpinBox::valueChanged, timer, restart);
        else if (auto* combo = qobject_cast<QComboBox*>(child))
            QObject::connect(combo, &QComboBox::currentIndexChanged, timer, restart);
        else if (auto* slider = qobject_cast<QSlider*>(child))
            QObject::connect(slider, &QAbstractSlider::valueChanged, timer, restart);
        else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            // The preview buttons are left out by object name, as toggling them does not change
            // the effect; the names here must match those the dialogs set. Buttons that are not
            // checkable are skipped as well.
            const QString name = button->objectName();
            if (button->isCheckable() && name != QLatin1String("EffectPreview")
                && name != QLatin1String("GracePreview"))
                QObject::connect(button, &QAbstractButton::toggled, timer, restart);
        } else if (auto* table = qobject_cast<QTableWidget*>(child)) {
            // Edited cells are reported by the table, but added and removed rows only by its
            // model, so all three signals are needed.
            QObject::connect(table, &QTableWidget::cellChanged, timer, restart);
            QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, timer, restart);
            QObject::connect(table->model(), &QAbstractItemModel::rowsRemoved, timer, restart);
        }
    }
    // The finished signal comes on accepting as well as on cancelling, so the sound ends either
    // way.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&window] { window.transport->previewPlayer.stop(); });
}

} // namespace

// One handler serves all these ids. An id added to this list also needs its own branch in
// effectDialogCommand, or it would open the brush dialog with direction 1.
void MainWindow::registerEffectDialogCommands()
{
    addDialogCommand({"NoteEffect_GraceNote", "NoteEffect_Trill", "NoteEffect_Harmonic_Artificial",
                      "NoteEffect_Bend", "BeatEffect_TremoloBar", "BeatEffect_Downstroke", "BeatEffect_Upstroke"},
                     [this](const QString& id, const QString&) { effectDialogCommand(id); });
}

// Each branch only sets accepted and changes the context; the single call at the end gets the
// outcome, also after a cancel.
void MainWindow::effectDialogCommand(const QString& id)
{
    BeatContext context = makeBeatContext(id);
    const char* key = effectKey(id);
    // Null when the cursor has no note; the dialogs then open with an empty effect and fret 0.
    // storeNoteEffect asks the context again after the dialog instead of using this pointer.
    zoza::Json* note = context.note();
    const int fret = note ? zoza::valueValue(*note, 0) : 0;
    bool accepted = false;

    // The note-level result goes into the note's effect, the beat-level one
    // into the beat's.
    auto storeNoteEffect = [&](const zoza::Json& value) {
        if (zoza::Json* target = context.note())
            (*target)[doc::note::effect][key] = value;
    };

    if (id == QLatin1String("NoteEffect_GraceNote")) {
        transport->previewPlayer.stop();
        const StringNumbers numbers = stringNumbers(*this, context);
        GraceNoteDialog dialog(note ? effectMember(*note, key) : zoza::Json(), this, numbers.maximumFret, fret);
        attachEffectPreview(*this, context, dialog, key, false);
        // A copy of the callback just installed, so this line must stay after attachEffectPreview.
        dialog.gracePreview = dialog.preview;
        accepted = execNoteEffectDialog(dialog, context);
        transport->previewPlayer.stop();
        if (accepted)
            storeNoteEffect(dialog.result);
    } else if (id == QLatin1String("NoteEffect_Trill")) {
        if (note && !effectMember(*note, key).is_null()) {
            // A trill that is there is switched off without a dialog.
            storeNoteEffect(nullptr);
            // Set by hand, since no dialog ran to report it. The stored null reads as no trill, so
            // the next call opens the dialog.
            accepted = true;
        } else {
            int maximumFret = 99;
            if (note) {
                const StringNumbers numbers = stringNumbers(*this, context);
                // A trill must fit the pitch range and the fretboard: with limits of 63 and 24 the
                // dialog gets 24.
                maximumFret = std::min(numbers.maximumFret, numbers.fretCount);
            }
            TrillDialog dialog(nullptr, this, maximumFret, fret);
            attachEffectPreview(*this, context, dialog, key, false);
            accepted = execNoteEffectDialog(dialog, context);
            if (accepted)
                storeNoteEffect(dialog.result);
        }
    } else if (id == QLatin1String("NoteEffect_Harmonic_Artificial")) {
        int maximumFret = 99;
        int tappedFret = 12;
        int pitch = 0;
        zoza::Json initial;
        if (note) {
            const StringNumbers numbers = stringNumbers(*this, context);
            maximumFret = numbers.maximumFret;
            // An octave above the fretted note: fret 5 gives 17, while fret 90 would give 102 and
            // is held at 99.
            tappedFret = std::min(fret + 12, 99);
            // The pitch of the fretted note itself: open pitch 64, offset 0 and fret 5 give 69.
            pitch = numbers.openPitch + numbers.offset + fret;
            // A natural harmonic is not offered for editing: it opens as new.
            const zoza::Json stored = effectMember(*note, key);
            // A stored harmonic without a type counts as type 1, so it opens as new too.
            if (stored.is_object() && intMemberOr(stored, doc::naturalHarmonic::type, 1) >= 2)
                initial = stored;
        }
        HarmonicDialog dialog(initial, this, maximumFret, tappedFret, pitch, fret);
        attachEffectPreview(*this, context, dialog, key, false);
        accepted = execNoteEffectDialog(dialog, context);
        if (accepted)
            storeNoteEffect(dialog.result);
    } else if (id == QLatin1String("NoteEffect_Bend")) {
        BendEffectDialog dialog(note ? effectMember(*note, key) : zoza::Json(), false, this);
        attachEffectPreview(*this, context, dialog, key, false);
        accepted = execNoteEffectDialog(dialog, context);
        if (accepted)
            storeNoteEffect(dialog.result);
    } else if (id == QLatin1String("BeatEffect_TremoloBar")) {
        // The same dialog class as for the bend, with the flag set to true and the effect read
        // from the beat, so no note is needed.
        BendEffectDialog dialog(effectMember(context.beat, key), true, this);
        attachEffectPreview(*this, context, dialog, key, true);
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted)
            context.beat[doc::beat::effect][key] = dialog.result;
    } else {
        const int direction = id == QLatin1String("BeatEffect_Downstroke") ? 2 : 1;
        // May be null or of another type; the boolean test below comes before the read, and
        // anything but a stored true leaves the box unticked.
        const zoza::Json rasgueado = effectMember(context.beat, doc::beatEffect::hasRasgueado);
        BrushDialog dialog(effectMember(context.beat, key), direction, this,
                           rasgueado.is_boolean() && rasgueado.get<bool>());
        attachEffectPreview(*this, context, dialog, key, true);
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted) {
            zoza::Json& effect = context.beat[doc::beat::effect];
            // A cleared stroke also switches the rasgueado flag off, even if its box is still
            // ticked.
            effect[doc::beatEffect::hasRasgueado] = !dialog.result.is_null() && dialog.rasgueadoBox->isChecked();
            // Clear leaves the beat with a stroke of no direction.
            effect[key] = dialog.result.is_null()
                              ? zoza::Json{{doc::typeTag, "BeatStroke"},
                                           {doc::beatStroke::direction,
                                            zoza::Json{{doc::enumeration::name, "BeatStrokeDirection"},
                                                       {doc::enumeration::value, 0}}},
                                           {doc::beatStroke::value, 0}}
                              : dialog.result;
        }
    }
    // Without a note a note-level dialog writes nothing back.
    const bool noteLevel = id.startsWith(QLatin1String("NoteEffect_"));
    // An accepted bend with noteIndex -1 passes false, while an accepted tremolo bar passes true
    // whatever the index.
    finishBeatCommand(context, id, accepted && (!noteLevel || context.noteIndex >= 0));
}
