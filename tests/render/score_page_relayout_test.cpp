// The page layout of the score view: page setup, pages and their systems,
// footers, the chord-diagram list, the screen strips and the widget's size.

#include "score_page_fixture.h"

#include "score_font_slots.h"
#include "shown_text.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

using namespace pagefix;
using zoza::SystemLayout;

namespace {

using layoutfix::mm;

class Relayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureGuiApp();
        QStandardPaths::setTestModeEnabled(true);
    }

    // A laid-out page of the document in page view.
    std::unique_ptr<ScorePage> laidOut(Json d, void (*setUp)(ScorePage&) = nullptr)
    {
        auto p = page(compile(std::move(d)));
        if (setUp)
            setUp(*p);
        p->relayout(false);
        return p;
    }
};

Json& pageSetup(Json& d)
{
    return song(d)[doc::song::pageSetup];
}

} // namespace

TEST_F(Relayout, PageSetupIsClampedAndRounded)
{
    Json d = document(1);
    pageSetup(d)[doc::pageSetup::scoreSizeProportion] = 0.3;
    Json& size = pageSetup(d)[doc::pageSetup::pageSize];
    size[doc::point::x] = 10;
    size[doc::point::y] = 297;
    Json& margin = pageSetup(d)[doc::pageSetup::pageMargin];
    margin[doc::padding::left] = -5;
    margin[doc::padding::right] = 7;
    margin[doc::padding::top] = 200;
    margin[doc::padding::bottom] = 0;
    pageSetup(d)[doc::pageSetup::headerAndFooter] = 0;
    auto p = laidOut(d);

    const double f = 7.559055118110237; // proportion 0.5
    EXPECT_EQ(p->scale, 0.5);
    EXPECT_EQ(p->pageHeight, std::round(297 * f));
    EXPECT_EQ(p->leftMargin, 0);
    EXPECT_EQ(p->rightMargin, std::round(4 * f)); // 40 % of the stored 10 mm
    EXPECT_EQ(p->topMargin, std::round(118.8 * f));
    EXPECT_EQ(p->bottomMargin, 10); // no footers: 0 mm, but at least 10

    Json large = document(1);
    pageSetup(large)[doc::pageSetup::scoreSizeProportion] = 2;
    pageSetup(large)[doc::pageSetup::pageSize][doc::point::x] = 10;
    pageSetup(large)[doc::pageSetup::pageMargin][doc::padding::bottom] = 0;
    auto q = laidOut(large);
    EXPECT_EQ(q->scale, 1.5);
    EXPECT_EQ(q->pageWidth, std::round(50 * 2.519685039370079));
    // The page-number footer keeps the bottom margin at its height + 10.
    ASSERT_EQ(q->pageFooters.at(0).size(), 1u);
    EXPECT_EQ(q->pageFooters[0][0].text, "Page 1/1");
    EXPECT_GT(q->pageFooters[0][0].height, 0);
    EXPECT_EQ(q->bottomMargin, q->pageFooters[0][0].height + 10);
}

