// Note entry through the real window: keys typed on the score view write a
// riff that survives saving and reading back, and the window's commands
// reach the edits, refuse what they cannot do and say so where they must.

#include "window_fixture.h"

#include "action_states.h"
#include "document_controller.h"
#include "editing_commands.h"
#include "navigation.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "library.h"
#include "new_score.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

namespace doc = zoza::doc;

class NoteEntryWindow : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override { window = makeWindow(); }

    void install(zoza::Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Types keys on the score view as a user does.
    void type(std::initializer_list<Qt::Key> keys)
    {
        for (Qt::Key key : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(window->scorePage, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(window->scorePage, &release);
        }
    }

    // A pause longer than the two-digit window: the next digit is a fret of
    // its own.
    void pause() { window->editingCommands->fretDigitTimer().invalidate(); }

    void run(const char* id)
    {
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        // Tests move the cursor by its fields; the window refreshes its
        // action states after every cursor move.
        window->actionStates->sync(1);
        action->trigger();
    }

    const zoza::Json& beatsOf(int bar, int voice = 0) const
    {
        return window->score->document.at(doc::document::song)
            .at(doc::song::tracks)
            .at(0)
            .at(doc::track::measures)
            .at(size_t(bar))
            .at(doc::measure::voices)
            .at(size_t(voice))
            .at(doc::voice::beats);
    }

    // The fret of the note on `string` in a beat of the first voice, -1
    // without one.
    int fretAt(int bar, int beat, int string) const
    {
        const zoza::Json& beats = beatsOf(bar);
        if (size_t(beat) >= beats.size())
            return -1;
        for (const zoza::Json& note : beats[size_t(beat)].at(doc::beat::notes))
            if (note.at(doc::note::string).get<int>() == string)
                return note.at(doc::note::value).get<int>();
        return -1;
    }

    std::unique_ptr<MainWindow> window;
};

// (string, fret, note type, ghost, note value) of the one note of a beat.
using NoteRow = std::tuple<int, int, int, bool, int>;

std::vector<NoteRow> notesOf(const zoza::Json& document, int bar)
{
    std::vector<NoteRow> rows;
    const zoza::Json& beats = firstTrackBeats(document, bar);
    for (const zoza::Json& beat : beats) {
        const zoza::Json& notes = beat.at(doc::beat::notes);
        EXPECT_EQ(notes.size(), 1u);
        if (notes.empty())
            continue;
        const zoza::Json& note = notes[0];
        rows.emplace_back(note.at(doc::note::string).get<int>(), note.at(doc::note::value).get<int>(),
                          note.at(doc::note::type).at(doc::enumeration::value).get<int>(),
                          note.at(doc::note::effect).at(doc::noteEffect::ghostNote).get<bool>(),
                          beat.at(doc::beat::duration).at(doc::duration::value).get<int>());
    }
    return rows;
}

TEST_F(NoteEntryWindow, ATwoBarRiffTypedOnTheKeyboardIsSavedAndReadBack)
{
    ModalRecorder boxes;
    window->documents->newScore();
    window->scorePage->setFocus();
    // Bar 1 on the lowest string: 3 and 5 as quarters, 12 and 10 as eighths
    // (two digits typed at once make one fret; "+" doubles the note value),
    // then 7 on the next string up, back to a quarter with "-". Right on the
    // full last bar makes bar 2.
    type({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_3, Qt::Key_Right});
    pause();
    type({Qt::Key_5, Qt::Key_Right});
    pause();
    type({Qt::Key_1, Qt::Key_2, Qt::Key_Plus, Qt::Key_Right, Qt::Key_1, Qt::Key_0, Qt::Key_Right, Qt::Key_Up,
          Qt::Key_7, Qt::Key_Minus, Qt::Key_Right});
    ASSERT_EQ(window->score->barCount, 2);
    EXPECT_EQ(window->scorePage->cursorBar, 1);
    EXPECT_EQ(window->scorePage->cursorBeat, 0);
    // Bar 2: an open string, a dead note that takes the fret before it, an
    // open string that O makes a ghost note, and 2; Return moves on like
    // Right.
    type({Qt::Key_0, Qt::Key_Right, Qt::Key_X, Qt::Key_Return, Qt::Key_0, Qt::Key_O, Qt::Key_Right,
          Qt::Key_2});
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();

    const QString path = writeScoreFile(home.path(), QStringLiteral("riff.gp5"), window->score->document);
    const zoza::Score saved = zoza::compileScore(zoza::gp::readFile(path));
    ASSERT_EQ(saved.barCount, 2);
    EXPECT_EQ(notesOf(saved.document, 0), (std::vector<NoteRow>{{6, 3, 1, false, 4},
                                                                {6, 5, 1, false, 4},
                                                                {6, 12, 1, false, 8},
                                                                {6, 10, 1, false, 8},
                                                                {5, 7, 1, false, 4}}));
    EXPECT_EQ(notesOf(saved.document, 1),
              (std::vector<NoteRow>{
                  {5, 0, 1, false, 4}, {5, 0, 3, false, 4}, {5, 0, 1, true, 4}, {5, 2, 1, false, 4}}));
}

TEST_F(NoteEntryWindow, ADigitTypedAfterRightIsAFretOfItsOwn)
{
    window->documents->newScore();
    window->scorePage->cursorString = 6;
    // A riff typed at speed: digit, Right, digit within the two-digit
    // window. Right ends the window, so the second beat gets 5, not 35.
    type({Qt::Key_3, Qt::Key_Right, Qt::Key_5});
    ASSERT_EQ(beatsOf(0).size(), 2u);
    EXPECT_EQ(beatsOf(0)[0].at(doc::beat::notes).at(0).at(doc::note::value), 3);
    EXPECT_EQ(beatsOf(0)[1].at(doc::beat::notes).at(0).at(doc::note::value), 5);
    EXPECT_EQ(window->pendingFretDigit, 5);
}

// Every way of moving the cursor ends the two-digit window; only two digits
// typed on one beat make one fret. Keys and clicks go to the score view as
// the user gives them, with the window shown and the score view holding the
// keyboard.
TEST_F(NoteEntryWindow, TwoDigitsMakeOneFretOnlyOnTheBeatTheyAreTypedOn)
{
    // Clicks the first tablature line (string 1) at beat `onset` of bar 1.
    const auto clickBeat = [this](int onset) {
        ScorePage& view = *window->scorePage;
        ASSERT_FALSE(view.systemBars.empty());
        const zoza::BarLayout& layout = view.systemBars[0][0];
        ASSERT_EQ(layout.bar, 0);
        ASSERT_GT(int(layout.onsetX.size()), onset);
        const QPointF onPage(view.systemLeft + layout.x + std::next(layout.onsetX.begin(), onset)->second,
                             view.systems[0].tabTop);
        const QPoint at =
            (onPage * view.pageToWidget() + QPointF(view.pageOffset(), view.pageOffset())).toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    };
    const auto press = [](QKeyCombination key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
    };
    struct Case {
        const char* move;
        std::function<void()> run;
        int fretOnFirstBeat; // what "1" becomes
    };
    const Case cases[] = {
        {"none: both digits on the first beat", [] {}, 12},
        {"Right", [&] { press(Qt::Key_Right); }, 1},
        {"Down", [&] { press(Qt::Key_Down); }, 1},
        {"a click on the third beat", [&] { clickBeat(2); }, 1},
        {"Next Bar (Ctrl+Right)", [&] { press(Qt::ControlModifier | Qt::Key_Right); }, 1},
    };
    install(pieceDocument(2, 1));
    const zoza::Json opened = window->score->document;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    ScorePage& page = *window->scorePage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        while (window->history.index() > 0)
            window->history.undo();
        ASSERT_TRUE(window->score->document == opened);
        page.cursorBar = page.cursorBeat = 0;
        page.cursorString = 1;
        window->navigation->followCursor(false);
        window->navigation->restoreEditorFocus();
        ASSERT_EQ(QApplication::focusWidget(), &page);

        press(Qt::Key_1);
        c.run();
        const int bar = page.cursorBar, beat = page.cursorBeat, string = page.cursorString;
        press(Qt::Key_2);
        EXPECT_EQ(fretAt(0, 0, 1), c.fretOnFirstBeat);
        if (c.fretOnFirstBeat == 1) {
            EXPECT_NE(std::tie(bar, beat, string), std::make_tuple(0, 0, 1)) << "the cursor did not move";
            EXPECT_EQ(fretAt(bar, beat, string), 2);
        }
    }
}

