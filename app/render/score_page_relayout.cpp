// The page layout of the score view: page size and margins, the header
// block, the tuning legend and the chord-diagram list of the first page, the
// systems and their pages, the footers, and the widget's size.

#include "score_page.h"

#include "bar_extents.h"
#include "chord_names.h"
#include "document_access.h"
#include "internal/document_reading.h"
#include "internal/mix_change.h"
#include "layout_rules.h"
#include "score_chord_diagram.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "tuning_legend.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using namespace zoza;

namespace {

// Page units are pixels at 96 to the inch, so one millimetre is 96 / 25.4 units. The gaps below
// are already multiplied out, for instance 1.5 * 3.7795 = 5.669.
constexpr double millimetre = 3.7795275590551185;
constexpr double firstSystemGap = 26.834646224975586;   // 7.1 mm
constexpr double tempoMarkGap = 9.448819160461426;      // 2.5 mm
constexpr double diagramPitch = 5.669291338582677;      // 1.5 mm
constexpr double diagramColumnGap = 30.236220472440948; // 8 mm
constexpr double diagramNameGap = 7.559055118110236;    // 2 mm between the names of two diagrams
constexpr double defaultScoreText = 10.204724311828613; // 2.7 mm
constexpr double pageNumberText = 11.338582992553711;   // 3 mm
constexpr double screenMinimumWidth = 180;

// The chord as the diagram list tells diagrams apart.
std::string diagramIdentity(const Json& chord)
{
    // A member that is absent or null reads as its default, so a chord that leaves out the first
    // fret and one that states 1 yield the same identity and share one diagram.
    auto member = [&](const char* key, Json fallback) {
        const auto found = chord.find(key);
        return found == chord.end() || found->is_null() ? fallback : *found;
    };
    const Json identity = {
        {doc::chord::name, member(doc::chord::name, "")},
        {doc::chord::strings, member(doc::chord::strings, Json())},
        {doc::chord::firstFret, member(doc::chord::firstFret, 1)},
        {doc::chord::barres, member(doc::chord::barres, Json::array())},
        {doc::chord::fingerings, member(doc::chord::fingerings, Json::array())},
        {doc::chord::show, member(doc::chord::show, true)},
    };
    return identity.dump();
}

// What the header block and the footers read of the song: the page setup
// and the texts their templates fill in.
constexpr const char* pageTextKeys[] = {doc::song::pageSetup, doc::song::title, doc::song::subtitle,
                                        doc::song::artist,    doc::song::album, doc::song::words,
                                        doc::song::music,     doc::song::copyright};

// Takes the copy that samePageTexts later compares with the song. A text the song lacks is stored
// as null, so that it can be told from a key that was never copied.
Json pageTexts(const Json& song)
{
    Json texts = Json::object();
    for (const char* key : pageTextKeys) {
        const auto found = song.find(key);
        texts[key] = found == song.end() ? Json() : *found;
    }
    return texts;
}

// A key missing from the kept copy counts as a difference, so an empty copy never matches and the
// texts are made on first use. A text missing from the song equals a stored null.
bool samePageTexts(const Json& texts, const Json& song)
{
    static const Json none;
    for (const char* key : pageTextKeys) {
        const auto kept = texts.find(key);
        const auto found = song.find(key);
        if (kept == texts.end() || *kept != (found == song.end() ? none : *found))
            return false;
    }
    return true;
}

bool samePages(const std::vector<QRectF>& a, const std::vector<QRectF>& b)
{
    // The members are compared one by one because QRectF's own == is fuzzy and would let a tiny
    // move pass as no change. Lists of different lengths are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QRectF& x, const QRectF& y) {
        return x.x() == y.x() && x.y() == y.y() && x.width() == y.width() && x.height() == y.height();
    });
}

// Whether a cache was made from these inputs.
bool madeFrom(const ScorePage::PageTextCache& cache, std::uint64_t texts, const std::vector<double>& geometry)
{
    // The widths and margins must match exactly. The pages stored in a cache are not looked at
    // here; layoutFooters compares those itself.
    return cache.valid && cache.texts == texts && cache.geometry == geometry;
}

// The written value closest to a length in ticks, for the placeholder beat.
int noteValueOf(int ticks)
{
    // Halves the note for as long as the shorter one still lasts the given ticks, which yields the
    // shortest plain value that is not too short. A quarter's ticks give 4, a dotted quarter's
    // give 2, anything longer than a half gives 1, and very short lengths stop at 128.
    int value = 1;
    while (value < 128 && ticksPerWhole / (value * 2) >= ticks)
        value *= 2;
    return value;
}

} // namespace

