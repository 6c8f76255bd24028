#pragma once

// A real "no more memory" for tests: runs a piece of work in a child process
// whose address space may grow by at most a given number of bytes beyond
// what it holds when the work starts. An allocation past that fails, as it
// would on a machine without the memory, so a test can tell work that keeps
// within a bound from work that swells past it.
//
// Sanitizer builds reserve terabytes of address space for their shadow
// memory; such a limit means nothing there (addressSpaceLimitWorks()).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define ZOZA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOZA_ADDRESS_SANITIZER 1
#endif
#endif

inline bool addressSpaceLimitWorks()
{
#ifdef ZOZA_ADDRESS_SANITIZER
    return false;
#else
    return true;
#endif
}

// The process's address space in bytes (VmSize), or 0 when it cannot be read.
inline std::size_t addressSpaceInUse()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kib = std::size_t(std::strtoull(line + 7, nullptr, 10));
    std::fclose(status);
    return kib * 1024;
}

// Whether `work` returned true in a child process limited to `extraBytes`
// of address space beyond what it started with. A failed allocation, an
// exception or a crash in the child counts as false.
inline bool runsWithinAddressSpace(std::size_t extraBytes, const std::function<bool()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        bool ok = false;
        const std::size_t inUse = addressSpaceInUse();
        const rlimit limit{rlim_t(inUse + extraBytes), rlim_t(inUse + extraBytes)};
        if (inUse > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0) {
            try {
                ok = work();
            } catch (...) {
                ok = false;
            }
        }
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
