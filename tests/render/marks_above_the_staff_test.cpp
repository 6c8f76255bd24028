// The marks drawn above the staves (section titles, direction signs, tempo
// marks, endings, beat texts and chords) never cover one another, in scores
// such as users write, in the page, vertical and horizontal layouts: what is
// drawn is recorded and every pair of marks is tested for overlap, whatever
// placed them.

#include "painting_fixture.h"

#include "compile_score.h"
#include "document_access.h"
#include "internal/spans.h"
#include "notation_text.h"
#include "score_generator.h"
#include "score_page_fixture.h"
#include "shown_text.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <csignal>
#include <unistd.h>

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

// The page layout as exported, the continuous page, the vertical and the
// horizontal strips on screen.
enum class View { Page, Continuous, Vertical, Horizontal };

const char* viewName(View view)
{
    return view == View::Page         ? "page"
           : view == View::Continuous ? "continuous page"
           : view == View::Vertical   ? "vertical"
                                      : "horizontal";
}

std::unique_ptr<MarkedPage> laidOutAs(std::shared_ptr<zoza::Score> score, View view, bool multitrack = false,
                                      int track = 0)
{
    ensureGuiApp();
    // The screen layouts draw icons (the line-break marks) from the assets.
    zoza::setRenderAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets/"));
    auto page = std::make_unique<MarkedPage>();
    page->musicFontFamily = layoutfix::family();
    page->offscreen = view == View::Page;
    page->pageMode = view == View::Page;
    page->verticalMode = view == View::Vertical;
    page->horizontalMode = view == View::Horizontal;
    page->multitrack = multitrack;
    page->currentTrack = track;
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

// Notes high above the staff tied across bar lines and slurred by hammer-ons,
// their arcs under the titles and numbers of the bars they reach into.
std::shared_ptr<zoza::Score> tiesAndSlursUnderTitles()
{
    auto score = layoutfix::score(4);
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars) {
        bar.beats = quarters(bar, 81);
        for (Beat& beat : bar.beats)
            beat.notes[0].hammer = true;
    }
    for (std::size_t b = 1; b < bars.size(); ++b) {
        bars[b].beats[0].notes[0] = bars[b - 1].beats[3].notes[0];
        bars[b].beats[0].notes[0].type = zoza::NoteType::Tied;
        bars[b].markerTitle = "Tied " + std::to_string(b + 1);
    }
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

// The box the ink of a drawn item covers, within its clip, as the layout
// counts it when it places the marks.
QRectF inkOf(const Item& item)
{
    return item.ink;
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
            // The stroke and dots of a segno drawn with its letter, and the
            // arrows or line a label belongs to.
            if (items[block.items.back()].text == QLatin1String("S") && i > block.items.back() &&
                i <= block.items.back() + 3)
                continue;
            if (item.sign != 0 && item.sign == items[block.items.front()].sign)
                continue;
            const QRectF ink = inkOf(item);
            if (aboveAStaff(QRectF(ink.topLeft(), QSizeF(ink.width(), 0.1))) && overlap(block.box, ink))
                found.push_back(describe(items[block.items.front()]) + " over " + describe(item));
        }
    }
    return found;
}

// The settings of every track of a score.
void setTracks(zoza::Score& score, bool notation, bool tablature, bool diagramsBelow = false)
{
    for (Json& track : score.document[zoza::doc::document::song][zoza::doc::song::tracks]) {
        Json& settings = track[zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::notation] = notation;
        settings[zoza::doc::trackSettings::tablature] = tablature;
        settings[zoza::doc::trackSettings::diagramsAreBelow] = diagramsBelow;
    }
}

// Sung words on the sounding beats of the first track, from its first bar.
void sing(zoza::Score& score, const std::string& words)
{
    score.document[zoza::doc::document::song]["lyrics"] = {
        {"trackChoice", 1}, {"lines", {{{"lyrics", words}, {"startingMeasure", 1}}}}};
}

// One mark below a staff where another stands, each kind in a small score
// of `tracks` tracks alike, shown with both staves, the notation alone or
// the tablature alone: words under low notes with ledger lines and under
// stems reaching down, under "let ring" and palm muting and over the
// effects standing on the tablature; fingering under notes low on the
// tablature; chord names below the staves; the rasgueado letter under low
// notes; an octave sign below; "let ring throughout" over low notes.
std::shared_ptr<zoza::Score> belowTheStaves(int kind, bool notation, bool tablature, int tracks = 1)
{
    auto score = layoutfix::score(4, tracks);
    for (zoza::Track& track : score->tracks) {
        std::vector<zoza::Bar>& bars = track.bars;
        const auto fill = [&](int low) {
            for (zoza::Bar& bar : bars)
                bar.beats = quarters(bar, low);
        };
        switch (kind) {
        case 0: // under low notes on ledger lines, and under stems reaching down
            fill(43);
            for (int i = 0; i < 4; ++i)
                bars[2].beats[size_t(i)].notes = {pitch(59 + i)};
            break;
        case 1: // with let ring and palm muting
            fill(52);
            for (zoza::Bar& bar : bars)
                for (Beat& beat : bar.beats) {
                    beat.notes[0].letRing = (bar.start / 3840) % 2 == 0;
                    beat.notes[0].palmMute = true;
                }
            break;
        case 2: // with the effects on the tablature: harmonics, a trill, wah,
                // picking, fading in, a wide vibrato, a bend
            fill(55);
            bars[0].beats[0].notes[0].harmonicType = zoza::HarmonicType::Natural;
            bars[0].beats[1].notes[0].trillFret = 20;
            bars[0].beats[2].wahDisplay = true;
            bars[0].beats[2].wahValue = 60;
            bars[0].beats[3].pickStroke = zoza::StrokeDirection::Down;
            bars[1].beats[0].fadeIn = true;
            bars[1].beats[1].vibrato = true;
            bars[1].beats[1].notes[0].palmMute = true;
            bars[1].beats[2].notes[0].bend = {{0, 0}, {6, 4}, {12, 4}};
            bars[1].beats[3].notes[0].harmonicType = zoza::HarmonicType::Artificial;
            bars[1].beats[3].notes[0].palmMute = true;
            break;
        case 3: // fingering and tapped harmonics under notes low on the tablature
            fill(40);
            for (zoza::Bar& bar : bars)
                for (Beat& beat : bar.beats) {
                    beat.notes = {note(6, 1), note(5, 2), note(4, 2)};
                    for (Note& n : beat.notes) {
                        n.leftHandFinger = 1;
                        n.rightHandFinger = 2;
                    }
                }
            bars[1].beats[0].notes[0].harmonicType = zoza::HarmonicType::Tapped;
            bars[1].beats[0].notes[0].harmonicFret = 13;
            break;
        case 4: // chord names below the staves, over let ring
            fill(48);
            for (zoza::Bar& bar : bars) {
                bar.beats[0].chordName = "Cmaj7";
                bar.beats[2].chordName = "G/B";
                bar.beats[1].notes[0].letRing = true;
            }
            break;
        case 5: // the rasgueado letter and strums under low notes, an octave
                // sign below the staff
            fill(41);
            for (zoza::Bar& bar : bars)
                for (Beat& beat : bar.beats) {
                    beat.notes.push_back(note(1, 0));
                    beat.hasRasgueado = true;
                    beat.strokeDirection = zoza::StrokeDirection::Up;
                }
            bars[2].beats[1].octave = zoza::Octave::OctaveDown;
            bars[2].beats[2].octave = zoza::Octave::OctaveDown;
            break;
        case 6: // "let ring throughout" at each system's start, over low
                // notes with ledger lines and low on the tablature
            fill(40);
            break;
        case 7: // long chord names on every eighth, crowding each other down
                // from the notation staff towards the tablature
            for (zoza::Bar& bar : bars) {
                bar.beats.clear();
                for (int i = 0; i < 8; ++i) {
                    Beat eighth = beat(bar.start + 480 * i, 8, {pitch(40 + i % 3), pitch(52)});
                    eighth.chordName = i % 2 ? "Cmaj7 add9 sus4" : "G/B long name";
                    eighth.chord = pagefix::chord(eighth.chordName.c_str(), {3, 0, 0, 2, 3, 3});
                    bar.beats.push_back(eighth);
                }
            }
            break;
        }
    }
    if (kind == 6)
        for (Json& track : score->document[zoza::doc::document::song][zoza::doc::song::tracks])
            track[zoza::doc::track::settings][zoza::doc::trackSettings::autoLetRing] = true;
    setTracks(*score, notation, tablature, kind == 4 || kind == 7);
    // Words under them all, a syllable a beat.
    sing(*score,
         "one and two and three and four and one and two and three and four and one and two and three "
         "and four and one and two and three and four and");
    return score;
}

