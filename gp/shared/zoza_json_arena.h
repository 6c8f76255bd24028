#pragma once

// Where the project's JSON values keep their storage.
//
// Reading a score makes millions of small blocks (every object, array and
// string of the document is one or two) and freeing the document frees them
// all again; through the general heap, finding and merging those blocks is
// most of the cost of opening a file. So while a thread holds a
// JsonArenaScope (the decoders hold one while they build a document), the
// blocks its JSON values ask for are carved one after another from large
// chunks: carving is a pointer bump, the document lies in memory in the order
// it was built (and is read in that order afterwards), and freeing a block
// only counts it down on its chunk; the chunk goes back to the heap when its
// last block is freed. A freed block's space is not used again before that,
// so a chunk is kept alive by any one value still in use: scopes are for
// building a document, not for long-lived edits (a value kept for the life
// of the process keeps its chunk as long).
//
// Everywhere else the blocks come from the general heap. Every block carries
// one word in front of it saying where it came from, so any thread, and any
// library built with this header, frees any block correctly, whoever made it
// and whatever scope was open then.
//
// Chunks come from a small cache of free ones before the heap: a chunk is
// above the size the C library serves from its own pools (it maps fresh
// pages for each, on some threads every time), so without the cache every
// document would pay a system call per chunk and a page fault per page. A
// chunk goes back to the cache of the library that made it, whichever
// library or thread frees its last block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZOZA_JSON_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOZA_JSON_ARENA_ASAN 1
#endif
#endif
#ifdef ZOZA_JSON_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zoza {

namespace jsonarena {

inline constexpr std::size_t kChunkBytes = 256 * 1024;
// Larger blocks (a long array's elements) come from the heap: one of them
// would leave too much of a chunk unused.
inline constexpr std::size_t kMaxCarvedBytes = 8 * 1024;
// The word in front of every block: 0 for a heap block, otherwise the
// block's distance from the start of its chunk.
inline constexpr std::size_t kTagBytes = sizeof(std::uint64_t);
// Added to a chunk's count while a thread is still carving from it, so that
// the count cannot reach zero before the thread has moved on.
inline constexpr std::int64_t kCarverBias = std::int64_t(1) << 40;
// Free chunks kept for reuse, per library: enough for the score documents
// of ordinary files (a 224-bar score of nine tracks takes about 30 MB).
inline constexpr std::size_t kCachedChunksMax = 256;

struct ChunkCache;

struct alignas(16) Chunk {
    std::atomic<std::int64_t> live{0}; // blocks not yet freed, plus the carver's bias
    std::size_t bytes = 0;             // the whole chunk, this header included
    ChunkCache* home = nullptr;        // where the chunk goes when freed; null: to the heap
    Chunk* nextFree = nullptr;         // while in the cache
};

// Free chunks of kChunkBytes, most recently freed first.
struct ChunkCache {
    std::mutex mutex;
    Chunk* first = nullptr;
    std::size_t count = 0;

