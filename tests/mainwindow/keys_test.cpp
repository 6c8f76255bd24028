// The window's keys as a user presses them, to whatever widget has the
// keyboard: every default shortcut of the interface description reaches its
// command in the page and the piano-roll layouts and no key names two
// commands; Delete, Backspace and the Shift+arrows do their work in the
// editors; the note values set the piano roll's note length; the status bar
// names the chord as the score shows it; the piano-roll layout starts with
// the keyboard, and the roll goes wherever a command moves the window.

#include "window_fixture.h"

#include "commit_path.h"
#include "information_panel.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "track_overview.h"

#include "compile_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "piano_roll_canvas.h"
#include "piano_roll_view.h"
#include "system_clipboard.h"
#include "tick_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

Json& measureOf(Json& document, int track, int bar)
{
    return document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures][size_t(bar)];
}

Json& beatOf(Json& document, int track, int bar, int beat)
{
    return measureOf(document, track, bar)[doc::measure::voices][0][doc::voice::beats][size_t(beat)];
}

// The number of notes in a bar of the first track's first voice.
size_t notesIn(const Json& document, int bar)
{
    size_t count = 0;
    for (const Json& beat : firstTrackBeats(document, bar))
        count += beat[doc::beat::notes].size();
    return count;
}

// Three tracks of eight bars with markers on bars 3 and 7, so that every
// move has somewhere to go from the middle of the score.
Json movesDocument()
{
    Json document = pieceDocument(8, 3);
    Json& header = document[doc::document::song][doc::song::measureHeaders][6];
    header[doc::measureHeader::marker] = zoza::templateFor("Marker");
    header[doc::measureHeader::marker][doc::marker::title] = "Coda";
    return document;
}

class Keys : public ::testing::Test, protected WindowTest {
  protected:
    // A window that starts in `layout` with `document`, shown and active as
    // after a start; the keyboard is wherever the start left it.
    void open(const char* layout, Json document = movesDocument())
    {
        QSettings(settingsPath(), QSettings::IniFormat).setValue("View/Layout", layout);
        window = makeWindow();
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    }

    // Presses a key on the widget that has the keyboard, as the user does.
    void press(QKeyCombination key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
    }

    void place(int track, int bar, int beat)
    {
        ScorePage* page = window->scorePage;
        if (page->currentTrack != track)
            window->selectTrack(track);
        page->selectionActive = false;
        page->cursorBar = bar;
        page->cursorBeat = beat;
        const Json& notes = window->score->document[doc::document::song][doc::song::tracks][size_t(track)]
                                                   [doc::track::measures][size_t(bar)][doc::measure::voices]
                                                   [0][doc::voice::beats][size_t(beat)][doc::beat::notes];
        if (!notes.empty())
            page->cursorString = notes[0][doc::note::string].get<int>();
        window->navigation->followCursor(false);
        window->navigation->restoreEditorFocus();
    }

    PianoRollCanvas* canvas() const { return window->pianoRoll->pianoRollView->canvas; }

    // Clicks the piano roll's first note of `bar` (or the first after the
    // bar's start), which selects it (a click on a note already selected
    // would delete it).
    void clickNoteInPianoRoll(int bar, bool afterStart = false)
    {
        PianoRollCanvas* roll = canvas();
        roll->selection.clear();
        const zoza::Bar& b = window->score->tracks[size_t(roll->track)].bars[size_t(bar)];
        const auto item =
            std::find_if(roll->items.begin(), roll->items.end(), [&](const PianoRollNoteItem& i) {
                return i.bar == bar && (!afterStart || i.start > b.start);
            });
        ASSERT_NE(item, roll->items.end());
        QTest::mouseClick(roll, Qt::LeftButton, {}, item->rect.center().toPoint());
        ASSERT_EQ(roll->selection.size(), 1);
    }

    // The label of the last undo step, empty without one.
    QString lastStep() const
    {
        const MemoryUndoStack& history = window->history;
        return history.index() > 0 ? history.entryText(history.index() - 1) : QString();
    }

    ModalRecorder modalBoxes;
    std::unique_ptr<MainWindow> window;
};

// A key the editor of a layout takes itself, with what it must do there.
struct EditorKey {
    QKeyCombination key;
    const char* state; // the state it is pressed in
    const char* effect;
    std::function<bool(MainWindow&)> done;
};

bool selectedByBeat(MainWindow& w)
{
    return w.scorePage->selectionActive && !w.scorePage->selectWholeBars;
}

} // namespace

