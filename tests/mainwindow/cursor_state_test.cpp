// What follows the cursor: checked and enabled actions, the status bar,
// navigation to bar and score boundaries, and chords played on a MIDI input.

#include "window_fixture.h"

#include "action_states.h"
#include "commit_path.h"
#include "information_panel.h"
#include "midi_chord_input.h"
#include "navigation.h"
#include "piano_roll_host.h"
#include "status_bar.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "document_access.h"
#include "piano_roll_canvas.h"
#include "piano_roll_view.h"
#include "recording_device.h"
#include "score_area_widgets.h"
#include "system_clipboard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <array>
#include <set>
#include <string>

namespace doc = zoza::doc;

namespace {

zoza::Json& beatIn(zoza::Json& document, int track, int bar, int beat)
{
    return document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::measures][size_t(bar)]
                   [doc::measure::voices][0][doc::voice::beats][size_t(beat)];
}

class CursorState : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override { window = makeWindow(); }

    void install(zoza::Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    void place(int bar, int beat, int string)
    {
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorBeat = beat;
        window->scorePage->cursorString = string;
        window->navigation->followCursor(false);
    }

    bool checked(const char* id) const { return window->actionStates->isChecked(QLatin1String(id)); }
    bool enabled(const char* id) const { return window->actions.value(QLatin1String(id))->isEnabled(); }
    QString panel(int index) const { return window->statusPanels[size_t(index)]->text(); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(CursorState, ChecksFollowTheNoteBeatAndBarUnderTheCursor)
{
    zoza::Json document = pieceDocument(4, 1);
    zoza::Json& beat = beatIn(document, 0, 1, 0); // a quarter, note on string 2
    zoza::Json& note = beat[doc::beat::notes][0];
    note[doc::note::effect][doc::noteEffect::hammer] = true;
    note[doc::note::effect][doc::noteEffect::palmMute] = true;
    note[doc::note::velocity] = 100;
    note[doc::note::durationPercent] = 0.125;
    beat[doc::beat::effect][doc::beatEffect::fadeIn] = true;
    beat[doc::beat::octave][doc::enumeration::value] = 1;
    zoza::Json& header = document[doc::document::song][doc::song::measureHeaders][1];
    header[doc::measureHeader::isRepeatOpen] = true;
    header[doc::measureHeader::direction] = zoza::templateFor("DirectionSign");
    header[doc::measureHeader::direction][doc::directionSign::name] = "Segno";
    install(document);
    const int string = note[doc::note::string].get<int>();

    place(1, 0, string);
    for (const char* id :
         {"NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "BeatEffect_FadeIn", "Note_8va",
          "Rhythm_Quarter", "BarNotation_RepeatOpen", "BarNotation_Segno", "Dynamic_f", "Voice_Edit_1"})
        EXPECT_TRUE(checked(id)) << id;
    for (const char* id :
         {"NoteEffect_Staccato", "Rhythm_Eighth", "BarNotation_Coda", "Dynamic_mf", "Voice_Edit_2"})
        EXPECT_FALSE(checked(id)) << id;
    EXPECT_EQ(window->actions.value("Note_SoundDuration")->text(), "13%");
    EXPECT_EQ(window->noteInputVelocity, 100);

    // A range selection clears the effect checks; rhythm and octave still follow the cursor.
    window->scorePage->selectionActive = true;
    window->scorePage->selectionAnchor = {1, window->scorePage->cursorTick()};
    window->scorePage->selectionEnd = window->scorePage->selectionAnchor;
    window->actionStates->sync(1);
    EXPECT_FALSE(checked("NoteEffect_HammerOnPullOff"));
    EXPECT_FALSE(checked("BeatEffect_FadeIn"));
    EXPECT_TRUE(checked("Rhythm_Quarter"));
    EXPECT_TRUE(checked("Note_8va"));

    // Another string: no note there, so no note effect and the text goes back to 100%.
    window->scorePage->selectionActive = false;
    place(1, 0, string == 1 ? 2 : 1);
    EXPECT_FALSE(checked("NoteEffect_PalmMute"));
    EXPECT_EQ(window->actions.value("Note_SoundDuration")->text(), "100%");
    // The cursor past the last beat shows the input duration.
    window->inputDuration[doc::duration::value] = 16;
    place(1, 4, 1);
    EXPECT_TRUE(checked("Rhythm_Sixteenth"));
    EXPECT_FALSE(checked("Rhythm_Rest"));
}

TEST_F(CursorState, EnablingFollowsTheTrackTheNoteAndPlayback)
{
    zoza::Json document = pieceDocument(2, 2);
    document[doc::document::song][doc::song::tracks][1][doc::track::isPercussionTrack] = true;
    install(document);
    const int string = beatIn(document, 0, 0, 0)[doc::beat::notes][0][doc::note::string].get<int>();

    place(0, 0, string);
    for (const char* id :
         {"NoteEffect_LetRing", "NoteEffect_Harmonic_Natural", "Note_8va", "Fingering_Left1",
          "BeatEffect_Upstroke", "Bar_Delete", "Track_MoveDown", "Track_Remove", "Beat_MixTable"})
        EXPECT_TRUE(enabled(id)) << id;
    for (const char* id : {"Track_MoveUp", "Note_AutoLink", "Note_BreakSecondaryBeam", "Edit_Undo"})
        EXPECT_FALSE(enabled(id)) << id;

    // The percussion track: no octave, let ring, harmonic or fingering; strokes stay.
    window->selectTrack(1);
    const int drumString = beatIn(document, 1, 0, 0)[doc::beat::notes][0][doc::note::string].get<int>();
    place(0, 0, drumString);
    for (const char* id : {"NoteEffect_LetRing", "NoteEffect_Harmonic_Natural", "Note_8va", "Fingering_Left1",
                           "NoteEffect_DeadNote"})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled("BeatEffect_Upstroke"));

    // A selection of exactly two beats allows breaking the secondary beam and linking.
    window->selectTrack(0);
    window->scorePage->selectionActive = true;
    window->scorePage->selectionAnchor = {0, window->score->tracks[0].bars[0].beats[1].start};
    window->scorePage->selectionEnd = {0, window->score->tracks[0].bars[0].beats[2].start};
    window->actionStates->updateEnabling();
    EXPECT_TRUE(enabled("Note_BreakSecondaryBeam"));
    EXPECT_TRUE(enabled("Note_AutoLink"));
    window->scorePage->selectionActive = false;

    // A playhead disables and unchecks editing actions, except the starting tempo.
    place(0, 0, string);
    ASSERT_TRUE(checked("Dynamic_f"));
    window->dynamicsToChord = true;
    window->actionStates->sync(1);
    window->scorePage->playheadTick = 960;
    window->actionStates->updateEnabling();
    EXPECT_FALSE(enabled("NoteEffect_PalmMute"));
    EXPECT_FALSE(checked("Rhythm_Quarter"));
    EXPECT_FALSE(checked("Dynamic_f"));
    EXPECT_TRUE(checked("Dynamic_ApplyToChord"));
    EXPECT_TRUE(enabled("Tempo_StartingTempo"));
    EXPECT_TRUE(enabled("View_Multitrack"));
    window->scorePage->playheadTick = -1;
    window->actionStates->updateEnabling();
    EXPECT_TRUE(enabled("NoteEffect_PalmMute"));
}

TEST_F(CursorState, NotePositionActionsNeedATargetOrSelectedNotes)
{
    zoza::Json document = pieceDocument(1, 2);
    document[doc::document::song][doc::song::tracks][1][doc::track::isPercussionTrack] = true;
    // Beat 1: the open lowest string, which has nothing below it and no
    // string above it that reaches its pitch. Beat 2: a tied note.
    zoza::Json& open = beatIn(document, 0, 0, 0)[doc::beat::notes][0];
    open[doc::note::string] = 6;
    open[doc::note::value] = 0;
    beatIn(document, 0, 0, 1)[doc::beat::notes][0][doc::note::type][doc::enumeration::value] = 2;
    install(document);
    const int tiedString = beatIn(document, 0, 0, 1)[doc::beat::notes][0][doc::note::string].get<int>();
    const int frettedString = beatIn(document, 0, 0, 2)[doc::beat::notes][0][doc::note::string].get<int>();
    const char* const ids[] = {"Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp",
                               "Note_MoveDown"};

    struct Case {
        const char* name;
        bool pianoRoll;
        int track;
        int beat;
        int string;
        bool selection;               // the score view's range selection over the cursor beat
        bool canvasNotes;             // every note of the piano roll's canvas selected
        std::array<bool, 4> expected; // in the order of `ids`
    };
    const Case cases[] = {
        {"open lowest string", false, 0, 0, 6, false, false, {true, false, false, false}},
        {"fretted note", false, 0, 2, frettedString, false, false, {true, true, true, true}},
        {"tied note", false, 0, 1, tiedString, false, false, {false, false, false, false}},
        {"no note on the string", false, 0, 0, 1, false, false, {false, false, false, false}},
        {"percussion", false, 1, 0, 1, true, false, {false, false, false, false}},
        {"selection with notes", false, 0, 0, 1, true, false, {true, true, true, true}},
        {"piano roll, nothing selected",
         true,
         0,
         2,
         frettedString,
         false,
         false,
         {false, false, false, false}},
        {"piano roll, notes selected", true, 0, 0, 1, false, true, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pianoRoll != (window->preferences.layout == "PianoRoll"))
            window->actions.value(c.pianoRoll ? "View_PianoRoll" : "View_PageMode")->trigger();
        ASSERT_EQ(window->preferences.layout == "PianoRoll", c.pianoRoll);
        window->selectTrack(c.track);
        place(0, c.beat, c.string);
        window->scorePage->selectionActive = c.selection;
        const qint64 start = window->score->tracks[size_t(c.track)].bars[0].beats[size_t(c.beat)].start;
        window->scorePage->selectionAnchor = window->scorePage->selectionEnd = {0, start};
        if (c.pianoRoll) {
            ASSERT_NE(window->pianoRoll->pianoRollView, nullptr);
            if (c.canvasNotes)
                window->pianoRoll->pianoRollView->canvas->selectAll();
            else
                window->pianoRoll->pianoRollView->canvas->selectPitch(
                    -1, false); // no note has it: nothing selected
        }
        window->actionStates->updateEnabling();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(enabled(ids[i]), c.expected[i]) << ids[i];
    }
}

TEST_F(CursorState, PasteIsEnabledForThePayloadTheLayoutPastes)
{
    install(pieceDocument(1, 1));
    place(0, 0, 1);
    struct Case {
        const char* kind; // null: text of another program
        bool pianoRoll;
        bool expected;
    };
    const Case cases[] = {
        {"notes", false, true}, {"bars", false, true},  {"piano", false, false}, {nullptr, false, false},
        {"piano", true, true},  {"notes", true, false}, {"bars", true, false},   {nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind ? c.kind : "foreign") + (c.pianoRoll ? " in the piano roll" : ""));
        if (c.pianoRoll != (window->preferences.layout == "PianoRoll"))
            window->actions.value(c.pianoRoll ? "View_PianoRoll" : "View_PageMode")->trigger();
        ASSERT_EQ(window->preferences.layout == "PianoRoll", c.pianoRoll);
        if (c.kind)
            zoza::writeClipboard(c.kind, zoza::Json::array({1}));
        else
            QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
        window->actionStates->updateEnabling();
        EXPECT_EQ(enabled("Edit_Paste"), c.expected);
    }
}

