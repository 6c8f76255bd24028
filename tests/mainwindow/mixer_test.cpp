// The lower pane: mixer edits as undo steps, the overview's cells under the
// pointer, the interface size from the settings file, and the pane fitted
// to a score as it comes in.

#include "window_fixture.h"

#include "lower_pane.h"
#include "mixer_edits.h"
#include "score_pane_splitter.h"
#include "track_overview.h"
#include "track_tools.h"
#include "view_modes.h"

#include "compile_score.h"
#include "document_access.h"
#include "mixer_widgets.h"
#include "score_area_widgets.h"
#include "score_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace doc = zoza::doc;

namespace {

// Drives the lower pane through a real window on a score written to a file for the test. A test
// calls open() first, which fills window. It then works the widgets and compares the stored
// document, the widgets and the undo history. Tests of a splitter or a plain function make no
// window, and some tests build their own.
class LowerPane : public ::testing::Test, protected WindowTest {
  protected:
    // Some tests close a window and make another in the same process, and with Qt's default the
    // closing of the last window would quit the application.
    void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }
    void TearDown() override
    {
        // The window is still null in a test that never made one. Otherwise it is destroyed after
        // this, along with the fixture, so a load or save in progress is waited for first.
        if (window)
            waitFor([this] { return !window->loading && !window->saving; });
    }

