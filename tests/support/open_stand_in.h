#pragma once
// Stand-ins for open() and open64(), for tests that must see every open by
// name: in a test program that exports them (the toolkit's libraries then
// call them too) or in a library loaded ahead of the program. The caller
// defines `openStandIn(call, path, flags, mode)`, which does what the test
// needs and then calls `nextOpen(call)`, the definition that comes after.

#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace zoza::test {

// Whether an open makes a file, and so carries a mode among its arguments.
inline bool openMakesAName(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

using OpenCall = int (*)(const char*, int, ...);

inline OpenCall nextOpen(const char* call)
{
    return reinterpret_cast<OpenCall>(::dlsym(RTLD_NEXT, call));
}

} // namespace zoza::test

int openStandIn(const char* call, const char* path, int flags, mode_t mode);

#define ZOZA_OPEN_STAND_IN(name)                                                                             \
    extern "C" __attribute__((visibility("default"))) int name(const char* path, int flags, ...)             \
    {                                                                                                        \
        mode_t mode = 0;                                                                                     \
        if (zoza::test::openMakesAName(flags)) {                                                             \
            va_list arguments;                                                                               \
            va_start(arguments, flags);                                                                      \
            mode = va_arg(arguments, mode_t);                                                                \
            va_end(arguments);                                                                               \
        }                                                                                                    \
        return openStandIn(#name, path, flags, mode);                                                        \
    }

// Both stand-ins, each passing to the open of its own name.
#define ZOZA_OPEN_STAND_INS()                                                                                \
    ZOZA_OPEN_STAND_IN(open)                                                                                 \
    ZOZA_OPEN_STAND_IN(open64)
