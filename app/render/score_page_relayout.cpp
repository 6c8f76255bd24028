// The page layout of the score view: page size and margins, the header
// block, the tuning legend and the chord-diagram list of the first page, the
// systems and their pages, the footers, and the widget's size.

#include "score_page.h"

#include "bar_extents.h"
#include "chord_names.h"
#include "document_access.h"
#include "internal/document_reading.h"
#include "layout_rules.h"
#include "internal/mix_change.h"
#include "score_font_slots.h"
#include "score_fonts.h"
#include "tuning_legend.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using namespace zoza;

namespace {

constexpr double millimetre = 3.7795275590551185;
constexpr double firstSystemGap = 26.834646224975586;   // 7.1 mm
constexpr double tempoMarkGap = 9.448819160461426;      // 2.5 mm
constexpr double diagramPitch = 5.669291338582677;      // 1.5 mm
constexpr double diagramColumnGap = 30.236220472440948; // 8 mm
constexpr double defaultScoreText = 10.204724311828613; // 2.7 mm
constexpr double pageNumberText = 11.338582992553711;   // 3 mm
constexpr double screenMinimumWidth = 180;
constexpr double pageGap = 10;

// The chord as the diagram list tells diagrams apart.
std::string diagramIdentity(const Json& chord)
{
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

// The written value closest to a length in ticks, for the placeholder beat.
int noteValueOf(int ticks)
{
    int value = 1;
    while (value < 128 && ticksPerWhole / (value * 2) >= ticks)
        value *= 2;
    return value;
}

} // namespace

double ScorePage::setupPage()
{
    const Json& song = score->document.at(doc::document::song);
    const Json& setup = song.at(doc::song::pageSetup);

    // The score size proportion and page units per millimetre.
    const auto proportion = setup.find(doc::pageSetup::scoreSizeProportion);
    double f = millimetre;
    scale = 1.0;
    if (proportion != setup.end() && proportion->is_number()) {
        const double p = proportion->get<double>();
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
        return std::min(std::max(margin.value(key, 10.0), 0.0), 0.4 * limit) * f;
    };
    leftMargin = std::round(limited(doc::padding::left, sizeX));
    rightMargin = std::round(limited(doc::padding::right, sizeX));
    systemLeft = leftMargin;
    topMargin = std::round(std::min(std::max(margin.value(doc::padding::top, 15.0), 0.0), 0.4 * sizeY) * f);

    // Footers: the page number's box takes a fifth of the content width.
    const double content = pageWidth - leftMargin - rightMargin;
    const bool pageNumber = !headerFooterText(song, PageNumberElement, 1, 1).isEmpty();
    pageNumberFooterWidth = pageNumber ? std::max(0.2 * content, 80.0) : 0;
    copyrightFooterWidth = std::max(content - 2 * pageNumberFooterWidth - 12, 80.0);
    double footerHeight = 0;
    const QString copyright = headerFooterText(song, CopyrightElement, 1, 1);
    if (!copyright.isEmpty())
        footerHeight = makeTextItem(CopyrightElement, copyright, scoreTextFont(defaultScoreText, false, false), 0, 0,
                                    copyrightFooterWidth, Qt::AlignHCenter, 0)
                           .height;
    if (pageNumber) {
        const QString widest = headerFooterText(song, PageNumberElement, score->barCount, score->barCount);
        footerHeight = std::max(footerHeight, makeTextItem(PageNumberElement, widest,
                                                           scoreTextFont(pageNumberText, false, false), 0, 0,
                                                           pageNumberFooterWidth, Qt::AlignRight, 0)
                                                  .height);
    }
    bottomMargin =
        std::max(std::min(std::max(margin.value(doc::padding::bottom, 10.0), 0.0), 0.4 * sizeY) * f, footerHeight + 10);

    if (multitrack) {
        leftMargin = std::max(54.0, leftMargin);
        systemLeft = leftMargin;
    }
    return content;
}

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
    std::set<std::string> seen;
    std::vector<const Json*> chords;
    for (const Bar& bar : track.bars)
        for (const Beat& beat : bar.beats)
            if (chordHasDiagram(beat.chord) && seen.insert(diagramIdentity(beat.chord)).second)
                chords.push_back(&beat.chord);
    if (chords.empty())
        return;

