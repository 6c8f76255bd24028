/*
 * Satisfies the text interface with stateless stubs that may be called in any order: a caller gets
 * an error status from each Status function, and the image, path and size arguments are left
 * untouched.
 */
#include "gdiplus.h"

namespace zoza::gdiplus {

Status startup()
{
    return Status::NotImplemented;
}

Status newPrivateFontCollection(FontCollection** collection)
{
    // The out pointer may be null; when given, it is cleared although the call fails.
    if (collection)
        *collection = nullptr;
    return Status::GdiplusNotInitialized;
}

Status addFontFile(FontCollection*, const QString&)
{
    return Status::GdiplusNotInitialized;
}

Status createFontFamily(const QString&, FontCollection*, FontFamily** family)
{
    if (family)
        *family = nullptr;
    return Status::GdiplusNotInitialized;
}

// Nothing to release, since createFontFamily yields only null here.
void deleteFontFamily(FontFamily*)
{
}

Status addStringToPath(const QString&, const FontFamily*, int, double, const QRectF&, StringAlignment,
                       StringAlignment, PathData*)
{
    return Status::GdiplusNotInitialized;
}

Status drawString(QImage&, const QString&, const FontFamily*, int, double, const QRectF&, StringAlignment,
                  StringAlignment, QRgb, TextHint)
{
    return Status::GdiplusNotInitialized;
}

Status measureString(const QString&, const FontFamily*, int, double, const QRectF&, QSizeF*)
{
    return Status::GdiplusNotInitialized;
}

} // namespace zoza::gdiplus
