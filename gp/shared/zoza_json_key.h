#pragma once

// The key of a JSON object member: one pointer to the key's text.
//
// A score document has millions of members but only a few hundred distinct
// key names, so each name is kept once for the life of the process (interned)
// and every member points at it: a member costs its value and a pointer
// instead of a whole string object, copying an object copies pointers, and
// the document is about a third smaller. Outside input can bring any number
// of different names, so the shared table is bounded (kMaxInterned names, none
// longer than kMaxInternedLength): a key beyond that owns a string of its own
// and is copied and freed with its member.
//
// The text is a std::string that stays where it is, which is what the JSON
// library hands out as an object key. Beside it the name keeps its first
// eight bytes as one number, so that most comparisons of two names (the
// bulk of every member look-up) are one compare of numbers without reading
// the texts.

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// Small functions of every member look-up, inlined wherever they are used.
#if defined(_MSC_VER)
#define ZOZA_JSON_KEY_INLINE __forceinline
#else
#define ZOZA_JSON_KEY_INLINE inline __attribute__((always_inline))
#endif

namespace zoza {

namespace jsonkeys {

inline constexpr std::size_t kMaxInterned = 8192;
inline constexpr std::size_t kMaxInternedLength = 64;
// Open addressing, at most half full.
inline constexpr std::size_t kSlots = 2 * kMaxInterned;

// The first eight bytes of a text as a number whose order is the texts'
// byte-wise order, zeros after a shorter text.
ZOZA_JSON_KEY_INLINE std::uint64_t prefixOf(std::string_view text) noexcept
{
    const std::size_t n = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Eight or four bytes read at once, most significant first.
    const auto bigEndian = [](const unsigned char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof word == 8) {
                word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
                word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFull);
                word = (word << 32) | (word >> 32);
            } else {
                word = ((word & 0x00FF00FFu) << 8) | ((word >> 8) & 0x00FF00FFu);
                word = (word << 16) | (word >> 16);
            }
        }
        return std::uint64_t(word);
    };
    if (n >= 8)
        return bigEndian(bytes, std::uint64_t());
    if (n >= 4) // the first four bytes and the last four, which may overlap
        return bigEndian(bytes, std::uint32_t()) << 32
             | bigEndian(bytes + n - 4, std::uint32_t()) << (8 * (8 - n));
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < n; ++i)
        prefix |= std::uint64_t(bytes[i]) << (56 - 8 * i);
    return prefix;
}

// Where a member of a name was found last in an object of a size. Most
// objects are copies of a few default objects, so a name is mostly found
// again where it was: a look-up checks that place before it searches. Shared
// by all threads; a stale hint only costs the search it would have saved.
inline constexpr std::size_t kHintBits = 12;
inline std::atomic<std::uint8_t> hints[std::size_t(1) << kHintBits];

ZOZA_JSON_KEY_INLINE std::atomic<std::uint8_t>& hintFor(std::uint64_t prefix, std::size_t objectSize) noexcept
{
    const std::uint64_t mixed =
        (prefix ^ (prefix >> 29) ^ (std::uint64_t(objectSize) << 40)) * 0x9E3779B97F4A7C15ull;
    return hints[static_cast<std::size_t>(mixed >> (64 - kHintBits))];
}

// A key's text with its first eight bytes as a number.
struct KeyText {
    constexpr KeyText() = default;
    explicit KeyText(std::string value) : text(std::move(value)), prefix(prefixOf(text)) {}
    std::string text;
    std::uint64_t prefix = 0;
};

// Byte-wise order of two texts with equal first eight bytes.
inline int compareSamePrefix(std::string_view a, std::string_view b) noexcept
{
    if (a.size() <= 8 || b.size() <= 8) // the shorter is the start of the longer
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const std::size_t common = (a.size() < b.size() ? a.size() : b.size()) - 8;
    if (const int c = std::memcmp(a.data() + 8, b.data() + 8, common); c != 0)
        return c;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether two texts of the same size above eight bytes, with equal first
// eight bytes, are equal: up to sixteen bytes one more compare of eight.
ZOZA_JSON_KEY_INLINE bool sameTail(const char* a, const char* b, std::size_t size) noexcept
{
    if (size <= 16) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + size - 8, 8);
        std::memcpy(&y, b + size - 8, 8);
        return x == y;
    }
    return std::memcmp(a + 8, b + 8, size - 8) == 0;
}

// Whether a key's text comes before a probe, given the probe's prefix.
ZOZA_JSON_KEY_INLINE bool keyBefore(const KeyText& key, std::string_view probe,
                                    std::uint64_t probePrefix) noexcept
{
    if (key.prefix != probePrefix)
        return key.prefix < probePrefix;
    return compareSamePrefix(key.text, probe) < 0;
}

ZOZA_JSON_KEY_INLINE bool keyEquals(const KeyText& key, std::string_view probe,
                                    std::uint64_t probePrefix) noexcept
{
    return key.prefix == probePrefix && key.text.size() == probe.size()
        && (probe.size() <= 8 || sameTail(key.text.data(), probe.data(), probe.size()));
}

