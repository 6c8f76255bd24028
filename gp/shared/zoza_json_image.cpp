#include "zoza_json_image.h"

#include <cstring>
#include <new>

namespace zoza {

namespace {

using object_t = Json::object_t;
using array_t = Json::array_t;
using string_t = Json::string_t;

// Containers and strings are their pointers (and sizes) only, and a value is
// its kind and one pointer, unless the library checks its iterators or the
// JSON type records parents.
#if (defined(_MSC_VER) && defined(_ITERATOR_DEBUG_LEVEL) && _ITERATOR_DEBUG_LEVEL != 0) \
    || defined(_GLIBCXX_DEBUG) || defined(_LIBCPP_ENABLE_DEBUG_MODE)
constexpr bool kPlainLayout = false;
#else
constexpr bool kPlainLayout = sizeof(Json) == 2 * sizeof(void*) && sizeof(void*) == sizeof(std::uint64_t)
                             && sizeof(object_t) % sizeof(std::uint64_t) == 0;
#endif

std::uintptr_t wordAt(const char* at)
{
    std::uintptr_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void setWord(char* at, std::uintptr_t word)
{
    std::memcpy(at, &word, sizeof word);
}

// The thread carves from a fresh chunk of its own while alive, and resumes
// its own carving afterwards.
class FreshCarving {
public:
    FreshCarving() : saved_(jsonarena::threadState)
    {
        jsonarena::threadState = jsonarena::ThreadState{};
        jsonarena::threadState.scopes = 1;
    }
    ~FreshCarving()
    {
        jsonarena::leaveChunk(jsonarena::threadState);
        jsonarena::threadState = saved_;
    }
    FreshCarving(const FreshCarving&) = delete;
    FreshCarving& operator=(const FreshCarving&) = delete;

private:
    jsonarena::ThreadState saved_;
};

} // namespace

// Walks a copy carved in one piece, [begin, end), beside the value it was
// copied from, noting the blocks and the words that point inside.
struct JsonImage::Layout {
    Layout(const char* first, const char* last) : begin(first), end(last) {}

    const char* begin;
    const char* end;
    bool ok = true;
    std::int64_t blocks = 0;
    std::vector<std::uint32_t> pointers;
    std::vector<std::uint32_t> tags;
    std::vector<std::pair<std::uint32_t, const std::string*>> longStrings;

    bool inside(std::uintptr_t address) const
    {
        return address >= reinterpret_cast<std::uintptr_t>(begin)
            && address <= reinterpret_cast<std::uintptr_t>(end);
    }
    std::uint32_t offsetOf(const void* at) const
    {
        return static_cast<std::uint32_t>(static_cast<const char*>(at) - begin);
    }

    void block(const void* at)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(at);
        if (!inside(address - jsonarena::kTagBytes) || address >= reinterpret_cast<std::uintptr_t>(end)) {
            ok = false;
            return;
        }
        tags.push_back(offsetOf(static_cast<const char*>(at) - jsonarena::kTagBytes));
        ++blocks;
    }

    // Every word of a container that points inside (its element array).
    void pointersIn(const void* container, std::size_t bytes)
    {
        const char* at = static_cast<const char*>(container);
        for (std::size_t i = 0; i + sizeof(std::uintptr_t) <= bytes; i += sizeof(std::uintptr_t)) {
            if (inside(wordAt(at + i)))
                pointers.push_back(offsetOf(at + i));
        }
    }

    // The word of `holder` that holds `target`: one, or none at all where
    // that is allowed.
    void pointerTo(const void* holder, std::size_t bytes, const void* target, bool mayBeNone = false)
    {
        const char* at = static_cast<const char*>(holder);
        int found = 0;
        for (std::size_t i = 0; i + sizeof(std::uintptr_t) <= bytes; i += sizeof(std::uintptr_t)) {
            if (wordAt(at + i) == reinterpret_cast<std::uintptr_t>(target)) {
                pointers.push_back(offsetOf(at + i));
                ++found;
            }
        }
        ok = ok && (found == 1 || (found == 0 && mayBeNone));
    }