// Sets the scale, page size, margins and footer boxes from the song's page setup, and returns the
// width between the side margins. It needs a score whose document has a page setup with size and
// margin. The screen modes call it too, for the scale, and then replace the page width and
// margins.
double ScorePage::setupPage()
{
    const Json& song = score->document.at(doc::document::song);
    const Json& setup = song.at(doc::song::pageSetup);

    // The score size proportion and page units per millimetre.
    const auto proportion = setup.find(doc::pageSetup::scoreSizeProportion);
    // Units per millimetre grow as the scale shrinks, so the paper keeps its size while the music
    // on it changes. At 0.5 a 210 mm page is 210 * 7.559 = 1587 units wide, drawn at half size.
    double f = millimetre;
    scale = 1.0;
    if (proportion != setup.end() && proportion->is_number()) {
        const double p = proportion->get<double>();
        // The proportion is held between 0.5 and 1.5; the two fixed factors are millimetre / 0.5
        // and millimetre / 1.5.
        if (p <= 0.5) {
            scale = 0.5;
            f = 7.559055118110237;
        } else if (p >= 1.5) {
            scale = 1.5;
            f = 2.519685039370079;
        } else if (p != 1.0) {
            scale = p;
            f = millimetre / p;
        }
    }

    const Json& size = setup.at(doc::pageSetup::pageSize);
    const double sizeX = size.value(doc::point::x, 210.0);
    const double sizeY = size.value(doc::point::y, 297.0);
    pageWidth = std::round(std::clamp(sizeX, 50.0, 2000.0) * f);
    pageHeight = std::round(std::clamp(sizeY, 50.0, 2000.0) * f);

    const Json& margin = setup.at(doc::pageSetup::pageMargin);
    auto limited = [&](const char* key, double limit) {
        // A margin may take at most 40 percent of the page in its direction. On 210 mm that is 84
        // mm, so two oversized side margins still leave 42 mm for the music.
        return std::min(std::max(margin.value(key, 10.0), 0.0), 0.4 * limit) * f;
    };
    leftMargin = std::round(limited(doc::padding::left, sizeX));
    rightMargin = std::round(limited(doc::padding::right, sizeX));
    systemLeft = leftMargin;
    topMargin = std::round(std::min(std::max(margin.value(doc::padding::top, 15.0), 0.0), 0.4 * sizeY) * f);

    // Footers: the page number's box takes a fifth of the content width.
    const double content = pageWidth - leftMargin - rightMargin;
    // Measuring the footer texts is repeated only when the texts, fonts, content width or bar
    // count change. The bar count belongs to the key because it stands in for the page count
    // below.
    const std::vector<double> room{content, double(score->barCount)};
    if (!madeFrom(footerRoomInputs, pageTextsVersion, room)) {
        footerRoomInputs = {true, pageTextsVersion, room, {}};
        pageNumbered = !headerFooterText(song, PageNumberElement, 1, 1).isEmpty();
        const double numberWidth = pageNumbered ? std::max(0.2 * content, 80.0) : 0;
        const double copyrightWidth = std::max(content - 2 * numberWidth - 12, 80.0);
        footerHeight = 0;
        const QString copyright = headerFooterText(song, CopyrightElement, 1, 1);
        if (!copyright.isEmpty())
            footerHeight = makeTextItem(CopyrightElement, copyright, scoreTextFont(defaultScoreText, false, false), 0,
                                        0, copyrightWidth, Qt::AlignHCenter, 0)
                               .height;
        if (pageNumbered) {
            // The number of pages is unknown until the systems are stacked, so the bar count is
            // used for both page and total when measuring the height.
            const QString widest = headerFooterText(song, PageNumberElement, score->barCount, score->barCount);
            footerHeight = std::max(footerHeight, makeTextItem(PageNumberElement, widest,
                                                               scoreTextFont(pageNumberText, false, false), 0, 0,
                                                               numberWidth, Qt::AlignRight, 0)
                                                      .height);
        }
    }
    // Worked out on each call, since a kept measurement skips the block above. These two formulas
    // must stay equal to the ones there, or the footers would be wrapped to another width than
    // they were measured for.
    pageNumberFooterWidth = pageNumbered ? std::max(0.2 * content, 80.0) : 0;
    copyrightFooterWidth = std::max(content - 2 * pageNumberFooterWidth - 12, 80.0);
    // The footers start at the top edge of the bottom margin, so the margin is never less than
    // their height plus 10, whatever the setup asks for.
    bottomMargin =
        std::max(std::min(std::max(margin.value(doc::padding::bottom, 10.0), 0.0), 0.4 * sizeY) * f, footerHeight + 10);

    // This comes after the content width was taken, so the returned width and the footer boxes
    // still follow the margin from the page setup.
    if (multitrack) {
        leftMargin = std::max(54.0, leftMargin);
        systemLeft = leftMargin;
    }
    return content;
}

