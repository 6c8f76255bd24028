#include "score_font_slots.h"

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
