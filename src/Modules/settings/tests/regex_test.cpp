/*
 * Compiles small patterns, searches texts with them and compares the offset of the first match, -1
 * for none, with fixed rows and with std::regex. Find wraps the compile, search and free steps
 * that the table tests share; the other tests drive the compiler, CRegexValue and the parameter
 * type directly. A pattern that does not compile gives a null program, or a CRegexValue that
 * exists but reports itself uncompiled. The last test follows such values through a parameter
 * block, from text to slot and back to text.
 */
#include "regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace {

struct FindCase {
    const char* pattern;
    const char* text;
    int32_t expected;
};

// A failed compile returns -2, which no row expects, so it cannot pass for the -1 of a search
// without a match.
int32_t Find(const char* pattern, const char* text) {
    RegexNode* program = RegexCompile(pattern);
    EXPECT_NE(program, nullptr) << pattern;
    const int32_t result = program != nullptr ? RegexFind(program, text) : -2;
    RegexFree(program);
    return result;
}

TEST(Regex, FindsOnATableOfPatternsAndTexts) {
    // Some rows fix behaviour that is easy to change by accident. "a+a" finds "aa" at 0 only if
    // the repeat gives back one of the two letters it took. "a*$" misses in "b" because the search
    // does not start at the end of a non-empty text. "[+-]" acts as a range from '+' (0x2B) to ']'
    // (0x5D): it takes ',' and ']' but not '!' (0x21).
    const FindCase cases[] = {
        {"abc", "xxabcx", 2},
        {"^abc", "xxabcx", -1},
        {"^abc", "abcx", 0},
        {"a$", "ba", 1},
        {"a$", "ab", -1},
        {"a*$", "b", -1},
        {"$", "", 0},
        {"$", "abc", -1},
        {"a+a", "a", -1},
        {"a+a", "aa", 0},
        {"[a-c]x", "bx", 0},
        {"[^a-c]x", "bx", -1},
        {"[^a-c]x", "dx", 0},
        {"\\.png", "tex.png", 3},
        {".png", "texpng", 2},
        {"ui/", "textures/ui/button.pvr", 9},
        {"a*b", "aaab", 0},
        {"a*b", "xb", 1},
        {"x*", "", 0},
        {"x*", "abc", 0},
        {"b+c", "abbbc", 1},
        {"a.*c", "xabxxcxx", 1},
        {"a.+c", "ac", -1},
        {"[abc]+$", "xxcab", 2},
        {"[0-9][0-9]*\\.", "v12.3", 1},
        {"^$", "", 0},
        {"^$", "a", -1},
        {"^", "anything", 0},
        {"\\*", "a*b", 1},
        {"a[+-]", "a]", 0},
        {"a[+-]", "a,", 0},
        {"a[+-]", "a!", -1},
        {"[^]", "z", 0},
        {"a", "", -1},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(Find(c.pattern, c.text), c.expected) << c.pattern << " in " << c.text;
    }
}

TEST(Regex, RefusesPatternsThatDoNotCompile) {
    // The last rows are refused by design: a repeat of an anchor, an end or
    // another repeat, a lone trailing backslash, and a class larger than its
    // table.
    const std::string tooManyMembers = "[" + std::string(32, 'a') + "]";
    // Three dashes spell one range, from '-' to '-', so these 66 ask for 22 ranges.
    const std::string tooManyRanges = "[" + std::string(22 * 3, '-') + "]";
    for (const std::string& pattern :
         {std::string("*a"), std::string("+a"), std::string("a$b"), std::string("[]"),
          std::string("[abc"), std::string("[c-a]"), std::string(""), std::string("^*a"),
          std::string("a$*"), std::string("a**"), std::string("a*+"), std::string("abc\\"),
          tooManyMembers, tooManyRanges}) {
        RegexNode* program = RegexCompile(pattern.c_str());
        EXPECT_EQ(program, nullptr) << pattern;
        RegexFree(program);
    }
    // The largest classes that fit still compile.
    RegexNode* program = RegexCompile(("[" + std::string(31, 'a') + "]").c_str());
    // 31 members compile and the 32 above do not, which fixes the limit from both sides.
    EXPECT_NE(program, nullptr);
    RegexFree(program);
}