// Fills diagramCells and diagramListHeight for the first page. It reads headerBottom, so the
// header must be laid out first. Each early return leaves the height at the 0 set by relayout, and
// the systems then move up.
void ScorePage::layoutDiagramList(double contentWidth)
{
    const Json& song = score->document.at(doc::document::song);
    const Json& setup = song.at(doc::song::pageSetup);
    const Json* settings = layout::trackSettings(*score, currentTrack);
    // Both the page setup and the track's own setting can switch the list off.
    if (!layout::boolMember(&setup, doc::trackSettings::diagramList, true) ||
        !layout::boolMember(settings, doc::trackSettings::diagramList, true))
        return;

    const Track& track = score->tracks[size_t(currentTrack)];
    // The distinct diagrams in score order, gathered again when a bar's
    // chords changed.
    if (chordsDirty || diagramChordsTrack != currentTrack) {
        // The first chord with a given identity is kept and later equals are skipped. The list
        // outlives the layout, so code that changes a chord must set chordsDirty.
        std::set<std::string> seen;
        diagramChords.clear();
        for (const Bar& bar : track.bars)
            for (const Beat& beat : bar.beats)
                if (chordHasDiagram(beat.chord) && seen.insert(diagramIdentity(beat.chord)).second)
                    diagramChords.push_back(beat.chord);
        diagramChordsTrack = currentTrack;
        chordsDirty = false;
    }
    if (diagramChords.empty())
        return;

    // A set font size is turned from points to pixels and makes the row taller: size 12 gives 12 *
    // 96 / 72 * 1.15 = 18.4 for the name and a row of about 71.3. Without a size the fixed height
    // holds.
    const int slotSize = theme::scoreFontSettings()[7].size;
    double h = 65.92125984251967;
    if (slotSize > 0)
        h = std::max(slotSize * 96.0 / 72.0 * 1.15, 11.338582677165354) + 4.535433070866142 + 28.346456692913385 +
            12 + 8;
    const double w = std::max(1, track.stringCount - 1) * diagramPitch + 16;
    // The columns stand far enough apart for the widest name to keep clear
    // of its neighbours'.
    double widestName = 0;
    for (const Json& chord : diagramChords)
        widestName = std::max(widestName, scoreChordNameWidth(chord));
    const double p = std::max(w + diagramColumnGap, widestName + diagramNameGap);
    // The largest number of columns whose span, (k - 1) * p + w, fits the content width, but at
    // least one. With six strings and short names w is 44.35 and p is 74.58, so a width of 700
    // holds 9 columns spanning 641.
    const int k = std::max(1, int((contentWidth + p - w) / p));
    const int count = int(diagramChords.size());
    const int rows = (count + k - 1) / k;
    for (int i = 0; i < count; ++i) {
        const int r = i / k;
        const int j = i % k;
        // The last row may be shorter and is centred by its own count: 11 diagrams in 9 columns
        // leave 2 for the second row.
        const int n = std::min(k, count - r * k);
        // The columns are spaced by their centres; taking off half of w turns a centre into the
        // cell's left edge.
        const double x = j * p + (contentWidth - (n - 1) * p) * 0.5 + leftMargin - w * 0.5;
        diagramCells.push_back({diagramChords[size_t(i)], QRectF(x, headerBottom + 8 + r * h, w, h)});
    }
    diagramListHeight = rows * h + 8;
}

