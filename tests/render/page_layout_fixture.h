#pragma once

// A score page laid out the way the page layout runs its steps: caches and
// lyrics, systems of the page width, the first page, the vertical stack from
// a fixed y, and the tempo and mix-table marks.

#include "layout_fixtures.h"
#include "score_page_layout.h"

namespace layoutfix {

constexpr double firstSystemY = 120;

inline void layoutPage(zoza::ScorePageLayout& page, bool keepCaches = false)
{
    page.beginLayout(keepCaches);
    page.layoutSystems();
    page.pages.emplace_back(0, 0, page.pageWidth, page.pageHeight);
    page.stackSystems(firstSystemY);
    page.layoutTempoTexts();
}

inline void showScore(zoza::ScorePageLayout& page, std::shared_ptr<zoza::Score> s)
{
    page.score = std::move(s);
    page.musicFontFamily = family();
    layoutPage(page);
}

} // namespace layoutfix
