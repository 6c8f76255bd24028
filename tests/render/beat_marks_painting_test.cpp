// The marks the bar pass draws per beat besides its notes: beat texts and
// chords, accents, the tap sign and letters, legato arcs and slide lines,
// effect marks, grace notes and bar markers; exact placements on a
// recording device.

#include "painting_fixture.h"

#include "document_access.h"
#include "glyph_paths.h"
#include "layout_rules.h"
#include "score_page_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace paintfix;
using paintrec::Item;
using zoza::Beat;
using zoza::Note;
using zoza::Json;

namespace {

class BeatMarks : public ::testing::Test
{
protected:
    void SetUp() override { ensureGuiApp(); }

    // A one-bar score (two with `bars`) whose first bar holds `beats`.
    std::unique_ptr<ScorePage> view(std::vector<Beat> beats, bool notation = true, bool tablature = true,
                                    int bars = 1, std::function<void(zoza::Score&)> edit = {})
    {
        auto score = layoutfix::score(bars);
        Json& settings =
            score->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::notation] = notation;
        settings[zoza::doc::trackSettings::tablature] = tablature;
        score->tracks[0].bars[0].beats = std::move(beats);
        if (edit)
            edit(*score);
        layoutfix::fillWithRests(*score);
        auto v = laidOut(score);
        v->printing = true; // no snapping of shapes to device pixels
        return v;
    }
    double beatX(const ScorePage& v, int onset, int bar = 0) const
    {
        const zoza::BarLayout& layout = v.systemBars[0][size_t(bar)];
        return v.systemLeft + layout.x + std::next(layout.onsetX.begin(), onset)->second;
    }
    double stringY(const ScorePage& v, int string) const
    {
        return v.systems[0].tabTop + (string - 1) * v.tabLineGap;
    }
    // Filled shapes without a pen (tie arcs, glyphs) whose box spans [x1, x2].
    static std::vector<Item> arcsBetween(const paintrec::Device& device, double x1, double x2)
    {
        return device.select([&](const Item& i) {
            return i.kind == Item::Path && i.pen.style() == Qt::NoPen && near(i.rect.left(), x1, 0.05) &&
                   near(i.rect.right(), x2, 0.05);
        });
    }
};

Note hammered(int string, int fret)
{
    Note n = note(string, fret);
    n.hammer = true;
    return n;
}

} // namespace

TEST_F(BeatMarks, AccentsBeyondTheOutermostHeadAndTheHeavyOneWins)
{
    Note plain = pitch(64);
    plain.accentuatedNote = true;
    Note heavy = note(2, 1);
    heavy.heavyAccentuatedNote = true;
    auto v = view({beat(960, 4, {plain}), beat(1920, 4, {plain, heavy})}, true, false);
    const auto device = record(*v);
    const QPainterPath plainShape = zoza::glyphPath(v->musicFontFamily, QString(QChar(0x3e)), 40);
    const QPainterPath heavyShape = zoza::glyphPath(v->musicFontFamily, QString(QChar(0x7f)), 40);
    const auto plains = shapesLike(*device, plainShape);
    const auto heavies = shapesLike(*device, heavyShape);
    ASSERT_EQ(plains.size(), 1u);
    ASSERT_EQ(heavies.size(), 1u);
    EXPECT_NEAR(plains[0].rect.center().x(), beatX(*v, 0), 1e-6);
    EXPECT_NEAR(heavies[0].rect.center().x(), beatX(*v, 1), 1e-6);

    // E5 on the top space has its stem down: the accent sits 12 px above the head.
    const auto& stems = v->barNotation(v->score->tracks[0], v->score->tracks[0].bars[0], v->systemBars[0][0])->stems;
    const bool up = stems.at(&v->score->tracks[0].bars[0].beats[0]).up;
    const double headY = v->systems[0].staffTop +
                         zoza::layout::noteStaffY(v->score->tracks[0], plain, 0, v->staffLineGap);
    EXPECT_NEAR(plains[0].rect.center().y(), headY + (up ? 12 : -12), 1e-6);
}