TEST_F(Relayout, PagesSystemsAndFooters)
{
    Json d = document(40, 1, 8);
    song(d)[doc::song::title] = "Song";
    song(d)[doc::song::copyright] = "Us";
    auto p = laidOut(d);

    ASSERT_GE(p->pages.size(), 2u);
    const size_t count = p->pages.size();
    for (size_t i = 0; i < count; ++i) {
        const QRectF& pageRect = p->pages[i];
        EXPECT_EQ(pageRect.width(), p->pageWidth);
        EXPECT_EQ(pageRect.height(), p->pageHeight);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(pageRect.top(), p->pages[i - 1].bottom() + 10);
        }
        const auto& footers = p->pageFooters[i];
        ASSERT_EQ(footers.size(), i == 0 ? 2u : 1u);
        EXPECT_EQ(footers.back().text, QStringLiteral("Page %1/%2").arg(i + 1).arg(count));
        EXPECT_DOUBLE_EQ(footers.back().y, pageRect.bottom() - p->bottomMargin);
        EXPECT_DOUBLE_EQ(footers.back().x + footers.back().width, p->pageWidth - p->rightMargin);
    }
    EXPECT_EQ(p->pageFooters[0].front().text, "Copyright Us\nAll Rights Reserved - International Copyright Secured");

    // Every system lies on its page above the footers, in page order; only
    // the first system of a page starts at its top margin.
    size_t previousPage = 0;
    for (const SystemLayout& s : p->systems) {
        ASSERT_LT(size_t(s.page), count);
        EXPECT_GE(size_t(s.page), previousPage);
        const QRectF& pageRect = p->pages[size_t(s.page)];
        EXPECT_LE(s.bottom, pageRect.bottom() - p->bottomMargin);
        if (size_t(s.page) != previousPage) {
            EXPECT_DOUBLE_EQ(s.top, pageRect.top() + p->topMargin);
        }
        previousPage = size_t(s.page);
    }
    EXPECT_EQ(previousPage, count - 1);
    // The first system starts 7.1 mm below the header (plus the score text's
    // extra height).
    EXPECT_NEAR(p->systems.front().top, p->headerBottom + 26.834646224975586 + 0.18188934326171768, 1e-9);
    EXPECT_EQ(p->headerItems.size(), 1u);
    EXPECT_NEAR(p->tempoMarkY, p->headerBottom + 9.448819160461426, 1e-9);

    // The widget: zoom x scale plus 12 x zoom around the pages.
    EXPECT_EQ(p->width(), std::lround(p->pageWidth + 24));
    EXPECT_EQ(p->height(), std::lround(p->pages.back().bottom() + 24));
    p->zoom = 2;
    p->relayout(true);
    EXPECT_EQ(p->width(), std::lround(2 * p->pageWidth + 48));
    EXPECT_EQ(p->height(), std::lround(2 * p->pages.back().bottom() + 48));
}

// The screen layouts make no header; back on pages, the header shows the
// song's texts as they are, also when they changed while a screen layout
// was shown, and stands as on a page laid out afresh.
TEST_F(Relayout, ThePageHeaderFollowsTheSongChangedInAScreenLayout)
{
    Json d = document(2);
    song(d)[doc::song::title] = "First title";
    auto p = laidOut(d);
    ASSERT_EQ(p->headerItems.size(), 1u);
    EXPECT_EQ(p->headerItems[0].text, QStringLiteral("First title"));
    for (const bool vertical : {true, false}) {
        p->pageMode = false;
        p->verticalMode = vertical;
        p->horizontalMode = !vertical;
        p->relayout(true);
        EXPECT_TRUE(p->headerItems.empty());
        song(p->score->document)[doc::song::title] = vertical ? "Second title" : "First title";
        p->relayout(true);
        p->pageMode = true;
        p->verticalMode = p->horizontalMode = false;
        p->relayout(true);
        Json fresh = document(2);
        song(fresh)[doc::song::title] = vertical ? "Second title" : "First title";
        auto q = laidOut(fresh);
        ASSERT_EQ(p->headerItems.size(), q->headerItems.size());
        ASSERT_EQ(p->headerItems.size(), 1u);
        EXPECT_EQ(p->headerItems[0].text, q->headerItems[0].text);
        EXPECT_EQ(p->headerItems[0].y, q->headerItems[0].y);
        EXPECT_EQ(p->headerBottom, q->headerBottom);
        EXPECT_EQ(p->systems.front().top, q->systems.front().top);
    }
}

