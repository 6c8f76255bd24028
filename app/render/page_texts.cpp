/*
 * Turns the song's fields and page-setup templates into positioned texts and paints them. A text
 * starts in headerFooterText, which decides whether an element appears and expands its template;
 * makeTextItem then fits and lays it out, and its height tells layoutHeaderBlock where the next
 * one goes. Painting comes later, from the stored item alone: TextItem::draw repeats the same
 * scaling and falls back to the layout made earlier. The theme's font settings are read at both
 * stages, sizes while laying out and colours while drawing, so a changed size needs a new layout
 * and a changed colour does not.
 */
#include "page_texts.h"

#include "document_access.h"
#include "notation_text.h"
#include "score_font_slots.h"
#include "shown_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zoza {

// headerFooterText indexes this array with the element number and tests the bit of the same
// number, so an entry out of place would give an element another one's template.
const std::array<const char*, 9> headerFooterKeys = {
    doc::pageSetup::title,         doc::pageSetup::subtitle,  doc::pageSetup::artist,
    doc::pageSetup::album,         doc::pageSetup::words,     doc::pageSetup::music,
    doc::pageSetup::wordsAndMusic, doc::pageSetup::copyright, doc::pageSetup::pageNumber,
};

const std::array<const char*, 9> scoreInformationFields = {
    doc::song::title, doc::song::subtitle,  doc::song::artist, doc::song::album,        doc::song::words,
    doc::song::music, doc::song::copyright, doc::song::tab,    doc::song::instructions,
};
// Entry i labels entry i of scoreInformationFields; the two arrays have to change together.
const std::array<const char*, 9> scoreInformationLabels = {
    "Title", "Subtitle", "Artist", "Album", "Words", "Music", "Copyright", "Tab", "Instructions",
};
const std::array<const char*, 7> scoreInformationDefaultFields = {
    doc::song::artist, doc::song::album, doc::song::words,        doc::song::music,
    doc::song::copyright, doc::song::tab, doc::song::instructions,
};

namespace {

// The nine low bits, 2^9 - 1: a page setup without the mask shows all nine elements.
constexpr int allElements = 511;
constexpr double lineSpacing = 1.1;
constexpr double creditStretch = 1.06;
constexpr double titleMinimumScale = 0.8;
constexpr double titleLeastPixels = 11.338582677165354; // 3 mm: a title is set no smaller
// Lengths here are pixels at 96 to the inch: 1 mm is 96 / 25.4 = 3.7795.
constexpr double oneMm = 3.7795276641845703;
constexpr double twoMm = 7.559055328369141;
constexpr double threeMm = 11.338582992553711;
constexpr double titlePixels = 35.90550994873047;   // 9.5 mm
constexpr double headingPixels = 17.00787353515625; // 4.5 mm
constexpr double creditPixels = 13.228346824645996; // 3.5 mm

// Fields of the templates, in the order they are replaced; the two
// words-and-music forms are made from "words" and "music".
constexpr const char* templateFields[] = {
    doc::song::title, doc::song::subtitle, doc::song::artist, doc::song::album,     doc::song::words,
    doc::song::music, "wordsAndMusic",     "wordsMusic",      doc::song::copyright,
};

// A field as a page shows it: a field of a megabyte is neither copied into
// every template that names it nor laid out whole.
QString songText(const Json& song, const char* key)
{
    // A song that is no object, a missing field and a field that is no string all read as empty
    // text, so callers need no checks of their own.
    if (!song.is_object())
        return {};
    const auto field = song.find(key);
    return field != song.end() && field->is_string() ? shownText(field->get_ref<const std::string&>())
                                                     : QString();
}

// Equal credits are given once and a lone credit stands without the separator: "A" and "B" give "A
// / B", "A" and nothing give "A".
QString combinedCredits(const Json& song)
{
    const QString words = songText(song, doc::song::words);
    if (sameWordsAndMusic(song))
        return words;
    const QString music = songText(song, doc::song::music);
    if (words.isEmpty() || music.isEmpty())
        return words + music;
    return words + QStringLiteral(" / ") + music;
}

int shownElements(const Json& pageSetup)
{
    const auto found = pageSetup.find(doc::pageSetup::headerAndFooter);
    if (found == pageSetup.end())
        return allElements;
    return found->is_number() ? found->get<int>() : enumValue(*found);
}

// The font slot whose colour an element takes.
int colourSlot(int kind)
{
    // Elements 0 and 1 have their own slots, 2 and 3 share slot 2, the three credits share slot 3,
    // and the footers take slot 7. A negative kind is raised to 0 because the result indexes the
    // font settings.
    if (kind <= 1)
        return std::max(kind, 0);
    if (kind <= 3)
        return 2;
    if (kind <= 6)
        return 3;
    return 7;
}

bool isBold(const QFont& font)
{
    // The GDI+ calls take bold as a yes or no, so the font's weight is cut at 500.
    return font.weight() > 500;
}

double slotEmSize(int slot, double unset)
{
    const int size = theme::scoreFontSettings()[size_t(slot)].size;
    // Points to pixels at 96 per inch: 12 pt gives 16 px. The result keeps its fraction, which a
    // QFont pixel size cannot hold; that is why emSize travels beside the font.
    return size > 0 ? size * 96.0 / 72.0 : unset;
}

double bottomOf(const TextItem& item)
{
    return item.y + item.height;
}

} // namespace