    // Opens a score whose tracks carry (port, main channel, effect channel, volume).
    void open(const std::vector<std::array<int, 4>>& tracks,
              const std::function<void(zoza::Json& tracks)>& tweak = nullptr)
    {
        zoza::Json document = pieceDocument(6, int(tracks.size()));
        zoza::Json& list = document[doc::document::song][doc::song::tracks];
        // Channels are stored from 0 while the channel menu and the mixer show them from 1: {1, 0,
        // 1, 104} is port 1, channels shown as 1 and 2, and volume 104, which the slider shows as
        // 104 / 8 = 13.
        for (size_t t = 0; t < tracks.size(); ++t) {
            list[t][doc::track::port] = tracks[t][0];
            list[t][doc::track::channel][doc::midiChannel::channel] = tracks[t][1];
            list[t][doc::track::channel][doc::midiChannel::effectChannel] = tracks[t][2];
            list[t][doc::track::channel][doc::midiChannel::volume] = tracks[t][3];
            // 64 is the centre, where the pan slider stands at 0.
            list[t][doc::track::channel][doc::midiChannel::balance] = 64;
        }
        // Runs after the values above are set, so it can override them, and before the file is
        // written, so its changes pass through saving and loading like the rest.
        if (tweak)
            tweak(list);
        const QString folder = home.path() + QStringLiteral("/scores");
        QDir().mkpath(folder);
        window = makeWindow();
        window->show();
        window->load(writeScoreFile(folder, QStringLiteral("mix.gp5"), document), true);
        // ASSERT_TRUE returns from the function it stands in, so open() has to be void and leaves
        // its result in window.
        ASSERT_TRUE(waitFor([this] { return !window->loading; }));
    }
    // Reads the document and not the widget, so a test can tell a committed value from one that a
    // slider merely shows. A missing key gives -1, which no expected value equals.
    int stored(int track, const char* key) const
    {
        return window->score
            ->document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::channel]
            .value(key, -1);
    }
    QSlider* slider(const QString& name) const { return window->findChild<QSlider*>(name); }
    void undo() { window->dispatchCommand("Edit_Undo", "Undo"); }
    // The index counts the steps now applied, so the latest of them is at index - 1; after an undo
    // this is the step before the undone one.
    QString lastStep() const { return window->history.entryText(window->history.index() - 1); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

// A volume step sets one value on the whole group of tracks that share channels on a port, and
// does not shift each by the same amount. The undo therefore has to bring back a separate old
// value for each track.
TEST_F(LowerPane, AVolumeStepChangesEveryTrackOnTheSameChannelsAndUndoRestoresEach)
{
    // Tracks 0 and 1 share channels 0 and 1, track 2 plays on channel 1, track
    // 3 uses the same numbers on another port.
    open({{{1, 0, 1, 104}}, {{1, 0, 1, 80}}, {{1, 1, 5, 40}}, {{2, 0, 1, 72}}});
    QSlider* volume = slider(QStringLiteral("TrackVolume_0"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->value(), 13); // 104 read back from the file
    // Different values per track, as a file from elsewhere may hold them.
    zoza::Json& list = window->score->document[doc::document::song][doc::song::tracks];
    // Written straight into the document, so no step is recorded and the sliders are not told.
    // Slider 0 still stands at 13, which makes the setValue(12) below a real change: a QSlider
    // given the value it already has signals nothing.
    for (const auto& [t, v] : {std::pair{0, 100}, std::pair{1, 80}, std::pair{2, 40}})
        list[size_t(t)][doc::track::channel][doc::midiChannel::volume] = v;
    const int before = window->history.count();
    // The slider is not held down here, so the value is committed at once, as 12 * 8 = 96.
    volume->setValue(12);
    EXPECT_EQ(window->history.count(), before + 1);
    EXPECT_EQ(lastStep(), "Track volume");
    EXPECT_EQ(stored(0, doc::midiChannel::volume), 96);
    EXPECT_EQ(stored(1, doc::midiChannel::volume), 96);
    EXPECT_EQ(stored(2, doc::midiChannel::volume), 96);
    // Channels 0 and 1 on port 2 are not those of port 1, so this track keeps its volume.
    EXPECT_EQ(stored(3, doc::midiChannel::volume), 104);
    // Track 2 is in the group only through channel 1, the effect channel of tracks 0 and 1. Its
    // slider has to follow although nobody moved it.
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_2"))->value(), 12);

    undo();
    EXPECT_EQ(stored(0, doc::midiChannel::volume), 100);
    EXPECT_EQ(stored(1, doc::midiChannel::volume), 80);
    EXPECT_EQ(stored(2, doc::midiChannel::volume), 40);
    // The undo refreshes the sliders as well: 80 / 8 = 10 and 40 / 8 = 5. Track 0's 100 lies
    // between two slider steps, at 12.5.
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_1"))->value(), 10);
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_2"))->value(), 5);

    // The same value on every track records nothing.
    const int index = window->history.index();
    // The undone step is still there to redo. A new step taking its place would leave the count as
    // it was, so the index has to be compared too.
    const int count = window->history.count();
    // Called directly, since the slider already stands at 13 and setting it to 13 again would
    // signal nothing.
    window->lowerPaneLogic->mixerControl(3, doc::midiChannel::volume, 13); // 104 already
    EXPECT_EQ(window->history.index(), index);
    EXPECT_EQ(window->history.count(), count);
}

// Pan steps are stored as 64 + 8 * step, so the ends are 0 and 128 and step 3 gives 88. The solo
// button shows the same round trip for a switch: click, one step, undo, button released.
TEST_F(LowerPane, PanStepsAndTheSwitches)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    QSlider* pan = slider(QStringLiteral("TrackPan_1"));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->value(), 0);
    // Each step differs from the one before it, so each setValue signals a change and records a
    // step.
    for (const auto& [step, value] : {std::pair{8, 128}, std::pair{-8, 0}, std::pair{3, 88}}) {
        pan->setValue(step);
        EXPECT_EQ(stored(1, doc::midiChannel::balance), value) << step;
        EXPECT_EQ(lastStep(), "Track pan");
    }
    // Track 0 plays on channels 0 and 1 and track 1 on 2 and 3. With no channel in common, the pan
    // stays with the track it was set on.
    EXPECT_EQ(stored(0, doc::midiChannel::balance), 64);

    auto* solo = window->findChild<QToolButton*>(QStringLiteral("TrackSolo_1"));
    ASSERT_NE(solo, nullptr);
    const int before = window->history.count();
    solo->click();
    const zoza::Json& track = window->score->document[doc::document::song][doc::song::tracks][1];
    // The default is the opposite of what is expected, here and after the undo, so a missing key
    // fails the test instead of passing for the right value.
    EXPECT_TRUE(track.value(doc::track::isSolo, false));
    EXPECT_EQ(window->history.count(), before + 1);
    EXPECT_EQ(lastStep(), "Solo track");
    undo();
    EXPECT_FALSE(
        window->score->document[doc::document::song][doc::song::tracks][1].value(doc::track::isSolo, true));
    EXPECT_FALSE(solo->isChecked());
}

