#include "memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

} // namespace zoza::platform
