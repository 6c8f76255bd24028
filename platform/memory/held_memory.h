#pragma once

// What a piece of work holds in memory, counted as it allocates. The
// program's executable carries a counter (platform/allocation_counter) that
// sees every allocation and free of the process, whichever library or
// thread makes it, through the C library's allocation functions, on which
// every other allocator of the process rests (C++'s new, Qt's containers).
// Each thread may name a charge: what it allocates while the charge is named
// is added to the charge's tally, and what it frees is taken off again, so
// that the tally is what the work of the threads that name it holds now, and
// the most it ever held. Work done on several threads at once, or one after
// another, names one charge on each.
//
// A program whose executable carries no counter counts nothing: a thread may
// still name a charge, whose tally stays at zero.

#include <atomic>

namespace zoza::platform {

// Bytes held, as the allocator hands them out (its own rounding included),
// and the most they came to.
struct HeldBytes {
    std::atomic<long long> now{0};
    std::atomic<long long> most{0};
};

// What a thread's allocations are charged to: a tally, and whatever the one
// who named the charge keeps beside it for itself.
struct Charge {
    HeldBytes* held = nullptr;
    void* owner = nullptr;
};

// Whether this program counts allocations at all.
bool allocationsCounted();

// The charge this thread names (nullptr: none).
Charge* currentCharge();
// Names `charge` (nullptr: none) for this thread from now on; returns the
// charge named before, to be named again when the work is done.
Charge* nameCharge(Charge* charge);

// The resident memory of the process now, in bytes (0 when the system does
// not say).
long long residentBytes();

} // namespace zoza::platform
