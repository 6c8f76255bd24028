// The effect dialog commands on the cursor note or beat: the value each
// dialog opens with, what OK, Clear and Cancel write back, the cases without
// a dialog or without a note, and the live preview through a recording device.

#include "window_fixture.h"

#include "dialog_commands.h"
#include "transport.h"

#include "bend_dialog.h"
#include "brush_dialog.h"
#include "compile_score.h"
#include "document_access.h"
#include "grace_note_dialog.h"
#include "harmonic_dialog.h"
#include "recording_device.h"
#include "trill_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace effect_dialog_commands_test {

namespace doc = zoza::doc;
using zoza::Json;
using zoza::platform::RecordingDevice;

namespace {

// Runs `act` on the next modal effect dialog once it shows; `act` closes it.
void onDialog(std::function<void(EffectDialogBase&)> act)
{
    // The commands under test block in the dialog's own event loop, so this must be called before
    // the command. The polling timer then fires inside that loop. It has no parent and runs until
    // an effect dialog turns up, so a call that no dialog follows would act on a later one.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null both when no modal widget is active and when it is some other kind
        // of window, and polling then goes on.
        if (auto* dialog = dynamic_cast<EffectDialogBase*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` may itself process events and a further
            // tick would run it a second time. Deletion is deferred since the timer is still
            // emitting and its connection holds this lambda.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

QPushButton* okButton(EffectDialogBase& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("EffectButtons")->button(QDialogButtonBox::Ok);
}

class EffectDialogCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        // The devices must be in the settings file before makeWindow() builds the window, hence
        // the sync() while this object is still alive.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString::fromStdString(recorder.name()));
        for (const char* port : {"Playback/Device2", "Playback/Device3", "Playback/Device4"})
            settings.setValue(port, "@none");
        settings.sync();
        window = makeWindow();
        install(pieceDocument(2, 1));
    }

    void install(Json document)
    {
        // The document is compiled as it stands here, so a test that wants another shape edits its
        // JSON first and then installs it in place of the piece from SetUp.
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Bar 0, beat 1: a note on string 2.
    void cursorAt(int bar, int beat, int string)
    {
        // The voice is left as the window has it, while beatAt() below reads voice 0.
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorBeat = beat;
        window->scorePage->cursorString = string;
    }

    // Gives a writable reference into the window's current score, first track and first voice.
    // Writing through it adds no history step. Look the beat up again after a command instead of
    // keeping the reference.
    Json& beatAt(int bar, int beat)
    {
        return window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures]
                                      [size_t(bar)][doc::measure::voices][0][doc::voice::beats][size_t(beat)];
    }
    // Takes the beat's first note, whatever string the cursor is on.
    Json& noteEffect(int bar, int beat) { return beatAt(bar, beat)[doc::beat::notes][0][doc::note::effect]; }

    // Declared before the window, so it is destroyed after it and outlives whatever the window
    // still sends while closing.
    RecordingDevice recorder{"Effect preview recorder"};
    std::unique_ptr<MainWindow> window;
};

TEST_F(EffectDialogCommands, OkWritesTheEffectAsOneStepCancelChangesNothing)
{
    cursorAt(0, 1, 2);
    onDialog([](EffectDialogBase& dialog) { dialog.reject(); });
    // The result is true although the dialog was cancelled, so it does not tell whether anything
    // was written; the history count does.
    EXPECT_TRUE(window->dialogCommands->chain.dialogCommand("NoteEffect_GraceNote"));
    EXPECT_EQ(window->history.count(), 0);

    onDialog([](EffectDialogBase& dialog) {
        auto& grace = dynamic_cast<GraceNoteDialog&>(dialog);
        EXPECT_EQ(grace.fretSpin->value(), 3); // the note's fret
        grace.fretSpin->setValue(5);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("NoteEffect_GraceNote");
    // Changing the fret and pressing OK make one step together. The assertion also protects the
    // index count() - 1 used below.
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(noteEffect(0, 1)[doc::noteEffect::grace][doc::graceEffect::fret], 5);
    EXPECT_EQ(window->history.entryText(window->history.count() - 1), "Grace Note...");

    // Harmonic with a natural harmonic stored: it opens as a new one.
    noteEffect(0, 1)[doc::noteEffect::harmonic] = {{"$type", "NaturalHarmonic"}, {"type", 1}};
    onDialog([](EffectDialogBase& dialog) {
        // The stored harmonic is not handed to the dialog, so the 4 in the combo box does not come
        // from the stored type 1.
        EXPECT_TRUE(dialog.initial.is_null());
        auto& harmonic = dynamic_cast<HarmonicDialog&>(dialog);
        EXPECT_EQ(harmonic.typeCombo->currentData().toInt(), 4);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("NoteEffect_Harmonic_Artificial");
    EXPECT_EQ(noteEffect(0, 1)[doc::noteEffect::harmonic][doc::pinchHarmonic::type], 4);
}

TEST_F(EffectDialogCommands, TrillTogglesOffWithoutADialog)
{
    cursorAt(0, 1, 2);
    // OK without touching a control stores the values the dialog opened with.
    onDialog([](EffectDialogBase& dialog) { okButton(dialog)->click(); });
    window->dialogCommands->chain.dialogCommand("NoteEffect_Trill");
    ASSERT_TRUE(noteEffect(0, 1)[doc::noteEffect::trill].is_object());
    // The note's fret is 3, so the untouched dialog proposes the fret above it.
    EXPECT_EQ(noteEffect(0, 1)[doc::noteEffect::trill][doc::trillEffect::fret], 4);

    // Created only after the first dialog has closed, so that anything it sees comes from the
    // second command. No onDialog() is armed here, as its timer would be left waiting.
    ModalRecorder modal;
    window->dialogCommands->chain.dialogCommand("NoteEffect_Trill");
    EXPECT_TRUE(modal.seen.isEmpty());
    EXPECT_TRUE(noteEffect(0, 1)[doc::noteEffect::trill].is_null());
    // Switching on and switching off are a step each, and both can be undone separately.
    EXPECT_EQ(window->history.count(), 2);
    EXPECT_EQ(window->history.entryText(window->history.count() - 1), "Trill...");
}

TEST_F(EffectDialogCommands, WithoutANoteOkIsDisabledAndNothingIsWritten)
{
    // The beat's note is on string 2, so on string 5 the cursor has a beat but no note.
    cursorAt(0, 1, 5);
    for (const char* id : {"NoteEffect_Bend", "NoteEffect_GraceNote"}) {
        SCOPED_TRACE(id);
        // Set inside the callback, so a command that opens no dialog fails the test instead of
        // passing with nothing checked.
        bool checked = false;
        onDialog([&checked](EffectDialogBase& dialog) {
            EXPECT_FALSE(okButton(dialog)->isEnabled());
            // The hint stands right above the button row, the layout's last item.
            const int count = dialog.layout->count();
            auto* hint = qobject_cast<QLabel*>(dialog.layout->itemAt(count - 2)->widget());
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->text(), "Select a note on the score to apply this effect.");
            checked = true;
            // Clear accepts with null: still nothing to write.
            auto* clear = dialog.findChild<QPushButton*>(
                dynamic_cast<GraceNoteDialog*>(&dialog) ? "GraceClear" : "EffectClear");
            // A click on the disabled OK button would do nothing and leave the dialog open; Clear
            // closes it.
            clear->click();
        });
        window->dialogCommands->chain.dialogCommand(id);
        EXPECT_TRUE(checked);
    }
    EXPECT_EQ(window->history.count(), 0);
}

TEST_F(EffectDialogCommands, BrushClearLeavesAStrokeOfNoDirection)
{
    cursorAt(0, 2, 3);
    onDialog([](EffectDialogBase& dialog) {
        auto& brush = dynamic_cast<BrushDialog&>(dialog);
        EXPECT_EQ(brush.direction, 2);
        brush.rasgueadoBox->setChecked(true);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("BeatEffect_Downstroke");
    Json& effect = beatAt(0, 2)[doc::beat::effect];
    EXPECT_EQ(effect[doc::beatEffect::stroke][doc::beatStroke::direction][doc::enumeration::value], 2);
    EXPECT_EQ(effect[doc::beatEffect::hasRasgueado], true);

    onDialog([](EffectDialogBase& dialog) {
        // Opened through the other stroke command, the dialog still shows the rasgueado stored by
        // the first one.
        EXPECT_TRUE(dynamic_cast<BrushDialog&>(dialog).rasgueadoBox->isChecked());
        dialog.findChild<QPushButton*>("EffectClear")->click();
    });
    window->dialogCommands->chain.dialogCommand("BeatEffect_Upstroke");
    Json& cleared = beatAt(0, 2)[doc::beat::effect];
    // Clear does not store null here, as switching off a trill does: the stroke object stays, with
    // direction 0 and value 0.
    EXPECT_EQ(cleared[doc::beatEffect::stroke],
              (Json{{"$type", "BeatStroke"},
                    {"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 0}}},
                    {"value", 0}}));
    EXPECT_EQ(cleared[doc::beatEffect::hasRasgueado], false);
    // Clearing a stored stroke counts as a change, so it adds a second step.
    EXPECT_EQ(window->history.count(), 2);
}

TEST_F(EffectDialogCommands, TremoloBarAfterTheLastBeatAppendsANewBeat)
{
    Json document = pieceDocument(2, 1);
    document[doc::document::song][doc::song::tracks][0][doc::track::measures][1][doc::measure::voices][0]
            [doc::voice::beats]
                .erase(3);
    install(std::move(document));
    // With beat 3 erased the bar holds beats 0 to 2, and the cursor stands one past the last.
    cursorAt(1, 3, 1);
    // Cleared: the beat stays a fresh rest, nothing is committed.
    onDialog([](EffectDialogBase& dialog) { dialog.findChild<QPushButton*>("EffectClear")->click(); });
    window->dialogCommands->chain.dialogCommand("BeatEffect_TremoloBar");
    EXPECT_EQ(window->history.count(), 0);

    onDialog([](EffectDialogBase& dialog) { okButton(dialog)->click(); });
    window->dialogCommands->chain.dialogCommand("BeatEffect_TremoloBar");
    EXPECT_EQ(window->history.count(), 1);
    const Json& beats =
        window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures][1]
                               [doc::measure::voices][0][doc::voice::beats];
    // Three beats were left and one was appended; the earlier cleared attempt must not have added
    // another. The check also protects beats[3] below.
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[3][doc::beat::effect][doc::beatEffect::tremoloBar][doc::bendEffect::type]
                   [doc::enumeration::value],
              6);
    EXPECT_TRUE(beats[3][doc::beat::start].is_number());
}

TEST_F(EffectDialogCommands, ControlChangesPreviewTheEditedBeat)
{
    cursorAt(0, 1, 2);
    bool previewed = false;
    onDialog([&](EffectDialogBase& dialog) {
        auto* timer = dialog.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        // The dialog's own preview toggle does not start the delayed preview.
        dialog.findChild<QToolButton*>("EffectPreview")->setChecked(false);
        // Unchecked first, so that this click switches the toggle on; unlike setChecked(), click()
        // also emits clicked().
        dialog.findChild<QToolButton*>("EffectPreview")->click();
        EXPECT_FALSE(timer->isActive());
        // Playback is stopped before the recorder is cleared. In the other order a preview still
        // running could add messages that the checks below would take for the new one.
        window->transport->previewPlayer.stop();
        recorder.clear();
        auto& bend = dynamic_cast<BendEffectDialog&>(dialog);
        bend.amountList->setCurrentRow(7);
        EXPECT_TRUE(timer->isActive());
        previewed = waitFor([&] {
            // The status is the lowest byte and the velocity the third: 0x5F4091 masks to 0x90, a
            // note-on on any channel, and shifts to 0x5F, velocity 95. A note-on with velocity 0
            // means note-off and is skipped.
            for (const auto& m : recorder.messages())
                if (!m.reset && (m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) > 0)
                    return true;
            return false;
        });
        // The bend is heard as pitch bends after the note starts.
        EXPECT_TRUE(waitFor([&] {
            for (const auto& m : recorder.messages())
                if (!m.reset && (m.message & 0xF0) == 0xE0)
                    return true;
            return false;
        }));
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("NoteEffect_Bend");
    EXPECT_TRUE(previewed);
    // Closing the dialog also ends the preview, and the edited bend that was heard leaves no
    // history step.
    EXPECT_FALSE(window->transport->previewPlayer.isPlaying());
    EXPECT_EQ(window->history.count(), 0);
}

} // namespace

} // namespace effect_dialog_commands_test
