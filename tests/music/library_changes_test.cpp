// What one window did to a stored library, applied to the library as another
// window left it in the file meanwhile.

#include "stored_library.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zoza::Json;

namespace {

// The name is the whole content of an entry, so two entries with one name are equal, and a changed
// name is how the cases below express an edit.
Json entry(const std::string& name)
{
    return Json{{"name", name}};
}

Json entries(const std::vector<std::string>& names)
{
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back(entry(name));
    return list;
}

TEST(LibraryChanges, AreMadeToTheLibraryAsStoredNow)
{
    struct Case {
        const char* name;
        std::vector<std::string> stored; // what the file holds when the window writes
        std::vector<std::string> base;   // what the window read
        // Each pair is an index into base, or -1 for an entry the window added, followed by the
        // name the window now shows. The list is in the window's order, and a base index that is
        // missing from it means a removal: with base A and B, {{0, "A"}} removes B.
        std::vector<std::pair<int, std::string>> window;
        std::vector<std::string> expected;
    };
    // Entries are matched by content. In the case where both windows edited, the base entry A is
    // gone from the file, so A2 counts as the other window's entry and stays. This window's A3 is
    // stored as well, just before B, because that is where the window had it.
    const Case cases[] = {
        {"another window's addition stays beside this one's",
         {"A", "B", "X"},
         {"A", "B"},
         {{0, "A"}, {1, "B"}, {-1, "C"}},
         {"A", "B", "X", "C"}},
        {"a removal takes out only that entry", {"A", "B", "X"}, {"A", "B"}, {{0, "A"}}, {"A", "X"}},
        {"an edit replaces the entry where it is",
         {"A", "X", "B"},
         {"A", "B"},
         {{0, "A"}, {1, "B2"}},
         {"A", "X", "B2"}},
        {"a new order takes the places the entries hold",
         {"A", "X", "B"},
         {"A", "B"},
         {{1, "B"}, {0, "A"}},
         {"B", "X", "A"}},
        {"an entry another window removed stays gone", {"B"}, {"A", "B"}, {{0, "A"}, {1, "B"}}, {"B"}},
        {"an entry both windows edited keeps both edits, this one's where the window had it",
         {"A2", "B"},
         {"A", "B"},
         {{0, "A3"}, {1, "B"}},
         {"A2", "A3", "B"}},
        {"an addition moved above a stored entry keeps its place",
         {"A"},
         {"A"},
         {{-1, "C"}, {0, "A"}},
         {"C", "A"}},
        {"additions between and after kept entries are stored in the window's order",
         {"A", "B"},
         {"A", "B"},
         {{-1, "C"}, {1, "B"}, {-1, "D"}, {0, "A"}, {-1, "E"}},
         {"C", "B", "D", "A", "E"}},
        {"with another window's entries, each window's order holds",
         {"X", "A", "Y", "B"},
         {"A", "B"},
         {{0, "A"}, {-1, "C"}, {1, "B"}},
         {"X", "A", "Y", "C", "B"}},
        {"equal entries are told apart by their order",
         {"A", "X", "A"},
         {"A", "A"},
         {{0, "A"}, {1, "C"}},
         {"A", "X", "C"}},
        {"entries the window did not show keep their places",
         {"S", "A", "T"},
         {"A"},
         {{-1, "C"}},
         {"S", "T", "C"}},
        {"nothing changed leaves the library as stored",
         {"X", "A", "B"},
         {"A", "B"},
         {{0, "A"}, {1, "B"}},
         {"X", "A", "B"}},
    };
    for (const Case& c : cases) {
        // Every case runs through the same assertion, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        zoza::LibraryChanges changes;
        changes.base = entries(c.base);
        for (const auto& [origin, name] : c.window)
            changes.entries.emplace_back(origin, entry(name));
        // Whole arrays are compared, so a right set of entries in a wrong order fails too.
        EXPECT_EQ(zoza::applyLibraryChanges(entries(c.stored), changes), entries(c.expected));
    }
}

// The question is answered from base and entries alone, without the stored library. An entry
// counts as kept only with its own index, at its own position and with its old content.
TEST(LibraryChanges, AreNoneWhenTheWindowKeptEveryEntryInItsPlace)
{
    zoza::LibraryChanges changes;
    changes.base = entries({"A", "B"});
    changes.entries = {{0, entry("A")}, {1, entry("B")}};
    EXPECT_FALSE(changes.changeAnything());
    // Each list departs from base in one way: a swap, a removal, an edit, an addition. Base stays
    // as set above, and only the entries are replaced on each round.
    for (const std::vector<std::pair<int, Json>>& changed :
         {std::vector<std::pair<int, Json>>{{1, entry("B")}, {0, entry("A")}},
          std::vector<std::pair<int, Json>>{{0, entry("A")}},
          std::vector<std::pair<int, Json>>{{0, entry("A")}, {1, entry("B2")}},
          std::vector<std::pair<int, Json>>{{0, entry("A")}, {1, entry("B")}, {-1, entry("C")}}}) {
        changes.entries = changed;
        EXPECT_TRUE(changes.changeAnything());
    }
}

} // namespace
