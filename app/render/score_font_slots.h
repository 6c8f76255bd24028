#pragma once

// The score's eight text font slots and the fonts made from them.
//
// One process-wide table holds the settings in force; the main window copies
// the slots of its preferences into it (on the interface thread, before it
// lays the score out again) and the score's text drawing reads it. The table
// and the slot rules are inline, so that the renderer reads them without
// linking the application shell.

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <cmath>

// One row of the slot list: the settings key, the label shown in the
// preferences, and the bold and italic values a fresh slot starts with.
struct ScoreFontSlot
{
    const char* key;
    const char* label;
    int defaultBold;
    int defaultItalic;
};

// The slots, always in this order.
inline constexpr std::array<ScoreFontSlot, 8> scoreFontSlots = {{
    {"Title", "Title", 0, 0},
    {"Subtitle", "Subtitle", 0, 0},
    {"Headings", "Artist and album", 0, 0},
    {"Credits", "Music / lyrics by", 0, 0},
    {"Lyrics", "Lyrics", 0, 0},
    {"BeatText", "Text (T)", 0, 0},
    {"Markers", "Section markers", 1, 0},
    {"ScoreText", "Other Score Text", -1, -1},
}};

// The user's settings of one slot.
struct ScoreFontSetting
{
    QString family; // empty: the caller's default family ("Times New Roman")
    int size = 0;   // points, 0..72; 0 or less: the caller's default pixel size
    int bold = -1;  // -1 the caller decides, 0 normal, 1 bold
    int italic = -1;
    QColor color; // invalid: the caller's colour

    bool operator==(const ScoreFontSetting&) const = default;
};

using ScoreFontSettings = std::array<ScoreFontSetting, 8>;

namespace zoza::theme {

// A fresh table: empty families, size 0, each slot's default bold and
// italic, invalid colours.
inline ScoreFontSettings defaultScoreFontSettings()
{
    ScoreFontSettings settings;
    for (size_t i = 0; i < settings.size(); ++i) {
        settings[i].bold = scoreFontSlots[i].defaultBold;
        settings[i].italic = scoreFontSlots[i].defaultItalic;
    }
    return settings;
}

namespace detail {
inline ScoreFontSettings& scoreFontTable()
{
    // Filled at first use and never freed: fonts may be asked for while
    // other globals are being destroyed.
    static ScoreFontSettings* table = new ScoreFontSettings(defaultScoreFontSettings());
    return *table;
}
} // namespace detail

// The table in force, and its replacement by the main window.
inline const ScoreFontSettings& scoreFontSettings()
{
    return detail::scoreFontTable();
}
inline void setScoreFontSettings(const ScoreFontSettings& settings)
{
    detail::scoreFontTable() = settings;
}

// A pixel size rounded half away from zero, at least 1.
inline int scoreFontPixels(double pixelSize)
{
    if (!std::isfinite(pixelSize))
        return 1;
    const double rounded = std::round(pixelSize);
    if (rounded < 1)
        return 1;
    return rounded > 1e6 ? 1000000 : int(rounded);
}

// The font of a slot's setting (null: no slot): the setting's family or
// "Times New Roman"; its size in points x 96 / 72 when above 0, else the
// default pixel size; bold and italic from the setting, a negative value
// meaning the given default.
QFont fontFromSetting(const ScoreFontSetting* setting, double defaultPixelSize, bool defaultBold,
                      bool defaultItalic);

// The font of slot 0..7 from the table in force; slot 8 (no slot) is plain
// "Times New Roman" with the defaults. The colour is not applied.
QFont scoreFont(int slot, double defaultPixelSize, bool defaultBold, bool defaultItalic);

// The family of a slot: its own when set, else "Times New Roman".
QString scoreFontFamily(int slot);

} // namespace zoza::theme
