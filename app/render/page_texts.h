#pragma once

// The texts of the score's pages: the header block of the first page (title,
// subtitle, artist, album, then the words and music credits) and the footers
// (copyright, page number). The song's page setup says which of the nine
// elements appear and holds a template for each, with placeholders for song
// fields ("%TITLE%", any letter case) and for the page number ("%N%") and
// page count ("%P%").

#include "zoza_json.h"

#include <QFont>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class QTextLayout;

namespace zoza {

// The header and footer elements in bit order of the page setup's
// "headerAndFooter"; each key also names the element's template in
// "pageSetup".
enum HeaderFooterElement : int {
    TitleElement = 0,
    SubtitleElement,
    ArtistElement,
    AlbumElement,
    WordsElement,
    MusicElement,
    WordsAndMusicElement,
    CopyrightElement,
    PageNumberElement,
};
extern const std::array<const char*, 9> headerFooterKeys;

// The song's information fields, their labels, and the fields with stored
// defaults, shared with the score information dialogs.
extern const std::array<const char*, 9> scoreInformationFields;
extern const std::array<const char*, 9> scoreInformationLabels;
extern const std::array<const char*, 7> scoreInformationDefaultFields;

// One laid-out header or footer text.
struct TextItem
{
    int kind = 0; // the element; selects the font slot of the colour
    QString text;
    QFont font;
    double x = 0, y = 0; // top-left, page coordinates
    double width = 0;    // available width
    double height = 0;   // lines x line spacing x scaleY
    int alignment = 0;   // Qt::Alignment of the lines
    std::shared_ptr<QTextLayout> layout; // Qt's layout, shared between copies
    double emSize = 0;   // pixel size of layout and drawing
    double scaleX = 1;   // horizontal compression (title)
    double scaleY = 1;   // vertical stretch (credits)

    // Draws the item: through the notation text path when it can, else with
    // the shared layout. The colour is the element's font slot colour when
    // set, else `color`; keyColor is the page colour.
    void draw(QPainter* painter, const QColor& keyColor, const QColor& color) const;
};

struct HeaderBlock
{
    std::vector<TextItem> items;
    double bottom = 0;
};

// "words" is not empty and equals "music", both trimmed, ignoring case.
bool sameWordsAndMusic(const zoza::Json& song);

// The template with the song's fields and the page placeholders filled in,
// trimmed; empty when it names fields and all of them are empty.
QString expandHeaderFooterText(const zoza::Json& song, const QString& pattern, int page, int pageCount);

// The expanded text of one element on a page, or empty when the page setup
// does not show it (or the combined words-and-music line replaces it).
QString headerFooterText(const zoza::Json& song, int element, int page, int pageCount);

// Lays out one text of `kind` in `width`: the title is one line, compressed
// to 80 % of its width and then set smaller when it does not fit, down to
// 3 mm, and cut (the cut shown) when it does not fit even so; credits are
// stretched vertically by 1.06; other texts wrap. emSize 0 or less takes
// the font's pixel size.
TextItem makeTextItem(int kind, QString text, QFont font, double x, double y, double width, int alignment,
                      double emSize);

// The header block of the first page from (x, y) in `width`.
HeaderBlock layoutHeaderBlock(const zoza::Json& song, double x, double y, double width);

} // namespace zoza
