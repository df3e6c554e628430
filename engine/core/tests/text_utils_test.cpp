/*
 * Checks the text helpers against tables and exact results: wildcard patterns and their escapes,
 * number and case conversion, wide comparison, random strings and 2D barycentric weights. A
 * capturing logger shows what an invalid pattern reports. The random string calls depend on the
 * generator's state, so their order matters.
 */
#include "vertix/core/text_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "capturing_logger.h"

namespace vertix::core {
namespace {

struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
};

// A star matches any run of characters, even an empty one, and a question mark exactly one. A
// backslash makes a wildcard literal or forms an escape such as a newline. The whole text has to
// match, so *.png rejects x.pngx.
TEST(TextUtils, MatchesPatterns) {
    const PatternCase cases[] = {
        {"*", "", true},          {"", "", true},
        {"", "a", false},         {"a*c", "abbbc", true},
        {"a?c", "ac", false},     {"a?c", "abc", true},
        {"*.png", "x.png", true}, {"*.png", "x.pngx", false},
        {"a\\*", "a*", true},     {"a\\*", "ab", false},
        {"a**b", "axxb", true},   {"*a*b", "xaab", true},
        {"ab*", "ab", true},      {"a*b*c", "abxbc", true},
        {"a\\n", "a\n", true},    {"abc", "ab", false},
        {"ab", "abc", false},     {"*x", "abc", false},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(matchesPattern(c.pattern, c.text), c.matches)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    }
}

TEST(TextUtils, InvalidEscapeIsLoggedOnceAndFails) {
    test::ScopedCapture capture;
    EXPECT_FALSE(matchesPattern("\\q", "q"));
    // The star could try the bad escape at several positions of the text, yet each call logs one
    // line, giving two in total.
    EXPECT_FALSE(matchesPattern("*\\q", "aaq"));
    std::vector<std::string> lines = capture->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "vertix::core::matchesPattern:: invalid pattern - \"\\q\"");
    EXPECT_EQ(capture->levels()[0], 3);
}

TEST(TextUtils, PatternFlagsAndUnescaping) {
    struct Case {
        const char* pattern;
        // In the rows below 1 marks a valid pattern, 2 a wildcard and 4 an escape, so a pattern
        // with all three gives 1 + 2 + 4 = 7. A wildcard met before an invalid escape still leaves
        // 2, without the 1.
        uint32_t flags;
        const char* unescaped;  // null: invalid
    };
    const Case cases[] = {
        {"abc", 1, "abc"},     {"a*", 3, "a*"},       {"a\\*", 5, "a*"},
        {"a\\x", 0, nullptr},  {"a*\\q", 2, nullptr}, {"\\t\\\\?", 7, "\t\\?"},
        {"end\\", 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPatternFlags(c.pattern), c.flags) << c.pattern;
        char out[16];
        char* result = unescapePattern(c.pattern, out);
        if (c.unescaped) {
            ASSERT_EQ(result, out) << c.pattern;
            EXPECT_STREQ(out, c.unescaped);
        } else {
            EXPECT_EQ(result, nullptr) << c.pattern;
        }
    }
}

TEST(TextUtils, NumbersCaseAndWideComparison) {
    // INT_MIN has no positive counterpart in int, so a conversion that negates first would
    // overflow.
    EXPECT_EQ(toString(INT_MIN), "-2147483648");
    EXPECT_EQ(toString(42), "42");
    EXPECT_EQ(toWideString(INT_MIN), L"-2147483648");
    char text[] = "MiXeD-09";
    EXPECT_STREQ(toLower(text), "mixed-09");
    EXPECT_STREQ(toUpper(text), "MIXED-09");
    // The result is more than a sign: abc is two characters shorter than abcde and gives -2.
    // Letter case is ignored.
    EXPECT_EQ(compareWideTexts(L"abc", L"abcde"), -2);
    EXPECT_EQ(compareWideTexts(L"Hello", L"hello"), 0);
    EXPECT_EQ(compareWideTexts(L"hello", L"hxllx"), 2);
}

TEST(TextUtils, RandomStringsFollowOneSequenceFromTheProcessStart) {
    // CTest runs every test in a process of its own, so the sequence starts
    // from its first state here, and two runs draw the same names.
    EXPECT_EQ(makeRandomString(10), "aNg3wLGR4R");
    EXPECT_EQ(makeRandomString(4), "OrAF");
    EXPECT_EQ(makeRandomString(0), "");
    EXPECT_EQ(makeRandomString(6), "2FSri5");
}

TEST(TextUtils, BarycentricWeights) {
    vector2d<float> a(0, 0), b(4, 0), c(0, 4);
    vector3d<float> atA = getBarycentric2D(a, a, b, c);
    EXPECT_FLOAT_EQ(atA.x, 1.0f);
    EXPECT_FLOAT_EQ(atA.y, 0.0f);
    // x, y and z are the weights of a, b and c: 0.25 * (0, 0) + 0.25 * (4, 0) + 0.5 * (0, 4) = (1,
    // 2).
    vector3d<float> inside = getBarycentric2D(vector2d<float>(1, 2), a, b, c);
    EXPECT_FLOAT_EQ(inside.x, 0.25f);
    EXPECT_FLOAT_EQ(inside.y, 0.25f);
    EXPECT_FLOAT_EQ(inside.z, 0.5f);
}

}  // namespace
}  // namespace vertix::core
