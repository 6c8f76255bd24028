// The marks drawn above the staves (section titles, direction signs, tempo
// marks, endings, beat texts and chords) never cover one another, in scores
// such as users write, in the page, vertical and horizontal layouts: what is
// drawn is recorded and every pair of marks is tested for overlap, whatever
// placed them.

#include "painting_fixture.h"

#include "document_access.h"
#include "notation_text.h"
#include "score_page_fixture.h"
#include "shown_text.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace marks_above_the_staff_test {

using namespace paintfix;
using paintrec::Item;
using zoza::Beat;
using zoza::Json;
using zoza::Note;

namespace {

// The score's own drawing, without the cursor and selection that the screen
// layouts draw over it.
class MarkedPage : public ScorePage {
  public:
    void paintDrawing(QPainter* painter, const QRectF& region)
    {
        paintFirstPageBlock(painter, region);
        paintPageMarks(painter, region);
        paintSystems(painter, region);
    }
};

enum class View { Page, Vertical, Horizontal };

const char* viewName(View view)
{
    return view == View::Page ? "page" : view == View::Vertical ? "vertical" : "horizontal";
}

std::unique_ptr<MarkedPage> laidOutAs(std::shared_ptr<zoza::Score> score, View view, bool multitrack = false)
{
    ensureGuiApp();
    // The screen layouts draw icons (the line-break marks) from the assets.
    zoza::setRenderAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets/"));
    auto page = std::make_unique<MarkedPage>();
    page->musicFontFamily = layoutfix::family();
    page->offscreen = view == View::Page;
    page->verticalMode = view == View::Vertical;
    page->horizontalMode = view == View::Horizontal;
    page->multitrack = multitrack;
    page->viewportWidth = 1200;
    page->score = std::move(score);
    page->relayout(false);
    return page;
}

Json tempoChange(int bpm, int duration = 0, const char* name = "")
{
    return {{"tempo", {{"value", bpm}, {"duration", duration}, {"tempoName", name}, {"hideTempo", false}}}};
}

// Four quarter notes of a bar, climbing from `low` (a MIDI pitch).
std::vector<Beat> quarters(const zoza::Bar& bar, int low)
{
    std::vector<Beat> beats;
    for (int i = 0; i < 4; ++i)
        beats.push_back(beat(bar.start + 960 * i, 4, {pitch(low + 2 * i)}));
    return beats;
}

// A song as a user writes one: sections with titles, a segno, endings,
// tempo changes (one gradual), a jump to the coda, "Fine", beat texts and
// chords, effects above the notes and notes high above the staff; in
// `tracks` tracks.
std::shared_ptr<zoza::Score> song(int tracks, bool notation = true, bool tablature = true)
{
    auto score = layoutfix::score(18, tracks);
    for (Json& track : score->document[zoza::doc::document::song][zoza::doc::song::tracks]) {
        Json& settings = track[zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::notation] = notation;
        settings[zoza::doc::trackSettings::tablature] = tablature;
        settings[zoza::doc::trackSettings::diagramsInScore] = true;
    }
    for (zoza::Track& track : score->tracks) {
        std::vector<zoza::Bar>& bars = track.bars;
        for (size_t b = 0; b < bars.size(); ++b)
            bars[b].beats = quarters(bars[b], 55 + int(b % 5) * 3);
        bars[0].markerTitle = "Intro";
        bars[1].beats[0].text = "let ring";
        bars[1].beats[2].chordName = "Am";
        bars[1].beats[2].chord = pagefix::chord("Am", {0, 1, 2, 2, 0, -1});
        bars[2].markerTitle = "Theme";
        bars[2].direction = "Segno";
        bars[3].markerTitle = "Verse 1";
        bars[3].beats[0].mixTableChange = tempoChange(100, 0, "Faster");
        bars[4].markerTitle = "Chorus";
        bars[4].isRepeatOpen = true;
        bars[4].tripletFeel = zoza::TripletFeel::Eighths;
        bars[5].markerTitle = "First time";
        bars[5].repeatAlternative = 1;
        bars[5].repeatClose = 2;
        bars[5].tripletFeel = zoza::TripletFeel::Eighths;
        bars[6].markerTitle = "Last time";
        bars[6].repeatAlternative = 2;
        bars[7].markerTitle = "Bridge";
        bars[7].beats[0].mixTableChange = tempoChange(80, 8);
        bars[8].markerTitle = "Part two\nslower and softer\nwith feeling";
        bars[8].beats[2].mixTableChange = tempoChange(70);
        bars[9].markerTitle = "To the coda";
        bars[9].fromDirection = "Da Segno al Coda";
        bars[10].markerTitle = "Coda";
        bars[10].direction = "Coda";
        bars[11].markerTitle = "A section whose title reaches over the next bars";
        bars[12].direction = "Segno Segno";
        bars[12].beats[1].mixTableChange = tempoChange(120);
        for (Beat& beat : bars[11].beats) {
            beat.notes = {pitch(84)};
            beat.notes[0].accentuatedNote = true;
            beat.vibrato = true;
        }
        bars[13].markerTitle = "Outro";
        bars[13].beats[0].octave = zoza::Octave::OctaveUp;
        bars[13].beats[1].text = "rit.";
        bars[14].markerTitle = "End";
        bars[14].direction = "Fine";
        bars[14].fromDirection = "Da Capo al Fine";
        bars[15].markerTitle = "Tag";
        bars[15].beats[0].notes = {pitch(88)};
        bars[16].markerTitle = "Tag 2";
        bars[16].beats[0].mixTableChange = tempoChange(90, 0, "A tempo");
        bars[16].beats[0].notes = {pitch(79)};
        bars[16].beats[0].notes[0].bend = {{0, 0}, {6, 4}, {12, 4}};
        bars[17].markerTitle = "Triplets";
        bars[17].beats = {layoutfix::triplet(bars[17].start, 8, {pitch(81)}),
                          layoutfix::triplet(bars[17].start + 320, 8, {pitch(83)}),
                          layoutfix::triplet(bars[17].start + 640, 8, {pitch(84)}),
                          beat(bars[17].start + 960, 4), beat(bars[17].start + 1920, 2, {pitch(76)})};
        bars[17].beats[4].notes[0].grace =
            zoza::Grace{2, 90, 32, zoza::GraceTransition::Hammer, false, false};
        bars[17].beats[4].slapEffect = zoza::SlapEffect::Tapping;
    }
    return score;
}

// Dense effects under titles, as the golden image of effects has them,
// octave signs among them.
std::shared_ptr<zoza::Score> effects()
{
    auto score = denseEffects();
    score->tracks[0].bars[1].markerTitle = "Verse";
    score->tracks[0].bars[2].markerTitle = "Solo";
    return score;
}

// Short bars whose titles reach across the next titled bars, over notes
// alone and over a tempo change, and a chain of three: the titles of bars
// played one after the other in a quick passage.
std::shared_ptr<zoza::Score> titlesOverTitles()
{
    auto score = layoutfix::score(7);
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars)
        bar.beats = {beat(bar.start, 1, {pitch(67)})};
    bars[0].markerTitle = "A long title over the next bar";
    bars[1].markerTitle = "Verse";
    bars[2].markerTitle = "Another long title, two lines\nover a tempo change";
    bars[3].markerTitle = "Chorus";
    bars[3].beats[0].mixTableChange = tempoChange(96);
    bars[4].markerTitle = "First of a chain of titles";
    bars[5].markerTitle = "Second of the chain";
    bars[6].markerTitle = "End";
    return score;
}

