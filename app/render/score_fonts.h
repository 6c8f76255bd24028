#pragma once

// Fonts of the score's texts and the centred notation glyphs that the
// layout and the painter place by their centres.
//
// The slot settings are the process-wide table of zoza::theme (see
// app/shell/theme/score_fonts.h); the functions here add the rules of the
// slots the score view asks for by name.

#include "glyph_paths.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <map>

class QPainter;

namespace zoza {

// Font of the "ScoreText" slot (7): the slot's family or "Times New Roman";
// its size when set, else `pixelSize`; bold and italic from the slot unless
// it leaves them to the caller (-1).
QFont scoreTextFont(double pixelSize, bool bold, bool italic);

// Font of the "Lyrics" slot (4): family and size as for scoreTextFont, but
// bold and italic only when the slot sets them (1).
QFont lyricsFont(double pixelSize);

// "Times New Roman" at the pixel size (rounded, at least 1), normal, upright.
QFont plainScoreFont(double pixelSize);

// The number over the start of a bar (index from 0) whose left edge is at
// barX on a system whose top staff line is at staffTop: its font, the start
// of its baseline, and the box its text takes. The layout keeps other marks
// off that box.
QFont barNumberFont();
QPointF barNumberOrigin(double barX, double staffTop);
QRectF barNumberRect(int bar, double barX, double staffTop);

// The font of drawSmallText: "Times New Roman" 10 px, bold or normal, italic
// as asked.
QFont smallTextFont(bool bold, bool italic);
// Draws text with its baseline starting at (x, y) in the font of
// smallTextFont, in the page's text colour.
void drawSmallText(QPainter* painter, const QColor& textColor, const QString& text, double x, double y,
                   bool bold, bool italic);

// The outline of one notation-font character at 8 mm, centred on its
// bounding box.
CentredGlyph centredGlyphPath(const QString& family, char glyph);

// A page's cache of centred glyphs by code, valid for one font family:
// a change of family empties it. Shared by the plain glyphs (keyed by their
// code) and the note heads (harmonic heads keyed by code + 0x100 or 0x200).
using CentredGlyphCache = std::map<int, CentredGlyph>;

// The cached centred glyph of a code, built on a miss (the body of
// ScorePage::glyph over the page's glyphCache and glyphCacheFamily).
const CentredGlyph& cachedCentredGlyph(CentredGlyphCache& cache, QString& cacheFamily,
                                       const QString& family, int code);

// The outline of a tuplet number or a tablature fret text: decimal digits
// (any script), "x", "(" and ")" in the notation font at 2.95 mm, other
// characters dropped, centred on its bounding box.
QPainterPath tupletDigitsPath(const QString& family, const QString& text);

// The same outline with where it came from, for fillGlyph.
CentredGlyph tupletDigitsGlyph(const QString& family, const QString& text);

// The outline of a tuplet's number over its notes (Times New Roman, 10 px,
// black, italic), the start of its baseline at (0, baseline); made once per
// thread, number and baseline.
QPainterPath tupletNumberPath(int enters, double baseline);

// The outline of the tablature sign (character 99 of the notation font
// `family` at a whole pixel size), its origin at the start of the baseline;
// made once per thread, family and size, as every system starts with it.
QPainterPath tabSignPath(const QString& family, int size);

} // namespace zoza
