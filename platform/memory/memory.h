#pragma once

// How the process's heap is set up for score documents.

#include <optional>

namespace zoza::platform {

// Call first thing in main, before threads start. A score copied on the heap
// (every edit and undo step copies the document) is millions of small blocks
// made together and freed together; the heap is told not to keep freed small
// blocks apart in per-size lists, which every large free sweeps and merges
// back: copying and freeing a 224-bar score of nine tracks takes about 40%
// less time, one of 2,000 bars about 30% less. Reading and writing files is
// not affected (the documents they build are carved from chunks of their own,
// zoza_json_arena.h), so the score-format library is as fast without it.
// Returns whether the heap took the setup.
bool tuneHeapForDocuments();

// Gives the memory the heap holds freed back to the system. Each thread
// allocates from a heap of its own: what one thread built and freed (a
// load's reader and the copies it compiled from) stays its heap's, where
// another thread's work (the window's layout of the score) cannot take it,
// and the process holds both.
void returnFreedMemory();

} // namespace zoza::platform

namespace zoza::platform {

// The machine's physical memory in bytes, or 0 when the system does not say.
unsigned long long physicalMemoryBytes();

// The memory this process may take, in bytes: the smallest of the machine's
// physical memory, the memory limit of its control group (a container's) and
// of the groups above it, and its own limits of address space and data; 0
// when none of them says.
unsigned long long usableMemoryBytes();

// The memory this process may still take now, in bytes: the least of what
// its limits of address space and data leave beside what it has mapped, what
// the limits of its control groups leave beside what the groups use, and
// what the machine has available; nothing when none of them says.
std::optional<unsigned long long> availableMemoryBytes();

} // namespace zoza::platform
