/*
 * Converts single JSON members to C++ values for the score and bar compilers. The optional readers
 * come in two forms, one that looks the key up itself and one that takes a pointer already found,
 * where null means absent. In both, the fallback replaces an absent member but not a malformed
 * parent.
 */
#include "internal/compile_readers.h"

#include "bounded_readers.h"

namespace zoza::compile {

namespace {

// Needed because find() on a non-object just returns end(), which would pass for an absent member.
void requireObject(const json& object)
{
    if (!object.is_object())
        throw json::type_error::create(306, std::string("cannot use value() with ") + object.type_name(),
                                       &object);
}

const json* findOptional(const json& object, const char* key)
{
    requireObject(object);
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

bool optionalBool(const json* found, const json& object, bool fallback)
{
    // A null pointer from findMembers can also mean that the parent is no object, so test that
    // first.
    requireObject(object);
    return found ? found->get<bool>() : fallback;
}

int optionalInt(const json* found, const json& object, int fallback)
{
    requireObject(object);
    return found ? readUnboundedInt(*found) : fallback;
}

bool toBool(const json& value) { return value.get<bool>(); }

std::string toText(const json& value) { return value.get<std::string>(); }

int enumInt(const json& e)
{
    static constexpr MemberKeys<1> kValue = {"value"};
    return readUnboundedInt(requiredMember(findMembers(e, kValue)[0], e, "value"));
}

} // namespace zoza::compile
