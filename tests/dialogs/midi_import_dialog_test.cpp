// The MIDI import dialog on a file written by our own MIDI writer: its rows,
// the fit and channel checks that gate Import, the drum row, and the import.

#include "midi_import_dialog.h"

#include "midi_reader.h"
#include "midi_writer.h"
#include "midifile/midi_bytes.h"
#include "new_score.h"
#include "sequence.h"
#include "shell/shell_test_app.h"
#include "track_properties_dialog.h"
#include "tuning_rows.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zoza::dialogs::MidiImport;
using zoza::dialogs::MidiImportOctaveSpin;

// Builds a channel message with the status in the low byte, the key in bits 8 to 15 and the
// velocity in bits 16 to 23: status 0x90, key 60 and velocity 100 give 0x643C90. The source is the
// index of the track the event belongs to, counted as in trackNames.
zoza::midi::Event noteEvent(long long tick, int status, int key, int velocity, int source)
{
    return {tick, uint32_t(status) | uint32_t(key) << 8 | uint32_t(velocity) << 16, 0, source};
}

// A lead line (program 29), a bass line (program 33) whose first note lies
// below the lowest open string, and a drum track whose beats strike four
// drums at once.
zoza::midiImport::MidiFile fixtureFile(int lowestBassKey)
{
    zoza::midi::Sequence sequence;
    sequence.trackNames = {"Lead", "Bass", "Drums"};
    // Two program changes on channels 0 and 1; the program number travels in the key argument. The
    // drums get none, which is why their row is expected to show program 0.
    sequence.events = {noteEvent(0, 0xC0, 29, 0, 0), noteEvent(0, 0xC1, 33, 0, 1)};
    // Beats lie 960 ticks apart. The lead climbs one key per beat, 60 to 63, which the range
    // column later shows as C4 to D#4.
    for (int beat = 0; beat < 4; ++beat) {
        const long long at = beat * 960;
        sequence.events.push_back(noteEvent(at, 0x90, 60 + beat, 100, 0));
        // Only the first bass note takes the caller's key; the other three stay at 45. One low
        // note is therefore all that can keep the bass row from fitting.
        sequence.events.push_back(noteEvent(at, 0x91, beat == 0 ? lowestBassKey : 45, 90, 1));
        for (int key : {36, 38, 42, 49})
            sequence.events.push_back(noteEvent(at, 0x99, key, 110, 2));
    }
    // Each note ends 480 ticks after it starts, half the distance to the next beat, so no two
    // notes of a track overlap in time except the drum chord.
    for (int beat = 0; beat < 4; ++beat) {
        const long long at = beat * 960 + 480;
        sequence.events.push_back(noteEvent(at, 0x80, 60 + beat, 0, 0));
        sequence.events.push_back(noteEvent(at, 0x81, beat == 0 ? lowestBassKey : 45, 0, 1));
        for (int key : {36, 38, 42, 49})
            sequence.events.push_back(noteEvent(at, 0x89, key, 0, 2));
    }
    // The loops above append all the starts and then all the ends, so the ticks run 0 to 2880 and
    // then begin again at 480. The sort must be stable: at tick 0 the program changes were added
    // first and have to stay ahead of the notes they apply to.
    std::stable_sort(sequence.events.begin(), sequence.events.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    sequence.tempoPoints = {{0, 120}};
    // Four beats of 960 ticks, one full 4/4 bar; the last note already ends at 3360.
    sequence.endTick = 3840;
    // The sequence goes through the writer and back through the reader, so the dialog gets what a
    // file on disk would give it, including the extra conductor chunk.
    return zoza::midiImport::readMidiFile(zoza::midi::encodeMidiFile(sequence));
}

// The default key 45 fits the bass row's tuning; the tests of a bad fit pass 30. The caller owns
// the dialog, which has no parent and is never shown.
std::unique_ptr<MidiImport> makeDialog(int lowestBassKey = 45)
{
    ensureTestApplication("Zoza Zororo");
    std::array<QStringList, 4> names;
    // Just the first of the four name lists is filled, and with one name, so program 0 has a name
    // and the later programs must fall back to a numbered text.
    names[0] = QStringList{"Grand Piano"};
    return std::make_unique<MidiImport>(fixtureFile(lowestBassKey), zoza::newScoreDocument(), names,
                                        QStringLiteral("/nonexistent/settings.ini"), nullptr);
}

// Asks whether the label would be visible if the dialog were. A plain isVisible() would be false
// throughout, because these tests never show the dialog. An empty string means that the label is
// hidden or has no text.
QString statusText(const MidiImport& d)
{
    return d.status->isVisibleTo(&const_cast<MidiImport&>(d)) ? d.status->text() : QString();
}

TEST(MidiImportDialog, RowsOfAFileWithADrumTrack)
{
    auto dialog = makeDialog();
    MidiImport& d = *dialog;
    // The writer's conductor chunk comes first: a row without notes, hidden.
    ASSERT_EQ(d.rows.size(), 4u);
    EXPECT_TRUE(d.table->isRowHidden(0));
    // Without item flags the hidden row's check item can be neither ticked nor selected.
    EXPECT_EQ(d.table->item(0, 0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(d.table->item(0, 2)->text(), "—");
    EXPECT_EQ(d.table->item(0, 10)->text(), "—");

    struct Expected {
        int row;
        const char* name;
        const char* source;
        int port, ch1;
        int program;
    };
    // The source column and the channel boxes count channels from 1, so status 0x99 on the wire,
    // channel 9, appears as 10. Row 0 is the conductor, which puts the first track of the fixture
    // in row 1.
    for (const Expected& e : {Expected{1, "Lead", "1", 1, 1, 29}, Expected{2, "Bass", "2", 1, 2, 33},
                              Expected{3, "Drums", "10", 1, 10, 0}}) {
        SCOPED_TRACE(e.name);
        const MidiImport::TrackRow& r = d.rows[size_t(e.row)];
        EXPECT_FALSE(d.table->isRowHidden(e.row));
        EXPECT_EQ(d.table->item(e.row, 0)->checkState(), Qt::Checked);
        EXPECT_EQ(d.table->item(e.row, 1)->text(), e.name);
        EXPECT_EQ(d.table->item(e.row, 2)->text(), e.source);
        EXPECT_EQ(r.port->value(), e.port);
        EXPECT_EQ(r.channel->value(), e.ch1);
        EXPECT_EQ(r.effectChannel->value(), e.ch1);
        EXPECT_EQ(r.program->currentData().toInt(), e.program);
        EXPECT_TRUE(r.fitLabel->property("FitsTuning").toBool());
        EXPECT_EQ(r.track["name"], e.name);
    }
    EXPECT_EQ(d.rows[1].program->count(), 128);
    EXPECT_EQ(d.rows[1].program->itemText(0), "0 - Grand Piano");
    EXPECT_EQ(d.rows[1].program->currentText(), "29 - Program 29");
    // The lead's keys 60 to 63: key 60 is written as C4 here.
    EXPECT_EQ(d.table->item(1, 10)->text(), "C4 – D#4");

    // The drum row: kits, no octave shift, the percussion track's six strings.
    const MidiImport::TrackRow& drums = d.rows[3];
    // A drum row lists kits in place of the 128 programs.
    EXPECT_EQ(drums.program->count(), 9);
    EXPECT_EQ(drums.program->currentText(), "0 - Standard Drum Kit");
    EXPECT_FALSE(drums.octave->isEnabled());
    EXPECT_EQ(drums.trackButton->text(), "Drums");
    EXPECT_EQ(drums.track["isPercussionTrack"], true);
    EXPECT_EQ(drums.track["color"]["b"], 255);
    // With an open string at pitch 0, the value of a note on it is the drum's key itself; the
    // import test below reads the keys back that way.
    ASSERT_EQ(drums.track["strings"].size(), 6u);
    for (const auto& string : drums.track["strings"])
        EXPECT_EQ(string["value"], 0);

    EXPECT_TRUE(d.importButton->isEnabled());
    EXPECT_EQ(statusText(d), "");
}

TEST(MidiImportDialog, ChannelRulesAndTicksGateImport)
{
    auto dialog = makeDialog();
    MidiImport& d = *dialog;
    const QString percussion = "Channel 10 is reserved for percussion.";
    const QString shared = "Selected tracks share an output channel. Choose separate channels or ports.";

    // The first channel alone moves to 11 while the effect channel stays on 10, and that is enough
    // to block the import.
    d.rows[3].channel->setValue(11);
    EXPECT_FALSE(d.importButton->isEnabled());
    EXPECT_EQ(statusText(d), percussion);
    d.rows[3].channel->setValue(10);
    EXPECT_TRUE(d.importButton->isEnabled());

    // Lead now breaks two rules: it uses the percussion channel, and it shares that channel with
    // the drums.
    d.rows[1].effectChannel->setValue(10);
    EXPECT_EQ(statusText(d), shared); // the last message in row order: the drums' channel
    // Unticked rows take no part in the sharing check, so with the drums out the reserved channel
    // is the remaining complaint.
    d.table->item(3, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(statusText(d), percussion);
    d.rows[1].effectChannel->setValue(1);
    d.table->item(3, 0)->setCheckState(Qt::Checked);

    d.rows[2].effectChannel->setValue(1); // the lead's Ch1
    EXPECT_FALSE(d.importButton->isEnabled());
    EXPECT_EQ(statusText(d), shared);
    // Channels are compared within a port: channel 1 on port 2 does not collide with the lead's
    // channel 1 on port 1.
    d.rows[2].port->setValue(2); // another port frees the channel
    EXPECT_TRUE(d.importButton->isEnabled());
    EXPECT_EQ(d.rows[2].program->currentData().toInt(), 33); // refilled, choice kept
    // Puts the bass back on its own port and channel, so that the checks below start from a dialog
    // without conflicts.
    d.rows[2].port->setValue(1);
    d.rows[2].effectChannel->setValue(2);

    for (int row : {1, 2, 3})
        d.table->item(row, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(d.importButton->isEnabled());
    EXPECT_EQ(statusText(d), "No tracks selected.");
    // Unticking a row also disables its output boxes.
    EXPECT_FALSE(d.rows[1].port->isEnabled());
    d.table->item(3, 0)->setCheckState(Qt::Checked); // the drum track alone
    EXPECT_TRUE(d.importButton->isEnabled());
    EXPECT_EQ(statusText(d), "");
}

TEST(MidiImportDialog, ATrackThatCannotBeFingeredDisablesImportWithoutMessage)
{
    auto dialog = makeDialog(30); // below the lowest open string
    MidiImport& d = *dialog;
    EXPECT_FALSE(d.rows[2].fitLabel->property("FitsTuning").toBool());
    EXPECT_FALSE(d.importButton->isEnabled());
    // The failed fit blocks the import while the status line stays empty; it shows in the row's
    // own fit label.
    EXPECT_EQ(statusText(d), "");
    // One octave up turns key 30 into 42 and the other bass notes from 45 into 57, and the row
    // fits.
    d.rows[2].octave->setValue(1);
    EXPECT_TRUE(d.rows[2].fitLabel->property("FitsTuning").toBool());
    EXPECT_TRUE(d.importButton->isEnabled());
    // Six octaves add 72 keys: the lead's 60 to 63 would become 132 to 135, past the highest MIDI
    // key 127, so there is no range to show.
    d.rows[1].octave->setValue(6);
    EXPECT_EQ(d.table->item(1, 10)->text(), "N/A");
}

TEST(MidiImportDialog, ImportBuildsTheScoreWithTheDrumTrack)
{
    auto dialog = makeDialog();
    MidiImport& d = *dialog;
    // Leaving out the bass moves the drums from the third track to the second, so the score's
    // track indices differ from the row numbers.
    d.table->item(2, 0)->setCheckState(Qt::Unchecked);
    // Called directly instead of through exec(); it runs the import before it returns, so the
    // result can be read on the next line.
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const zoza::Json& tracks = d.importedDocument["song"]["tracks"];
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["name"], "Lead");
    EXPECT_EQ(tracks[1]["name"], "Drums");
    EXPECT_EQ(tracks[1]["isPercussionTrack"], true);
    // The score counts channels from 0, so channel 10 of the row is stored as 9.
    EXPECT_EQ(tracks[1]["channel"]["channel"], 9);
    const zoza::Json& firstBeat = tracks[1]["measures"][0]["voices"][0]["beats"][0];
    std::vector<int> keys;
    for (const auto& note : firstBeat["notes"])
        keys.push_back(note["value"].get<int>());
    // The order of the notes within a beat is not what is tested, so the keys are compared sorted.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{36, 38, 42, 49}));
}

TEST(MidiImportDialog, TheConversionRunsBehindAProgressDialogWhoseCancelStopsIt)
{
    ensureTestApplication("Zoza Zororo");
    // Drum tracks of one note in each of almost 20,000 bars: seconds of work.
    const auto drumFile = [](int tracks) {
        std::vector<miditest::Track> drums(static_cast<size_t>(tracks));
        for (miditest::Track& t : drums) {
            for (int bar = 0; bar < 19990; ++bar)
                t.on(0, 9, 38).off(4, 9, 38);
            t.end();
        }
        return zoza::midiImport::readMidiFile(miditest::file(1, 1, drums));
    };
    MidiImport dialog(drumFile(6), zoza::newScoreDocument(), {}, QStringLiteral("/nonexistent/settings.ini"),
                      nullptr);
    bool cancelled = false;
    // accept() does not return until the conversion has ended, so the cancel has to come from a
    // timer that fires while the conversion lets events through. The flag makes sure cancel() is
    // called once and later proves that the progress dialog did appear.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("MidiImportProgress"));
            progress && !cancelled) {
            cancelled = true;
            progress->cancel();
        }
    });
    poll.start(1);
    dialog.accept();
    poll.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A cancelled import leaves no partly built score behind.
    EXPECT_TRUE(dialog.importedDocument.is_null());
    EXPECT_EQ(statusText(dialog), "The import was cancelled.");
    // Looked for without returning to the event loop, so the progress dialog has to be gone by the
    // time accept() returns.
    EXPECT_EQ(dialog.findChild<QProgressDialog*>(), nullptr);

    // Nine such tracks are refused before anything is built.
    MidiImport large(drumFile(9), zoza::newScoreDocument(), {}, QStringLiteral("/nonexistent/settings.ini"),
                     nullptr);
    // No timer is needed here, since the refusal comes before any progress dialog has to be
    // cancelled. The six tracks above passed this check.
    large.accept();
    EXPECT_NE(large.result(), QDialog::Accepted);
    EXPECT_EQ(statusText(large),
              "The imported score would be too large. Untick some tracks, or choose coarser "
              "quantization grids.");
}

TEST(MidiImportDialog, AFewNotesHeldOverThousandsOfBarsAreRefused)
{
    ensureTestApplication("Zoza Zororo");
    // 170 bytes: seven drum tracks of one note held for 19,990 bars, which
    // the score would write out as 140,000 tied beats.
    std::vector<miditest::Track> drums(7);
    for (miditest::Track& t : drums)
        t.on(0, 9, 38).off(19990 * 4, 9, 38).end();
    const QByteArray bytes = miditest::file(1, 1, drums);
    ASSERT_LT(bytes.size(), 200);
    MidiImport dialog(zoza::midiImport::readMidiFile(bytes), zoza::newScoreDocument(), {},
                      QStringLiteral("/nonexistent/settings.ini"), nullptr);
    // The dialog itself opens with Import enabled; the size is judged when the import is accepted.
    ASSERT_TRUE(dialog.importButton->isEnabled());
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.importedDocument.is_null());
    EXPECT_EQ(statusText(dialog),
              "The imported score would be far larger than its notes need: they are held, or "
              "silent, over thousands of bars. Untick the tracks that hold such notes.");

    // One such track over a thousand bars is an ordinary score.
    std::vector<miditest::Track> one(1);
    one[0].on(0, 9, 38).off(1000 * 4, 9, 38).end();
    MidiImport small(zoza::midiImport::readMidiFile(miditest::file(1, 1, one)), zoza::newScoreDocument(), {},
                     QStringLiteral("/nonexistent/settings.ini"), nullptr);
    small.accept();
    EXPECT_EQ(small.result(), QDialog::Accepted);
    // The note ends at tick 4000, exactly on the bar line after bar 1000, and that does not open
    // another bar.
    EXPECT_EQ(small.importedDocument["song"]["measureHeaders"].size(), 1000u);
}