TEST_F(CursorState, StatusBarPanels)
{
    zoza::Json document = pieceDocument(3, 1);
    // Bar 2 loses its last beat: incomplete.
    auto& beats = document[doc::document::song][doc::song::tracks][0][doc::track::measures][1]
                          [doc::measure::voices][0][doc::voice::beats];
    beats.erase(beats.size() - 1);
    install(document);
    place(0, 0, 1);
    EXPECT_EQ(panel(1), "Bar 1 of 3");
    EXPECT_EQ(panel(2), "4 of 4 Beats");
    EXPECT_EQ(panel(3), "Bar Completed");
    EXPECT_EQ(window->statusPanels[3]->symbol, 2);
    EXPECT_EQ(panel(4), "Lead Guitar");
    EXPECT_EQ(panel(5), "Test Ensemble - Etude");
    EXPECT_EQ(panel(6), "00:00 / 00:06");
    EXPECT_EQ(panel(7), "—");
    place(1, 0, 1);
    EXPECT_EQ(panel(2), "2 of 4 Beats");
    EXPECT_EQ(panel(3), "Bar Incomplete");
    EXPECT_EQ(window->statusPanels[3]->symbol, 1);
    EXPECT_EQ(panel(6), "00:02 / 00:06");
    // The second voice is empty.
    window->scorePage->cursorVoice = 1;
    window->navigation->followCursor(false);
    EXPECT_EQ(panel(3), "Bar Empty");

    struct TitleCase {
        const char* title;
        const char* artist;
        const char* subtitle;
        const char* shown;
    };
    for (const TitleCase& c :
         {TitleCase{"Song", "", "", "Song"}, TitleCase{"", "", "Live", "(Live)"},
          TitleCase{"", "Band", "Live", "Band (Live)"}, TitleCase{"Song", "Band", "", "Band - Song"},
          TitleCase{"Song", "Band", "Live", "Band - Song (Live)"}})
        EXPECT_EQ(statusTitleText(c.title, c.artist, c.subtitle), c.shown);
}

