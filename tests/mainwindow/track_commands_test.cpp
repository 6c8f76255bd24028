// Adding a track and editing a track's properties and instrument from the
// window: channel allocation, the follow-up questions, undo.

#include "window_fixture.h"

#include "commit_path.h"
#include "dialog_commands.h"
#include "information_panel.h"
#include "navigation.h"
#include "track_tools.h"

#include "add_track_dialog.h"
#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "instrument_dialog.h"
#include "track_properties_dialog.h"
#include "tuning_rows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <functional>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Tracks on ports with the given (main, effect) channels as stored.
Json tracksOn(const std::vector<std::tuple<int, int, int>>& portMainEffect)
{
    // The objects hold only a port and the two channels, which is enough for the channel functions
    // but not for a whole score. Channels are given as stored, so those of port 2 start at 16.
    Json tracks = Json::array();
    for (const auto& [port, main, effect] : portMainEffect)
        tracks.push_back({{doc::track::port, port},
                          {doc::track::channel,
                           {{doc::midiChannel::channel, main}, {doc::midiChannel::effectChannel, effect}}}});
    return tracks;
}

// Every channel of a port but the drum channel taken, two per track.
std::vector<std::tuple<int, int, int>> fullPort(int port)
{
    std::vector<std::tuple<int, int, int>> tracks;
    // Seven pairs cover channels 0 to 7 and 10 to 15. Channel 8 has no free neighbour, as 9 is the
    // drum channel, so the last track uses it for both main and effect. For port 2 the base is 16
    // and that track gets 24 twice.
    const int base = (port - 1) * 16;
    for (int c : {0, 2, 4, 6, 10, 12, 14})
        tracks.emplace_back(port, base + c, base + c + 1);
    tracks.emplace_back(port, base + 8, base + 8);
    return tracks;
}

// Joins track lists so that a case can be written as a sum of full ports and single tracks. The
// left side is taken by value and extended, which leaves the caller's list as it was.
std::vector<std::tuple<int, int, int>> operator+(std::vector<std::tuple<int, int, int>> a,
                                                 const std::vector<std::tuple<int, int, int>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TrackChannels, AllocationComparesChannelsWithinTheirPort)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> tracks;
        int port, main, effect; // port 0: no free channel
    };
    // The lowest port with a free channel wins, and within it the lowest free channels, which need
    // not be neighbours: with 16, 18 and 20 taken on port 2, the new track gets 17 and 19. A full
    // port 1 has only its drum channel left and sends the track on to port 2.
    const Case cases[] = {
        {"empty score", {}, 1, 0, 1},
        {"two used", {{1, 0, 1}}, 1, 2, 3},
        {"drum channel skipped", {{1, 0, 1}, {1, 2, 3}, {1, 4, 5}, {1, 6, 7}, {1, 8, 8}}, 1, 10, 11},
        {"only channel 15 free", fullPort(1) + std::vector<std::tuple<int, int, int>>{}, 2, 16, 17},
        {"port 2 taken as stored", fullPort(1) + std::vector<std::tuple<int, int, int>>{{2, 16, 17}}, 2, 18,
         19},
        {"port 2 channel 16 taken twice",
         fullPort(1) + std::vector<std::tuple<int, int, int>>{{2, 16, 16}, {2, 18, 20}}, 2, 17, 19},
        {"ports 1 and 2 full", fullPort(1) + fullPort(2), 3, 32, 33},
        {"ports 1 to 3 full", fullPort(1) + fullPort(2) + fullPort(3), 4, 48, 49},
        {"every port full", fullPort(1) + fullPort(2) + fullPort(3) + fullPort(4), 0, 0, 0},
        {"port 3 used, port 2 empty", fullPort(1) + std::vector<std::tuple<int, int, int>>{{3, 32, 33}}, 2,
         16, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The channel of -5 is a marker no allocation would produce. When all four ports are full,
        // it must still be there afterwards, which shows that a failed call leaves the channel
        // alone.
        Json track = {{doc::track::port, 1}, {doc::track::channel, {{doc::midiChannel::channel, -5}}}};
        const bool found = allocateTrackChannels(tracksOn(c.tracks), track);
        EXPECT_EQ(found, c.port > 0);
        if (!found) {
            EXPECT_EQ(track[doc::track::channel][doc::midiChannel::channel], -5);
            continue;
        }
        EXPECT_EQ(track[doc::track::port], c.port);
        EXPECT_EQ(track[doc::track::channel][doc::midiChannel::channel], c.main);
        EXPECT_EQ(track[doc::track::channel][doc::midiChannel::effectChannel], c.effect);
    }
    // With one channel left on port 1, main and effect are both 15.
    std::vector<std::tuple<int, int, int>> almost = {{1, 0, 1},  {1, 2, 3},   {1, 4, 5},  {1, 6, 7},
                                                     {1, 8, 10}, {1, 11, 12}, {1, 13, 14}};
    // Starts from an empty object, so the function has to create the channel entry itself. The
    // seven tracks take every channel except 9 and 15, and 9 is kept for drums, so a second free
    // channel for the effect does not exist.
    Json track = Json::object();
    ASSERT_TRUE(allocateTrackChannels(tracksOn(almost), track));
    EXPECT_EQ(track[doc::track::channel][doc::midiChannel::channel], 15);
    EXPECT_EQ(track[doc::track::channel][doc::midiChannel::effectChannel], 15);
}