// Runs once the pages are final, because the texts name the page count and the places follow the
// page rectangles.
void ScorePage::layoutFooters()
{
    if (screenMode()) {
        // One empty list per page keeps pageFooters in step with pages. The kept inputs are
        // dropped, so going back to a paged view makes the footers again.
        pageFooters.assign(pages.size(), {});
        footerInputs.valid = false;
        return;
    }
    const Json& song = score->document.at(doc::document::song);
    const std::vector<double> geometry{leftMargin, rightMargin, bottomMargin, copyrightFooterWidth,
                                       pageNumberFooterWidth};
    // Footers change with the pages, the texts and the fonts.
    if (madeFrom(footerInputs, pageTextsVersion, geometry) && samePages(footerInputs.pages, pages) &&
        pageFooters.size() == pages.size())
        return;
    pageFooters.assign(pages.size(), {});
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        const QRectF& page = pages[size_t(i)];
        const double top = page.bottom() - bottomMargin;
        // Taken from the page itself, which relayout may have widened for a wide system, so the
        // boxes are placed by the real width rather than the one setupPage measured.
        const double content = page.width() - leftMargin - rightMargin;
        std::vector<TextItem>& list = pageFooters[size_t(i)];
        if (i == 0) {
            const QString copyright = headerFooterText(song, CopyrightElement, 1, count);
            if (!copyright.isEmpty())
                list.push_back(makeTextItem(CopyrightElement, copyright, scoreTextFont(defaultScoreText, false, false),
                                            (content - copyrightFooterWidth) * 0.5 + leftMargin, top,
                                            copyrightFooterWidth, Qt::AlignHCenter, 0));
        }
        const QString number = headerFooterText(song, PageNumberElement, i + 1, count);
        if (!number.isEmpty())
            list.push_back(makeTextItem(PageNumberElement, number, scoreTextFont(pageNumberText, false, false),
                                        content + leftMargin - pageNumberFooterWidth, top, pageNumberFooterWidth,
                                        Qt::AlignRight, 0));
    }
    footerInputs = {true, pageTextsVersion, geometry, pages};
}

// Puts the mark above the higher of the first system's marker and tempo lines, by the text height
// plus 5. Font size 12 gives 16 * 1.2 = 19.2, so 24.2 in total.
double ScorePage::screenTempoMarkY(const SystemLayout& first) const
{
    const int slotSize = theme::scoreFontSettings()[7].size;
    const double t =
        slotSize > 0 ? std::max(slotSize * 96.0 / 72.0 * 1.2, 15.118110656738281) : 15.299999999999999;
    return std::min(first.markerLine, first.tempoLine) - t - 5;
}

