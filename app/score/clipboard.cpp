#include "clipboard.h"

#include <stdexcept>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zoza {

using json = zoza::Json;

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

void writeClipboard(const char* kind, const json& payload)
{
    json envelope = json::object();
    envelope["schema"] = "zoza.clipboard";
    envelope["version"] = 1;
    envelope["kind"] = kind;
    envelope["payload"] = payload;
    const std::string text = envelope.dump(-1, ' ', false, json::error_handler_t::replace);

    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(clipboardMimeType),
                  QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

const ClipboardCache& readClipboard()
{
    ClipboardCache& c = cache();
    QByteArray bytes = currentClipboardBytes();
    if (bytes == c.bytes)
        return c;

    c.bytes.clear();
    c.kind.clear();
    c.payload = nullptr;
    if (bytes.isEmpty() || bytes.size() > clipboardMaxBytes)
        return c;

    c.bytes = bytes;
    try {
        // Clipboard content can come from any program. Our own payloads nest a
        // dozen levels; refusing absurd depths keeps later copies of the
        // payload from exhausting the stack.
        constexpr int maxDepth = 256;
        const json::parser_callback_t depthGuard = [](int depth, json::parse_event_t, json&) {
            if (depth > maxDepth)
                throw std::runtime_error("clipboard content nests too deeply");
            return true;
        };
        json root = json::parse(bytes.constData(), bytes.constData() + bytes.size(), depthGuard);
        const bool accepted = root.is_object()
            && root.value("schema", std::string()) == "zoza.clipboard"
            && root.value("version", 0) == 1
            && root.contains("payload");
        if (accepted) {
            c.kind = root.value("kind", std::string());
            c.payload = std::move(root["payload"]);
        }
    } catch (const std::exception&) {
        // Malformed or foreign content is simply not there; the bytes stay
        // cached so the same content is not parsed again.
        c.kind.clear();
        c.payload = nullptr;
    }
    return c;
}

bool clipboardHasKind(const char* kind)
{
    const ClipboardCache& c = readClipboard();
    return c.kind == kind && !c.payload.is_null();
}

} // namespace zoza
