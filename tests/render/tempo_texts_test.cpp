// Tempo marks, "accel." / "rall." runs and mix-table markers placed on the
// laid-out systems.

#include "page_layout_fixture.h"
#include "painting_fixture.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace tempo_texts_test {

using namespace layoutfix;
using zoza::Json;
using zoza::ScorePageLayout;

namespace {

Json tempoChange(int bpm, int duration)
{
    return {{"tempo", {{"value", bpm}, {"duration", duration}, {"tempoName", ""}, {"hideTempo", false}}}};
}

// Whole rests in bars of two per system.
std::shared_ptr<zoza::Score> pairedBars(int bars, int tracks = 1)
{
    auto s = score(bars, tracks);
    fillWithRests(*s);
    for (auto& t : s->tracks)
        for (size_t b = 1; b < t.bars.size(); b += 2)
            t.bars[b].lineBreak = zoza::LineBreak::Break;
    return s;
}

zoza::Json& changeAt(zoza::Score& s, int track, int bar)
{
    return s.tracks[size_t(track)].bars[size_t(bar)].beats[0].mixTableChange;
}

// A tempo change and a volume change on every beat of every track, the
// beats `durationValue` notes: the marks crowd each other.
std::shared_ptr<zoza::Score> changesOnEveryBeat(int bars, int tracks, int durationValue)
{
    auto s = score(bars, tracks);
    int bpm = 60;
    for (zoza::Track& t : s->tracks)
        for (size_t b = 0; b < t.bars.size(); ++b) {
            zoza::Bar& bar = t.bars[b];
            if (b % 2 == 1)
                bar.lineBreak = zoza::LineBreak::Break;
            for (int start = bar.start; start < bar.start + bar.length;
                 start += zoza::ticksPerWhole / durationValue) {
                bar.beats.push_back(beat(start, durationValue, {note(1, 0)}));
                bar.beats.back().mixTableChange = tempoChange(bpm, 0);
                bar.beats.back().mixTableChange["volume"] = {{"value", 8}, {"duration", 0}};
                bpm = bpm % 200 + 7;
            }
        }
    return s;
}

// x of a beat's onset on a system.
double onsetOn(const ScorePageLayout& page, size_t system, int tick)
{
    for (const zoza::BarLayout& layout : page.systemBars[system])
        if (const auto at = layout.onsetX.find(tick); at != layout.onsetX.end())
            return page.systemLeft + layout.x + at->second;
    ADD_FAILURE() << "no onset at " << tick;
    return 0;
}

size_t systemOf(const ScorePageLayout& page, QPointF point)
{
    for (size_t i = 0; i < page.systems.size(); ++i)
        if (point.y() >= page.systems[i].top && point.y() < page.systems[i].bottom)
            return i;
    ADD_FAILURE() << "no system at " << point.y();
    return 0;
}

} // namespace

TEST(TempoTexts, PlainTempoMarksSitAboveTheirBeat)
{
    auto s = pairedBars(4);
    changeAt(*s, 0, 2) = tempoChange(90, 0);
    ScorePageLayout page;
    showScore(page, s);
    ASSERT_EQ(page.systems.size(), 2u);
    ASSERT_EQ(page.tempoMarks.size(), 1u);
    const zoza::TempoMark& mark = page.tempoMarks[0];
    const zoza::BarLayout& layout = page.systemBars[1][0];
    EXPECT_EQ(mark.bpm, 90);
    EXPECT_EQ(mark.tick, s->tracks[0].bars[2].start);
    EXPECT_DOUBLE_EQ(mark.pos.x(), page.systemLeft + layout.x + layout.onsetX.at(mark.tick) - 3);
    EXPECT_DOUBLE_EQ(mark.pos.y(), page.systems[1].tempoLine);
    EXPECT_TRUE(page.tempoTextRuns.empty());
    // The page's automation and timing follow the score.
    EXPECT_FALSE(page.automationDirty || page.timingDirty);
    EXPECT_DOUBLE_EQ(page.tempoLane.valueAt(mark.tick), 90);
    EXPECT_EQ(page.timing.segments.size(), 4u);
}