// One mark where another stands, each in a small score: a title on bars
// with numbers and at the clef of a system's start, a second ending's label
// over its bar's number, a title over a high note with its accidental and
// ledger lines and over the signs of a key, and two titles of forty lines
// in one system.
std::shared_ptr<zoza::Score> titlesOnNumberedBars(int tracks = 1)
{
    auto score = layoutfix::score(10, tracks);
    for (zoza::Track& track : score->tracks) {
        for (zoza::Bar& bar : track.bars)
            bar.beats = quarters(bar, 60);
        for (int b : {0, 2, 5, 8})
            track.bars[size_t(b)].markerTitle = "Section " + std::to_string(b + 1);
    }
    return score;
}

std::shared_ptr<zoza::Score> secondEnding()
{
    auto score = layoutfix::score(4);
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars)
        bar.beats = quarters(bar, 60);
    bars[0].repeatAlternative = 1;
    bars[0].repeatClose = 1;
    bars[1].repeatAlternative = 2;
    bars[2].repeatAlternative = 4;
    bars[2].repeatClose = 1;
    return score;
}

std::shared_ptr<zoza::Score> titleOverAHighNote()
{
    auto score = layoutfix::score(4);
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars) {
        bar.beats = quarters(bar, 60);
        bar.keySignature = -3;
    }
    // A flat high above the staff, on ledger lines, the title over it and
    // over the flats of the key.
    bars[0].markerTitle = "Flats";
    bars[1].beats[0].notes = {pitch(82)};
    bars[1].beats[1].notes = {pitch(84)};
    bars[1].markerTitle = "High";
    bars[2].beats[3].notes = {pitch(85)};
    bars[3].keySignature = 0;
    bars[3].markerTitle = "Naturals";
    return score;
}