// What a system draws below its staves: between the notation staff and the
// tablature, and below the lower staff down to the next system of its page.
std::vector<QRectF> roomsBelow(MarkedPage& page)
{
    std::vector<QRectF> rooms;
    for (std::size_t s = 0; s < page.systems.size(); ++s) {
        const zoza::SystemLayout& system = page.systems[s];
        const int track = s < page.systemTrack.size() ? page.systemTrack[s] : page.currentTrack;
        page.readTrackSettings(track);
        const int strings = page.score->tracks[std::size_t(track)].stringCount;
        const double staffBottom = system.staffTop + 4 * layoutfix::gap;
        const double tabBottom = system.tabTop + (strings - 1) * layoutfix::tabGap;
        const double next = s + 1 < page.systems.size() && page.systems[s + 1].page == system.page
                                ? page.systems[s + 1].top
                                : page.pages[std::size_t(system.page)].bottom();
        const double left = -1e6;
        const double width = 2e6;
        if (page.showNotation && page.showTablature)
            rooms.emplace_back(left, staffBottom, width, system.tabTop - staffBottom);
        const double lowest = page.showTablature ? tabBottom : staffBottom;
        rooms.emplace_back(left, lowest, width, next - lowest);
    }
    page.readTrackSettings(page.currentTrack);
    return rooms;
}

// The marks below the staves: every text drawn below a staff (the lines of
// one text block as one mark) and every dashed line running on from one,
// against each other and against everything else drawn there: notes, stems,
// ledger lines, signs, the tablature's numbers. Returns the overlaps found.
std::vector<std::string> overlapsBelowTheStaves(MarkedPage& page)
{
    const std::unique_ptr<paintrec::Device> device = recorded(page);
    const std::vector<Item>& items = device->items();
    const std::vector<QRectF> rooms = roomsBelow(page);
    // A mark stands in a room when its top does; anything else is there
    // when it reaches into one.
    const auto standsBelow = [&](const QRectF& box) {
        return std::any_of(rooms.begin(), rooms.end(), [&](const QRectF& room) {
            return box.top() >= room.top() + 0.5 && box.top() < room.bottom() - 0.5;
        });
    };
    const auto reachesBelow = [&](const QRectF& box) {
        return std::any_of(rooms.begin(), rooms.end(), [&](const QRectF& room) {
            return box.bottom() > room.top() + 0.5 && box.top() < room.bottom() - 0.5;
        });
    };
    const auto staffLine = [&](const Item& item) {
        return item.kind == Item::Line && item.pen.color() == page.staffColor;
    };

    struct Mark {
        std::size_t first;
        std::size_t last;
        QRectF box;
    };
    std::vector<Mark> marks;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const bool dashed = item.kind == Item::Line && item.pen.style() == Qt::DashLine;
        if ((item.kind != Item::Text && !dashed) || !standsBelow(inkOf(item)))
            continue;
        if (item.kind == Item::Text && !marks.empty() && marks.back().last + 1 == i &&
            items[marks.back().last].kind == Item::Text) {
            const Item& before = items[marks.back().last];
            if (std::abs(before.point.x() - item.point.x()) < 0.01 && before.font == item.font &&
                before.point.y() < item.point.y() &&
                item.point.y() - before.point.y() < 2 * QFontMetricsF(item.font).height()) {
                marks.back().last = i;
                marks.back().box |= inkOf(item);
                continue;
            }
        }
        marks.push_back({i, i, inkOf(item)});
    }

    std::vector<std::string> found;
    for (std::size_t a = 0; a < marks.size(); ++a) {
        const Mark& mark = marks[a];
        for (std::size_t b = a + 1; b < marks.size(); ++b)
            if (overlap(mark.box, marks[b].box))
                found.push_back(describe(items[mark.first]) + " and " + describe(items[marks[b].first]));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (item.kind == Item::Text || staffLine(item) || (i >= mark.first && i <= mark.last))
                continue;
            if (item.kind == Item::Line && item.pen.style() == Qt::DashLine)
                continue; // a mark of its own
            // What a mark draws with its text: the circle of a fingering
            // letter, the hook ending a dashed line, the line a label
            // belongs to.
            if (i == mark.last + 1 && (item.kind == Item::Ellipse || item.kind == Item::Line))
                continue;
            if (item.sign != 0 && item.sign == items[mark.first].sign)
                continue;
            const QRectF ink = inkOf(item);
            if (reachesBelow(ink) && overlap(mark.box, ink))
                found.push_back(describe(items[mark.first]) + " over " + describe(item));
        }
    }
    return found;
}

