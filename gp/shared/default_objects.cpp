#include "default_objects.h"

#include <vector>

#include "zoza_json_image.h"

namespace zoza {

namespace {

zoza::Json parseDefaultObjects()
{
    // No callback, exceptions on, no comments: a failure propagates to the
    // first caller and the static stays unbuilt, so the next call parses again.
    return zoza::Json::parse(defaultObjectsText(), nullptr, true, false);
}

} // namespace

const zoza::Json& typeTemplates()
{
    // Kept for the life of the process: not carved in among the blocks of the
    // document whose decoding first asks for it.
    static const zoza::Json table = [] {
        const JsonArenaPause kept;
        return parseDefaultObjects();
    }();
    return table;
}

const JsonImage& templateImage(const char* type)
{
    const zoza::Json& templates = typeTemplates();
    // One image per default object, in the table's order.
    static const std::vector<JsonImage> images = [&templates] {
        std::vector<JsonImage> made;
        made.reserve(templates.size());
        for (const auto& entry : templates.get_ref<const zoza::Json::object_t&>())
            made.emplace_back(entry.second);
        return made;
    }();
    const auto& entries = templates.get_ref<const zoza::Json::object_t&>();
    const auto found = entries.find(type);
    if (found == entries.end())
        (void)templates.at(type); // throws the library's error for a missing key
    return images[static_cast<std::size_t>(found - entries.begin())];
}

zoza::Json templateFor(const char* type)
{
    return templateImage(type).copy();
}

} // namespace zoza
