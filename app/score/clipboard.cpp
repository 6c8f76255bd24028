#include "clipboard.h"

#include <stdexcept>

namespace zoza {

using json = zoza::Json;

QByteArray clipboardEnvelope(const char* kind, const json& payload)
{
    json envelope = json::object();
    envelope["schema"] = "zoza.clipboard";
    envelope["version"] = 1;
    envelope["kind"] = kind;
    envelope["payload"] = payload;
    const std::string text = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool readClipboardEnvelope(const QByteArray& bytes, std::string& kind, json& payload)
{
    if (bytes.isEmpty() || bytes.size() > clipboardMaxBytes)
        return false;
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
        if (!accepted)
            return false;
        kind = root.value("kind", std::string());
        payload = std::move(root["payload"]);
        return true;
    } catch (const std::exception&) {
        // Malformed or foreign content is simply not ours.
        return false;
    }
}

} // namespace zoza