TEST_F(Keys, EveryDefaultShortcutReachesItsCommandInEachLayout)
{
    const auto deletedThroughStep = [](const char* label) {
        return [label](MainWindow& w) {
            return w.history.index() > 0 && w.history.entryText(w.history.index() - 1) == label;
        };
    };
    // The keys the editors take themselves. The marker jumps on
    // Ctrl+Shift+Left and Right reach their command in the score view too:
    // the selection by bars has those keys only once the user frees them.
    const std::map<QString, std::vector<EditorKey>> editorKeys = {
        {"Page",
         {{Qt::Key_Delete, "range selection", "deletes the selected beats",
           deletedThroughStep("Delete selected beats")},
          {Qt::Key_Backspace, "range selection", "deletes the selected beats",
           deletedThroughStep("Delete selected beats")},
          {Qt::ShiftModifier | Qt::Key_Right, "cursor", "selects by beat", selectedByBeat},
          {Qt::ShiftModifier | Qt::Key_Left, "cursor", "selects by beat", selectedByBeat}}},
        {"PianoRoll",
         {{Qt::Key_Delete, "piano-roll selection", "deletes the selected note",
           deletedThroughStep("Piano roll: delete notes")},
          {Qt::Key_Backspace, "piano-roll selection", "deletes the selected note",
           deletedThroughStep("Piano roll: delete notes")}}},
    };

    for (const char* layout : {"Page", "PianoRoll"}) {
        SCOPED_TRACE(layout);
        open(layout);
        const bool pianoRollLayout = QLatin1String(layout) == QLatin1String("PianoRoll");

        // Something to undo and to redo, and something to paste.
        for (int fret : {7, 9}) {
            Json measure = measureOf(window->score->document, 1, 3);
            measure[doc::measure::voices][0][doc::voice::beats][1][doc::beat::notes][0][doc::note::value] =
                fret;
            window->commitPath->commitSingleMeasure("Enter fret", 1, 3, measure, window->navigation->cursor(),
                                                    false);
        }
        window->history.undo();
        zoza::writeClipboard(pianoRollLayout ? "piano" : "notes", Json::array({1}));

        // The states the keys are pressed in; each command is tried in the
        // first one that enables it.
        const std::vector<std::pair<const char*, std::function<void()>>> states = {
            {"cursor",
             [&] {
                 if (pianoRollLayout)
                     canvas()->selection.clear();
                 place(1, 3, 1);
             }},
            {pianoRollLayout ? "piano-roll selection" : "range selection",
             [&] {
                 place(1, 3, 1);
                 if (pianoRollLayout)
                     clickNoteInPianoRoll(3);
                 else
                     window->navigation->moveToBoundary("Navigate_SelectBarEnd");
             }},
        };
        const auto enter = [&](const QString& name) {
            for (const auto& [stateName, make] : states)
                if (name == QLatin1String(stateName))
                    make();
        };

        // The ids the dispatcher receives. They are taken there, so that no
        // command runs and every key meets the same score.
        QStringList dispatched;
        window->commands.addCommandRoute({0, [](const QString&) { return true; },
                                          [&dispatched](const QString& id, const QString&) {
                                              dispatched << id;
                                              return true;
                                          }});

        // No key names two commands: not two actions, not an action and the
        // delete shortcut.
        std::map<QString, QStringList> bound;
        for (QAction* action : std::as_const(window->actions))
            for (const QKeySequence& key : action->shortcuts())
                bound[key.toString()] << action->objectName();
        for (const QKeySequence& key : window->deleteSelectedNotes->keys())
            bound[key.toString()] << "DeleteSelectedNotes";
        for (const auto& [key, commands] : bound)
            EXPECT_EQ(commands.size(), 1) << key.toStdString() << ": " << commands.join(", ").toStdString();

        // Every default shortcut reaches its command's id, once. A command
        // the layout keeps disabled is reached by none: its key changes
        // nothing.
        const std::vector<EditorKey>& ownKeys = editorKeys.at(layout);
        QStringList ids = window->actions.keys();
        ids.sort();
        QStringList neverEnabled;
        int tried = 0;
        for (const QString& id : std::as_const(ids)) {
            QAction* action = window->actions.value(id);
            const QKeySequence key(action->property("DefaultShortcut").toString(),
                                   QKeySequence::PortableText);
            if (key.isEmpty())
                continue;
            if (std::any_of(ownKeys.begin(), ownKeys.end(),
                            [&](const EditorKey& own) { return QKeySequence(own.key) == key; }))
                continue;
            const auto state = std::find_if(states.begin(), states.end(), [&](const auto& candidate) {
                candidate.second();
                return action->isEnabled();
            });
            if (state == states.end())
                neverEnabled << id;
            ++tried;
            const Json before = window->score->document;
            dispatched.clear();
            press(key[0]);
            const QStringList reached = state == states.end() ? QStringList() : QStringList{id};
            EXPECT_EQ(dispatched, reached) << key.toString().toStdString() << " in the "
                                           << (state == states.end() ? "last" : state->first) << " state";
            EXPECT_TRUE(window->score->document == before) << key.toString().toStdString();
        }
        EXPECT_GT(tried, 60); // the shipped description names some seventy keys
        // The commands the piano roll's enabling leaves off.
        const QStringList offInPianoRoll = {"BeatEffect_FadeIn", "Beat_ChordDiagram", "Beat_MixTable",
                                            "Beat_Text",         "Note_Tie",          "Rhythm_Rest"};
        EXPECT_EQ(neverEnabled, pianoRollLayout ? offInPianoRoll : QStringList());

        // The editor's own keys do their work and dispatch nothing.
        for (const EditorKey& own : ownKeys) {
            const std::string name = QKeySequence(own.key).toString().toStdString();
            enter(QLatin1String(own.state));
            const int steps = window->history.index();
            dispatched.clear();
            press(own.key);
            EXPECT_TRUE(own.done(*window)) << name << " " << own.effect;
            EXPECT_EQ(dispatched, QStringList()) << name;
            while (window->history.index() > steps)
                window->history.undo();
        }
    }
}

