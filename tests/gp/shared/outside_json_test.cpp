/*
 * Checks the limits on size and nesting that JSON text must keep to be parsed, and how a refusal
 * is reported: one function throws, the other returns a discarded value.
 */
#include "outside_json.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using zoza::Json;

namespace {

std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Turns the outcome into a text to compare: the exception's message, or "(read)" when parsing
// succeeds.
std::string errorOf(const std::string& text, std::size_t maxBytes)
{
    try {
        zoza::parseOutsideJson(text, maxBytes);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(read)";
}

} // namespace

TEST(OutsideJson, RefusesTextPastItsDepthOrSizeAndMalformedText)
{
    const std::size_t roomy = 1 << 20;
    EXPECT_EQ(zoza::parseOutsideJson(std::string(R"({"a":[1,{"b":null}],"c":"x"})"), roomy),
              Json::parse(R"({"a":[1,{"b":null}],"c":"x"})"));
    EXPECT_EQ(errorOf(nested(zoza::maxOutsideJsonDepth), roomy), "(read)");
    EXPECT_EQ(errorOf(nested(zoza::maxOutsideJsonDepth + 1), roomy), "The data nests too deeply to read.");
    // These 200000 bytes are far below the size limit, so only the depth can refuse them.
    EXPECT_EQ(errorOf(nested(100000), 1 << 30), "The data nests too deeply to read.");
    EXPECT_EQ(errorOf("[1,2,3]", 7), "(read)");
    // The text is 7 bytes long: a limit of 7 admits it, 6 does not.
    EXPECT_EQ(errorOf("[1,2,3]", 6), "The data is too large to read.");
    EXPECT_NE(errorOf("[1,2", roomy), "(read)");
    EXPECT_NE(errorOf("[1] [2]", roomy), "(read)");
    EXPECT_NE(errorOf("[1] // note", roomy), "(read)");

    EXPECT_TRUE(zoza::parseOutsideJsonOrDiscarded(nested(300), roomy).is_discarded());
    EXPECT_TRUE(zoza::parseOutsideJsonOrDiscarded(std::string("{"), roomy).is_discarded());
    EXPECT_EQ(zoza::parseOutsideJsonOrDiscarded(QByteArray("[true]"), roomy), Json::array({true}));
}
