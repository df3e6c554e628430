// The readable class-library source: what it accepts and how it names the
// line of what it refuses. Reading the written files back is tested with the
// class-library reader (src/Modules/objectlib).
#include <gtest/gtest.h>

#include "attribute_records.h"
#include "kqtools/objlib_source.h"

namespace {

using kqtools::ObjlibSource;

// One source covers the statements together with the awkward spots of the scanner: trailing
// comments, negative and hex values, braces inside texts and a '{' joined to the word before it.
TEST(ObjlibSource, ReadsClassesAttributesAndTables) {
    ObjlibSource source;
    std::string error;
    ASSERT_TRUE(kqtools::ParseObjlibSource(R"(# a comment
strings wide
class Crate 70010   # trailing comment
  values 1 -2 0x10
  attribute 1537737633 class { 7 }
  attribute CObjectNamesRecord flag 2 {
    "a { b" "}" # braces inside texts and comments do not count }
    q f 3
  }
  attribute CPlacementRecord instance{ 1 0 0 0 0 0 0 1 1 1 true true true 0 0 }
end
number Answer 42 -7
damage 1 2 3 4 5 6 7 8 9 10 11 12 13 14
)",
                                           source, error))
        << error;
    // The first line of the text is only a comment, so this also shows that it is skipped before a
    // statement.
    EXPECT_EQ(source.strings, ObjlibSource::Strings::kWide);
    ASSERT_EQ(source.classes.size(), 1u);
    const ObjlibSource::Class& crate = source.classes[0];
    EXPECT_EQ(crate.name, "Crate");
    EXPECT_EQ(crate.typeId, 70010);
    EXPECT_EQ(crate.values, (std::vector<int32_t>{1, -2, 16}));
    ASSERT_EQ(crate.attributes.size(), 3u);
    // "class" is stored as 1, "flag 2" as the given number and "instance" as 0, also when its '{'
    // follows without a blank.
    EXPECT_EQ(crate.attributes[0].flag, 1);
    EXPECT_EQ(crate.attributes[1].flag, 2);
    EXPECT_EQ(crate.attributes[2].flag, 0);
    // The cast is unchecked; it holds because the second attribute was named CObjectNamesRecord in
    // the source.
    const auto& names = static_cast<const CObjectNamesRecord&>(*crate.attributes[1].record);
    EXPECT_EQ(names.objectiveQuestName, "a { b");
    EXPECT_EQ(names.objectiveName, "}");
    EXPECT_EQ(names.objectiveKey, 3);
    ASSERT_EQ(source.numbers.size(), 1u);
    EXPECT_EQ(source.numbers[0].value, -7);
    ASSERT_EQ(source.damage.size(), 1u);
    // The columns are 1 to 14 in order, so index 10 holds 11; a shifted or reordered copy would
    // show here.
    EXPECT_EQ(source.damage[0][10], 11);
}

TEST(ObjlibSource, RefusesMalformedSourcesWithTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"class A 1\nend\nfrobnicate\n", "line 3: unknown statement 'frobnicate'"},
        {"class A 1\n  attribute CNoSuch class { }\nend\n", "line 2: no record type 'CNoSuch'"},
        {"class A 1\n  attribute CCombatRecord maybe { }\nend\n",
         "line 2: 'instance', 'class' or 'flag N' expected"},
        {"class A 1\n  attribute CCombatRecord flag 70000 { }\nend\n",
         "line 2: flag '70000' is not a 16-bit value"},
        {"class A 1\n  attribute CCombatRecord class { 1 2 3 4 true\nend\n",
         "line 2: '{' without its '}'"},
        {"class A 1\n  values 1 two\nend\n", "line 2: value 'two' is not a 32-bit integer"},
        {"class A 99999999999\nend\n", "line 1: type id '99999999999' is not a 32-bit integer"},
        {"class A 1\n  values 1\n", "line 1: class A has no 'end'"},
        {"damage 1 2 3\n", "line 1: a damage entry has 14 columns, not 3"},
        {"strings utf8\n", "line 1: 'inline', 'narrow' or 'wide' expected"},
        {"number A 1 2 3\n", "line 1: unexpected '3'"},
    };
    for (const Case& c : cases) {
        ObjlibSource source;
        std::string error;
        EXPECT_FALSE(kqtools::ParseObjlibSource(c.source, source, error)) << c.source;
        // rfind from position 0 matches only at the start, so this is a prefix test and a message
        // may go on after the expected part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " -> " << error;
    }
    // A record whose text does not fit its fields names the line inside the
    // block.
    ObjlibSource source;
    std::string error;
    EXPECT_FALSE(kqtools::ParseObjlibSource(
        "class A 1\n  attribute CCombatRecord class {\n    1 2 3\n    x\n  }\nend\n", source,
        error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}

TEST(ObjlibSource, AClassLibraryNamesEachClassOnce) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"class A 1\nend\nclass B 2\nend\n", ""},
        {"class A 1\nend\nclass A 2\nend\n", "class A 2 repeats the name or type id of class A 1"},
        {"class A 1\nend\nclass B 1\nend\n", "class B 1 repeats the name or type id of class A 1"},
    };
    for (const auto& c : cases) {
        ObjlibSource source;
        std::string error;
        // Repeated names and type ids still parse; they are refused only by the separate check
        // below.
        ASSERT_TRUE(kqtools::ParseObjlibSource(c.source, source, error)) << error;
        EXPECT_EQ(kqtools::CheckClassLibrary(source, error), *c.error == '\0') << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(ObjlibSource, TablesAreWrittenInFileOrder) {
    ObjlibSource source;
    source.numbers = {{"A", 1, 10}, {"BC", 2, 20}};
    const std::vector<uint8_t> numbers = kqtools::WriteObjectNumbers(source);
    // count, then per entry a length string, the id and the value.
    EXPECT_EQ(numbers.size(), 4u + (4 + 1 + 8) + (4 + 2 + 8));
    // The count's first byte is 2, which shows that integers are stored low byte first.
    EXPECT_EQ(numbers[0], 2);
    // Four bytes of count and four of the first name's length come before its first character, at
    // index 8.
    EXPECT_EQ(numbers[8], 'A');
    source.damage.resize(3);
    // An entry is 14 columns of 4 bytes, 56 in all, so three entries and the count take 172 bytes.
    EXPECT_EQ(kqtools::WriteDamageInfos(source).size(), 4u + 3 * 56);
}

}  // namespace