TEST_F(Keys, DeleteAndBackspaceRemoveWhatIsSelected)
{
    Json document = pieceDocument(2, 1);
    open("Page", document);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The score: Shift+End selects from the second beat to the bar's end.
        window->actions.value("View_PageMode")->trigger();
        place(0, 0, 1);
        press(Qt::ShiftModifier | Qt::Key_End);
        ASSERT_TRUE(window->scorePage->selectionActive);
        press(key);
        EXPECT_EQ(lastStep(), QStringLiteral("Delete selected beats"));
        EXPECT_EQ(firstTrackBeats(window->score->document, 0).size(), 1u);
        EXPECT_FALSE(window->scorePage->selectionActive);
        window->history.undo();
        ASSERT_TRUE(window->score->document == document);

        // The piano roll: a clicked note.
        window->actions.value("View_PianoRoll")->trigger();
        clickNoteInPianoRoll(1);
        press(key);
        EXPECT_EQ(lastStep(), QStringLiteral("Piano roll: delete notes"));
        EXPECT_EQ(notesIn(window->score->document, 1), notesIn(document, 1) - 1);
        window->history.undo();
        ASSERT_TRUE(window->score->document == document);
    }
}

TEST_F(Keys, ShiftArrowsGrowTheSelectionByBeatsAndCtrlByBars)
{
    open("Page", pieceDocument(4, 1)); // a marker on bar 3
    const ScorePage& page = *window->scorePage;
    const auto barStart = [](int bar) {
        return qint64(zoza::firstBarTick) + qint64(zoza::ticksPerWhole) * bar;
    };

    // Ctrl+Shift+Right is "Next Marker" as the menu shows, also while the
    // score has the keyboard ...
    place(0, 0, 1);
    press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right);
    EXPECT_EQ(page.cursorBar, 2);
    EXPECT_FALSE(page.selectionActive);
    press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left);
    EXPECT_EQ(page.cursorBar, 2) << "no marker before bar 3";
    EXPECT_FALSE(page.selectionActive);
    // ... until the user frees the marker keys, as the shortcuts editor
    // leaves them: then they grow the selection by bars.
    for (const char* id : {"Marker_Previous", "Marker_Next"})
        window->actions.value(id)->setShortcut(QKeySequence());
    struct Step {
        QKeyCombination key;
        int cursorBar, cursorBeat;
        bool wholeBars;
        int anchorBar;
        qint64 anchorTick;
        int endBar;
        qint64 endTick;
    };
    // From the second beat of bar 2 (the quarter is followed by two eighths).
    place(0, 1, 1);
    const qint64 second = barStart(1) + 960;
    const Step steps[] = {
        // The first press selects the cursor beat only.
        {Qt::ShiftModifier | Qt::Key_Right, 1, 1, false, 1, second, 1, second},
        {Qt::ShiftModifier | Qt::Key_Right, 1, 2, false, 1, second, 1, second + 480},
        {Qt::ShiftModifier | Qt::Key_Left, 1, 1, false, 1, second, 1, second},
        {Qt::ShiftModifier | Qt::Key_Left, 1, 0, false, 1, second, 1, barStart(1)},
        // With Ctrl the selection starts again as the cursor's whole bar, then grows by bars.
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left, 1, 0, true, 1, barStart(1), 1,
         barStart(2) - 1},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left, 0, 0, true, 1, barStart(2) - 1, 0,
         barStart(0)},
        // Bar 1 is the first: nothing further to the left.
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left, 0, 0, true, 1, barStart(2) - 1, 0,
         barStart(0)},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right, 1, 0, true, 1, barStart(1), 1,
         barStart(2) - 1},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right, 2, 0, true, 1, barStart(1), 2,
         barStart(3) - 1},
    };
    for (const Step& step : steps) {
        const std::string name = QKeySequence(step.key).toString().toStdString();
        press(step.key);
        ASSERT_TRUE(page.selectionActive) << name;
        EXPECT_EQ(page.cursorBar, step.cursorBar) << name;
        EXPECT_EQ(page.cursorBeat, step.cursorBeat) << name;
        EXPECT_EQ(page.selectWholeBars, step.wholeBars) << name;
        EXPECT_EQ(page.selectionAnchor.bar, step.anchorBar) << name;
        EXPECT_EQ(page.selectionAnchor.tick, step.anchorTick) << name;
        EXPECT_EQ(page.selectionEnd.bar, step.endBar) << name;
        EXPECT_EQ(page.selectionEnd.tick, step.endTick) << name;
    }
    EXPECT_EQ(window->history.count(), 0);
}