TEST(MidiImportDialog, OctaveBoxTexts)
{
    ensureTestApplication("Zoza Zororo");
    MidiImportOctaveSpin spin;
    // The range matters to the reads below: "9" and "-9" are clamped to 6 and -6.
    spin.setRange(-6, 6);
    EXPECT_EQ(spin.textFromValue(0), "Same");
    EXPECT_EQ(spin.textFromValue(2), "+2");
    EXPECT_EQ(spin.textFromValue(-2), "-2");
    // Case and outer spaces do not matter, and a text that is no number reads as 0, the same value
    // as "same".
    const std::pair<const char*, int> reads[] = {{"same", 0}, {" SAME ", 0}, {"+3", 3}, {"9", 6},
                                                 {"-9", -6},  {"abc", 0},    {"-2", -2}};
    for (const auto& [text, value] : reads)
        EXPECT_EQ(spin.valueFromText(QString::fromLatin1(text)), value) << text;
    // The start of a valid word has to be Intermediate; if it were Invalid, the box would refuse
    // the letters and "Same" could not be typed. Variables are used because validate() takes both
    // arguments by non-const reference.
    QString input = "sa";
    int pos = 2;
    EXPECT_EQ(spin.validate(input, pos), QValidator::Intermediate);
    input = "sAmE";
    EXPECT_EQ(spin.validate(input, pos), QValidator::Acceptable);
}

} // namespace

