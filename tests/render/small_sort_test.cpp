// The stable sort of a beat's notes and a bar's beats, held to
// std::stable_sort over lengths on both sides of where it hands over, keys
// repeated often: the same order, equal keys left as they came.

#include "small_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

TEST(SortStable, OrdersAsStdStableSortDoesKeepingEqualKeysAsTheyCame)
{
    std::mt19937 random(11);
    const auto byKey = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
    for (int length : {0, 1, 2, 3, 5, 8, 16, 31, 32, 33, 40, 100}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::pair<int, int>> items;
            for (int k = 0; k < length; ++k)
                items.emplace_back(int(random() % 6), k); // the second: where it came
            auto expected = items;
            std::stable_sort(expected.begin(), expected.end(), byKey);
            zoza::sortStable(items.begin(), items.end(), byKey);
            ASSERT_EQ(items, expected) << length;
        }
    }
}