// Home, End and their Ctrl and Shift forms move the piano roll's cursor too,
// and leave it with no selection or with the notes they select: Delete and
// typed notes then act where the keys went. End stands on the last grid cell
// that starts inside the bar, in view.
TEST_F(Keys, BoundaryKeysMoveThePianoRollAndItsSelection)
{
    // Bar 1 holds only rests.
    Json document = movesDocument();
    for (int beat = 0; beat < 4; ++beat) {
        Json& rest = beatOf(document, 0, 0, beat);
        rest[doc::beat::notes] = Json::array();
        rest[doc::beat::status][doc::enumeration::value] = 2;
    }
    open("PianoRoll", document);
    const Json opened = window->score->document;
    const zoza::Track& track = window->score->tracks[0];
    // The start of the bar's last grid cell: cells are counted from the
    // bar's start, one grid length each.
    const auto lastCell = [&](int bar) {
        const zoza::Bar& b = track.bars[size_t(bar)];
        qint64 cell = b.start;
        while (cell + canvas()->gridTicks < b.start + b.length)
            cell += canvas()->gridTicks;
        return cell;
    };
    const int lastBar = int(track.bars.size()) - 1;

    // A clicked note, then Home: the cursor at the bar's start, nothing
    // selected, and Delete removes nothing (the cursor stands on no note).
    place(0, 3, 1);
    clickNoteInPianoRoll(3, true);
    press(Qt::Key_Home);
    EXPECT_EQ(canvas()->cursorBar, 3);
    EXPECT_EQ(canvas()->cursorTick, track.bars[3].start);
    EXPECT_TRUE(canvas()->selection.isEmpty());
    press(Qt::Key_Delete);
    EXPECT_TRUE(window->score->document == opened) << lastStep().toStdString();

    struct Move {
        QKeyCombination key;
        int bar;
        qint64 tick;
    };
    const Move moves[] = {
        {Qt::Key_End, 3, lastCell(3)},
        {Qt::ControlModifier | Qt::Key_End, lastBar, lastCell(lastBar)},
        {Qt::ControlModifier | Qt::Key_Home, 0, track.bars[0].start},
        {Qt::Key_End, 0, lastCell(0)},
    };
    const QScrollArea& scroller = *window->pianoRoll->pianoRollView->scrollArea;
    for (const Move& move : moves) {
        const std::string name = QKeySequence(move.key).toString().toStdString();
        clickNoteInPianoRoll(5);
        press(move.key);
        EXPECT_EQ(canvas()->cursorBar, move.bar) << name;
        EXPECT_EQ(canvas()->cursorTick, move.tick) << name;
        EXPECT_TRUE(canvas()->selection.isEmpty()) << name;
        // The cursor's cell is inside the bar and in view.
        const qint64 cellEnd = move.tick + canvas()->gridTicks;
        EXPECT_LE(cellEnd, track.bars[size_t(move.bar)].start + track.bars[size_t(move.bar)].length) << name;
        const int left = scroller.horizontalScrollBar()->value();
        const int right = left + scroller.viewport()->width();
        EXPECT_GE(canvas()->tickToX(move.tick), left) << name;
        EXPECT_LE(canvas()->tickToX(cellEnd), right) << name;
    }
    // A note typed now goes into the first bar's last cell: one note that
    // ends with the bar, no tuplet, nothing tied into the next bar, and the
    // bar's length still right.
    const qint64 typedAt = lastCell(0);
    const int barCount = window->score->barCount;
    press(Qt::Key_5);
    EXPECT_EQ(notesIn(window->score->document, 0), 1u) << lastStep().toStdString();
    const zoza::Bar& first = window->score->tracks[0].bars[0];
    for (const zoza::Beat& beat : first.beats) {
        EXPECT_EQ(beat.tupletEnters, beat.tupletTimes) << "a tuplet at tick " << beat.start;
        if (!beat.notes.empty())
            EXPECT_EQ(beat.start, typedAt);
    }
    EXPECT_FALSE(first.durationMismatch);
    EXPECT_EQ(window->score->barCount, barCount);
    EXPECT_TRUE(firstTrackBeats(window->score->document, 1) == firstTrackBeats(opened, 1));
    window->history.undo();
    ASSERT_TRUE(window->score->document == opened);

    // Shift+End from the second beat of bar 4 selects the notes from that
    // beat to the bar's end; Delete removes exactly those.
    place(0, 3, 1);
    canvas()->selection.clear();
    press(Qt::ShiftModifier | Qt::Key_End);
    size_t fromSecondBeat = 0;
    const Json& beats = firstTrackBeats(document, 3);
    for (size_t beat = 1; beat < beats.size(); ++beat)
        fromSecondBeat += beats[beat][doc::beat::notes].size();
    ASSERT_GT(fromSecondBeat, 0u);
    EXPECT_EQ(size_t(canvas()->selection.size()), fromSecondBeat);
    for (const PianoRollNoteItem* item : canvas()->selectedItems())
        EXPECT_EQ(item->bar, 3);
    press(Qt::Key_Delete);
    EXPECT_EQ(notesIn(window->score->document, 3), notesIn(document, 3) - fromSecondBeat);
}