// One kind of mark where another stands, each in a small score: the
// labels of bends on the strings of a chord and of bends on quick beats
// one after the other, the labels of the tremolo bar, a harmonic's text
// over a bend's label and a vibrato line, the song's tempo mark over high
// notes with their pick strokes and tap letters in the first bar, the
// texts of the wah-wah over the pedal's signs, an ending's label longer
// than its bracket before the next ending, bar numbers over chords with
// accidentals at the bars' starts, the song's title over high bends in the
// first bar, fingering under low notes, a segno among the signs of its
// row, long chord names in the first page's list of diagrams, and marks
// on the last beat of a system that reach on past it.
const char* const markKinds[] = {"bends of a chord",
                                 "bends of quick beats",
                                 "tremolo-bar labels",
                                 "harmonic texts over bends and vibrato",
                                 "the song's tempo mark over high notes",
                                 "wah-wah texts over the pedal",
                                 "a long ending label before the next ending",
                                 "bar numbers over chords with accidentals",
                                 "the song's title over high bends",
                                 "fingering under low notes",
                                 "a segno among signs",
                                 "long chord names in the list of diagrams",
                                 "marks at the end of a system"};

std::shared_ptr<zoza::Score> markKindScore(int kind, bool notation, bool tablature)
{
    auto score = layoutfix::score(6);
    std::vector<zoza::Bar>& bars = score->tracks[0].bars;
    for (zoza::Bar& bar : bars)
        bar.beats = quarters(bar, 60);
    Json& song = score->document[zoza::doc::document::song];
    const auto sixteenths = [](const zoza::Bar& bar, std::initializer_list<Note> notes) {
        std::vector<Beat> beats;
        for (int i = 0; i < 16; ++i)
            beats.push_back(beat(bar.start + 240 * i, 16, notes));
        return beats;
    };
    const std::vector<zoza::BendPoint> full = {{0, 0}, {6, 4}, {12, 4}};
    const std::vector<zoza::BendPoint> release = {{0, 6}, {4, 6}, {8, 0}, {12, 0}};
    switch (kind) {
    case 0: // the strings of a chord bent by different amounts
        for (zoza::Bar& bar : bars) {
            bar.beats[1].notes = {note(2, 8), note(3, 7), note(4, 7)};
            bar.beats[1].notes[0].bend = {{0, 0}, {6, 2}, {12, 2}};
            bar.beats[1].notes[1].bend = full;
            bar.beats[1].notes[2].bend = {{0, 0}, {6, 6}, {12, 6}};
        }
        break;
    case 1: // a bend and a release on every sixteenth
        for (zoza::Bar& bar : bars) {
            bar.beats = sixteenths(bar, {note(3, 7)});
            for (size_t i = 0; i < bar.beats.size(); ++i)
                bar.beats[i].notes[0].bend = i % 2 ? release : full;
        }
        break;
    case 2: // dips and rises of the tremolo bar on quick beats
        for (zoza::Bar& bar : bars) {
            bar.beats = sixteenths(bar, {note(3, 7)});
            for (size_t i = 0; i < bar.beats.size(); ++i)
                bar.beats[i].tremoloBar = i % 2 ? std::vector<zoza::BendPoint>{{0, 0}, {6, -6}, {12, 0}}
                                                : std::vector<zoza::BendPoint>{{0, 0}, {6, 3}, {12, 3}};
        }
        break;
    case 3: // harmonics after bends, under vibrato
        for (zoza::Bar& bar : bars) {
            bar.beats = sixteenths(bar, {note(3, 12)});
            for (size_t i = 0; i < bar.beats.size(); ++i) {
                if (i % 2)
                    bar.beats[i].notes[0].harmonicType =
                        i % 4 == 1 ? zoza::HarmonicType::Artificial : zoza::HarmonicType::Natural;
                else
                    bar.beats[i].notes[0].bend = full;
                bar.beats[i].notes[0].vibrato = i % 3 == 0;
            }
        }
        break;
    case 4: // high notes with pick strokes and taps under the song's tempo mark
        song[zoza::doc::song::tempoName] = "Moderate with feeling";
        for (zoza::Bar& bar : bars) {
            bar.beats = quarters(bar, 86);
            for (Beat& beat : bar.beats) {
                beat.pickStroke = zoza::StrokeDirection::Down;
                beat.slapEffect = zoza::SlapEffect::Tapping;
            }
        }
        break;
    case 5: // the wah-wah opened and closed on quick beats
        for (zoza::Bar& bar : bars) {
            bar.beats = sixteenths(bar, {note(2, 5)});
            for (size_t i = 0; i < bar.beats.size(); ++i) {
                bar.beats[i].wahDisplay = i % 4 == 0;
                bar.beats[i].wahValue = i % 4 == 2 ? -2 : int(i % 2) * 100;
            }
        }
        break;
    case 6: // endings 1, 2, 3, 5, 6, 7 and 8 over a bar of one note, then ending 4
        bars[0].isRepeatOpen = true;
        bars[1].repeatAlternative = 0xf7;
        bars[1].repeatClose = 7;
        bars[1].beats = {beat(bars[1].start, 16, {note(1, 3)})};
        bars[2].repeatAlternative = 0x08;
        break;
    case 7: // chords with accidentals high in the staff at every bar's start
        for (zoza::Bar& bar : bars) {
            bar.keySignature = -4;
            bar.beats[0].notes = {pitch(78), pitch(81), pitch(85), pitch(88)};
            bar.beats[1].notes = {pitch(66), pitch(73)};
        }
        break;
    case 8: // bends high over the notation under the song's title
        song[zoza::doc::song::title] = "A song whose title stands over the first system";
        for (zoza::Bar& bar : bars) {
            bar.beats = quarters(bar, 79);
            for (Beat& beat : bar.beats)
                beat.notes[0].bend = {{0, 0}, {6, 8}, {12, 8}};
        }
        break;
    case 9: // fingering under low notes
        for (zoza::Bar& bar : bars) {
            bar.beats = sixteenths(bar, {note(6, 1), note(5, 3), note(4, 3)});
            for (Beat& beat : bar.beats)
                for (Note& n : beat.notes) {
                    n.leftHandFinger = n.string % 4;
                    n.rightHandFinger = n.string % 3;
                }
        }
        break;
    case 10: // segno signs among the row's other signs
        bars[1].direction = "Segno Segno";
        bars[1].fromDirection = "Da Segno Segno";
        bars[1].tripletFeel = zoza::TripletFeel::Eighths;
        bars[1].isRepeatOpen = true;
        bars[2].direction = "Segno";
        bars[2].fromDirection = "Da Segno al Fine";
        bars[2].repeatClose = 2;
        break;
    case 12: // let ring, palm muting, a text and a tempo change on the last beat of every bar
        for (zoza::Bar& bar : bars) {
            bar.lineBreak = zoza::LineBreak::Break;
            Beat& last = bar.beats.back();
            last.notes[0].letRing = true;
            last.notes[0].palmMute = true;
            last.text = "a text that runs on";
            last.mixTableChange = tempoChange(90 + int(bar.start % 7), 0, "Slower and slower");
        }
        break;
    case 11: // chords whose names are wider than their diagrams
        for (size_t b = 0; b < bars.size(); ++b) {
            const std::string name = "Cmaj7(#11)/G" + std::string(b + 1, '#');
            bars[b].beats[0].chordName = name;
            bars[b].beats[0].chord = pagefix::chord(name.c_str(), {3, 0, 0, 2, 3, 3});
        }
        break;
    }
    for (Json& track : song[zoza::doc::song::tracks]) {
        Json& settings = track[zoza::doc::track::settings];
        settings[zoza::doc::trackSettings::notation] = notation;
        settings[zoza::doc::trackSettings::tablature] = tablature;
    }
    return score;
}

