#include "default_objects.h"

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

zoza::Json templateFor(const char* type)
{
    return typeTemplates().at(type);
}

} // namespace zoza
