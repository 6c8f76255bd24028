#pragma once

// The project's JSON type, declared for headers that only pass it by
// reference; see zoza_json.h.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace zoza {

// Objects keep their members in one array sorted by key; see zoza_sorted_map.h.
template <class Key, class T, class IgnoredLess = std::less<>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class SortedFlatMap;

using Json = nlohmann::basic_json<SortedFlatMap>;

} // namespace zoza
