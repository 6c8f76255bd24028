// The Tools commands as the window runs them: the dialog's edited song
// committed as one undo step, the score view's selection handed to the
// dialogs, clearing bars, and the scales window with its sound.

#include "window_fixture.h"

#include "dialog_commands.h"
#include "instrument_views.h"

#include "clipboard_range.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "finger_positioning_dialog.h"
#include "memory_undo_stack.h"
#include "music/music_fixtures.h"
#include "music_libraries.h"
#include "recording_device.h"
#include "scales_dialog.h"
#include "transpose_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace tool_commands_test {

namespace {

using json = zoza::Json;
using music::beat;
using music::note;
using zoza::platform::RecordingDevice;

// Runs `act` on the first modal dialog of type D once it shows.
template <class D> void onDialog(std::function<void(D&)> act)
{
    // The command that opens the dialog blocks in the dialog's own event loop, so the answer has
    // to be armed beforehand. The timer lives on the heap because it must outlast this function;
    // it fires inside that loop and polls until a dialog of type D is active.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so that the action is carried out once even if it lets
            // events be processed. deleteLater() keeps the timer, and with it this lambda, alive
            // until the handler has returned.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// Five bars of one guitar track; bar 1 ends on a note tied into bar 2.
json toolDocument()
{
    // Bars 0, 1, 3 and 4 hold two half notes: fret b on string 1, then fret 2 on string 3. The
    // fret on string 1 therefore tells the bars apart. Bar 2 is one whole note of type 2, a tie
    // from the end of bar 1.
    json guitar = music::track();
    for (int b = 0; b < 5; ++b) {
        if (b == 2)
            music::addMeasure(guitar, {beat(1, {note(3, 2, 2)})});
        else
            music::addMeasure(guitar, {beat(2, {note(1, b)}), beat(2, {note(3, 2)})});
    }
    json drums = music::track();
    drums["isPercussionTrack"] = true;
    drums["channel"]["channel"] = 9;
    return music::document({guitar, drums});
}

class ToolCommands : public ::testing::Test, protected WindowTest {
  protected:
    // The playback devices are stored before the window is made, so that it starts with the
    // recorder as its output. The first two device keys both name the recorder, which lets a test
    // play on port 2 and still read the messages; the other two are set to none.
    void SetUp() override
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", QString::fromStdString(recorder.name()));
        settings.setValue("Playback/Device2", QString::fromStdString(recorder.name()));
        for (const char* port : {"Playback/Device3", "Playback/Device4"})
            settings.setValue(port, "@none");
        settings.sync();
        window = makeWindow();
        install(toolDocument());
    }

    void install(json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }

    // Also drops a selection, so a test that needs both calls this before selectBars().
    void cursorAt(int track, int bar)
    {
        window->scorePage->selectionActive = false;
        window->scorePage->currentTrack = track;
        window->scorePage->cursorBar = bar;
        window->scorePage->cursorVoice = 0;
        window->scorePage->cursorBeat = 0;
    }

    // Takes bars counted from zero and selects them backwards: the anchor lies on the last bar and
    // the end on the first. Code that reads the selection has to put the two in order itself.
    void selectBars(int from, int to)
    {
        window->scorePage->selectionActive = true;
        window->scorePage->selectWholeBars = true;
        window->scorePage->selectionAnchor = {to, 0};
        window->scorePage->selectionEnd = {from, 0};
    }

    const json& measure(int track, int bar) const
    {
        return window->score->document["song"]["tracks"][track]["measures"][bar];
    }

    // The index counts the steps applied so far, so the newest one is at index - 1. At least one
    // step must have been applied.
    QString lastStep() const { return window->history.entryText(window->history.index() - 1); }

    // Declared before the window, so it is destroyed after it: the device outlives the window that
    // plays on it.
    RecordingDevice recorder{"Scale preview recorder"};
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ToolCommands, TransposeCommitsOneStepAndCancelNothing)
{
    cursorAt(0, 0);
    for (const char* id : {"Tools_Transpose", "Tools_TransposeBars"}) {
        // A copy, since the commands below change the window's document. It serves both as the
        // state after Cancel and as the state after undo.
        const json before = window->score->document;
        onDialog<zoza::dialogs::Transpose>([](zoza::dialogs::Transpose& dialog) { dialog.reject(); });
        window->dialogCommands->chain.dialogCommand(QLatin1String(id));
        EXPECT_EQ(window->score->document, before);

        const int steps = window->history.index();
        onDialog<zoza::dialogs::Transpose>([](zoza::dialogs::Transpose& dialog) {
            dialog.semitones->setValue(1);
            dialog.accept();
        });
        window->dialogCommands->chain.dialogCommand(QLatin1String(id));
        EXPECT_EQ(window->history.index(), steps + 1) << id;
        EXPECT_EQ(lastStep(), QStringLiteral("Transpose"));
        // Bar 3 starts with fret 3 on string 1; one semitone up makes it fret 4.
        EXPECT_EQ(measure(0, 3)["voices"][0]["beats"][0]["notes"][0]["value"], 4);
        window->actions.value("Edit_Undo")->trigger();
        EXPECT_EQ(window->score->document, before);
    }
    // Nothing to change: no step.
    onDialog<zoza::dialogs::Transpose>([](zoza::dialogs::Transpose& dialog) {
        dialog.semitones->setValue(0);
        dialog.accept();
    });
    const int steps = window->history.index();
    window->dialogCommands->chain.dialogCommand(QStringLiteral("Tools_Transpose"));
    EXPECT_EQ(window->history.index(), steps);
}

TEST_F(ToolCommands, SelectionPresetsFingerPositioningBars)
{
    cursorAt(0, 1);
    // Bars 2 to 4 counted from zero appear in the dialog as 3 to 5.
    selectBars(2, 4);
    int first = 0;
    int last = 0;
    onDialog<zoza::dialogs::ToolOptions>([&](zoza::dialogs::ToolOptions& dialog) {
        first = dialog.FirstBar->value();
        last = dialog.LastBar->value();
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand(QStringLiteral("Tools_AutomaticFingerPositioning"));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);

    // With the selection gone the dialog falls back to the cursor: bar 1 counted from zero is
    // shown as 2.
    cursorAt(0, 1);
    onDialog<zoza::dialogs::ToolOptions>([&](zoza::dialogs::ToolOptions& dialog) {
        first = dialog.FirstBar->value();
        dialog.accept();
    });
    window->dialogCommands->chain.dialogCommand(QStringLiteral("Tools_ArrangeBars"));
    EXPECT_EQ(first, 2);
}

TEST_F(ToolCommands, ClearBarsEmptiesTheRangeAndReleasesTies)
{
    // The cursor starts in bar 3, outside the selected bars, so that its move to bar 0 afterwards
    // can be seen.
    cursorAt(0, 3);
    selectBars(0, 1);
    const json lastBar = measure(0, 4);
    onDialog<zoza::dialogs::ClipboardRange>([](zoza::dialogs::ClipboardRange& dialog) {
        EXPECT_EQ(dialog.FirstBar->value(), 1);
        EXPECT_EQ(dialog.LastBar->value(), 2);
        dialog.accept();
    });
    window->dialogCommands->chain.dialogCommand(QStringLiteral("Bar_Clear"));
    EXPECT_EQ(lastStep(), QStringLiteral("Clear bars"));
    // Clearing empties the bars but does not remove them, so the later bars keep their places.
    EXPECT_EQ(window->score->barCount, 5);
    EXPECT_TRUE(measure(0, 0)["voices"][0]["beats"].empty());
    EXPECT_TRUE(measure(0, 1)["voices"][0]["beats"].empty());
    // The tie into bar 2 lost its note and became a normal note.
    EXPECT_EQ(measure(0, 2)["voices"][0]["beats"][0]["notes"][0]["type"]["value"], 1);
    EXPECT_EQ(measure(0, 4), lastBar);
    EXPECT_FALSE(window->scorePage->selectionActive);
    EXPECT_EQ(window->scorePage->cursorBar, 0);
    EXPECT_EQ(window->scorePage->cursorBeat, 0);
}

TEST_F(ToolCommands, ScalesWindowSetsTheKeyboardScaleAndPlaysItOnTheTracksChannel)
{
    const auto& library = zoza::scaleLibrary();
    // The scale is looked up by name, so the test does not depend on its place in the library.
    int pentatonic = -1;
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String("Pentatonic Minor Scale"))
            pentatonic = int(i);
    ASSERT_GE(pentatonic, 0);
    // The guitar track plays on port 2, channel 4 of that port.
    json document = toolDocument();
    document["song"]["tracks"][0]["port"] = 2;
    // Stored channels count on across the ports, 16 to each: port 2 starts at 16, so 19 is channel
    // 3 within the port and appears as the low digit of 0xC3, 0x93 and 0x83 below.
    document["song"]["tracks"][0]["channel"]["channel"] = 16 + 3;
    document["song"]["tracks"][0]["channel"]["instrument"] = 30;
    install(document);
    cursorAt(0, 0);
    window->instruments->keyboardScaleRoot = 9;
    window->instruments->keyboardScaleType = pentatonic;
    window->instruments->keyboardMode = 1;

    int shownRoot = -1;
    int shownScale = -1;
    int modeOnOpen = -1;
    onDialog<zoza::dialogs::Scales>([&](zoza::dialogs::Scales& dialog) {
        shownRoot = dialog.rootList->currentRow();
        shownScale = dialog.scaleIndex;
        // Read while the dialog is open: opening it leaves the mode at 1, and only accepting it
        // switches to 5.
        modeOnOpen = window->instruments->keyboardMode;
        // Drops whatever was sent before the click, so the list checked at the end holds the
        // preview alone.
        recorder.clear();
        dialog.findChild<QToolButton*>(QStringLiteral("ScaleDegree_1"))->click();
        // The note off ends the preview, so waiting for it makes sure that the whole sequence has
        // been recorded before the dialog closes.
        EXPECT_TRUE(recorder.waitFor(
            [](const auto& messages) {
                int notes = 0;
                for (const auto& m : messages)
                    notes += (m.message & 0xF0) == 0x80 ? 1 : 0;
                return notes >= 1;
            },
            std::chrono::seconds(5)));
        dialog.selectScale(2, 0);
        dialog.accept();
    });
    window->dialogCommands->chain.dialogCommand(QStringLiteral("Tools_Scales"));
    EXPECT_EQ(shownRoot, 9);
    EXPECT_EQ(shownScale, pentatonic);
    EXPECT_EQ(modeOnOpen, 1);
    EXPECT_EQ(window->instruments->keyboardMode, 5);
    EXPECT_EQ(window->instruments->keyboardScaleRoot, 2);
    EXPECT_EQ(window->instruments->keyboardScaleType, 0);
    QSettings stored(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("Keyboard/ScaleType").toInt(), 0);
    EXPECT_EQ(stored.value("Keyboard/Mode").toInt(), 5);

    // Program change and note on the channel within the port: A (57 + 12 = 69).
    std::vector<std::uint32_t> sent;
    // Resets and control changes (status 0xB0) are left out of the comparison. The mask keeps the
    // three bytes of a short MIDI message: status lowest, then the two data bytes.
    for (const auto& m : recorder.messages())
        if (!m.reset && (m.message & 0xF0) != 0xB0)
            sent.push_back(m.message & 0xFFFFFF);
    const std::vector<std::uint32_t> expected = {0xC3 | (30 << 8), 0x93 | (69 << 8) | (95 << 16),
                                                 0x83 | (69 << 8)};
    EXPECT_EQ(sent, expected);
}

TEST_F(ToolCommands, ScalePreviewOnAPercussionTrackUsesChannelOneAndProgram24)
{
    // Track 1 is the percussion track, whose own channel is 9; the preview uses channel 0 instead,
    // so the notes do not sound as drums.
    cursorAt(1, 0);
    recorder.clear();
    window->instruments->playScalePreview({60, 62});
    // Two notes are played, so the sequence is complete only after the second note off.
    EXPECT_TRUE(recorder.waitFor(
        [](const auto& messages) {
            int offs = 0;
            for (const auto& m : messages)
                offs += (m.message & 0xF0) == 0x80 ? 1 : 0;
            return offs >= 2;
        },
        std::chrono::seconds(5)));
    std::vector<std::uint32_t> sent;
    for (const auto& m : recorder.messages())
        if (!m.reset && (m.message & 0xF0) != 0xB0)
            sent.push_back(m.message & 0xFFFFFF);
    // One program change serves both notes, and the first note is released before the second
    // starts.
    const std::vector<std::uint32_t> expected = {0xC0 | (24 << 8), 0x90 | (60 << 8) | (95 << 16),
                                                 0x80 | (60 << 8), 0x90 | (62 << 8) | (95 << 16),
                                                 0x80 | (62 << 8)};
    EXPECT_EQ(sent, expected);
}

} // namespace tool_commands_test
