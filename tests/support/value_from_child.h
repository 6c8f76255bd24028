#pragma once

// Runs a piece of work in a child process and hands back the value it found:
// for tests whose work changes the process (its limits, a load left running
// where it stopped) in ways the test's own process must not keep.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

// What `work` returns in a child process, or `failed` when the child could
// not be made or did not tell. The child ends as soon as it has told,
// leaving whatever it set going as it stands.
template <typename T, typename Work> T valueFromChild(Work work, T failed)
{
    static_assert(std::is_trivially_copyable_v<T>);
    int channel[2];
    if (::pipe(channel) != 0)
        return failed;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const T value = work();
        const bool written = ::write(channel[1], &value, sizeof value) == sizeof value;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    T value = failed;
    if (child < 0 || ::read(channel[0], &value, sizeof value) != sizeof value)
        value = failed;
    ::close(channel[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return value;
}
