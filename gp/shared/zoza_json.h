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

#if defined(_MSC_VER)
#define ZOZA_JSON_NOINLINE __declspec(noinline)
#else
#define ZOZA_JSON_NOINLINE __attribute__((noinline))
#endif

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

        // Out of line: every value's destructor checks its kind inline and
        // only values that own storage come here.
        ZOZA_JSON_NOINLINE static void tree(json_value& value, value_t type)
        {
            ReleaseBatch batch;
            children(value, type, 0, batch);
            storage(value, type, batch);
        }

        // Frees what the containers and strings among the children own, and
        // the keys that own their text; the member and element arrays
        // themselves are then freed without their destructors (storage()).
        static void children(json_value& value, value_t type, int depth, ReleaseBatch& batch)
        {
            if (type == value_t::object) {
                auto* member = static_cast<typename object_t::value_type*>(value.object->storage());
                auto* const end = member + value.object->size();
                for (; member != end; ++member) {
                    if (end - member > 2)
                        prefetchStorage(member[2].second);
                    branch(member->second, depth, batch);
                    if (!member->first.shared())
                        std::destroy_at(&member->first);
                }
            } else if (type == value_t::array) {
                basic_json* element = value.array->data();
                basic_json* const end = element + value.array->size();
                for (; element != end; ++element) {
                    if (end - element > 2)
                        prefetchStorage(element[2]);
                    branch(*element, depth, batch);
                }
            }
        }

        // Asks for a coming sibling's storage while this one is freed: the
        // walk is mostly waiting for memory.
        static void prefetchStorage([[maybe_unused]] const basic_json& value)
        {
#if defined(__GNUC__) || defined(__clang__)
            if (value.m_type == value_t::object)
                __builtin_prefetch(value.m_value.object);
            else if (value.m_type == value_t::array)
                __builtin_prefetch(value.m_value.array);
            else if (value.m_type == value_t::string)
                __builtin_prefetch(value.m_value.string);
#endif
        }

        static void branch(basic_json& child, int depth, ReleaseBatch& batch)
        {
            switch (child.m_type) {
            case value_t::object:
            case value_t::array:
                if (depth >= maxDepth())
                    emptyThroughStack(child);
                else
                    children(child.m_value, child.m_type, depth + 1, batch);
                break;
            case value_t::string:
            case value_t::binary:
                break;
            default:
                return; // nothing of its own to free
            }
            storage(child.m_value, child.m_type, batch);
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

        // Frees the value's own storage, its children already freed. The
        // storage was made by the type's allocator, zoza::JsonAllocator. A
        // container and its element array go without their destructors: what
        // those would free is freed, and the elements are not read again.
        static void storage(json_value& value, value_t type, ReleaseBatch& batch)
        {
            switch (type) {
            case value_t::object:
                if (void* members = value.object->storage())
                    batch.release(members, value.object->storageBytes());
                batch.release(value.object, sizeof(*value.object));
                break;
            case value_t::array:
                if (value.array->capacity() != 0)
                    batch.release(value.array->data(), value.array->capacity() * sizeof(basic_json));
                batch.release(value.array, sizeof(*value.array));
                break;
            case value_t::string:
                std::destroy_at(value.string);
                batch.release(value.string, sizeof(*value.string));
                break;
            case value_t::binary:
                std::destroy_at(value.binary);
                batch.release(value.binary, sizeof(*value.binary));
                break;
            default:
                break;
            }
        }
    };

    if (t != value_t::object && t != value_t::array && t != value_t::string && t != value_t::binary)
        return;
    Free::tree(*this, t);
}
