// The instrument tool bars in the window: built hidden and shown by their
// actions, refreshed from the cursor only while shown, their display-mode
// and scale settings, and note entry by a click on a key, a fret or a pad.

#include "window_fixture.h"

#include "commit_path.h"
#include "instrument_views.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "fretboard.h"
#include "music_libraries.h"
#include "percussion_pads.h"
#include "piano_keyboard.h"
#include "toolbar_dock_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QToolButton>

#include <functional>
#include <set>

namespace {

namespace doc = zoza::doc;
using zoza::Json;

// Exercises the keyboard, fretboard and drum pad tool bars against a window that SetUp builds
// afresh for each test. A typical test installs a document, shows the window, switches a tool bar
// on through its action and places the cursor; the order matters, since a hidden view is not
// refreshed. Input then goes in as mouse events or pad clicks, and the result is read from two
// sides: the notes in the score's document and the marks the view displays.
class InstrumentViews : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override { window = makeWindow(); }

    // Takes the document by value, so a caller can go on using its own. The window's score is
    // replaced, so fetch references from notesAt again afterwards.
    void install(Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Triggers only an unchecked action, because triggering a checked one would hide the tool bar
    // again. A failed ASSERT leaves just this helper, and the calling test carries on.
    void show(const char* id)
    {
        QAction* action = window->actions.value(QLatin1String(id));
        ASSERT_NE(action, nullptr) << id;
        if (!action->isChecked())
            action->trigger();
    }

    // Bar and beat count from zero. The fields are set directly, so it is the updateStatusBar call
    // that brings the shown views to the new beat.
    void moveCursor(int bar, int beat)
    {
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorBeat = beat;
        window->updateStatusBar();
    }

    // Sends the press and the release synchronously, so the effect can be checked as soon as this
    // returns. The release reports no buttons held, as a real one does.
    static void click(QWidget* widget, QPointF at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    // Reads the first track only; at() throws if an index or key is missing. The result refers
    // into the current score, so a test that compares across an edit has to copy it first.
    const Json& notesAt(int bar, int beat, int voice = 0) const
    {
        return window->score->document.at(doc::document::song)
            .at(doc::song::tracks)
            .at(0)
            .at(doc::track::measures)
            .at(size_t(bar))
            .at(doc::measure::voices)
            .at(size_t(voice))
            .at(doc::voice::beats)
            .at(size_t(beat))
            .at(doc::beat::notes);
    }

    // Pairs of string and value, where the value is the fret, or the drum number on a percussion
    // track. As a set, it does not depend on the order of the notes in the beat.
    std::set<std::pair<int, int>> positionsAt(int bar, int beat) const
    {
        std::set<std::pair<int, int>> positions;
        for (const Json& note : notesAt(bar, beat))
            positions.insert({note.at(doc::note::string).get<int>(), note.at(doc::note::value).get<int>()});
        return positions;
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(InstrumentViews, ToolBarsAreBuiltHiddenAndFollowTheirActions)
{
    struct {
        QToolBar* toolbar;
        const char* name;
        const char* title;
        const char* action;
        const char* key;
    } bars[] = {
        {window->instruments->keyboardToolbar, "Toolbar_Keyboard", "Keyboard", "View_Keyboard",
         "Keyboard/Visible"},
        {window->instruments->fretboardToolbar, "Toolbar_Fretboard", "Fretboard", "View_Fretboard",
         "Fretboard/Visible"},
        {window->instruments->percussionToolbar, "Toolbar_Percussion", "Drum Machine", "View_DrumMachine",
         "Percussion/Visible"},
    };
    install(pieceDocument(2, 1));
    // Needed first: a child widget counts as visible only while its window is shown.
    window->show();
    for (const auto& bar : bars) {
        ASSERT_NE(bar.toolbar, nullptr) << bar.name;
        EXPECT_EQ(bar.toolbar->objectName(), QLatin1String(bar.name));
        EXPECT_EQ(bar.toolbar->windowTitle(), QLatin1String(bar.title));
        EXPECT_EQ(window->toolbars.value(QLatin1String(bar.name)), bar.toolbar);
        EXPECT_FALSE(bar.toolbar->isVisible()) << bar.name;
        // Checks both directions: the action shows the tool bar and stores its key, then hiding
        // the tool bar directly must reset the action and the key.
        show(bar.action);
        EXPECT_TRUE(bar.toolbar->isVisible()) << bar.name;
        EXPECT_TRUE(QSettings(settingsPath(), QSettings::IniFormat).value(QLatin1String(bar.key)).toBool());
        // Closing the tool bar by itself unchecks its action.
        bar.toolbar->hide();
        EXPECT_FALSE(window->actions.value(QLatin1String(bar.action))->isChecked()) << bar.name;
        EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat).value(QLatin1String(bar.key)).toBool());
    }
    EXPECT_EQ(window->instruments->keyboard->size(), QSize(680, 64));
    EXPECT_EQ(window->instruments->fretboard->size(), QSize(720, 96));
    // Action names count pads from 1 while the pads list counts from 0, so DrumMachine_Pad10
    // belongs to pads[9].
    for (int n = 1; n <= 16; ++n) {
        QAction* pad = window->actions.value(QStringLiteral("DrumMachine_Pad%1").arg(n));
        ASSERT_NE(pad, nullptr) << n;
        EXPECT_EQ(pad->text(), QStringLiteral("Drum Machine - Pad %1").arg(n));
    }
}

TEST_F(InstrumentViews, SavedVisibilityIsRestoredNotOverwrittenWhileHidden)
{
    {
        // The inner scope destroys this object, which writes the values out before the next window
        // reads them.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Fretboard/Visible"), true);
        settings.setValue(QStringLiteral("Keyboard/Mode"), 3);
        settings.setValue(QStringLiteral("Keyboard/ScaleType"), 1);
    }
    // The saved values are read while the window is being built, so a new one is needed. The
    // assignment destroys the old window only after the new one exists.
    window = makeWindow();
    // Uses isHidden because the window is not shown yet: isVisible would be false here even for a
    // tool bar that is switched on.
    EXPECT_FALSE(window->instruments->fretboardToolbar->isHidden());
    window->show();
    EXPECT_TRUE(window->instruments->fretboardToolbar->isVisible());
    EXPECT_TRUE(window->actions.value(QStringLiteral("View_Fretboard"))->isChecked());
    // While the window is hidden, hiding the tool bar is not stored.
    window->hide();
    window->instruments->fretboardToolbar->hide();
    EXPECT_TRUE(
        QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("Fretboard/Visible")).toBool());

    // Mode 3 is never offered: it reads as "Beat & Next". Scale 1 of the old
    // fixed list is the library's natural minor, stored with the version.
    EXPECT_EQ(window->instruments->keyboardMode, 4);
    const auto* button =
        window->instruments->keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Beat & Next"));
    // Has to hold before the next check, where a negative index cast to size_t would become a huge
    // one.
    ASSERT_GE(window->instruments->keyboardScaleType, 0);
    EXPECT_EQ(zoza::scaleLibrary()[size_t(window->instruments->keyboardScaleType)].name,
              QStringLiteral("Natural Minor"));
    // What is stored now is an index into the library, and the version beside it tells it apart
    // from an index into the old list.
    window->instruments->saveKeyboardSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Keyboard/ScaleType")).toInt(),
              window->instruments->keyboardScaleType);
    EXPECT_EQ(settings.value(QStringLiteral("Keyboard/ScaleLibraryVersion")).toInt(), 1);
}

