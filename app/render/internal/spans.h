#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace zoza {

// Items of a system spanning [from, to] along a line (x, or bars), found by
// the window they reach into without looking at the others: sorted by where
// they start, each window reads from the first that can reach it.
class Spans {
  public:
    Spans() = default;
    template <class Item, class Span> Spans(const std::vector<Item>& items, Span span)
    {
        order.reserve(items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            const auto [from, to] = span(items[k]);
            order.push_back({from, to, k});
            longest = std::max(longest, to - from);
        }
        // Most come in the order they start (by bar, along the system).
        const auto starts = [](const Entry& a, const Entry& b) { return a.from < b.from; };
        if (!std::is_sorted(order.begin(), order.end(), starts))
            std::stable_sort(order.begin(), order.end(), starts);
    }
    // Calls `visit` with the index of every item reaching into [left,
    // right], in the order they start.
    template <class Visit> void within(double left, double right, Visit&& visit) const
    {
        auto at = std::partition_point(order.begin(), order.end(),
                                       [&](const Entry& entry) { return entry.from < left - longest; });
        for (; at != order.end() && at->from <= right; ++at)
            if (at->to >= left)
                visit(at->index);
    }

    // The number of items it was made from.
    size_t size() const { return order.size(); }

  private:
    struct Entry {
        double from;
        double to;
        size_t index;
    };
    std::vector<Entry> order;
    double longest = 0;
};

} // namespace zoza
