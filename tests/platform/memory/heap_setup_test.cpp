// The heap set up for score documents keeps no freed small blocks aside in
// fast per-size lists: they are merged back as they are freed.

#include "memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(HeapSetup, FreedSmallBlocksAreNotKeptInFastLists)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's heap takes no setup";
#else
    ASSERT_TRUE(zoza::platform::tuneHeapForDocuments());
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // More blocks than the per-thread cache holds, so that the rest would
    // land in the fast lists if they were still on.
    std::vector<void*> blocks;
    for (int i = 0; i < 10000; ++i)
        blocks.push_back(std::malloc(24 + i % 64));
    for (void* block : blocks)
        std::free(block);
    EXPECT_EQ(mallinfo2().fsmblks, 0u);
#endif
}