// Row and column of the overview are the track and the bar, both counted from 0. A press alone
// moves the cursor, with no release needed.
TEST_F(LowerPane, ClickingAnOverviewCellMovesTheCursorThere)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    TrackOverview* overview = window->overview;
    // Lets the table lay itself out, since the cells' rectangles are taken from its geometry next.
    QApplication::processEvents();
    // Each target differs from the one before it in both row and bar, so a click that moved only
    // one of the two would show.
    for (const auto& [row, bar] : {std::pair{1, 2}, std::pair{0, 4}, std::pair{1, 0}}) {
        const QRect cell = overview->visualRect(overview->model()->index(row, bar));
        ASSERT_TRUE(cell.isValid());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()),
                          overview->viewport()->mapToGlobal(cell.center()), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // An item view takes its mouse events through its viewport, and visualRect() gives the
        // cell in the viewport's coordinates.
        QApplication::sendEvent(overview->viewport(), &press);
        EXPECT_EQ(window->scorePage->currentTrack, row);
        EXPECT_EQ(window->scorePage->cursorBar, bar);
    }
}

TEST_F(LowerPane, TheInterfaceSizeComesFromTheSettings)
{
    for (const auto& [size, row] : {std::pair{2, 30}, std::pair{0, 20}, std::pair{1, 24}}) {
        // The stored preferences are loaded and one field changed, so the rest are kept. They must
        // be saved before open(), which makes the window that takes its size from them.
        Preferences preferences = Preferences::load(settingsPath());
        preferences.timelineSize = size;
        ASSERT_TRUE(preferences.save(settingsPath()));
        open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
        // Making the window and loading a score must leave the stored size as it was.
        EXPECT_EQ(Preferences::load(settingsPath()).timelineSize, size);
        EXPECT_EQ(window->mixer->rowHeight(0), row) << size;
        EXPECT_EQ(window->overview->cellSize, row);
        EXPECT_EQ(window->overview->columnWidth(1), row);
        // The marker band grows with the cell and is rounded to whole pixels: 30 gives 23.75, so
        // 24; 20 gives 15.83, so 16; 24 gives exactly 19.
        EXPECT_EQ(window->overview->markerHeader->markerHeight,
                  int(std::lround(row * 19 / 24.0))); // bar 3 has a marker
        if (size == 2) {
            EXPECT_EQ(window->mixer->columnWidth(8), 131);
            EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("TrackMute_0"))->size(), QSize(23, 23));
            EXPECT_EQ(slider(QStringLiteral("TrackVolume_0"))->property("HandleWidth").toInt(), 30);
        }
        waitFor([this] { return !window->loading; });
        // A change of the score's length keeps every column, old and new, one
        // cell wide.
        const int bars = window->score->barCount;
        window->dispatchCommand("Bar_InsertAfter", "Insert Bar After");
        ASSERT_EQ(window->score->barCount, bars + 1);
        ASSERT_EQ(window->overview->columnCount(), bars + 1);
        for (int c = 0; c < window->overview->columnCount(); ++c)
            EXPECT_EQ(window->overview->columnWidth(c), row) << size << " column " << c;
        window->history.setClean(); // closes without the save prompt
        window->close();
        // Without this, the assignment in open() would destroy the old window only after the next
        // one had been made, and two windows would exist for a while.
        window.reset();
    }
}