    Chunk* take() noexcept
    {
        const std::lock_guard<std::mutex> hold(mutex);
        Chunk* chunk = first;
        if (chunk) {
            first = chunk->nextFree;
            --count;
        }
        return chunk;
    }
    // False when the cache is full.
    bool keep(Chunk* chunk) noexcept
    {
        const std::lock_guard<std::mutex> hold(mutex);
        if (count >= kCachedChunksMax)
            return false;
        chunk->nextFree = first;
        first = chunk;
        ++count;
        return true;
    }
};

// This library's cache. Never destroyed: values may be freed by destructors
// of other statics after it would have gone.
inline ChunkCache& chunkCache()
{
    static ChunkCache* const cache = new ChunkCache;
    return *cache;
}

struct ThreadState {
    int scopes = 0;
    Chunk* chunk = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::int64_t carved = 0;
};

constinit inline thread_local ThreadState threadState{};

// Chunks taken and not yet given back, over all threads (for tests and
// diagnostics).
inline std::atomic<std::int64_t> chunksInUse{0};

// Free chunks in this library's cache (for tests).
inline std::size_t chunksCached()
{
    ChunkCache& cache = chunkCache();
    const std::lock_guard<std::mutex> hold(cache.mutex);
    return cache.count;
}

// A freed block of a chunk stays unreadable until the chunk itself is freed,
// so the address sanitizer reports a value used after it was freed.
inline void poison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef ZOZA_JSON_ARENA_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

inline void unpoison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) noexcept
{
#ifdef ZOZA_JSON_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

inline std::size_t carvedBytes(std::size_t bytes) noexcept
{
    return kTagBytes + ((bytes + 7) & ~std::size_t(7));
}

// The chunk's last block is freed: back to its cache (its blocks stay
// unreadable there), or to the heap.
inline void freeChunk(Chunk* chunk) noexcept
{
    chunksInUse.fetch_sub(1, std::memory_order_relaxed);
    if (chunk->home && chunk->home->keep(chunk))
        return;
    unpoison(chunk, chunk->bytes);
    chunk->~Chunk();
    std::free(chunk);
}

// The thread stops carving from its chunk; the chunk is freed now if every
// block of it already is.
inline void leaveChunk(ThreadState& state) noexcept
{
    if (!state.chunk)
        return;
    const std::int64_t drop = kCarverBias - state.carved;
    if (state.chunk->live.fetch_sub(drop, std::memory_order_acq_rel) == drop)
        freeChunk(state.chunk);
    state.chunk = nullptr;
    state.next = state.end = nullptr;
    state.carved = 0;
}

inline bool takeChunk(ThreadState& state) noexcept
{
    ChunkCache& cache = chunkCache();
    Chunk* chunk = cache.take();
    if (!chunk) {
        void* raw = std::malloc(kChunkBytes);
        if (!raw)
            return false;
        chunk = new (raw) Chunk{};
        chunk->bytes = kChunkBytes;
        chunk->home = &cache;
    }
    chunk->live.store(kCarverBias, std::memory_order_relaxed);
    chunksInUse.fetch_add(1, std::memory_order_relaxed);
    state.chunk = chunk;
    state.next = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
    state.end = reinterpret_cast<char*>(chunk) + kChunkBytes;
    state.carved = 0;
    poison(state.next, static_cast<std::size_t>(state.end - state.next));
    return true;
}

inline void* fromHeap(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - kTagBytes)
        throw std::bad_array_new_length();
    auto* tag = static_cast<std::uint64_t*>(std::malloc(bytes + kTagBytes));
    if (!tag)
        throw std::bad_alloc();
    *tag = 0;
    return tag + 1;
}

inline void* allocate(std::size_t bytes)
{
    ThreadState& state = threadState;
    if (state.scopes == 0 || bytes > kMaxCarvedBytes)
        return fromHeap(bytes);
    const std::size_t need = carvedBytes(bytes);
    if (static_cast<std::size_t>(state.end - state.next) < need) {
        leaveChunk(state);
        if (!takeChunk(state))
            return fromHeap(bytes);
    }
    char* at = state.next;
    state.next += need;
    ++state.carved;
    unpoison(at, need);
    *reinterpret_cast<std::uint64_t*>(at) = static_cast<std::uint64_t>(at - reinterpret_cast<char*>(state.chunk));
    return at + kTagBytes;
}

// Room for `blocks` blocks laid out together by the caller, each behind its
// tag (a prepared copy of a value, zoza_json_image.h): inside a scope carved
// from the thread's chunk like any block, elsewhere a chunk of its own from
// the heap, given back with the last of its blocks. Null when memory is out.
struct Region {
    char* at = nullptr;
    Chunk* chunk = nullptr;
};