TEST(TempoTexts, GradualChangesRunAcrossSystemsAndCloseWithAMark)
{
    struct Case {
        const char* name;
        int bpm;
        const char* text; // null: no run
    } cases[] = {{"same tempo", 120, nullptr}, {"slower", 60, "rall."}, {"faster", 180, "accel."}};
    for (const Case& c : cases) {
        auto s = pairedBars(8);
        changeAt(*s, 0, 0) = tempoChange(c.bpm, 20); // to the start of bar 5, in the third system
        ScorePageLayout page;
        showScore(page, s);
        if (!c.text) {
            // No change of tempo: no run, and a plain mark where the change starts.
            EXPECT_TRUE(page.tempoTextRuns.empty()) << c.name;
            ASSERT_EQ(page.tempoMarks.size(), 1u);
            EXPECT_EQ(page.tempoMarks[0].tick, s->tracks[0].bars[0].start);
            continue;
        }
        ASSERT_EQ(page.tempoTextRuns.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            const zoza::TempoTextRun& run = page.tempoTextRuns[i];
            EXPECT_EQ(run.text, QString::fromLatin1(c.text));
            EXPECT_EQ(run.startsHere, i == 0);
            EXPECT_DOUBLE_EQ(run.from.y(), page.systems[i].tempoLine + 23);
            EXPECT_LT(run.from.x(), run.to.x());
        }
        // The only mark closes the change (its start has none): in the last
        // system, after the run, at the ramp's last tick.
        ASSERT_EQ(page.tempoMarks.size(), 1u);
        const zoza::TempoMark& closing = page.tempoMarks[0];
        EXPECT_EQ(closing.bpm, c.bpm);
        EXPECT_EQ(closing.tick, s->tracks[0].bars[5].start - 1);
        EXPECT_DOUBLE_EQ(page.tempoTextRuns[2].to.x(), closing.pos.x() - 4);
        EXPECT_LT(closing.pos.y(), page.systems[2].tempoLine + 23);
    }

    // Cut short by the next tempo change: no closing mark, the next change its own.
    auto s = pairedBars(8);
    changeAt(*s, 0, 0) = tempoChange(60, 20);
    changeAt(*s, 0, 3) = tempoChange(100, 0);
    ScorePageLayout page;
    showScore(page, s);
    ASSERT_EQ(page.tempoTextRuns.size(), 2u);
    ASSERT_EQ(page.tempoMarks.size(), 1u);
    EXPECT_EQ(page.tempoMarks[0].bpm, 100);
    EXPECT_EQ(page.tempoMarks[0].tick, s->tracks[0].bars[3].start);
}

TEST(TempoTexts, MixTableMarkersOfTheTrackAndOfChangesForEveryTrack)
{
    auto s = pairedBars(2, 2);
    // Two changes at one tick on track 0 (both voices), a volume change and
    // a tempo change on track 1.
    zoza::Bar& own = s->tracks[0].bars[0];
    own.beats.push_back(beat(own.start, 1, {}, 1));
    own.beats[0].mixTableChange = {{"volume", {{"value", 10}, {"duration", 0}}}};
    own.beats[1].mixTableChange = {{"balance", {{"value", 4}, {"duration", 0}}}};
    changeAt(*s, 1, 0) = {{"volume", {{"value", 12}, {"duration", 0}, {"allTracks", false}}}};
    changeAt(*s, 1, 1) = tempoChange(100, 0);

    ScorePageLayout page;
    showScore(page, s);
    ASSERT_EQ(page.mixMarkers.size(), 3u);
    const zoza::MixTableMarker& first = page.mixMarkers[0];
    const zoza::MixTableMarker& second = page.mixMarkers[1];
    EXPECT_EQ(first.track, 0);
    EXPECT_EQ(second.track, 0);
    EXPECT_EQ(second.voice, 1);
    EXPECT_DOUBLE_EQ(second.rect.x() - first.rect.x(), 18);
    EXPECT_EQ(first.rect.size(), QSizeF(14, 14));
    EXPECT_DOUBLE_EQ(first.rect.y(), page.systems[0].mixTableLine);
    EXPECT_EQ(first.text, QStringLiteral("Track 1"));
    EXPECT_FALSE(first.fromOtherTrack);
    const zoza::MixTableMarker& tempo = page.mixMarkers[2];
    EXPECT_EQ(tempo.track, 1);
    EXPECT_EQ(tempo.bar, 1);
    EXPECT_TRUE(tempo.fromOtherTrack);
    EXPECT_EQ(tempo.text, QStringLiteral("Track 2"));

    // A volume change for every track shows too.
    changeAt(*s, 1, 0)["volume"]["allTracks"] = true;
    ScorePageLayout all;
    showScore(all, s);
    EXPECT_EQ(all.mixMarkers.size(), 4u);
}

