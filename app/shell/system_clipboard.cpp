/*
 * Moves envelopes to and from the system clipboard. Every read compares the clipboard's current
 * bytes with the cached ones and parses only when they differ, so a write needs no cache update:
 * the next read notices the change.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "clipboard.h"

namespace zoza {

namespace {

ClipboardCache& cache()
{
    static ClipboardCache instance;
    return instance;
}

QByteArray currentClipboardBytes()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QString format = QString::fromLatin1(clipboardMimeType);
    if (data && data->hasFormat(format))
        return data->data(format);
    return {};
}

} // namespace

void writeClipboard(const char* kind, const zoza::Json& payload)
{
    // The clipboard takes ownership of the object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(clipboardMimeType), clipboardEnvelope(kind, payload));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

const ClipboardCache& readClipboard()
{
    ClipboardCache& c = cache();
    QByteArray bytes = currentClipboardBytes();
    if (bytes == c.bytes)
        return c;

    // Reset before any check, so that rejected content never leaves the previous kind or payload
    // behind.
    c.bytes.clear();
    c.kind.clear();
    c.payload = nullptr;
    if (bytes.isEmpty() || bytes.size() > clipboardMaxBytes)
        return c;
    // Ours or not, the bytes stay cached so the same content is not parsed again.
    c.bytes = bytes;
    readClipboardEnvelope(bytes, c.kind, c.payload);
    return c;
}

bool clipboardHasKind(const char* kind)
{
    const ClipboardCache& c = readClipboard();
    return c.kind == kind && !c.payload.is_null();
}

} // namespace zoza