TEST(TrackChannels, SharedChannelsTakeTheEditedSound)
{
    // Port 2: tracks 0 and 1 share channel 19 (3 within the port), track 2
    // reaches them through its effect channel; track 3 is on port 1 with
    // the same stored number, track 4 on port 2 apart.
    Json tracks = tracksOn({{2, 19, 20}, {2, 19, 21}, {2, 22, 21}, {1, 19, 20}, {2, 24, 25}});
    for (Json& track : tracks)
        track[doc::track::channel][doc::midiChannel::instrument] = 0;
    tracks[0][doc::track::channel][doc::midiChannel::instrument] = 33;
    tracks[0][doc::track::channel][doc::midiChannel::volume] = 90;
    // Sharing carries on from track to track. Track 2 (22 and 21) has no channel in common with
    // track 0 (19 and 20), but it meets track 1 on channel 21, and track 1 meets track 0 on 19, so
    // all three take instrument 33.
    shareChannelSettings(tracks, 0);
    const int expected[] = {33, 33, 33, 0, 0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(tracks[i][doc::track::channel][doc::midiChannel::instrument], expected[i]) << i;
    EXPECT_EQ(tracks[2][doc::track::channel][doc::midiChannel::volume], 90);
    // The volume key was set on track 0 only, so its absence here shows that nothing was copied to
    // the track on port 1, although its stored channel numbers are the same as track 0's.
    EXPECT_FALSE(tracks[3][doc::track::channel].contains(doc::midiChannel::volume));
}

// Answers the window's modal dialogs and boxes in order, each with its own
// step, and notes what it saw ("Title: text" of boxes, the object name of
// other dialogs).
class Script {
  public:
    using Step = std::function<void(QWidget*)>;
    // Create it before the command that opens the dialogs: that command blocks, and the timer
    // fires inside the dialogs' event loops. The timer is a member, so polling ends with the
    // object, and a script in its own block answers only what opens there.
    explicit Script(std::deque<Step> steps) : steps(std::move(steps))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A dialog can stay active over several ticks, so the one answered last is skipped;
            // otherwise it would use up the step meant for the next dialog.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last)
                return;
            last = modal;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                seen << box->windowTitle() + ": " + box->text();
            else
                seen << modal->objectName();
            // `this->` picks the member, as the constructor's parameter has the same name. A
            // dialog beyond the last step is rejected, so that an unexpected question cannot hang
            // the test; it still appears in `seen`.
            if (this->steps.empty()) {
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            // Taken out of the queue before it runs, so the next dialog finds the following step
            // at the front.
            Step step = std::move(this->steps.front());
            this->steps.pop_front();
            step(modal);
        });
        timer.start();
    }
    QStringList seen;

  private:
    std::deque<Step> steps;
    QTimer timer;
    // Guarded: a widget opened later may be given a freed one's address.
    QPointer<QWidget> last;
};

// `type` and `position` are button ids in the dialog's two groups. In these tests type 0 leads to
// the instrument properties and 1 to the percussion ones; position 0 puts the track first and 3
// puts it after the cursor track. The cast is unchecked, so the step has to stand where this
// dialog opens.
Script::Step addTrackAs(int type, int position)
{
    return [type, position](QWidget* modal) {
        auto* dialog = static_cast<zoza::AddTrackDialog*>(modal);
        dialog->typeGroup->button(type)->click();
        dialog->positionGroup->button(position)->click();
        dialog->accept();
    };
}

Script::Step accept()
{
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); };
}

