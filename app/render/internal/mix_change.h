#pragma once

// Reading the members of mix-table change objects that the page marks
// depend on. Members of the wrong type, and numbers far out of range, read
// as absent.

#include "document_access.h"
#include "zoza_json.h"

#include <string>

namespace zoza::layout {

// The change's parameter object (tempo, volume, ...), or null.
inline const Json* changeItem(const Json& change, const char* parameter)
{
    if (!change.is_object())
        return nullptr;
    const auto it = change.find(parameter);
    return it != change.end() && it->is_object() ? &*it : nullptr;
}

inline int intMember(const Json* object, const char* key, int fallback)
{
    if (!object)
        return fallback;
    const auto it = object->find(key);
    if (it == object->end() || !it->is_number())
        return fallback;
    const double value = it->get<double>();
    if (!(value >= -1e9 && value <= 1e9))
        return fallback;
    return int(value);
}

inline bool boolMember(const Json* object, const char* key, bool fallback)
{
    if (!object)
        return fallback;
    const auto it = object->find(key);
    return it != object->end() && it->is_boolean() ? it->get<bool>() : fallback;
}

inline std::string stringMember(const Json* object, const char* key)
{
    if (!object)
        return {};
    const auto it = object->find(key);
    return it != object->end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline const Json* tempoItem(const Json& change)
{
    return changeItem(change, doc::mixTableChange::tempo);
}

// A volume or balance change meant for every track.
inline bool appliesToAllTracks(const Json& change)
{
    return boolMember(changeItem(change, doc::mixTableChange::volume), doc::mixTableItem::allTracks, false) ||
           boolMember(changeItem(change, doc::mixTableChange::balance), doc::mixTableItem::allTracks, false);
}

// The change shows on the systems of other tracks than its own.
inline bool showsOnEveryTrack(const Json& change)
{
    return tempoItem(change) != nullptr || appliesToAllTracks(change);
}

} // namespace zoza::layout