// The texts of the marks that stand past the page's margins.
std::vector<std::string> marksPastTheMargins(MarkedPage& page)
{
    const std::unique_ptr<paintrec::Device> device = recorded(page);
    std::vector<std::string> found;
    const double left = page.leftMargin - 0.5;
    const double right = page.pageWidth - page.rightMargin + 0.5;
    for (const Item& item : device->items()) {
        // The name of a track stands turned beside its staves.
        if (item.kind != Item::Text || item.transform.isRotating() || item.ink.isNull())
            continue;
        if (item.ink.left() < left || item.ink.right() > right)
            found.push_back(describe(item) + " past the margins " + std::to_string(left) + " and " +
                            std::to_string(right));
    }
    return found;
}

// Every mark of a page clear of the others, above and below the staves,
// and within the margins; returns the number of section titles shown.
std::size_t expectMarksStandClear(MarkedPage& page)
{
    std::size_t titles = 0;
    for (const std::string& overlap : overlapsAboveTheStaves(page, titles))
        ADD_FAILURE() << overlap;
    for (const std::string& overlap : overlapsBelowTheStaves(page))
        ADD_FAILURE() << overlap;
    for (const std::string& past : marksPastTheMargins(page))
        ADD_FAILURE() << past;
    return titles;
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
        {"ties and slurs under titles", tiesAndSlursUnderTitles},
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
// cut to the lines it holds, the cut shown (and a line reaching past the
// right margin is cut there, the cut shown). So too with words, let ring and
// palm muting under the staves, whose marks the page holds beside them.
TEST(MarksAboveTheStaff, ASystemNeverOutgrowsItsPage)
{
    // Titles of so many lines, bare or over words, let ring and palm muting.
    const std::pair<int, bool> titles[] = {
        {1, false},  {2, false},  {5, false},  {10, false},
        {20, false}, {30, false}, {40, false}, {zoza::shownTextLines, true}};
    for (const int bars : {2, 8})
        for (const auto& [lines, sung] : titles) {
            SCOPED_TRACE(std::to_string(bars) + " bars, titles of " + std::to_string(lines) + " lines" +
                         (sung ? ", sung" : ""));
            auto score = tallTitles(bars, lines);
            if (sung) {
                for (zoza::Bar& bar : score->tracks[0].bars)
                    for (Beat& beat : bar.beats) {
                        beat.notes[0].letRing = true;
                        beat.notes[0].palmMute = true;
                        beat.vibrato = true; // "P.M." stands higher, over the vibrato
                    }
                sing(*score,
                     "la la la la la la la la la la la la la la la la la la la la la la la la la la la la");
            }
            auto page = laidOutAs(score, View::Page);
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
                if (item.kind != Item::Text)
                    continue;
                const QRectF ink = inkOf(item);
                const auto sheet = std::find_if(page->pages.begin(), page->pages.end(),
                                                [&](const QRectF& p) { return p.contains(ink.center()); });
                // The marks under the staves stand on the page too, clear of
                // its footer.
                if (item.text == QLatin1String("la") || item.text == QLatin1String("P.M.") ||
                    item.text == QLatin1String("let ring")) {
                    ASSERT_NE(sheet, page->pages.end()) << item.text.toStdString();
                    EXPECT_LE(ink.bottom(), sheet->bottom() - page->bottomMargin) << item.text.toStdString();
                }
                if (!item.text.startsWith(QStringLiteral("line ")))
                    continue;
                ++shown;
                ASSERT_NE(sheet, page->pages.end()) << item.text.toStdString();
                EXPECT_GE(ink.top(), sheet->top() + page->topMargin - 3) << item.text.toStdString();
                EXPECT_LE(ink.bottom(), sheet->bottom() - page->bottomMargin) << item.text.toStdString();
                const double right = sheet->right() - page->rightMargin;
                EXPECT_LE(ink.right(), right + 1) << item.text.toStdString();
                // A cut of the lines ends a title short of the margin.
                cut += item.text.endsWith(QChar(0x2026)) && ink.right() < right - 25 ? 1 : 0;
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
            for (const std::string& overlap : overlapsBelowTheStaves(*page))
                ADD_FAILURE() << overlap;
        }
}

// Every bar under a title of many lines, each wide enough to reach across
// the bars after it: every layout, the continuous page among them, ends (a layout that does not is ended by
// the alarm, failing the test), the titles cover nothing and none reaches
// out of its page.
TEST(MarksAboveTheStaff, TallTitlesOnEveryBarAreLaidOutInEveryLayout)
{
    struct sigaction alarmed {};
    alarmed.sa_handler = [](int) {
        static const char message[] = "the layout did not end\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(1);
    };
    ::sigaction(SIGALRM, &alarmed, nullptr);
    ::alarm(120);
    for (const int lines : {6, 12})
        for (const View view : {View::Page, View::Continuous, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(std::to_string(lines) + " lines, " + viewName(view));
            auto score = layoutfix::score(16);
            for (zoza::Bar& bar : score->tracks[0].bars) {
                bar.beats = quarters(bar, 65);
                std::string title;
                for (int line = 0; line < lines; ++line)
                    title += (line ? "\n" : "") + std::string(40, char('a' + line));
                bar.markerTitle = title;
            }
            auto page = laidOutAs(score, view);
            std::size_t titles = 0;
            for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
                ADD_FAILURE() << overlap;
            EXPECT_GT(titles, 0u);
        }
    ::alarm(0);
}

// A title on the last bar of a score stands whole over its bar while the
// page's margins hold it there, past the end of a short last system; one
// reaching past the right margin moves left until it stands whole within
// it, in every layout. In a strip placed by sections, a title moved left
// out of its section stands clear of the notes and texts of the bars it
// moved over (a high note with a text two bars before its own).
TEST(MarksAboveTheStaff, ATitleMovesLeftBeforeItIsCut)
{
    const QString shortTitle = QStringLiteral("3rd verse");
    const QString longTitle = QStringLiteral("The third verse, quietly, and the chorus after it");
    const QString longerTitle =
        QStringLiteral("The third verse, quietly, and the chorus after it, then the bridge twice over");
    for (const QString& title : {shortTitle, longTitle, longerTitle})
        for (const int bars : {9, 33})
            for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
                SCOPED_TRACE(title.toStdString() + ", " + std::to_string(bars) + " bars, " + viewName(view));
                auto score = layoutfix::score(bars);
                for (zoza::Bar& bar : score->tracks[0].bars) {
                    bar.beats =
                        quarters(bar, bar.headerIndex == bars - 3 ? 98 : 62 + 26 * (bar.headerIndex % 2));
                    bar.beats[1].text = "poco a poco";
                    bar.beats[1].chordName = "Am7";
                }
                zoza::Bar& last = score->tracks[0].bars.back();
                last.beats = {beat(last.start, 1, {pitch(64)})};
                last.markerTitle = title.toStdString();
                auto page = laidOutAs(score, view);
                const auto device = recorded(*page);
                const std::vector<Item> drawn = texts(*device, title);
                ASSERT_EQ(drawn.size(), 1u);
                EXPECT_GE(inkOf(drawn[0]).left(), page->leftMargin - 0.5);
                EXPECT_LE(inkOf(drawn[0]).right(), page->pageWidth - page->rightMargin + 0.5);
                const int system = page->barSystem.back();
                const zoza::BarLayout& bar = page->systemBars[size_t(system)].back();
                if (title == shortTitle) {
                    EXPECT_NEAR(drawn[0].point.x(), page->systemLeft + bar.x, 2);
                }
                std::size_t titles = 0;
                for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
                    ADD_FAILURE() << overlap;
            }
}

// A title stands below every title before it that reaches across its left
// edge, over rows of titles left to right, overlapping or not, and with
// titles moved left of those before them (as at a system's right end):
// against every pair looked at.
TEST(MarksAboveTheStaff, ATitleDropsBelowEveryEarlierTitleReachingOverIt)
{
    using Title = ScorePage::SystemTitle;
    const auto title = [](double x, double width, double height) {
        Title made;
        made.x = x;
        made.extent = QSizeF(width, height);
        return made;
    };
    const std::vector<std::vector<Title>> cases = {
        {},
        {title(0, 50, 10)},
        {title(0, 50, 10), title(60, 50, 10), title(120, 50, 10)},
        {title(0, 150, 10), title(60, 150, 20), title(120, 150, 10), title(400, 20, 10)},
        // The third moved left over the first two; the fourth starts where
        // the first reaches again.
        {title(0, 50, 10), title(100, 20, 10), title(30, 200, 14), title(40, 10, 10), title(45, 10, 10)},
        {title(300, 100, 10), title(10, 40, 12), title(20, 40, 12), title(500, 10, 10)},
    };
    std::vector<std::vector<Title>> all = cases;
    unsigned seed = 7;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(below));
    };
    for (int k = 0; k < 40; ++k) {
        std::vector<Title> row;
        double x = 0;
        for (int t = 0; t < 12; ++t) {
            x += next(4) == 0 ? -double(next(200)) : double(next(120));
            row.push_back(title(x, 10 + next(150), 8 + next(20)));
        }
        all.push_back(row);
    }
    for (size_t c = 0; c < all.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        std::vector<Title> titles = all[c];
        ScorePage::dropTitles(titles);
        for (size_t k = 0; k < titles.size(); ++k) {
            double drop = 0;
            for (size_t before = 0; before < k; ++before)
                if (titles[before].x + titles[before].extent.width() > titles[k].x)
                    drop = std::max(drop, titles[before].drop + titles[before].extent.height() +
                                              ScorePage::markerTitleGap);
            EXPECT_EQ(titles[k].drop, drop) << "title " << k;
        }
    }
}