TEST_F(CursorState, TimeFollowsEditsCommittedWithoutARelayout)
{
    // The piano-roll layout commits measures without laying the score view
    // out again; the time panel must still follow a tempo change, its undo
    // and its redo.
    install(pieceDocument(3, 1));
    window->actions.value("View_PianoRoll")->trigger();
    ASSERT_EQ(window->preferences.layout, "PianoRoll");
    place(0, 0, 1);
    EXPECT_EQ(panel(6), "00:00 / 00:06");

    zoza::Json measure =
        window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures][1];
    zoza::Json change = zoza::templateFor("MixTableChange");
    zoza::Json tempo = zoza::templateFor("MixTableItem");
    tempo[doc::mixTableItem::value] = 60;
    tempo[doc::mixTableItem::duration] = 0;
    change[doc::mixTableChange::tempo] = tempo;
    measure[doc::measure::voices][0][doc::voice::beats][0][doc::beat::effect]
           [doc::beatEffect::mixTableChange] = change;
    window->commitPath->commitSingleMeasure("Tempo change", 0, 1, measure, window->navigation->cursor(),
                                            false);
    // Bars 2 and 3 at half the speed: 2 + 4 + 4 seconds; the cursor's bar 1
    // still starts at 0.
    EXPECT_EQ(panel(6), "00:00 / 00:10");
    window->history.undo();
    EXPECT_EQ(panel(6), "00:00 / 00:06");
    window->history.redo();
    EXPECT_EQ(panel(6), "00:00 / 00:10");
    place(2, 0, 1);
    EXPECT_EQ(panel(6), "00:06 / 00:10");
}