TEST_F(InstrumentViews, ViewsShowTheCursorBeatAndRefreshOnlyWhileShown)
{
    // Bar 1 of the piece: string 1 fret 0 (64), then string 2 fret 3 (62),
    // string 3 fret 6 (61), string 4 fret 9 (59).
    install(pieceDocument(2, 1));
    window->show();
    show("View_Keyboard");
    show("View_Fretboard");
    moveCursor(0, 0);
    // A pitch is the open string plus the fret: 64 + 0 for the cursor beat, and 59 + 3 = 62 for
    // the next one, which is only outlined.
    EXPECT_EQ(window->instruments->keyboard->markedPitches, (std::set<int>{64}));
    EXPECT_EQ(window->instruments->keyboard->outlinedPitches, (std::set<int>{62})); // "Beat & Next"
    EXPECT_TRUE(window->instruments->keyboard->dimUnplayable);
    // The set is sorted, so its ends are the limits of the track: the lowest open string, 40, and
    // the highest string at fret 24, 88.
    EXPECT_EQ(*window->instruments->keyboard->playablePitches.begin(), 40);
    EXPECT_EQ(*window->instruments->keyboard->playablePitches.rbegin(), 64 + 24);
    // The fretboard shows the same two beats as pairs of string and fret instead of pitches.
    EXPECT_EQ(window->instruments->fretboard->beatPositions, (std::set<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(window->instruments->fretboard->contextPositions, (std::set<std::pair<int, int>>{{2, 3}}));

    moveCursor(0, 1);
    EXPECT_EQ(window->instruments->keyboard->markedPitches, (std::set<int>{62}));

    // A hidden keyboard keeps what it showed; showing it again catches up.
    window->instruments->keyboardToolbar->hide();
    moveCursor(0, 2);
    EXPECT_EQ(window->instruments->keyboard->markedPitches, (std::set<int>{62}));
    show("View_Keyboard");
    EXPECT_EQ(window->instruments->keyboard->markedPitches, (std::set<int>{61}));

    // "Beat & Bar" chosen on the fretboard reaches the keyboard's button and menu.
    auto* fretMode = window->instruments->fretboardToolbar->findChild<QToolButton*>(
        QStringLiteral("FretboardDisplayMode"));
    ASSERT_TRUE(fretMode && fretMode->menu());
    // Triggers the menu's own action, found by the mode number in its data, so the choice takes
    // the same path as a user's.
    for (QAction* action : fretMode->menu()->actions())
        if (action->data().toInt() == 2)
            action->trigger();
    auto* keyMode =
        window->instruments->keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    EXPECT_EQ(keyMode->text(), QStringLiteral("Beat & Bar"));
    EXPECT_EQ(fretMode->text(), QStringLiteral("Beat & Bar"));
    // The comparison works both ways: mode 2 must be checked and each other entry unchecked.
    for (QAction* action : keyMode->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->objectName() == QStringLiteral("KeyboardDisplayMode_2"));
    // In this mode the outline covers the whole bar, including 61, the pitch of the cursor beat
    // itself.
    EXPECT_EQ(window->instruments->keyboard->outlinedPitches, (std::set<int>{64, 62, 61, 59}));
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("Keyboard/Mode")).toInt(),
              2);
}

