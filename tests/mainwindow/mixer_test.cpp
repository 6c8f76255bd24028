// The lower pane: mixer edits as undo steps, the overview's cells under the
// pointer, and the interface size from the settings file.

#include "window_fixture.h"

#include "document_access.h"
#include "mixer_edits.h"
#include "mixer_widgets.h"
#include "score_pane_splitter.h"
#include "track_overview.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <cmath>

#include <QApplication>
#include <QSettings>
#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>

namespace doc = zoza::doc;

namespace {

class LowerPane : public ::testing::Test, protected WindowTest
{
protected:
    void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }
    void TearDown() override
    {
        if (window)
            waitFor([this] { return !window->loading && !window->saving; });
    }

    // Opens a score whose tracks carry (port, main channel, effect channel, volume).
    void open(const std::vector<std::array<int, 4>>& tracks)
    {
        zoza::Json document = pieceDocument(6, int(tracks.size()));
        zoza::Json& list = document[doc::document::song][doc::song::tracks];
        for (size_t t = 0; t < tracks.size(); ++t) {
            list[t][doc::track::port] = tracks[t][0];
            list[t][doc::track::channel][doc::midiChannel::channel] = tracks[t][1];
            list[t][doc::track::channel][doc::midiChannel::effectChannel] = tracks[t][2];
            list[t][doc::track::channel][doc::midiChannel::volume] = tracks[t][3];
            list[t][doc::track::channel][doc::midiChannel::balance] = 64;
        }
        const QString folder = home.path() + QStringLiteral("/scores");
        QDir().mkpath(folder);
        window = makeWindow();
        window->show();
        window->load(writeScoreFile(folder, QStringLiteral("mix.gp5"), document), true);
        ASSERT_TRUE(waitFor([this] { return !window->loading; }));
    }
    int stored(int track, const char* key) const
    {
        return window->score->document[doc::document::song][doc::song::tracks][size_t(track)][doc::track::channel]
            .value(key, -1);
    }
    QSlider* slider(const QString& name) const { return window->findChild<QSlider*>(name); }
    void undo() { window->dispatchCommand("Edit_Undo", "Undo"); }
    QString lastStep() const { return window->history.entryText(window->history.index() - 1); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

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
    for (const auto& [t, v] : {std::pair{0, 100}, std::pair{1, 80}, std::pair{2, 40}})
        list[size_t(t)][doc::track::channel][doc::midiChannel::volume] = v;
    const int before = window->history.count();
    volume->setValue(12);
    EXPECT_EQ(window->history.count(), before + 1);
    EXPECT_EQ(lastStep(), "Track volume");
    EXPECT_EQ(stored(0, doc::midiChannel::volume), 96);
    EXPECT_EQ(stored(1, doc::midiChannel::volume), 96);
    EXPECT_EQ(stored(2, doc::midiChannel::volume), 96);
    EXPECT_EQ(stored(3, doc::midiChannel::volume), 104);
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_2"))->value(), 12);

    undo();
    EXPECT_EQ(stored(0, doc::midiChannel::volume), 100);
    EXPECT_EQ(stored(1, doc::midiChannel::volume), 80);
    EXPECT_EQ(stored(2, doc::midiChannel::volume), 40);
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_1"))->value(), 10);
    EXPECT_EQ(slider(QStringLiteral("TrackVolume_2"))->value(), 5);

    // The same value on every track records nothing.
    const int index = window->history.index();
    const int count = window->history.count();
    mixerControl(*window, 3, doc::midiChannel::volume, 13); // 104 already
    EXPECT_EQ(window->history.index(), index);
    EXPECT_EQ(window->history.count(), count);
}

TEST_F(LowerPane, PanStepsAndTheSwitches)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    QSlider* pan = slider(QStringLiteral("TrackPan_1"));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->value(), 0);
    for (const auto& [step, value] : {std::pair{8, 128}, std::pair{-8, 0}, std::pair{3, 88}}) {
        pan->setValue(step);
        EXPECT_EQ(stored(1, doc::midiChannel::balance), value) << step;
        EXPECT_EQ(lastStep(), "Track pan");
    }
    EXPECT_EQ(stored(0, doc::midiChannel::balance), 64);

    auto* solo = window->findChild<QToolButton*>(QStringLiteral("TrackSolo_1"));
    ASSERT_NE(solo, nullptr);
    const int before = window->history.count();
    solo->click();
    const zoza::Json& track = window->score->document[doc::document::song][doc::song::tracks][1];
    EXPECT_TRUE(track.value(doc::track::isSolo, false));
    EXPECT_EQ(window->history.count(), before + 1);
    EXPECT_EQ(lastStep(), "Solo track");
    undo();
    EXPECT_FALSE(window->score->document[doc::document::song][doc::song::tracks][1].value(doc::track::isSolo, true));
    EXPECT_FALSE(solo->isChecked());
}

