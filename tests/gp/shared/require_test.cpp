/*
 * Checks that a condition that holds throws nothing, and that a failed one, or a direct failure,
 * throws with its message unchanged.
 */
#include "require.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(Require, PassesOrFailsWithTheMessageAsGiven)
{
    EXPECT_NO_THROW(zoza::require(true, "unused"));
    EXPECT_NO_THROW(zoza::require(true, std::string("unused")));

    // Catches only std::runtime_error, so an exception outside that type escapes and fails the
    // test.
    auto messageOf = [](auto check) -> std::string {
        try {
            check();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no failure";
    };
    EXPECT_EQ(messageOf([] { zoza::require(false, "Invalid duration"); }), "Invalid duration");
    // Messages built at run time keep their UTF-8 bytes.
    EXPECT_EQ(messageOf([] { zoza::require(false, std::string("\xc3\x89") + "chec"); }), "\xc3\x89" "chec");
    EXPECT_EQ(messageOf([] { zoza::fail("Beat limit exceeded"); }), "Beat limit exceeded");
}