    // `value` is the laid-out copy of `source`; `nested` when it lies inside
    // (every value but the root).
    void walk(const Json& value, const Json& source, bool nested)
    {
        if (!ok)
            return;
        switch (value.type()) {
        case Json::value_t::object: {
            const object_t& members = value.get_ref<const object_t&>();
            const object_t& sourceMembers = source.get_ref<const object_t&>();
            block(&members);
            if (nested)
                pointerTo(&value, sizeof value, &members);
            pointersIn(&members, sizeof members);
            if (!members.empty())
                block(&*members.begin());
            auto from = sourceMembers.begin();
            for (auto it = members.begin(); it != members.end() && ok; ++it, ++from) {
                ok = it->first.shared();
                walk(it->second, from->second, true);
            }
            break;
        }
        case Json::value_t::array: {
            const array_t& elements = value.get_ref<const array_t&>();
            const array_t& sourceElements = source.get_ref<const array_t&>();
            block(&elements);
            if (nested)
                pointerTo(&value, sizeof value, &elements);
            pointersIn(&elements, sizeof elements);
            if (!elements.empty())
                block(elements.data());
            for (std::size_t i = 0; i < elements.size() && ok; ++i)
                walk(elements[i], sourceElements[i], true);
            break;
        }
        case Json::value_t::string: {
            const string_t& text = value.get_ref<const string_t&>();
            block(&text);
            if (nested)
                pointerTo(&value, sizeof value, &text);
            const char* data = text.data();
            const char* self = reinterpret_cast<const char*>(&text);
            // A short text kept inside the string object, with a pointer to
            // itself or (in some libraries) found by its place alone. Only
            // the words before the text are looked at: the bytes after a
            // short text are whatever the block held before, and may happen
            // to look like the pointer.
            if (data >= self && data < self + sizeof text)
                pointerTo(&text, static_cast<std::size_t>(data - self), data, true);
            else
                longStrings.emplace_back(offsetOf(&text), &source.get_ref<const string_t&>());
            break;
        }
        case Json::value_t::binary:
            ok = false;
            break;
        default:
            break;
        }
    }
};

JsonImage::JsonImage(const Json& value) : value_(&value)
{
    if (!kPlainLayout || !value.is_object())
        return;
    const FreshCarving carving;
    // Carved block after block from the fresh chunk, in the order a copy is
    // made: the root's member map first.
    const Json laid = value;
    const jsonarena::ThreadState& state = jsonarena::threadState;
    if (!state.chunk)
        return;
    Layout layout(reinterpret_cast<const char*>(state.chunk) + sizeof(jsonarena::Chunk), state.next);
    layout.walk(laid, value, false);
    // A value with nothing below its root map is as quick to copy as it is.
    if (!layout.ok || layout.blocks != state.carved || layout.blocks < 2)
        return;
    // The root map is not part of the region a copy carves: a copy's root
    // has a map of its own, which takes over the laid-out one's members.
    const std::size_t skip = jsonarena::carvedBytes(sizeof(object_t));
    if (layout.offsetOf(&laid.get_ref<const object_t&>()) != jsonarena::kTagBytes)
        return;

    const std::size_t laidBytes = static_cast<std::size_t>(layout.end - layout.begin);
    size_ = laidBytes - skip;
    bytes_ = std::make_unique<std::uint64_t[]>(size_ / sizeof(std::uint64_t));
    char* bytes = reinterpret_cast<char*>(bytes_.get());
    std::memcpy(bytes, layout.begin + skip, size_);
    std::memcpy(rootMap_, layout.begin + jsonarena::kTagBytes, sizeof rootMap_);
    const auto begin = reinterpret_cast<std::uintptr_t>(layout.begin) + skip;
    for (const std::uint32_t at : layout.pointers) {
        const std::uintptr_t target = wordAt(layout.begin + at);
        if (target < begin) { // nothing points at the root map
            bytes_.reset();
            return;
        }
        if (at >= skip) {
            setWord(bytes + (at - skip), target - begin);
            pointers_.push_back(static_cast<std::uint32_t>(at - skip));
        } else {
            const std::size_t inRoot = at - jsonarena::kTagBytes;
            setWord(reinterpret_cast<char*>(rootMap_) + inRoot, target - begin);
            rootPointers_.push_back(static_cast<std::uint32_t>(inRoot));
        }
    }
    for (const std::uint32_t at : layout.tags) {
        if (at >= skip)
            tags_.push_back(static_cast<std::uint32_t>(at - skip));
    }
    for (const auto& [at, text] : layout.longStrings)
        longStrings_.emplace_back(static_cast<std::uint32_t>(at - skip), text);
    blocks_ = layout.blocks - 1;
}

Json JsonImage::copy() const
{
    if (!bytes_)
        return *value_;
    // The copy's root and its member map come first, so that nothing of the
    // region is left uncounted if that fails.
    Json result = Json::object();
    const jsonarena::Region region = jsonarena::carveRegion(size_, blocks_);
    if (!region.at)
        return *value_;
    char* at = region.at;
    std::memcpy(at, bytes_.get(), size_);
    const auto base = reinterpret_cast<std::uintptr_t>(at);
    for (const std::uint32_t offset : pointers_)
        setWord(at + offset, wordAt(at + offset) + base);
    const char* chunk = reinterpret_cast<const char*>(region.chunk);
    for (const std::uint32_t offset : tags_)
        setWord(at + offset, static_cast<std::uintptr_t>(at + offset - chunk));
    for (const auto& [offset, text] : longStrings_)
        ::new (at + offset) std::string();

    // The laid-out root map, its pointers moved to the region, hands its
    // members to the result's map and goes with the empty one it gets back.
    alignas(object_t) unsigned char rootBytes[sizeof(object_t)];
    std::memcpy(rootBytes, rootMap_, sizeof rootBytes);
    char* const rootAt = reinterpret_cast<char*>(rootBytes);
    for (const std::uint32_t offset : rootPointers_)
        setWord(rootAt + offset, wordAt(rootAt + offset) + base);
    auto* root = std::launder(reinterpret_cast<object_t*>(rootBytes));
    result.get_ref<object_t&>().swap(*root);
    std::destroy_at(root);

    // If a long text cannot be copied, the result frees the whole copy.
    for (const auto& [offset, text] : longStrings_)
        *std::launder(reinterpret_cast<std::string*>(at + offset)) = *text;
    return result;
}

} // namespace zoza
