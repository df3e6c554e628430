/*
 * Checks how preprocessShaderSource turns VERTIX_UNIFORM_PROPERTIES calls into #define lines. It
 * returns a list of replacements, each a span of the source and the text to put there, and leaves
 * the source as it was. The fixture installs a logger that collects lines, so a case can compare
 * the edited source and the exact messages. Good calls, malformed calls and the reuse of one list
 * are tested in turn.
 */
#include "vertix/video/shader_macro_preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader_test_support.h"

namespace vertix::video {
namespace {

class ShaderMacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
    }
    // Clears the global logger before the fixture drops logger_, so the setting does not outlast
    // the test.
    void TearDown() override { setLogger(nullptr); }

    // The source with every replacement applied, as the compiler sees it.
    static std::string apply(const std::string& source, const CShaderSourceReplacementList& list) {
        std::string out;
        size_t resume = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // Copies the gap before the replacement, then the text; `end` is one past the call.
            // Entries must be in source order and must not overlap: a start below resume would
            // wrap the unsigned length, and substr would copy the whole rest of the source.
            out += source.substr(resume, list[i].start - resume);
            out += list[i].text;
            resume = list[i].end;
        }
        return out + source.substr(resume);
    }

    Ref<testing::CLineLogger> logger_;
};

TEST_F(ShaderMacroTest, CallsBecomeDefinesWithTheirPropertiesInFixedOrder) {
    struct SCase {
        const char* source;
        const char* expected;
    };
    // The suffix has its own order, whatever the call's order: texcoord before semantic still
    // gives "_semtexture_tcaUV0". A source without a call succeeds with an empty list.
    const SCase cases[] = {
        {"no macro here\n", "no macro here\n"},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=3))\n", "#define uA uA_vertixprops_id3\n"},
        {"VERTIX_UNIFORM_PROPERTIES(uTex, (texcoord=aUV0, semantic=texture))",
         "#define uTex uTex_vertixprops_semtexture_tcaUV0"},
        // Spaces, tabs and line ends between the parts; a key given twice
        // keeps its last value; anything after the list up to ")" is skipped.
        {"x VERTIX_UNIFORM_PROPERTIES \t(\n u_B ,\n ( instancing = 12 ,id=4, id=5) junk ) y",
         "x #define u_B u_B_vertixprops_id5_inst12 y"},
        // No check on the character before the keyword.
        {"MY_VERTIX_UNIFORM_PROPERTIES(uA, (id=1))", "MY_#define uA uA_vertixprops_id1"},
        // A partial match does not restart on the character that broke it,
        // and the keyword must not run on.
        {"VVERTIX_UNIFORM_PROPERTIES(uA, (id=1))", "VVERTIX_UNIFORM_PROPERTIES(uA, (id=1))"},
        {"VERTIX_UNIFORM_PROPERTIES_X(uA, (id=1))", "VERTIX_UNIFORM_PROPERTIES_X(uA, (id=1))"},
        {"VERTIX_UNIFORM_PROPERTIES", "VERTIX_UNIFORM_PROPERTIES"},
        {"VERTIX_UNIFORM_PROPERTIES(a,(id=1)) VERTIX_UNIFORM_PROPERTIES(b,(semantic=c))",
         "#define a a_vertixprops_id1 #define b b_vertixprops_semc"},
    };
    for (const SCase& c : cases) {
        CShaderSourceReplacementList list;
        // Stops the test on failure, since a failed run can leave a partly filled list that
        // apply() would turn into a misleading result.
        ASSERT_TRUE(preprocessShaderSource(c.source, list)) << c.source << logger_->all();
        EXPECT_EQ(apply(c.source, list), c.expected) << c.source;
    }
    EXPECT_EQ(logger_->all(), "");
}

TEST_F(ShaderMacroTest, MalformedCallsFailWithTheirMessages) {
    struct SCase {
        const char* source;
        std::vector<const char*> messages;  // empty: fails without a message
    };
    // A space is accepted before a comma, as in "12 ,id=4" above, but not before the closing
    // bracket: "(id=3 ))" is reported as a missing argument with an invalid keyword, the same pair
    // an empty "()" gives.
    const SCase cases[] = {
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=0))", {"integer parsing error"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=03))", {"integer parsing error"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA)", {}},
        {"VERTIX_UNIFORM_PROPERTIES )", {}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id)", {}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, ())", {"missing argument", "invalid keyword"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, )", {"missing argument", "invalid keyword"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=3 ))", {"missing argument", "invalid keyword"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (ID=3))", {"invalid keyword"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (idx=3))", {"invalid keyword"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (semantic=3x))", {"invalid identifier"}},
        {"VERTIX_UNIFORM_PROPERTIES(3, (id=3))", {"invalid identifier"}},
        {"VERTIX_UNIFORM_PROPERTIES x", {"missing '(' after macro identifier"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=3)", {"missing closing ')'"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=",
         {"unexpected end-of-file when parsing macro arguments"}},
        {"VERTIX_UNIFORM_PROPERTIES(uA, (id=3 ",
         {"unexpected end-of-file when parsing macro arguments"}},
        {"VERTIX_UNIFORM_PROPERTIES(", {"unexpected end-of-file when parsing macro arguments"}},
    };
    for (const SCase& c : cases) {
        // A new logger for each case, so that all() holds the lines of this case alone.
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
        CShaderSourceReplacementList list;
        EXPECT_FALSE(preprocessShaderSource(c.source, list)) << c.source;
        // Each message is expected on its own line and in this order; an empty list therefore
        // demands a failure that logs nothing.
        std::string expected;
        for (const char* message : c.messages) {
            expected += std::string(message) + "\n";
        }
        EXPECT_EQ(logger_->all(), expected) << c.source;
    }
}

// A failure does not roll the list back, so only the return value tells whether the list is
// complete. The first call spans 0 to 36: 25 characters of keyword and 11 of "(a, (id=1))".
// "plain" adds no entry, so the list ends empty only because each run clears it first.
TEST_F(ShaderMacroTest, EarlierCallsStayListedAfterAFailureAndTheNextRunEmptiesTheList) {
    CShaderSourceReplacementList list;
    EXPECT_FALSE(preprocessShaderSource(
        "VERTIX_UNIFORM_PROPERTIES(a, (id=1))\nVERTIX_UNIFORM_PROPERTIES(b, (id=0))", list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].text, "#define a a_vertixprops_id1");
    EXPECT_EQ(list[0].start, 0u);
    EXPECT_EQ(list[0].end, 36u);
    EXPECT_TRUE(list[0].owned);
    EXPECT_TRUE(preprocessShaderSource("plain", list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vertix::video
