#pragma once

// A map and a set kept as one sorted array. A bar's onsets, stems and note
// heads are a handful of entries each, built once and read many times, and
// a layout holds thousands of them: one allocation per map instead of one
// per entry, and a binary search over adjacent entries to find one.
//
// Unlike std::map, inserting or erasing an entry may move the others: a
// reference, pointer or iterator into the map must not be held across an
// insertion or an erasure. Entries come in key order, as std::map keeps
// them.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zoza {

template <class K, class V> class FlatMap {
  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using Storage = std::vector<value_type>;
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;
    using reverse_iterator = typename Storage::reverse_iterator;
    using const_reverse_iterator = typename Storage::const_reverse_iterator;
    using size_type = typename Storage::size_type;

    FlatMap() = default;
    // The first of equal keys is kept, as std::map keeps it.
    FlatMap(std::initializer_list<value_type> init)
    {
        items.reserve(init.size());
        for (const value_type& item : init)
            emplace(item.first, item.second);
    }

    iterator begin() noexcept { return items.begin(); }
    iterator end() noexcept { return items.end(); }
    const_iterator begin() const noexcept { return items.begin(); }
    const_iterator end() const noexcept { return items.end(); }
    reverse_iterator rbegin() noexcept { return items.rbegin(); }
    reverse_iterator rend() noexcept { return items.rend(); }
    const_reverse_iterator rbegin() const noexcept { return items.rbegin(); }
    const_reverse_iterator rend() const noexcept { return items.rend(); }

    size_type size() const noexcept { return items.size(); }
    bool empty() const noexcept { return items.empty(); }
    void clear() noexcept { items.clear(); }
    void reserve(size_type count) { items.reserve(count); }

    iterator lower_bound(const K& key) { return std::partition_point(begin(), end(), before(key)); }
    const_iterator lower_bound(const K& key) const
    {
        return std::partition_point(begin(), end(), before(key));
    }
    iterator upper_bound(const K& key) { return std::partition_point(begin(), end(), notAfter(key)); }
    const_iterator upper_bound(const K& key) const
    {
        return std::partition_point(begin(), end(), notAfter(key));
    }

    iterator find(const K& key)
    {
        const iterator at = lower_bound(key);
        return at != end() && !less(key, at->first) ? at : end();
    }
    const_iterator find(const K& key) const
    {
        const const_iterator at = lower_bound(key);
        return at != end() && !less(key, at->first) ? at : end();
    }
    size_type count(const K& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const K& key) const { return find(key) != end(); }

    V& at(const K& key)
    {
        const iterator found = find(key);
        if (found == end())
            throw std::out_of_range("FlatMap::at");
        return found->second;
    }
    const V& at(const K& key) const
    {
        const const_iterator found = find(key);
        if (found == end())
            throw std::out_of_range("FlatMap::at");
        return found->second;
    }
    V& operator[](const K& key) { return emplace(key).first->second; }

    // Adds the entry unless its key is there already, as std::map does.
    template <class... Args> std::pair<iterator, bool> emplace(const K& key, Args&&... args)
    {
        // Entries mostly come in key order: the end is tried first.
        if (items.empty() || less(items.back().first, key)) {
            items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(std::forward<Args>(args)...));
            return {items.end() - 1, true};
        }
        const iterator at = lower_bound(key);
        if (at != end() && !less(key, at->first))
            return {at, false};
        return {items.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }
    template <class... Args> iterator emplace_hint(const_iterator, const K& key, Args&&... args)
    {
        return emplace(key, std::forward<Args>(args)...).first;
    }
    std::pair<iterator, bool> insert(const value_type& item) { return emplace(item.first, item.second); }
    template <class T> std::pair<iterator, bool> insert_or_assign(const K& key, T&& value)
    {
        auto [at, added] = emplace(key, std::forward<T>(value));
        if (!added)
            at->second = std::forward<T>(value);
        return {at, added};
    }

    iterator erase(const_iterator at) { return items.erase(at); }
    size_type erase(const K& key)
    {
        const iterator found = find(key);
        if (found == end())
            return 0;
        items.erase(found);
        return 1;
    }

    bool operator==(const FlatMap&) const = default;

  private:
    static bool less(const K& a, const K& b) { return std::less<K>{}(a, b); }
    static auto before(const K& key)
    {
        return [&key](const value_type& item) { return less(item.first, key); };
    }
    static auto notAfter(const K& key)
    {
        return [&key](const value_type& item) { return !less(key, item.first); };
    }

    Storage items;
};

template <class K> class FlatSet {
  public:
    using value_type = K;
    using const_iterator = typename std::vector<K>::const_iterator;
    using size_type = typename std::vector<K>::size_type;

    const_iterator begin() const noexcept { return items.begin(); }
    const_iterator end() const noexcept { return items.end(); }
    size_type size() const noexcept { return items.size(); }
    bool empty() const noexcept { return items.empty(); }

    std::pair<const_iterator, bool> insert(const K& key)
    {
        if (items.empty() || std::less<K>{}(items.back(), key)) {
            items.push_back(key);
            return {items.end() - 1, true};
        }
        const auto at = std::lower_bound(items.begin(), items.end(), key, std::less<K>{});
        if (at != items.end() && !std::less<K>{}(key, *at))
            return {at, false};
        return {items.insert(at, key), true};
    }
    size_type count(const K& key) const
    {
        return std::binary_search(items.begin(), items.end(), key, std::less<K>{}) ? 1 : 0;
    }
    bool contains(const K& key) const { return count(key) > 0; }

    bool operator==(const FlatSet&) const = default;

  private:
    std::vector<K> items;
};

} // namespace zoza
