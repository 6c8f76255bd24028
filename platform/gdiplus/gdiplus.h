#pragma once

// The GDI+ text interface the notation-text renderer is written against:
// start-up, private font collections, font families, outlines of strings,
// string drawing into bitmaps and measuring. This platform has no GDI+, so
// start-up fails and every other call reports that GDI+ is not initialised;
// the renderer then takes its Qt paths.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace zoza::gdiplus {

// The subset of GDI+ status codes the renderer distinguishes.
enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    NotImplemented = 6,
    FileNotFound = 10,
    FontFamilyNotFound = 14,
    GdiplusNotInitialized = 18,
};

enum class StringAlignment : int { Near = 0, Center = 1, Far = 2 };

// Style bits of a font.
enum FontStyle : int { StyleRegular = 0, StyleBold = 1, StyleItalic = 2 };

enum class TextHint : int { ClearTypeGridFit, AntiAlias };

class FontCollection;
class FontFamily;

// Starts GDI+ (version 1, no debug hook, background thread allowed).
Status startup();

// A private font collection; *collection is null unless the result is Ok.
Status newPrivateFontCollection(FontCollection** collection);
Status addFontFile(FontCollection* collection, const QString& path);

// A family from a private collection, or from the installed fonts when
// collection is null; *family is null unless the result is Ok.
Status createFontFamily(const QString& name, FontCollection* collection, FontFamily** family);
void deleteFontFamily(FontFamily* family);

// Outline of a string: points with their GDI+ point types (0 start,
// 1 line, 3 Bezier, 0x80 closes the figure) and the path's fill mode.
struct PathData
{
    std::vector<QPointF> points;
    std::vector<unsigned char> types;
    bool winding = false;
};

// Adds the string, laid out in the rectangle with the alignments and no
// clipping, to an outline; emSize is in the rectangle's units.
Status addStringToPath(const QString& text, const FontFamily* family, int style, double emSize,
                       const QRectF& layout, StringAlignment horizontal, StringAlignment vertical,
                       PathData* path);

// Draws the string into a premultiplied 32-bit ARGB image with pixel units,
// then flushes synchronously.
Status drawString(QImage& target, const QString& text, const FontFamily* family, int style,
                  double emSizePixels, const QRectF& layout, StringAlignment horizontal,
                  StringAlignment vertical, QRgb color, TextHint hint);

// Measures the string laid out in the rectangle (pixel units, no clipping).
Status measureString(const QString& text, const FontFamily* family, int style, double emSizePixels,
                     const QRectF& layout, QSizeF* size);

} // namespace zoza::gdiplus
