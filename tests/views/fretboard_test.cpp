// The fretboard: fret geometry, what a point hits (capo, banjo fifth string,
// drums), the note layers of each mode, and the pills it paints.

#include "fretboard.h"
#include "note_highlights.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

#include <cmath>

namespace {

using Position = std::pair<int, int>;
using Positions = std::set<Position>;

class FretboardTest : public ::testing::Test, private WithViewsApplication {
  protected:
    void SetUp() override
    {
        ensureViewsApplication();
        // The pixel values in the tests below hold for this size only.
        board.setFixedSize(720, 96);
        // Qt doesn't deliver moves without a pressed button to a widget that has no mouse
        // tracking, and the tooltip test sends just such moves.
        board.setMouseTracking(true);
        use(standardGuitar());
    }

    // Copies what describes the instrument but no bars. Tests of the note layers pass their track
    // to setNotes instead.
    void use(const zoza::Track& track)
    {
        board.track.stringCount = track.stringCount;
        board.track.tuning = track.tuning;
        board.track.offset = track.offset;
        board.track.isPercussionTrack = track.isPercussionTrack;
        board.track.isBanjoTrack = track.isBanjoTrack;
        board.track.is12StringedZororoTrack = track.is12StringedZororoTrack;
    }

    // The middle of the space in which a finger plays the fret, between its own wire and the one
    // before. The fret must be at least 1, as fret 0 has no wire before it.
    double centre(int fret) const { return (board.fretX(fret - 1) + board.fretX(fret)) / 2; }