std::shared_ptr<zoza::Score> tallTitles(int count = 2, int lines = zoza::shownTextLines)
{
    auto score = layoutfix::score(std::max(count, 2));
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars)
        bar.beats = quarters(bar, 65);
    for (int b = 0; b < count; ++b) {
        std::string title;
        // Lines wide enough to reach across the next bar.
        for (int line = 0; line < lines; ++line)
            title += (line ? "\n" : "") + std::string("line ") + std::to_string(line + 1) +
                     " of the long title of the section that begins at bar " + std::to_string(b + 1);
        bars[size_t(b)].markerTitle = title;
    }
    return score;
}

// Records the whole drawing of the score.
std::unique_ptr<paintrec::Device> recorded(MarkedPage& page)
{
    auto device = std::make_unique<paintrec::Device>(QSize(20000, 20000));
    QPainter painter(device.get());
    page.paintDrawing(&painter, QRectF(-1000, -1000, 1e6, 1e6));
    return device;
}

// The box the ink of a drawn item covers.
QRectF inkOf(const Item& item)
{
    if (item.kind == Item::Text) {
        const QPointF origin = item.transform.inverted().map(item.point);
        return item.transform.mapRect(
            QFontMetricsF(item.font).tightBoundingRect(item.text).translated(origin));
    }
    // A line's box has no width or height along it.
    if (item.kind == Item::Line)
        return item.rect.adjusted(-0.5, -0.5, 0.5, 0.5);
    return item.rect;
}

// The ink of the texts drawn as `text`, one box each.
std::vector<QRectF> inksOf(const paintrec::Device& device, const QString& text)
{
    std::vector<QRectF> boxes;
    for (const Item& item : texts(device, text))
        boxes.push_back(inkOf(item));
    return boxes;
}

std::string describe(const Item& item)
{
    std::ostringstream out;
    static const char* const kinds[] = {"path", "line", "rect", "polygon", "ellipse", "text", "pixmap"};
    out << kinds[item.kind];
    if (item.kind == Item::Text)
        out << " \"" << item.text.toStdString() << '"';
    const QRectF box = inkOf(item);
    out << " at (" << box.left() << ", " << box.top() << ", " << box.width() << " x " << box.height() << ")";
    return out.str();
}

bool overlap(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    return common.width() > 0.25 && common.height() > 0.25;
}