inline Region carveRegion(std::size_t bytes, std::int64_t blocks) noexcept
{
    ThreadState& state = threadState;
    if (state.scopes != 0 && bytes <= kChunkBytes - sizeof(Chunk)) {
        if (static_cast<std::size_t>(state.end - state.next) < bytes) {
            leaveChunk(state);
            if (!takeChunk(state))
                return {};
        }
        char* at = state.next;
        state.next += bytes;
        state.carved += blocks;
        unpoison(at, bytes);
        return {at, state.chunk};
    }
    void* raw = std::malloc(sizeof(Chunk) + bytes);
    if (!raw)
        return {};
    auto* chunk = new (raw) Chunk{};
    chunk->bytes = sizeof(Chunk) + bytes;
    chunk->live.store(blocks, std::memory_order_relaxed);
    chunksInUse.fetch_add(1, std::memory_order_relaxed);
    return {static_cast<char*>(raw) + sizeof(Chunk), chunk};
}

// Frees blocks, counting those of one chunk down together: a whole tree freed
// at once touches its chunk's shared count once per run of blocks instead of
// once per block.
class ReleaseBatch {
public:
    ReleaseBatch() noexcept = default;
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;
    ~ReleaseBatch() { flush(); }

    // `bytes` as the block was asked for.
    void release(void* block, std::size_t bytes) noexcept
    {
        auto* tag = static_cast<std::uint64_t*>(block) - 1;
        const std::uint64_t offset = *tag;
        if (offset == 0) {
            std::free(tag);
            return;
        }
        auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(tag) - offset);
        poison(tag, carvedBytes(bytes));
        if (chunk != chunk_) {
            flush();
            chunk_ = chunk;
        }
        ++count_;
    }

    void flush() noexcept
    {
        if (count_ != 0 && chunk_->live.fetch_sub(count_, std::memory_order_acq_rel) == count_)
            freeChunk(chunk_);
        chunk_ = nullptr;
        count_ = 0;
    }

private:
    Chunk* chunk_ = nullptr;
    std::int64_t count_ = 0;
};

inline void deallocate(void* block, std::size_t bytes) noexcept
{
    ReleaseBatch batch;
    batch.release(block, bytes);
}

} // namespace jsonarena

// While alive, the JSON values this thread makes take their blocks from
// chunks (see above). Scopes nest; the thread leaves its last chunk when the
// outermost one ends. Not to be moved to another thread.
class JsonArenaScope {
public:
    JsonArenaScope() noexcept { ++jsonarena::threadState.scopes; }
    ~JsonArenaScope()
    {
        jsonarena::ThreadState& state = jsonarena::threadState;
        if (--state.scopes == 0)
            jsonarena::leaveChunk(state);
    }
    JsonArenaScope(const JsonArenaScope&) = delete;
    JsonArenaScope& operator=(const JsonArenaScope&) = delete;
};

// While alive, this thread's JSON values take their blocks from the heap even
// inside a JsonArenaScope: for a value that will probably be dropped soon,
// whose blocks would otherwise stay as a gap in the chunks until the whole
// document is freed.
class JsonArenaPause {
public:
    JsonArenaPause() noexcept : scopes_(jsonarena::threadState.scopes) { jsonarena::threadState.scopes = 0; }
    ~JsonArenaPause() { jsonarena::threadState.scopes = scopes_; }
    JsonArenaPause(const JsonArenaPause&) = delete;
    JsonArenaPause& operator=(const JsonArenaPause&) = delete;

private:
    int scopes_;
};

// The allocator of the project's JSON type (its objects, arrays and strings,
// and the member and element arrays inside them).
template <class T>
class JsonAllocator {
public:
    using value_type = T;

    JsonAllocator() noexcept = default;
    template <class U>
    JsonAllocator(const JsonAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= 8, "blocks are aligned to eight bytes");
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(jsonarena::allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { jsonarena::deallocate(block, n * sizeof(T)); }

    friend bool operator==(const JsonAllocator&, const JsonAllocator&) noexcept { return true; }
};

} // namespace zoza
