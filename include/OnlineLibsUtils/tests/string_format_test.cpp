#include "OnlineLibsUtils/String/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using OnlineLibsUtils::Format;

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
    EXPECT_EQ(Format("{}", std::string("a\0b", 3)), std::string("a\0b", 3));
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
}

}  // namespace