// What the placement and the titles' rules look up by where it stands is
// every item reaching into the window, each once, in the order the items
// start: against every item looked at, over generated spans (points, short
// and very long ones, some starting at one place) and windows anywhere.
TEST(MarksAboveTheStaff, ALookupBySpanFindsEveryItemReachingIntoItsWindow)
{
    unsigned seed = 11;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(below));
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<std::pair<double, double>> items;
        const int count = next(40);
        for (int k = 0; k < count; ++k) {
            const double from = next(5) == 0 ? 100 : double(next(2000)) - 200;
            const int kind = next(6);
            const double length = kind == 0 ? 0 : kind == 5 ? double(next(3000)) : double(next(60));
            items.emplace_back(from, from + length);
        }
        const zoza::Spans spans(items, [](const std::pair<double, double>& item) { return item; });
        EXPECT_EQ(spans.size(), items.size());
        for (int w = 0; w < 30; ++w) {
            const double left = double(next(2600)) - 400;
            const double right = left + (next(4) == 0 ? 0 : double(next(500)));
            std::vector<size_t> found;
            spans.within(left, right, [&](size_t k) { found.push_back(k); });
            std::vector<size_t> expected;
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].second >= left && items[k].first <= right)
                    expected.push_back(k);
            std::vector<size_t> sorted = found;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, expected) << "round " << round << ", window " << left << " to " << right;
            for (size_t k = 1; k < found.size(); ++k)
                EXPECT_LE(items[found[k - 1]].first, items[found[k]].first);
        }
    }
}