TEST_F(InstrumentViews, SevenStringsMakeTheFretboardTaller)
{
    Json document = pieceDocument(1, 1);
    Json& strings = document[doc::document::song][doc::song::tracks][0][doc::track::strings];
    // A copy, not a reference: the array is emptied on the next line, and this entry serves as the
    // template for the seven new strings, keeping fields the loop does not set.
    Json string = strings[0];
    strings = Json::array();
    const int pitches[] = {64, 59, 55, 50, 45, 40, 35};
    for (int i = 0; i < 7; ++i) {
        string[doc::zororoString::number] = i + 1;
        string[doc::zororoString::value] = pitches[i];
        strings.push_back(string);
    }
    // More frets than the fretboard draws, to show that its limit of 36 does not reach the
    // keyboard's range.
    document[doc::document::song][doc::song::tracks][0][doc::track::fretCount] = 50;
    install(document);
    window->show();
    show("View_Fretboard");
    show("View_Keyboard");
    // One more string adds 12 pixels to the usual 96, and the tool bar is 6 pixels taller than the
    // fretboard: 108 + 6 = 114.
    EXPECT_EQ(window->instruments->fretboard->height(), 108);
    EXPECT_EQ(window->instruments->fretboardToolbar->height(), 114);
    EXPECT_EQ(window->instruments->fretboard->fretCount, 36);
    EXPECT_EQ(window->instruments->fretboard->track.stringCount, 7);
    // The keyboard's range goes up to fret 50 all the same.
    EXPECT_EQ(*window->instruments->keyboard->playablePitches.rbegin(), 64 + 50);
}

