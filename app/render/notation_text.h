#pragma once

// Notation-font and header texts drawn and measured through GDI+, with Qt
// as the fallback. Every drawing call says whether it drew; false asks the
// caller to draw the same text with Qt in the same rectangle and colour.
// Where GDI+ is missing (as on this platform) nothing is drawn through it,
// measurements fail and the Qt paths are the renderer.
//
// Screen or print is chosen per thread: the painter switches outline text on
// for the painting of a page meant for printing or export.

#include "gdiplus.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace zoza {

// Starts GDI+ on the first call; later calls give the first result.
bool gdiplusAvailable();

// The process's private font collection with the assets folder's
// "Zoza.ttf", created on the first call (after starting GDI+) and kept for
// the process, with the status of its creation.
struct NotationFontCollection
{
    gdiplus::FontCollection* collection = nullptr;
    gdiplus::Status status = gdiplus::Status::GenericError;
};
const NotationFontCollection& notationFontCollection();

// "\r\n", then every remaining "\r", then every U+2028 become "\n".
QString normaliseLineBreaks(const QString& text);

// The calling thread's outline-text flag (default false) and its setter,
// which returns the previous value.
bool outlineTextEnabled();
bool setOutlineTextEnabled(bool enabled);

// Restores the thread's outline-text flag when it goes out of scope.
class OutlineTextScope
{
public:
    explicit OutlineTextScope(bool enabled) : previous(setOutlineTextEnabled(enabled)) {}
    ~OutlineTextScope() { setOutlineTextEnabled(previous); }
    OutlineTextScope(const OutlineTextScope&) = delete;
    OutlineTextScope& operator=(const OutlineTextScope&) = delete;

private:
    bool previous;
};

// Draws the text into the rectangle (painter coordinates; emSize in pixels
// of those coordinates) with Qt::Alignment bits. keyColor is the page colour
// a screen bitmap is knocked out against; antialiasOnly avoids ClearType;
// anchorOnly lets the text extend beyond the rectangle, which may then be
// empty. Returns false when nothing was drawn.
bool drawTextGdiplus(QPainter* painter, const QString& text, const QString& family, double emSize, bool bold,
                     bool italic, const QRectF& rect, int alignment, const QColor& keyColor, bool antialiasOnly,
                     bool anchorOnly, const QColor& textColor);

// Size of the text laid out in the given width; (-1, -1) on failure.
QSizeF measureTextGdiplus(const QString& text, const QString& family, double emSize, bool bold, bool italic,
                          double width);

// Fills the GDI+ outline of the text (built at 16 times the size).
bool fillTextOutline(QPainter* painter, const QString& text, const gdiplus::FontFamily* family, double emSize,
                     bool bold, bool italic, const QRectF& rect, int alignment, const QColor& color);

// Converts GDI+ path data into a painter path, every point divided by
// `divisor` and offset by `offset`. False (with *ok) on a point type it does
// not know or a Bezier segment without its three points.
QPainterPath pathFromGdiplusData(const gdiplus::PathData& data, double divisor, QPointF offset, bool* ok);

// Draws the text with Qt's text layout, laid out at 64 px and scaled to
// emSize, wrapped at word boundaries or anywhere unless noWrap. Always true.
bool drawTextLayoutFallback(QPainter* painter, const QString& text, const QString& family, double emSize, bool bold,
                            bool italic, const QRectF& rect, int alignment, bool noWrap, const QColor& color);

// Registers the assets folder's "Zoza.ttf" with Qt's font database on the
// first call and returns its family; empty when that failed. Needs the
// application object.
QString notationFontFamily();

// The folder the notation font is loaded from, with a trailing separator:
// the application's folder plus "assets/" unless set before the first use.
QString renderAssetsFolder();
void setRenderAssetsFolder(const QString& folder);

} // namespace zoza