    const int slotSize = theme::scoreFontSettings()[7].size;
    double h = 65.92125984251967;
    if (slotSize > 0)
        h = std::max(slotSize * 96.0 / 72.0 * 1.15, 11.338582677165354) + 4.535433070866142 + 28.346456692913385 +
            12 + 8;
    const double w = std::max(1, track.stringCount - 1) * diagramPitch + 16;
    const double p = w + diagramColumnGap;
    const int k = std::max(1, int((contentWidth + p - w) / p));
    const int count = int(chords.size());
    const int rows = (count + k - 1) / k;
    for (int i = 0; i < count; ++i) {
        const int r = i / k;
        const int j = i % k;
        const int n = std::min(k, count - r * k);
        const double x = j * p + (contentWidth - (n - 1) * p) * 0.5 + leftMargin - w * 0.5;
        diagramCells.push_back({*chords[size_t(i)], QRectF(x, headerBottom + 8 + r * h, w, h)});
    }
    diagramListHeight = rows * h + 8;
}

void ScorePage::paginateMultitrack(double& y)
{
    const size_t group = std::max<size_t>(1, shownTracks().size());
    const double usable = std::max(1.0, pageHeight - topMargin - bottomMargin);
    pages.resize(1);
    double running = systems.front().top;
    bool used = false;
    auto newPage = [&] {
        const double top = pages.back().bottom() + pageGap / scale;
        pages.emplace_back(0, top, pageWidth, pageHeight);
        running = top + topMargin;
        used = false;
    };
    for (size_t first = 0; first < systems.size(); first += group) {
        const size_t last = std::min(first + group, systems.size()) - 1;
        const double height = systems[last].bottom - systems[first].top;
        if (height <= usable && used && running + height > pages.back().bottom() - bottomMargin)
            newPage();
        double previousBottom = 0;
        for (size_t i = first; i <= last; ++i) {
            SystemLayout& system = systems[i];
            const double gap = i == first ? 0 : std::max(0.0, system.top - previousBottom);
            previousBottom = system.bottom;
            double top = running + gap;
            const bool firstPageInUse = pages.size() == 1 && running > topMargin + 1;
            if (top + (system.bottom - system.top) > pages.back().bottom() - bottomMargin && (used || firstPageInUse)) {
                newPage();
                top = pages.back().top() + topMargin;
            }
            system.moveBy(top - system.top);
            system.page = std::int64_t(pages.size()) - 1;
            running = system.bottom;
            used = true;
        }
    }
    y = running;
}

void ScorePage::layoutFooters()
{
    pageFooters.assign(pages.size(), {});
    if (screenMode())
        return;
    const Json& song = score->document.at(doc::document::song);
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        const QRectF& page = pages[size_t(i)];
        const double top = page.bottom() - bottomMargin;
        const double content = page.width() - leftMargin - rightMargin;
        std::vector<TextItem>& footers = pageFooters[size_t(i)];
        if (i == 0) {
            const QString copyright = headerFooterText(song, CopyrightElement, 1, count);
            if (!copyright.isEmpty())
                footers.push_back(makeTextItem(CopyrightElement, copyright,
                                               scoreTextFont(defaultScoreText, false, false),
                                               (content - copyrightFooterWidth) * 0.5 + leftMargin, top,
                                               copyrightFooterWidth, Qt::AlignHCenter, 0));
        }
        const QString number = headerFooterText(song, PageNumberElement, i + 1, count);
        if (!number.isEmpty())
            footers.push_back(makeTextItem(PageNumberElement, number, scoreTextFont(pageNumberText, false, false),
                                           content + leftMargin - pageNumberFooterWidth, top, pageNumberFooterWidth,
                                           Qt::AlignRight, 0));
    }
}