TEST_F(CursorState, NavigationToBoundariesAndKeyboardSelection)
{
    install(pieceDocument(4, 1));
    place(1, 1, 1);
    struct Case {
        const char* id;
        int bar;
        int beat;
        bool selection;
    };
    for (const Case& c : {Case{"Navigate_BarEnd", 1, 3, false}, Case{"Navigate_BarStart", 1, 0, false},
                          Case{"Navigate_FileEnd", 3, 3, false}, Case{"Navigate_SelectFileStart", 0, 0, true},
                          Case{"Navigate_FileStart", 0, 0, false}}) {
        window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        EXPECT_EQ(window->scorePage->cursorBar, c.bar) << c.id;
        EXPECT_EQ(window->scorePage->cursorBeat, c.beat) << c.id;
        EXPECT_EQ(window->scorePage->selectionActive, c.selection) << c.id;
    }
    // Shift+Right: the first press selects the cursor beat only, the second moves on.
    place(0, 3, 1);
    window->navigation->extendSelection(Qt::Key_Right, false);
    EXPECT_TRUE(window->scorePage->selectionActive);
    EXPECT_EQ(window->scorePage->cursorBeat, 3);
    window->navigation->extendSelection(Qt::Key_Right, false);
    EXPECT_EQ(window->scorePage->cursorBar, 1);
    EXPECT_EQ(window->scorePage->cursorBeat, 0);
    EXPECT_EQ(window->scorePage->selectionAnchor.bar, 0);
    // By bar from bar 0 leftwards: nothing to extend into.
    place(0, 0, 1);
    window->scorePage->selectionActive = false;
    window->navigation->extendSelection(Qt::Key_Left, true);
    window->navigation->extendSelection(Qt::Key_Left, true);
    EXPECT_EQ(window->scorePage->cursorBar, 0);
    EXPECT_TRUE(window->scorePage->selectWholeBars);
    // Busy: a playhead refuses the move.
    window->scorePage->playheadTick = 0;
    window->navigation->moveToBoundary(QStringLiteral("Navigate_FileEnd"));
    EXPECT_EQ(window->scorePage->cursorBar, 0);
}