// The marks above the staves: every text drawn above the top line of a
// system's staff (the lines of one text block as one mark), and every
// section title whole, against every other text and everything else drawn
// above a staff. Returns the overlaps found, each as a line.
std::vector<std::string> overlapsAboveTheStaves(MarkedPage& page, std::size_t& titlesFound)
{
    const std::unique_ptr<paintrec::Device> device = recorded(page);
    const std::vector<Item>& items = device->items();

    std::set<QString> titleLines;
    for (const zoza::Track& track : page.score->tracks)
        for (const zoza::Bar& bar : track.bars)
            for (const QString& line : zoza::shownText(bar.markerTitle).split(QLatin1Char('\n')))
                if (!bar.markerTitle.empty())
                    titleLines.insert(line);

    // The blocks of text: the lines of one block are drawn one after the
    // other at one x in one font.
    struct Block {
        std::vector<std::size_t> items;
        QRectF box;
        bool title = false;
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.kind != Item::Text)
            continue;
        const bool title = titleLines.count(item.text) > 0;
        if (!blocks.empty() && blocks.back().items.back() + 1 == i) {
            const Item& before = items[blocks.back().items.back()];
            if (std::abs(before.point.x() - item.point.x()) < 0.01 && before.font == item.font &&
                before.point.y() < item.point.y() &&
                item.point.y() - before.point.y() < 2 * QFontMetricsF(item.font).height() &&
                blocks.back().title == title) {
                blocks.back().items.push_back(i);
                blocks.back().box |= inkOf(item);
                continue;
            }
        }
        blocks.push_back({{i}, inkOf(item), title});
    }

    // Above a staff: between the bottom of the system before and the top
    // line of the staff.
    const auto aboveAStaff = [&](const QRectF& box) {
        for (std::size_t s = 0; s < page.systems.size(); ++s) {
            const zoza::SystemLayout& system = page.systems[s];
            const double from = s == 0 || page.systems[s - 1].page != system.page
                                    ? -1e9
                                    : page.systemBottom(page.systems[s - 1]);
            if (box.top() >= from && box.bottom() <= system.staffTop + 0.5 &&
                box.left() < page.systemLeft + page.widestSystem + 200)
                return true;
        }
        return false;
    };

    // The room of the system a box stands over: from the bottom of the
    // system before it on its page (or the page's top) down.
    const auto roomTop = [&](const QRectF& box) {
        std::size_t s = 0;
        while (s + 1 < page.systems.size() && page.systems[s + 1].staffTop < box.bottom())
            ++s;
        const zoza::SystemLayout& system = page.systems[s];
        if (s > 0 && page.systems[s - 1].page == system.page)
            return page.systemBottom(page.systems[s - 1]);
        return page.pages.empty() ? -1e9 : page.pages[std::size_t(system.page)].top();
    };

    std::vector<std::string> found;
    titlesFound = 0;
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        const Block& block = blocks[a];
        if (block.title) {
            ++titlesFound;
            // Within the room of its system: a title reaching above it would
            // be left out by a repaint of that room alone.
            if (block.box.top() < roomTop(block.box) - 0.5)
                found.push_back("title \"" + items[block.items.front()].text.toStdString() +
                                "\" reaches above the room of its system, to " +
                                std::to_string(block.box.top()));
            // Nothing drawn covers a title.
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (std::find(block.items.begin(), block.items.end(), i) != block.items.end())
                    continue;
                // The paper.
                if (items[i].kind == Item::Rect && items[i].rect.width() > 400)
                    continue;
                if (overlap(block.box, inkOf(items[i])))
                    found.push_back("title \"" + items[block.items.front()].text.toStdString() + "\" under " +
                                    describe(items[i]));
            }
            continue;
        }
        if (!aboveAStaff(block.box))
            continue;
        for (std::size_t b = a + 1; b < blocks.size(); ++b)
            if (!blocks[b].title && aboveAStaff(blocks[b].box) && overlap(block.box, blocks[b].box))
                found.push_back(describe(items[block.items.front()]) + " and " +
                                describe(items[blocks[b].items.front()]));
        // Nor anything else drawn above a staff: a sign, a note, a clef.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (item.kind == Item::Text || inkOf(item).width() > 300)
                continue;
            // The stroke and dots of a segno drawn with its letter.
            if (items[block.items.back()].text == QLatin1String("S") && i > block.items.back() &&
                i <= block.items.back() + 3)
                continue;
            const QRectF ink = inkOf(item);
            if (aboveAStaff(QRectF(ink.topLeft(), QSizeF(ink.width(), 0.1))) && overlap(block.box, ink))
                found.push_back(describe(items[block.items.front()]) + " over " + describe(item));
        }
    }
    return found;
}

} // namespace

