// Localised texts used as printf formats: only the caller's conversions get
// through, anything else is shown as it is, and the output is bounded.
#include <gtest/gtest.h>

#include <string>

#include "text_format.h"

namespace {

TEST(CheckedFormat, AcceptsOnlyTheCallersConversions) {
    struct Case {
        const char* format;
        const char* conversions;
        bool safe;
    } const kCases[] = {
        {"plain", "", true},       {"100%% done", "", true},
        {"%d coins", "d", true},   {"%i coins", "d", true},
        {"%05d", "d", true},       {"%-3s|%+.2f", "sf", true},
        {"%s", "sd", true},                                   // fewer conversions than arguments
        {"%x %X %o", "xxx", true}, {"%s coins", "d", false},  // a text where an int was given
        {"%d %d", "d", false},                                // one conversion too many
        {"%n", "d", false},        {"%p", "d", false},
        {"%ld", "d", false},                              // length modifiers
        {"%*d", "dd", false},      {"%1$d", "d", false},  // positional
        {"%9999d", "d", false},                           // a width of four digits
        {"%.1000f", "f", false},   {"%", "d", false},     // a lone '%' at the end
        {"%d", nullptr, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(IsSafeTextFormat(c.format, c.conversions), c.safe) << c.format;
    }
    EXPECT_FALSE(IsSafeTextFormat(nullptr, "d"));
}

TEST(CheckedFormat, FormatsSafeTextsAndShowsOthersPlain) {
    char out[32];
    EXPECT_EQ(FormatLocalisedText(out, sizeof(out), "%d coins", "d", 42), 8u);
    EXPECT_STREQ(out, "42 coins");
    EXPECT_EQ(FormatLocalisedText(out, sizeof(out), "%s won %d", "sd", "Ana", 3), 9u);
    EXPECT_STREQ(out, "Ana won 3");
    // A translation asking for a text where the caller gave an int.
    FormatLocalisedText(out, sizeof(out), "%s coins", "d", 42);
    EXPECT_STREQ(out, "%s coins");
    FormatLocalisedText(out, sizeof(out), "%n%n", "d", 42);
    EXPECT_STREQ(out, "%n%n");
}

TEST(CheckedFormat, BoundsTheOutput) {
    char out[8];
    EXPECT_EQ(FormatLocalisedText(out, sizeof(out), "%d coins", "d", 123456), 7u);
    EXPECT_STREQ(out, "123456 ");
    // The plain road is bounded as well.
    const std::string longText(100, 'x');
    EXPECT_EQ(FormatLocalisedText(out, sizeof(out), longText.c_str(), "%%q"), 7u);
    EXPECT_STREQ(out, "xxxxxxx");
    EXPECT_EQ(FormatLocalisedText(out, 1, "%d", "d", 5), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(FormatLocalisedText(nullptr, 0, "%d", "d", 5), 0u);
}

}  // namespace
