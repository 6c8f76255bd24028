/*
 * Replaces the global allocation operators so that requested bytes are counted in two atomics
 * shared by all threads. Each allocation stores its size in front of the block, and its release
 * reads that back to subtract the same amount. The peak rises inside the allocation and falls only
 * when it is reset.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

// Each block carries its size in a prefix that keeps the block's alignment.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

void* allocate(std::size_t size)
{
    void* block = std::malloc(size + kPrefix);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const long long now = g_inUse.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread's total is stored or
    // another thread has recorded one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kPrefix;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    void* block = static_cast<char*>(p) - kPrefix;
    g_inUse.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(block)));
    std::free(block);
}

} // namespace

namespace zoza::bench {

long long heapInUse() { return g_inUse.load(); }
long long heapPeak() { return g_peak.load(); }
void resetHeapPeak() { g_peak.store(g_inUse.load()); }

} // namespace zoza::bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