// Whatever moves the window's bar in the piano-roll layout moves the roll's
// cursor with it, to the bar's start: the bar keys, the marker keys, the
// first and last bar, a click in the overview and the marker list's Go. A
// note typed next lands in that bar.
TEST_F(Keys, ThePianoRollFollowsEveryBarMove)
{
    open("PianoRoll"); // markers on bars 3 and 7
    const auto clickOverview = [this](int bar) {
        TrackOverview& overview = *window->overview;
        overview.scrollTo(overview.model()->index(0, bar));
        const QRect cell = overview.visualRect(overview.model()->index(0, bar));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(overview.viewport(), Qt::LeftButton, {}, cell.center());
    };
    // Opens the marker list, chooses the marker of `bar` and presses Go.
    const auto goToMarker = [this](int bar) {
        QTimer poll;
        bool went = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || went)
                return;
            auto* table = dialog->findChild<QTableWidget*>();
            auto* go = dialog->findChild<QPushButton*>(QStringLiteral("MarkerGo"));
            if (!table || !go)
                return;
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 0)->data(Qt::UserRole).toInt() == bar)
                    table->selectRow(row);
            went = true;
            go->click();
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start(5);
        modalBoxes.spared = {QStringLiteral("MarkersListDialog")};
        window->actions.value(QStringLiteral("Marker_List"))->trigger();
        modalBoxes.spared.clear();
        EXPECT_TRUE(went);
        // The window has the keyboard again once the dialog is gone.
        window->activateWindow();
        EXPECT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    };
    const auto trigger = [this](const char* id) { window->actions.value(QLatin1String(id))->trigger(); };
    struct Move {
        const char* name;
        std::function<void()> run;
        int bar;
    };
    const Move moves[] = {
        {"Ctrl+Right", [&] { press(Qt::ControlModifier | Qt::Key_Right); }, 4},
        {"Ctrl+Left", [&] { press(Qt::ControlModifier | Qt::Key_Left); }, 3},
        {"Ctrl+Shift+Right (next marker)",
         [&] { press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right); }, 6},
        {"Ctrl+Shift+Left (previous marker)",
         [&] { press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left); }, 2},
        {"Last Bar", [&] { trigger("Bar_Last"); }, 7},
        {"First Bar", [&] { trigger("Bar_First"); }, 0},
        {"a click in the overview", [&] { clickOverview(5); }, 5},
        {"the marker list's Go", [&] { goToMarker(6); }, 6},
    };
    // The roll's cursor starts in bar 4, on a pitch no bar starts with.
    place(0, 3, 0);
    canvas()->setCursorTick(window->score->tracks[0].bars[3].start, 70);
    ASSERT_TRUE(waitFor([&] { return !canvas()->cursorNotifyPending; }));
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        move.run();
        EXPECT_EQ(window->scorePage->cursorBar, move.bar);
        EXPECT_EQ(canvas()->cursorBar, move.bar);
        EXPECT_EQ(canvas()->cursorTick, window->score->tracks[0].bars[size_t(move.bar)].start);
        // A note typed now changes that bar and no other.
        const Json before = window->score->document;
        window->navigation->restoreEditorFocus();
        press(Qt::Key_5);
        for (int bar = 0; bar < window->score->barCount; ++bar)
            EXPECT_EQ(firstTrackBeats(window->score->document, bar) != firstTrackBeats(before, bar),
                      bar == move.bar)
                << "bar " << bar + 1;
        window->history.undo();
        ASSERT_TRUE(window->score->document == before);
    }
}

