#pragma once

// The abbreviations under which jump directions are measured and drawn.

#include <string>

namespace zoza {

// "Da Coda" and "Da Double Coda" become "To Coda" and "To Double Coda";
// a leading "Da Segno Segno", "Da Segno" or "Da Capo" becomes "D.S.S.",
// "D.S." or "D.C." with the rest kept; any other text is returned as is.
std::string shortDirectionText(const std::string& text);

} // namespace zoza
