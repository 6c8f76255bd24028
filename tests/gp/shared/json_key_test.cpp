// Object keys point at one shared copy of each name, up to a bound; names
// beyond it (outside input can bring any number) own their text. Either way
// an object must read, write, copy and compare as the JSON library's default
// type does.

#include "zoza_json.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using json = zoza::Json;
using Reference = nlohmann::json;
using zoza::JsonKey;
namespace jsonkeys = zoza::jsonkeys;

TEST(JsonKey, NamesBeyondTheSharedTableBehaveAsTheDefaultType)
{
    // More distinct names than the table holds, long names, a name with a NUL.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < jsonkeys::kMaxInterned + 500; ++i)
        names.push_back("name" + std::to_string(i * 7919 % 100003));
    names.push_back(std::string(jsonkeys::kMaxInternedLength + 1, 'x'));
    names.push_back(std::string(300, 'y') + "tail");
    names.push_back(std::string("a\0b", 3));

    json built = json::object();
    Reference expected = Reference::object();
    for (std::size_t i = 0; i < names.size(); ++i) {
        built[names[i]] = static_cast<int>(i);
        expected[names[i]] = static_cast<int>(i);
    }
    EXPECT_EQ(built.dump(), expected.dump());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(built.at(names[i]), static_cast<int>(i)) << names[i];

    // Copies and moves keep every key, owned or shared.
    const json copy = built;
    EXPECT_EQ(copy, built);
    json moved = json(copy);
    json target = std::move(moved);
    EXPECT_EQ(target.dump(), expected.dump());

    for (std::size_t i = 0; i < names.size(); i += 3) {
        EXPECT_EQ(built.erase(names[i]), expected.erase(names[i]));
    }
    EXPECT_EQ(built.dump(), expected.dump());
    EXPECT_EQ(json::parse(expected.dump()), built);
    EXPECT_NE(built, copy);

    // Keys read back through iteration as the names they were made from.
    std::size_t seen = 0;
    for (const auto& [key, value] : built.items()) {
        EXPECT_TRUE(expected.contains(key)) << key;
        ++seen;
    }
    EXPECT_EQ(seen, expected.size());
}

TEST(JsonKey, LookUpsFindEveryNameWhereverItStands)
{
    // Names that agree in their first eight bytes, end within them or just
    // past them, hold a NUL, or differ only in length; the same names at
    // different places in objects of the same size, so that where a name was
    // found last is often wrong.
    const std::vector<std::string> pool = {
        "value",
        "values",
        "valueX",
        "abcdefgh",
        "abcdefgh1",
        "abcdefgh2",
        "abcdefg",
        "abcdefghij",
        "abcdefghijklmnop",
        "abcdefghijklmnoq",
        "abcdefghijklmnopq",
        std::string("ab\0cd", 5),
        std::string("ab\0ce", 5),
        "a",
        "",
        "durationPercent",
        "durationPercentX",
        "$type",
    };
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        json built = json::object();
        Reference expected = Reference::object();
        const std::size_t size = 1 + next() % 8;
        while (built.size() < size) {
            const std::string& name = pool[next() % pool.size()];
            const int v = static_cast<int>(next() % 1000);
            built[name] = v;
            expected[name] = v;
        }
        ASSERT_EQ(built.dump(), expected.dump());
        for (const std::string& name : pool) {
            SCOPED_TRACE(name);
            ASSERT_EQ(built.contains(name), expected.contains(name));
            if (expected.contains(name)) {
                ASSERT_EQ(built.at(name), expected.at(name).get<int>());
                ASSERT_EQ(built.find(name).key(), name);
            } else {
                ASSERT_TRUE(built.find(name) == built.end());
            }
        }
        const std::string& gone = pool[next() % pool.size()];
        ASSERT_EQ(built.erase(gone), expected.erase(gone));
        ASSERT_EQ(built.dump(), expected.dump());
    }
}

TEST(JsonKey, OneSharedCopyPerNameWhateverTheThread)
{
    // Fresh names, asked for by several threads at once.
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back("concurrent-" + std::to_string(i));
    constexpr int kThreads = 6;
    std::vector<std::vector<const jsonkeys::KeyText*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const std::string& name : names)
                seen[t].push_back(jsonkeys::table().intern(name));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t n = 0; n < names.size(); ++n) {
        const jsonkeys::KeyText* shared = jsonkeys::table().intern(names[n]);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(seen[t][n], shared) << names[n];
        if (shared) {
            EXPECT_EQ(shared->text, names[n]);
            // A key made of that name points at the shared copy.
            EXPECT_EQ(&JsonKey(names[n]).str(), &shared->text);
        }
    }
}

TEST(JsonKey, OwnedTextIsCopiedAndMovedWithItsKey)
{
    const std::string longName(jsonkeys::kMaxInternedLength + 10, 'q');
    JsonKey owned(longName);
    JsonKey copied(owned);
    EXPECT_EQ(copied.str(), longName);
    EXPECT_NE(&copied.str(), &owned.str());
    EXPECT_EQ(copied, owned);

    JsonKey moved(std::move(owned));
    EXPECT_EQ(moved.str(), longName);
    EXPECT_TRUE(owned.empty()); // NOLINT(bugprone-use-after-move): a moved-from key reads as empty

    JsonKey assigned("short");
    assigned = moved;
    EXPECT_EQ(assigned.str(), longName);
    assigned = JsonKey("b");
    EXPECT_EQ(assigned.view(), "b");
    EXPECT_LT(JsonKey("a"), JsonKey("b"));
    EXPECT_LT(JsonKey("B"), JsonKey("a"));
}

} // namespace