// However the user comes into the piano roll after moving through the score,
// the roll's cursor stands at the start of the window's bar (the bar the
// status bar names), in view, and a note typed next lands in that bar.
TEST_F(Keys, ThePianoRollStartsOnTheWindowsBarWhicheverWayItIsEntered)
{
    const auto threeBarsOn = [this] {
        for (int i = 0; i < 3; ++i)
            press(Qt::ControlModifier | Qt::Key_Right);
        ASSERT_EQ(window->scorePage->cursorBar, 3);
    };
    const auto viewMenuKeys = [this] {
        // Alt+V opens the View menu; R chooses "Piano &Roll" in it.
        press(Qt::AltModifier | Qt::Key_V);
        QWidget* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = QApplication::activePopupWidget()) != nullptr; }));
        QTest::keyClick(menu, Qt::Key_R);
    };
    struct Way {
        const char* name;
        const char* startLayout;
        std::function<void()> enter; // after three bars on
        int bar;                     // where the window's cursor is then
    };
    const Way ways[] = {
        {"View > Piano Roll", "Page",
         [this] { window->actions.value(QStringLiteral("View_PianoRoll"))->trigger(); }, 3},
        {"the menu keys Alt+V, R", "Page", viewMenuKeys, 3},
        {"a start in the piano-roll layout", "PianoRoll", [] {}, 3},
        // The window's cursor goes to the first bar with the score.
        {"another score opened in the piano-roll layout", "PianoRoll",
         [this] {
             window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(movesDocument())), true);
         },
         0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open(way.startLayout);
        threeBarsOn();
        way.enter();
        ASSERT_EQ(window->preferences.layout, "PianoRoll");
        ASSERT_TRUE(window->pianoRoll->pianoRollView->isVisible());
        EXPECT_EQ(window->scorePage->cursorBar, way.bar);
        EXPECT_EQ(canvas()->cursorBar, way.bar);
        const zoza::Bar& bar = window->score->tracks[0].bars[size_t(way.bar)];
        EXPECT_EQ(canvas()->cursorTick, bar.start);
        const QScrollArea& scroller = *window->pianoRoll->pianoRollView->scrollArea;
        const int left = scroller.horizontalScrollBar()->value();
        EXPECT_GE(canvas()->tickToX(bar.start), left);
        EXPECT_LE(canvas()->tickToX(bar.start + canvas()->gridTicks), left + scroller.viewport()->width());

        // A note typed now changes that bar and no other.
        const Json before = window->score->document;
        press(Qt::Key_5);
        for (int b = 0; b < window->score->barCount; ++b)
            EXPECT_EQ(firstTrackBeats(window->score->document, b) != firstTrackBeats(before, b), b == way.bar)
                << "bar " << b + 1;
        window.reset();
    }
}

namespace {

// Where a typed note went: the (track, voice, bar) of every voice of every
// measure that differs between two documents of the same shape.
std::vector<std::tuple<int, int, int>> changedVoices(const Json& before, const Json& after)
{
    std::vector<std::tuple<int, int, int>> changed;
    const Json& was = before[doc::document::song][doc::song::tracks];
    const Json& is = after[doc::document::song][doc::song::tracks];
    for (size_t t = 0; t < std::min(was.size(), is.size()); ++t) {
        const Json& wasBars = was[t][doc::track::measures];
        const Json& isBars = is[t][doc::track::measures];
        for (size_t b = 0; b < std::min(wasBars.size(), isBars.size()); ++b)
            for (size_t v = 0; v < 2; ++v)
                if (wasBars[b][doc::measure::voices][v] != isBars[b][doc::measure::voices][v])
                    changed.emplace_back(int(t), int(v), int(b));
    }
    return changed;
}

} // namespace

