// The bar notation commands, the time signature command and the section
// markers as the window runs them: from the triggered action through the
// dialog, driven by its widgets, to the window's new score and its undo step.

#include "window_fixture.h"

#include "action_states.h"
#include "dialog_commands.h"
#include "track_overview.h"

#include "bar_range_step.h"
#include "memory_undo_stack.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "key_signature_dialog.h"
#include "repeat_dialogs.h"
#include "tempo_dialog.h"
#include "time_signature_dialog.h"
#include "timeline.h"
#include "triplet_feel_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

using json = zoza::Json;

// Runs `act` on the next modal dialog, from the event loop; `act` accepts or
// rejects it (or leaves it to a nested step).
void onNextDialog(std::function<void(QDialog*)> act)
{
    // A modal dialog blocks the code that opens it, so this has to be called before the command is
    // triggered. The timer then looks for the dialog every 5 ms from inside the dialog's own event
    // loop, and keeps looking until one shows.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `act` runs, because `act` may open another dialog whose event loop would
        // let the timer fire a second time. deleteLater keeps the timer, and the running lambda it
        // owns, alive until control is back in the event loop.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Presses OK; a disabled OK fails the test and cancels instead of waiting.
void clickOk(QDialog* dialog)
{
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled()) << dialog->objectName().toStdString();
    if (ok->isEnabled())
        ok->click();
    else
        dialog->reject();
}

// Each test starts with a window showing eight bars on one track and an empty undo history. Bar
// numbers passed to the helpers count from 0, so bar 3 of a comment is index 2 in the code.
class BarCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        window = makeWindow();
        install(pieceDocument(8, 1));
    }

    // Installs a document, its bars laid out again after a changed meter.
    void install(json document)
    {
        // Callers change meters directly in the JSON, which leaves the start ticks of later bars
        // stale. They have to be worked out again before the score is compiled from them.
        // Installing also empties the history, so the tests can count steps from zero.
        zoza::recomputeTimeline(document);
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    void run(const char* id, int bar = 0)
    {
        // The command works on the bar under the cursor, so the cursor is set first. The action
        // states are then synchronised with that bar before the trigger, since triggering a
        // checkable action flips whatever check it has at that moment.
        window->scorePage->cursorBar = bar;
        window->actionStates->sync(1);
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }

    // Looks the headers up in the current score at each call, so it stays right after a score has
    // been installed. A reference kept across an install would dangle.
    json& headers() { return window->score->document["song"]["measureHeaders"]; }

    void undo() { window->dispatchCommand("Edit_Undo", "Undo"); }

    // Takes the newest entry by count and not by the undo position, so call it straight after a
    // command. The history must not be empty, or the index would be -1.
    QString lastStep() const { return window->history.entryText(window->history.count() - 1); }

    std::unique_ptr<MainWindow> window;
};

TEST_F(BarCommands, HeaderTogglesAndRepeatDialogsAreHeaderSteps)
{
    // A copy, not a reference, so that the document can be compared with it after the five undos.
    const json before = window->score->document;
    run("BarNotation_DoubleBar", 1);
    EXPECT_TRUE(headers()[1]["hasDoubleBar"]);
    EXPECT_EQ(lastStep(), "Double bar line");
    run("BarNotation_RepeatOpen", 2);
    EXPECT_TRUE(headers()[2]["isRepeatOpen"]);
    // The compiled bar is checked as well as the document, since the two are held separately and a
    // command has to update both.
    EXPECT_TRUE(window->score->tracks[0].bars[2].isRepeatOpen);

    onNextDialog([](QDialog* dialog) {
        dialog->findChild<QSpinBox*>("RepeatCount")->setValue(3);
        clickOk(dialog);
    });
    run("BarNotation_RepeatClose", 3);
    // The dialog's count of 3 is stored as 2, one less than the number entered. A bar without a
    // closing repeat holds -1, as the removal below shows.
    EXPECT_EQ(headers()[3]["repeatClose"], 2);
    EXPECT_EQ(lastStep(), "Repeat close");
    // On a bar that closes a repeat the command removes it without a dialog.
    run("BarNotation_RepeatClose", 3);
    EXPECT_EQ(headers()[3]["repeatClose"], -1);

    onNextDialog([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>("AlternateEnding_2")->setChecked(true);
        clickOk(dialog);
    });
    run("BarNotation_AlternateEndings", 4);
    EXPECT_EQ(headers()[4]["repeatAlternative"], 2);
    EXPECT_EQ(lastStep(), "Alternate endings");
    // Double bar, repeat open, repeat close, its removal and the alternate endings: the removal
    // without a dialog counts as a step too.
    EXPECT_EQ(window->history.count(), 5);
    for (int i = 0; i < 5; ++i)
        undo();
    EXPECT_EQ(window->score->document, before);
}

