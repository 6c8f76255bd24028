#pragma once

// A real "no room left" for tests. While a FileSizeLimit lives, this process
// cannot make any file longer than the limit: a write past it fails with
// EFBIG, as a write to a full disk fails with ENOSPC, and a write that
// reaches it is cut short. The signal the system would send instead is
// ignored meanwhile. Everything is restored when it goes out of scope.

#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(long long bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previousAction);
        rlimit limited = previousLimit;
        limited.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previousLimit{};
    struct sigaction previousAction {};
};