// Whatever command moves the window's track, voice or bar in the piano-roll
// layout, the roll goes with it: a note typed next lands in the track and bar
// the status bar names, in the voice the voice buttons show. Undo and redo
// return to the edit's bar, and to its track.
TEST_F(Keys, ThePianoRollFollowsTheWindowWhicheverCommandMovesIt)
{
    const auto keys = [this](std::initializer_list<QKeyCombination> sequence) {
        for (const QKeyCombination key : sequence)
            press(key);
    };
    const QKeyCombination right = Qt::ControlModifier | Qt::Key_Right;
    const QKeyCombination left = Qt::ControlModifier | Qt::Key_Left;
    const QKeyCombination down = Qt::ControlModifier | Qt::Key_Down;
    const QKeyCombination up = Qt::ControlModifier | Qt::Key_Up;
    const QKeyCombination undo = Qt::ControlModifier | Qt::Key_Z;
    const QKeyCombination redo = Qt::ControlModifier | Qt::Key_Y;
    const QKeyCombination type = Qt::Key_5;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString other = writeScoreFile(folder.path(), "other.gp5", pieceDocument(6, 2));
    ASSERT_FALSE(other.isEmpty());
    // File > Open by its key, choosing the file in the dialog.
    const auto openByKeys = [&] {
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(other);
                static_cast<QDialog*>(dialog)->accept(); // as its Open button does
            }
        });
        chooser.start(5);
        modalBoxes.spared = {QStringLiteral("QFileDialog")};
        press(Qt::ControlModifier | Qt::Key_O);
        modalBoxes.spared.clear();
        ASSERT_TRUE(waitFor([&] { return !window->loading && window->currentPath == other; }));
        // The window has the keyboard again once the dialog is gone.
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    };
    const auto clickOverview = [this](int track, int bar) {
        TrackOverview& overview = *window->overview;
        overview.scrollTo(overview.model()->index(track, bar));
        const QRect cell = overview.visualRect(overview.model()->index(track, bar));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(overview.viewport(), Qt::LeftButton, {}, cell.center());
    };
    const auto viewMenu = [this](Qt::Key entry) {
        press(Qt::AltModifier | Qt::Key_V);
        QWidget* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = QApplication::activePopupWidget()) != nullptr; }));
        QTest::keyClick(menu, entry);
    };

    struct Case {
        const char* name;
        std::function<void()> before; // from track 1, bar 1, voice 1 in the roll
        std::function<void()> command;
        int track, voice, bar; // where the window is then
    };
    const Case cases[] = {
        {"Ctrl+Z of an edit in bar 4 while the roll shows bar 2",
         [&] {
             keys({right, right, right, type, left, left});
         },
         [&] { keys({undo}); }, 0, 0, 3},
        {"Ctrl+Y of an edit in bar 4 while the roll shows bar 2",
         [&] {
             keys({right, right, right, type, undo, left, left});
         },
         [&] { keys({redo}); }, 0, 0, 3},
        {"Ctrl+Z of an edit in another track",
         [&] {
             clickOverview(1, 3);
             window->navigation->restoreEditorFocus();
             keys({type});
             clickOverview(0, 1);
             window->navigation->restoreEditorFocus();
         },
         [&] { keys({undo}); }, 1, 0, 3},
        {"Ctrl+Down", [&] { keys({right}); }, [&] { keys({down}); }, 1, 0, 1},
        {"Ctrl+Up",
         [&] {
             keys({down, down, right});
         },
         [&] { keys({up}); }, 1, 0, 1},
        {"Ctrl+2 (voice 2)",
         [&] {
             keys({right, right});
         },
         [&] { keys({Qt::ControlModifier | Qt::Key_2}); }, 0, 1, 2},
        {"Ctrl+Right", [] {}, [&] { keys({right}); }, 0, 0, 1},
        {"Ctrl+Shift+Right (next marker)", [] {},
         [&] { keys({Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right}); }, 0, 0, 2},
        {"a click in the overview", [] {}, [&] { clickOverview(2, 5); }, 2, 0, 5},
        {"back into the roll from the page layout",
         [&] {
             viewMenu(Qt::Key_P);
             ASSERT_EQ(window->preferences.layout, "Page");
             window->navigation->restoreEditorFocus();
             keys({down, right, right});
         },
         [&] { viewMenu(Qt::Key_R); }, 1, 0, 2},
        {"File > Open",
         [&] {
             keys({down, right, right, right});
         },
         openByKeys, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open("PianoRoll");
        c.before();
        c.command();
        ASSERT_EQ(window->preferences.layout, "PianoRoll");
        // What the window says: the bar and track in the status bar, the voice
        // on the voice buttons.
        const QString barText = window->statusPanels[1]->text();
        EXPECT_EQ(barText, QStringLiteral("Bar %1 of %2").arg(c.bar + 1).arg(window->score->barCount));
        const QString trackText = window->statusPanels[4]->text();
        EXPECT_EQ(trackText, c.track == 0 ? "Lead Guitar" : QStringLiteral("Guitar %1").arg(c.track + 1));
        EXPECT_EQ(window->actions.value("Voice_Edit_2")->isChecked(), c.voice == 1);

        // The note typed now goes there and nowhere else.
        const Json before = window->score->document;
        window->navigation->restoreEditorFocus();
        press(type);
        const std::vector<std::tuple<int, int, int>> expected = {{c.track, c.voice, c.bar}};
        EXPECT_EQ(changedVoices(before, window->score->document), expected);
        window.reset();
    }
}

// The roll shows a track's notes at its written pitch: a track tuned a
// semitone down writes them a semitone up. Moving to that track by its key
// takes its tuning with it, so the rows name the pitches that track writes.
TEST_F(Keys, ThePianoRollTakesTheTuningOfTheTrackItMovesTo)
{
    Json document = pieceDocument(4, 2);
    for (Json& string : document[doc::document::song][doc::song::tracks][1][doc::track::strings])
        string[doc::zororoString::value] = string[doc::zororoString::value].get<int>() - 1;
    open("PianoRoll", document);
    ASSERT_EQ(canvas()->track, 0);
    EXPECT_EQ(canvas()->displayTransposition, 0);
    window->navigation->restoreEditorFocus();
    press(Qt::ControlModifier | Qt::Key_Down);
    ASSERT_EQ(canvas()->track, 1);
    EXPECT_EQ(canvas()->displayTransposition, 1);
    press(Qt::ControlModifier | Qt::Key_Up);
    ASSERT_EQ(canvas()->track, 0);
    EXPECT_EQ(canvas()->displayTransposition, 0);
}

