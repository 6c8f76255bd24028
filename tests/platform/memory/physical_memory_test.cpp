// The machine's memory as the system's own account of it gives it.

#include "memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(PhysicalMemory, MatchesTheKernelsTotal)
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0;
    while (info >> key && key != "MemTotal:")
        info.ignore(256, '\n');
    if (!(info >> kib))
        GTEST_SKIP() << "no /proc/meminfo";
    const unsigned long long bytes = zoza::platform::physicalMemoryBytes();
    // The kernel keeps some pages for itself before it counts the total.
    EXPECT_GE(bytes, kib * 1024);
    EXPECT_LT(bytes, kib * 1024 + kib * 1024 / 10);
}
