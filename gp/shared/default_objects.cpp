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
    static const zoza::Json table = parseDefaultObjects();
    return table;
}

zoza::Json templateFor(const char* type)
{
    return typeTemplates().at(type);
}

} // namespace zoza
