/*
 * Takes a semitone count and a scope, shifts the matching notes in a copy of the song and leaves
 * the finished song in result. The constructor fills in the stored choices, and setSelection()
 * hands the scope what the score view has selected. accept() first shifts the notes, then has
 * preserveTuningPitches() fit each touched track to its tuning, and asks the user when that fails.
 * Both QDialog::accept() and reject() end in done(), which stores the choices.
 */
#include "transpose_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "retuning.h"
#include "settings_file.h"
#include "theme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace zoza::dialogs {

namespace {

const QString transposeGroup = QStringLiteral("Transpose");

// Moves the grace note (unless dead) and the trill of a note's effect by `by`.
void shiftOrnaments(zoza::Json& note, int by)
{
    zoza::Json& effect = note.at(doc::note::effect);
    if (!effect.is_object())
        return;
    for (const char* key : {doc::noteEffect::grace, doc::noteEffect::trill}) {
        const auto found = effect.find(key);
        if (found == effect.end() || !found->is_object())
            continue;
        // A missing flag counts as false, so such an ornament moves too. The new fret is not range
        // checked here: fret 1 with `by` = -3 becomes -2.
        if (found->value(doc::graceEffect::isDead, false))
            continue;
        (*found)[doc::graceEffect::fret] = found->value(doc::graceEffect::fret, 0) + by;
    }
}

} // namespace

// The song is copied into both `song` and `result`, so `result` equals the opened song until
// accept() completes.
Transpose::Transpose(const zoza::Json& songObject, int cursorTrack, int bar, QWidget* parent,
                     QString settings)
    : QDialog(parent), song(songObject), track(cursorTrack), settingsFile(std::move(settings)),
      scope(QStringLiteral("Transpose"), QStringLiteral("Transpose all tracks"),
            int(songObject.at(doc::song::measureHeaders).size()), bar),
      result(songObject)
{
    setObjectName(QStringLiteral("TransposeDialog"));
    setWindowTitle(QStringLiteral("Transpose"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(scope.group);

    semitones = makeSpinBox("Semitones", -48, 48, 0);
    semitones->setSuffix(QStringLiteral(" semitones"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Transpose by"), semitones);
    layout->addLayout(form);
    addOkCancelButtons(this, layout);

    if (!settingsFile.isEmpty()) {
        QSettings stored(settingsFile, QSettings::IniFormat);
        // Text that is no number becomes 0, and the spin box clamps the rest: a stored 60 shows as
        // 48.
        semitones->setValue(stored.value(transposeGroup + QStringLiteral("/Semitones"), 0).toInt());
    }
    scope.restore(settingsFile, transposeGroup, bar);
}

Transpose::~Transpose() = default;

void Transpose::setSelection(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick, int voice,
                             bool wholeBars)
{
    scope.setSelection({firstBar, lastBar, firstTick, lastTick, voice, wholeBars},
                       settingsFile.isEmpty() || scope.savedScope == ShiftScope::SelectionOnly);
}

// Runs for a cancelled dialog as well, so its values are remembered too. A failed write does not
// keep the dialog from closing.
void Transpose::done(int r)
{
    if (!settingsFile.isEmpty())
        (void)writeSettings(settingsFile, [this](IniSettings& stored) {
            stored.setValue(transposeGroup + QStringLiteral("/Semitones"), semitones->value());
            scope.save(stored, transposeGroup);
        });
    QDialog::done(r);
}

void Transpose::accept()
{
    // `song` is never shifted itself. If the user returns to the dialog and tries +3 after +2, the
    // notes move by 3, not by 5.
    zoza::Json work = song;
    std::vector<int> touched;
    const int by = semitones->value();
    scope.forEachNote(
        work, track, [&](int t) { touched.push_back(t); },
        [by](zoza::Json& note, int) {
            note[doc::note::value] = note.at(doc::note::value).get<int>() + by;
            shiftOrnaments(note, by);
        });

    const zoza::Json& oldTracks = song.at(doc::song::tracks);
    zoza::Json candidate = work;
    bool ok = true;
    // The call stands before `&& ok` so that every touched track is processed even after one has
    // failed; the other order would skip the rest.
    for (int t : touched)
        ok = zoza::editing::preserveTuningPitches(oldTracks.at(std::size_t(t)),
                                                  candidate.at(doc::song::tracks).at(std::size_t(t)), false,
                                                  false) &&
             ok;
    if (!ok) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Transpose"),
                        QStringLiteral("Some notes cannot be played after transposition within the tracks' "
                                       "tuning and MIDI note range (0\u2013127)."),
                        QMessageBox::NoButton, parentWidget());
        box.setObjectName(QStringLiteral("UnplayableTransposeDialog"));
        const zoza::theme::UnplayableNotesButtons buttons = zoza::theme::addUnplayableNotesButtons(&box);
        box.exec();
        const bool octaveShift = box.clickedButton() == buttons.octaveShift;
        const bool deleteNotes = box.clickedButton() == buttons.deleteNotes;
        // Neither choice was made: the dialog stays open with `result` unchanged.
        if (!octaveShift && !deleteNotes)
            return;
        // Starts again from the plain shift, dropping whatever the first pass did to the
        // candidate.
        candidate = work;
        for (int t : touched)
            zoza::editing::preserveTuningPitches(oldTracks.at(std::size_t(t)),
                                                 candidate.at(doc::song::tracks).at(std::size_t(t)),
                                                 deleteNotes, octaveShift);
    }
    result = std::move(candidate);
    QDialog::accept();
}

} // namespace zoza::dialogs