// The order matters: setupPage gives the margins, layoutSystems the widest system, the header uses
// the final width, the legend and diagram list push down the start, and stackSystems then fills
// the pages. Footers and widget size come last. While a hold is counted the call returns at once
// and notes nothing down.
void ScorePage::relayout(bool keepCaches)
{
    if (relayoutHolds > 0)
        return;
    beginLayout(keepCaches);
    markerTitleTops.clear();
    diagramCells.clear();
    headerItems.clear();
    headerBottom = 0;
    diagramListHeight = 0;

    const bool screen = screenMode();
    const bool verticalMultitrack = screen && verticalMode && multitrack;
    // The height a view without a track to lay out gets, before the bottom margin.
    double y = 120;
    if (score) {
        // The header and footers are made again when the song's texts or
        // the fonts changed.
        const Json& song = score->document.at(doc::document::song);
        // Raising the version makes the kept header, footer room and footers all stale at once,
        // since each remembers the version it was made from.
        if (!samePageTexts(pageTextsSeen, song) || fontsSeen != theme::scoreFontSettings()) {
            pageTextsSeen = pageTexts(song);
            fontsSeen = theme::scoreFontSettings();
            ++pageTextsVersion;
        }
    }
    if (hasLayoutTrack()) {
        const double content = setupPage();
        if (screen) {
            // The viewport is in pixels and the page in units, so 1200 pixels at zoom 1.5 and
            // scale 1 give a width of 800.
            pageWidth = std::max(viewportWidth / (zoom * scale), screenMinimumWidth);
            leftMargin = systemLeft = multitrack ? 48 : 12;
            rightMargin = 12;
            topMargin = 18;
            bottomMargin = 12;
        }

        // The placeholder beat at the cursor's insertion point.
        const int insertion = insertionPointBar();
        Beat placeholder;
        // A negative bar means there is no insertion point. The placeholder is a rest of at least
        // one tick, and it lives only until the end of this block.
        if (insertion >= 0) {
            placeholder.voice = cursorVoice;
            placeholder.start = int(cursorTick());
            placeholder.durationTicks = std::max(insertionLength, 1);
            placeholder.durationValue = noteValueOf(placeholder.durationTicks);
            placeholder.status = BeatStatus::Rest;
            placeholder.tupletEnters = placeholder.tupletTimes = 1;
        }
        layoutSystems(insertion >= 0 ? &placeholder : nullptr, insertion);

        // A system wider than the page widens the page instead of being cut off. This must precede
        // the header, whose width depends on it.
        pageWidth = std::max(pageWidth, systemLeft + widestSystem + rightMargin);
        if (screen && horizontalMode)
            pageWidth += std::min(0.12 * viewportWidth, 96.0) / (zoom * scale);

        // The screen layouts show no header: it is made only for pages,
        // where the strip's width, which an edit changes, plays no part.
        if (!screen) {
            const Json& song = score->document.at(doc::document::song);
            const std::vector<double> headerGeometry{leftMargin, topMargin,
                                                     pageWidth - leftMargin - rightMargin};
            if (!madeFrom(headerInputs, pageTextsVersion, headerGeometry)) {
                headerBlock = layoutHeaderBlock(song, leftMargin, topMargin, headerGeometry[2]);
                headerInputs = {true, pageTextsVersion, headerGeometry, {}};
            }
            headerItems = headerBlock.items;
            headerBottom = headerBlock.bottom;
        }
        // From here on, what pushes the first system down moves this mark by the same amount,
        // keeping the two together.
        tempoMarkY = headerBottom + tempoMarkGap;

        const Json* trackObject = nullptr;
        if (const Json* tracks = layout::songMember(*score, doc::song::tracks);
            tracks && tracks->is_array() && size_t(currentTrack) < tracks->size())
            trackObject = &(*tracks)[size_t(currentTrack)];
        const bool indicateTuning =
            trackObject && trackObject->is_object() && trackObject->value(doc::track::indicateTuning, false);
        const double legend = tuningLegendHeight(score->tracks[size_t(currentTrack)], indicateTuning);
        const double extra = scoreTextExtraHeight();
        tempoMarkY += legend;
        y = headerBottom + firstSystemGap + legend + extra;
        // stackSystems measures the first system's room against this page and adds further ones
        // below it, so it has to exist beforehand.
        pages.emplace_back(0, 0, pageWidth, pageHeight);
        if (screen) {
            headerItems.clear();
            headerBottom = 0;
            diagramListHeight = 0;
            tempoMarkY = topMargin;
            y = topMargin + 22 + extra;
            // Half a view of empty room, matched by the same amount below the last system, lets
            // the first and last systems be scrolled to mid-view.
            if (verticalMultitrack)
                y += viewportHeight / (2 * zoom * scale);
        } else if (pageLimited()) {
            layoutDiagramList(content);
            y += diagramListHeight;
            tempoMarkY += diagramListHeight;
        }
        y = stackSystems(y);
    }

    // The vertical view ties the mark to the first system's lines, which are known only after
    // stacking.
    if (screen && verticalMode && !systems.empty())
        tempoMarkY = screenTempoMarkY(systems.front());

    contentHeight = y + bottomMargin;
    if (verticalMultitrack)
        contentHeight += viewportHeight / (2 * zoom * scale);

    // Without a page limit the provisional page gives way to one as tall as the content, and on
    // screen at least as tall as the viewport. This also guarantees one page when nothing was laid
    // out, which pages.back() below relies on.
    if (!pageLimited() || pages.empty()) {
        const double height =
            screen ? std::max(contentHeight, viewportHeight / (zoom * scale)) : y + bottomMargin;
        pages.clear();
        pages.emplace_back(0, 0, pageWidth, height);
    }

    if (score) {
        layoutFooters();
    } else {
        pageFooters.clear();
        footerInputs.valid = false;
    }
    layoutTempoTexts();

    const double k = zoom * scale;
    // Only the paged view in a window gets this margin around its pages. A page 794 units wide at
    // zoom 1.5 and scale 1 makes the widget 1191 + 36 = 1227 pixels wide.
    const double m = (!offscreen && !verticalMode && !horizontalMode) ? 24 * zoom : 0;
    const QRectF& last = pages.back();
    setFixedSize(int(std::lround(k * pageWidth + m)), int(std::lround(k * last.bottom() + m)));
    update();
    // Called last, so the listener sees the finished pages, footers and widget size.
    if (onLayoutChanged)
        onLayoutChanged();
}