TEST(Regex, ClassRangesCompareSignedBytes) {
    // 0xE9 is negative as a signed byte: it lies below "a".
    EXPECT_EQ(Find("[\xE9-a]", "\x01"), 0);
    // As signed bytes the range runs from -23 to 97, so 1 is inside and 'b', 98, is just past its
    // end.
    EXPECT_EQ(Find("[\xE9-a]", "b"), -1);
    // Here the range would run from 97 down to -23, so it is refused like "[c-a]".
    RegexNode* program = RegexCompile("[a-\xE9]");
    EXPECT_EQ(program, nullptr);
    RegexFree(program);
}

TEST(Regex, NullTextAndUncompiledValueMatchNothing) {
    RegexNode* program = RegexCompile("a");
    EXPECT_EQ(RegexFind(program, nullptr), -1);
    RegexFree(program);
    const CRegexValue broken("[abc");
    EXPECT_FALSE(broken.IsCompiled());
    EXPECT_EQ(broken.Match("abc"), -1);
}

// On the subset that both engines read alike (no end-of-text-only start
// position, no signed ranges), the first match position agrees with
// std::regex's ECMAScript search.
TEST(Regex, AgreesWithStdRegexOnTheCommonSubset) {
    const char* patterns[] = {"abc",     "a.c",        "[a-c]+d", "^ab*",
                              "b*c$",    "x[^y]z",     "a+b+",    "\\.png$",
                              "[0-9]+x", "^tex.*png$", "ui/",     "[a-z][0-9]*[a-z]"};
    const char* texts[] = {"abc",
                           "xxabcx",
                           "aabbccd",
                           "abbb",
                           "bbc",
                           "xqz",
                           "aabbb",
                           "file.png",
                           "tex.png",
                           "texture.pngx",
                           "12x",
                           "a1b",
                           "textures/ui/b.pvr",
                           "zzz",
                           "ab",
                           "c",
                           "xyz",
                           "a9"};
    for (const char* pattern : patterns) {
        const std::regex reference(pattern, std::regex::ECMAScript);
        for (const char* text : texts) {
            std::cmatch found;
            int32_t expected = -1;
            if (std::regex_search(text, found, reference)) {
                expected = static_cast<int32_t>(found.position(0));
                // Our search never starts at the end of a non-empty text.
                if (expected == static_cast<int32_t>(std::strlen(text)) && expected > 0) {
                    // With "a*$" on "b", for instance, std::regex reports the empty match at 1,
                    // while the row in the first table expects -1.
                    expected = -1;
                }
            }
            EXPECT_EQ(Find(pattern, text), expected) << pattern << " in " << text;
        }
    }
}

TEST(RegexParamType, ReadsRegexStringsAndFormatsThemBack) {
    CParamGroupSet set;
    set.RegisterType(new CRegexParamType(), true);
    CParamBlock block;
    set.ParseGroupText(block, "Pat:string(REGEX(ui/));Bad:string(REGEX([x));Other:string(TEX(a));");
    std::shared_ptr<CRegexValue> pattern;
    ASSERT_TRUE(block.GetSharedValue(FixedString128("Pat"), pattern));
    EXPECT_EQ(pattern->Match("textures/ui/button.pvr"), 9);
    std::shared_ptr<CRegexValue> broken;
    ASSERT_TRUE(block.GetSharedValue(FixedString128("Bad"), broken));
    EXPECT_FALSE(broken->IsCompiled());
    // No type registered here accepts TEX, so this entry leaves no slot, whereas the REGEX that
    // did not compile still has one.
    EXPECT_EQ(block.FindOffset(FixedString128("Other")), -1);
    CRegexParamType type;
    EXPECT_EQ(type.Format(block, block.FindOffset(FixedString128("Pat"))), "REGEX(ui/)");
    EXPECT_TRUE(type.Accepts("string", "REGEX"));
    EXPECT_FALSE(type.Accepts("string", "regex"));
    EXPECT_FALSE(type.Accepts("String", "REGEX"));
    // Setting the key again reuses the slot and drops the old value.
    std::weak_ptr<CRegexValue> old = pattern;
    // This local pointer also owns the old value; unless it lets go first, the weak pointer could
    // not expire whatever the block did.
    pattern.reset();
    block.SetRegexValue(FixedString128("Pat"), std::make_shared<CRegexValue>("x"));
    EXPECT_TRUE(old.expired());
}

}  // namespace