TEST_F(BeatMarks, TapSignWithNotationAloneAndTheLetterWithTheTablature)
{
    Beat tap = beat(960, 4, {note(1, 5)});
    tap.slapEffect = zoza::SlapEffect::Tapping;
    Beat slap = beat(1920, 4, {note(6, 0)});
    slap.slapEffect = zoza::SlapEffect::Slap;
    for (bool tablature : {false, true}) {
        auto v = view({tap, slap}, true, tablature);
        const auto device = record(*v);
        const double x = beatX(*v, 0);
        const auto plus = device->select([&](const Item& i) {
            return i.kind == Item::Line && near(i.pen.widthF(), 0.8) && near(i.rect.center().x(), x) &&
                   (near(i.rect.width(), 4.6) || near(i.rect.height(), 4.6));
        });
        EXPECT_EQ(plus.size(), 2u) << tablature;
        EXPECT_EQ(texts(*device, "T").size(), tablature ? 1u : 0u);
        const auto s = texts(*device, "S");
        ASSERT_EQ(s.size(), 1u);
        if (tablature)
            EXPECT_NEAR(s[0].point.y(), v->systems[0].tabTop - 10, 1e-6);
        EXPECT_TRUE(s[0].font.bold());
    }
}

TEST_F(BeatMarks, HammerOnJoinsTheNextNoteOnItsStringAndARestEndsTheSearch)
{
    // Beat 0 hammers on string 1; beat 1 plays only string 2 and is passed over.
    auto v = view({beat(960, 4, {hammered(1, 5)}), beat(1920, 4, {note(2, 3)}), beat(2880, 4, {note(1, 7)}),
                   beat(3840, 4, {note(3, 1)})},
                  false, true);
    const auto device = record(*v);
    const double y = stringY(*v, 1) - 5;
    const auto arcs = arcsBetween(*device, beatX(*v, 0) + 3, beatX(*v, 2) - 3);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].rect.bottom(), y, 0.05); // bows upwards from the line 5 px above the string

    auto blocked = view({beat(960, 4, {hammered(1, 5)}), beat(1920, 4), beat(2880, 4, {note(1, 7)}),
                         beat(3840, 4, {note(3, 1)})},
                        false, true);
    const auto none = record(*blocked)->select([&](const Item& i) {
        return i.kind == Item::Path && i.pen.style() == Qt::NoPen && near(i.rect.left(), beatX(*blocked, 0) + 3, 0.05);
    });
    EXPECT_TRUE(none.empty());
}

TEST_F(BeatMarks, HammerOnFromTheLastBeatOfASystemEndsAtTheBarEdge)
{
    auto v = view({beat(960, 1, {hammered(1, 5)})}, false, true, 2, [](zoza::Score& s) {
        s.tracks[0].bars[0].lineBreak = zoza::LineBreak::Break; // the bar ends its system
        s.tracks[0].bars[1].beats = {beat(4800, 1, {note(1, 7)})};
    });
    ASSERT_EQ(v->systems.size(), 2u);
    const zoza::BarLayout& layout = v->systemBars[0][0];
    const double edge = v->systemLeft + layout.x + layout.width;
    EXPECT_EQ(arcsBetween(*record(*v), beatX(*v, 0) + 3, edge + 1).size(), 1u);
}

TEST_F(BeatMarks, TablatureSlideLinesRiseFallOrStayLevel)
{
    struct Case
    {
        int from;
        int to;
        double slope;
    };
    for (const Case& c : {Case{5, 7, -0.42}, Case{7, 5, 0.42}, Case{5, 5, 0.0}}) {
        Note slide = note(1, c.from);
        slide.slides = {zoza::SlideType::Shift};
        auto v = view({beat(960, 2, {slide}), beat(2880, 2, {note(1, c.to)})}, false, true);
        const double x1 = beatX(*v, 0);
        const double x2 = beatX(*v, 1);
        const double y = stringY(*v, 1);
        const auto lines = record(*v)->select([&](const Item& i) {
            return i.kind == Item::Line && near(i.pen.widthF(), 1.0) && i.rect.left() > x1 && i.rect.right() < x2 &&
                   std::abs(i.rect.center().y() - y) < 0.5;
        });
        ASSERT_EQ(lines.size(), 1u) << c.from << "->" << c.to;
        const QLineF line = lines[0].line;
        EXPECT_NEAR((line.y2() - line.y1()) / (line.x2() - line.x1()), c.slope, 1e-9);
        EXPECT_NEAR(line.center().x(), (x1 + x2) / 2, 2); // through the midpoint, up to the fret widths
    }
}