// Tempo marks and mix-table markers of one system never overlap, however
// close their beats: a mark moves right, or to a further row, and stays by
// its beat and within the room of its system; a mark by the system's end
// stands back within it.
TEST(TempoTexts, CrowdedMarksNeitherOverlapNorLeaveTheirBeat)
{
    struct Case {
        const char* name;
        int durationValue;
        bool multitrack;
    } cases[] = {{"quarters", 4, false},
                 {"eighths", 8, false},
                 {"sixteenths", 16, false},
                 {"eighths, two tracks", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = changesOnEveryBeat(4, c.multitrack ? 2 : 1, c.durationValue);
        ScorePageLayout page;
        page.multitrack = c.multitrack;
        showScore(page, s);
        const size_t beats = size_t(4 * c.durationValue);
        ASSERT_EQ(page.tempoMarks.size(), beats * page.systems.size() / 2);
        const double right = page.systemLeft + page.widestSystem;

        std::vector<std::pair<size_t, QRectF>> tempo;
        for (const zoza::TempoMark& mark : page.tempoMarks) {
            const QRectF rect = page.tempoMarkRect(mark);
            const size_t i = systemOf(page, rect.topLeft());
            const double natural = onsetOn(page, i, mark.tick) - 3;
            // Moved right by at most its width, within the system's width;
            // by its end, left as far as it must.
            if (natural + rect.width() + 3 <= right) {
                EXPECT_GE(rect.left(), natural) << mark.tick;
            } else {
                EXPECT_GE(rect.left(), right - 3 - rect.width() - 1e-9) << mark.tick;
            }
            EXPECT_LE(rect.left(), natural + rect.width()) << mark.tick;
            if (rect.left() != natural) {
                EXPECT_LE(rect.right(), right) << mark.tick;
            }
            // Above the staff, below the rows of the system above it.
            EXPECT_GE(rect.top(), page.systems[i].tempoLine);
            EXPECT_LE(rect.bottom(), page.systems[i].staffTop);
            tempo.emplace_back(i, rect);
        }
        std::vector<std::pair<size_t, QRectF>> markers;
        std::map<std::pair<size_t, int>, int> atTick;
        for (const zoza::MixTableMarker& marker : page.mixMarkers)
            ++atTick[{systemOf(page, marker.rect.topLeft()), marker.tick}];
        std::map<std::pair<size_t, int>, int> placed;
        for (const zoza::MixTableMarker& marker : page.mixMarkers) {
            const size_t i = systemOf(page, marker.rect.topLeft());
            // The markers of a beat stand side by side, 18 units apart; they
            // move together by at most the width they take.
            const int k = placed[{i, marker.tick}]++;
            const double natural = onsetOn(page, i, marker.tick) - 7 + 18 * k;
            EXPECT_GE(marker.rect.left(), natural) << marker.tick;
            EXPECT_LE(marker.rect.left(), natural + 14 + 18 * (atTick[{i, marker.tick}] - 1)) << marker.tick;
            // Between the staves.
            EXPECT_GE(marker.rect.top(), page.systems[i].staffTop + 4 * gap);
            EXPECT_LE(marker.rect.bottom(), page.systems[i].tabTop);
            markers.emplace_back(i, marker.rect);
        }
        EXPECT_EQ(markers.size(), beats * page.systems.size() / 2 * (c.multitrack ? 2 : 1));

        for (const auto* list : {&tempo, &markers})
            for (size_t a = 0; a < list->size(); ++a)
                for (size_t b = a + 1; b < list->size(); ++b)
                    if ((*list)[a].first == (*list)[b].first) {
                        EXPECT_FALSE((*list)[a].second.intersects((*list)[b].second))
                            << (list == &tempo ? "tempo marks " : "markers ") << a << " and " << b;
                    }
    }
}

// Two tempo changes on neighbouring beats stand side by side in one row.
TEST(TempoTexts, NeighbouringTempoChangesShareTheirRow)
{
    auto s = pairedBars(2);
    zoza::Bar& bar = s->tracks[0].bars[0];
    bar.beats.clear();
    for (int k = 0; k < 4; ++k)
        bar.beats.push_back(beat(bar.start + k * 960, 4, {note(1, 0)}));
    bar.beats[1].mixTableChange = tempoChange(70, 0);
    bar.beats[2].mixTableChange = tempoChange(80, 0);
    ScorePageLayout page;
    showScore(page, s);
    ASSERT_EQ(page.tempoMarks.size(), 2u);
    const QRectF first = page.tempoMarkRect(page.tempoMarks[0]);
    const QRectF second = page.tempoMarkRect(page.tempoMarks[1]);
    EXPECT_DOUBLE_EQ(first.left(), onsetOn(page, 0, bar.start + 960) - 3);
    EXPECT_DOUBLE_EQ(second.top(), first.top());
    EXPECT_GE(second.left(), first.right());
}

// A tempo mark on the last beat of a bar reaches over the next bar's line:
// it is lifted clear of that bar's number, as painted, on screen and for
// export; a system whose marks stay off the numbers keeps its height.
TEST(TempoTexts, MarksOnTheLastBeatsOfBarsLeaveTheBarNumbersFree)
{
    const auto quarters = [](std::vector<int> tempoBars) {
        auto s = score(4);
        for (zoza::Bar& bar : s->tracks[0].bars)
            for (int k = 0; k < 4; ++k)
                bar.beats.push_back(beat(bar.start + k * 960, 4, {note(1, 0)}));
        for (int b : tempoBars)
            s->tracks[0].bars[size_t(b)].beats[3].mixTableChange = tempoChange(70 + 10 * b, 0);
        return s;
    };
    for (const bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "export" : "screen");
        auto view = paintfix::laidOut(quarters({1, 2}), offscreen);
        ASSERT_EQ(view->tempoMarks.size(), 2u);
        const auto device = paintfix::record(*view);

        // What the painter drew of the bar numbers and of the marks' texts,
        // each by the box of its font at its baseline.
        const auto painted = [&](const QString& text) {
            const std::vector<paintrec::Item> items = paintfix::texts(*device, text);
            std::vector<QRectF> boxes;
            for (const paintrec::Item& item : items) {
                const QPointF origin = item.transform.inverted().map(item.point);
                boxes.push_back(
                    item.transform.mapRect(QFontMetricsF(item.font).boundingRect(text).translated(origin)));
            }
            return boxes;
        };
        std::vector<QRectF> numbers;
        for (int b = 1; b <= 4; ++b) {
            const std::vector<QRectF> boxes = painted(QString::number(b));
            ASSERT_EQ(boxes.size(), 1u) << "bar number " << b;
            numbers.push_back(boxes[0]);
        }
        for (const zoza::TempoMark& mark : view->tempoMarks) {
            const std::vector<QRectF> texts = painted(QStringLiteral("= %1").arg(mark.bpm));
            ASSERT_EQ(texts.size(), 1u) << mark.bpm;
            for (const QRectF& box : {texts[0], view->tempoMarkRect(mark)})
                for (size_t b = 0; b < numbers.size(); ++b)
                    EXPECT_FALSE(box.intersects(numbers[b])) << "the mark of " << mark.bpm << " over bar number "
                                                             << b + 1;
        }
        // The marks do reach over the next bars' lines: only their height moved.
        EXPECT_GT(view->tempoMarkRect(view->tempoMarks[0]).right(), numbers[2].left());

        // A rall. from the second beat of bar 1 that ends on the last beat of
        // bar 2 closes there with the tempo it reaches, a mark that reaches
        // over bar 3's line: the mark, the run's text and its line are lifted
        // clear of the bar numbers too.
        auto slowing = quarters({});
        slowing->tracks[0].bars[0].beats[1].mixTableChange = tempoChange(60, 6);
        auto run = paintfix::laidOut(slowing, offscreen);
        ASSERT_EQ(run->tempoTextRuns.size(), 1u);
        ASSERT_EQ(run->tempoMarks.size(), 1u);
        const auto runDevice = paintfix::record(*run);
        std::vector<QRectF> runNumbers;
        for (int b = 1; b <= 4; ++b) {
            const std::vector<paintrec::Item> items = paintfix::texts(*runDevice, QString::number(b));
            ASSERT_EQ(items.size(), 1u) << "bar number " << b;
            const paintrec::Item& item = items[0];
            const QPointF origin = item.transform.inverted().map(item.point);
            runNumbers.push_back(item.transform.mapRect(
                QFontMetricsF(item.font).boundingRect(QString::number(b)).translated(origin)));
        }
        std::vector<std::pair<std::string, QRectF>> drawn;
        drawn.emplace_back("the closing mark's box", run->tempoMarkRect(run->tempoMarks[0]));
        for (const paintrec::Item& item : runDevice->select([](const paintrec::Item& item) {
                 return (item.kind == paintrec::Item::Text &&
                         (item.text == QStringLiteral("= 60") || item.text == QStringLiteral("rall."))) ||
                        (item.kind != paintrec::Item::Text && item.pen.style() == Qt::DashLine);
             })) {
            // A line's box has no height: it is the pen's width high.
            QRectF box = item.rect.adjusted(0, -item.pen.widthF() / 2, 0, item.pen.widthF() / 2);
            if (item.kind == paintrec::Item::Text) {
                const QPointF origin = item.transform.inverted().map(item.point);
                box = item.transform.mapRect(
                    QFontMetricsF(item.font).boundingRect(item.text).translated(origin));
            }
            drawn.emplace_back(item.kind == paintrec::Item::Text ? item.text.toStdString() : "the run's line",
                               box);
        }
        ASSERT_EQ(drawn.size(), 4u);
        for (const auto& [what, box] : drawn)
            for (size_t b = 0; b < runNumbers.size(); ++b)
                EXPECT_FALSE(box.intersects(runNumbers[b])) << what << " over bar number " << b + 1;
        EXPECT_GT(run->tempoMarkRect(run->tempoMarks[0]).right(), runNumbers[2].left());
        EXPECT_LT(run->tempoMarkRect(run->tempoMarks[0]).left(), runNumbers[2].right());

        // Marks on the first beats stay where they were, by their bars' lines.
        auto plain = paintfix::laidOut(quarters({}), offscreen);
        auto firstBeats = quarters({});
        for (int b : {1, 2})
            firstBeats->tracks[0].bars[size_t(b)].beats[0].mixTableChange = tempoChange(100, 0);
        auto early = paintfix::laidOut(firstBeats, offscreen);
        auto late = paintfix::laidOut(quarters({1, 2}), offscreen);
        ASSERT_FALSE(plain->systems.empty());
        EXPECT_GT(late->systems[0].staffTop, early->systems[0].staffTop);
        EXPECT_GT(early->systems[0].staffTop, plain->systems[0].staffTop);
    }
}

} // namespace tempo_texts_test
