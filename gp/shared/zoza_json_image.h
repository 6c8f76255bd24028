#pragma once

// A value prepared to be copied in one piece.
//
// Reading a score copies a default object for every beat, note and effect it
// builds (default_objects.h): hundreds of thousands of copies of a few dozen
// small trees. Copied value by value, each copy walks the tree and makes one
// block per object, array and string. A JsonImage keeps the blocks of one
// copy laid out together the way the arena carves them (zoza_json_arena.h),
// with the places in them that point at each other; a new copy is those
// bytes copied at once into one region, the pointers and block tags in it
// moved to the new place, and the few strings too long to sit inside their
// block copied one by one. The result is an ordinary value: its blocks are
// freed, one by one or with their tree, like those of any other value.
//
// A value that cannot be laid out so (a block larger than a chunk carves, a
// key that owns its text, binary data, anything but an object), or a build
// whose containers hold more than their pointers (checked iterators), is
// copied value by value instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zoza_json.h"

namespace zoza {

class JsonImage {
public:
    // `value` must outlive the image.
    explicit JsonImage(const Json& value);

    // A copy of the value, equal to Json(value()).
    Json copy() const;
    const Json& value() const { return *value_; }
    // Whether copies are made from the laid-out blocks.
    bool laidOut() const { return bytes_ != nullptr; }

private:
    struct Layout;

    const Json* value_;
    // The blocks below the root's member map, each behind its tag; the words
    // that point at them hold distances from the start instead of addresses.
    std::unique_ptr<std::uint64_t[]> bytes_;
    std::size_t size_ = 0;
    std::int64_t blocks_ = 0;
    std::vector<std::uint32_t> pointers_;     // words pointing inside
    std::vector<std::uint32_t> tags_;         // block tags
    std::vector<std::pair<std::uint32_t, const std::string*>> longStrings_; // and their texts
    // The root's member map, laid out the same way, and its words that point inside.
    std::uint64_t rootMap_[sizeof(Json::object_t) / sizeof(std::uint64_t)] = {};
    std::vector<std::uint32_t> rootPointers_;
};

} // namespace zoza
