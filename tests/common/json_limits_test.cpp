/*
 * Checks that text nested too deeply is found by jsonDepthOverflow and refused by
 * parseBoundedJson, by an exception or by a discarded value as the caller chooses. Short
 * hand-counted texts cover the scan, and generated runs of brackets cover the parser at its limit
 * and far past it.
 */
#include "tests/support/json_text.h"
#include "veltrin/common/json_limits.h"

#include <gtest/gtest.h>

#include <string>

using namespace veltrin;

namespace {

std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(size_t(depth), open) + std::string(size_t(depth), close);
}

TEST(JsonLimits, DepthIsCountedOutsideStringsOnly) {
    // The offset is that of the opener which exceeds the limit: in {"a":{"b":[{}]}} openers stand
    // at 0, 5, 10 and 11, so the fourth gives 11. In the escaped-backslash case the string closes
    // at offset 4, and the openers at 0, 7, 8 and 9 give 9.
    const struct {
        std::string text;
        std::size_t overflow; // npos: within the limit of 3
    } cases[] = {
        {"", std::string::npos},
        {nested(3), std::string::npos},
        {nested(4), 3},
        {R"({"a":{"b":[{}]}})", 11},
        {R"({"a":{"b":[1]},"c":[[2]]})", std::string::npos},
        {R"(["[[[[", "\"[[[["])", std::string::npos},
        {R"(["\\", [[[]]]])", 9},
        {"[[[" + std::string(10, ']') + "[[[[", std::string::npos}, // unbalanced: left to the parser
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonDepthOverflow(c.text, 3), c.overflow) << c.text;
}

TEST(JsonLimits, ParsingRefusesDeepTextWithAParseError) {
    EXPECT_EQ(parseBoundedJson(nested(kJsonDepthLimit)).size(), 1u);
    EXPECT_EQ(parseBoundedJson(R"({"a":[1,"]"]})"), veltrin::test::parse(R"({"a":[1,"]"]})"));
    // The last text never closes its braces, so it is malformed as well as deep, yet the depth
    // message is still the one expected.
    for (const std::string &text :
         {nested(kJsonDepthLimit + 1), nested(100000, '[', ']'), "{\"a\":" + std::string(100000, '{')}) {
        try {
            parseBoundedJson(text);
            ADD_FAILURE() << "deep text parsed";
        } catch (const Json::parse_error &e) {
            EXPECT_NE(std::string(e.what()).find("nests deeper than 512 levels"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(parseBoundedJson(text, false).is_discarded());
    }
    // Other malformed text fails as before.
    EXPECT_THROW(parseBoundedJson("[1,"), Json::parse_error);
    EXPECT_TRUE(parseBoundedJson("[1,", false).is_discarded());
}

} // namespace
