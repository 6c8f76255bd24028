// Lines that run along a staff over several beats: wavy vibrato lines,
// "P.M." runs, octave signs and "let ring"; placements on a recording
// device.

#include "painting_fixture.h"

#include "document_access.h"
#include "glyph_paths.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace paintfix;
using paintrec::Item;
using zoza::Beat;
using zoza::Json;
using zoza::Note;

namespace {

// Shared steps of these tests: view() builds and lays out a page of a one-track score, the test
// records its painting, and the helpers turn the layout into expected positions to hold the
// recorded shapes against. Expected x values come from the page's own layout, so they follow a
// change in spacing, while offsets such as 16 or 3 are fixed in the tests.
class SystemLines : public ::testing::Test
{
protected:
    // Glyph paths and text need fonts, which Qt offers only once a QGuiApplication exists.
    void SetUp() override { ensureGuiApp(); }

    // The two staff settings are written before the edit runs, so an edit may still override them.
    std::unique_ptr<ScorePage> view(std::function<void(zoza::Score&)> edit, int bars = 1, bool notation = true,
                                    bool tablature = true)
    {
        auto score = layoutfix::score(bars);
        Json& settings =
            score->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::notation] = notation;
        settings[zoza::doc::trackSettings::tablature] = tablature;
        edit(*score);
        // Comes after the edit because the edits assign whole beat lists, which would throw away
        // rests put in earlier.
        layoutfix::fillWithRests(*score);
        auto v = laidOut(score);
        v->printing = true;
        return v;
    }
    // The onset counts the entries of the bar's onset map from 0 and is not a tick; it must be
    // below the map's size, as nothing checks it. The bar counts within its system: in a score
    // broken after its first bar, the second bar is bar 0 of system 1.
    static double beatX(const ScorePage& v, int onset, int bar = 0, int system = 0)
    {
        const zoza::BarLayout& layout = v.systemBars[size_t(system)][size_t(bar)];
        return v.systemLeft + layout.x + std::next(layout.onsetX.begin(), onset)->second;
    }
    // The left edges of the copies of a wave glyph, sorted.
    static std::vector<double> waveCopies(const ScorePage& v, const paintrec::Device& device, bool wide)
    {
        // Note vibrato and beat vibrato share one glyph and differ in size, 24 against 40, so the
        // size alone tells their copies apart.
        const QPainterPath wave = zoza::glyphPath(v.musicFontFamily, QString(QChar(0x5a)), wide ? 40 : 24);
        std::vector<double> lefts;
        for (const Item& item : shapesLike(device, wave))
            lefts.push_back(item.rect.left());
        std::sort(lefts.begin(), lefts.end());
        return lefts;
    }
};

Note vibrato(int string, int fret, bool tied = false)
{
    Note n = note(string, fret);
    n.vibrato = true;
    if (tied)
        n.type = zoza::NoteType::Tied;
    return n;
}

// The flag is a pointer to member, so one helper serves palm mutes and let ring alike.
Note flagged(int string, int fret, bool Note::*flag)
{
    Note n = note(string, fret);
    n.*flag = true;
    return n;
}

} // namespace

TEST_F(SystemLines, VibratoLinesBreakWithoutATieAndCarryOnThroughOne)
{
    for (bool tied : {false, true}) {
        auto v = view([&](zoza::Score& s) {
            // A quarter is 960 ticks and the bar starts at 960, so the second half note falls at
            // 960 + 1920 = 2880.
            s.tracks[0].bars[0].beats = {beat(960, 2, {vibrato(2, 5)}), beat(2880, 2, {vibrato(2, 5, tied)})};
        });
        const auto device = record(*v);
        const auto copies = waveCopies(*v, *device, false);
        // Counts left edges lying on x itself. A line carried on from the first beat has copies
        // around the second one too, but none is expected to begin exactly there.
        const auto startingAt = [&](double x) {
            return std::count_if(copies.begin(), copies.end(), [&](double left) { return near(left, x, 1e-6); });
        };
        // A line on each staff from the first beat; a second pair only
        // where no tie carries the first on.
        EXPECT_EQ(startingAt(beatX(*v, 0)), 2) << tied;
        EXPECT_EQ(startingAt(beatX(*v, 1)), tied ? 0 : 2) << tied;
    }
}