namespace {

// Runs the event loop until the condition holds or two seconds pass.
bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

constexpr std::uint32_t noteOn(int pitch, int velocity, int channel = 0)
{
    return std::uint32_t(0x90 | channel) | std::uint32_t(pitch) << 8 | std::uint32_t(velocity) << 16;
}

} // namespace

TEST_F(CursorState, ChordsFromTheMidiInputLandInTheCursorBeat)
{
    zoza::platform::TestInputDevice device("Keys for the cursor test");
    ModalRecorder modals; // the cursor step after a chord goes through note entry
    install(pieceDocument(2, 1));
    window->preferences.midiInputEnabled = true;
    window->preferences.midiInputDevice = QString::fromStdString(device.name());
    window->preferences.midiInputSensitivity = 20;
    window->preferences.midiInputChannels = 2;
    window->openMidiInput();
    ASSERT_TRUE(device.isOpen());
    EXPECT_EQ(window->midiChordInput->deviceName(), QString::fromStdString(device.name()));

    // An E minor chord, a repeated key and a note-off in running status.
    place(0, 0, 1);
    for (std::uint32_t message :
         {noteOn(64, 100), noteOn(59, 90), noteOn(55, 80), noteOn(64, 100), noteOn(52, 0)})
        device.inject(message);
    ASSERT_TRUE(waitUntil([&] { return window->history.count() == 1; }));
    const zoza::Json& beat =
        window->score->document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                               [doc::measure::voices][0][doc::voice::beats][0];
    std::set<int> pitches;
    for (const zoza::Json& note : beat[doc::beat::notes]) {
        const int string = note[doc::note::string].get<int>();
        pitches.insert(window->score->tracks[0].tuning[size_t(string - 1)] +
                       note[doc::note::value].get<int>());
    }
    // The chord joined what the beat held before on other strings.
    EXPECT_TRUE(pitches.count(64) && pitches.count(59) && pitches.count(55));
    EXPECT_EQ(window->history.entryText(0), "MIDI note input");

    // Seventeen keys at once: the whole chord is refused.
    place(0, 1, 1);
    for (int k = 0; k < 17; ++k)
        device.inject(noteOn(40 + k, 100));
    ASSERT_TRUE(waitUntil([&] { return window->statusBar()->currentMessage().contains("too many"); }));
    EXPECT_EQ(window->history.count(), 1);

    // Turning the input off closes the device.
    window->preferences.midiInputEnabled = false;
    window->openMidiInput();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(CursorState, AMissingMidiDeviceIsReported)
{
    window->preferences.midiInputEnabled = true;
    window->preferences.midiInputDevice = QStringLiteral("No such keyboard");
    window->openMidiInput();
    EXPECT_EQ(window->statusBar()->currentMessage(), "MIDI input device unavailable: No such keyboard");
    EXPECT_TRUE(window->midiChordInput->deviceName().isEmpty());
}

// The panels take the whole status bar: a message is shown where the title
// stands, and the title comes back when the message ends.
TEST_F(CursorState, AStatusMessageIsShownInPlaceOfTheTitleUntilItEnds)
{
    install(pieceDocument(2, 1));
    place(0, 0, 1);
    window->show();
    ASSERT_EQ(panel(5), "Test Ensemble - Etude");
    window->statusBar()->showMessage(QStringLiteral("Bars copied"));
    EXPECT_EQ(panel(5), "Bars copied");
    EXPECT_GT(window->statusPanels[5]->width(),
              window->statusPanels[5]->fontMetrics().horizontalAdvance("Bars copied"));
    // A refresh of the panels while the message stands keeps it.
    window->updateStatusBar();
    EXPECT_EQ(panel(5), "Bars copied");
    window->statusBar()->showMessage(QStringLiteral("Stopped"), 1);
    ASSERT_TRUE(waitUntil([&] { return panel(5) == "Test Ensemble - Etude"; }));
}

// On a narrow window the title panel gets what the other panels leave: a
// title longer than that ends in an ellipsis, whole at its full width.
TEST_F(CursorState, ATitleWiderThanItsPanelEndsInAnEllipsis)
{
    install(pieceDocument(2, 1));
    place(0, 0, 1);
    window->show();
    InformationPanel* title = window->statusPanels[5];
    ASSERT_EQ(title->shownText(), "Test Ensemble - Etude");
    const QString longTitle =
        QStringLiteral("A song title far too long for what the status bar has left of its width");
    title->setText(longTitle);
    title->resize(title->fontMetrics().horizontalAdvance(longTitle) / 3, title->height());
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    title->resize(title->fontMetrics().horizontalAdvance(longTitle) + 40, title->height());
    EXPECT_EQ(title->shownText(), longTitle);
}

// Switching tracks with the cursor in the first system keeps the top of the
// page, with the title, in view, on a laptop screen as on a desktop one;
// further down the cursor is centred.
TEST_F(CursorState, ATrackSwitchFromTheFirstSystemKeepsThePageTopInView)
{
    for (const QSize screenSize : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(screenSize.height());
        const ScreenSize screen(screenSize);
        window = makeWindow();
        install(pieceDocument(40, 3));
        window->show();
        QScrollBar* vertical = window->scrollArea->verticalScrollBar();
        ASSERT_TRUE(waitFor([&] { return vertical->maximum() > 0; }));
        const auto run = [this](const char* id) {
            window->actionStates->sync(1);
            window->actions.value(QLatin1String(id))->trigger();
        };
        for (const char* id : {"Track_Next", "Track_Previous", "Track_Last"}) {
            run(id);
            EXPECT_EQ(vertical->value(), 0) << id;
        }
        place(30, 0, 1);
        run("Track_First");
        EXPECT_GT(vertical->value(), 0);
    }
}

// The chord panel names the chord under the cursor a moment after the cursor
// moves. Until then the window still has work waiting, so that whatever looks
// at the window once it is quiet (a capture, a comparison of two pictures)
// sees the chord named, not the panel waiting for it.
TEST_F(CursorState, TheChordPanelStillToBeFilledIsWorkWaiting)
{
    zoza::Json document = pieceDocument(2, 1);
    zoza::Json& notes = beatIn(document, 0, 0, 0)[doc::beat::notes];
    notes = zoza::Json::array();
    const int frets[] = {5, 5, 3}; // C major on the G, B and E strings
    for (int i = 0; i < 3; ++i) {
        zoza::Json note = zoza::templateFor("Note");
        note[doc::note::string] = 3 - i;
        note[doc::note::value] = frets[i];
        note[doc::note::type][doc::enumeration::value] = 1;
        notes.push_back(std::move(note));
    }
    install(document);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    place(0, 1, 1);
    ASSERT_TRUE(waitFor([&] { return !window->layoutPending(); }));
    const QString before = panel(7);

    // The user presses Left onto the chord.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Left);
    ASSERT_EQ(window->scorePage->cursorBeat, 0);
    // Not yet named: the panel waits with a dash.
    EXPECT_TRUE(window->layoutPending());
    EXPECT_EQ(panel(7), "—");
    ASSERT_TRUE(waitFor([&] { return !window->layoutPending(); }));
    EXPECT_NE(before, "Cmaj");
    EXPECT_EQ(panel(7), "Cmaj");
}
