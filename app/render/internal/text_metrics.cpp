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

// A text's measure kept in one of its font's tables, measured the first time.
template <typename Value, typename Measure>
Value measured(const QFont& font, const QString& text, QHash<QString, Value> FontTexts::*table,
               const Measure& measure)
{
    const QHash<QString, Value>& kept = textsOf(font, false).*table;
    if (const auto found = kept.constFind(text); found != kept.cend())
        return *found;
    FontTexts& texts = textsOf(font, true);
    const Value value = measure(texts.metrics);
    (texts.*table).insert(text, value);
    return value;
}

} // namespace

const QFontMetricsF& fontMetrics(const QFont& font)
{
    return textsOf(font, false).metrics;
}

double textAdvance(const QFont& font, const QString& text)
{
    return measured(font, text, &FontTexts::advances,
                    [&text](const QFontMetricsF& metrics) { return metrics.horizontalAdvance(text); });
}

QRectF textInk(const QFont& font, const QString& text)
{
    return measured(font, text, &FontTexts::inks,
                    [&text](const QFontMetricsF& metrics) { return metrics.tightBoundingRect(text); });
}

} // namespace zoza::layout