namespace {

// Runs `act` on the track properties dialog once the row's "Tuning" button
// has opened it; `act` accepts or rejects it.
void onTrackDialog(const std::function<void(zoza::AddTrackPropertiesDialog&)>& act, bool& seen)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act, &seen] {
        // Null while no modal window is open or when it is one of another type; the next tick then
        // looks again.
        auto* dialog = dynamic_cast<zoza::AddTrackPropertiesDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `act` runs, so that events handled inside it cannot start it a second
        // time.
        poll->stop();
        poll->deleteLater();
        seen = true;
        act(*dialog);
    });
    poll->start();
}

} // namespace

TEST(MidiImportDialog, TheTuningButtonEditsTheRowsTrackInTheTrackDialog)
{
    auto dialog = makeDialog(30); // the bass row does not fit its tuning
    MidiImport& d = *dialog;
    // The number in the object name is the row, with the hidden conductor row counted as 0.
    auto* button = d.findChild<QPushButton*>(QStringLiteral("ImportTuning_2"));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(d.rows[2].fits);
    const QString before = button->text();

    // Cancelled: the row's output settings stay written into its track, the
    // tuning and name do not change.
    d.rows[2].port->setValue(2);
    d.rows[2].channel->setValue(5);
    bool seen = false;
    onTrackDialog(
        [](zoza::AddTrackPropertiesDialog& track) {
            // The row's port box has already been written into the track that the dialog is opened
            // on.
            EXPECT_EQ(track.track["port"], 2);
            track.nameEdit->setText(QStringLiteral("Dropped"));
            track.reject();
        },
        seen);
    button->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(d.rows[2].track["port"], 2);
    // Channel 5 in the box is 4 in the track, which counts from 0.
    EXPECT_EQ(d.rows[2].track["channel"]["channel"], 4);
    EXPECT_EQ(d.table->item(2, 1)->text(), "Bass");
    EXPECT_EQ(button->text(), before);

    // Accepted with a lower fourth string: the row takes the dialog's track,
    // shows its name and label, and the fit is checked again.
    seen = false;
    onTrackDialog(
        [](zoza::AddTrackPropertiesDialog& track) {
            track.nameEdit->setText(QStringLiteral("Low bass"));
            ASSERT_GE(track.pitchBoxes.size(), 4);
            // With the fourth string at 26, key 30 lies on its fret 4, so the row now fits without
            // an octave shift.
            track.pitchBoxes[3]->setValue(26);
            track.accept();
        },
        seen);
    button->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(d.rows[2].track["name"], "Low bass");
    EXPECT_EQ(d.table->item(2, 1)->text(), "Low bass");
    ASSERT_GE(d.rows[2].track["strings"].size(), 4u);
    EXPECT_EQ(d.rows[2].track["strings"][3]["value"], 26);
    EXPECT_NE(button->text(), before);
    EXPECT_TRUE(d.rows[2].fits);
    EXPECT_TRUE(d.rows[2].fitLabel->property("FitsTuning").toBool());
    // The settings are indexed by row like d.rows, and the new pitch has to arrive here because a
    // correct fit label alone would not show that the import uses it.
    const auto settings = d.importSettings();
    EXPECT_EQ(settings[2].tuning.at(3), 26);
}