// Every score in every layout: no mark above the staves covers another.
TEST(MarksAboveTheStaff, NoneCoversAnotherInAnyLayout)
{
    struct Score {
        const char* name;
        std::function<std::shared_ptr<zoza::Score>()> make;
        bool multitrack = false;
    };
    const Score scores[] = {
        {"a song", [] { return song(1); }},
        {"a song without tablature", [] { return song(1, true, false); }},
        {"a song without notation", [] { return song(1, false, true); }},
        {"a song of two tracks, all shown", [] { return song(2); }, true},
        {"dense effects", effects},
        {"titles over titles", titlesOverTitles},
        {"titles on numbered bars", [] { return titlesOnNumberedBars(); }},
        {"titles on numbered bars of two tracks, all shown", [] { return titlesOnNumberedBars(2); }, true},
        {"a second ending", secondEnding},
        {"a title over a high note", titleOverAHighNote},
        {"two tall titles in one system", [] { return tallTitles(); }},
    };
    for (const Score& score : scores)
        for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(std::string(score.name) + ", " + viewName(view));
            auto page = laidOutAs(score.make(), view, score.multitrack);
            std::size_t titles = 0;
            const std::vector<std::string> overlaps = overlapsAboveTheStaves(*page, titles);
            const bool titled =
                std::any_of(page->score->tracks[0].bars.begin(), page->score->tracks[0].bars.end(),
                            [](const zoza::Bar& bar) { return !bar.markerTitle.empty(); });
            EXPECT_EQ(titles > 0, titled);
            for (const std::string& overlap : overlaps)
                ADD_FAILURE() << overlap;
        }
}

// A section that begins at a segno, its title in the one bar with the sign,
// as a user often writes it: the title stands above the sign in every
// layout, at the bar's left edge, also when notes high above the staff in
// another bar lift the sign's row.
TEST(MarksAboveTheStaff, ATitleStandsAboveTheSegnoOfItsBar)
{
    for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
        SCOPED_TRACE(viewName(view));
        auto score = layoutfix::score(3);
        for (zoza::Bar& bar : score->tracks[0].bars)
            bar.beats = quarters(bar, 60);
        score->tracks[0].bars[2].beats = quarters(score->tracks[0].bars[2], 84);
        score->tracks[0].bars[1].markerTitle = "Theme";
        score->tracks[0].bars[1].direction = "Segno";
        auto page = laidOutAs(score, view);
        const auto device = recorded(*page);
        const std::vector<QRectF> title = inksOf(*device, "Theme");
        const std::vector<QRectF> sign = inksOf(*device, "S");
        ASSERT_EQ(title.size(), 1u);
        ASSERT_EQ(sign.size(), 1u);
        EXPECT_LE(title[0].bottom(), sign[0].top());
        EXPECT_NEAR(title[0].left(), page->systemLeft + page->systemBars[0][1].x, 2);
    }
}