TEST_F(BarCommands, CancelledDialogsChangeNothingAndClearTheRepeatCheck)
{
    QAction* repeat = window->actions.value("BarNotation_RepeatClose");
    for (const char* id :
         {"BarNotation_RepeatClose", "BarNotation_AlternateEndings", "BarNotation_KeySignature",
          "Tempo_StartingTempo", "BarNotation_TimeSignature", "Marker_Insert"}) {
        SCOPED_TRACE(id);
        // Set before each command so that the check starts out wrong for a bar that closes no
        // repeat.
        repeat->setChecked(true);
        onNextDialog([](QDialog* dialog) { dialog->reject(); });
        run(id, 1);
        // Checked inside the loop, so a command that records a step despite the cancel is named by
        // the trace.
        EXPECT_EQ(window->history.count(), 0);
    }
    repeat->setChecked(true);
    onNextDialog([](QDialog* dialog) { dialog->reject(); });
    run("BarNotation_RepeatClose", 1);
    // The trigger flips a checkable action before its command has asked anything. After the cancel
    // the bar still closes no repeat, so the command itself has to bring the check back in line.
    EXPECT_FALSE(repeat->isChecked());
}

TEST_F(BarCommands, StartingTempoIsOneStep)
{
    onNextDialog([](QDialog* dialog) {
        // The cast gives access to the dialog's own widgets. It is unchecked, so the command run
        // below must be one that opens this dialog.
        auto* tempo = static_cast<zoza::TempoDialog*>(dialog);
        tempo->bpmSpin->setValue(96);
        tempo->nameEdit->setText("Moderate");
        clickOk(dialog);
    });
    run("Tempo_StartingTempo");
    const json& song = window->score->document["song"];
    EXPECT_EQ(song["tempo"], 96);
    EXPECT_EQ(song["tempoName"], "Moderate");
    // The compiled score carries its own tempo beside the one in the document, and both have to
    // follow the edit and the undo.
    EXPECT_EQ(window->score->tempo, 96);
    EXPECT_EQ(lastStep(), "Tempo");
    undo();
    EXPECT_EQ(window->score->tempo, 120);
}

TEST_F(BarCommands, KeySignatureAppliesToItsRangeAndTheSongKeyFollowsBarOne)
{
    // Bars 5..8 in D major: "Until Next Change" from bar 1 stops before them.
    for (int b = 4; b < 8; ++b)
        headers()[b]["keySignature"]["value"] = {2, 0};
    // Installing again compiles the keys just written into the JSON and leaves the history empty.
    install(window->score->document);
    struct Case {
        int bar;
        // The id of the button in the dialog's range group: 0 changes the bar alone, 1 goes on
        // until the next change and 2 goes on to the end of the score.
        int scope;
        std::vector<int> keys; // of the eight bars afterwards
        int songKey;
    };
    // The new key -3 differs from both keys already present, 0 and 2, so each changed bar stands
    // out. In the last case the change starts at bar 6 and no other key follows, so it reaches bar
    // 8. Bar 1 keeps 0, and so does the song key.
    const Case cases[] = {
        {0, 0, {-3, 0, 0, 0, 2, 2, 2, 2}, -3},
        {0, 1, {-3, -3, -3, -3, 2, 2, 2, 2}, -3},
        {0, 2, {-3, -3, -3, -3, -3, -3, -3, -3}, -3},
        {5, 1, {0, 0, 0, 0, 2, -3, -3, -3}, 0},
    };
    for (const Case& c : cases) {
        // Bar and scope in one number: 51 is bar index 5 with scope 1.
        SCOPED_TRACE(c.bar * 10 + c.scope);
        const json before = window->score->document;
        onNextDialog([&c](QDialog* dialog) {
            auto* key = static_cast<zoza::KeySignatureDialog*>(dialog);
            // Chosen by the stored value and not by list position, so the order of the entries in
            // the box doesn't matter.
            key->tonicBox->setCurrentIndex(key->tonicBox->findData(-3));
            key->applyToGroup->button(c.scope)->setChecked(true);
            clickOk(dialog);
        });
        run("BarNotation_KeySignature", c.bar);
        std::vector<int> keys;
        for (const json& header : headers())
            keys.push_back(header["keySignature"]["value"][0].get<int>());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(window->score->document["song"]["key"]["value"][0], c.songKey);
        EXPECT_EQ(lastStep(), "Key signature");
        // Undone within the loop, so that each case starts from the same keys and its expected
        // list can be read on its own.
        undo();
        EXPECT_EQ(window->score->document, before);
    }
}

