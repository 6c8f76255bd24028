#pragma once

// The project's JSON type, declared for headers that only pass it by
// reference; see zoza_json.h.

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zoza_json_arena.h"

namespace zoza {

// Objects keep their members in one array sorted by key; see zoza_sorted_map.h.
template <class Key, class T, class IgnoredLess = std::less<>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class SortedFlatMap;

// Objects, arrays and strings take their storage through JsonAllocator
// (zoza_json_arena.h).
using Json = nlohmann::basic_json<SortedFlatMap, std::vector, std::string, bool, std::int64_t, std::uint64_t, double,
                                  JsonAllocator>;

} // namespace zoza