// A title wider than the page holds between its margins is cut at the
// right margin, the cut shown as long texts are, in every layout; a line of
// it that fits stays whole.
TEST(MarksAboveTheStaff, ATitleWiderThanThePageIsCutAtTheRightMargin)
{
    const QString wide = QStringLiteral(
        "A section whose title runs on past the last bar of the line and past the edge of the page, as "
        "a long name does when it says all the section holds: the verse, the chorus, the solo and the "
        "bridge that leads back to the last chorus, the chorus once more, a little slower, and the coda "
        "that ends the song softly, on the open strings");
    for (const QString& title : {wide, QStringLiteral("Coda\n") + wide})
        for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(title.count('\n') + 1 == 1 ? std::string("one line, ") + viewName(view)
                                                    : std::string("two lines, ") + viewName(view));
            auto score = layoutfix::score(4);
            for (zoza::Bar& bar : score->tracks[0].bars)
                bar.beats = quarters(bar, 60);
            score->tracks[0].bars[3].markerTitle = title.toStdString();
            auto page = laidOutAs(score, view);
            const auto device = recorded(*page);
            const double right = page->pageWidth - page->rightMargin;
            const std::vector<Item> cut = device->select([&](const Item& item) {
                return item.kind == Item::Text && item.text.startsWith(QStringLiteral("A section"));
            });
            ASSERT_EQ(cut.size(), 1u);
            EXPECT_TRUE(cut[0].text.endsWith(QChar(0x2026))) << cut[0].text.toStdString();
            EXPECT_TRUE(wide.startsWith(cut[0].text.chopped(1))) << cut[0].text.toStdString();
            EXPECT_LE(inkOf(cut[0]).right(), right + 1);
            EXPECT_GT(inkOf(cut[0]).right(), right - 30); // as much as the page holds
            if (title.contains('\n')) {
                EXPECT_EQ(texts(*device, QStringLiteral("Coda")).size(), 1u);
            }
        }
}

// The marks of a run stand on one line, also where one of them must rise
// past what a busy beat of the notation stacks over the staff (its effects'
// signs and texts): the endings of consecutive bars (the first ending over
// the busy beat and the bar after it, the second ending after them) and the
// tempo marks of one row (one over the busy beat).
TEST(MarksAboveTheStaff, TheMarksOfARunStandOnOneLine)
{
    // Four bars of the notation alone, the first beat of the second bar busy.
    const auto busyScore = [](int bars) {
        auto score = layoutfix::score(bars);
        setTracks(*score, true, false);
        for (zoza::Bar& bar : score->tracks[0].bars)
            bar.beats = quarters(bar, 60);
        Beat& busy = score->tracks[0].bars[1].beats[0];
        busy.notes[0].harmonicType = zoza::HarmonicType::Natural;
        busy.notes[0].trillFret = 5;
        busy.wahDisplay = true;
        busy.wahValue = 60;
        busy.pickStroke = zoza::StrokeDirection::Down;
        return score;
    };
    struct Run {
        const char* name;
        std::function<std::shared_ptr<zoza::Score>()> make;
        std::function<bool(const Item&)> piece;
    };
    const Run runs[] = {
        {"endings",
         [&] {
             auto score = busyScore(5);
             std::vector<zoza::Bar>& bars = score->tracks[0].bars;
             bars[0].isRepeatOpen = true;
             bars[1].repeatAlternative = 1;
             bars[2].repeatClose = 1;
             bars[3].repeatAlternative = 2;
             return score;
         },
         // The brackets' lines along the row.
         [](const Item& item) {
             return item.kind == Item::Line && std::abs(item.pen.widthF() - 0.7) < 1e-6 &&
                    item.pen.style() == Qt::SolidLine && std::abs(item.line.dy()) < 1e-6;
         }},
        {"tempo marks",
         [&] {
             auto score = busyScore(4);
             std::vector<zoza::Bar>& bars = score->tracks[0].bars;
             bars[1].beats[0].mixTableChange = tempoChange(90);
             bars[3].beats[0].mixTableChange = tempoChange(140);
             return score;
         },
         [](const Item& item) {
             return item.kind == Item::Text &&
                    (item.text == QLatin1String("= 90") || item.text == QLatin1String("= 140"));
         }},
    };
    for (const Run& run : runs)
        for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(std::string(run.name) + ", " + viewName(view));
            auto page = laidOutAs(run.make(), view);
            ASSERT_EQ(page->systems.size(), 1u);
            const auto device = recorded(*page);
            std::vector<double> lines;
            for (const Item& item : device->items())
                if (run.piece(item) && inkOf(item).bottom() < page->systems[0].staffTop)
                    lines.push_back(item.kind == Item::Text ? item.point.y() : item.line.y1());
            ASSERT_GE(lines.size(), 2u);
            for (const double y : lines)
                EXPECT_NEAR(y, lines.front(), 0.01);
            std::size_t titles = 0;
            for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
                ADD_FAILURE() << overlap;
        }
}

// In the horizontal strip on screen only the bars in view are painted; a
// bar out of view whose title reaches into it is painted too.
TEST(MarksAboveTheStaff, ATitleReachingIntoTheViewIsPaintedInTheStrip)
{
    auto score = layoutfix::score(12);
    for (zoza::Bar& bar : score->tracks[0].bars)
        bar.beats = {beat(bar.start, 1, {pitch(64)})};
    const QString title =
        QStringLiteral("A title that reaches across the bars after its own, far along the strip");
    score->tracks[0].bars[0].markerTitle = title.toStdString();
    auto page = laidOutAs(score, View::Horizontal);
    ASSERT_EQ(page->systems.size(), 1u);
    const auto whole = recorded(*page);
    const std::vector<Item> drawn = texts(*whole, title);
    ASSERT_EQ(drawn.size(), 1u);
    // A view that holds the title's end, the bars under its beginning well
    // out of it.
    const QRectF view(inkOf(drawn[0]).right() - 40, -1000, 600, 1e6);
    const zoza::BarLayout& second = page->systemBars[0][1];
    ASSERT_LT(page->systemLeft + second.x + second.width, view.left() - 80);
    paintrec::Device device(QSize(20000, 20000));
    QPainter painter(&device);
    page->paintDrawing(&painter, view);
    painter.end();
    EXPECT_EQ(texts(device, title).size(), 1u);
}

// Each kind of mark where another stands, with both staves, with the
// notation alone and with the tablature alone, in every layout: none
// covers another, a sign or a note, and every one stands within the page's
// margins.
TEST(MarksAboveTheStaff, EveryKindOfMarkStandsClearOfTheOthersInAnyLayout)
{
    const struct {
        const char* name;
        bool notation;
        bool tablature;
    } staves[] = {{"both staves", true, true}, {"notation", true, false}, {"tablature", false, true}};
    for (int kind = 0; kind < int(std::size(markKinds)); ++kind)
        for (const auto& shown : staves)
            for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
                SCOPED_TRACE(std::string(markKinds[kind]) + ", " + shown.name + ", " + viewName(view));
                auto page = laidOutAs(markKindScore(kind, shown.notation, shown.tablature), view);
                expectMarksStandClear(*page);
            }
}

