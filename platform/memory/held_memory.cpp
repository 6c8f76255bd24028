#include "held_memory.h"

#include <cstdio>

#include <unistd.h>

// The counter of the executable, when it carries one; weak, so that a program
// without it links and counts nothing.
extern "C" {
void* zoza_allocation_charge() __attribute__((weak));
void* zoza_name_allocation_charge(void* charge) __attribute__((weak));
}

namespace zoza::platform {

namespace {

// Where the executable carries no counter, the charge named is still kept for
// the thread, for whoever asks within this library.
thread_local Charge* uncounted = nullptr;

} // namespace

bool allocationsCounted()
{
    return zoza_allocation_charge != nullptr;
}

Charge* currentCharge()
{
    if (zoza_allocation_charge)
        return static_cast<Charge*>(zoza_allocation_charge());
    return uncounted;
}

Charge* nameCharge(Charge* charge)
{
    if (zoza_name_allocation_charge)
        return static_cast<Charge*>(zoza_name_allocation_charge(charge));
    Charge* const before = uncounted;
    uncounted = charge;
    return before;
}

long long residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    const long page = sysconf(_SC_PAGE_SIZE);
    return read == 2 && page > 0 ? resident * page : 0;
}

} // namespace zoza::platform