TEST_F(LowerPane, TheSplitterHandleReactsOnlyInItsGripBand)
{
    // This test makes no window, and Qt allows no widget before the application object exists.
    ensureWindowTestApplication();
    ScorePaneSplitter splitter(Qt::Vertical);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    int fits = 0;
    splitter.fitRequested = [&fits] { ++fits; };
    // Handle 1 lies between the two widgets; Qt keeps handle 0, before the first widget, hidden.
    auto* handle = dynamic_cast<ScorePaneHandle*>(splitter.handle(1));
    ASSERT_NE(handle, nullptr);
    // The grip is 348 pixels wide and centred: on 1000 pixels it starts at (1000 - 348) / 2 = 326
    // and ends at 326 + 348 - 1 = 673, as QRect::right() is the last pixel inside. A handle of 300
    // pixels is narrower than that, so all of it is grip.
    for (const auto& [width, left, right] : {std::tuple{1000, 326, 673}, std::tuple{300, 0, 299}}) {
        handle->resize(width, 8);
        EXPECT_EQ(handle->gripRect().left(), left) << width;
        EXPECT_EQ(handle->gripRect().right(), right) << width;
    }
    handle->resize(1000, 8);
    // The count adds up over both clicks: x = 100 is left of the grip and leaves it at 0, x = 500
    // is inside and makes it 1.
    for (const auto& [x, fitted] : {std::pair{100, 0}, std::pair{500, 1}}) {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(x, 4), handle->mapToGlobal(QPointF(x, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &click);
        EXPECT_EQ(fits, fitted) << x;
    }
}

// A track chosen as soon as a score is in (a key pressed while it loaded,
// the capture's --track) finds the panes fitted to the score's tracks: the
// piano roll scrolls to the track's notes as for a track chosen once the
// window has handled all else. Chosen while the lower pane kept its height
// for the blank score, the roll scrolled for its taller view of that moment
// and stayed there once the pane grew.
TEST_F(LowerPane, ATrackChosenAsSoonAsTheScoreIsInFindsThePanesFitted)
{
    const auto handleAll = [] { QApplication::processEvents(QEventLoop::AllEvents, 200); };
    std::vector<std::pair<QList<int>, int>> seen; // the splitter's sizes, the roll's scroll
    for (const bool handledFirst : {true, false}) {
        SCOPED_TRACE(handledFirst ? "chosen later" : "chosen at once");
        window = makeWindow();
        window->actions.value("View_PianoRoll")->trigger();
        window->show();
        handleAll();
        // Installed directly and not loaded from a file, so in the second round no event is
        // handled between the score coming in and the choice of a track.
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(pieceDocument(30, 8))), true);
        if (handledFirst)
            handleAll();
        window->selectTrack(1);
        handleAll();
        const auto* splitter = window->findChild<QSplitter*>("ScorePaneSplitter");
        const auto* roll = window->findChild<QScrollBar*>("PianoRollVerticalScrollBar");
        ASSERT_TRUE(splitter && roll);
        // The values are copied out because the widgets go with the window at the end of the
        // round.
        seen.emplace_back(splitter->sizes(), roll->value());
        window->close();
        window.reset();
    }
    // The round that handled all events first is the reference; no sizes are written down, as they
    // depend on the platform's fonts and style.
    EXPECT_EQ(seen[1].first, seen[0].first);
    EXPECT_EQ(seen[1].second, seen[0].second);
}

namespace {

// Runs `act` on the channel menu once it is shown; `act` picks or closes.
void onChannelMenu(const std::function<void(QMenu&)>& act, bool& seen)
{
    // showChannelMenu() returns only when the menu is gone, so the menu has to be worked from a
    // timer that fires while it is open. The timer is on the heap because this function returns
    // before it fires.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // act is copied, but seen is held by reference, so the caller's variable must live until the
    // menu has been handled.
    QObject::connect(poll, &QTimer::timeout, [poll, act, &seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != QLatin1String("TrackChannelMenu"))
            return;
        // Stopped before act runs, so that events handled during a click cannot start act a second
        // time. The timer is deleted later because this code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        seen = true;
        act(*menu);
    });
    poll->start();
}

QToolButton* choice(QMenu& menu, int channel)
{
    // The buttons are named by the channel as shown, from 1: ChannelChoice3 stands for the stored
    // channel 2.
    return menu.findChild<QToolButton*>(QStringLiteral("ChannelChoice%1").arg(channel));
}

} // namespace

