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
// library hands out as an object key.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace zoza {

namespace jsonkeys {

inline constexpr std::size_t kMaxInterned = 8192;
inline constexpr std::size_t kMaxInternedLength = 64;
// Open addressing, at most half full.
inline constexpr std::size_t kSlots = 2 * kMaxInterned;

struct Table {
    std::atomic<const std::string*> cells[kSlots] = {};
    std::mutex adding;
    std::size_t count = 0;

    // The interned text equal to `text`, added if there is room; null when
    // the table is full or the text too long.
    const std::string* intern(std::string_view text)
    {
        if (text.size() > kMaxInternedLength)
            return nullptr;
        const std::size_t hash = std::hash<std::string_view>{}(text);
        std::size_t slot = hash & (kSlots - 1);
        for (;;) {
            const std::string* present = cells[slot].load(std::memory_order_acquire);
            if (!present)
                return add(text, slot);
            if (*present == text)
                return present;
            slot = (slot + 1) & (kSlots - 1);
        }
    }

private:
    // Slots are only ever filled, never emptied or changed, so a reader that
    // found an empty slot only has to look again from there under the lock.
    const std::string* add(std::string_view text, std::size_t slot)
    {
        const std::lock_guard<std::mutex> hold(adding);
        for (;;) {
            const std::string* present = cells[slot].load(std::memory_order_acquire);
            if (!present)
                break;
            if (*present == text)
                return present;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count >= kMaxInterned)
            return nullptr;
        const auto* kept = new std::string(text);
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

// What a moved-from key points at.
inline const std::string kEmptyText;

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
            bits_ = reinterpret_cast<std::uintptr_t>(new std::string(other.str())) | kOwned;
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
            delete &str();
    }

    const std::string& str() const noexcept { return *reinterpret_cast<const std::string*>(bits_ & ~kOwned); }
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
        if (const std::string* interned = jsonkeys::table().intern(std::string_view(text)))
            return reinterpret_cast<std::uintptr_t>(interned);
        return reinterpret_cast<std::uintptr_t>(new std::string(std::forward<Text>(text))) | kOwned;
    }

    std::uintptr_t bits_;
};

} // namespace zoza