// Every kind of mark below the staves where another stands, words under
// them all, in every layout, with both staves, each alone and in the view of
// all tracks: none covers another, nor a note, a stem or the tablature's
// numbers.
TEST(MarksBelowTheStaves, NoneCoversAnotherInAnyLayout)
{
    const char* const kinds[] = {
        "low notes and stems down",     "let ring and palm muting",
        "the effects on the tablature", "fingering and tapped harmonics",
        "chord names below the staves", "the rasgueado letter and an octave sign",
        "let ring throughout",          "chord names crowding under the notation staff"};
    const struct {
        const char* name;
        bool notation;
        bool tablature;
        int tracks;
    } staves[] = {{"both staves", true, true, 1},
                  {"notation", true, false, 1},
                  {"tablature", false, true, 1},
                  {"both staves of two tracks, all shown", true, true, 2}};
    for (int kind = 0; kind < int(std::size(kinds)); ++kind)
        for (const auto& shown : staves)
            for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
                SCOPED_TRACE(std::string(kinds[kind]) + ", " + shown.name + ", " + viewName(view));
                auto page = laidOutAs(belowTheStaves(kind, shown.notation, shown.tablature, shown.tracks),
                                      view, shown.tracks > 1);
                for (const std::string& overlap : overlapsBelowTheStaves(*page))
                    ADD_FAILURE() << overlap;
            }
}

} // namespace marks_above_the_staff_test

namespace marks_above_the_staff_test {

// A strip long enough to be placed in sections, with runs of palm muting
// and of let ring that start in its first section and run on over low notes
// on ledger lines many bars later, and a section title and a tempo change
// on either side of each section's edge: every piece of each run stands
// clear of what the later sections draw, as it does in a short system.
TEST(MarksBelowTheStaves, RunsAcrossTheSectionsOfALongStripStandClearOfTheirNotes)
{
    for (const bool notation : {true, false}) {
        SCOPED_TRACE(notation ? "both staves" : "tablature");
        auto score = layoutfix::score(72);
        std::vector<zoza::Bar>& bars = score->tracks[0].bars;
        for (size_t b = 0; b < bars.size(); ++b) {
            bars[b].beats = quarters(bars[b], b >= 24 && b < 60 ? 40 : 64);
            for (Beat& beat : bars[b].beats) {
                beat.notes[0].palmMute = b >= 2 && b < 66;
                beat.notes[0].letRing = b >= 10 && b < 50;
            }
        }
        setTracks(*score, notation, true, false);
        auto page = laidOutAs(score, View::Horizontal);
        std::size_t titles = 0;
        for (const std::string& overlap : overlapsBelowTheStaves(*page))
            ADD_FAILURE() << overlap;
        for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
            ADD_FAILURE() << overlap;
    }
}

} // namespace marks_above_the_staff_test

namespace marks_above_the_staff_test {

// The layout learns what stands where from a recorder that keeps boxes only,
// to which the painters hand the boxes of what they draw without the
// painter's work; a recorder keeping every item learns them through the
// painter. Over scores holding every kind of mark, in every layout, both
// record the same boxes of the same marks, bars and signs, in the same
// order, to within rounding; a text the painter lays out itself stands
// where it stands to within its sub-pixel placement.
TEST(MarksAboveTheStaff, TheLayoutRecordsTheBoxesThePainterDraws)
{
    const auto describeBox = [](const paintrec::Device::Box& box) {
        std::ostringstream out;
        out.precision(17);
        out << "(" << box.rect.x() << ", " << box.rect.y() << ", " << box.rect.width() << " x "
            << box.rect.height() << ") mark " << box.mark << " bar " << box.bar
            << (box.anchor ? " anchor" : "");
        return out.str();
    };
    const auto near = [](const QRectF& a, const QRectF& b, double within) {
        return std::abs(a.left() - b.left()) <= within && std::abs(a.right() - b.right()) <= within &&
               std::abs(a.top() - b.top()) <= within && std::abs(a.bottom() - b.bottom()) <= within;
    };
    std::vector<std::pair<std::string, std::function<std::shared_ptr<zoza::Score>()>>> scores = {
        {"a song of two tracks", [] { return song(2); }},
        {"dense effects", [] { return effects(); }},
        {"tall titles", [] { return tallTitles(3, 4); }},
        {"ties and slurs", [] { return tiesAndSlursUnderTitles(); }},
    };
    for (int kind = 0; kind < int(std::size(markKinds)); ++kind)
        for (const bool notation : {true, false})
            scores.emplace_back(std::string(markKinds[kind]) + (notation ? ", both staves" : ", tablature"),
                                [=] { return markKindScore(kind, notation, true); });
    for (int kind = 0; kind <= 6; ++kind)
        scores.emplace_back("below the staves " + std::to_string(kind),
                            [=] { return belowTheStaves(kind, true, true); });
    for (const auto& [name, make] : scores)
        for (const View view : {View::Page, View::Vertical, View::Horizontal}) {
            SCOPED_TRACE(name + ", " + viewName(view));
            auto page = laidOutAs(make(), view);
            paintrec::Device full(QSize(20000, 20000));
            paintrec::Device boxes{paintrec::Device::BoxesOnly{}};
            for (paintrec::Device* device : {&full, &boxes}) {
                QPainter painter(device);
                page->paintDrawing(&painter, QRectF(-1000, -1000, 1e6, 1e6));
            }
            // The items that left a box, in the order of the boxes.
            std::vector<const Item*> drawn;
            for (const Item& item : full.items())
                if (!item.ink.isNull())
                    drawn.push_back(&item);
            const auto& expected = full.boxes();
            const auto& recorded = boxes.boxes();
            ASSERT_EQ(drawn.size(), expected.size());
            ASSERT_FALSE(expected.empty());
            for (size_t i = 0; i < std::max(expected.size(), recorded.size()); ++i) {
                const std::string want = i < expected.size() ? describeBox(expected[i]) : "none";
                const std::string got = i < recorded.size() ? describeBox(recorded[i]) : "none";
                if (i < expected.size() && i < recorded.size()) {
                    const bool text = drawn[i]->kind == Item::Text;
                    paintrec::Device::Box placed = recorded[i];
                    if (near(placed.rect, expected[i].rect, text ? 1.0 / 16 : 1e-9))
                        placed.rect = expected[i].rect;
                    ASSERT_EQ(describeBox(placed), want)
                        << "box " << i << " of " << expected.size() << ": " << describe(*drawn[i]);
                    continue;
                }
                ASSERT_EQ(got, want) << "box " << i << " of " << expected.size();
            }
        }
}

} // namespace marks_above_the_staff_test