TEST_F(LowerPane, ClickingAnOverviewCellMovesTheCursorThere)
{
    open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
    TrackOverview* overview = window->overview;
    QApplication::processEvents();
    for (const auto& [row, bar] : {std::pair{1, 2}, std::pair{0, 4}, std::pair{1, 0}}) {
        const QRect cell = overview->visualRect(overview->model()->index(row, bar));
        ASSERT_TRUE(cell.isValid());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()), overview->viewport()->mapToGlobal(cell.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overview->viewport(), &press);
        EXPECT_EQ(window->scorePage->currentTrack, row);
        EXPECT_EQ(window->scorePage->cursorBar, bar);
    }
}

TEST_F(LowerPane, TheInterfaceSizeComesFromTheSettings)
{
    for (const auto& [size, row] : {std::pair{2, 30}, std::pair{0, 20}, std::pair{1, 24}}) {
        Preferences preferences = Preferences::load(settingsPath());
        preferences.timelineSize = size;
        ASSERT_TRUE(preferences.save(settingsPath()));
        open({{{1, 0, 1, 104}}, {{1, 2, 3, 104}}});
        EXPECT_EQ(Preferences::load(settingsPath()).timelineSize, size);
        EXPECT_EQ(window->mixer->rowHeight(0), row) << size;
        EXPECT_EQ(window->overview->cellSize, row);
        EXPECT_EQ(window->overview->columnWidth(1), row);
        EXPECT_EQ(window->overview->markerHeader->markerHeight, int(std::lround(row * 19 / 24.0))); // bar 3 has a marker
        if (size == 2) {
            EXPECT_EQ(window->mixer->columnWidth(8), 131);
            EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("TrackMute_0"))->size(), QSize(23, 23));
            EXPECT_EQ(slider(QStringLiteral("TrackVolume_0"))->property("HandleWidth").toInt(), 30);
        }
        waitFor([this] { return !window->loading; });
        window->close();
        window.reset();
    }
}

TEST_F(LowerPane, TheSplitterHandleReactsOnlyInItsGripBand)
{
    ensureWindowTestApplication();
    ScorePaneSplitter splitter(Qt::Vertical);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    int fits = 0;
    splitter.fitRequested = [&fits] { ++fits; };
    auto* handle = dynamic_cast<ScorePaneHandle*>(splitter.handle(1));
    ASSERT_NE(handle, nullptr);
    for (const auto& [width, left, right] : {std::tuple{1000, 326, 673}, std::tuple{300, 0, 299}}) {
        handle->resize(width, 8);
        EXPECT_EQ(handle->gripRect().left(), left) << width;
        EXPECT_EQ(handle->gripRect().right(), right) << width;
    }
    handle->resize(1000, 8);
    for (const auto& [x, fitted] : {std::pair{100, 0}, std::pair{500, 1}}) {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(x, 4), handle->mapToGlobal(QPointF(x, 4)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &click);
        EXPECT_EQ(fits, fitted) << x;
    }
}
