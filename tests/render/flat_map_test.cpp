// The sorted-array map and set a bar's onsets, stems and heads are kept in,
// held to std::map and std::set over random insertions in and out of key
// order, look-ups of keys present and absent, and erasures: the same entries
// in the same order, the same answers.

#include "notation/flat_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {
using Entries = std::vector<std::pair<int, double>>;
}

// Every step applies one random operation to both maps and one insertion to both sets, then
// compares contents and look-ups, so a difference shows at the step that caused it.
TEST(FlatMap, AnswersAsStdMapDoesOverInsertionsInAndOutOfOrder)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        zoza::FlatMap<int, double> flat;
        std::map<int, double> tree;
        zoza::FlatSet<int> flatSet;
        std::set<int> treeSet;
        // Half the rounds add keys mostly in order, as a bar's onsets come.
        const bool ordered = round % 2 == 0;
        int next = 0;
        for (int step = 0; step < 40; ++step) {
            // Ordered keys advance by 0, 1 or 2, and a step of 0 repeats the last key. The others
            // range from -10 to 19; the conversion to int comes before the subtraction, which
            // would otherwise wrap around in unsigned arithmetic.
            const int key = ordered ? (next += int(random() % 3)) : int(random() % 30) - 10;
            const double value = double(random() % 1000);
            switch (random() % 5) {
            case 0: {
                const auto [at, added] = flat.emplace(key, value);
                const auto [was, put] = tree.emplace(key, value);
                EXPECT_EQ(added, put);
                // For a key already present, emplace keeps the old value, and the iterator must
                // lead to that one.
                EXPECT_EQ(at->second, was->second);
                break;
            }
            case 1:
                // An absent key is first entered with the value 0, then added to.
                flat[key] += value;
                tree[key] += value;
                break;
            case 2:
                flat.insert_or_assign(key, value);
                tree.insert_or_assign(key, value);
                break;
            case 3:
                EXPECT_EQ(flat.erase(key), tree.erase(key));
                break;
            default:
                // The end is the right hint only for a key beyond the last. For other keys the
                // entry must still land in order, and a present key keeps its value.
                flat.emplace_hint(flat.end(), key, value);
                tree.emplace_hint(tree.end(), key, value);
                break;
            }
            // The sets are never erased from, so they hold every key drawn in the round, including
            // those the maps have dropped.
            EXPECT_EQ(flatSet.insert(key).second, treeSet.insert(key).second);

            // Both sides are copied into plain pairs because the elements of std::map have const
            // keys.
            ASSERT_EQ(Entries(flat.begin(), flat.end()), Entries(tree.begin(), tree.end()));
            ASSERT_EQ(std::vector<int>(flatSet.begin(), flatSet.end()),
                      std::vector<int>(treeSet.begin(), treeSet.end()));
            for (int probe = -12; probe <= next + 2; ++probe) {
                const auto found = flat.find(probe);
                // Iterators of different containers cannot be compared, so each is held against
                // its own end, and keys are read only when there is an entry.
                ASSERT_EQ(found == flat.end(), tree.find(probe) == tree.end()) << probe;
                ASSERT_EQ(flat.count(probe), tree.count(probe)) << probe;
                ASSERT_EQ(flatSet.count(probe), treeSet.count(probe)) << probe;
                const auto upper = flat.upper_bound(probe);
                const auto treeUpper = tree.upper_bound(probe);
                ASSERT_EQ(upper == flat.end(), treeUpper == tree.end()) << probe;
                if (upper != flat.end()) {
                    ASSERT_EQ(upper->first, treeUpper->first) << probe;
                }
                const auto lower = flat.lower_bound(probe);
                const auto treeLower = tree.lower_bound(probe);
                ASSERT_EQ(lower == flat.end(), treeLower == tree.end()) << probe;
                if (lower != flat.end()) {
                    ASSERT_EQ(lower->first, treeLower->first) << probe;
                }
            }
        }
    }
}

TEST(FlatMap, KeepsTheFirstOfEqualKeysAndRefusesAnAbsentKeyAsStdMapDoes)
{
    // The list is out of order and holds 3 twice: the entries must come out as 1, 3, with the
    // value 1 kept for key 3 and the 9 dropped.
    const zoza::FlatMap<int, double> flat = {{3, 1}, {1, 2}, {3, 9}};
    const std::map<int, double> tree = {{3, 1}, {1, 2}, {3, 9}};
    EXPECT_EQ(Entries(flat.begin(), flat.end()), Entries(tree.begin(), tree.end()));
    EXPECT_EQ(flat.at(3), 1);
    EXPECT_THROW((void)flat.at(2), std::out_of_range);
    EXPECT_EQ(flat.rbegin()->first, 3);
}
