#pragma once

// The member map of the project's JSON objects: the members of one object in a
// single array, kept sorted by key (byte-wise ascending, the order std::map
// with std::less<> keeps). An object is therefore two allocations (the map and
// its array) instead of one per member, and a look-up is a binary search. A
// member is its value and a JsonKey, a pointer to the key's shared text
// (zoza_json_key.h), which reads as the JSON library's key string.
//
// The price of the flat array: inserting a member (or erasing one) may move
// the other members of that object. A reference, pointer or iterator into an
// object must not be held across an insertion into, or an erasure from, that
// same object: take it again afterwards. Values nested deeper are not moved
// (an object or array member owns its own storage), so a reference to a
// nested object's member stays valid while its parent gains members; only
// the parent's own member slots move.
//
// Builds with ZOZA_JSON_MOVE_ON_INSERT defined (the sanitizer build) move the
// members to fresh storage on every insertion and erasure, so that a
// reference kept across one is reported as a use after free.

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoza_json_fwd.h"
#include "zoza_json_key.h"

namespace zoza {

template <class Key, class T, class IgnoredLess, class IgnoredAllocator>
class SortedFlatMap {
public:
    using key_type = Key;
    using mapped_type = T;
    // The member's key is a JsonKey (zoza_json_key.h); it reads as a const Key&.
    using value_type = std::pair<JsonKey, T>;
    using key_compare = std::less<>;
    using Storage = std::vector<value_type, JsonAllocator<value_type>>;
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;
    using size_type = typename Storage::size_type;
    using difference_type = typename Storage::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    using allocator_type = typename Storage::allocator_type;

    SortedFlatMap() noexcept = default;
    SortedFlatMap(const SortedFlatMap&) = default;
    SortedFlatMap(SortedFlatMap&&) noexcept = default;
    SortedFlatMap& operator=(const SortedFlatMap&) = default;
    SortedFlatMap& operator=(SortedFlatMap&&) noexcept = default;

    // Range and list construction keep the first of equal keys, as std::map does.
    template <class It>
    SortedFlatMap(It first, It last)
    {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>)
            items_.reserve(static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }
    SortedFlatMap(std::initializer_list<value_type> init) : SortedFlatMap(init.begin(), init.end()) {}

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }

    bool empty() const noexcept { return items_.empty(); }
    size_type size() const noexcept { return items_.size(); }
    size_type max_size() const noexcept { return items_.max_size(); }
    void clear() noexcept { items_.clear(); }
    void reserve(size_type n) { items_.reserve(n); }

    template <class K>
    iterator find(const K& key)
    {
        const std::string_view probe(key);
        const std::uint64_t prefix = jsonkeys::prefixOf(probe);
        return found(probe, prefix, jsonkeys::hintFor(prefix, items_.size()));
    }
    template <class K>
    const_iterator find(const K& key) const
    {
        return const_cast<SortedFlatMap*>(this)->find(key);
    }
    template <class K>
    size_type count(const K& key) const
    {
        return find(key) == end() ? 0 : 1;
    }
    template <class K>
    bool contains(const K& key) const
    {
        return find(key) != end();
    }

    template <class K>
    T& at(const K& key)
    {
        const auto it = find(key);
        if (it == items_.end())
            throw std::out_of_range("key not found");
        return it->second;
    }
    template <class K>
    const T& at(const K& key) const
    {
        return const_cast<SortedFlatMap*>(this)->at(key);
    }

    // The member of that key, inserted (value-initialised) when absent.
    template <class K>
    T& operator[](K&& key)
    {
        return emplace(std::forward<K>(key)).first->second;
    }

    // Inserts a member made of the arguments unless the key is present; the
    // arguments are then not used.
    template <class K, class... Args>
    std::pair<iterator, bool> emplace(K&& key, Args&&... args)
    {
        const std::string_view probe(key);
        const std::uint64_t prefix = jsonkeys::prefixOf(probe);
        std::atomic<std::uint8_t>& hint = jsonkeys::hintFor(prefix, items_.size());
        if (const iterator present = atHint(probe, prefix, hint); present != items_.end())
            return {present, false};
        // Members added in key order (a parsed text of ours, an object built
        // member by member in order) go to the end without a search.
        iterator it = (items_.empty() || jsonkeys::keyBefore(items_.back().first.entry(), probe, prefix))
                          ? items_.end()
                          : lowerBound(probe, prefix);
        if (it != items_.end() && jsonkeys::keyEquals(it->first.entry(), probe, prefix)) {
            remember(it, hint);
            return {it, false};
        }
        return {insertAt(it, JsonKey(std::forward<K>(key)), T(std::forward<Args>(args)...)), true};
    }

    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
    std::pair<iterator, bool> insert(value_type&& value)
    {
        return emplace(std::move(value.first), std::move(value.second));
    }
    template <class It>
    void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto offset = first - items_.cbegin();
        items_.erase(first, last);
        moveToFreshStorage();
        return items_.begin() + offset;
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    size_type erase(const K& key)
    {
        const auto it = find(key);
        if (it == items_.end())
            return 0;
        erase(it);
        return 1;
    }