bool sameWordsAndMusic(const Json& song)
{
    const QString words = songText(song, doc::song::words).trimmed();
    // Two empty credits do not count as the same; otherwise a song without credits would ask for
    // the combined line.
    return !words.isEmpty() &&
           words.compare(songText(song, doc::song::music).trimmed(), Qt::CaseInsensitive) == 0;
}

QString expandHeaderFooterText(const Json& song, const QString& pattern, int page, int pageCount)
{
    QString text = pattern;
    bool fieldFound = false;
    bool valueFound = false;
    for (const char* field : templateFields) {
        const QString name = QString::fromLatin1(field);
        const QString placeholder = QLatin1Char('%') + name.toUpper() + QLatin1Char('%');
        // Skipping unnamed fields also keeps fieldFound false for a template such as "Page %N%",
        // which must survive without any song field.
        if (!text.contains(placeholder, Qt::CaseInsensitive))
            continue;
        const bool combined = name == QLatin1String("wordsAndMusic") || name == QLatin1String("wordsMusic");
        const QString value = combined ? combinedCredits(song) : songText(song, field);
        text.replace(placeholder, value, Qt::CaseInsensitive);
        fieldFound = true;
        valueFound = valueFound || !value.isEmpty();
    }
    text.replace(QStringLiteral("%N%"), QString::number(page), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%P%"), QString::number(pageCount), Qt::CaseInsensitive);
    // Keeps fixed wording from standing alone: "Words by %WORDS%" with no words gives nothing
    // instead of "Words by". One filled field is enough to keep the whole template.
    if (fieldFound && !valueFound)
        return {};
    return text.trimmed();
}

QString headerFooterText(const Json& song, int element, int page, int pageCount)
{
    if (element < 0 || element >= int(headerFooterKeys.size()))
        return {};
    // at() throws when the key is missing, so the song must have a page setup, while the mask and
    // the templates inside it may be absent.
    const Json& pageSetup = song.at(doc::song::pageSetup);
    const int shown = shownElements(pageSetup);
    if (!(shown & (1 << element)))
        return {};
    auto expand = [&](int which, int p, int count) {
        const auto pattern = pageSetup.find(headerFooterKeys[size_t(which)]);
        const QString shown = pattern != pageSetup.end() && pattern->is_string()
                                  ? shownText(pattern->get_ref<const std::string&>())
                                  : QString();
        // Fields of a page's worth each still fill a template past it.
        return shownText(expandHeaderFooterText(song, shown, p, count));
    };
    const bool same = sameWordsAndMusic(song);
    if (element == WordsAndMusicElement && !same)
        return {};
    // The separate credits give way only if the combined line really appears: its bit is set and
    // its template expands to something. The page numbers passed here do not matter, as just
    // emptiness is tested. With the bit off, equal words and music are shown separately.
    if ((element == WordsElement || element == MusicElement) && same && (shown & (1 << WordsAndMusicElement)) &&
        !expand(WordsAndMusicElement, 1, 1).isEmpty())
        return {};
    return expand(element, page, pageCount);
}

TextItem makeTextItem(int kind, QString text, QFont font, double x, double y, double width, int alignment,
                      double emSize)
{
    TextItem item;
    item.kind = kind;
    item.x = x;
    item.y = y;
    item.width = width;
    item.alignment = alignment;
    // QFont::pixelSize() is -1 for a font sized in points, so a caller that passes no emSize must
    // set the font in pixels.
    if (emSize <= 0)
        emSize = font.pixelSize();
    if (kind == WordsElement || kind == MusicElement || kind == WordsAndMusicElement)
        item.scaleY = creditStretch;

    if (kind == TitleElement) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // Its lines joined make one line, no longer than a page shows.
        text = shownText(text);
        // The huge width keeps the text from wrapping. A failed measurement returns -1 and is
        // raised to 1, which leaves the decision to Qt's advance below.
        const double measured =
            std::max(measureTextGdiplus(text, font.family(), emSize, isBold(font), font.italic(), 1000000).width(),
                     1.0);
        const double advance = QFontMetricsF(font).horizontalAdvance(text);
        // The share of its natural width the title may have, by the wider of the two measurements
        // so that either renderer fits. For 600 px of room and a 1000 px title f is 0.6: the size
        // drops from 36 to 36 x 0.6 / 0.8 = 27, the text becomes 750 px wide, and the 0.8
        // compression brings it to 600.
        const double f = width / std::max(advance + 2, measured);
        if (f < titleMinimumScale) {
            // Set smaller, but no smaller than a size one still reads: a
            // title longer than that holds is cut, the cut shown.
            const double least = std::min(emSize, titleLeastPixels);
            emSize = std::max(emSize * f / titleMinimumScale, least);
            // Rounded down so that Qt's whole-pixel font is not wider than emSize asks for; a
            // pixel size must stay above 0.
            font.setPixelSize(std::max(1, int(std::floor(emSize))));
            item.scaleX = titleMinimumScale;
            // Room before compression, since the text is measured unscaled: 600 px allow 600 / 0.8
            // - 2 = 748. The text is too wide here mainly when the least size stopped the
            // shrinking.
            const double room = width / titleMinimumScale - 2;
            const QFontMetricsF metrics(font);
            if (std::max(metrics.horizontalAdvance(text),
                         measureTextGdiplus(text, font.family(), emSize, isBold(font), font.italic(), 1000000)
                             .width()) > room)
                text = metrics.elidedText(text, Qt::ElideRight, std::max(room - 4, 0.0));
        } else if (f < 1) {
            item.scaleX = f;
        }
    }

    // The pair goes first; replacing "\r" first would turn one "\r\n" into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    item.text = text;
    item.font = font;
    item.emSize = emSize;

    QString laidOut = text;
    // QTextLayout breaks lines at U+2028, not at "\n". item.text keeps "\n" for the GDI+ calls.
    laidOut.replace(QLatin1Char('\n'), QChar(0x2028));
    item.layout = std::make_shared<QTextLayout>(laidOut, font);
    QTextOption option{Qt::Alignment(alignment)};
    option.setWrapMode(kind == TitleElement ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    item.layout->setTextOption(option);
    item.layout->beginLayout();
    int lines = 0;
    for (QTextLine line = item.layout->createLine(); line.isValid(); line = item.layout->createLine()) {
        // draw() scales the painter by scaleX, so lines are laid out in the unscaled width: 600 px
        // at 0.8 gives 750.
        line.setLineWidth(std::max(width / item.scaleX, 1.0));
        line.setPosition(QPointF(0, lines * emSize * lineSpacing));
        ++lines;
    }
    item.layout->endLayout();
    // Two credit lines at 13.23 px take 2 x 13.23 x 1.1 x 1.06 = 30.85 px on the page.
    item.height = lines * emSize * lineSpacing * item.scaleY;
    return item;
}

void TextItem::draw(QPainter* painter, const QColor& keyColor, const QColor& color) const
{
    const QColor& slotColour = theme::scoreFontSettings()[size_t(colourSlot(kind))].color;
    const QColor ink = slotColour.isValid() ? slotColour : color;
    painter->save();
    painter->translate(x, y);
    painter->scale(scaleX, scaleY);
    const double innerWidth = width / scaleX;
    // A failed measurement gives -1, and then the height from the layout, with the stretch taken
    // out again, is used.
    const double h = std::max(
        measureTextGdiplus(text, font.family(), emSize, isBold(font), font.italic(), innerWidth).height(),
        height / scaleY);
    const bool drawn = drawTextGdiplus(painter, text, font.family(), emSize, isBold(font), font.italic(),
                                       QRectF(0, 0, innerWidth, h), alignment | Qt::AlignTop, keyColor, false,
                                       false, ink);
    // The layout was made in the same unscaled width, so it fits the painter as scaled above.
    if (!drawn && layout) {
        painter->setPen(ink);
        layout->draw(painter, QPointF(0, 0));
    }
    painter->restore();
}

HeaderBlock layoutHeaderBlock(const Json& song, double x, double y, double width)
{
    HeaderBlock block;
    // The returned pointer leads into block.items and is good only until the next add, whose
    // push_back may move the items. It is null when the element has no text; y then stays put and
    // the next text closes the gap.
    auto add = [&](int kind, int slot, double defaultPixels, double itemX, double itemY, double itemWidth,
                   int alignment) -> const TextItem* {
        const QString text = headerFooterText(song, kind, 1, 1);
        if (text.isEmpty())
            return nullptr;
        const QFont font = theme::scoreFont(slot, defaultPixels, false, false);
        block.items.push_back(makeTextItem(kind, text, font, itemX, itemY, itemWidth, alignment,
                                           slotEmSize(slot, defaultPixels)));
        return &block.items.back();
    };

    constexpr int headingSlots[] = {0, 1, 2, 2};
    for (int element = TitleElement; element <= AlbumElement; ++element) {
        const double itemY = element >= ArtistElement ? y + oneMm : y;
        const double pixels = element == TitleElement ? titlePixels : headingPixels;
        if (const TextItem* item = add(element, headingSlots[element], pixels, x, itemY, width, Qt::AlignHCenter))
            y = bottomOf(*item);
    }

    const double c = y + twoMm;
    constexpr int creditSlot = 3;
    // When this line has text, headerFooterText returns nothing for the separate credits, so the
    // block can end here.
    if (const TextItem* both = add(WordsAndMusicElement, creditSlot, creditPixels, x, c, width, Qt::AlignRight)) {
        block.bottom = bottomOf(*both) + threeMm;
        return block;
    }
    const bool wordsShown = !headerFooterText(song, WordsElement, 1, 1).isEmpty();
    const bool musicShown = !headerFooterText(song, MusicElement, 1, 1).isEmpty();
    if (wordsShown) {
        // Two columns with 18 px between them: a width of 600 gives 291 each, the music starting
        // at x + 309.
        const double w = musicShown ? (width - 18) / 2 : width;
        const TextItem* words = add(WordsElement, creditSlot, creditPixels, x, c, w, Qt::AlignLeft);
        // Read before the music is added, as that may leave `words` dangling.
        const double g = std::max(bottomOf(*words), c);
        if (musicShown) {
            const TextItem* music = add(MusicElement, creditSlot, creditPixels, x + width - w, c, w, Qt::AlignRight);
            block.bottom = std::max(bottomOf(*music), g) + threeMm;
        } else {
            block.bottom = g + threeMm;
        }
        return block;
    }
    if (musicShown) {
        const TextItem* music = add(MusicElement, creditSlot, creditPixels, x, c, width, Qt::AlignRight);
        block.bottom = std::max(bottomOf(*music), c) + threeMm;
        return block;
    }
    // Without credits there is no space below the headings, and with no texts at all the bottom is
    // the y passed in.
    block.bottom = y;
    return block;
}

} // namespace zoza
