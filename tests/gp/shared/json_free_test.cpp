// Freeing a JSON value frees every branch of it, however deep: a document of
// ours is a dozen levels, outside input can nest without limit.

#include "zoza_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using json = zoza::Json;

// Repeats the opening text, adds the inner text once and repeats the closing text: nested(2, "[",
// "1", "]") gives [[1]].
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonFree, BranchesOfAnyDepthAreFreed)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // One level of the mixed case opens an object and an array, so its 100000 repeats also nest
    // 200000 containers, with finished siblings beside each deeper branch.
    const Case cases[] = {
        {"arrays", nested(200000, "[", "\"deepest\"", "]")},
        {"objects", nested(200000, "{\"a\":", "\"deepest\"", "}")},
        {"mixed", nested(100000, "{\"k\":[1,\"s\",{\"x\":null},", "[]", "]}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed without recursion, and so freed.
        json value = json::parse(c.text);
        ASSERT_TRUE(value.is_structured());
        // Assigning null frees the whole tree here; spending a stack frame per level could exhaust
        // the stack at this depth.
        value = json();
        EXPECT_TRUE(value.is_null());
    }
}

TEST(JsonFree, EveryKindOfValueIsFreedWithItsContainer)
{
    json value = json::array({1, "a string longer than the inline buffer of one", json::binary({3, 4}),
                              json::object({{"five", json::array({6, json::object()})}, {"six", "s"}}), 2.5});
    // Copied before the original is freed, so the dump below shows that the contents survive it.
    const json copy = value;
    value = json();
    EXPECT_EQ(copy.dump(), R"([1,"a string longer than the inline buffer of one",{"bytes":[3,4],"subtype":null},)"
                           R"({"five":[6,{}],"six":"s"},2.5])");
}

TEST(JsonFree, AValueMovedOutOfABranchOutlivesIt)
{
    json document = json::parse(R"({"song":{"tracks":[{"name":"a","measures":[[1,2],[3]]}],"title":"t"}})");
    // The move takes the array out of its branch, while the title below is copied; both are read
    // only after the document is freed.
    json measures = std::move(document["song"]["tracks"][0]["measures"]);
    json title = document["song"]["title"];
    document = json();
    EXPECT_EQ(measures.dump(), "[[1,2],[3]]");
    EXPECT_EQ(title, "t");
}

} // namespace
