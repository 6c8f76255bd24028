#pragma once

// A stable sort for the few items of one beat or one bar (its notes, its
// beats): an insertion sort, with no buffer to allocate as std::stable_sort
// does for every call. Longer ranges go to std::stable_sort.

#include <algorithm>
#include <iterator>
#include <utility>

namespace zoza {

template <class It, class Less>
void sortStable(It first, It last, Less less)
{
    if (last - first > 32) {
        std::stable_sort(first, last, less);
        return;
    }
    for (It next = first; next != last; ++next) {
        if (next == first || !less(*next, *std::prev(next)))
            continue;
        auto item = std::move(*next);
        It at = next;
        do {
            *at = std::move(*std::prev(at));
            --at;
        } while (at != first && less(item, *std::prev(at)));
        *at = std::move(item);
    }
}

} // namespace zoza