TEST_F(SystemLines, AShortRunShowsOneWaveAndBeatVibratoIsWiderAndLifted)
{
    auto v = view([](zoza::Score& s) {
        // The run lasts a single sixteenth, 240 ticks, since the beat at 1200 has no vibrato; it
        // must still get one copy of the wave. With the tablature alone shown, the copy isn't
        // doubled on a second staff.
        Beat both = beat(960, 16, {vibrato(2, 5)});
        both.vibrato = true;
        s.tracks[0].bars[0].beats = {both, beat(1200, 16, {note(2, 5)})};
    }, 1, false, true);
    const auto device = record(*v);
    const auto narrow = waveCopies(*v, *device, false);
    const auto wide = waveCopies(*v, *device, true);
    ASSERT_EQ(narrow.size(), 1u);
    ASSERT_FALSE(wide.empty());
    const auto items = [&](bool w) {
        return shapesLike(*device, zoza::glyphPath(v->musicFontFamily, QString(QChar(0x5a)), w ? 40 : 24));
    };
    EXPECT_NEAR(items(false)[0].rect.center().y(), v->systems[0].tabTop - 16, 1e-6);
    // The beat's wave is stacked 13 above the note's, 29 above the tablature in all, so the two
    // don't overlap.
    EXPECT_NEAR(items(true)[0].rect.center().y(), v->systems[0].tabTop - 16 - 13, 1e-6);
}

TEST_F(SystemLines, PalmMuteRunsAndTheirPlace)
{
    const Note pm = flagged(5, 3, &Note::palmMute);
    struct Case
    {
        std::vector<Beat> beats;
        bool tablature;
        size_t marks;
        size_t dashes;
    };
    // Dashes are counted per run, not per gap: three muted beats in a row give one mark and one
    // line. With a rest in the middle, each side is a single beat, so there are two marks and no
    // line.
    const Case cases[] = {
        {{beat(960, 4, {pm})}, true, 1, 0},                                                 // single beat: text only
        {{beat(960, 4, {pm}), beat(1920, 4, {pm}), beat(2880, 2, {pm})}, true, 1, 1},        // one run
        {{beat(960, 4, {pm}), beat(1920, 4), beat(2880, 2, {pm})}, true, 2, 0},               // a rest splits it
        {{beat(960, 4, {pm}), beat(1920, 4, {pm})}, false, 1, 1},                            // no tablature
    };
    for (const Case& c : cases) {
        auto v = view([&](zoza::Score& s) { s.tracks[0].bars[0].beats = c.beats; }, 1, true, c.tablature);
        const auto device = record(*v);
        const auto marks = texts(*device, QStringLiteral("P.M."));
        ASSERT_EQ(marks.size(), c.marks) << c.beats.size();
        // Without a tablature to sit above, the mark is measured from the bottom of the system
        // instead.
        const double y = c.tablature ? v->systems[0].tabTop - 10 : v->systemBottom(v->systems[0]) - 8;
        EXPECT_NEAR(marks[0].point.y(), y, 1e-6);
        EXPECT_NEAR(marks[0].point.x(), beatX(*v, 0) - 3, 0.02); // text positions are in 64ths
        // Style and width together pick out the run's line from the other lines recorded.
        const auto dashes = device->select([](const Item& i) {
            return i.kind == Item::Line && i.pen.style() == Qt::DashLine && near(i.pen.widthF(), 0.7);
        });
        EXPECT_EQ(dashes.size(), c.dashes) << c.beats.size();
    }
}