TEST_F(Keys, NoteValueKeysSetTheLengthOfTheNextPianoRollNote)
{
    // Bar 2 holds only rests.
    Json document = pieceDocument(2, 1);
    for (int beat = 0; beat < 4; ++beat) {
        Json& rest = beatOf(document, 0, 1, beat);
        rest[doc::beat::notes] = Json::array();
        rest[doc::beat::status][doc::enumeration::value] = 2;
    }
    open("PianoRoll", document);
    window->navigation->restoreEditorFocus();
    const std::pair<const char*, int> values[] = {
        {"Rhythm_Whole", 3840},    {"Rhythm_Half", 1920},        {"Rhythm_Quarter", 960},
        {"Rhythm_Sixteenth", 240}, {"Rhythm_ThirtySecond", 120}, {"Rhythm_SixtyFourth", 60},
        {"Rhythm_Eighth", 480},
    };
    for (const auto& [id, ticks] : values) {
        const QKeySequence key(window->actions.value(id)->shortcut());
        ASSERT_FALSE(key.isEmpty()) << id;
        press(key[0]);
        EXPECT_EQ(canvas()->gridTicks, ticks) << id;
    }
    // A note typed at the start of bar 2 is an eighth.
    canvas()->setCursorTick(zoza::firstBarTick + zoza::ticksPerWhole, 60);
    press(Qt::Key_5);
    ASSERT_EQ(lastStep().isEmpty(), false);
    const Json& beats = firstTrackBeats(window->score->document, 1);
    const auto sounding = std::find_if(beats.begin(), beats.end(),
                                       [](const Json& beat) { return !beat[doc::beat::notes].empty(); });
    ASSERT_NE(sounding, beats.end());
    EXPECT_EQ((*sounding)[doc::beat::duration][doc::duration::value], 8);
}

TEST_F(Keys, TheStatusBarNamesTheChordAsTheScoreShowsIt)
{
    // (string, fret) on the standard tuning: C3 E3 G3, and Db3 F3 Ab3.
    const std::vector<std::pair<int, int>> cMajor = {{5, 3}, {4, 2}, {3, 0}};
    const std::vector<std::pair<int, int>> dFlatMajor = {{5, 4}, {4, 3}, {3, 1}};
    struct Case {
        const std::vector<std::pair<int, int>>& notes;
        bool writtenWithFlats;
        int transposition;
        const char* shown;
    };
    const Case cases[] = {
        {cMajor, false, 2, "Dmaj"},
        {dFlatMajor, true, 0, "Dbmaj"},
        {dFlatMajor, true, 2, "Ebmaj"},
        {dFlatMajor, false, 2, "D#maj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue("View/ScoreTranspositionMode", "Fixed");
            settings.setValue("View/ScoreTranspositionSemitones", c.transposition);
        }
        // The chord is the second beat of the first bar.
        Json document = pieceDocument(1, 1);
        Json& chord = beatOf(document, 0, 0, 1);
        chord[doc::beat::notes] = Json::array();
        for (const auto& [string, fret] : c.notes) {
            Json note = zoza::templateFor("Note");
            note[doc::note::string] = string;
            note[doc::note::value] = fret;
            note[doc::note::type][doc::enumeration::value] = 1;
            note[doc::note::swapAccidentals] = c.writtenWithFlats;
            chord[doc::beat::notes].push_back(note);
        }
        open("Page", document);
        place(0, 0, 0);
        press(Qt::Key_Right);
        ASSERT_EQ(window->scorePage->cursorBeat, 1);
        InformationPanel* panel = window->statusPanels[7];
        QElapsedTimer clock;
        clock.start();
        while (panel->text() == QStringLiteral("—") && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(panel->text(), QLatin1String(c.shown));
        window.reset();
    }
}

TEST_F(Keys, ThePianoRollLayoutStartsWithTheKeyboard)
{
    open("PianoRoll");
    PianoRollView* roll = window->pianoRoll->pianoRollView;
    EXPECT_EQ(window->focusProxy(), roll);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), canvas());
    // Whatever hands the window the keyboard hands it to the piano roll.
    canvas()->clearFocus();
    window->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), canvas());
    // The first key goes to the piano roll: Right moves its cursor one grid step.
    canvas()->setCursorTick(zoza::firstBarTick, 60);
    press(Qt::Key_Right);
    EXPECT_EQ(canvas()->cursorTick, zoza::firstBarTick + canvas()->gridTicks);
}
