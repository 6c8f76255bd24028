// "Beat_ChordDiagram": the chord the dialog opens with (the beat's own, or
// one suggested from the sounding notes), what OK and Clear write back, and
// the chord's audition through a recording device.

#include "window_fixture.h"

#include "beat_dialogs.h"
#include "dialog_commands.h"
#include "transport.h"

#include "chord_diagram_dialog.h"
#include "chords.h"
#include "compile_score.h"
#include "document_access.h"
#include "recording_device.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace doc = zoza::doc;
using zoza::Json;
using zoza::platform::RecordingDevice;

namespace {

// Runs `act` on the chord dialog once it shows; `act` closes it.
void onChordDialog(std::function<void(ChordDiagramDialog&)> act)
{
    // The dialog command blocks in the dialog's own event loop until it closes, so this must be
    // called before the command: the timer looks for the dialog from inside that loop. If no chord
    // dialog opens, the timer goes on polling and would act on a later one.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = dynamic_cast<ChordDiagramDialog*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` may let events through while the dialog is
            // still open, and a second tick would run it again.
            timer->stop();
            // Deleted later rather than at once: the timer is still emitting the signal that
            // called this lambda, and the lambda with its copy of `act` belongs to that
            // connection.
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// A window whose third playback device is a recorder and whose other three are silent, so a test
// can read the MIDI messages an audition sends to the third port.
class ChordDialogCommand : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        // The devices are written and synced before the window is made, so that the window starts
        // with them; the recorder is found by its name.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Playback/Device", "@none");
        settings.setValue("Playback/Device2", "@none");
        settings.setValue("Playback/Device3", QString::fromStdString(recorder.name()));
        settings.setValue("Playback/Device4", "@none");
        settings.sync();
        window = makeWindow();
    }

    // Bar 0, beat 0 of track 0 sounds a C major triad (C3, E3, G3).
    void install(const std::function<void(Json&)>& edit = {})
    {
        // The piece's own first note serves as the pattern for the three new ones, so fields other
        // than string and fret keep valid values. With standard tuning, string 5 fret 3 is 45 + 3
        // = 48, string 4 fret 2 is 52 and open string 3 is 55.
        Json document = pieceDocument(2, 1);
        Json& beat = beatIn(document, 0);
        Json note = beat[doc::beat::notes][0];
        beat[doc::beat::notes] = Json::array();
        for (const auto& [string, fret] : {std::pair{5, 3}, {4, 2}, {3, 0}}) {
            note[doc::note::string] = string;
            note[doc::note::value] = fret;
            beat[doc::beat::notes].push_back(note);
        }
        // Runs after the triad is in place and before compiling, so an edit can add to or replace
        // what was set up, and the compiled score agrees with the document.
        if (edit)
            edit(document);
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        window->scorePage->cursorBar = 0;
        window->scorePage->cursorBeat = 0;
        window->scorePage->cursorString = 5;
    }

    // Gives a reference into the first voice of the first bar of track 0, so an assignment through
    // it changes the document passed in.
    static Json& beatIn(Json& document, int beat)
    {
        return document[doc::document::song][doc::song::tracks][0][doc::track::measures][0]
                       [doc::measure::voices][0][doc::voice::beats][size_t(beat)];
    }
    // Null when the beat has no chord: a missing entry falls back to an empty Json, so callers can
    // test with is_null() in both cases.
    Json beatChord() const
    {
        const Json& beat = beatIn(window->score->document, 0);
        return beat.at(doc::beat::effect).value(doc::beatEffect::chord, Json());
    }

    // Declared before the window so that it is destroyed after it; members go in reverse order,
    // and the window may hold the recorder open as its device until the end.
    RecordingDevice recorder{"Chord audition recorder"};
    std::unique_ptr<MainWindow> window;
};

TEST_F(ChordDialogCommand, ABeatsChordOpensUnchangedAndOkIsOneStep)
{
    Json chord = zoza::chords::newChordObject(6);
    chord[doc::chord::name] = "Mine";
    // The frets run from string 1 to string 6: 3, 0, 0, 0, 2, 3 is an open G major shape.
    chord[doc::chord::strings] = Json::array({3, 0, 0, 0, 2, 3});
    // The same shape under another name. The dialog's list of used chords is expected to show
    // both, so chords are told apart by more than their frets.
    Json used = chord;
    used[doc::chord::name] = "Other";
    install([&](Json& document) {
        beatIn(document, 0)[doc::beat::effect][doc::beatEffect::chord] = chord;
        beatIn(document, 2)[doc::beat::effect][doc::beatEffect::chord] = used;
    });
    onChordDialog([&](ChordDiagramDialog& dialog) {
        EXPECT_EQ(dialog.initial, chord);
        EXPECT_EQ(dialog.nameEdit->text(), "Mine");
        EXPECT_EQ(dialog.chord.at(doc::chord::strings), chord.at(doc::chord::strings));
        EXPECT_EQ(dialog.usedList->count(), 2);
        dialog.accept();
    });
    // Returns once the dialog has closed, so the checks below see what OK wrote back.
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    EXPECT_EQ(beatChord(), chord);

    onChordDialog([&](ChordDiagramDialog& dialog) {
        dialog.nameEdit->setText("Renamed");
        dialog.accept();
    });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    EXPECT_EQ(beatChord().at(doc::chord::name), "Renamed");
    // One step after two OKs: the first left the chord as it was and recorded nothing, the second
    // renamed it.
    ASSERT_EQ(window->history.count(), 1);
    window->history.undo();
    EXPECT_EQ(beatChord(), chord);
}