TEST_F(BeatMarks, ChordDiagramInTheSystemOrItsNameAsText)
{
    struct Case
    {
        bool inScore;
        bool below;
        bool diagram;
        bool nameText;
    };
    const Json chordObject = pagefix::chord("Am7", {0, 1, 0, 2, 0, -1});
    for (const Case& c : {Case{true, false, true, false}, Case{true, true, true, false},
                          Case{false, true, false, true}, Case{false, false, false, false}}) {
        Beat b = beat(960, 1, {note(1, 0)});
        b.chordName = "Am7";
        b.chord = chordObject;
        auto score = layoutfix::score(1);
        Json& settings =
            score->document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::diagramsInScore] = c.inScore;
        settings[zoza::doc::trackSettings::diagramsAreBelow] = c.below;
        score->tracks[0].bars[0].beats = {b};
        auto v = laidOut(score);
        const auto device = record(*v);
        // The diagram's frame: its open-string circles or fret grid lie within 30 px of the beat.
        const double x = beatX(*v, 0);
        const auto grid = device->select([&](const Item& i) {
            return i.kind == Item::Line && std::abs(i.rect.center().x() - x) < 20 && i.rect.bottom() < v->systems[0].staffTop;
        });
        EXPECT_EQ(!grid.empty(), c.diagram) << c.inScore << c.below;
        // The name appears as text by the beat (the diagram's own name counts
        // too; the list at the top of the page lies elsewhere).
        const auto names = device->select(
            [&](const Item& i) { return i.kind == Item::Text && i.text == "Am7" && std::abs(i.point.x() - x) < 30; });
        EXPECT_EQ(!names.empty(), c.nameText || (c.diagram && c.below)) << c.inScore << c.below;
    }
}

TEST_F(BeatMarks, BeatTextLinesAndTheRowComingDownInAQuietBar)
{
    Beat b = beat(960, 4, {pitch(71)}); // B4 on the middle line
    b.text = "one\ntwo";
    auto v = view({b}, true, true, 2, [](zoza::Score& s) {
        Beat busy = beat(4800, 4, {note(1, 0)});
        busy.text = "x";
        busy.notes[0].palmMute = true;
        s.tracks[0].bars[1].beats = {busy};
    });
    const auto device = record(*v);
    const auto one = texts(*device, "one");
    const auto two = texts(*device, "two");
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NEAR(one[0].point.x(), beatX(*v, 0) - 3, 0.05);
    EXPECT_NEAR(two[0].point.y() - one[0].point.y(), 1.1 * 2.7 * 96 / 25.4, 1e-3);
    // The quiet bar brings its text down, never above the system's row; the
    // palm-muted bar keeps the system's row.
    const auto x = texts(*device, "x");
    ASSERT_EQ(x.size(), 1u);
    const double ascent = QFontMetricsF(x[0].font).ascent();
    EXPECT_NEAR(x[0].point.y() - ascent, v->systems[0].beatTextLine, 1e-6);
    EXPECT_GT(one[0].point.y() - ascent, v->systems[0].beatTextLine);
}

TEST_F(BeatMarks, WahTextsAndPedalMarks)
{
    struct Case
    {
        bool display;
        int value;
        const char* text; // null: none
        bool circle;
    };
    const Case cases[] = {{false, -2, "Wah-wah off", false}, {true, -2, "Wah-wah off", false},
                          {true, 50, "Wah-wah on", true},    {false, 51, nullptr, false},
                          {false, -1, nullptr, false}};
    for (const Case& c : cases) {
        Beat b = beat(960, 4, {note(1, 0)});
        b.wahDisplay = c.display;
        b.wahValue = c.value;
        auto v = view({b});
        const auto device = record(*v);
        const bool on = !texts(*device, "Wah-wah on").empty();
        const bool off = !texts(*device, "Wah-wah off").empty();
        EXPECT_EQ(on || off, c.text != nullptr) << c.value;
        if (c.text)
            EXPECT_FALSE(texts(*device, c.text).empty()) << c.value;
        const auto circles = device->select([&](const Item& i) {
            return i.kind == Item::Ellipse && near(i.rect.width(), 5) && near(i.rect.center().x(), beatX(*v, 0));
        });
        EXPECT_EQ(!circles.empty(), c.circle) << c.value;
    }
}