// Moving a channel can make two tracks share it, and tracks that share channels have one sound.
// The track that moves gives up its own and takes that of the channel it moves to.
TEST_F(LowerPane, TheChannelMenuOffersTheAllowedChannelsAndTakesOverTheChosenChannelsSound)
{
    // Track 1 plays on channel 2 with its own sound; track 2 is a drum track.
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 40}}, {{1, 9, 9, 104}}, {{2, 5, 5, 104}}}, [](zoza::Json& tracks) {
        tracks[1][doc::track::channel][doc::midiChannel::instrument] = 33;
        tracks[2][doc::track::isPercussionTrack] = true;
    });
    const auto menuOf = [this](int track, bool effect, const std::function<void(QMenu&)>& act) {
        // Tells a menu that was worked from one that never opened, in which case act, with all its
        // checks, would not have run.
        bool seen = false;
        onChannelMenu(act, seen);
        window->lowerPaneLogic->showChannelMenu(track, effect);
        EXPECT_TRUE(seen);
    };

    // Which channels each kind of track may take; closing changes nothing.
    const int steps = window->history.count();
    // A drum track may take channel 10 only, and another track any channel but 10; in both cases
    // the channel now set is checked.
    for (const auto& [track, allowed] : {std::pair{0, false}, std::pair{2, true}}) {
        menuOf(track, false, [track, allowed](QMenu& menu) {
            for (int channel = 1; channel <= 16; ++channel) {
                QToolButton* button = choice(menu, channel);
                ASSERT_NE(button, nullptr) << channel;
                EXPECT_EQ(button->isEnabled(), allowed ? channel == 10 : channel != 10)
                    << track << " " << channel;
            }
            EXPECT_TRUE(choice(menu, track == 0 ? 1 : 10)->isChecked());
            menu.close();
        });
    }
    // Picking the channel already set records nothing either.
    menuOf(0, true, [](QMenu& menu) { choice(menu, 2)->click(); });
    // Covers the two menus closed without a choice and the channel picked again, none of which may
    // leave a step.
    EXPECT_EQ(window->history.count(), steps);

    // Track 0's effect channel moves onto track 1's main channel: track 0
    // and track 1 now share channels and both take track 1's sound.
    menuOf(0, true, [](QMenu& menu) { choice(menu, 3)->click(); });
    ASSERT_EQ(window->history.count(), steps + 1);
    EXPECT_EQ(lastStep(), "Effect MIDI channel");
    // Returns a copy, so each call reads the document as it is at that moment, also after the
    // undo.
    const auto channelOf = [this](int track) {
        return window->score
            ->document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::channel];
    };
    // Button 3 stores channel 2, and with it come track 1's instrument 33 and volume 40, all in
    // the one step that the undo below takes back.
    EXPECT_EQ(channelOf(0)[doc::midiChannel::effectChannel], 2);
    EXPECT_EQ(channelOf(0)[doc::midiChannel::instrument], 33);
    EXPECT_EQ(channelOf(0)[doc::midiChannel::volume], 40);
    EXPECT_EQ(channelOf(1)[doc::midiChannel::instrument], 33);
    EXPECT_EQ(channelOf(3)[doc::midiChannel::volume], 104); // another port
    // Column 6 shows the effect channel counted from 1, so the stored 2 reads "3".
    EXPECT_EQ(window->mixer->item(0, 6)->text(), "3");
    undo();
    EXPECT_EQ(channelOf(0)[doc::midiChannel::effectChannel], 1);
    EXPECT_EQ(channelOf(0)[doc::midiChannel::volume], 104);
}

TEST_F(LowerPane, ChannelGroupsJoinThroughEffectChannelsOnOnePort)
{
    zoza::Json tracks = zoza::Json::array();
    for (const auto& [port, main, effect] : {std::tuple{1, 0, 1}, std::tuple{1, 1, 4}, std::tuple{1, 4, 6},
                                             std::tuple{2, 0, 1}, std::tuple{1, 7, 8}})
        tracks.push_back({{doc::track::port, port},
                          {doc::track::channel,
                           {{doc::midiChannel::channel, main}, {doc::midiChannel::effectChannel, effect}}}});
    // The group grows from track to track: {0, 1} meets the track on 1 and 4, which adds 4, and
    // through 4 the track on 4 and 6, which adds 6. The track on 7 and 8 touches none of these,
    // and the one on port 2 does not count.
    EXPECT_EQ(mixerChannelGroup(tracks, 1, 0, 1), (std::set<int>{0, 1, 4, 6}));
    EXPECT_EQ(mixerChannelGroup(tracks, 1, 7, 8), (std::set<int>{7, 8}));
    EXPECT_EQ(mixerChannelGroup(tracks, 2, 0, 1), (std::set<int>{0, 1}));
}