TEST_F(Relayout, ScreenStrips)
{
    Json d = document(6);
    song(d)[doc::song::title] = "Song";
    auto vertical = laidOut(document(1), [](ScorePage& p) {
        p.pageMode = false;
        p.verticalMode = true;
        p.viewportWidth = 100;
        p.viewportHeight = 650;
        p.zoom = 0.5;
    });
    ASSERT_EQ(vertical->pages.size(), 1u);
    EXPECT_GE(vertical->pageWidth, 180);
    EXPECT_EQ(vertical->leftMargin, 12);
    EXPECT_TRUE(vertical->headerItems.empty());
    ASSERT_EQ(vertical->pageFooters.size(), 1u);
    EXPECT_TRUE(vertical->pageFooters[0].empty());
    EXPECT_EQ(vertical->pages[0].height(), 650 / 0.5); // never shorter than the viewport
    EXPECT_EQ(vertical->height(), 650);
    EXPECT_EQ(vertical->width(), std::lround(0.5 * vertical->pageWidth)); // no border on screen
    EXPECT_EQ(vertical->pageOffset(), 0);

    auto horizontal = laidOut(d, [](ScorePage& p) {
        p.pageMode = false;
        p.horizontalMode = true;
        p.viewportWidth = 500;
    });
    ASSERT_EQ(horizontal->systems.size(), 1u);
    EXPECT_EQ(horizontal->systemBars[0].size(), 6u);
    EXPECT_DOUBLE_EQ(horizontal->pageWidth, horizontal->systemLeft + horizontal->widestSystem +
                                                horizontal->rightMargin + 0.12 * 500);
    EXPECT_NEAR(horizontal->systems[0].top, 18 + 22 + 0.18188934326171768, 1e-9);

    // Vertical multitrack: half a viewport above the first system and below the last.
    auto both = laidOut(document(2, 2), [](ScorePage& p) {
        p.pageMode = false;
        p.verticalMode = true;
        p.multitrack = true;
    });
    EXPECT_EQ(both->leftMargin, 48);
    EXPECT_NEAR(both->systems.front().top, 18 + 22 + 0.18188934326171768 + 325, 1e-9);
    EXPECT_NEAR(both->contentHeight, both->systems.back().bottom + 12 + 325, 1e-9);
}

TEST_F(Relayout, ScoresThatLayNothingOut)
{
    auto empty = page(nullptr);
    empty->relayout(false);
    ASSERT_EQ(empty->pages.size(), 1u);
    EXPECT_EQ(empty->pages[0], QRectF(0, 0, 793.7007874015749, 120 + empty->bottomMargin));
    EXPECT_TRUE(empty->pageFooters.empty());
    EXPECT_EQ(empty->height(), std::lround(120 + empty->bottomMargin + 24));

    int calls = 0;
    auto outside = page(compile(document(3)));
    outside->onLayoutChanged = [&] { ++calls; };
    outside->currentTrack = 4;
    outside->relayout(false);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(outside->systems.empty());
    ASSERT_EQ(outside->pages.size(), 1u);
    EXPECT_EQ(outside->pages[0].width(), 793.7007874015749);
    EXPECT_EQ(outside->pageFooters.size(), 1u); // with a score the footers are laid out
    EXPECT_EQ(outside->width(), std::lround(793.7007874015749 + 24));
}

TEST_F(Relayout, MultitrackGroupsStayTogether)
{
    auto p = laidOut(document(40, 3, 8), [](ScorePage& p) {
        p.multitrack = true;
        p.currentTrack = 1;
    });
    const size_t systems = p->systems.size();
    ASSERT_EQ(systems % 3, 0u);
    ASSERT_GE(p->pages.size(), 2u);
    EXPECT_GE(p->leftMargin, 54);
    for (size_t i = 0; i < systems; ++i) {
        EXPECT_EQ(p->systemTrack[i], int(i % 3));
        if (i % 3) {
            EXPECT_EQ(p->systems[i].page, p->systems[i - 1].page) << "system " << i;
        }
        const QRectF& pageRect = p->pages[size_t(p->systems[i].page)];
        EXPECT_LE(p->systems[i].bottom, pageRect.bottom() - p->bottomMargin);
    }
    for (size_t group = 3; group < systems; group += 3) {
        if (p->systems[group].page != p->systems[group - 1].page) {
            EXPECT_DOUBLE_EQ(p->systems[group].top, p->pages[size_t(p->systems[group].page)].top() + p->topMargin);
        }
    }
    // barSystem names the systems of the current track.
    for (size_t bar = 0; bar < p->barSystem.size(); ++bar)
        EXPECT_EQ(p->barSystem[bar] % 3, 1) << "bar " << bar;

    p->excludedTracks = {1};
    p->relayout(true);
    EXPECT_EQ(p->systems.size() % 2, 0u);
    EXPECT_TRUE(std::all_of(p->barSystem.begin(), p->barSystem.end(), [](int s) { return s == -1; }));
}