TEST_F(BeatMarks, FingeringLettersAndStrumArrows)
{
    Note left = note(2, 3);
    left.leftHandFinger = 2;
    Note right = note(3, 0);
    right.rightHandFinger = 4;
    Note none = note(4, 0);
    none.leftHandFinger = -1;
    Beat b = beat(960, 4, {left, right, none});
    Beat strum = beat(1920, 4, {note(3, 2)});
    strum.strokeDirection = zoza::StrokeDirection::Up;
    auto v = view({b, strum}, false, true);
    const auto device = record(*v);
    const double bottom = stringY(*v, 6);
    const auto two = texts(*device, "2");
    const auto c = texts(*device, "C");
    ASSERT_FALSE(two.empty());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_LT(std::abs(c[0].point.y() - two.back().point.y() - 12), 1e-6); // the right hand comes next
    EXPECT_TRUE(std::any_of(two.begin(), two.end(), [&](const Item& i) { return i.point.y() > bottom; }));

    // A strum over one string passes it by 10 px at each end.
    const double x = beatX(*v, 1) - 7.5;
    const auto shaft = device->select([&](const Item& i) {
        return i.kind == Item::Line && near(i.line.x1(), x) && near(i.line.x2(), x) && near(i.pen.widthF(), 0.8);
    });
    ASSERT_EQ(shaft.size(), 1u);
    EXPECT_NEAR(shaft[0].rect.top(), stringY(*v, 3) - 10, 1e-6);
    EXPECT_NEAR(shaft[0].rect.bottom(), stringY(*v, 3) + 10 - 3, 1e-6); // the head's 3 px are a triangle
}

TEST_F(BeatMarks, GraceNoteSlashOnlyBeforeTheBeat)
{
    for (bool onBeat : {false, true}) {
        Note main = note(1, 5);
        main.grace = zoza::Grace{3, 100, 32, zoza::GraceTransition::Slide, false, onBeat};
        auto v = view({beat(960, 4, {main})}, true, false);
        const auto device = record(*v);
        const double gx = beatX(*v, 0) - 12;
        const auto slashes = device->select([&](const Item& i) {
            return i.kind == Item::Line && near(i.pen.widthF(), 0.65) && i.line.dy() != 0 && i.line.dx() != 0 &&
                   near(std::abs(i.line.dx()), 9) && i.rect.left() > gx - 6 && i.rect.right() < gx + 12;
        });
        EXPECT_EQ(slashes.size(), onBeat ? 0u : 1u) << onBeat;
        // The slide into the main note.
        const auto slide = device->select([&](const Item& i) {
            return i.kind == Item::Line && near(i.line.x1(), gx + 5) && near(i.line.x2(), beatX(*v, 0) - 5);
        });
        EXPECT_EQ(slide.size(), 1u);
    }
}

TEST_F(BeatMarks, MarkerTitleAboveTheBar)
{
    auto v = view({beat(960, 4, {note(1, 0)})}, true, true, 1,
                  [](zoza::Score& s) { s.tracks[0].bars[0].markerTitle = "Verse"; });
    const auto found = texts(*record(*v), "Verse");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].point.x(), v->systemLeft + v->systemBars[0][0].x, 1e-6);
    EXPECT_LT(found[0].point.y(), v->systems[0].staffTop);
    EXPECT_GE(found[0].point.y(), v->systems[0].markerLine);
    EXPECT_TRUE(found[0].font.bold());
}

TEST_F(BeatMarks, WithoutTablatureBendsStackAboveTheBeatsOtherEffectMarks)
{
    Note bent = note(2, 5);
    bent.bend = {{0, 0}, {6, 4}, {12, 4}};
    double labelY[2] = {};
    for (bool stroke : {false, true}) {
        Beat b = beat(960, 4, {bent});
        if (stroke)
            b.pickStroke = zoza::StrokeDirection::Down;
        auto v = view({b}, true, false);
        const auto full = texts(*record(*v), QStringLiteral("full"));
        ASSERT_EQ(full.size(), 1u) << stroke;
        // Over the staff: the first system grows to stand clear under the
        // song's tempo mark.
        labelY[stroke] = full[0].point.y() - v->systems[0].staffTop;
    }
    EXPECT_NEAR(labelY[0] - labelY[1], 12, 1e-6); // the pick stroke's share of the lane
}

