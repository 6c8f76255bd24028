#pragma once

// Member readers shared by score and bar compilation. They follow the JSON
// library's rules for absent members and wrong types, but convert numbers
// without undefined behaviour (see gp/shared/bounded_readers.h).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "zoza_json.h"

namespace zoza::compile {

using json = zoza::Json;

// Optional members: the default when absent; `object` must be a JSON object
// (else type_error 306 "cannot use value() with ...").
bool optionalBool(const json& object, const char* key, bool fallback);
int optionalInt(const json& object, const char* key, int fallback);
std::string optionalText(const json& object, const char* key, const std::string& fallback);

// A present member converted.
bool toBool(const json& value);       // type_error 302 unless a JSON boolean
std::string toText(const json& value); // type_error 302 unless a JSON string

// An enumeration object's "value", read strictly, as an int without bounds.
int enumInt(const json& e);

// The same as one of the compiled score's enumeration types.
template <typename Enum>
Enum enumOf(const json& e)
{
    return static_cast<Enum>(enumInt(e));
}

// Member lookup in one in-order walk of an object, for objects from which many
// members are read: the walk touches the members in the order in which they lie
// in memory instead of descending the tree once per member.
template <std::size_t N>
using MemberKeys = std::array<std::string_view, N>;

template <std::size_t N>
constexpr bool keysAreSorted(const MemberKeys<N>& keys)
{
    for (std::size_t i = 1; i < N; ++i)
        if (!(keys[i - 1] < keys[i]))
            return false;
    return true;
}

// Byte-wise three-way comparison of two member names. Names are short and
// mostly differ in their first bytes, where a library call would cost more than
// the comparison itself.
inline int compareNames(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The members of `object` named by `keys` (sorted byte-wise ascending, the order
// of an object's members); null for an absent member and for every key when
// `object` is not an object.
template <std::size_t N>
std::array<const json*, N> findMembers(const json& object, const MemberKeys<N>& keys)
{
    std::array<const json*, N> found{};
    if (!object.is_object())
        return found;
    std::size_t k = 0;
    for (const auto& [name, value] : object.get_ref<const json::object_t&>()) {
        int order = 0;
        while (k < N && (order = compareNames(keys[k], name)) < 0)
            ++k;
        if (k == N)
            break;
        if (order == 0)
            found[k++] = &value;
    }
    return found;
}

// A required member found by findMembers: when it is absent, the strict access
// raises the JSON library's error (out_of_range 403, or type_error 304 when the
// parent is not an object).
inline const json& requiredMember(const json* found, const json& object, const char* key)
{
    return found ? *found : object.at(key);
}

// Optional members found by findMembers; `object` must be a JSON object (else
// type_error 306).
bool optionalBool(const json* found, const json& object, bool fallback);
int optionalInt(const json* found, const json& object, int fallback);

} // namespace zoza::compile
