#include "memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

namespace zoza::platform {

bool tuneHeapForDocuments()
{
#if defined(__GLIBC__)
    // Without the fast per-size lists, freed small blocks are merged at once;
    // with them, every large free sweeps millions of them together first.
    return mallopt(M_MXFAST, 0) == 1;
#else
    return true;
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

unsigned long long physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

} // namespace zoza::platform