TEST_F(ChordDialogCommand, AChordlessBeatGetsTheSoundingChordInTheDisplayedKey)
{
    // The beat has no chord, so the dialog suggests one. The notes sound C, root 0; shown two
    // semitones up that is 0 + 2 = 2, "Dmaj", while the frets stay those of the C shape.
    install();
    window->preferences.fixedTransposition = true;
    window->preferences.transpositionSemitones = 2;
    EXPECT_EQ(zoza::window::BeatDialogs::displayTransposition(window->session, window->preferences, 0), 2);
    Json opened;
    onChordDialog([&](ChordDiagramDialog& dialog) {
        opened = dialog.initial;
        EXPECT_EQ(dialog.displayTransposition, 2);
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    ASSERT_TRUE(opened.is_object());
    const zoza::chords::Definition definition = zoza::chords::readDefinition(opened);
    EXPECT_EQ(definition.root, 2);
    EXPECT_EQ(definition.bass, 2);
    EXPECT_EQ(definition.type, 0);
    EXPECT_EQ(opened.at(doc::chord::name), "Dmaj");
    // The shape is the best sounding C major shape.
    EXPECT_EQ(opened.at(doc::chord::strings), Json::array({0, 1, 0, 2, 3, -1}));
    // Cancelling leaves the suggestion out of the score: no step is recorded and the beat still
    // has no chord.
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_TRUE(beatChord().is_null());
}

TEST_F(ChordDialogCommand, ClearingOnAChordlessBeatCommitsNothing)
{
    install();
    // The click on Clear has to close the dialog as well, since the polling timer has stopped by
    // then and nothing else would end the command.
    onChordDialog([](ChordDiagramDialog& dialog) { dialog.findChild<QPushButton*>("ChordClear")->click(); });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_TRUE(beatChord().is_null());

    // With a chord, Clear removes it in one step.
    onChordDialog([](ChordDiagramDialog& dialog) { dialog.accept(); });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    ASSERT_TRUE(beatChord().is_object());
    onChordDialog([](ChordDiagramDialog& dialog) { dialog.findChild<QPushButton*>("ChordClear")->click(); });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    EXPECT_TRUE(beatChord().is_null());
    // Two steps: OK writing the suggested chord, and Clear removing it. The first Clear, on a beat
    // without a chord, added none.
    EXPECT_EQ(window->history.count(), 2);
}

TEST_F(ChordDialogCommand, ListenPlaysTheChordOnTheTracksPortAndChannel)
{
    install([](Json& document) {
        Json& track = document[doc::document::song][doc::song::tracks][0];
        track[doc::track::port] = 3;
        track[doc::track::channel][doc::midiChannel::channel] = 37;
        track[doc::track::channel][doc::midiChannel::instrument] = 25;
        track[doc::track::offset] = 2;
    });
    std::vector<zoza::platform::RecordedMessage> heard;
    onChordDialog([&](ChordDiagramDialog& dialog) {
        dialog.chord[doc::chord::strings] = Json::array({0, 1, 0, 2, 3, -1});
        // Drops whatever the window sent earlier, so the list holds just the audition.
        recorder.clear();
        dialog.findChild<QPushButton*>("ChordAudition")->click();
        // A note-on with velocity 0 means note-off in MIDI, so it isn't counted.
        auto noteOns = [](const std::vector<zoza::platform::RecordedMessage>& messages) {
            int count = 0;
            for (const auto& m : messages)
                count += !m.reset && (m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) > 0;
            return count;
        };
        // Five note-ons are awaited because one of the six strings is marked -1, not played.
        recorder.waitFor([&](const auto& messages) { return noteOns(messages) == 5; },
                         std::chrono::seconds(20));
        heard = recorder.messages();
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    EXPECT_FALSE(window->transport->previewPlayer.isPlaying());
    std::vector<int> pitches;
    bool programSet = false;
    for (const auto& m : heard) {
        if (m.reset)
            continue;
        // The low four bits of the status byte carry the channel within a port: 37 = 2 * 16 + 5,
        // hence 5 here.
        EXPECT_EQ(m.message & 0x0F, 5u) << std::hex << m.message;
        if ((m.message & 0xF0) == 0xC0)
            programSet = ((m.message >> 8) & 0x7F) == 25;
        if ((m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) > 0)
            pitches.push_back(int((m.message >> 8) & 0x7F));
    }
    EXPECT_TRUE(programSet);
    // Sorted so that the order in which the strings are struck doesn't matter. With the capo at 2,
    // string 5 gives 45 + 3 + 2 = 50 and string 1 gives 64 + 0 + 2 = 66.
    std::sort(pitches.begin(), pitches.end());
    // Each string at its own pitch, raised by the capo.
    EXPECT_EQ(pitches, (std::vector<int>{50, 54, 57, 62, 66}));
}

TEST_F(ChordDialogCommand, ATrackOfMoreStringsKeepsItsOwnTuning)
{
    install([](Json& document) {
        Json& strings = document[doc::document::song][doc::song::tracks][0][doc::track::strings];
        Json string = strings[0];
        strings = Json::array();
        const int pitches[] = {62, 57, 53, 48, 43, 38, 33, 28};
        for (int i = 0; i < 8; ++i) {
            string[doc::zororoString::number] = i + 1;
            string[doc::zororoString::value] = pitches[i];
            strings.push_back(string);
        }
    });
    ASSERT_EQ(window->score->tracks[0].stringCount, 8);
    std::vector<int> tuning;
    onChordDialog([&](ChordDiagramDialog& dialog) {
        tuning = dialog.tuning;
        dialog.reject();
    });
    window->dialogCommands->chain.dialogCommand("Beat_ChordDiagram");
    // The dialog gets the track's first seven strings at their own pitches; the eighth, 28, is
    // left out though the compiled score counts all eight.
    EXPECT_EQ(tuning, (std::vector<int>{62, 57, 53, 48, 43, 38, 33}));
}

} // namespace
