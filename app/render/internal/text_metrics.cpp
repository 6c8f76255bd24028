#include "internal/text_metrics.h"

#include <QFontMetricsF>
#include <QHash>

#include <memory>

namespace zoza::layout {

namespace {

// The measures of the texts of one font; at most 64 fonts and 65,536 texts
// (the syllables of a song's lyrics among them) are kept, then everything
// is measured afresh.
struct FontTexts {
    QFontMetricsF metrics;
    QHash<QString, double> advances;
    QHash<QString, QRectF> inks;
};

FontTexts& textsOf(const QFont& font, bool adding)
{
    thread_local QHash<QFont, std::shared_ptr<FontTexts>> fonts;
    thread_local int kept = 0;
    if (adding && ++kept > (1 << 16)) {
        for (auto& other : fonts) {
            other->advances.clear();
            other->inks.clear();
        }
        kept = 1;
    }
    auto found = fonts.find(font);
    if (found == fonts.end()) {
        if (fonts.size() >= 64) {
            fonts.clear();
            kept = adding ? 1 : 0;
        }
        found = fonts.insert(font, std::make_shared<FontTexts>(FontTexts{QFontMetricsF(font), {}, {}}));
    }
    return **found;
}

} // namespace

const QFontMetricsF& fontMetrics(const QFont& font)
{
    return textsOf(font, false).metrics;
}

double textAdvance(const QFont& font, const QString& text)
{
    if (const FontTexts& texts = textsOf(font, false); texts.advances.contains(text))
        return texts.advances.value(text);
    FontTexts& texts = textsOf(font, true);
    const double advance = texts.metrics.horizontalAdvance(text);
    texts.advances.insert(text, advance);
    return advance;
}

QRectF textInk(const QFont& font, const QString& text)
{
    if (const FontTexts& texts = textsOf(font, false); texts.inks.contains(text))
        return texts.inks.value(text);
    FontTexts& texts = textsOf(font, true);
    const QRectF ink = texts.metrics.tightBoundingRect(text);
    texts.inks.insert(text, ink);
    return ink;
}

} // namespace zoza::layout
