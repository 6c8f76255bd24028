#include "clipboard.h"

#include "outside_json.h"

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
    if (bytes.isEmpty())
        return false;
    try {
        // Clipboard content can come from any program.
        json root = parseOutsideJson(bytes, std::size_t(clipboardMaxBytes));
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