TEST_F(NoteEntryWindow, NothingIsEditedWhileThePlayheadIsShown)
{
    install(pieceDocument(2, 1));
    const zoza::Json before = window->score->document;
    window->scorePage->playheadTick = 960;
    type({Qt::Key_7, Qt::Key_Delete, Qt::Key_Right, Qt::Key_Minus});
    run("Note_8va");
    run("Bar_Insert");
    run("Voice_MoveNoteToActive");
    EXPECT_TRUE(window->score->document == before);
}

TEST_F(NoteEntryWindow, CommandsReachTheirEditsThroughTheDispatcher)
{
    ModalRecorder boxes;
    install(pieceDocument(2, 1));
    // Octave marks toggle on the cursor beat.
    run("Note_8va");
    EXPECT_EQ(beatsOf(0)[0].at(doc::beat::octave).at(doc::enumeration::value), 1);
    run("Note_15mb");
    EXPECT_EQ(beatsOf(0)[0].at(doc::beat::octave).at(doc::enumeration::value), 4);
    // Bars: one inserted after the cursor takes the cursor to its first beat;
    // deleting it brings the score back to two bars.
    run("Bar_InsertAfter");
    EXPECT_EQ(window->score->barCount, 3);
    EXPECT_EQ(window->scorePage->cursorBar, 1);
    EXPECT_EQ(window->scorePage->cursorBeat, 0);
    run("Bar_Delete");
    EXPECT_EQ(window->score->barCount, 2);
    // The ghost-note action makes the cursor note a ghost note.
    window->scorePage->cursorBar = 0;
    window->scorePage->cursorString = beatsOf(0)[0].at(doc::beat::notes)[0].at(doc::note::string).get<int>();
    run("NoteEffect_GhostNote");
    EXPECT_TRUE(beatsOf(0)[0].at(doc::beat::notes)[0].at(doc::note::effect).at(doc::noteEffect::ghostNote));
    // A rest on the cursor beat empties it.
    run("Rhythm_Rest");
    EXPECT_EQ(beatsOf(0)[0].at(doc::beat::status).at(doc::enumeration::value), 2);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

TEST_F(NoteEntryWindow, TheStaffCursorFollowsATransposedNote)
{
    install(pieceDocument(1, 1));
    // The first beat plays the open first string, E; the staff cursor
    // stands on it.
    window->scorePage->cursorString = 1;
    window->scorePage->cursorOnStaff = true;
    window->scorePage->cursorPitchValid = true;
    run("Note_TransposeUpSemitone");
    ASSERT_EQ(beatsOf(0)[0].at(doc::beat::notes)[0].at(doc::note::value), 1);
    const int f = window->scorePage->cursorStaffPosition;
    EXPECT_EQ(window->scorePage->cursorAccidental, 0); // F
    run("Note_TransposeUpSemitone");
    EXPECT_EQ(window->scorePage->cursorStaffPosition, f); // F sharp
    EXPECT_EQ(window->scorePage->cursorAccidental, 1);
    run("Note_TransposeDownSemitone");
    run("Note_TransposeDownSemitone");
    EXPECT_EQ(window->scorePage->cursorStaffPosition, f - 1); // E again
    EXPECT_EQ(window->scorePage->cursorAccidental, 0);
    EXPECT_TRUE(window->scorePage->cursorPitchValid);
}

TEST_F(NoteEntryWindow, RefusalsChangeNothingAndAnOccupiedStringIsReported)
{
    ModalRecorder boxes;
    zoza::Json document = pieceDocument(1, 1);
    // Voice 2 holds a copy of the first beat: its note is on the string the
    // first beat of voice 1 already plays.
    zoza::Json& measure = document[doc::document::song][doc::song::tracks][0][doc::track::measures][0];
    measure[doc::measure::voices][1][doc::voice::beats] =
        zoza::Json::array({measure[doc::measure::voices][0][doc::voice::beats][0]});
    install(std::move(document));
    const zoza::Json before = window->score->document;
    window->scorePage->cursorString = beatsOf(0)[0].at(doc::beat::notes)[0].at(doc::note::string).get<int>();

    run("Voice_MoveNoteToActive");
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "That string already contains a note in the active voice.");
    // The only bar is never deleted, and a move past the first string has
    // nowhere to go.
    run("Bar_Delete");
    window->scorePage->cursorString = 1;
    window->scorePage->cursorBeat = 0;
    run("Note_MoveUp");
    EXPECT_TRUE(window->score->document == before);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

} // namespace
