/*
 * Turns a slot number or a slot's setting into a QFont. The number is looked up in the table in
 * force, and a number out of range gives null; the setting's values then replace the caller's
 * defaults one by one. Finished fonts sit in a small per-thread store keyed by the resolved
 * values, not by the slot, so a change of the table needs no clearing here.
 */
#include "score_font_slots.h"

#include <vector>

namespace zoza::theme {

namespace {
// Callers pass 0..8; anything outside the eight slots is "no slot".
const ScoreFontSetting* settingOf(int slot)
{
    if (slot < 0 || slot >= int(scoreFontSlots.size()))
        return nullptr;
    return &scoreFontSettings()[size_t(slot)];
}
} // namespace

QFont fontFromSetting(const ScoreFontSetting* setting, double defaultPixelSize, bool defaultBold,
                      bool defaultItalic)
{
    QString family = QStringLiteral("Times New Roman");
    double pixels = defaultPixelSize;
    bool bold = defaultBold;
    bool italic = defaultItalic;
    if (setting) {
        if (!setting->family.isEmpty())
            family = setting->family;
        // Points become pixels at 96 to the inch: size 12 gives 12 x 96 / 72 = 16 pixels.
        if (setting->size > 0)
            pixels = setting->size * 96.0 / 72.0;
        if (setting->bold >= 0)
            bold = setting->bold != 0;
        if (setting->italic >= 0)
            italic = setting->italic != 0;
    }
    // The layout asks for a few fonts again and again: they are made once
    // per thread.
    const int size = scoreFontPixels(pixels);
    struct Made {
        QString family;
        int size;
        bool bold;
        bool italic;
        QFont font;
    };
    thread_local std::vector<Made> made;
    for (const Made& font : made)
        if (font.size == size && font.bold == bold && font.italic == italic && font.family == family)
            return font.font;
    QFont font(QStringLiteral("Times New Roman"));
    if (family != font.family())
        font.setFamily(family);
    font.setPixelSize(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    // At 32 fonts the whole store goes at once. Callers hold their own QFont copies, so the ones
    // already handed out stay valid.
    if (made.size() >= 32)
        made.clear();
    made.push_back({family, size, bold, italic, font});
    return font;
}

QFont scoreFont(int slot, double defaultPixelSize, bool defaultBold, bool defaultItalic)
{
    return fontFromSetting(settingOf(slot), defaultPixelSize, defaultBold, defaultItalic);
}

QString scoreFontFamily(int slot)
{
    const ScoreFontSetting* setting = settingOf(slot);
    return setting && !setting->family.isEmpty() ? setting->family : QStringLiteral("Times New Roman");
}

} // namespace zoza::theme
