// Items found by the window they reach into, whether they come in the order
// they start (a strip's titles by bar) or not (marks moved left), one far
// wider than the rest among them: every item reaching into a window and no
// other, each once, in the order they start.

#include "internal/spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

TEST(Spans, FindEveryItemReachingIntoAWindowInTheOrderTheyStart)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<std::pair<double, double>> items;
        const int count = std::uniform_int_distribution<int>(0, 300)(random);
        for (int k = 0; k < count; ++k) {
            const double from = seed % 2 == 0 ? k * 10 + 5 * unit(random) : -500 + 3000 * unit(random);
            const double width = k == count / 2 && seed > 2 ? 2000 : 40 * unit(random);
            items.emplace_back(from, from + width);
        }
        const zoza::Spans spans(items, [](const std::pair<double, double>& item) { return item; });
        ASSERT_EQ(spans.size(), items.size());
        for (int window = 0; window < 200; ++window) {
            const double left = -700 + 3500 * unit(random);
            const double right = left + (window % 5 == 0 ? 0 : 300 * unit(random));
            std::vector<size_t> want;
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].second >= left && items[k].first <= right)
                    want.push_back(k);
            std::stable_sort(want.begin(), want.end(),
                             [&](size_t a, size_t b) { return items[a].first < items[b].first; });
            std::vector<size_t> got;
            spans.within(left, right, [&](size_t k) { got.push_back(k); });
            ASSERT_EQ(got, want) << "seed " << seed << ", [" << left << ", " << right << "]";
        }
    }
}