// In the multitrack view the number column holds a checkable button per track in place of the
// plain number, and is widened from 26 to 32 pixels for it. Leaving the view has to undo both.
TEST_F(LowerPane, TheTrackNumberColumnShowsVisibilityButtonsInTheMultitrackView)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}, {{1, 4, 5, 104}}});
    EXPECT_EQ(window->mixer->item(1, 0)->text(), "2");
    EXPECT_EQ(window->mixer->cellWidget(1, 0), nullptr);
    window->viewModes->setMultitrack(true, true);
    ASSERT_TRUE(window->multitrack);
    const auto button = [this](int row) {
        return window->findChild<QToolButton*>(QStringLiteral("MultitrackTrack_%1").arg(row));
    };
    ASSERT_NE(button(0), nullptr);
    EXPECT_EQ(button(0)->text(), "1");
    EXPECT_EQ(button(1)->text(), "2");
    EXPECT_TRUE(button(1)->isChecked());
    EXPECT_EQ(window->mixer->columnWidth(0), 32);

    // Hiding tracks 1 and 2 leaves them out of the multitrack view; the last
    // shown track cannot be hidden.
    button(1)->click();
    // The excluded tracks are kept by row from 0, while the button of row 1 reads "2".
    EXPECT_EQ(window->scorePage->excludedTracks, (std::set<int>{1}));
    EXPECT_FALSE(button(1)->isChecked());
    EXPECT_EQ(button(1)->toolTip(), "Excluded from multitrack view");
    button(2)->click();
    button(0)->click();
    // With rows 1 and 2 hidden, row 0 is the last one shown, so the click on it is refused and its
    // button stays checked.
    EXPECT_EQ(window->scorePage->excludedTracks, (std::set<int>{1, 2}));
    EXPECT_TRUE(button(0)->isChecked());
    button(1)->click();
    EXPECT_EQ(window->scorePage->excludedTracks, (std::set<int>{2}));

    window->viewModes->setMultitrack(false, true);
    // Buttons given up with deleteLater() live on until their deferred delete is delivered, and
    // until then findChild() would still find them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button(0), nullptr);
    EXPECT_EQ(window->mixer->item(0, 0)->text(), "1");
    EXPECT_EQ(window->mixer->columnWidth(0), 26);
}

TEST_F(LowerPane, TheInstrumentColumnNamesEachTracksProgram)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}, {{1, 9, 9, 104}}}, [](zoza::Json& tracks) {
        tracks[0][doc::track::channel][doc::midiChannel::instrument] = 0;
        tracks[1][doc::track::channel][doc::midiChannel::instrument] = 33;
        tracks[2][doc::track::isPercussionTrack] = true;
        tracks[2][doc::track::channel][doc::midiChannel::instrument] = 25;
    });
    QApplication::processEvents();
    const QStringList& generalMidi =
        window->trackTools->trackPatchList(window->score->document["song"]["tracks"][0]);
    ASSERT_EQ(generalMidi.size(), 128);
    const std::pair<int, QString> expected[] = {
        {0, generalMidi.at(0)}, {1, generalMidi.at(33)}, {2, QStringLiteral("TR-808 Drum Kit")}};
    for (const auto& [row, name] : expected) {
        ASSERT_NE(window->mixer->item(row, 7), nullptr) << row;
        EXPECT_EQ(window->mixer->item(row, 7)->text(), name) << row;
        EXPECT_EQ(window->mixer->item(row, 7)->toolTip(), name) << row;
        // The cell also carries the program number, apart from the name it shows.
        EXPECT_EQ(window->mixer->item(row, 7)->data(Qt::UserRole + 30).toInt(),
                  window->score->tracks[size_t(row)].instrument);
    }

    // Programs without a name, and ports and patch names out of range.
    const zoza::Track& drums = window->score->tracks[2];
    const zoza::Track& bass = window->score->tracks[1];
    // A drum program with no kit name is shown by its number, while a number past the end of the
    // 128 names gives "Unassigned".
    EXPECT_EQ(window->lowerPaneLogic->instrumentName(drums, 2, 3), "Drum kit (program 3)");
    EXPECT_EQ(window->lowerPaneLogic->instrumentName(bass, 1, 200), "Unassigned");
    // -1 stands for the track's own program, which is 33 here.
    EXPECT_EQ(window->lowerPaneLogic->instrumentName(bass, 1, -1), generalMidi.at(33));
    window->score->document["song"]["tracks"][2][doc::track::port] = 7; // taken as port 4
    // Patch names are kept by port from 0, so port 4 reads entry 3. A name that matches no patch
    // falls back to the standard names.
    window->preferences.patches[3] = QStringLiteral("No such patch");
    EXPECT_EQ(window->lowerPaneLogic->instrumentName(drums, 2, 25), "TR-808 Drum Kit");
    window->preferences.patches[0] = QStringLiteral("No such patch");
    EXPECT_EQ(window->lowerPaneLogic->instrumentName(bass, 1, 40), generalMidi.at(40));
}

