// A value copied in one piece from its prepared image is the same value as a
// copy made value by value, and an ordinary one afterwards: changed, freed in
// parts, freed on another thread, inside a scope or outside.

#include "default_objects.h"
#include "zoza_json_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = zoza::Json;
using zoza::JsonImage;
using zoza::jsonarena::chunksInUse;

TEST(JsonImage, EveryDefaultObjectCopiesAsItself)
{
    const json& templates = zoza::typeTemplates();
    for (const auto& [type, value] : templates.items()) {
        SCOPED_TRACE(type);
        const JsonImage& image = zoza::templateImage(type.c_str());
        EXPECT_TRUE(image.laidOut());
        for (const bool inScope : {false, true}) {
            json copy;
            {
                std::optional<zoza::JsonArenaScope> scope;
                if (inScope)
                    scope.emplace();
                copy = image.copy();
            }
            ASSERT_EQ(copy, value);
            EXPECT_EQ(copy.dump(), value.dump());
            // Changing the copy leaves the default object as it was.
            const std::string before = value.dump();
            copy["$type"] = std::string(40, 'x');
            for (auto& [key, member] : copy.items()) {
                if (member.is_object())
                    member["added"] = json::array({1, 2, 3});
            }
            copy.erase(copy.begin());
            EXPECT_EQ(value.dump(), before);
        }
    }
    EXPECT_THROW(zoza::templateImage("Color"), json::out_of_range);
}

// A value with texts inside and outside their blocks, nested containers and
// an empty array.
json sample()
{
    return {{"$type", "Sample"},
            {"long", std::string(100, 'l')},
            {"short", "s"},
            {"numbers", {1, 2.5, -3, true, nullptr}},
            {"empty", json::array()},
            {"nested", {{"$enum", "BeatStrokeDirection"}, {"value", 2}, {"deeper", {{"a", {{"b", "c"}}}}}}}};
}

TEST(JsonImage, CopiesAreOrdinaryValuesFreedWithTheirChunks)
{
    const json value = sample();
    const JsonImage image(value);
    ASSERT_TRUE(image.laidOut());
    const std::int64_t before = chunksInUse.load();

    // Outside a scope a copy is a block of its own, given back with it.
    {
        json copy = image.copy();
        EXPECT_EQ(chunksInUse.load(), before + 1);
        EXPECT_EQ(copy, value);
        copy["long"] = "replaced";
        copy["nested"]["deeper"].clear();
        EXPECT_EQ(chunksInUse.load(), before + 1) << "the rest of the copy keeps its block";
    }
    EXPECT_EQ(chunksInUse.load(), before);

    // Inside a scope copies are carved among other values; parts moved out of
    // them outlive them, and other threads free them.
    std::vector<json> copies;
    json part;
    {
        const zoza::JsonArenaScope scope;
        for (int i = 0; i < 2000; ++i)
            copies.push_back(image.copy());
        part = std::move(copies[7]["nested"]);
    }
    EXPECT_GT(chunksInUse.load(), before);
    for (const json& copy : copies)
        ASSERT_TRUE(copy == value || copy["nested"].is_null());
    std::vector<std::thread> freeing;
    for (int t = 0; t < 4; ++t) {
        freeing.emplace_back([&copies, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < copies.size(); i += 4)
                copies[i] = json();
        });
    }
    for (std::thread& thread : freeing)
        thread.join();
    EXPECT_EQ(part, value["nested"]);
    part = json();
    EXPECT_EQ(chunksInUse.load(), before);
}

// The bytes after a short text are whatever its block held before; an image
// is laid out whatever they are, even words that look like the text's pointer.
TEST(JsonImage, ShortTextsAreLaidOutWhateverTheirBlocksHeldBefore)
{
    json value = json::object();
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h"})
        value[key] = "";
    // A chunk whose every other word holds the address of the word before it,
    // freed back to the cache of free chunks, where the image takes its next
    // chunk from.
    std::thread([] {
        const zoza::JsonArenaScope scope;
        json filled = json::array();
        json::array_t& words = filled.get_ref<json::array_t&>();
        words.resize(400);
        for (json& word : words)
            word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&word));
    }).join();
    const JsonImage image(value);
    EXPECT_TRUE(image.laidOut());
    EXPECT_EQ(image.copy(), value);
}

TEST(JsonImage, ValuesThatCannotBeLaidOutAreCopiedValueByValue)
{
    struct Case {
        const char* name;
        json value;
    };
    json ownedKey = sample();
    ownedKey[std::string(zoza::jsonkeys::kMaxInternedLength + 1, 'k')] = 1;
    json binary = sample();
    binary["bytes"] = json::binary({1, 2, 3});
    json longArray = sample();
    longArray["many"] = json::array();
    for (int i = 0; i < 1000; ++i)
        longArray["many"].push_back(i); // one element block larger than a chunk carves
    const Case cases[] = {
        {"a key owning its text", ownedKey},
        {"binary data", binary},
        {"a large element block", longArray},
        {"an array", json::array({sample(), sample()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonImage image(c.value);
        EXPECT_FALSE(image.laidOut());
        const zoza::JsonArenaScope scope;
        EXPECT_EQ(image.copy(), c.value);
    }
}

} // namespace