TEST_F(Relayout, ChordDiagramListOncePerDiagram)
{
    Json d = document(6, 1, 2);
    const Json c = chord("C", {0, 1, 0, 2, 3, -1});
    setChord(d, 0, 0, c);
    setChord(d, 1, 0, c); // the same diagram again
    Json fingered = c;
    fingered[doc::chord::fingerings] = Json::array({Json{{doc::enumeration::name, "Fingering"}, {doc::enumeration::value, 1}}});
    setChord(d, 2, 0, fingered); // same name, other fingerings
    Json nameOnly = chord("D", {-1, -1, -1, -1, -1, -1});
    setChord(d, 3, 0, nameOnly); // no fret played: no diagram
    auto p = laidOut(d);

    ASSERT_EQ(p->diagramCells.size(), 2u);
    const double h = 65.92125984251967;
    const double w = 5 * 5.669291338582677 + 16;
    const double pitch = w + 8 * mm;
    const double content = p->pageWidth - p->leftMargin - p->rightMargin;
    EXPECT_EQ(p->diagramCells[0].chord, c);
    EXPECT_DOUBLE_EQ(p->diagramCells[0].rect.x(), (content - pitch) * 0.5 + p->leftMargin - w * 0.5);
    EXPECT_DOUBLE_EQ(p->diagramCells[1].rect.x() - p->diagramCells[0].rect.x(), pitch);
    EXPECT_DOUBLE_EQ(p->diagramCells[0].rect.y(), p->headerBottom + 8);
    EXPECT_DOUBLE_EQ(p->diagramCells[0].rect.height(), h);
    EXPECT_DOUBLE_EQ(p->diagramListHeight, h + 8);
    EXPECT_NEAR(p->systems.front().top, p->headerBottom + 26.834646224975586 + 0.18188934326171768 + h + 8, 1e-9);

    // Many diagrams wrap into centred rows.
    Json many = document(30, 1, 1);
    for (int i = 0; i < 30; ++i)
        setChord(many, i, 0, chord("X", {i % 13, 0, 0, 0, 0, 0}));
    auto q = laidOut(many);
    const int perRow = int((content + pitch - w) / pitch);
    ASSERT_EQ(q->diagramCells.size(), 13u);
    const int rows = (13 + perRow - 1) / perRow;
    EXPECT_DOUBLE_EQ(q->diagramListHeight, rows * h + 8);
    EXPECT_DOUBLE_EQ(q->diagramCells[size_t(perRow)].rect.y(), q->headerBottom + 8 + h);

    // The track's own setting switches the list off.
    song(d)[doc::song::tracks][0][doc::track::settings][doc::trackSettings::diagramList] = false;
    EXPECT_TRUE(laidOut(d)->diagramCells.empty());
}

TEST_F(Relayout, TuningLegendMovesTheFirstSystemDown)
{
    Json d = document(2);
    auto plain = laidOut(d);
    song(d)[doc::song::tracks][0][doc::track::indicateTuning] = true;
    song(d)[doc::song::tracks][0][doc::track::offset] = 3;
    auto tuned = laidOut(d);
    const double legend = 10.204724311828613 * 2 + 3 * 12.925984067916868 + 13.984251976013184;
    EXPECT_NEAR(tuned->systems.front().top - plain->systems.front().top, legend, 1e-9);
    EXPECT_NEAR(tuned->tempoMarkY - plain->tempoMarkY, legend, 1e-9);
}