    void swap(SortedFlatMap& other) noexcept { items_.swap(other.items_); }

    // The member array as it was allocated, for freeing a whole tree: the
    // members are freed first, then the array and the map without their
    // destructors (zoza_json.h).
    void* storage() noexcept { return items_.data(); }
    std::size_t storageBytes() const noexcept { return items_.capacity() * sizeof(value_type); }

    friend bool operator==(const SortedFlatMap& a, const SortedFlatMap& b) { return a.items_ == b.items_; }
    friend auto operator<=>(const SortedFlatMap& a, const SortedFlatMap& b)
    {
        return std::lexicographical_compare_three_way(a.items_.begin(), a.items_.end(), b.items_.begin(),
                                                      b.items_.end(), [](const value_type& x, const value_type& y) {
                                                          if (const auto c = x.first <=> y.first; c != 0)
                                                              return std::partial_ordering(c);
                                                          return std::partial_ordering(x.second <=> y.second);
                                                      });
    }

private:
    // The member at the place the hint names, if it has that name.
    iterator atHint(std::string_view probe, std::uint64_t prefix, const std::atomic<std::uint8_t>& hint)
    {
        const std::size_t at = hint.load(std::memory_order_relaxed);
        if (at < items_.size() && jsonkeys::keyEquals(items_[at].first.entry(), probe, prefix))
            return items_.begin() + static_cast<difference_type>(at);
        return items_.end();
    }

    void remember(iterator it, std::atomic<std::uint8_t>& hint)
    {
        const auto at = it - items_.begin();
        if (at <= 0xFF)
            hint.store(static_cast<std::uint8_t>(at), std::memory_order_relaxed);
    }

    iterator found(std::string_view probe, std::uint64_t prefix, std::atomic<std::uint8_t>& hint)
    {
        if (const iterator present = atHint(probe, prefix, hint); present != items_.end())
            return present;
        const auto it = lowerBound(probe, prefix);
        if (it == items_.end() || !jsonkeys::keyEquals(it->first.entry(), probe, prefix))
            return items_.end();
        remember(it, hint);
        return it;
    }

    // Byte-wise order, as std::string compares; a member's key is compared
    // by the number made of its first bytes, which settles nearly every step
    // without reading its text (zoza_json_key.h).
    iterator lowerBound(std::string_view probe, std::uint64_t prefix)
    {
        // A plain halving search: the member count is small and the compare is cheap.
        auto first = items_.begin();
        auto count = items_.end() - first;
        while (count > 0) {
            const auto half = count / 2;
            const auto middle = first + half;
            if (jsonkeys::keyBefore(middle->first.entry(), probe, prefix)) {
                first = middle + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }

    iterator insertAt(iterator pos, JsonKey&& key, T&& value)
    {
#ifdef ZOZA_JSON_MOVE_ON_INSERT
        const auto offset = pos - items_.begin();
        Storage fresh;
        fresh.reserve(items_.size() + 1);
        std::move(items_.begin(), pos, std::back_inserter(fresh));
        fresh.emplace_back(std::move(key), std::move(value));
        std::move(pos, items_.end(), std::back_inserter(fresh));
        items_.swap(fresh);
        return items_.begin() + offset;
#else
        return items_.emplace(pos, std::move(key), std::move(value));
#endif
    }

    void moveToFreshStorage()
    {
#ifdef ZOZA_JSON_MOVE_ON_INSERT
        Storage fresh;
        fresh.reserve(items_.size());
        std::move(items_.begin(), items_.end(), std::back_inserter(fresh));
        items_.swap(fresh);
#endif
    }

    Storage items_;
};

} // namespace zoza
