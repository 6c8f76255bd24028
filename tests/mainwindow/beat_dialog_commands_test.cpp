// The beat dialog commands on the cursor beat: the beat text with its own
// undo step, the note's sound duration and the beat's mix table change, each
// accepted as one step and changing nothing when cancelled.

#include "window_fixture.h"

#include "commit_path.h"
#include "dialog_commands.h"

#include "compile_score.h"
#include "document_access.h"
#include "mix_automation.h"
#include "mix_table_dialog.h"
#include "text_effect_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Runs `act` on the next modal dialog once it shows; `act` closes it.
void onDialog(std::function<void(QDialog&)> act)
{
    // To be called before the command, which blocks while its dialog is open. The timer fires from
    // the dialog's event loop and checks every 5 ms until a dialog is there.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped first, so that an event loop entered from `act` can't run it twice. Deletion
            // is deferred because the lambda being executed belongs to the timer's connection.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

QPushButton* okButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Each test gets a window with two bars on one track and an empty history, places the cursor, and
// queues an action for the dialog before running the command that opens it.
class BeatDialogCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        install(pieceDocument(2, 1));
    }

    void install(Json document)
    {
        // Installing a score also empties the undo history, so tests that install their own
        // document still count steps from zero.
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Bar and beat count from 0 and the voice is the first. A beat equal to the number of beats in
    // the bar is the insertion point after the last one. The string uses the numbering of the
    // notes, where 2 matches a note stored with string 2.
    void cursorAt(int bar, int beat, int string)
    {
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorVoice = 0;
        window->scorePage->cursorBeat = beat;
        window->scorePage->cursorString = string;
    }

    // The live beats of the first track's first voice. Call it again after a command instead of
    // keeping the reference, since an edit may replace the JSON behind it.
    Json& beats(int bar)
    {
        return window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures]
                                      [size_t(bar)][doc::measure::voices][0][doc::voice::beats];
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(BeatDialogCommands, BeatTextIsItsOwnStepThatPutsTheCursorBack)
{
    Json document = pieceDocument(2, 1);
    // Gives the second beat a text, so that the dialog has something to open with and accepting it
    // unchanged can be told apart from an edit.
    document[doc::document::song][doc::song::tracks][0][doc::track::measures][0][doc::measure::voices][0]
            [doc::voice::beats][1][doc::beat::text] = "Intro";
    install(std::move(document));
    cursorAt(0, 1, 2);

    // The same text, and a cancelled edit, record nothing.
    onDialog([](QDialog& dialog) {
        EXPECT_EQ(dynamic_cast<TextEffectDialog&>(dialog).textEdit->text(), "Intro");
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_Text");
    onDialog([](QDialog& dialog) {
        // The text is changed before the cancel, so a dialog that wrote its edits at once would be
        // caught.
        dynamic_cast<TextEffectDialog&>(dialog).textEdit->setText("Other");
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Beat_Text");
    // Covers both attempts above, the unchanged text that was accepted and the changed one that
    // was cancelled.
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(beats(0)[1][doc::beat::text], "Intro");

    onDialog([](QDialog& dialog) {
        dynamic_cast<TextEffectDialog&>(dialog).textEdit->setText("Verse");
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_Text");
    ASSERT_EQ(window->history.count(), 1);
    EXPECT_EQ(window->history.entryText(0), "Text");
    EXPECT_EQ(beats(0)[1][doc::beat::text], "Verse");

    // Undo and redo bring the cursor back to the edited beat.
    window->scorePage->cursorVoice = 1;
    window->scorePage->cursorBeat = 0;
    window->commitPath->undoCommand(false);
    EXPECT_EQ(beats(0)[1][doc::beat::text], "Intro");
    EXPECT_EQ(window->scorePage->cursorVoice, 0);
    EXPECT_EQ(window->scorePage->cursorBeat, 1);
    window->scorePage->cursorVoice = 1;
    window->scorePage->cursorBeat = 0;
    window->commitPath->undoCommand(true);
    EXPECT_EQ(beats(0)[1][doc::beat::text], "Verse");
    EXPECT_EQ(window->scorePage->cursorVoice, 0);
    EXPECT_EQ(window->scorePage->cursorBeat, 1);

    // An emptied text removes it.
    onDialog([](QDialog& dialog) {
        dynamic_cast<TextEffectDialog&>(dialog).textEdit->clear();
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_Text");
    // An empty text is stored as null and not as an empty string, so the beat is again one without
    // text.
    EXPECT_TRUE(beats(0)[1][doc::beat::text].is_null());
    EXPECT_EQ(window->history.count(), 2);
}

TEST_F(BeatDialogCommands, BeatTextOnTheInsertionPointDoesNothing)
{
    // Taken before the command. As a beat index it is one past the last beat, where the cursor
    // stands but no beat exists.
    const size_t count = beats(1).size();
    cursorAt(1, int(count), 1);
    ModalRecorder modal;
    window->dialogCommands->chain.dialogCommand("Beat_Text");
    // No dialog was opened at all, and the unchanged count below shows that no beat was added to
    // carry a text.
    EXPECT_TRUE(modal.seen.isEmpty());
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(beats(1).size(), count);
}

TEST_F(BeatDialogCommands, SoundDurationOpensAtTheRoundedPercentAndStoresTheFraction)
{
    Json document = pieceDocument(2, 1);
    Json& note = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                         [doc::measure::voices][0][doc::voice::beats][1][doc::beat::notes][0];
    // The rest of the test relies on this note lying on the string the cursor is set to, so it
    // stops here if the piece is different.
    ASSERT_EQ(note[doc::note::string], 2);
    // 87.5 percent lies halfway between two whole numbers, and the dialog is expected to open at
    // 88.
    note[doc::note::durationPercent] = 0.875;
    install(std::move(document));
    cursorAt(0, 1, 2);

    onDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "NoteDurationDialog");
        dialog.findChild<QSpinBox*>("NoteDurationPercent")->setValue(120);
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Note_SoundDuration");
    EXPECT_EQ(window->history.count(), 0);

    onDialog([](QDialog& dialog) {
        auto* percent = dialog.findChild<QSpinBox*>("NoteDurationPercent");
        EXPECT_EQ(percent->value(), 88);
        EXPECT_EQ(percent->suffix(), "%");
        percent->setValue(150);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Note_SoundDuration");
    ASSERT_EQ(window->history.count(), 1);
    const Json& stored = beats(0)[1][doc::beat::notes][0][doc::note::durationPercent];
    // The 150 from the dialog is stored as the fraction 1.5, and as a floating point number.
    EXPECT_TRUE(stored.is_number_float());
    EXPECT_DOUBLE_EQ(stored.get<double>(), 1.5);

    // Off a note the dialog cannot be accepted.
    cursorAt(0, 1, 5);
    // The expectations sit inside the queued action and would simply not run if no dialog
    // appeared. This flag makes that case fail.
    bool checked = false;
    onDialog([&checked](QDialog& dialog) {
        EXPECT_FALSE(okButton(dialog)->isEnabled());
        EXPECT_EQ(dialog.findChild<QSpinBox*>("NoteDurationPercent")->value(), 100);
        checked = true;
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Note_SoundDuration");
    EXPECT_TRUE(checked);
    EXPECT_EQ(window->history.count(), 1);
}

TEST_F(BeatDialogCommands, MixTableEditsTheCursorBeatFromTheValuesInForce)
{
    cursorAt(0, 1, 2);
    // The mix in force at the cursor beat, taken before any edit. The beat has no change of its
    // own, so the dialog has to show these values.
    const Json state = zoza::mixStateAt(*window->score, 0, window->scorePage->cursorTick());
    onDialog([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("MixEnable_volume")->setChecked(true);
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Beat_MixTable");
    EXPECT_EQ(window->history.count(), 0);
    // Ticking a box and cancelling must not leave even an empty change on the beat.
    EXPECT_TRUE(beats(0)[1][doc::beat::effect][doc::beatEffect::mixTableChange].is_null());

    onDialog([&state](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "MixTableChangeDialog");
        EXPECT_EQ(dialog.findChild<QSlider*>("MixSlider_volume")->value(), state.at("volume").get<int>());
        // Only the tempo is enabled, so the volume shown by the slider is there for information
        // and isn't part of the edit.
        dialog.findChild<QCheckBox*>("MixEnable_tempo")->setChecked(true);
        dialog.findChild<QSpinBox*>("MixValue_tempo")->setValue(150);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_MixTable");
    ASSERT_EQ(window->history.count(), 1);
    const Json& change = beats(0)[1][doc::beat::effect][doc::beatEffect::mixTableChange];
    EXPECT_EQ(change[doc::mixTableChange::tempo][doc::mixTableItem::value], 150);
    // Asks for the mix at the same tick again: the stored change has to take effect on the cursor
    // beat itself, not just be present in the document.
    EXPECT_EQ(zoza::mixStateAt(*window->score, 0, window->scorePage->cursorTick())["tempo"], 150);

    // Reopened on the stored change, cleared: the change goes, as one more step.
    onDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QSpinBox*>("MixValue_tempo")->value(), 150);
        // Clearing alone changes only the dialog. The change is removed once OK is pressed, and
        // the beat goes back to null.
        dialog.findChild<QPushButton*>("ClearMixEvent")->click();
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_MixTable");
    EXPECT_EQ(window->history.count(), 2);
    EXPECT_TRUE(beats(0)[1][doc::beat::effect][doc::beatEffect::mixTableChange].is_null());
}

TEST_F(BeatDialogCommands, MixTableAfterTheLastBeatAppendsOnlyARealChange)
{
    Json document = pieceDocument(2, 1);
    // Removes the fourth beat of the second bar. With three beats left, index 3 is the insertion
    // point and the bar has room for a new beat.
    document[doc::document::song][doc::song::tracks][0][doc::track::measures][1][doc::measure::voices][0]
            [doc::voice::beats]
                .erase(3);
    install(std::move(document));
    cursorAt(1, 3, 1);

    // Nothing enabled: the new beat would stay a fresh rest.
    onDialog([](QDialog& dialog) { okButton(dialog)->click(); });
    window->dialogCommands->chain.dialogCommand("Beat_MixTable");
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(beats(1).size(), 3u);

    onDialog([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("MixEnable_volume")->setChecked(true);
        okButton(dialog)->click();
    });
    window->dialogCommands->chain.dialogCommand("Beat_MixTable");
    // Adding the beat and giving it the change is one step together, so a single undo can take
    // back both.
    EXPECT_EQ(window->history.count(), 1);
    // Stops the test if no beat was appended, since the checks below read index 3.
    ASSERT_EQ(beats(1).size(), 4u);
    EXPECT_TRUE(beats(1)[3][doc::beat::effect][doc::beatEffect::mixTableChange][doc::mixTableChange::volume]
                    .is_object());
    // The appended beat needs a start tick like its neighbours, so it must have been placed in
    // time and not just added to the list.
    EXPECT_TRUE(beats(1)[3][doc::beat::start].is_number());
}

} // namespace
