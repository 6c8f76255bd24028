#include "clipboard.h"

#include "outside_json.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace zoza {

using json = zoza::Json;

namespace {

// Whether a value holds a floating-point number that no 32-bit integer field
// can take. The paste reads ticks, frets and counts with the JSON library's
// integer conversion, which is undefined for such a number; our own payloads
// never hold one.
bool holdsUnboundedNumber(const json& value)
{
    std::vector<const json*> pending{&value};
    while (!pending.empty()) {
        const json& item = *pending.back();
        pending.pop_back();
        if (item.is_number_float()) {
            const double number = item.get<double>();
            if (!std::isfinite(number) || number <= -2147483649.0 || number >= 2147483648.0)
                return true;
        } else if (item.is_structured()) {
            for (const json& child : item)
                pending.push_back(&child);
        }
    }
    return false;
}

} // namespace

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
        // The version is compared as JSON, never cast to an integer.
        const bool accepted = root.is_object()
            && root.value("schema", std::string()) == "zoza.clipboard"
            && root.contains("version") && root.at("version") == 1
            && root.contains("payload");
        if (!accepted || holdsUnboundedNumber(root["payload"]))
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
