/*
 * Shortens jump directions by comparing the whole text first and its beginning after that.
 */
#include "direction_texts.h"

#include <string_view>

namespace zoza {

std::string shortDirectionText(const std::string& text)
{
    if (text == "Da Coda")
        return "To Coda";
    if (text == "Da Double Coda")
        return "To Double Coda";
    // The first match wins, so the longer prefix comes first; otherwise "Da Segno Segno" would
    // become "D.S. Segno".
    static constexpr std::pair<std::string_view, std::string_view> prefixes[] = {
        {"Da Segno Segno", "D.S.S."}, {"Da Segno", "D.S."}, {"Da Capo", "D.C."}};
    for (const auto& [prefix, abbreviation] : prefixes)
        if (std::string_view(text).substr(0, prefix.size()) == prefix)
            return std::string(abbreviation) + text.substr(prefix.size());
    return text;
}

} // namespace zoza