    Fretboard board;
};

TEST_F(FretboardTest, FretsFollowEqualTemperament)
{
    // The numbers fit x = 20 + 932 * (1 - 2^(-fret/12)). Fret 12 lies at half the string length,
    // 20 + 466 = 486, and fret 24 at three quarters, 20 + 699 = 719, the last pixel column of the
    // board.
    EXPECT_NEAR(board.fretX(0), 20.0, 1e-9);
    EXPECT_NEAR(board.fretX(12), 486.0, 1e-9);
    EXPECT_NEAR(board.fretX(24), 719.0, 1e-9);
    EXPECT_NEAR(board.fifthStringNutX(), board.fretX(5), 1e-9);
    // Six strings spread over 78 px, from 9 to 87, so neighbours are 15.6 px apart.
    EXPECT_NEAR(board.stringY(1), 9.0, 1e-9);
    EXPECT_NEAR(board.stringY(6), 87.0, 1e-9);
}

TEST_F(FretboardTest, HitTestFindsStringAndFret)
{
    // String 3 lies at 40.2 and string 4 at 55.8, so the border between them is at 48. That is why
    // 7 px below string 3 (47.2) still hits it and 8 px below (48.2) hits string 4.
    const double s3 = board.stringY(3);
    const struct {
        int capo;
        double x, y;
        Position expected;
    } cases[] = {
        {0, 10, 9, {1, 0}},                // over the nut
        {0, 0, 87, {6, 0}},
        {0, 0, s3 + 7, {3, 0}},            // nearest string
        {0, 0, s3 + 8, {4, 0}},
        {0, 25, 9, {1, 1}},
        {0, 486, 9, {1, 12}},              // on the fret wire
        {0, 487, 9, {1, 13}},
        {0, 718, 9, {1, 24}},
        {0, 720, 9, {0, -1}},              // outside the widget
        {0, 100, 1, {0, -1}},              // above the board
        {0, 100, 95, {0, -1}},             // below it
        {3, 100, 9, {1, 0}},               // left of a capo at fret 3
    };
    // A miss is string 0 with fret -1, which can't be mistaken for an open string, fret 0 on a
    // string from 1 up. A point exactly on a wire belongs to the fret before it: 486 is fret 12
    // and 487 is fret 13.
    for (const auto& c : cases) {
        board.track.offset = c.capo;
        EXPECT_EQ(board.hitTest(QPointF(c.x, c.y)), c.expected) << c.capo << " " << c.x << "," << c.y;
    }

    // Capo 3: up to 7 px right of the capo is the open string.
    board.track.offset = 3;
    // Past the capo, frets keep their number from the nut: the first one after capo 3 is reported
    // as 4, not 1.
    EXPECT_EQ(board.hitTest(QPointF(board.fretX(3) + 7, 9)), Position(1, 0));
    EXPECT_EQ(board.hitTest(QPointF(board.fretX(3) + 8, 9)), Position(1, 4));

    // A position above MIDI 127 is none.
    board.track.offset = 0;
    // With string 1 tuned to 120, fret 7 gives 127, the highest MIDI note, and fret 8 would give
    // 128.
    board.track.tuning[0] = 120;
    EXPECT_EQ(board.hitTest(QPointF(centre(7), 9)), Position(1, 7));
    EXPECT_EQ(board.hitTest(QPointF(centre(8), 9)), Position(0, -1));

    zoza::Track drums = standardGuitar();
    drums.isPercussionTrack = true;
    use(drums);
    EXPECT_EQ(board.hitTest(QPointF(centre(3), 9)), Position(0, -1));
}

TEST_F(FretboardTest, BanjoFifthStringStartsAtItsOwnNut)
{
    use(fiveStringBanjo(0));
    const double y5 = board.stringY(5);
    const double nut = board.fifthStringNutX();
    // The open fifth string is hit from 5 px left of its nut to 5 px right of it. Further left
    // there is no string to play.
    EXPECT_EQ(board.hitTest(QPointF(nut - 6, y5)), Position(0, -1));
    EXPECT_EQ(board.hitTest(QPointF(nut - 5, y5)), Position(5, 0));
    EXPECT_EQ(board.hitTest(QPointF(nut + 5, y5)), Position(5, 0));
    // Frets of the fifth string count from its own nut at fret 5, so the space of fret 7 is its
    // fret 2. The fourth string counts from the main nut.
    EXPECT_EQ(board.hitTest(QPointF(centre(7), y5)), Position(5, 2));
    EXPECT_EQ(board.hitTest(QPointF(centre(2), board.stringY(4))), Position(4, 2));

    // The tooltip's MIDI: the fifth string ignores a capo at 2, not one at 7.
    auto tooltipAt = [&](QPointF at) {
        // The event is sent straight to the widget, so the tooltip text is set by the time
        // sendEvent returns and the real mouse plays no part.
        QMouseEvent move(QEvent::MouseMove, at, board.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&board, &move);
        return board.toolTip();
    };
    // The pitch is the tuning plus the higher of fret and capo. The fifth string is tuned to 67
    // and keeps it with a capo at 2, below its nut. With the capo at 7 its fret 4 gives 67 + 7 =
    // 74, and open string 1 gives 62 + 7 = 69.
    board.track.offset = 2;
    EXPECT_EQ(tooltipAt(QPointF(nut, y5)), QStringLiteral("String 5 \u00B7 Fret 0 \u00B7 MIDI 67"));
    board.track.offset = 7;
    EXPECT_EQ(tooltipAt(QPointF(centre(6), board.stringY(1))), QStringLiteral("String 1 \u00B7 Fret 0 \u00B7 MIDI 69"));
    EXPECT_EQ(tooltipAt(QPointF(centre(9), y5)), QStringLiteral("String 5 \u00B7 Fret 4 \u00B7 MIDI 74"));
    // Left of the fifth string's nut the text from the move before must be cleared, not kept.
    EXPECT_EQ(tooltipAt(QPointF(nut - 20, y5)), QString());
}

TEST_F(FretboardTest, ClicksReportPositionsExceptOnDrums)
{
    std::vector<Position> clicked;
    board.fretClicked = [&](int string, int fret) { clicked.push_back({string, fret}); };
    auto press = [&](QPointF at, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, at, board.mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(&board, &event);
        return event.isAccepted();
    };
    // The right button and a drum track still accept the press but report no position, so one
    // entry is left at the end.
    EXPECT_TRUE(press(QPointF(centre(5), board.stringY(2)), Qt::LeftButton));
    EXPECT_TRUE(press(QPointF(centre(5), board.stringY(2)), Qt::RightButton));
    board.track.isPercussionTrack = true;
    EXPECT_TRUE(press(QPointF(centre(5), board.stringY(2)), Qt::LeftButton));
    EXPECT_EQ(clicked, (std::vector<Position>{{2, 5}}));
}

// Bar 0: 0 {(1,0),(2,1)}, 960 {(3,2)}, 1920 {(4,2)}; bar 1: 3840 {(6,3)}.
zoza::Track layered()
{
    zoza::Track track = standardGuitar();
    // The dead note on string 5 has no fret (-1), so it must not appear in any of the position
    // layers expected below.
    track.bars.push_back(makeBar(0, {makeBeat(0, 0, 960, {{1, 0}, {2, 1}}), makeBeat(0, 960, 960, {{3, 2}}),
                                     makeBeat(0, 1920, 1920, {{4, 2}, {5, -1, zoza::NoteType::Dead}})}));
    track.bars.push_back(makeBar(3840, {makeBeat(0, 3840, 3840, {{6, 3}})}));
    return track;
}

TEST_F(FretboardTest, NoteLayersFollowTheMode)
{
    const zoza::Track track = layered();
    // At tick 1000 no beat starts, so the cursor lights nothing, while during playback the beat
    // from 960 to 1920 still sounds. Turning showBeat off empties the beat layer and leaves the
    // context. The beat after 1920 is found across the bar line, at 3840. Tick 7680 is the end of
    // the last bar and already belongs to no bar.
    const struct {
        long long tick;
        int mode;
        bool sounding;
        bool showBeat;
        Positions beat;
        Positions context;
    } cases[] = {
        {0, highlightBeat, false, true, {{1, 0}, {2, 1}}, {}},
        {1000, highlightBeat, false, true, {}, {}},
        {1000, highlightBeat, true, true, {{3, 2}}, {}},
        {960, highlightBeatAndBar, false, true, {{3, 2}}, {{1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {960, highlightBeatAndBar, false, false, {}, {{1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {1920, highlightBeatAndNext, false, true, {{4, 2}}, {{6, 3}}},
        {7680, highlightBeatAndBar, false, true, {}, {}},
    };
    for (const auto& c : cases) {
        board.setNotes(track, c.tick, c.mode, 0, 0, c.sounding, c.showBeat, 0);
        EXPECT_EQ(board.beatPositions, c.beat) << c.tick << " mode " << c.mode;
        EXPECT_EQ(board.contextPositions, c.context) << c.tick << " mode " << c.mode;
        EXPECT_TRUE(board.scalePitches.empty());
    }

    // A drum track keeps every layer empty.
    zoza::Track drums = track;
    drums.isPercussionTrack = true;
    // The same tick and notes light up on a guitar track, so the drum flag alone has to empty the
    // layers.
    board.setNotes(drums, 0, highlightBeatAndBar, 0, 0, false, true, 0);
    EXPECT_TRUE(board.beatPositions.empty());
    EXPECT_TRUE(board.contextPositions.empty());
}

TEST_F(FretboardTest, PillsArePaintedOnTheirPositions)
{
    // Fret 5 of string 1 bright, fret 7 of string 3 dim, the open string 6
    // over the nut bright.
    board.beatPositions = {{1, 5}, {6, 0}};
    // Fret 5 of string 1 is in both layers. It is expected bright below, so the beat layer has to
    // win over the context.
    board.contextPositions = {{3, 7}, {1, 5}};
    const QImage image = board.grab().toImage();
    // The pill reaches 9 px to each side of its centre, so this samples 2.5 px inside its left
    // end.
    auto pillEdge = [&](double x, int string) {
        // Just inside the left end of an 18 px pill, clear of its label.
        return image.pixelColor(int(x - 9 + 2.5), int(board.stringY(string)));
    };
    const QColor bright = pillEdge(centre(5), 1);
    EXPECT_NEAR(bright.red(), 231, 12);
    EXPECT_LT(bright.green(), 40);
    // The open string's pill is centred at x = 10, in the middle of the 20 px left of the nut.
    const QColor open = pillEdge(10, 6);
    EXPECT_NEAR(open.red(), 231, 12);
    const QColor dim = pillEdge(centre(7), 3);
    EXPECT_NEAR(dim.red(), 135, 12);
    EXPECT_NEAR(dim.green(), 38, 12);
    // No pill: the string itself, grey.
    const QColor bare = pillEdge(centre(9), 2);
    // Grey has nearly equal red and green, while the bright pill differs by well over 150 and the
    // dim one by about 97, so 60 separates them.
    EXPECT_LT(std::abs(bare.red() - bare.green()), 60);

    // On a drum track nothing is marked.
    board.track.isPercussionTrack = true;
    const QImage drums = board.grab().toImage();
    // The position sets are still filled here, so it is the painting that has to leave them out on
    // a drum track.
    const QColor none = drums.pixelColor(int(centre(5) - 9 + 2.5), int(board.stringY(1)));
    EXPECT_LT(std::abs(none.red() - none.green()), 60);
}

TEST_F(FretboardTest, ScaleLayerMarksEveryPositionOfTheScale)
{
    zoza::Track track = layered();
    // No scale lights nothing; a library scale lights its pitches, the
    // beat layer staying as it is.
    board.setNotes(track, 0, highlightBeatAndScale, 0, -1, false, true, 2);
    // Scale index -1 means no scale. The transposition is stored all the same.
    EXPECT_TRUE(board.scalePitches.empty());
    EXPECT_EQ(board.transposition, 2);
    board.setNotes(track, 0, highlightBeatAndScale, 0, 0, false, true, 2);
    EXPECT_FALSE(board.scalePitches.empty());
    EXPECT_EQ(board.beatPositions, (Positions{{1, 0}, {2, 1}}));
}

} // namespace
