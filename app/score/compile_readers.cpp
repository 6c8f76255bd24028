#include "app/score/compile_readers.h"

#include "gp/shared/bounded_readers.h"

namespace zoza::compile {

namespace {

const json* findOptional(const json& object, const char* key)
{
    if (!object.is_object())
        throw json::type_error::create(306, std::string("cannot use value() with ") + object.type_name(),
                                       &object);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

bool optionalBool(const json& object, const char* key, bool fallback)
{
    const json* member = findOptional(object, key);
    return member ? member->get<bool>() : fallback;
}

int optionalInt(const json& object, const char* key, int fallback)
{
    const json* member = findOptional(object, key);
    return member ? readUnboundedInt(*member) : fallback;
}

std::string optionalText(const json& object, const char* key, const std::string& fallback)
{
    const json* member = findOptional(object, key);
    return member ? member->get<std::string>() : fallback;
}

bool toBool(const json& value) { return value.get<bool>(); }

std::string toText(const json& value) { return value.get<std::string>(); }

int enumInt(const json& e) { return readUnboundedInt(e.at("value")); }

} // namespace zoza::compile