// Finds the button by its caption, for boxes whose buttons carry their own wording. If no caption
// matches, the test fails and the box is rejected, since an open modal box would keep the command
// from returning.
Script::Step press(const QString& text)
{
    return [text](QWidget* modal) {
        for (QAbstractButton* button : static_cast<QMessageBox*>(modal)->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        static_cast<QDialog*>(modal)->reject();
    };
}

// Applies `edit` to the open properties dialog and then accepts it, so the step stands for one
// whole pass through that dialog.
Script::Step properties(std::function<void(zoza::AddTrackPropertiesDialog*)> edit)
{
    return [edit = std::move(edit)](QWidget* modal) {
        auto* dialog = static_cast<zoza::AddTrackPropertiesDialog*>(modal);
        edit(dialog);
        dialog->accept();
    };
}

class TrackCommands : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override { window = makeWindow(); }
    void install(Json document)
    {
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    }
    // Refers into the window's current document, so a test that compares with an earlier state
    // keeps a copy. at() throws when a key or the index is missing.
    const Json& track(int index) const
    {
        return window->score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(index));
    }
    // Counts the tracks of the compiled score, whereas track() reads the document; using both
    // checks that the two agree.
    size_t trackCount() const { return window->score->tracks.size(); }
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(TrackCommands, InsertingATrackAfterTheCursorTrack)
{
    Json document = pieceDocument(2, 3);
    // The lyrics name their track by its number, counted from one. The new track goes in at index
    // 1 and pushes track 2 to number 3, so the choice has to become 3 to stay with the same track.
    document[doc::document::song][doc::song::lyrics][doc::lyrics::trackChoice] = 2;
    install(document);
    window->selectTrack(0);
    {
        Script script({addTrackAs(0, 3), accept()});
        EXPECT_TRUE(window->dialogCommands->chain.dialogCommand("Track_Insert"));
        EXPECT_EQ(script.seen, (QStringList{"AddTrackDialog", "AddInstrumentPropertiesDialog"}));
    }
    ASSERT_EQ(trackCount(), 4u);
    // The default name follows the number of tracks, not the position: the new track is second in
    // the score but is called "Track 4".
    EXPECT_EQ(track(1)[doc::track::name], "Track 4");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(track(i)[doc::track::number], i + 1);
    EXPECT_EQ(track(3)[doc::track::name], "Guitar 3");
    // The piece's tracks use channels 0..2 and 8..10 of port 1.
    EXPECT_EQ(track(1)[doc::track::port], 1);
    EXPECT_EQ(track(1)[doc::track::channel][doc::midiChannel::channel], 3);
    EXPECT_EQ(track(1)[doc::track::channel][doc::midiChannel::effectChannel], 4);
    EXPECT_EQ(track(1)[doc::track::channel][doc::midiChannel::instrument], 30);
    EXPECT_EQ(track(1)[doc::track::measures].size(), 2u);
    EXPECT_EQ(window->score->document[doc::document::song][doc::song::lyrics][doc::lyrics::trackChoice], 3);
    EXPECT_EQ(window->navigation->cursor().track, 1);
    EXPECT_EQ(window->history.entryText(window->history.index() - 1), "Add track");
    window->commitPath->undoCommand(false);
    EXPECT_EQ(trackCount(), 3u);
}

TEST_F(TrackCommands, InsertingDrumsFirstAndCancelling)
{
    install(pieceDocument(1, 1));
    {
        // The first dialog is accepted and the second rejected: cancelling at the later stage must
        // also leave the score without a new track.
        Script script({addTrackAs(1, 0), [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }});
        window->dialogCommands->chain.dialogCommand("Track_Insert");
        EXPECT_EQ(script.seen, (QStringList{"AddTrackDialog", "AddPercussionPropertiesDialog"}));
    }
    EXPECT_EQ(trackCount(), 1u);
    {
        Script script({addTrackAs(1, 0), accept()});
        window->dialogCommands->chain.dialogCommand("Track_Insert");
    }
    ASSERT_EQ(trackCount(), 2u);
    const Json& drums = track(0);
    EXPECT_EQ(drums[doc::track::name], "Drums");
    EXPECT_EQ(drums[doc::track::isPercussionTrack], true);
    // Drums take channel 9 for both main and effect, the channel that allocation leaves out for
    // other tracks.
    EXPECT_EQ(drums[doc::track::channel][doc::midiChannel::channel], 9);
    EXPECT_EQ(drums[doc::track::channel][doc::midiChannel::effectChannel], 9);
    EXPECT_EQ(drums[doc::track::fretCount], 87);
    EXPECT_EQ(drums[doc::track::color][doc::color::b], 255);
    for (const Json& string : drums[doc::track::strings])
        EXPECT_EQ(string[doc::zororoString::value], 0);
    // The track that was there before moves to second place and is numbered anew.
    EXPECT_EQ(track(1)[doc::track::number], 2);
}

