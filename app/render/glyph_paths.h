#pragma once

// Music symbols as painter paths. Every symbol is a character of the
// notation font ("Zoza.ttf"); outlines are built once per thread and then
// copied from the thread's cache, so the layout can measure symbols before it
// paints them and they scale exactly with the zoom.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QBrush;
class QPainter;

namespace zoza {

// Where an outline came from: the glyphPath of `text` in `family` at
// `size`, moved by `offset`. An empty text means the outline was built
// otherwise and can only be filled as a path.
struct GlyphSource
{
    QString family;
    QString text;
    double size = 0;
    QPointF offset;
};

// A glyph outline moved so that the centre of its bounding box is the
// origin, with that box.
struct CentredGlyph
{
    QPainterPath path;
    QRectF bounds;
    GlyphSource source;
};

// Character codes of the notation font that the layout rules name.
namespace glyph {
constexpr char WholeHead = '=';
constexpr char HalfHead = 'A';
constexpr char FilledHead = 'B';
constexpr char DeadHead = 'C';
constexpr char Sharp = 'D';
constexpr char Flat = 'E';
constexpr char Natural = 'F';
constexpr char QuarterRest = 'P';
constexpr char SixtyFourthRest = 'T';
constexpr char Vibrato = 'Z';
constexpr char TabDigitZero = '!'; // tablature digit d is '!' + d
} // namespace glyph

// The outline of a text in a font family at a pixel size, its origin at the
// start of the baseline. Built at 256 px and scaled, so that small sizes get
// no hinting; cached per thread (at most 2048 paths, least recently used
// dropped first) under family, size (17 significant digits) and text.
QPainterPath glyphPath(const QString& family, const QString& text, double size);

// Fills the outline of `text` (glyphPath of family, text and size) moved by
// `offset` with the brush. A PDF painter is given the characters as text of
// the font instead: the file then embeds the font once and places each
// character in a few bytes, where written-out outlines would repeat dozens
// of curve points for every symbol on every page. The shapes are the same
// outlines either way.
void fillGlyphText(QPainter* painter, const QString& family, const QString& text, double size, QPointF offset,
                   const QBrush& brush);

// Whether the painter writes a PDF, where fillGlyphText writes text.
bool glyphsAsText(QPainter* painter);

// Fills a glyph outline moved by `offset`, as fillGlyphText does when the
// glyph's source is known.
void fillGlyph(QPainter* painter, const CentredGlyph& glyph, QPointF offset, const QBrush& brush);

// The diamond head of a harmonic note in place of the head character: half
// width = half the centred head's width, limited to 3..4.25 px, 6 px high;
// hollow for whole and half notes (duration value 2 or less).
CentredGlyph harmonicHeadPath(const QString& family, char character, int durationValue);

// The rest of a duration value (quarter to sixty-fourth and shorter) at
// 7.2 mm, centred horizontally on 0 and vertically on the staff's middle line
// (2 gaps below the top line), half a gap lower per step beyond the
// sixteenth. Whole and half rests are drawn by the painter as bars.
QPainterPath restPath(const QString& family, int durationValue, double gap);

// The same rest with its box and where it came from, for fillGlyph.
CentredGlyph restGlyph(const QString& family, int durationValue, double gap);

// The naturals and accidentals of a key signature change, in staff gaps
// below the top line (y in pixels with the default 1.55 mm gap). With
// `shifted` (bass clef) every accidental sits one gap lower.
QPainterPath keySignaturePath(const QString& family, int previousKey, int key, bool shifted);

// Fills the key signature's signs (keySignaturePath) moved by `offset`, one
// character at a time as fillGlyphText does.
void fillKeySignature(QPainter* painter, const QString& family, int previousKey, int key, bool shifted,
                      QPointF offset, const QBrush& brush);

// Repeats the vibrato period from x1 to x2, vertically centred on y, filled
// with the painter's pen colour; at least one period is drawn.
void drawWavyLine(QPainter* painter, const QString& family, double x1, double x2, double y, bool wide);

namespace detail {
// Whether the calling thread's glyph cache holds the outline.
bool glyphPathCached(const QString& family, const QString& text, double size);
} // namespace detail

} // namespace zoza
