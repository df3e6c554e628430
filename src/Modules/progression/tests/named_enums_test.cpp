#include "named_enums.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "kqtools/table_compile.h"
#include "mem_stream.h"

namespace {

// "Constants.bin" written by the build's own writer from a readable source.
std::vector<uint8_t> CompileConstants(const std::string& source) {
    std::ifstream in(KQ_CONSTANTS_LAYOUT);
    const std::string layoutText((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    kqtools::TableLayout layout;
    std::string error;
    EXPECT_TRUE(kqtools::ParseTableLayout(layoutText, layout, error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::CompileTable(layout, source, bytes, error)) << error;
    return bytes;
}

bool Load(const std::vector<uint8_t>& bytes) {
    MemStream stream(bytes);
    return LoadNamedEnums(stream, "Constants.bin");
}

class NamedEnumsTest : public testing::Test {
protected:
    void SetUp() override { ClearNamedEnums(); }
    void TearDown() override { ClearNamedEnums(); }
};

TEST_F(NamedEnumsTest, LooksConstantsUpBothWaysAndALaterPairReplacesEachWayOnItsOwn) {
    ASSERT_TRUE(
        Load(CompileConstants("Colour { Red 1 Blue 2 }\n"
                              "Same { A 1 B 1 \"\" 7 }\n"
                              "Colour { Green 3 Red 4 }\n")));
    EXPECT_EQ(NamedEnumCount(), 2u);
    // The second "Colour" merges into the first; its Red replaces 1 by 4 by
    // name, while 1 keeps its name.
    EXPECT_EQ(GetEnumValue("Colour", "Red"), 4);
    EXPECT_EQ(GetEnumValue("Colour", "Blue"), 2);
    EXPECT_EQ(GetEnumValue("Colour", "Green"), 3);
    EXPECT_STREQ(GetEnumValueName("Colour", 1).c_str(), "Red");
    EXPECT_STREQ(GetEnumValueName("Colour", 4).c_str(), "Red");
    // (A, 1), (B, 1): both names give 1, and 1 names B.
    EXPECT_EQ(GetEnumValue("Same", "A"), 1);
    EXPECT_EQ(GetEnumValue("Same", "B"), 1);
    EXPECT_EQ(GetEnumValueName("Same", 1), FixedString128("B"));
    // An empty value name is the empty name.
    EXPECT_EQ(GetEnumValue("Same", ""), 7);
    EXPECT_EQ(GetEnumValueName("Same", 7), FixedString128(""));
}

TEST_F(NamedEnumsTest, MissingEntriesGiveMinusOneOrTheEmptyName) {
    ASSERT_TRUE(Load({0, 0, 0, 0}));
    EXPECT_EQ(NamedEnumCount(), 0u);
    ASSERT_TRUE(Load({0xFF, 0xFF, 0xFF, 0xFF}));  // a negative count: none
    ASSERT_TRUE(Load(CompileConstants("Colour { Red 1 }\n")));
    for (int i = 0; i < 2; ++i) {  // the second asking is not logged again
        EXPECT_EQ(GetEnumValue("Colour", "Mauve"), -1);
        EXPECT_EQ(GetEnumValue("Shape", "Red"), -1);
        EXPECT_EQ(GetEnumValueName("Colour", 2), FixedString128(""));
        EXPECT_EQ(GetEnumValueName("Shape", 1), FixedString128(""));
    }
}

// A dialogue's Start and End rows far apart: only the rows present between
// them come back, in order, at once (a walk of every value would take 2^31
// look-ups).
TEST_F(NamedEnumsTest, ValuesBetweenTwoRowsAreOnlyThosePresentEvenAcrossAWideGap) {
    ASSERT_TRUE(Load(CompileConstants("strID { RANDOM_QUEST_Random_Kill_001_Start 1"
                                      " RANDOM_QUEST_Random_Kill_001_L1_2000_500 7"
                                      " RANDOM_QUEST_Random_Kill_001_L2_2000_500 1000000"
                                      " RANDOM_QUEST_Random_Kill_001_End 2147483647 }\n")));
    const int32_t first = GetEnumValue("strID", "RANDOM_QUEST_Random_Kill_001_Start");
    const int32_t last = GetEnumValue("strID", "RANDOM_QUEST_Random_Kill_001_End");
    EXPECT_EQ(GetEnumValuesBetween("strID", first, last), (std::vector<int32_t>{7, 1000000}));
    EXPECT_EQ(GetEnumValuesBetween("strID", 7, 1000000), std::vector<int32_t>{});
    EXPECT_EQ(GetEnumValuesBetween("strID", last, first), std::vector<int32_t>{});
    EXPECT_EQ(GetEnumValuesBetween("Shape", -1, 100), std::vector<int32_t>{});
}

// Damage keeps every pair read before it and never allocates for a count or
// a length the bytes left cannot hold.
TEST_F(NamedEnumsTest, ADamagedFileKeepsWhatCameBeforeTheDamage) {
    const std::vector<uint8_t> whole = CompileConstants("Colour { Red 1 Blue 2 }\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t red;
    };
    std::vector<uint8_t> cut = whole;
    cut.resize(cut.size() - 2);  // inside Blue's value
    std::vector<uint8_t> hugeValues = whole;
    hugeValues[14] = 0xFF;  // the value count's top byte: far beyond the bytes
    hugeValues[15] = 0x7F;
    std::vector<uint8_t> hugeLength = whole;
    hugeLength[19] = 0x7F;  // Red's name length
    const Case cases[] = {
        {"nothing at all", {}, -1},
        {"a short count", {1, 0}, -1},
        {"more enumerations than bytes", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, -1},
        {"cut in the last value", cut, 1},
        {"a value count beyond the bytes", hugeValues, -1},
        {"a name longer than the file", hugeLength, -1},
    };
    for (const Case& c : cases) {
        ClearNamedEnums();
        EXPECT_FALSE(Load(c.bytes)) << c.what;
        EXPECT_EQ(GetEnumValue("Colour", "Red"), c.red) << c.what;
        EXPECT_EQ(GetEnumValue("Colour", "Blue"), -1) << c.what;
    }
}

TEST_F(NamedEnumsTest, TheDemoNamesEverySaveSectionAndItsTexts) {
    std::ifstream in(KQ_DEMO_CONSTANTS, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ASSERT_TRUE(Load(bytes));
    const char* sections[] = {"Profile", "Sky",      "Item",     "Economy", "Blob",     "Skills",
                              "Trophy",  "PlayTime", "Quest",    "Options", "Tutorial", "FogMap",
                              "Flags",   "Counter",  "Position", "Social",  "Json"};
    for (int32_t i = 0; i < 17; ++i) {
        EXPECT_STREQ(GetEnumValueName("SaveIndex", i).c_str(), sections[i]);
        EXPECT_EQ(GetEnumValue("SaveIndex", sections[i]), i);
    }
    EXPECT_EQ(GetEnumValue("strID", "TUTO_BossComing"), 4023);
}

}  // namespace
