// The memory the process may take: the smallest of the machine's memory, the
// limits of its control groups (a container's) and its own limits of address
// space and data.

#include "internal/memory_limits.h"
#include "memory.h"

#include "support/address_space_limit.h"
#include "support/value_from_child.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

using zoza::platform::cgroupMemoryLimit;
using zoza::platform::cgroupMemoryLimitFiles;
using zoza::platform::usableMemoryBytes;

TEST(MemoryLimits, AControlGroupFileGivesItsLimitOrNone)
{
    const std::pair<const char*, std::optional<unsigned long long>> cases[] = {
        {"2147483648\n", 2147483648ULL},
        {"max\n", std::nullopt},
        // The first version writes its "no limit" as a number near 2^63.
        {"9223372036854771712\n", 9223372036854771712ULL},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"12ab\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"99999999999999999999999\n", std::nullopt},
    };
    for (const auto& [text, limit] : cases)
        EXPECT_EQ(cgroupMemoryLimit(text), limit) << text;
}

TEST(MemoryLimits, TheFilesOfTheProcesssGroupAndOfEveryGroupAboveIt)
{
    const std::string unified = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - "
                                "cgroup2 cgroup2 rw,nsdelegate,memory_recursiveprot\n";
    const std::string proc = "22 28 0:20 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n";
    // As a container of the first version shows them: the memory controller
    // in a hierarchy of its own, the second version's mounted beside it.
    const std::string hybrid = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                               "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                               "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                               "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    struct Case {
        const char* name;
        std::string cgroups;
        std::string mounts;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a container of the second version", "0::/\n", proc + unified, {"/sys/fs/cgroup/memory.max"}},
        {"a service of the second version",
         "0::/system.slice/zoza.service\n",
         unified + proc,
         {"/sys/fs/cgroup/system.slice/zoza.service/memory.max", "/sys/fs/cgroup/system.slice/memory.max",
          "/sys/fs/cgroup/memory.max"}},
        {"the first version's memory controller",
         "9:name=systemd:/\n4:memory:/jobs/47c9\n1:cpu:/\n0::/\n",
         hybrid,
         {"/sys/fs/cgroup/memory/jobs/47c9/memory.limit_in_bytes",
          "/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.limit_in_bytes",
          "/sys/fs/cgroup/unified/memory.max"}},
        {"controllers of the first version mounted together",
         "3:cpu,memory:/a\n",
         "40 32 0:31 / /sys/fs/cgroup/cpu,memory rw,relatime - cgroup cgroup rw,cpu,memory\n",
         {"/sys/fs/cgroup/cpu,memory/a/memory.limit_in_bytes",
          "/sys/fs/cgroup/cpu,memory/memory.limit_in_bytes"}},
        {"the group's own directory mounted",
         "5:memory:/docker/abc\n",
         "50 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {"/sys/fs/cgroup/memory/memory.limit_in_bytes"}},
        {"a group outside the mounted directory",
         "0::/elsewhere\n",
         "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {"/sys/fs/cgroup/memory.max"}},
        {"a mount point with a space and a backslash, as the system writes them",
         "0::/a\n",
         "30 23 0:26 / /mnt/control\\040groups\\134v2 rw - cgroup2 cgroup2 rw\n",
         {"/mnt/control groups\\v2/a/memory.max", "/mnt/control groups\\v2/memory.max"}},
        {"no control groups mounted", "0::/\n", proc, {}},
        {"nothing to read", "", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cgroupMemoryLimitFiles(c.cgroups, c.mounts), c.files) << c.name;
}

namespace {

// What usableMemoryBytes() says in a child process with the resource's
// limit set to `bytes`; 0 when the child could not tell.
unsigned long long usableUnder(int resource, unsigned long long bytes)
{
    return valueFromChild(
        [resource, bytes] {
            const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
            return ::setrlimit(resource, &limit) == 0 ? usableMemoryBytes() : 0ULL;
        },
        0ULL);
}

} // namespace

// A process limited to 1.9 GB of address space, or of data, may take no more
// than that, however much memory the machine has.
TEST(MemoryLimits, TheProcesssOwnLimitsBoundWhatItMayTake)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space or data limit to set";
    constexpr unsigned long long limit = 1900ULL << 20;
    const unsigned long long unlimited = usableMemoryBytes();
    if (unlimited <= limit)
        GTEST_SKIP() << "this machine allows less than the limit";
    EXPECT_EQ(usableUnder(RLIMIT_AS, limit), limit);
    EXPECT_EQ(usableUnder(RLIMIT_DATA, limit), limit);
}

TEST(MemoryLimits, NeverMoreThanTheMachinesMemory)
{
    const unsigned long long physical = zoza::platform::physicalMemoryBytes();
    if (physical == 0)
        GTEST_SKIP() << "the system does not say";
    const unsigned long long usable = usableMemoryBytes();
    EXPECT_GT(usable, 0u);
    EXPECT_LE(usable, physical);
}