struct Table {
    std::atomic<const KeyText*> cells[kSlots] = {};
    std::mutex adding;
    std::size_t count = 0;

    // The interned text equal to `text`, added if there is room; null when
    // the table is full or the text too long.
    const KeyText* intern(std::string_view text)
    {
        if (text.size() > kMaxInternedLength)
            return nullptr;
        const std::size_t hash = std::hash<std::string_view>{}(text);
        std::size_t slot = hash & (kSlots - 1);
        for (;;) {
            const KeyText* present = cells[slot].load(std::memory_order_acquire);
            if (!present)
                return add(text, slot);
            if (present->text == text)
                return present;
            slot = (slot + 1) & (kSlots - 1);
        }
    }

private:
    // Slots are only ever filled, never emptied or changed, so a reader that
    // found an empty slot only has to look again from there under the lock.
    const KeyText* add(std::string_view text, std::size_t slot)
    {
        const std::lock_guard<std::mutex> hold(adding);
        for (;;) {
            const KeyText* present = cells[slot].load(std::memory_order_acquire);
            if (!present)
                break;
            if (present->text == text)
                return present;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count >= kMaxInterned)
            return nullptr;
        const auto* kept = new KeyText(std::string(text));
        cells[slot].store(kept, std::memory_order_release);
        ++count;
        return kept;
    }
};

// The process's table. Never destroyed: keys may be freed by destructors of
// other statics after this one would have gone. Libraries that each carry a
// table still agree, since keys compare by their text.
inline Table& table()
{
    static Table* const theTable = new Table;
    return *theTable;
}

// What a moved-from key points at. Only its address and its empty text are
// read. Clang 14 cannot evaluate the standard library's string constructor
// as a constant (the fuzzing build uses it), so there it is an ordinary
// static: keys made before it is initialised still hold its address.
#if defined(__clang__) && __clang_major__ < 15
inline const KeyText kEmptyText{};
#else
constinit inline const KeyText kEmptyText{};
#endif

} // namespace jsonkeys

class JsonKey {
public:
    JsonKey() noexcept : bits_(emptyBits()) {}
    JsonKey(std::string_view text) : bits_(bitsFor(text)) {}
    JsonKey(const std::string& text) : JsonKey(std::string_view(text)) {}
    JsonKey(const char* text) : JsonKey(std::string_view(text)) {}
    JsonKey(std::string&& text) : bits_(bitsFor(std::move(text))) {}

    JsonKey(const JsonKey& other) : bits_(other.bits_)
    {
        if (other.owned())
            bits_ = reinterpret_cast<std::uintptr_t>(new jsonkeys::KeyText(other.str())) | kOwned;
    }
    JsonKey(JsonKey&& other) noexcept : bits_(other.bits_) { other.bits_ = emptyBits(); }
    JsonKey& operator=(const JsonKey& other)
    {
        if (this != &other)
            *this = JsonKey(other);
        return *this;
    }
    JsonKey& operator=(JsonKey&& other) noexcept
    {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~JsonKey()
    {
        if (owned())
            delete &entry();
    }

    const jsonkeys::KeyText& entry() const noexcept
    {
        return *reinterpret_cast<const jsonkeys::KeyText*>(bits_ & ~kOwned);
    }
    const std::string& str() const noexcept { return entry().text; }
    // Whether the text is the process's shared copy (not one of its own).
    bool shared() const noexcept { return !owned(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }

    std::size_t size() const noexcept { return str().size(); }
    bool empty() const noexcept { return str().empty(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }

    friend bool operator==(const JsonKey& a, const JsonKey& b) noexcept
    {
        return a.bits_ == b.bits_ || a.str() == b.str();
    }
    friend std::strong_ordering operator<=>(const JsonKey& a, const JsonKey& b) noexcept
    {
        return a.str() <=> b.str();
    }
    friend bool operator==(const JsonKey& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const JsonKey& a, std::string_view b) noexcept
    {
        return a.view() <=> b;
    }

private:
    static constexpr std::uintptr_t kOwned = 1;

    static std::uintptr_t emptyBits() noexcept { return reinterpret_cast<std::uintptr_t>(&jsonkeys::kEmptyText); }

    bool owned() const noexcept { return (bits_ & kOwned) != 0; }

    // The interned text, or else an owned copy of it (moved from when it can be).
    template <class Text>
    static std::uintptr_t bitsFor(Text&& text)
    {
        if (const jsonkeys::KeyText* interned = jsonkeys::table().intern(std::string_view(text)))
            return reinterpret_cast<std::uintptr_t>(interned);
        auto* owned = new jsonkeys::KeyText(std::string(std::forward<Text>(text)));
        return reinterpret_cast<std::uintptr_t>(owned) | kOwned;
    }

    std::uintptr_t bits_;
};

} // namespace zoza
