/*
 * Checks the script String methods, the length property and the String constructor by calling them
 * through the fixture and comparing a printed form of the result. Strings are stored as UTF-8
 * bytes while positions count characters, so the subjects mix one, two and four byte characters.
 * Tables of cases drive the first two tests; the later ones look members up directly and go
 * through the global String object. Expected texts are in the notation of describe, where strings
 * carry single quotes and numbers do not, so a result of the wrong type fails too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_fixture.h"

namespace swf {
namespace {

using StringMethodsTest = BuiltinsTest;

// Three two-byte characters, then a character of four bytes.
constexpr const char* kAccents = "\xC3\xA9\xC3\xA0\xC3\xBC";
// The literal is split after \x80 because a hex escape takes as many hex digits as follow, and the
// letter b is one of them. The subject holds six bytes but three characters, so index 1 is the
// whole four byte character and index 2 is the b.
constexpr const char* kEmoji =
    "a\xF0\x9F\x98\x80"
    "b";

TEST_F(StringMethodsTest, MethodsCountCodePoints) {
    struct Case {
        const char* subject;
        const char* method;
        std::vector<ASValue> args;
        std::string expected;
    };
    // Negative positions differ by method: on four characters slice(-9) starts at 0 and slice(1,
    // -1) ends at 3, counting from the end, whereas substr(-2) starts at 0 and returns everything.
    // substring swaps its bounds when they are reversed, so (3, 1) gives 'bc' just as (1, 3) does,
    // while slice(2, 1) gives the empty text. For lastIndexOf the second argument is the last
    // position where a match may begin: "bc" in "abcabc" is found at 4 from 4, but at 1 from 3.
    const Case cases[] = {
        {kAccents, "charAt", {num(1)}, "'\xC3\xA0'"},
        {kAccents, "charAt", {num(-1)}, "undefined"},
        {kAccents, "charAt", {num(3)}, "undefined"},
        {kAccents, "charCodeAt", {num(2)}, "252"},
        {kAccents, "charCodeAt", {num(3)}, "NaN"},
        {kAccents, "charCodeAt", {}, "233"},
        {kEmoji, "charCodeAt", {num(1)}, "128512"},
        // Past 0xFFFF only the low 16 bits stay: U+F600.
        {kEmoji, "charAt", {num(1)}, "'\xEF\x98\x80'"},
        {"abc", "toString", {}, "'abc'"},
        {"ab", "concat", {num(1), ASValue(), str("c")}, "'ab1undefinedc'"},
        {"x", "concat", {num(1), makeArray({num(1), num(2)})}, "'x11,2'"},
        {"",
         "fromCharCode",
         {num(72), num(105), num(-5), num(0), num(233), num(NAN)},
         "'Hi\xC3\xA9'"},
        {"abcabc", "indexOf", {str("c")}, "2"},
        {"abcabc", "indexOf", {str("c"), num(3)}, "5"},
        {"abcabc", "indexOf", {str("z")}, "-1"},
        {"abcabc", "indexOf", {}, "-1"},
        {"abc", "indexOf", {str("")}, "0"},
        {"abc", "indexOf", {str(""), num(2)}, "2"},
        {"abc", "indexOf", {str(""), num(9)}, "3"},
        {"abc", "indexOf", {str("a"), num(-4)}, "0"},
        {"\xC3\xA9"
         "a\xC3\xA9",
         "indexOf",
         {str("\xC3\xA9"), num(1)},
         "2"},
        {"abc", "lastIndexOf", {str("")}, "3"},
        {"abcabc", "lastIndexOf", {str("bc")}, "4"},
        {"abcabc", "lastIndexOf", {str("bc"), num(3)}, "1"},
        {"abcabc", "lastIndexOf", {str("bc"), num(4)}, "4"},
        {"abcabc", "lastIndexOf", {str("a"), num(-1)}, "0"},
        {"abcabc", "lastIndexOf", {str("b"), num(0)}, "-1"},
        {"aaa", "lastIndexOf", {str("aa")}, "1"},
        {"\xC3\xA9"
         "a\xC3\xA9",
         "lastIndexOf",
         {str("\xC3\xA9"), num(1)},
         "0"},
        {"abc", "lastIndexOf", {}, "-1"},
        {kAccents, "slice", {num(-2)}, "'\xC3\xA0\xC3\xBC'"},
        {"abcd", "slice", {num(2), num(1)}, "''"},
        {"abcd", "slice", {num(1), num(-1)}, "'bc'"},
        {"abcd", "slice", {num(-9)}, "'abcd'"},
        {"abcd", "slice", {}, "'abcd'"},
        {"abcd", "substr", {num(-2)}, "'abcd'"},
        {"abcd", "substr", {num(4)}, "undefined"},
        {"abcd", "substr", {num(1), num(0)}, "undefined"},
        {"abcd", "substr", {}, "undefined"},
        {"abcd", "substr", {num(1), num(2)}, "'bc'"},
        {kAccents, "substr", {num(1), num(9)}, "'\xC3\xA0\xC3\xBC'"},
        {"abcd", "substring", {num(3), num(1)}, "'bc'"},
        {"abcd", "substring", {num(1), num(3)}, "'bc'"},
        {"abcd", "substring", {num(-3), num(99)}, "'abcd'"},
        {"abcd", "substring", {num(2)}, "'cd'"},
        {"H\xC3\xA9llo", "toUpperCase", {}, "'H\xC3\xA9LLO'"},
        {"H\xC3\xA9LLO", "toLowerCase", {}, "'h\xC3\xA9llo'"},
        {"a,b,c", "split", {str(",")}, "['a', 'b', 'c']"},
        {"a,,b", "split", {str(",")}, "['a', '', 'b']"},
        {",", "split", {str(",")}, "['', '']"},
        {"", "split", {str(",")}, "[]"},
        {"ab", "split", {str(",")}, "['ab']"},
        {"a\xC3\xA9", "split", {}, "['a', '\xC3\xA9']"},
        {"abc", "split", {num(1)}, "['a', 'b', 'c']"},
        {"abc", "split", {str(""), num(2)}, "['a', 'b']"},
        {"a,b,c", "split", {str(","), num(2)}, "['a', 'b']"},
        {"a,", "split", {str(","), num(1)}, "['a', '']"},
        {"a,b", "split", {str(","), num(0)}, "[]"},
        {"a--b--", "split", {str("--")}, "['a', 'b', '']"},
    };
    for (const Case& c : cases) {
        const ASValue result = callMethod(kStringMethods, c.method, str(c.subject), c.args);
        // The loop goes on after a mismatch, so the message names the method and subject to tell
        // the rows apart.
        EXPECT_EQ(describe(result), c.expected) << c.method << " on '" << c.subject << "'";
    }
    // Checked once after the whole table: odd arguments such as NaN or a missing search text must
    // not make the host record a line either.
    EXPECT_TRUE(ui.host.lines.empty());
}

// Broken UTF-8 from a movie: every method stays inside the text.
TEST_F(StringMethodsTest, BrokenTextStaysInBounds) {
    struct Case {
        const char* subject;
        const char* method;
        std::vector<ASValue> args;
        std::string expected;
    };
    // A sequence cut short by the end of the text counts as one character. In the three byte
    // subject the byte \x98 sits at offset 2, yet indexOf answers 1, and the empty search text is
    // found at 1, the length in characters. charCodeAt reads a broken byte as 65533, the Unicode
    // replacement character, while split, slice and substr hand the raw bytes back.
    const Case cases[] = {
        {"a\xFF"
         "b",
         "split",
         {},
         "['a', '\xFF', 'b']"},
        {"a\xFF"
         "b",
         "charCodeAt",
         {num(1)},
         "65533"},
        {"a\xC3", "charAt", {num(1)}, "''"},
        {"a\xC3", "substr", {num(1)}, "'\xC3'"},
        {"a\xE2\x82", "slice", {num(-1)}, "'\xE2\x82'"},
        {"\xF0\x9F\x98", "indexOf", {str("\x98")}, "1"},
        {"\xF0\x9F\x98", "lastIndexOf", {str("")}, "1"},
    };
    for (const Case& c : cases) {
        const ASValue result = callMethod(kStringMethods, c.method, str(c.subject), c.args);
        EXPECT_EQ(describe(result), c.expected) << c.method << " on '" << c.subject << "'";
    }
}

TEST_F(StringMethodsTest, LengthIsAPropertyAndOtherValuesReadAsEmpty) {
    ASValue length;
    ASSERT_TRUE(getBuiltinMember(kStringMethods, "length", str(kAccents), &env, length));
    EXPECT_EQ(describe(length), "3");
    // Member names match in any case, and the count is again in characters: six bytes read as 3.
    ASSERT_TRUE(getBuiltinMember(kStringMethods, "LENGTH", str(kEmoji), &env, length));
    EXPECT_EQ(describe(length), "3");
    ASValue method;
    ASSERT_TRUE(getBuiltinMember(kStringMethods, "split", str("a"), &env, method));
    EXPECT_TRUE(method.isFunction());
    EXPECT_FALSE(getBuiltinMember(kStringMethods, "nope", str("a"), &env, method));

    // A this that is not a string is the empty text.
    EXPECT_EQ(describe(callMethod(kStringMethods, "toUpperCase", num(12), {})), "''");
    // The empty text has no character at 0, so this is the same past the end answer as
    // charCodeAt(3) on three characters.
    EXPECT_EQ(describe(callMethod(kStringMethods, "charCodeAt", ASValue(), {num(0)})), "NaN");
}

TEST_F(StringMethodsTest, Constructor) {
    EXPECT_EQ(describe(callGlobal("String", {})), "''");
    EXPECT_EQ(describe(callGlobal("String", {num(1.5)})), "'1.5'");
    EXPECT_EQ(describe(callGlobal("String", {makeArray({num(1), str("a")})})), "'1,a'");
    // Exactly one argument is converted; two give the empty text, as none does, rather than the
    // first argument.
    EXPECT_EQ(describe(callGlobal("String", {str("a"), str("b")})), "''");
    const ASValue string = globalMember("String");
    // fromCharCode is reached here as a member of the String object, not through a string value as
    // in the table above.
    EXPECT_EQ(describe(callMember(string, "fromCharCode", {num(79), num(75)})), "'OK'");
}

}  // namespace
}  // namespace swf