TEST_F(TrackCommands, TheTrackLimitIsShownAndNothingOpens)
{
    Json document = pieceDocument(1, 1);
    Json& tracks = document[doc::document::song][doc::song::tracks];
    // Copies of the first track bring the score exactly to the limit, so the next insertion is the
    // first to be refused.
    while (tracks.size() < 256)
        tracks.push_back(tracks[0]);
    install(document);
    ModalRecorder boxes;
    window->dialogCommands->chain.dialogCommand("Track_Insert");
    // The message is the only entry, so the dialog for adding a track did not open after it.
    EXPECT_EQ(boxes.seen, QStringList{"Menu command: A score supports at most 256 tracks."});
    EXPECT_EQ(trackCount(), 256u);
}

TEST_F(TrackCommands, RemovingStringsWithNotesAsksAndDeletesThoseNotes)
{
    install(pieceDocument(2, 1));
    auto toFourStrings = [](zoza::AddTrackPropertiesDialog* dialog) {
        // Looks the entry up by the string count stored as its data, so the test does not depend
        // on the order of the list.
        dialog->stringCountBox->setCurrentIndex(dialog->stringCountBox->findData(4));
    };
    // The cursor starts on string 6, which the edit removes; it has to end on string 4, the last
    // one left.
    window->scorePage->cursorString = 6;
    {
        // Go back first: the dialog opens again with the four strings kept.
        Script script({properties(toFourStrings), press("Go Back"),
                       [](QWidget* modal) {
                           auto* dialog = static_cast<zoza::AddTrackPropertiesDialog*>(modal);
                           EXPECT_EQ(dialog->tuningValues().size(), 4u);
                           dialog->accept();
                       },
                       press("Delete Notes")});
        window->trackTools->trackProperties(false);
        // The question comes once for each time the dialog is accepted: first answered with "Go
        // Back", then with "Delete Notes".
        EXPECT_EQ(script.seen.count(
                      "Strings Removed: A string you are removing contains notes. Choose how to proceed."),
                  2);
    }
    const Json& edited = track(0);
    EXPECT_EQ(edited[doc::track::strings].size(), 4u);
    // Counting the notes that remain guards the check on string numbers, which would pass without
    // testing anything if every note had been deleted.
    int notes = 0;
    int rests = 0;
    for (const Json& measure : edited[doc::track::measures])
        for (const Json& beat : measure[doc::measure::voices][0][doc::voice::beats]) {
            for (const Json& note : beat[doc::beat::notes]) {
                EXPECT_LE(note[doc::note::string].get<int>(), 4);
                ++notes;
            }
            // The comparison adds 1 for each beat whose status is 2, a rest.
            rests += beat[doc::beat::status][doc::enumeration::value] == 2;
        }
    EXPECT_GT(notes, 0);
    EXPECT_EQ(rests, 1) << "the beat that held only a removed note became a rest";
    EXPECT_EQ(window->navigation->cursor().string, 4);
    EXPECT_EQ(window->history.entryText(window->history.index() - 1), "Track properties");
}

