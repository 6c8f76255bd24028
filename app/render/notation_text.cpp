/*
 * Draws and measures text through GDI+ on a QPainter. drawTextGdiplus normally renders into an
 * image at device scale and removes the background; when the calling thread has outline text
 * enabled, it fills glyph outlines instead and falls back to a Qt text layout. Both fonts' loaders
 * read the assets folder once and keep the result, so setRenderAssetsFolder has to run before the
 * first text is drawn or measured.
 */
#include "notation_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <mutex>

namespace zoza {

namespace {

// Each thread has its own switch, so enabling outlines on one leaves text drawn on the others
// unchanged.
thread_local bool outlineText = false;

// Guards assetsOverride, which is empty while the default folder applies.
QMutex assetsMutex;
QString assetsOverride;

// Takes Qt alignment flags. Right wins over centre if both are set, and anything else counts as
// left.
gdiplus::StringAlignment horizontalAlignment(int alignment)
{
    if (alignment & Qt::AlignRight)
        return gdiplus::StringAlignment::Far;
    if (alignment & Qt::AlignHCenter)
        return gdiplus::StringAlignment::Center;
    return gdiplus::StringAlignment::Near;
}

gdiplus::StringAlignment verticalAlignment(int alignment)
{
    if (alignment & Qt::AlignBottom)
        return gdiplus::StringAlignment::Far;
    if (alignment & Qt::AlignVCenter)
        return gdiplus::StringAlignment::Center;
    return gdiplus::StringAlignment::Near;
}

int styleBits(bool bold, bool italic)
{
    return (bold ? gdiplus::StyleBold : 0) | (italic ? gdiplus::StyleItalic : 0);
}

// NaN or infinite coordinates would otherwise reach the layout and the image size.
bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A font family created for one call and released on every path.
struct FamilyHandle
{
    gdiplus::FontFamily* family = nullptr;
    // Deletes the family it holds, so a handle is passed by reference: a copy would delete the
    // same family twice.
    ~FamilyHandle() { gdiplus::deleteFontFamily(family); }
};

// Names containing the notation font's name, in any case, are looked up in the private collection;
// other names go with a null collection. Returns false if the private font did not load.
bool createFamily(const QString& name, FamilyHandle& handle)
{
    gdiplus::FontCollection* collection = nullptr;
    if (name.contains(QLatin1String("Zoza"), Qt::CaseInsensitive)) {
        const NotationFontCollection& notation = notationFontCollection();
        if (notation.status != gdiplus::Status::Ok || !notation.collection)
            return false;
        collection = notation.collection;
    }
    return gdiplus::createFontFamily(name, collection, &handle.family) == gdiplus::Status::Ok && handle.family;
}

} // namespace

bool gdiplusAvailable()
{
    // Startup is tried once; a failure holds for the rest of the process.
    static const bool available = gdiplus::startup() == gdiplus::Status::Ok;
    return available;
}

const NotationFontCollection& notationFontCollection()
{
    static const NotationFontCollection collection = [] {
        NotationFontCollection c;
        if (!gdiplusAvailable()) {
            c.status = gdiplus::Status::GdiplusNotInitialized;
            return c;
        }
        // If adding the font file fails, the collection may exist while the status is bad, which
        // is why createFamily tests both.
        c.status = gdiplus::newPrivateFontCollection(&c.collection);
        if (c.status == gdiplus::Status::Ok)
            c.status = gdiplus::addFontFile(c.collection, renderAssetsFolder() + QStringLiteral("Zoza.ttf"));
        return c;
    }();
    return collection;
}

QString normaliseLineBreaks(const QString& text)
{
    QString result = text;
    // The pair goes first; replacing lone carriage returns before it would turn one Windows line
    // break into two.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    result.replace(QChar(0x2028), QChar('\n'));
    return result;
}

bool outlineTextEnabled()
{
    return outlineText;
}

// Returns the previous setting so that a caller can put it back afterwards.
bool setOutlineTextEnabled(bool enabled)
{
    const bool previous = outlineText;
    outlineText = enabled;
    return previous;
}

// Converts GDI+ points and type bytes to a Qt path, dividing each point by divisor and then adding
// offset: (160, 32) with divisor 16 and offset (5, 5) becomes (15, 7). Data it does not understand
// gives an empty path and sets ok to false; empty data is valid.
QPainterPath pathFromGdiplusData(const gdiplus::PathData& data, double divisor, QPointF offset, bool* ok)
{
    QPainterPath path;
    path.setFillRule(data.winding ? Qt::WindingFill : Qt::OddEvenFill);
    // Unequal lengths are refused before the loop, which indexes both arrays with i.
    bool good = data.points.size() == data.types.size() && divisor != 0;
    auto at = [&](size_t i) { return data.points[i] / divisor + offset; };
    for (size_t i = 0; good && i < data.points.size(); ++i) {
        const unsigned char type = data.types[i];
        bool close = type & 0x80;
        switch (type & 0x07) {
        case 0:
            path.moveTo(at(i));
            break;
        case 1:
            path.lineTo(at(i));
            break;
        case 3:
            // A curve takes three points in a row, all of the Bezier type. The close bit sits on
            // the last of them, and i moves on by two besides the loop's own step.
            if (i + 2 >= data.points.size() || (data.types[i + 1] & 0x07) != 3 || (data.types[i + 2] & 0x07) != 3) {
                good = false;
                break;
            }
            path.cubicTo(at(i), at(i + 1), at(i + 2));
            close = data.types[i + 2] & 0x80;
            i += 2;
            break;
        default:
            good = false;
            break;
        }
        // Only the start, line, Bezier and close bits are known.
        if (good && (type & 0x78) != 0)
            good = false;
        if (good && close)
            path.closeSubpath();
    }
    if (ok)
        *ok = good;
    return good ? path : QPainterPath();
}

// Lays the text out at 16 times its size in a box at the origin, then scales it back and moves it
// to the rectangle. Font size and box grow together, so lines wrap as they would at the real size.
// Returns false with nothing painted if no outline can be made.
bool fillTextOutline(QPainter* painter, const QString& text, const gdiplus::FontFamily* family, double emSize,
                     bool bold, bool italic, const QRectF& rect, int alignment, const QColor& color)
{
    constexpr double precision = 16.0;
    gdiplus::PathData data;
    const QString lines = normaliseLineBreaks(text);
    const QRectF layout(0, 0, rect.width() * precision, rect.height() * precision);
    if (gdiplus::addStringToPath(lines, family, styleBits(bold, italic), emSize * precision, layout,
                                 horizontalAlignment(alignment), verticalAlignment(alignment),
                                 &data) != gdiplus::Status::Ok)
        return false;
    // Blank text has no outline and counts as drawn; visible text without one is a failure, so the
    // caller can use its fallback.
    if (data.points.empty())
        return lines.trimmed().isEmpty();
    bool ok = false;
    const QPainterPath path = pathFromGdiplusData(data, precision, rect.topLeft(), &ok);
    if (!ok)
        return false;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(path, color);
    painter->restore();
    return true;
}

// Lays the text out at a fixed 64 pixels and lets the painter scale it to emSize. It returns true
// even when it draws nothing, so it ends the chain of attempts.
bool drawTextLayoutFallback(QPainter* painter, const QString& text, const QString& family, double emSize, bool bold,
                            bool italic, const QRectF& rect, int alignment, bool noWrap, const QColor& color)
{
    // The size is a divisor below; an unusable one draws nothing.
    if (!std::isfinite(emSize) || emSize <= 0 || !finiteRect(rect))
        return true;
    constexpr double layoutSize = 64.0;
    QFont font(family);
    font.setPixelSize(int(layoutSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::PreferAntialias);

    QString lines = normaliseLineBreaks(text);
    // QTextLayout breaks lines at the line separator character, not at a newline.
    lines.replace(QChar('\n'), QChar(0x2028));

    QTextLayout layout(lines, font);
    QTextOption option;
    option.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The rectangle's width in layout units: 100 wide at size 16 gives 400.
    const double available = rect.width() * layoutSize / emSize;
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(noWrap ? 100000.0 : std::max(available, 1.0));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    // Negative when the text is taller than the rectangle; bottom-aligned text then rises above
    // its top edge.
    const double free = rect.height() - height * emSize / layoutSize;
    double offset = 0;
    if (alignment & Qt::AlignBottom)
        offset = free;
    else if (alignment & Qt::AlignVCenter)
        offset = free / 2;

    painter->save();
    painter->translate(rect.x(), rect.y() + offset);
    painter->scale(emSize / layoutSize, emSize / layoutSize);
    painter->setPen(color);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        double x = 0;
        // Alignment uses the rectangle's width, not the line's. With a width of 0, right-aligned
        // text ends at the anchor and centred text straddles it.
        if (alignment & Qt::AlignRight)
            x = available - line.naturalTextWidth();
        else if (alignment & Qt::AlignHCenter)
            x = (available - line.naturalTextWidth()) / 2;
        // The y is 0 because each line adds the position it was given during layout.
        line.draw(painter, QPointF(x, 0));
    }
    painter->restore();
    return true;
}

// Returns false only before anything is painted, so the caller can draw the text another way. With
// anchorOnly the rectangle may have no size and serves as an anchor point.
bool drawTextGdiplus(QPainter* painter, const QString& text, const QString& family, double emSize, bool bold,
                     bool italic, const QRectF& rect, int alignment, const QColor& keyColor, bool antialiasOnly,
                     bool anchorOnly, const QColor& textColor)
{
    if (text.isEmpty())
        return true;
    if (!gdiplusAvailable() || !std::isfinite(emSize) || emSize <= 0 || !finiteRect(rect))
        return false;
    if (rect.width() > 100000 || rect.height() > 100000)
        return false;
    if (!anchorOnly && (rect.width() <= 0 || rect.height() <= 0))
        return false;

    FamilyHandle handle;
    const bool haveFamily = createFamily(family, handle);

    // From here outline mode returns true in every case, even without a font family, because the
    // fallback does.
    if (outlineTextEnabled()) {
        if (haveFamily && fillTextOutline(painter, text, handle.family, emSize, bold, italic, rect, alignment,
                                          textColor))
            return true;
        return drawTextLayoutFallback(painter, text, family, emSize, bold, italic, rect, alignment, anchorOnly,
                                      textColor);
    }

    if (!haveFamily)
        return false;
    const QTransform device = painter->deviceTransform();
    // The image route handles only an unrotated, evenly scaled painter, since its pixels are made
    // for one device scale.
    if (std::abs(device.m12()) > 1e-5 || std::abs(device.m21()) > 1e-5)
        return false;
    // The lower bound keeps the later division by w finite.
    const double w = std::max(std::abs(device.m11()), 0.01);
    if (std::abs(std::abs(device.m22()) - w) > 1e-5)
        return false;

    // Leaves room for glyphs that reach past the rectangle: size 12 at scale 2 gives 28 pixels on
    // each side, or 76 with anchorOnly.
    const double margin = std::ceil(emSize * w * (anchorOnly ? 3 : 1)) + 4;
    const double left = std::floor(rect.x() * w - margin);
    const double top = std::floor(rect.y() * w - margin);
    const double right = std::ceil(rect.x() * w + rect.width() * w + margin);
    const double bottom = std::ceil(rect.y() * w + rect.height() * w + margin);
    const double width = right - left;
    const double height = bottom - top;
    // Written as a negation so that NaN fails too. Together the limits keep both sides within int
    // for the image.
    if (!(width * height <= 64000000.0) || width < 1 || height < 1)
        return false;

    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    // Opaque whatever keyColor's alpha. Glyph edges blend into this colour and keep it, so it
    // should match what lies beneath the text.
    const QRgb key = QColor(keyColor.red(), keyColor.green(), keyColor.blue()).rgba();
    image.fill(key);
    // The rectangle relative to the image: with x 10, scale 2 and margin 28, left is -8 and the
    // text box starts at 28.
    const QRectF layout(rect.x() * w - left, rect.y() * w - top, rect.width() * w, rect.height() * w);
    const QRgb ink = qRgb(textColor.red(), textColor.green(), textColor.blue());
    if (gdiplus::drawString(image, normaliseLineBreaks(text), handle.family, styleBits(bold, italic), emSize * w,
                            layout, horizontalAlignment(alignment), verticalAlignment(alignment), ink,
                            antialiasOnly ? gdiplus::TextHint::AntiAlias : gdiplus::TextHint::ClearTypeGridFit)
        != gdiplus::Status::Ok)
        return false;
    // Knock out the untouched background, so that the text's blended edges
    // stay and the page shows through everywhere else.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    painter->save();
    // Cancels the device scale, so that one image pixel covers one device pixel.
    painter->scale(1 / w, 1 / w);
    painter->drawImage(QPointF(left, top), image);
    painter->restore();
    return true;
}

// Measures in the units of emSize, without any device scale, and wraps at width. A size of (-1,
// -1) means failure, which includes empty text.
QSizeF measureTextGdiplus(const QString& text, const QString& family, double emSize, bool bold, bool italic,
                          double width)
{
    const QSizeF failed(-1, -1);
    if (text.isEmpty() || !gdiplusAvailable() || !std::isfinite(emSize) || emSize <= 0 || !std::isfinite(width)
        || width <= 0)
        return failed;
    FamilyHandle handle;
    if (!createFamily(family, handle))
        return failed;
    QSizeF size;
    // The height of 100000 leaves room for the lines, so that width alone decides the wrapping.
    if (gdiplus::measureString(normaliseLineBreaks(text), handle.family, styleBits(bold, italic), emSize,
                               QRectF(0, 0, width, 100000), &size)
        != gdiplus::Status::Ok)
        return failed;
    return size;
}

// The result ends with a slash in both cases, as callers append the file name directly.
QString renderAssetsFolder()
{
    QMutexLocker lock(&assetsMutex);
    if (!assetsOverride.isEmpty())
        return assetsOverride;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/");
}

// An empty folder restores the default. Fonts already loaded are not loaded again.
void setRenderAssetsFolder(const QString& folder)
{
    QMutexLocker lock(&assetsMutex);
    assetsOverride = folder;
    if (!assetsOverride.isEmpty() && !assetsOverride.endsWith(QLatin1Char('/')))
        assetsOverride += QLatin1Char('/');
}

// Registers the font file with Qt, separately from the GDI+ collection, so that a QFont can find
// it by family name. The first result is kept, including the empty string that stands for failure.
QString notationFontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(renderAssetsFolder() + QStringLiteral("Zoza.ttf"));
        if (id < 0)
            return QString();
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace zoza