namespace marks_above_the_staff_test {

namespace {

// A score shaped like the files users open: a band of nine tracks, section
// titles, tempo and mix-table changes, chords, lyrics and effects, long
// enough that the tracks shown at once go on over a page's end.
void marksOfABandStandClear(bool notation, bool tablature)
{
    auto score =
        std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateRealShapedScore(9, 24)));
    setTracks(*score, notation, tablature);
    for (const View view : {View::Page, View::Vertical, View::Horizontal})
        for (int track = -1; track < int(score->tracks.size()); ++track) {
            SCOPED_TRACE(std::string(viewName(view)) +
                         (track < 0 ? std::string(", all tracks") : ", track " + std::to_string(track + 1)));
            auto page = laidOutAs(score, view, track < 0, std::max(track, 0));
            EXPECT_GT(expectMarksStandClear(*page), 0u);
        }
}

} // namespace

TEST(MarksOfABand, StandClearWithBothStaves)
{
    marksOfABandStandClear(true, true);
}

TEST(MarksOfABand, StandClearWithTheNotationAlone)
{
    marksOfABandStandClear(true, false);
}

TEST(MarksOfABand, StandClearWithTheTablatureAlone)
{
    marksOfABandStandClear(false, true);
}

// Past the hundredth bar, on screen, where the notes stand on whole pixels:
// the wider bar numbers stand clear of the first notes of their bars.
TEST(MarksOfABand, StandClearOfNotesDrawnOnWholePixels)
{
    for (const bool tablature : {true, false}) {
        auto score =
            std::make_shared<zoza::Score>(zoza::compileScore(zoza::bench::generateRealShapedScore(3, 120)));
        setTracks(*score, true, tablature);
        for (const View view : {View::Continuous, View::Vertical, View::Horizontal})
            for (int track = 0; track < int(score->tracks.size()); ++track) {
                SCOPED_TRACE(std::string(viewName(view)) + ", track " + std::to_string(track + 1) +
                             (tablature ? ", both staves" : ", notation"));
                auto page = laidOutAs(score, view, false, track);
                std::size_t titles = 0;
                for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
                    ADD_FAILURE() << overlap;
            }
    }
}

// A text on the last bar of a strip placed by sections, too long for the
// room before the strip's end, moves left over the bars of the section
// before its own; it stands clear of their notes and texts, and stays clear
// when an edit raises a note of a bar it moved over, as a layout from
// scratch of the edited score places it.
TEST(MarksAboveTheStaff, AMarkMovedLeftFromTheStripsEndStandsClearOfTheBarsItMovedOver)
{
    const int bars = 33;
    const std::string text = "a tempo, quietly, and the chorus after it, then the bridge twice over, and "
                             "again, slower, to the end";
    const auto make = [&](int raised) {
        auto score = layoutfix::score(bars);
        for (zoza::Bar& bar : score->tracks[0].bars) {
            bar.beats = quarters(bar, bar.headerIndex == bars - 3 ? raised : 62 + 26 * (bar.headerIndex % 2));
            bar.beats[1].text = "poco a poco";
            bar.beats[1].chordName = "Am7";
        }
        zoza::Bar& last = score->tracks[0].bars.back();
        last.beats = {beat(last.start, 1, {pitch(64)})};
        last.beats[0].text = text;
        return score;
    };
    const auto standsClear = [&](MarkedPage& page) {
        const auto device = recorded(page);
        const std::vector<Item> drawn = texts(*device, QString::fromStdString(text));
        ASSERT_EQ(drawn.size(), 1u);
        // Moved left past the bar before its own.
        const zoza::BarLayout& before = page.systemBars[0][size_t(bars - 2)];
        EXPECT_LT(inkOf(drawn[0]).left(), page.systemLeft + before.x);
        std::size_t titles = 0;
        for (const std::string& overlap : overlapsAboveTheStaves(page, titles))
            ADD_FAILURE() << overlap;
        expectMarksStandClear(page);
    };
    for (const int raised : {98, 62}) {
        SCOPED_TRACE("bar " + std::to_string(bars - 3) + " from " + std::to_string(raised));
        auto page = laidOutAs(make(raised), View::Horizontal);
        ASSERT_EQ(page->systems.size(), 1u);
        standsClear(*page);

        // An edit of the bar under the text: its notes go up or down.
        const int edited = raised == 98 ? 62 : 98;
        zoza::Track& track = page->score->tracks[0];
        zoza::Bar replacement = track.bars[size_t(bars - 3)];
        replacement.beats = quarters(replacement, edited);
        replacement.beats[1].text = "poco a poco";
        replacement.beats[1].chordName = "Am7";
        page->invalidateMeasure(0, track.bars[size_t(bars - 3)], replacement);
        track.bars[size_t(bars - 3)] = std::move(replacement);
        page->relayout(true);
        standsClear(*page);
        auto fresh = laidOutAs(make(edited), View::Horizontal);
        EXPECT_EQ(page->markMoves(0), fresh->markMoves(0));
    }
}

// A text on the last beat of a section of a strip reaching far over the
// next section's bars stands clear of their notes: its section is drawn
// with the bars it reaches over.
TEST(MarksAboveTheStaff, AMarkReachingIntoTheNextSectionStandsClearOfItsBars)
{
    auto score = layoutfix::score(48);
    for (zoza::Bar& bar : score->tracks[0].bars) {
        bar.beats = quarters(bar, bar.headerIndex == 33 || bar.headerIndex == 34 ? 98 : 62);
        bar.beats[1].text = "poco";
    }
    score->tracks[0].bars[31].beats[3].text =
        "a tempo, quietly, and the chorus after it, then the bridge twice over, and again";
    auto page = laidOutAs(score, View::Horizontal);
    ASSERT_EQ(page->systems.size(), 1u);
    ASSERT_NE(page->sectionStart(0, 31), page->sectionStart(0, 33));
    std::size_t titles = 0;
    for (const std::string& overlap : overlapsAboveTheStaves(*page, titles))
        ADD_FAILURE() << overlap;
    expectMarksStandClear(*page);
}

} // namespace marks_above_the_staff_test