TEST_F(TrackCommands, ATuningChangeAsksWhetherToKeepThePitches)
{
    install(pieceDocument(1, 1));
    // A copy of the track, needed for both halves of the test: "No" must leave its measures equal
    // to this one, and "Yes" is measured against its frets.
    const Json before = track(0);
    auto lowerTopString = [](zoza::AddTrackPropertiesDialog* dialog) { dialog->pitchBoxes[0]->setValue(62); };
    {
        // Cancel goes back to the dialog, No keeps every fret.
        Script script(
            {properties(lowerTopString),
             [](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Cancel)->click(); },
             [](QWidget* modal) {
                 auto* dialog = static_cast<zoza::AddTrackPropertiesDialog*>(modal);
                 EXPECT_EQ(dialog->pitchBoxes[0]->value(), 62);
                 dialog->accept();
             },
             [](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); }});
        window->trackTools->trackProperties(false);
        EXPECT_EQ(
            script.seen.count("Tuning Changed: Do you want to adjust fingerings so notes sound the same?"),
            2);
    }
    EXPECT_EQ(track(0)[doc::track::strings][0][doc::zororoString::value], 62);
    EXPECT_EQ(track(0)[doc::track::measures], before[doc::track::measures]);
    // Brings back the old tuning, so that the same change can be made again and answered with Yes.
    window->commitPath->undoCommand(false);
    // Yes moves the notes on string 1 up by two frets to sound the same.
    {
        Script script({properties(lowerTopString), [](QWidget* modal) {
                           static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
                       }});
        window->trackTools->trackProperties(false);
    }
    const Json& beats = track(0)[doc::track::measures][0][doc::measure::voices][0][doc::voice::beats];
    const Json& oldBeats = before[doc::track::measures][0][doc::measure::voices][0][doc::voice::beats];
    // Notes are compared by beat and position, which works because the adjustment changes frets
    // and not the order of the notes. The string is tuned two semitones lower, so a note keeps its
    // pitch two frets higher: fret 3 becomes 5.
    for (size_t b = 0; b < beats.size(); ++b)
        for (size_t n = 0; n < beats[b][doc::beat::notes].size(); ++n) {
            const Json& note = beats[b][doc::beat::notes][n];
            const Json& old = oldBeats[b][doc::beat::notes][n];
            if (old[doc::note::string] == 1) {
                EXPECT_EQ(note[doc::note::value].get<int>(), old[doc::note::value].get<int>() + 2);
            }
        }
    // A name change on a track without notes asks nothing.
    Json empty = pieceDocument(1, 1);
    // With its only bar emptied, the track can lose two strings without any question, as no note
    // is affected.
    empty[doc::document::song][doc::song::tracks][0][doc::track::measures][0][doc::measure::voices][0]
         [doc::voice::beats] = Json::array();
    install(empty);
    {
        Script script({properties([](zoza::AddTrackPropertiesDialog* dialog) {
            dialog->nameEdit->setText("Bass");
            dialog->stringCountBox->setCurrentIndex(dialog->stringCountBox->findData(4));
        })});
        window->trackTools->trackProperties(false);
        EXPECT_EQ(script.seen, QStringList{"AddInstrumentPropertiesDialog"});
    }
    EXPECT_EQ(track(0)[doc::track::name], "Bass");
    // The status panel has to follow the new name as well as the document.
    EXPECT_EQ(window->statusPanels[4]->text(), "Bass");
}

TEST_F(TrackCommands, TheInstrumentDialogFollowsThePortsPatch)
{
    Json document = pieceDocument(1, 2);
    // Puts the second track on the first one's main channel, so that the sound chosen for track 0
    // has to reach it too.
    document[doc::document::song][doc::song::tracks][1][doc::track::channel][doc::midiChannel::channel] = 0;
    install(document);
    QStringList groups;
    auto choose = [&groups](QWidget* modal) {
        auto* dialog = static_cast<zoza::InstrumentDialog*>(modal);
        // The heading of the fourth group is noted on each visit to show which patch names the
        // dialog uses.
        groups << dialog->tree->topLevelItem(3)->text(0);
        // The groups hold eight programs each, counted from zero, so child 1 of group 4 is 4 * 8 +
        // 1 = 33.
        QTreeWidgetItem* item = dialog->tree->topLevelItem(4)->child(1); // program 33
        dialog->tree->setCurrentItem(item);
        dialog->accept();
    };
    {
        Script script({choose});
        window->dispatchCommand("Track_Instrument", "&Instrument...");
    }
    EXPECT_EQ(track(0)[doc::track::channel][doc::midiChannel::instrument], 33);
    // The second track shares channel 0 and takes the sound too.
    EXPECT_EQ(track(1)[doc::track::channel][doc::midiChannel::instrument], 33);
    // The first patch entry belongs to port 1, which both tracks use. It is changed between the
    // two visits, so the second dialog has to read it afresh.
    window->preferences.patches[0] = "general midi";
    {
        Script script({choose});
        // With true this opens the instrument dialog rather than the properties, so the same step
        // can answer it.
        window->trackTools->trackProperties(true);
    }
    // Group 3 covers programs 3 * 8 = 24 to 31, which is the range its heading shows once the
    // patch is changed.
    EXPECT_EQ(groups, (QStringList{"Zororo", QString::fromUtf8("Programs 24\u201331")}));
}
