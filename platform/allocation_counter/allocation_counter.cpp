// The counter of every allocation of the process (held_memory.h), linked into
// each executable only: a definition of the C library's allocation functions
// in the executable takes the place of the C library's own for every library
// the process loads, the application library loaded at run time included,
// and every other allocator of the process (C++'s new, Qt's containers) rests
// on them. Each hands the work to the C library's allocator and charges what
// the block takes, as the allocator sized it with its header, to the charge
// the thread names.
// Under AddressSanitizer, whose allocator takes the place of the C library's,
// the sanitizer's hooks see each allocation and free instead.

#include "held_memory.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZOZA_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOZA_COUNT_THROUGH_SANITIZER 1
#endif
#endif

#ifdef ZOZA_COUNT_THROUGH_SANITIZER
// The sanitizer's allocator interface, which not every compiler's headers
// declare.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                              void (*freed)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#include <malloc.h>
#endif

#define ZOZA_COUNTER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using zoza::platform::Charge;
using zoza::platform::HeldBytes;

// A plain pointer, set up before any code runs: reading it costs an
// allocation next to nothing, also on a thread that is starting or ending.
thread_local Charge* charged = nullptr;

// The allocator keeps a word of its own in front of every block: a
// document of millions of small blocks holds that much again beside them.
constexpr long long blockHeader = sizeof(void*);

inline void add(Charge* charge, long long bytes)
{
    HeldBytes& held = *charge->held;
    const long long now = held.now.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    long long most = held.most.load(std::memory_order_relaxed);
    while (now > most && !held.most.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
}

inline void take(Charge* charge, long long bytes)
{
    charge->held->now.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace

ZOZA_COUNTER_EXPORT void* zoza_allocation_charge()
{
    return charged;
}

ZOZA_COUNTER_EXPORT void* zoza_name_allocation_charge(void* charge)
{
    Charge* const before = charged;
    charged = static_cast<Charge*>(charge);
    return before;
}

#ifdef ZOZA_COUNT_THROUGH_SANITIZER

namespace {

void allocated(const volatile void* block, std::size_t bytes)
{
    if (Charge* charge = charged; charge && block)
        add(charge, static_cast<long long>(bytes) + blockHeader);
}

void freed(const volatile void* block)
{
    if (Charge* charge = charged; charge && block)
        take(charge, static_cast<long long>(__sanitizer_get_allocated_size(block)) + blockHeader);
}

[[maybe_unused]] const bool hooked = __sanitizer_install_malloc_and_free_hooks(allocated, freed) != 0;

} // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t bytes);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
void* __libc_valloc(std::size_t bytes);
void* __libc_pvalloc(std::size_t bytes);
}

namespace {

inline void* counted(void* block)
{
    if (Charge* charge = charged; charge && block)
        add(charge, static_cast<long long>(malloc_usable_size(block)) + blockHeader);
    return block;
}

inline bool powerOfTwo(std::size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

ZOZA_COUNTER_EXPORT void* malloc(std::size_t bytes) noexcept
{
    return counted(__libc_malloc(bytes));
}

ZOZA_COUNTER_EXPORT void free(void* block) noexcept
{
    if (Charge* charge = charged; charge && block)
        take(charge, static_cast<long long>(malloc_usable_size(block)) + blockHeader);
    __libc_free(block);
}

ZOZA_COUNTER_EXPORT void* calloc(std::size_t count, std::size_t bytes) noexcept
{
    return counted(__libc_calloc(count, bytes));
}

ZOZA_COUNTER_EXPORT void* realloc(void* block, std::size_t bytes) noexcept
{
    Charge* const charge = charged;
    if (!charge)
        return __libc_realloc(block, bytes);
    const long long before = block ? static_cast<long long>(malloc_usable_size(block)) + blockHeader : 0;
    void* const moved = __libc_realloc(block, bytes);
    // A failed realloc keeps the block; one to no bytes frees it.
    if (moved)
        add(charge, static_cast<long long>(malloc_usable_size(moved)) + blockHeader - before);
    else if (block && bytes == 0)
        take(charge, before);
    return moved;
}

ZOZA_COUNTER_EXPORT void* reallocarray(void* block, std::size_t count, std::size_t bytes) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, bytes, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

ZOZA_COUNTER_EXPORT void* memalign(std::size_t alignment, std::size_t bytes) noexcept
{
    return counted(__libc_memalign(alignment, bytes));
}

ZOZA_COUNTER_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept
{
    return counted(__libc_memalign(alignment, bytes));
}

ZOZA_COUNTER_EXPORT int posix_memalign(void** block, std::size_t alignment, std::size_t bytes) noexcept
{
    if (!powerOfTwo(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* const made = counted(__libc_memalign(alignment, bytes));
    if (!made)
        return ENOMEM;
    *block = made;
    return 0;
}

ZOZA_COUNTER_EXPORT void* valloc(std::size_t bytes) noexcept
{
    return counted(__libc_valloc(bytes));
}

ZOZA_COUNTER_EXPORT void* pvalloc(std::size_t bytes) noexcept
{
    return counted(__libc_pvalloc(bytes));
}

#endif