TEST_F(LowerPane, AnOpenedScoreStartsAtTheTopOfItsFirstPage)
{
    // Enough tracks for the fitted lower pane to leave a short score view.
    std::vector<std::array<int, 4>> tracks;
    // Stored channel 9 is left to drums, so from the tenth track on the channels move up by one:
    // track 8 gets 8, track 9 gets 10 and track 11 gets 12.
    for (int t = 0; t < 12; ++t)
        tracks.push_back({1, t < 9 ? t : t + 1, t < 9 ? t : t + 1, 104});
    open(tracks);
    window->resize(1200, 700);
    // Let the pane fit, the viewport settle and the cursor follow.
    QElapsedTimer settle;
    // Runs for a fixed time instead of stopping at the first good state, since a scroll that came
    // late would otherwise be missed.
    settle.start();
    while (settle.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window->scrollArea->verticalScrollBar()->value(), 0);
    EXPECT_EQ(window->scrollArea->horizontalScrollBar()->value(),
              window->scrollArea->horizontalScrollBar()->minimum());
}

TEST_F(LowerPane, OverviewCellsWithNotesShowTheTrackColourInsideTheRowBackground)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    TrackOverview* overview = window->overview;
    QApplication::processEvents();
    // Only the overview's own flag is cleared; the score keeps its notes in that bar.
    overview->barHasNotes[1][4] = 0; // an empty bar beside bars with notes
    const QColor colour = overview->rowColours.value(1);
    ASSERT_TRUE(colour.isValid());
    QImage image(overview->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    overview->viewport()->render(&image);
    // Adds up the differences of the three channels. The checks ask only which of two colours a
    // pixel is nearer to, so slight blending does not fail them.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor background = overview->palette().color(QPalette::AlternateBase); // row 1 is odd
    for (const auto& [bar, notes] : {std::pair{3, true}, std::pair{4, false}}) {
        const QRect cell = overview->visualRect(overview->model()->index(1, bar));
        // Wide enough for the centre to lie well clear of the 2 px borders on both sides.
        ASSERT_GT(cell.width(), 8);
        const QColor centre = image.pixelColor(cell.center());
        const QColor edge = image.pixelColor(cell.left(), cell.center().y());
        // The cell's 2 px border keeps the row's background ...
        EXPECT_LT(distance(edge, background), distance(edge, colour)) << bar;
        // ... and only a bar with notes is filled with the track colour.
        if (notes)
            EXPECT_LT(distance(centre, colour), distance(centre, background)) << bar;
        else
            EXPECT_LT(distance(centre, background), distance(centre, colour)) << bar;
    }
}

TEST_F(LowerPane, ADragPreviewsLiveAndCommitsOneStepOnRelease)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    QApplication::processEvents(); // the cells of the blank score go
    auto* volume = dynamic_cast<MixerSlider*>(slider(QStringLiteral("TrackVolume_0")));
    ASSERT_NE(volume, nullptr);
    ASSERT_GT(volume->width(), 40);
    // Finds the first pixel that stands for a value by trying valueAt() along the width, so the
    // test does not depend on how the slider lays out its track; -1 means that no pixel does.
    const auto xOf = [volume](int value) {
        for (int x = 0; x < volume->width(); ++x)
            if (volume->valueAt(x) == value)
                return x;
        return -1;
    };
    const auto send = [volume](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, volume->height() / 2.0);
        QMouseEvent event(type, at, volume->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(volume, &event);
    };
    const int steps = window->history.count();
    // The first drag goes to 5 and 16 and comes back to 13, the stored value, so it leaves no
    // step. The second is let go at 16 and commits 16 * 8 = 128 as a single step, whatever it
    // passed on the way.
    for (const auto& [target, committed, stepsAfter] : {std::tuple{13, 104, 0}, std::tuple{16, 128, 1}}) {
        ASSERT_GE(xOf(16), 0);
        send(QEvent::MouseButtonPress, xOf(5), Qt::LeftButton);
        send(QEvent::MouseMove, xOf(16), Qt::LeftButton);
        // While the slider is down nothing is written.
        EXPECT_EQ(volume->value(), 16);
        EXPECT_EQ(stored(0, doc::midiChannel::volume), 104);
        send(QEvent::MouseMove, xOf(target), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, xOf(target), Qt::NoButton);
        EXPECT_EQ(stored(0, doc::midiChannel::volume), committed) << target;
        EXPECT_EQ(window->history.count(), steps + stepsAfter) << target;
    }
    EXPECT_EQ(lastStep(), "Track volume");
    undo();
    EXPECT_EQ(stored(0, doc::midiChannel::volume), 104);
    EXPECT_EQ(volume->value(), 13);
}