TEST_F(InstrumentViews, KeyboardClickTogglesTheNoteAtTheCursor)
{
    install(pieceDocument(2, 1));
    window->show();
    show("View_Keyboard");
    moveCursor(0, 0);
    // The clicks below aim 15 pixels under a key's centre. Both 64 and 69 are white keys, and on a
    // piano the black keys overlap the upper part of those.
    PianoKeyboard* keyboard = window->instruments->keyboard;

    // The cursor beat holds 64 (E4): a click removes it, leaving a rest.
    click(keyboard, keyboard->keyRect(64).center() + QPointF(0, 15));
    EXPECT_TRUE(notesAt(0, 0).empty());
    // The history index points just past the latest entry, hence the minus one.
    EXPECT_EQ(window->history.entryText(window->history.index() - 1), QStringLiteral("Delete piano note"));
    const Json& beat = window->score->document.at(doc::document::song)
                           .at(doc::song::tracks)
                           .at(0)
                           .at(doc::track::measures)
                           .at(0)
                           .at(doc::measure::voices)
                           .at(0)
                           .at(doc::voice::beats)
                           .at(0);
    // An empty note list is not enough: the status of the beat has to change as well for it to be
    // a rest.
    EXPECT_EQ(beat.at(doc::beat::status).at(doc::enumeration::value).get<int>(), 2);
    // The cursor has not moved, so the edit itself must have refreshed the view.
    EXPECT_TRUE(window->instruments->keyboard->markedPitches.empty());

    // Undo puts it back without moving the cursor.
    window->scorePage->cursorBeat = 0;
    window->commitPath->undoCommand(false);
    // The note returns to its own string and fret, not merely to the same pitch.
    EXPECT_EQ(positionsAt(0, 0), (std::set<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(window->scorePage->cursorBeat, 0);

    // Another pitch is added on a free string: A4 (69) beside E4.
    click(keyboard, keyboard->keyRect(69).center() + QPointF(0, 15));
    // Compares pitches, not positions, so the test does not fix which free string takes the new
    // note. String 2 at fret 10 would do, for example: 59 + 10 = 69. Strings count from 1 and the
    // tuning list from 0.
    std::set<int> pitches;
    const zoza::Track& track = window->score->tracks[0];
    for (const Json& note : notesAt(0, 0))
        pitches.insert(track.tuning[size_t(note.at(doc::note::string).get<int>() - 1)] +
                       note.at(doc::note::value).get<int>());
    EXPECT_EQ(pitches, (std::set<int>{64, 69}));
    EXPECT_EQ(window->instruments->keyboard->markedPitches, (std::set<int>{64, 69}));

    // While a playhead is shown nothing changes.
    const Json before = notesAt(0, 0);
    window->scorePage->playheadTick = window->scorePage->cursorTick();
    // The beat holds 64, so a click that was accepted would remove it and show up in the
    // comparison.
    window->instruments->clickKeyboardNote(64);
    EXPECT_EQ(notesAt(0, 0), before);
}

TEST_F(InstrumentViews, FretboardClickEntersOrRemovesAtTheCursor)
{
    install(pieceDocument(2, 1));
    window->show();
    show("View_Fretboard");
    moveCursor(0, 1); // string 2, fret 3
    Fretboard* board = window->instruments->fretboard;
    // Midway between two fret lines, so fret 5 is hit between fretX(4) and fretX(5). It does not
    // suit fret 0, which has no line before it; the open string below is clicked at a fixed x
    // instead.
    auto fretCentre = [&](int fret) { return (board->fretX(fret - 1) + board->fretX(fret)) / 2; };

    // Another fret on the same string replaces the note.
    click(board, QPointF(fretCentre(5), board->stringY(2)));
    EXPECT_EQ(positionsAt(0, 1), (std::set<std::pair<int, int>>{{2, 5}}));
    // The click also moves the cursor to the string it hit.
    EXPECT_EQ(window->scorePage->cursorString, 2);
    EXPECT_EQ(window->fretOverride, -1);
    // The same position again removes it.
    click(board, QPointF(fretCentre(5), board->stringY(2)));
    EXPECT_TRUE(positionsAt(0, 1).empty());
    // An open string over the nut.
    click(board, QPointF(10, board->stringY(6)));
    // The beat was emptied just before, so the open sixth string is its only note.
    EXPECT_EQ(positionsAt(0, 1), (std::set<std::pair<int, int>>{{6, 0}}));
    EXPECT_EQ(board->beatPositions, (std::set<std::pair<int, int>>{{6, 0}}));
}

TEST_F(InstrumentViews, DrumPadsEnterRemoveAndLightDrumNotes)
{
    Json document = pieceDocument(2, 1);
    // Only the flag changes. The notes stay as they were, so the first beat still holds value 0 on
    // string 1, which reappears in the expected sets below.
    document[doc::document::song][doc::song::tracks][0][doc::track::isPercussionTrack] = true;
    install(document);
    window->show();
    show("View_DrumMachine");
    show("View_Keyboard");
    show("View_Fretboard");
    moveCursor(0, 0);
    PercussionPads* pads = window->instruments->percussionPads;
    ASSERT_NE(pads, nullptr);
    // On a percussion track the whole MIDI range, 0 to 127, counts as playable.
    EXPECT_EQ(window->instruments->keyboard->playablePitches.size(), 128u);
    // The beat does hold a note, but drum notes are not shown as frets.
    EXPECT_TRUE(window->instruments->fretboard->beatPositions.empty());

    // Pad 9 (index 9): Acoustic Snare, 38, on string 5.
    pads->pads[9]->click();
    // The pad adds its drum beside the existing note, with the drum number stored where a pitched
    // track has the fret.
    std::set<std::pair<int, int>> expected{{1, 0}, {5, 38}};
    EXPECT_EQ(positionsAt(0, 0), expected);
    EXPECT_TRUE(pads->pads[9]->lit);
    EXPECT_FALSE(pads->pads[8]->lit);

    // Its shortcut action does the same as a click: the note goes again.
    window->actions.value(QStringLiteral("DrumMachine_Pad10"))->trigger();
    // Only the pad's own drum is removed, and the other note in the beat stays.
    EXPECT_EQ(positionsAt(0, 0), (std::set<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(window->history.entryText(window->history.index() - 1), QStringLiteral("Delete drum notes"));
    EXPECT_FALSE(pads->pads[9]->lit);

    // Pads refuse on a pitched track.
    Json pitched = pieceDocument(2, 1);
    install(pitched);
    moveCursor(0, 0);
    // A copy, so that an edit by the pad could not change both sides of the comparison.
    const Json before = notesAt(0, 0);
    pads->pads[9]->click();
    EXPECT_EQ(notesAt(0, 0), before);
}

} // namespace