TEST_F(BeatMarks, ATieIntoTheNextSystemKeepsRoomAboveItsHead)
{
    // A high note with its stem down and a beat text in the last bar of a
    // system whose first bar reaches far higher; the next system may start
    // with a tie on the note's string.
    double rowY[2] = {}; // below the staff top
    for (bool tied : {false, true}) {
        auto v = view({beat(960, 1, {pitch(88)})}, true, false, 3, [&](zoza::Score& s) {
            Beat held = beat(4800, 1, {pitch(76)});
            held.text = "held";
            s.tracks[0].bars[1].beats = {held};
            s.tracks[0].bars[1].lineBreak = zoza::LineBreak::Break;
            Note next = pitch(76);
            if (tied)
                next.type = zoza::NoteType::Tied;
            s.tracks[0].bars[2].beats = {beat(8640, 1, {next})};
        });
        ASSERT_EQ(v->systems.size(), 2u);
        ASSERT_EQ(v->systemBars[0].size(), 2u);
        const auto& bar = v->score->tracks[0].bars[1];
        ASSERT_FALSE(v->barNotation(v->score->tracks[0], bar, v->systemBars[0][1])->stems.at(&bar.beats[0]).up);
        const auto text = texts(*record(*v), QStringLiteral("held"));
        ASSERT_EQ(text.size(), 1u);
        rowY[tied] = text[0].point.y() - v->systems[0].staffTop;
        EXPECT_GT(rowY[tied], v->systems[0].beatTextLine - v->systems[0].staffTop) << "the row came down";
    }
    EXPECT_LT(rowY[1], rowY[0]);
}

// Texts of a megabyte, as a file may carry (a beat's free text of many
// lines, a chord name and a section title of one): the page measures and
// draws no more of them than it can hold. No drawn line is longer than the
// page is wide in pixels, nor are there more lines than it is high, and the
// system keeps its rows above the staff within a page.
TEST_F(BeatMarks, TextsOfAMegabyteAreDrawnNoFurtherThanThePageHolds)
{
    std::string lines;
    while (lines.size() < (1u << 20))
        lines += std::string(50, 'a') + '\n';
    Beat b = beat(960, 4, {note(1, 0)});
    b.text = lines;
    b.chordName = std::string(1u << 20, 'c');
    b.chord = pagefix::chord("C", {0, 1, 0, 2, 3, -1});
    auto v = view({b}, true, true, 1, [](zoza::Score& s) {
        s.tracks[0].bars[0].markerTitle = std::string(1u << 20, 'm');
        Json& settings =
            s.document[zoza::doc::document::song][zoza::doc::song::tracks][0][zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::diagramsInScore] = false;
        settings[zoza::doc::trackSettings::diagramsAreBelow] = true;
    });
    // The page that holds the system's staff holds its text rows too.
    const zoza::SystemLayout& system = v->systems[0];
    const auto page = std::find_if(v->pages.begin(), v->pages.end(), [&](const QRectF& p) {
        return p.top() <= system.staffTop && system.staffTop < p.bottom();
    });
    ASSERT_NE(page, v->pages.end());
    EXPECT_GE(system.markerLine, page->top());
    EXPECT_GE(system.beatTextLine, page->top());
    const auto device = record(*v, *page);
    qsizetype letters[3] = {0, 0, 0};
    qsizetype textLines = 0;
    for (const Item& item : device->select([](const Item& i) { return i.kind == Item::Text; })) {
        const QStringList itemLines = item.text.split(QLatin1Char('\n'));
        for (const QString& line : itemLines)
            EXPECT_LE(line.size(), page->width());
        for (int k = 0; k < 3; ++k)
            letters[k] += item.text.count(QLatin1Char("acm"[k]));
        if (item.text.startsWith(QLatin1Char('a')))
            textLines += itemLines.size();
    }
    // Each of the three is drawn, and the free text no further than a page.
    for (qsizetype drawn : letters)
        EXPECT_GT(drawn, 0);
    EXPECT_LE(textLines, page->height());
}