// A relayout after an edit of bars, keeping the caches, lays the score out
// exactly as a layout from scratch of the edited score does: the systems
// the edit reflows, those it moves and those it leaves, the pages, footers
// and marks. Each view runs the whole table of edits, one after another.
namespace {

using zoza::Bar;
using zoza::Beat;
using layoutfix::beat;
using layoutfix::note;

// Bars of eighths, quarters and a whole note tied from the bar before, on
// two tracks; a tempo change in bar 12 and a gradual one in bar 40; section
// titles: three of the most lines a title shows in the first system, which a
// page cuts to the room below the header, and shorter ones further on.
std::shared_ptr<zoza::Score> editedScore()
{
    auto s = layoutfix::score(60, 2);
    for (zoza::Track& track : s->tracks) {
        for (int b : {0, 1, 2}) {
            std::string title;
            for (int line = 0; line < zoza::shownTextLines; ++line)
                title += (line ? "\n" : "") + std::string("line ") + std::to_string(line + 1) +
                         " of the title of the section at bar " + std::to_string(b + 1);
            track.bars[size_t(b)].markerTitle = title;
        }
        track.bars[13].markerTitle = "Verse";
        track.bars[25].markerTitle = "Bridge\nquietly\nto the end";
        for (Bar& b : track.bars) {
            const int i = b.headerIndex;
            if (i % 3 == 0) {
                for (int k = 0; k < 7; ++k)
                    b.beats.push_back(beat(b.start + 480 * k, 8, {note(1 + k % 6, (i + k) % 12)}));
                b.beats.push_back(beat(b.start + 480 * 7, 8, {note(1, 15)})); // a stem down
            } else if (i % 3 == 1) {
                b.beats = {beat(b.start, 4, {note(2, 1), note(3, 2)}), beat(b.start + 960, 4, {note(4, 5)}),
                           beat(b.start + 1920, 2, {note(6, 3)})};
            } else {
                b.beats = {beat(b.start, 1, {note(4, 0)})};
                b.beats[0].notes[0].type = zoza::NoteType::Tied;
            }
        }
    }
    s->tracks[0].bars[12].beats[0].mixTableChange = {
        {"tempo", {{"value", 90}, {"duration", 0}, {"tempoName", ""}, {"hideTempo", false}}}};
    s->tracks[0].bars[40].beats[0].mixTableChange = {
        {"tempo", {{"value", 70}, {"duration", 8}, {"tempoName", ""}, {"hideTempo", false}}}};
    return s;
}

struct BarEdit
{
    const char* name;
    int track;
    int bar;
    void (*change)(Bar&);
    // Picks the bar from the layout instead; -1: none in this view.
    int (*pick)(const ScorePage&) = nullptr;
};

// The first bar b of a later system of track 0 for which `fits(b)`, -1 none.
int firstBarOfASystem(const ScorePage& page, bool (*fits)(int))
{
    for (size_t i = 1; i < page.systemBars.size(); ++i)
        if (page.systemTrack[i] == 0 && fits(page.systemBars[i].front().bar))
            return page.systemBars[i].front().bar;
    return -1;
}
// The same for the last bar of an earlier system.
int lastBarOfASystem(const ScorePage& page, bool (*fits)(int))
{
    for (size_t i = 0; i + 1 < page.systemBars.size(); ++i)
        if (page.systemTrack[i] == 0 && fits(page.systemBars[i].back().bar))
            return page.systemBars[i].back().bar;
    return -1;
}

const BarEdit barEdits[] = {
    {"a note", 0, 30, [](Bar& b) { b.beats[0].notes[0].fret = 11; }},
    {"a bar width change", 0, 7,
     [](Bar& b) {
         b.beats.clear();
         for (int k = 0; k < 16; ++k)
             b.beats.push_back(beat(b.start + 240 * k, 16, {note(1, 10 + k % 3)}));
     }},
    {"a line break", 0, 22, [](Bar& b) { b.lineBreak = zoza::LineBreak::Break; }},
    {"a system that gains a row", 0, 4, [](Bar& b) { b.beats[0].text = "softly"; }},
    {"vibrato carried by a tie into bar 33", 0, 31, [](Bar& b) { b.beats[1].notes[0].vibrato = true; }},
    {"a note in the bars after it", 0, 40, [](Bar& b) { b.beats[0].notes[0].fret = 9; }},
    {"the vibrato into bar 33 gone again", 0, 31, [](Bar& b) { b.beats[1].notes[0].vibrato = false; }},
    {"vibrato carried by a tie into the next bar", 0, 49, [](Bar& b) { b.beats[1].notes[0].vibrato = true; }},
    {"vibrato carried by a tie into the next system", 0, -1, [](Bar& b) { b.beats[1].notes[0].vibrato = true; },
     [](const ScorePage& p) { return lastBarOfASystem(p, [](int bar) { return bar % 3 == 1; }); }},
    {"a tie from the end of the system before", 0, -1,
     [](Bar& b) {
         b.beats[0].notes[0] = note(1, 15);
         b.beats[0].notes[0].type = zoza::NoteType::Tied;
     },
     [](const ScorePage& p) { return firstBarOfASystem(p, [](int bar) { return bar % 3 == 1; }); }},
    {"a system that loses its row", 0, 4, [](Bar& b) { b.beats[0].text.clear(); }},
    {"the other track", 1, 45, [](Bar& b) { b.beats[1].text = "loud"; }},
    {"the last bar", 0, 59, [](Bar& b) { b.beats[0].text = "end"; }},
    {"the first bar", 0, 0, [](Bar& b) { b.beats[0].notes[0].fret = 12; }},
};

void expectSameRect(const QRectF& a, const QRectF& b, const std::string& where)
{
    EXPECT_TRUE(a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height())
        << where << ": " << a.x() << "," << a.y() << " " << a.width() << "x" << a.height() << " against " << b.x()
        << "," << b.y() << " " << b.width() << "x" << b.height();
}

void expectSameLayout(ScorePage& edited, ScorePage& fresh, const std::string& where)
{
    EXPECT_EQ(edited.systemBars, fresh.systemBars) << where;
    EXPECT_EQ(edited.systemTrack, fresh.systemTrack) << where;
    EXPECT_EQ(edited.barSystem, fresh.barSystem) << where;
    EXPECT_EQ(edited.systems, fresh.systems) << where;
    ASSERT_EQ(edited.pages.size(), fresh.pages.size()) << where;
    for (size_t i = 0; i < edited.pages.size(); ++i)
        expectSameRect(edited.pages[i], fresh.pages[i], where + ", page " + std::to_string(i));
    EXPECT_EQ(edited.widestSystem, fresh.widestSystem) << where;
    EXPECT_EQ(edited.contentHeight, fresh.contentHeight) << where;
    EXPECT_EQ(edited.tempoMarkY, fresh.tempoMarkY) << where;
    ASSERT_EQ(edited.pageFooters.size(), fresh.pageFooters.size()) << where;
    for (size_t i = 0; i < edited.pageFooters.size(); ++i) {
        ASSERT_EQ(edited.pageFooters[i].size(), fresh.pageFooters[i].size()) << where;
        for (size_t k = 0; k < edited.pageFooters[i].size(); ++k) {
            const zoza::TextItem& a = edited.pageFooters[i][k];
            const zoza::TextItem& b = fresh.pageFooters[i][k];
            EXPECT_TRUE(a.text == b.text && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
                << where << ", footer " << i << ": " << a.text.toStdString() << " against " << b.text.toStdString();
        }
    }
    ASSERT_EQ(edited.tempoMarks.size(), fresh.tempoMarks.size()) << where;
    for (size_t i = 0; i < edited.tempoMarks.size(); ++i) {
        const zoza::TempoMark& a = edited.tempoMarks[i];
        const zoza::TempoMark& b = fresh.tempoMarks[i];
        EXPECT_TRUE(a.pos.x() == b.pos.x() && a.pos.y() == b.pos.y() && a.bpm == b.bpm && a.tick == b.tick &&
                    a.page == b.page)
            << where << ", tempo mark " << i;
    }
    ASSERT_EQ(edited.tempoTextRuns.size(), fresh.tempoTextRuns.size()) << where;
    for (size_t i = 0; i < edited.tempoTextRuns.size(); ++i) {
        const zoza::TempoTextRun& a = edited.tempoTextRuns[i];
        const zoza::TempoTextRun& b = fresh.tempoTextRuns[i];
        EXPECT_TRUE(a.from == b.from && a.to == b.to && a.text == b.text && a.page == b.page)
            << where << ", tempo run " << i;
    }
    ASSERT_EQ(edited.mixMarkers.size(), fresh.mixMarkers.size()) << where;
    for (size_t i = 0; i < edited.mixMarkers.size(); ++i) {
        expectSameRect(edited.mixMarkers[i].rect, fresh.mixMarkers[i].rect, where + ", marker");
        EXPECT_EQ(edited.mixMarkers[i].page, fresh.mixMarkers[i].page) << where;
    }
    EXPECT_EQ(edited.size(), fresh.size()) << where;
    // The titles as cut and where their placement put them.
    for (size_t i = 0; i < edited.systems.size() && i < fresh.systems.size(); ++i) {
        const auto& titles = edited.shownTitles(i);
        const auto& freshTitles = fresh.shownTitles(i);
        ASSERT_EQ(titles.size(), freshTitles.size()) << where << ", system " << i;
        for (size_t k = 0; k < titles.size(); ++k)
            EXPECT_TRUE(titles[k].bar == freshTitles[k].bar && titles[k].text == freshTitles[k].text)
                << where << ", system " << i << ": the title of bar " << titles[k].bar + 1 << " in "
                << titles[k].lines << " lines against " << freshTitles[k].lines;
        // Placed over the staff wherever the system stands: the same to
        // the rounding of where that was.
        const std::vector<double>& tops = edited.shownTitleTops(i);
        const std::vector<double>& freshTops = fresh.shownTitleTops(i);
        ASSERT_EQ(tops.size(), freshTops.size()) << where << ", system " << i;
        for (size_t k = 0; k < tops.size(); ++k)
            EXPECT_NEAR(tops[k], freshTops[k], 1e-6) << where << ", system " << i;
        // And every other mark that moved, by as far: a system's marks are
        // placed in a frame of its own, wherever the system stands.
        EXPECT_EQ(edited.markMoves(i), fresh.markMoves(i)) << where << ", system " << i;
    }
}

} // namespace

TEST_F(Relayout, AfterAnEditItMatchesALayoutFromScratch)
{
    struct View
    {
        const char* name;
        void (*setUp)(ScorePage&);
    } views[] = {
        {"page view", [](ScorePage&) {}},
        {"multitrack page view", [](ScorePage& p) { p.multitrack = true; }},
        {"vertical view",
         [](ScorePage& p) {
             p.pageMode = false;
             p.verticalMode = true;
         }},
        {"vertical multitrack view",
         [](ScorePage& p) {
             p.pageMode = false;
             p.verticalMode = true;
             p.multitrack = true;
         }},
        {"horizontal view",
         [](ScorePage& p) {
             p.pageMode = false;
             p.horizontalMode = true;
         }},
    };
    for (const View& view : views) {
        auto edited = std::make_shared<zoza::Score>(*editedScore());
        std::unique_ptr<ScorePage> page = pagefix::page(edited);
        view.setUp(*page);
        page->relayout(false);
        ASSERT_GE(page->systems.size(), page->horizontalMode ? 1u : 8u) << view.name;
        for (const BarEdit& edit : barEdits) {
            const int bar = edit.pick ? edit.pick(*page) : edit.bar;
            if (bar < 0)
                continue;
            Bar& current = edited->tracks[size_t(edit.track)].bars[size_t(bar)];
            Bar replacement = current;
            edit.change(replacement);
            page->invalidateMeasure(edit.track, current, replacement);
            current = std::move(replacement);
            page->relayout(true);

            std::unique_ptr<ScorePage> fresh = pagefix::page(std::make_shared<zoza::Score>(*edited));
            view.setUp(*fresh);
            fresh->relayout(false);
            expectSameLayout(*page, *fresh, std::string(view.name) + ", " + edit.name);
        }
        // The systems start elsewhere, the bars unchanged: below a header
        // grown by a subtitle, and half a view lower in the vertical view of
        // all tracks, whose view grew taller.
        song(edited->document)[doc::song::subtitle] = "Played twice";
        page->viewportHeight += 300;
        page->relayout(true);
        std::unique_ptr<ScorePage> fresh = pagefix::page(std::make_shared<zoza::Score>(*edited));
        view.setUp(*fresh);
        fresh->viewportHeight = page->viewportHeight;
        fresh->relayout(false);
        expectSameLayout(*page, *fresh, std::string(view.name) + ", the systems starting elsewhere");
    }
}

// The horizontal strip is placed in sections of bars, each kept until what
// it reads changes: a walk of edits, most at the edges of the sections and
// some anywhere, of notes, of runs of palm muting and let ring reaching
// across the edges, of texts and of titles, each laid out as the strip keeps
// it and from scratch, gives the same marks where the same score stands.
TEST_F(Relayout, AWalkOfEditsAcrossTheSectionsOfTheStripMatchesALayoutFromScratch)
{
    auto edited = std::make_shared<zoza::Score>(*editedScore());
    for (int b = 10; b < 42; ++b)
        for (zoza::Beat& beat : edited->tracks[0].bars[size_t(b)].beats)
            for (zoza::Note& note : beat.notes) {
                note.palmMute = true;
                note.letRing = b >= 28;
            }
    const auto horizontal = [](ScorePage& p) {
        p.pageMode = false;
        p.horizontalMode = true;
    };
    std::unique_ptr<ScorePage> page = pagefix::page(edited);
    horizontal(*page);
    page->relayout(false);
    ASSERT_EQ(page->systems.size(), 1u);

    // Replaces bar `bar` as an edit does, lays the strip out keeping its
    // sections and compares it with one laid out from scratch.
    const auto editAndCompare = [&](int bar, Bar replacement, const std::string& where) {
        Bar& current = edited->tracks[0].bars[size_t(bar)];
        page->invalidateMeasure(0, current, replacement);
        current = std::move(replacement);
        page->relayout(true);

        std::unique_ptr<ScorePage> fresh = pagefix::page(std::make_shared<zoza::Score>(*edited));
        horizontal(*fresh);
        fresh->relayout(false);
        expectSameLayout(*page, *fresh, where);
    };

    unsigned seed = 2024;
    const auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % below);
    };
    const int edges[] = {15, 16, 17, 31, 32, 33, 47, 48};
    for (int step = 0; step < 24; ++step) {
        const int bar = step % 3 == 2 ? next(60) : edges[next(std::size(edges))];
        const int what = next(5);
        Bar replacement = edited->tracks[0].bars[size_t(bar)];
        switch (what) {
        case 0: // more notes, or fewer: the bar grows or shrinks
            replacement.beats.clear();
            for (int k = 0, n = 1 << next(5); k < n; ++k)
                replacement.beats.push_back(beat(replacement.start + 3840 / n * k, n, {note(1 + k % 6, k % 12)}));
            break;
        case 1: // a run of palm muting starts, ends or breaks here
            for (zoza::Beat& beat : replacement.beats)
                for (zoza::Note& note : beat.notes)
                    note.palmMute = !note.palmMute;
            break;
        case 2: // let ring here
            for (zoza::Beat& beat : replacement.beats)
                for (zoza::Note& note : beat.notes)
                    note.letRing = !note.letRing;
            break;
        case 3: // a text over the bar's first beat
            if (!replacement.beats.empty())
                replacement.beats[0].text = replacement.beats[0].text.empty() ? "a text that runs on" : "";
            break;
        default: // a section's title, of one line or three, or none
            replacement.markerTitle = replacement.markerTitle.empty() ? (next(2) ? "Chorus" : "Solo\nloud\nand long")
                                                                      : "";
            break;
        }
        editAndCompare(bar, std::move(replacement),
                       "step " + std::to_string(step) + ", bar " + std::to_string(bar + 1) + ", change " +
                           std::to_string(what));
    }

    // Edits that change the room of bars away from the one edited, or
    // what stands highest or lowest in the whole strip and then no more:
    // endings over the bars after a repeat and gone again, a note far above
    // the staff and back, a tempo change and a direction.
    const struct {
        const char* name;
        int bar;
        void (*change)(Bar&);
    } farEdits[] = {
        {"a repeat opens", 36, [](Bar& b) { b.isRepeatOpen = true; }},
        {"a first ending closing the repeat", 44,
         [](Bar& b) {
             b.repeatAlternative = 1;
             b.repeatClose = 2;
         }},
        {"the second ending", 45, [](Bar& b) { b.repeatAlternative = 2; }},
        {"the first ending gone", 44,
         [](Bar& b) {
             b.repeatAlternative = 0;
             b.repeatClose = 0;
         }},
        {"a note far above the staff", 3, [](Bar& b) { b.beats[0].notes[0] = note(1, 24); }},
        {"the note back down", 3, [](Bar& b) { b.beats[0].notes[0] = note(4, 0); }},
        {"a tempo change", 50,
         [](Bar& b) {
             b.beats[0].mixTableChange = {
                 {"tempo", {{"value", 140}, {"duration", 0}, {"tempoName", "Fast"}, {"hideTempo", false}}}};
         }},
        {"a direction", 57, [](Bar& b) { b.direction = "Fine"; }},
    };
    for (const auto& edit : farEdits) {
        Bar replacement = edited->tracks[0].bars[size_t(edit.bar)];
        edit.change(replacement);
        editAndCompare(edit.bar, std::move(replacement), edit.name);
    }
}
