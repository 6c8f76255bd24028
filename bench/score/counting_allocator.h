#pragma once

// Heap accounting for the benchmarks: the program's global operator new and
// delete count the bytes in use and the peak since the last reset.

namespace zoza::bench {

long long heapInUse();
long long heapPeak();
// Starts a new peak measurement from the bytes in use now.
void resetHeapPeak();

} // namespace zoza::bench