TEST_F(BarCommands, TripletFeelAppliesToItsRange)
{
    struct Case {
        // The same button ids as for the key signature: 0 is the bar alone and 2 runs to the end.
        // The command starts at bar 3, so the two bars before it must stay 0 in both cases.
        int scope;
        std::vector<int> feels; // of the eight bars afterwards
    };
    const Case cases[] = {
        {0, {0, 0, 1, 0, 0, 0, 0, 0}},
        {2, {0, 0, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        const json before = window->score->document;
        onNextDialog([&c](QDialog* dialog) {
            auto* feel = static_cast<TripletFeelDialog*>(dialog);
            // findData looks for the feel whose stored value is 1, the number expected in the
            // headers afterwards.
            feel->feelCombo->setCurrentIndex(feel->feelCombo->findData(1));
            feel->applyToGroup->button(c.scope)->setChecked(true);
            clickOk(dialog);
        });
        run("BarNotation_TripletFeel", 2);
        std::vector<int> feels;
        for (const json& header : headers())
            feels.push_back(header["tripletFeel"]["value"].get<int>());
        EXPECT_EQ(feels, c.feels);
        EXPECT_EQ(lastStep(), "Triplet feel");
        undo();
        EXPECT_EQ(window->score->document, before);
    }
}

TEST_F(BarCommands, LineBreaksToggleAndReset)
{
    // Reads the stored value: 0 for no setting, 1 for a forced break and 2 for a prevented one.
    // One field holds all three, so a bar can't be forced and prevented at once.
    const auto breakOf = [&](int bar) {
        return window->score->document["song"]["tracks"][0]["measures"][bar]["lineBreak"]["value"].get<int>();
    };
    run("BarNotation_ForceBreakLine", 2);
    EXPECT_EQ(breakOf(2), 1);
    EXPECT_EQ(lastStep(), "Change line break");
    // Replaces the forced break of the same bar in one step. The same command once more clears the
    // bar to 0.
    run("BarNotation_PreventBreakLine", 2);
    EXPECT_EQ(breakOf(2), 2);
    run("BarNotation_PreventBreakLine", 2);
    EXPECT_EQ(breakOf(2), 0);
    run("BarNotation_ForceBreakLine", 3);
    run("BarNotation_ForceBreakLine", 5);
    // Run from bar 1, yet it has to clear the breaks on bars 4 and 6, so the reset covers the
    // score and not just the cursor bar.
    run("BarNotation_ResetLineBreaks", 0);
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(breakOf(b), 0) << b;
    // Three steps on bar 3, two forced breaks and one reset. The reset is a single step although
    // it changes two bars.
    EXPECT_EQ(window->history.count(), 6);
}

TEST_F(BarCommands, MusicalDirectionsStandOnceAndToggle)
{
    // Has to exist before the first command, so that message boxes from any of them are recorded.
    ModalRecorder boxes;
    run("BarNotation_Segno", 1);
    EXPECT_EQ(headers()[1]["direction"]["name"], "Segno");
    EXPECT_EQ(lastStep(), "Musical direction");
    // The same sign on another bar moves there; a jump goes to "fromDirection".
    run("BarNotation_Segno", 4);
    EXPECT_TRUE(headers()[1]["direction"].is_null());
    EXPECT_EQ(headers()[4]["direction"]["name"], "Segno");
    run("BarNotation_DaSegnoAlFine", 4);
    EXPECT_EQ(headers()[4]["fromDirection"]["name"], "Da Segno al Fine");
    // The sign and the jump sit in separate fields, so adding a jump to a bar leaves its sign in
    // place.
    EXPECT_EQ(headers()[4]["direction"]["name"], "Segno");
    // Another sign replaces the bar's sign; the same one removes it.
    run("BarNotation_Coda", 4);
    EXPECT_EQ(headers()[4]["direction"]["name"], "Coda");
    run("BarNotation_Coda", 4);
    EXPECT_TRUE(headers()[4]["direction"].is_null());
    // A damaged direction is reported and leaves the score alone.
    headers()[6]["direction"] = 5;
    const json before = window->score->document;
    // Proves that the commands so far raised no message, so the one counted below comes from the
    // damaged bar.
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("; ").toStdString();
    run("BarNotation_Fine", 6);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith("Menu command: ")) << boxes.seen[0].toStdString();
    EXPECT_EQ(window->score->document, before);
}

TEST_F(BarCommands, TimeSignatureRangesMoveTheFollowingBars)
{
    // Bars 7 and 8 in 3/4: "Until Next Change" from bar 3 stops at bar 6.
    for (int b = 6; b < 8; ++b)
        headers()[b]["timeSignature"]["numerator"] = 3;
    // Lays the bars out again, since bar 7 is now shorter and bar 8 starts earlier.
    install(window->score->document);
    struct Case {
        int scope;
        std::vector<int> numerators;
    };
    // The numerators start as 4 for bars 1 to 6 and 3 for bars 7 and 8. From bar 3, scope 0
    // changes one bar, scope 1 changes four and stops at the 3/4 bars, and scope 2 changes six and
    // overwrites them.
    const Case cases[] = {
        {0, {4, 4, 6, 4, 4, 4, 3, 3}},
        {1, {4, 4, 6, 6, 6, 6, 3, 3}},
        {2, {4, 4, 6, 6, 6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        const json before = window->score->document;
        // Kept only to compare addresses later: the command should move the bars inside this
        // object and not put a new score in its place.
        const zoza::Score* kept = window->score.get();
        const int bar4Start = headers()[3]["start"].get<int>();
        onNextDialog([&c](QDialog* dialog) {
            auto* meter = static_cast<zoza::TimeSignatureDialog*>(dialog);
            meter->denominatorBox->setCurrentText("8");
            meter->numeratorBox->setCurrentText("6");
            meter->applyToGroup->button(c.scope)->setChecked(true);
            clickOk(dialog);
        });
        run("BarNotation_TimeSignature", 2);
        std::vector<int> numerators;
        for (const json& header : headers())
            numerators.push_back(header["timeSignature"]["numerator"].get<int>());
        EXPECT_EQ(numerators, c.numerators);
        EXPECT_EQ(headers()[2]["timeSignature"]["denominator"]["value"], 8);
        // The six eighths are grouped as 3 + 3, and the two slots left over are 0.
        EXPECT_EQ(headers()[2]["timeSignature"]["beams"], json({3, 3, 0, 0}));
        // 6/8 is a quarter shorter than 4/4: the next bar starts 960 earlier.
        EXPECT_EQ(headers()[3]["start"].get<int>(), bar4Start - 960);
        EXPECT_EQ(window->score->tracks[0].bars[3].start, bar4Start - 960);
        EXPECT_EQ(lastStep(), "Change time signature");
        // The step holds the bars of the range alone, as they were and are;
        // the bars after it only move.
        const json& after = window->score->document;
        // Builds the expected memory cost of the step from its fixed overhead plus a share for
        // each changed bar. A step that also stored bars which merely moved would cost more and
        // fail the comparison below.
        std::size_t held = undoOverhead::barRange;
        for (int b = 0; b < 8; ++b) {
            const json& was = before["song"]["measureHeaders"][b];
            // Compares the meters and not the whole headers, because the bars after the range have
            // a new start and would otherwise be counted as changed.
            if (was["timeSignature"] == headers()[b]["timeSignature"])
                continue;
            held += estimateJsonBytes(was) + estimateJsonBytes(headers()[b]) + 2 * 232 +
                    estimateJsonBytes(before["song"]["tracks"][0]["measures"][b]) +
                    estimateJsonBytes(after["song"]["tracks"][0]["measures"][b]);
        }
        // The entry just below the undo position is the step that was applied last.
        EXPECT_EQ(window->history.entryCost(window->history.index() - 1), held);
        // Undoes and redoes the step itself and ends with it applied, which is why one more undo
        // is needed afterwards.
        expectBarRangeStep(*window, kept, before);
        undo();
        EXPECT_EQ(window->score->document, before);
    }
    // Accepting what the bar already has records nothing.
    ASSERT_EQ(window->history.index(), 0);
    // clickOk is passed as it stands, so the dialog is accepted with the values it opened with.
    onNextDialog(clickOk);
    run("BarNotation_TimeSignature", 2);
    EXPECT_EQ(window->history.index(), 0);
}

// Deleting a bar moves the bars after it in place; the last bar of a
// score stays.
TEST_F(BarCommands, DeleteBarTakesTheBarFromEveryTrack)
{
    install(pieceDocument(6, 3));
    // The deletions build on each other, from six bars to five, four and three. They take a middle
    // bar, then the last of the remaining five, then the first.
    for (const int bar : {2, 4, 0}) {
        SCOPED_TRACE(bar);
        const json before = window->score->document;
        const zoza::Score* kept = window->score.get();
        const int bars = window->score->barCount;
        run("Bar_Delete", bar);
        ASSERT_EQ(window->score->barCount, bars - 1);
        // The cursor stays at the same index, which now holds the following bar, unless the last
        // bar went. Deleting index 4 of 5 bars gives min(4, 3) = 3, the new last bar.
        EXPECT_EQ(window->scorePage->cursorBar, std::min(bar, bars - 2));
        EXPECT_EQ(lastStep(), "&Delete Bar");
        expectBarRangeStep(*window, kept, before);
    }
    install(pieceDocument(1, 2));
    // Counted after the install, so the comparison below shows that the refused deletion records
    // no step.
    const int steps = window->history.count();
    run("Bar_Delete", 0);
    EXPECT_EQ(window->score->barCount, 1);
    EXPECT_EQ(window->history.count(), steps);
}

TEST_F(BarCommands, TimeSignatureKeepsAnUnlistedDenominator)
{
    headers()[0]["timeSignature"]["numerator"] = 7;
    // A denominator the dialog doesn't list. If the dialog fell back to a listed one, accepting it
    // untouched would quietly rewrite the meter.
    headers()[0]["timeSignature"]["denominator"]["value"] = 64;
    install(window->score->document);
    const json before = window->score->document;
    onNextDialog(clickOk);
    run("BarNotation_TimeSignature", 0);
    EXPECT_EQ(headers()[0]["timeSignature"]["denominator"]["value"], 64);
    EXPECT_EQ(window->score->document, before);
}

TEST_F(BarCommands, MarkerDialogInsertsMovesAndNumbers)
{
    // pieceDocument puts a marker on bar 3.
    ASSERT_FALSE(headers()[2]["marker"].is_null());
    // The proposed number depends on the bar: no marker stands before bar 1, which gives "Section
    // 1", while the marker on bar 3 makes a new one on bar 7 "Section 2".
    EXPECT_EQ(window->dialogCommands->bars.defaultMarkerName(0), "Section 1");
    EXPECT_EQ(window->dialogCommands->bars.defaultMarkerName(6), "Section 2");

    QString proposed;
    onNextDialog([&proposed](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("MarkerName");
        proposed = name->text();
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // A title of spaces alone can't be accepted, but a real title is stored as typed, with the
        // spaces around it.
        name->setText("   ");
        EXPECT_FALSE(ok->isEnabled());
        name->setText(" Bridge ");
        auto* colour = dialog->findChild<QComboBox*>("MarkerColor");
        colour->setCurrentIndex(colour->findText("Blue"));
        ok->click();
    });
    run("Marker_Insert", 5);
    EXPECT_EQ(proposed, "Section 2");
    EXPECT_EQ(headers()[5]["marker"]["title"], " Bridge ");
    EXPECT_EQ(headers()[5]["marker"]["color"], json({{"$type", "Color"}, {"r", 0}, {"g", 0}, {"b", 255}}));
    EXPECT_EQ(lastStep(), "Edit section marker");

    // Moving the marker of bar 3 to bar 8 is one step.
    const json title = headers()[2]["marker"]["title"];
    onNextDialog([](QDialog* dialog) {
        // The spin box counts bars from 1, so 8 here is header index 7 below.
        dialog->findChild<QSpinBox*>("MarkerBar")->setValue(8);
        clickOk(dialog);
    });
    // Called directly with a bar index, without the cursor or a menu action. The dialog still has
    // to be awaited beforehand.
    window->dialogCommands->bars.editMarker(2);
    EXPECT_TRUE(headers()[2]["marker"].is_null());
    EXPECT_EQ(headers()[7]["marker"]["title"], title);
    EXPECT_EQ(window->history.count(), 2);
    ASSERT_EQ(window->overview->markerHeader->markers.size(), 2);
    // The markers now stand on bars 6 and 8, in bar order, so the moved one is second with index
    // 7.
    EXPECT_EQ(window->overview->markerHeader->markers[1].bar, 7);
    // One undo has to both restore the old bar and clear the new one, since the move was a single
    // step.
    undo();
    EXPECT_EQ(headers()[2]["marker"]["title"], title);
    EXPECT_TRUE(headers()[7]["marker"].is_null());
}

TEST_F(BarCommands, MarkersListDeletesAndGoes)
{
    window->scorePage->cursorBar = 0;
    // Add a marker at bar 6 from the list, delete the last row, then go.
    std::vector<int> rowsSeen;
    onNextDialog([&](QDialog* list) {
        auto* table = list->findChild<QTableWidget*>("MarkersTable");
        rowsSeen.push_back(table->rowCount());
        // Moved while the list is open, because the marker to be added goes to the bar under the
        // cursor at that time.
        window->scorePage->cursorBar = 5;
        // Armed before the click on MarkerAdd, which blocks while the marker dialog is open. No
        // event loop runs between the two, so the timer can't mistake the list for the new dialog.
        onNextDialog([&, list, table](QDialog* marker) {
            clickOk(marker);
            // Accepting the marker dialog doesn't refresh the list yet: the code that opened it
            // must first return. The zero timer puts the remaining steps after that, and tying it
            // to the list drops them if the list is gone.
            QTimer::singleShot(0, list, [&, list, table] {
                rowsSeen.push_back(table->rowCount());
                // Row 1 is the marker just added on bar 6, below the one on bar 3. After its
                // deletion the selection falls back to row 0, which is the row that MarkerGo then
                // follows.
                table->selectRow(1);
                list->findChild<QPushButton*>("MarkerDelete")->click();
                rowsSeen.push_back(table->rowCount());
                EXPECT_EQ(table->currentRow(), 0);
                list->findChild<QPushButton*>("MarkerGo")->click();
            });
        });
        list->findChild<QPushButton*>("MarkerAdd")->click();
    });
    run("Marker_List", 0);
    // One marker at first, two after the addition and one after the deletion.
    EXPECT_EQ(rowsSeen, std::vector<int>({1, 2, 1}));
    EXPECT_TRUE(headers()[5]["marker"].is_null());
    EXPECT_EQ(lastStep(), "Delete section marker");
    // MarkerGo moved the cursor from bar 6 to the remaining marker on bar 3 and closed the list.
    EXPECT_EQ(window->scorePage->cursorBar, 2);

    // Deleting the only marker leaves the buttons disabled.
    onNextDialog([&](QDialog* list) {
        // No row is selected here first, so the list has to open with its only marker already
        // selected.
        list->findChild<QPushButton*>("MarkerDelete")->click();
        EXPECT_EQ(list->findChild<QTableWidget*>("MarkersTable")->rowCount(), 0);
        EXPECT_FALSE(list->findChild<QPushButton*>("MarkerGo")->isEnabled());
        list->reject();
    });
    run("Marker_List", 0);
    EXPECT_TRUE(headers()[2]["marker"].is_null());
}

} // namespace