void ScorePage::relayout(bool keepCaches)
{
    beginLayout(keepCaches);
    diagramCells.clear();
    pageFooters.clear();
    headerItems.clear();
    headerBottom = 0;
    diagramListHeight = 0;

    const bool screen = screenMode();
    const bool verticalMultitrack = screen && verticalMode && multitrack;
    double y = 120;
    if (hasLayoutTrack()) {
        const double content = setupPage();
        if (screen) {
            pageWidth = std::max(viewportWidth / (zoom * scale), screenMinimumWidth);
            leftMargin = systemLeft = multitrack ? 48 : 12;
            rightMargin = 12;
            topMargin = 18;
            bottomMargin = 12;
        }

        // The placeholder beat at the cursor's insertion point.
        const int insertion = insertionPointBar();
        Beat placeholder;
        if (insertion >= 0) {
            placeholder.voice = cursorVoice;
            placeholder.start = int(cursorTick());
            placeholder.durationTicks = std::max(insertionLength, 1);
            placeholder.durationValue = noteValueOf(placeholder.durationTicks);
            placeholder.status = BeatStatus::Rest;
            placeholder.tupletEnters = placeholder.tupletTimes = 1;
        }
        layoutSystems(insertion >= 0 ? &placeholder : nullptr, insertion);

        pageWidth = std::max(pageWidth, systemLeft + widestSystem + rightMargin);
        if (screen && horizontalMode)
            pageWidth += std::min(0.12 * viewportWidth, 96.0) / (zoom * scale);

        const Json& song = score->document.at(doc::document::song);
        HeaderBlock header = layoutHeaderBlock(song, leftMargin, topMargin, pageWidth - leftMargin - rightMargin);
        headerItems = std::move(header.items);
        headerBottom = header.bottom;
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
        pages.emplace_back(0, 0, pageWidth, pageHeight);
        if (screen) {
            headerItems.clear();
            headerBottom = 0;
            diagramListHeight = 0;
            tempoMarkY = topMargin;
            y = topMargin + 22 + extra;
            if (verticalMultitrack)
                y += viewportHeight / (2 * zoom * scale);
        } else if (pageLimited()) {
            layoutDiagramList(content);
            y += diagramListHeight;
            tempoMarkY += diagramListHeight;
        }
        y = stackSystems(y);
    }

    if (pageLimited() && multitrack && !systems.empty())
        paginateMultitrack(y);

    if (screen && verticalMode && !systems.empty()) {
        const int slotSize = theme::scoreFontSettings()[7].size;
        const double t = slotSize > 0 ? std::max(slotSize * 96.0 / 72.0 * 1.2, 15.118110656738281) : 15.299999999999999;
        tempoMarkY = std::min(systems.front().markerLine, systems.front().tempoLine) - t - 5;
    }

    contentHeight = y + bottomMargin;
    if (verticalMultitrack)
        contentHeight += viewportHeight / (2 * zoom * scale);

    if (!pageLimited() || pages.empty()) {
        const double height =
            screen ? std::max(contentHeight, viewportHeight / (zoom * scale)) : y + bottomMargin;
        pages.clear();
        pages.emplace_back(0, 0, pageWidth, height);
    }

    if (score)
        layoutFooters();
    layoutTempoTexts();

    const double k = zoom * scale;
    const double m = (!offscreen && !verticalMode && !horizontalMode) ? 24 * zoom : 0;
    const QRectF& last = pages.back();
    setFixedSize(int(std::lround(k * pageWidth + m)), int(std::lround(k * last.bottom() + m)));
    update();
    if (onLayoutChanged)
        onLayoutChanged();
}
