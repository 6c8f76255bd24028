// JSON values built inside an arena scope: the same values as anywhere else,
// usable and freeable anywhere, and their chunks given back once the last
// value in them is freed.

#include "zoza_json.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using json = zoza::Json;
using zoza::jsonarena::chunksInUse;

// A document-like value: objects, arrays, short and long strings, a long
// array whose elements are one block larger than a chunk carves.
json sample(int beats)
{
    json song = {{"$type", "Song"}, {"title", std::string(100, 't')}, {"tracks", json::array()}};
    json track = {{"$type", "Track"}, {"name", "Lead"}, {"beats", json::array()}};
    for (int b = 0; b < beats; ++b) {
        // Values follow from the index, so a test can name them: beat 5 starts at 4800 and its
        // note has value 5. Every seventh beat carries a 40-character text, the others null.
        track["beats"].push_back({{"$type", "Beat"},
                                  {"start", b * 960},
                                  {"notes", {{{"$type", "Note"}, {"value", b % 24}, {"string", 1 + b % 6}}}},
                                  {"text", b % 7 == 0 ? json(std::string(40, 'x')) : json()}});
    }
    song["tracks"].push_back(std::move(track));
    return song;
}

TEST(JsonArena, ValuesBuiltInAScopeAreTheSameValuesAndOutliveIt)
{
    const json reference = sample(3000);
    // Tests compare against the count at their start, not against zero, so chunks held elsewhere
    // do not matter.
    const std::int64_t chunksBefore = chunksInUse.load();
    // Declared outside the block so that it outlives the scope it is filled in.
    json built;
    {
        const zoza::JsonArenaScope scope;
        built = sample(3000);
        EXPECT_GT(chunksInUse.load(), chunksBefore) << "the scope carves from chunks";
    }
    EXPECT_EQ(built.dump(), reference.dump());

    // Read, copied, changed and partly dropped outside the scope.
    json copy = built;
    built["tracks"][0]["beats"][5]["notes"][0]["value"] = 99;
    // Index 10 lies after beat 5, so the beat changed above keeps its place, and 2999 of 3000
    // beats remain.
    built["tracks"][0]["beats"].erase(10);
    built["tracks"][0]["name"] = std::string(200, 'n');
    EXPECT_EQ(copy.dump(), reference.dump());
    EXPECT_EQ(built["tracks"][0]["beats"].size(), 2999u);
    EXPECT_EQ(built["tracks"][0]["beats"][5]["notes"][0]["value"], 99);

    // copy was made after the scope had ended and holds no chunk, so dropping built alone must
    // bring the count back.
    built = json();
    EXPECT_EQ(chunksInUse.load(), chunksBefore) << "every chunk is given back with its last value";
    EXPECT_EQ(copy, reference);
}

TEST(JsonArena, ValuesAreFreedOnAnotherThread)
{
    const std::int64_t chunksBefore = chunksInUse.load();
    std::vector<json> parts;
    {
        const zoza::JsonArenaScope scope;
        for (int i = 0; i < 4; ++i)
            parts.push_back(sample(1500));
    }
    // Four threads free values carved from the same chunks at once.
    std::vector<std::thread> freeing;
    // Each thread takes over one document and frees it itself; the elements left in parts are
    // moved from and hold nothing.
    for (json& part : parts)
        freeing.emplace_back([value = std::move(part)]() mutable { value = json(); });
    for (std::thread& thread : freeing)
        thread.join();
    EXPECT_EQ(chunksInUse.load(), chunksBefore);
}

TEST(JsonArena, AChunkStaysWhileAnyValueInItLives)
{
    const std::int64_t chunksBefore = chunksInUse.load();
    json kept;
    {
        const zoza::JsonArenaScope scope;
        json dropped = sample(200);
        kept = json{{"kept", "value"}};
        dropped = json();
    }
    // The large document is gone, but the chunk that kept was carved from must stay until kept is
    // freed as well.
    EXPECT_EQ(chunksInUse.load(), chunksBefore + 1);
    EXPECT_EQ(kept.dump(), R"({"kept":"value"})");
    kept = json();
    EXPECT_EQ(chunksInUse.load(), chunksBefore);
}

TEST(JsonArena, NestedScopesAndPausesKeepTheOuterScope)
{
    const std::int64_t chunksBefore = chunksInUse.load();
    json fromHeap;
    json fromChunks;
    {
        const zoza::JsonArenaScope outer;
        {
            // Ends at once without building anything. If its end also closed the outer scope,
            // fromChunks would come from the heap and the later count would not rise by one.
            const zoza::JsonArenaScope inner;
        }
        {
            const zoza::JsonArenaPause pause;
            fromHeap = sample(50);
        }
        EXPECT_EQ(chunksInUse.load(), chunksBefore) << "nothing was carved while paused";
        fromChunks = sample(50);
        EXPECT_EQ(chunksInUse.load(), chunksBefore + 1);
    }
    EXPECT_EQ(fromHeap, fromChunks);
    // Freed with no scope or pause active, in the same way as the value from chunks: the caller
    // need not know where a value came from.
    fromHeap = json();
    fromChunks = json();
    EXPECT_EQ(chunksInUse.load(), chunksBefore);
}

TEST(JsonArena, AFailedBuildGivesEveryChunkBack)
{
    const std::int64_t chunksBefore = chunksInUse.load();
    // at throws for the absent key. Unwinding destroys partial first and the scope after it, so
    // the half-used document is freed while its scope is still open.
    EXPECT_THROW(
        {
            const zoza::JsonArenaScope scope;
            json partial = sample(2000);
            partial.at("missing");
        },
        json::out_of_range);
    EXPECT_EQ(chunksInUse.load(), chunksBefore);
}

} // namespace
