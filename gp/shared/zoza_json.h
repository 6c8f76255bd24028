#pragma once

// The project's one JSON type. Every score document, dialog result, clipboard
// payload and stored library is a value of this type, and it is the type the
// two shared libraries exchange, so both must be built against this header.
//
// It is the JSON library's value with one change: an object holds its members
// in a single array sorted by key (zoza_sorted_map.h) instead of a tree of
// nodes. Objects stay ordered by key, so every dump, diff, patch and file is
// byte for byte what the library's default type gives; a document costs about
// two allocations per object instead of one per member, and a member's key is
// a pointer to its name's one shared copy (zoza_json_key.h).
//
// Rule for all code: never hold a reference, pointer or iterator into an
// object across an insertion into (or an erasure from) that same object,
// because adding a member can move the object's other members. In particular
//     json& effect = note["effect"];
//     note["velocity"] = 95;           // may insert: `effect` may now dangle
// and  object["a"] = object["b"];      // the right side is read first
// are faults when the key may be new. Take the reference again after the
// insertion, or copy the value first.

#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zoza_json_fwd.h"
#include "zoza_sorted_map.h"

// Freeing a value. The library frees a tree without recursion, moving every
// value of it through a stack of its own first, which costs more than the
// frees themselves on a score of millions of values. Here a container frees
// its children in place, depth first, in the order they were built; below a
// fixed depth (only outside input nests that deep) the rest of the branch is
// freed through an explicit stack, as the library does, so no input can
// exhaust the call stack. Declared here, before any use of the type, so that
// every source that frees a value uses this definition.
template <>
inline void zoza::Json::json_value::destroy(nlohmann::detail::value_t t)
{
    using nlohmann::detail::value_t;
    static_assert(std::is_same_v<zoza::Json::allocator_type, zoza::JsonAllocator<zoza::Json>>,
                  "frees with the allocator the type was declared with");

    using zoza::jsonarena::ReleaseBatch;

    struct Free {
        static int maxDepth() { return 100; }

        // Frees what the containers and strings among the children own; they
        // become null.
        static void children(json_value& value, value_t type, int depth, ReleaseBatch& batch)
        {
            if (type == value_t::object) {
                for (auto& member : *value.object)
                    branch(member.second, depth, batch);
            } else if (type == value_t::array) {
                for (auto& element : *value.array)
                    branch(element, depth, batch);
            }
        }

        static void branch(basic_json& child, int depth, ReleaseBatch& batch)
        {
            if (child.is_structured()) {
                if (depth >= maxDepth())
                    emptyThroughStack(child);
                else
                    children(child.m_value, child.m_type, depth + 1, batch);
            } else if (!child.is_string() && !child.is_binary()) {
                return; // nothing of its own to free
            }
            storage(child.m_value, child.m_type, batch);
            child.m_type = value_t::null;
        }

        // Empties a container without recursion: each value met is moved to
        // the stack, and its own children after it, before it is freed.
        static void emptyThroughStack(basic_json& container)
        {
            std::vector<basic_json> stack;
            const auto takeChildren = [&stack](basic_json& from) {
                if (from.is_array()) {
                    std::move(from.m_value.array->begin(), from.m_value.array->end(), std::back_inserter(stack));
                    from.m_value.array->clear();
                } else if (from.is_object()) {
                    for (auto& member : *from.m_value.object)
                        stack.push_back(std::move(member.second));
                    from.m_value.object->clear();
                }
            };
            takeChildren(container);
            while (!stack.empty()) {
                basic_json current(std::move(stack.back()));
                stack.pop_back();
                takeChildren(current);
            }
        }

        // Frees the value's own storage (its children are already freed).
        // The storage was made by the type's allocator, zoza::JsonAllocator.
        static void storage(json_value& value, value_t type, ReleaseBatch& batch)
        {
            const auto release = [&batch](auto* stored) {
                std::destroy_at(stored);
                batch.release(stored, sizeof(*stored));
            };
            switch (type) {
            case value_t::object:
                release(value.object);
                break;
            case value_t::array:
                release(value.array);
                break;
            case value_t::string:
                release(value.string);
                break;
            case value_t::binary:
                release(value.binary);
                break;
            default:
                break;
            }
        }
    };

    if (t != value_t::object && t != value_t::array && t != value_t::string && t != value_t::binary)
        return;
    ReleaseBatch batch;
    Free::children(*this, t, 0, batch);
    Free::storage(*this, t, batch);
}
