#pragma once

// Small helpers shared by the block functions of the codec.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "gp5_stream.h"

namespace zoza::gp::detail {

// A value that lies outside every field's range: writing it fails with the
// range message of the primitive.
constexpr std::int64_t kOutOfRange = -(std::int64_t(1) << 40);

// The integer part of log2 of a positive value; kOutOfRange for 0 and below,
// whose logarithm fits no byte.
inline std::int64_t floorLog2(std::int64_t v)
{
    if (v <= 0)
        return kOutOfRange;
    std::int64_t r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Rounds to the nearest integer, halves away from zero; kOutOfRange for values
// that are not finite or far beyond any field.
inline std::int64_t roundToInt(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return kOutOfRange;
    return static_cast<std::int64_t>(std::llround(v));
}

// The element count of an array or object member; 0 when the member is absent or null.
inline std::size_t sizeAt(const json& object, std::string_view name)
{
    const json* member = findMember(object, name);
    return (member && !member->is_null()) ? member->size() : 0;
}

inline bool isNullOrAbsent(const json& object, std::string_view name)
{
    const json* member = findMember(object, name);
    return !member || member->is_null();
}

// intValue of element i of an array, 0 when there is none.
inline int intElement(const json& array, std::size_t i)
{
    return (array.is_array() && i < array.size()) ? intValue(array[i]) : 0;
}

inline json enumObject(const char* name, int value)
{
    // Built member by member in key order, which appends without a search.
    json object = json::object();
    json::object_t& members = object.get_ref<json::object_t&>();
    members.reserve(2);
    members.emplace("$enum", name);
    members.emplace("value", value);
    return object;
}

} // namespace zoza::gp::detail