TEST_F(SystemLines, OctaveSignsSplitAtRestsAndAtAChangeOfKind)
{
    // A rest is a beat without notes.
    auto octave = [](int start, zoza::Octave kind, bool rest = false) {
        Beat b = rest ? beat(start, 4) : beat(start, 4, {note(1, 0)});
        b.octave = kind;
        return b;
    };
    using zoza::Octave;
    struct Case
    {
        std::vector<Beat> beats;
        int eightUp;
        int fifteenUp;
    };
    // The rest at 1920 parts two equal signs, giving 2; in the last case the beats adjoin, yet the
    // change of kind starts a new sign, giving one of each.
    const Case cases[] = {
        {{octave(960, Octave::OctaveUp), octave(1920, Octave::OctaveUp)}, 1, 0},
        {{octave(960, Octave::OctaveUp), octave(1920, Octave::None, true), octave(2880, Octave::OctaveUp)}, 2, 0},
        {{octave(960, Octave::OctaveUp), octave(1920, Octave::TwoOctavesUp)}, 1, 1},
    };
    for (const Case& c : cases) {
        auto v = view([&](zoza::Score& s) { s.tracks[0].bars[0].beats = c.beats; });
        const auto device = record(*v);
        const auto signs = [&](char16_t code) {
            return shapesLike(*device, zoza::glyphPath(v->musicFontFamily, QString(QChar(code)), 24)).size();
        };
        EXPECT_EQ(signs(0x75), size_t(c.eightUp));
        EXPECT_EQ(signs(0x77), size_t(c.fifteenUp));
    }
    // An octave down sits below the staff with its hook turned up.
    auto v = view([&](zoza::Score& s) { s.tracks[0].bars[0].beats = {octave(960, Octave::OctaveDown)}; });
    const auto device = record(*v);
    const auto below = shapesLike(*device, zoza::glyphPath(v->musicFontFamily, QString(QChar(0x76)), 24));
    ASSERT_EQ(below.size(), 1u);
    // Four gaps below the staff's top is its fifth and lowest line.
    EXPECT_GT(below[0].rect.center().y(), v->systems[0].staffTop + 4 * v->staffLineGap);
    EXPECT_NEAR(below[0].rect.left(), beatX(*v, 0) - 3, 1e-6);
}

TEST_F(SystemLines, LetRingIsMarkedOncePerBarAndLinesSplitAtTheSystemBreak)
{
    const Note ring = flagged(3, 2, &Note::letRing);
    // The forced break puts each bar in a system of its own. All four beats ring, so two marks
    // show one per bar, not one per beat. The tied note at 4800 continues the vibrato begun at
    // 2880 on the same string and fret, across the break.
    auto v = view([&](zoza::Score& s) {
        s.tracks[0].bars[0].lineBreak = zoza::LineBreak::Break;
        s.tracks[0].bars[0].beats = {beat(960, 2, {ring}), beat(2880, 2, {ring, vibrato(1, 5)})};
        s.tracks[0].bars[1].beats = {beat(4800, 2, {ring, vibrato(1, 5, true)}), beat(6720, 2, {ring})};
    }, 2);
    ASSERT_EQ(v->systems.size(), 2u);
    const auto device = record(*v);
    const auto marks = texts(*device, QStringLiteral("let ring"));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(marks[0].point.y(), v->systems[0].letRingLine, 1e-6);
    EXPECT_NEAR(marks[1].point.y(), v->systems[1].letRingLine, 1e-6);
    EXPECT_NEAR(marks[0].point.x(), beatX(*v, 0) - 4, 0.02); // text positions are in 64ths
    EXPECT_NEAR(marks[1].point.x(), beatX(*v, 0, 0, 1) - 4, 0.02); // text positions are in 64ths

    // The tied vibrato runs up to the end of the first system and starts
    // again at the first beat of the second.
    const QPainterPath wave = zoza::glyphPath(v->musicFontFamily, QString(QChar(0x5a)), 24);
    const zoza::BarLayout& first = v->systemBars[0][0];
    const double firstEnd = v->systemLeft + first.x + first.width;
    std::vector<QRectF> upper;
    std::vector<QRectF> lower;
    // Sorts the waves by system: a centre above the second system's top belongs to the first. Both
    // staves' waves land in the same list, which doesn't matter as only the outermost edges are
    // compared.
    for (const Item& item : shapesLike(*device, wave))
        (item.rect.center().y() < v->systems[1].top ? upper : lower).push_back(item.rect);
    // The iterators below are dereferenced, which an empty list would not allow.
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    const auto byLeft = [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); };
    EXPECT_NEAR(std::min_element(upper.begin(), upper.end(), byLeft)->left(), beatX(*v, 1), 1e-6);
    // An upper bound only: whole copies of the glyph need not end exactly 7 before the bar's end.
    EXPECT_LE(std::max_element(upper.begin(), upper.end(), byLeft)->right(), firstEnd - 7 + 1e-6);
    EXPECT_NEAR(std::min_element(lower.begin(), lower.end(), byLeft)->left(), beatX(*v, 0, 0, 1), 1e-6);
}