// A title over a tempo change stands a line and more clear above the mark,
// however many lines it has, and within the room of its own system: below
// the notes of the system above.
TEST(MarksAboveTheStaff, ATitleOverATempoChangeStandsClearAboveItWithinItsSystem)
{
    const double line = 11.716535 * 1.1; // of the default marker font
    for (const char* title : {"Verse", "Part two\nslower\nand softer\nwith feeling\nto the end"})
        for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(std::string(title) + ", " + viewName(view));
            auto score = layoutfix::score(12);
            for (zoza::Bar& bar : score->tracks[0].bars)
                bar.beats = quarters(bar, 67);
            zoza::Bar& bar = score->tracks[0].bars[6];
            score->tracks[0].bars[5].lineBreak = zoza::LineBreak::Break;
            bar.markerTitle = title;
            bar.beats[0].mixTableChange = tempoChange(70);
            auto page = laidOutAs(score, view);
            // A system above it, but in the one row of the horizontal layout.
            const int system = page->barSystem[6];
            ASSERT_EQ(system, view == View::Horizontal ? 0 : 1);
            const auto device = recorded(*page);
            const QString first = QString::fromUtf8(title).section('\n', 0, 0);
            const QString last = QString::fromUtf8(title).section('\n', -1);
            const std::vector<QRectF> top = inksOf(*device, first);
            const std::vector<QRectF> bottom = inksOf(*device, last);
            const std::vector<QRectF> tempo = inksOf(*device, "= 70");
            ASSERT_EQ(top.size(), 1u);
            ASSERT_EQ(bottom.size(), 1u);
            ASSERT_EQ(tempo.size(), 1u);
            EXPECT_GE(tempo[0].top() - bottom[0].bottom(), line + 12 - 1);
            if (system > 0) {
                EXPECT_GE(top[0].top(), page->systemBottom(page->systems[size_t(system) - 1]));
            }
        }
}

// Titles of 1 to 40 lines on two bars (the second title below the first,
// which reaches across its bar) and on eight: every system stands on its
// page, its staves and titles within the margins, clear of the footer with
// the page number; a title the page holds is shown whole, one it cannot is
// cut to the lines it holds, the cut shown.
TEST(MarksAboveTheStaff, ASystemNeverOutgrowsItsPage)
{
    for (const int bars : {2, 8})
        for (const int lines : {1, 2, 5, 10, 20, 30, 40}) {
            SCOPED_TRACE(std::to_string(bars) + " bars, titles of " + std::to_string(lines) + " lines");
            auto page = laidOutAs(tallTitles(bars, lines), View::Page);
            ASSERT_FALSE(page->systems.empty());
            for (std::size_t s = 0; s < page->systems.size(); ++s) {
                const zoza::SystemLayout& system = page->systems[s];
                ASSERT_LT(std::size_t(system.page), page->pages.size());
                const QRectF& sheet = page->pages[std::size_t(system.page)];
                EXPECT_GE(system.top, sheet.top() + page->topMargin - 0.5) << "system " << s;
                EXPECT_LE(system.tabTop + 5 * layoutfix::tabGap, sheet.bottom() - page->bottomMargin + 0.5)
                    << "system " << s;
                if (s > 0 && page->systems[s - 1].page == system.page)
                    EXPECT_GE(system.top, page->systemBottom(page->systems[s - 1]) - 0.5) << "system " << s;
            }
            const auto device = recorded(*page);
            int shown = 0;
            int cut = 0;
            for (const Item& item : device->items()) {
                if (item.kind != Item::Text || !item.text.startsWith(QStringLiteral("line ")))
                    continue;
                ++shown;
                cut += item.text.endsWith(QChar(0x2026)) ? 1 : 0;
                const QRectF ink = inkOf(item);
                const auto sheet = std::find_if(page->pages.begin(), page->pages.end(),
                                                [&](const QRectF& p) { return p.contains(ink.center()); });
                ASSERT_NE(sheet, page->pages.end()) << item.text.toStdString();
                EXPECT_GE(ink.top(), sheet->top() + page->topMargin - 3) << item.text.toStdString();
                EXPECT_LE(ink.bottom(), sheet->bottom() - page->bottomMargin) << item.text.toStdString();
            }
            // Cut only where the page cannot hold them all, and then shown.
            if (lines <= 10) {
                EXPECT_EQ(shown, bars * lines);
                EXPECT_EQ(cut, 0);
            }
            if (lines == zoza::shownTextLines) {
                EXPECT_LT(shown, bars * lines);
                EXPECT_GE(cut, 1);
            }
        }
}

} // namespace marks_above_the_staff_test
