/*
 * Checks Format by its exact output for placeholders, integers, doubles and long texts, and by its
 * failure report for malformed ones. Most cases sit in tables that a loop compares with EXPECT_EQ,
 * so one wrong row does not hide the rows after it. Malformed texts end the process, so they run
 * as death tests that match the report instead of a result.
 */
#include "OnlineLibsUtils/String/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using OnlineLibsUtils::Format;

// An explicit index does not move the counter that "{}" uses, so "{1} {}" with "a" and "b" gives
// "b a". A doubled "{{" stays doubled, a null C string writes nothing, and -1 in hex is its 32-bit
// pattern.
TEST(StringFormat, WritesEachKindAndPlaceholderForm) {
    const char* none = nullptr;
    const std::string text = "str";
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {Format("", 7, "x"), ""},
        {Format("abc", 7), "abc"},
        {Format("{}{}", 7, "x"), "7x"},
        {Format("{1}-{0}", "a", "b"), "b-a"},
        {Format("{1} {}", "a", "b"), "b a"},
        {Format("{{}", 1), "{{}"},
        {Format("}", 1), "}"},
        {Format("{:x}", 255), "ff"},
        {Format("{:X}", 255u), "FF"},
        {Format("{:x}", -1), "ffffffff"},
        {Format("{0:}", 42), "42"},
        {Format("a{}b", none), "ab"},
        {Format("{} {} {}", INT_MIN, INT_MAX, UINT_MAX), "-2147483648 2147483647 4294967295"},
        {Format("{} {} {}", 0, -7, 100u), "0 -7 100"},
        {Format("[{}]", text), "[str]"},
        {Format("{0}{0}", "ab"), "abab"},
        {Format("{:x}", "text"), "text"},
        // Arguments that no placeholder names are ignored, and "{2}" may be empty.
        {Format("User's data is : {0} {1} {2} {3} {4} ", 20, "name", "", 3u, "mail"),
         "User's data is : 20 name  3 mail "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Kept out of the table because a C string in `expected` would end at the embedded zero byte;
    // the explicit length 3 keeps it.
    EXPECT_EQ(Format("{}", std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(StringFormat, WritesUnsigned64BitValuesInDecimal) {
    EXPECT_EQ(Format("{}", UINT64_MAX), "18446744073709551615");
    // 4294967296 is 2^32, whose low 32 bits are zero, so a value cut to 32 bits would print as 0.
    EXPECT_EQ(Format("{} {}", uint64_t{0}, uint64_t{4294967296}), "0 4294967296");
    EXPECT_EQ(Format("{1}/{0}", uint64_t{10000000000}, 7), "7/10000000000");
}

// Digits are rounded, not cut: 2.999996 becomes 3.00000 and prints as "3". The sign survives
// rounding to zero, so -0.0000001 gives "-0", while a true -0.0 gives "0".
TEST(StringFormat, WritesDoublesWithFiveRoundedDigitsAndNoTrailingZeros) {
    struct Case {
        double value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3.25, "3.25"},
        {3.0, "3"},
        {0.25, "0.25"},
        {-0.25, "-0.25"},
        {-1.5, "-1.5"},
        {1.000001, "1"},
        {-0.0000001, "-0"},
        {-0.0, "0"},
        {0.0, "0"},
        {1000000000.5, "1000000000.5"},
        {2.999996, "3"},
        {-0.999996, "-1"},
        {0.00001, "0.00001"},
        {0.10203, "0.10203"},
        {123456789012345.0, "123456789012345"},
        {1e18, "1000000000000000000"},
        // Groups below the highest keep their nine digits, zeros included.
        {1000000000000000000000.0, "1000000000000000000000"},
        {1e22, "10000000000000000000000"},
        {std::nan(""), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format("{}", c.value), c.expected) << c.value;
    EXPECT_EQ(Format("{:x}", 2.5), "2.5");
    EXPECT_EQ(Format("{}", 0.5f), "0.5");
}

// Sixteen groups of nine digits hold 144; 181 digits need 21 groups and 309 need 35.
TEST(StringFormat, DoublesBeyond144DigitsGetEveryDigitGroup) {
    // 2^600 has 181 digits and the largest double 309; the writer must not
    // stop at sixteen groups or write past its groups.
    const std::string big = Format("{}", std::ldexp(1.0, 600));
    EXPECT_EQ(big.size(), 181u);
    EXPECT_EQ(big.substr(0, 10), "4149515568");
    EXPECT_EQ(big.substr(171), "9523685376");
    // The "-" is literal text in the format, so the size is 309 + 1 and offset 300 starts the last
    // ten digits.
    const std::string largest = Format("-{}", std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 310u);
    EXPECT_EQ(largest.substr(0, 11), "-1797693134");
    EXPECT_EQ(largest.substr(300), "4124858368");
}

TEST(StringFormat, WithoutArgumentsTheTextIsCopiedUnchanged) {
    EXPECT_EQ(Format("{0} and {{"), "{0} and {{");
    EXPECT_EQ(Format(std::string("{:x}")), "{:x}");
    EXPECT_EQ(Format(""), "");
}

TEST(StringFormat, LongResultsAreComplete) {
    const std::string long_text(300, 'q');
    const std::string got = Format("<{}> {} <{}>", long_text, 12345, long_text);
    EXPECT_EQ(got, "<" + long_text + "> 12345 <" + long_text + ">");
    std::string many_digits;
    std::string format;
    for (int i = 0; i < 40; ++i) {
        format += "{0}";
        many_digits += "-1234567890";
    }
    EXPECT_EQ(Format(format.c_str(), -1234567890), many_digits);
}

TEST(StringFormatDeathTest, MalformedFormatTextsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* format;
        const char* report;
    };
    // Each report is a regular expression, hence the escaped parentheses. With the single argument
    // 5, index 1 is already out of range, which "{}{}" reaches through its second placeholder.
    const Case cases[] = {
        {"{1}", "Format: .*String: false"},
        {"{}{}", "Format: .*String: false"},
        {"{99999999999999999999999}", "Format: .*String: false"},
        {"{0:d}", "Format: .*String: false"},
        {"{0 }", "Format: .*String: false"},
        {"tail {", "Get: .*String: !IsDone\\(\\)"},
        {"{0", "GetAndAdvance: .*String: !IsDone\\(\\)"},
        {"{:", "GetAndAdvance: .*String: !IsDone\\(\\)"},
        {"{:x", "GetAndAdvance: .*String: !IsDone\\(\\)"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(Format(c.format, 5), c.report) << c.format;
    }
    // Hex is accepted for 32-bit integers but not for 64-bit ones, even when the value is as small
    // as 5.
    EXPECT_DEATH(Format("{:x}", uint64_t{5}), "FormatToString: .*String: ph.base == 10");
}

}  // namespace
