/*
 * Checks the table compiler from both ends: against bytes written out by hand, and by reading its
 * output back through MemStream. Most tests parse a small layout with the Layout helper, compile a
 * few rows and compare the result, while tables of refused input pin down the error messages. The
 * last test compiles nothing itself and reads table files from KQ_DEMO_TABLE_DIR, so those have to
 * exist before it runs.
 */
#include "kqtools/table_compile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mem_stream.h"

namespace {

// EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form returns without a value and cannot
// be used in a function that returns one. After a failed parse the test goes on with whatever the
// layout holds.
kqtools::TableLayout Layout(const char* text) {
    kqtools::TableLayout layout;
    std::string error;
    EXPECT_TRUE(kqtools::ParseTableLayout(text, layout, error)) << error;
    return layout;
}

// The bytes spelled out by hand: count, then length string, id, value.
TEST(TableCompile, WritesCountedRowsInColumnOrder) {
    const kqtools::TableLayout layout = Layout(
        "count int32\ncolumn name lstring  # the key's text\ncolumn id int32\ncolumn value "
        "int32\n");
    std::vector<uint8_t> bytes;
    std::string error;
    // The comment line makes no row, so the count is 2. The second row mixes commas with spaces
    // and writes its id in hex, 0x10 for 16.
    ASSERT_TRUE(kqtools::CompileTable(
        layout, "# name id value\n\"Crate Mass\" 1 -2\nBall, 0x10, 3\n", bytes, error))
        << error;
    const std::vector<uint8_t> expected = {
        2,  0, 0, 0,                                                        // rows
        10, 0, 0, 0, 'C',  'r',  'a',  't',  'e', ' ', 'M', 'a', 's', 's',  // name
        1,  0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,                                // id, value
        4,  0, 0, 0, 'B',  'a',  'l',  'l',  16,  0,   0,   0,   3,   0,   0, 0,
    };
    EXPECT_EQ(bytes, expected);
}

// Every column type read back through the game's stream, texts through a
// narrow dictionary, one row continued over two lines.
TEST(TableCompile, EveryColumnTypeReadsBackThroughTheStream) {
    const kqtools::TableLayout layout = Layout(
        "dictionary narrow\n"
        "column a int8\ncolumn b int16\ncolumn c int32\ncolumn d int64\n"
        "column e float\ncolumn f bool\ncolumn g lstring\ncolumn h wstring\ncolumn i string\n");
    std::vector<uint8_t> bytes;
    std::string error;
    // The values sit at the edges of their types: 255 and 65535 are the unsigned spellings of -1,
    // 0xFFFFFFFF is -1 as an int32, and 5000000000 needs more than 32 bits. "wide one" is quoted
    // because of its space.
    ASSERT_TRUE(
        kqtools::CompileTable(layout,
                              "255 -2 0xFFFFFFFF 5000000000 \\\n  2.5 true len \"wide one\" dict\n"
                              "-128 65535 7 -1 -0.5 0 \"\" \"\" dict\n",
                              bytes, error))
        << error;

    MemStream stream(bytes);
    // The dictionary is read before the row count, and the reads that follow must keep the order
    // of the columns, as the stream holds no names or types to find a value by.
    ASSERT_TRUE(stream.ReadDictionary());
    EXPECT_EQ(stream.ReadInt32(), 2);
    EXPECT_EQ(stream.ReadS8(), -1);
    EXPECT_EQ(stream.ReadS16(), -2);
    EXPECT_EQ(stream.ReadInt32(), -1);
    EXPECT_EQ(stream.ReadInt64(), 5000000000);
    EXPECT_EQ(stream.ReadFloat(), 2.5f);
    EXPECT_TRUE(stream.ReadBool());
    EXPECT_EQ(stream.ReadLengthString(), "len");
    std::u32string wide;
    stream.ReadWString(wide);
    EXPECT_EQ(wide, U"wide one");
    std::string text;
    stream.ReadString(text);
    EXPECT_EQ(text, "dict");
    EXPECT_EQ(stream.ReadS8(), -128);
    EXPECT_EQ(stream.ReadS16(), -1);
    EXPECT_EQ(stream.ReadInt32(), 7);
    EXPECT_EQ(stream.ReadInt64(), -1);
    EXPECT_EQ(stream.ReadFloat(), -0.5f);
    EXPECT_FALSE(stream.ReadBool());
    EXPECT_EQ(stream.ReadLengthString(), "");
    stream.ReadWString(wide);
    EXPECT_TRUE(wide.empty());
    stream.ReadString(text);
    EXPECT_EQ(text, "dict");
    EXPECT_FALSE(stream.Failed());
    EXPECT_EQ(stream.DictionarySize(), 1u);  // equal texts share an entry
}

// A counted list column: its count, then its sub-rows, between plain columns;
// an empty list is a count of 0.
TEST(TableCompile, WritesCountedListsOfSubRows) {
    // With `count none` the bytes begin directly with the first row's id.
    const kqtools::TableLayout layout =
        Layout("count none\ncolumn id int8\ncolumn pairs list lstring int32\ncolumn end int8\n");
    std::vector<uint8_t> bytes;
    std::string error;
    // The braces touch their neighbours on purpose: a brace ends a bare word, so `{A` is two
    // words. The quoted empty text still counts as a value, which makes four values and two
    // sub-rows.
    ASSERT_TRUE(kqtools::CompileTable(layout, "1 {A 2 \"\" -1} 9\n2 { } 8\n", bytes, error))
        << error;
    const std::vector<uint8_t> expected = {
        1, 2, 0, 0, 0,                          // id, two sub-rows
        1, 0, 0, 0, 'A',  2,    0,    0,    0,  // ("A", 2)
        0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,     // ("", -1)
        9, 2, 0, 0, 0,    0,    8,              // end; the second row
    };
    EXPECT_EQ(bytes, expected);

    const struct {
        const char* row;
        // Compared as a whole, so a change of wording in the compiler has to be repeated here. In
        // the row with 9 and 7 at its end, the list and `end` use six of the seven words, which
        // leaves the 1 value reported.
        const char* message;
    } refused[] = {
        {"1 {A 2 B} 9\n", "line 1: the list of column pairs holds 3 values, not sub-rows of 2"},
        {"1 {A 2 9\n", "line 1: the list of column pairs has no }"},
        {"1 A 2 9\n", "line 1: column pairs is a list in { }"},
        {"{ } {A 2} 9\n", "line 1: column id takes no list"},
        {"1 {A {B 2}} 9\n", "line 1: a list inside the list of column pairs"},
        {"1 {A 2} 9 7\n", "line 1: 1 values after the table's last column"},
        {"1 {A 2}\n", "line 1: no value for column end"},
    };
    for (const auto& r : refused) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(kqtools::CompileTable(layout, r.row, out, error)) << r.row;
        EXPECT_EQ(error, r.message) << r.row;
    }
}

// Each case must fail in one of the two stages, parsing the layout or compiling the rows, and the
// message must contain the given piece.
TEST(TableCompile, RefusesLayoutsAndRowsThatDoNotFit) {
    struct Case {
        const char* layout;
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"column a int24", "", "line 1: no column type 'int24'"},
        {"count maybe\ncolumn a int32", "", "line 1: expected count, dictionary or column"},
        {"# nothing", "", "a layout needs at least one column"},
        {"column a int32", "1\n\n2 3", "line 3: 2 values where the table has 1 columns"},
        {"column a int32", "2147483648", "'2147483648' does not fit column a"},
        {"column a int8", "256", "'256' does not fit column a"},
        {"column a int32", "\"7\"", "column a takes no text"},
        {"column a float", "1.5x", "'1.5x' is not a number for column a"},
        {"column a bool", "yes", "'yes' is not true or false for column a"},
        {"column a lstring", "\"open", "line 1: unterminated text"},
    };
    for (const Case& c : cases) {
        kqtools::TableLayout layout;
        std::string error;
        std::vector<uint8_t> bytes;
        // The && keeps a refused layout from reaching CompileTable, so `error` still holds the
        // parser's message.
        const bool ok = kqtools::ParseTableLayout(c.layout, layout, error) &&
                        kqtools::CompileTable(layout, c.source, bytes, error);
        EXPECT_FALSE(ok) << c.layout << " / " << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo's sequence tables the build wrote, read in the skill manager's
// layout: a count, then rows of seven int32, a text and the start delay; a
// count, then rows of thirteen int32.
TEST(TableCompile, DemoSequenceTablesHaveTheSkillManagersLayout) {
    MemStream sequences(ReadFile(std::string(KQ_DEMO_TABLE_DIR) + "/GameObjectSkill.bin"));
    const int32_t rows = sequences.ReadInt32();
    // A fatal check, since with no rows the loop would pass without having tested anything.
    ASSERT_GT(rows, 0);
    for (int32_t row = 0; row < rows; ++row) {
        int32_t values[7] = {};
        for (int32_t& value : values) {
            value = sequences.ReadInt32();
        }
        std::string name;
        sequences.ReadLengthString(name);
        const int32_t startDelay = sequences.ReadInt32();
        // Checked in each row and fatal, so a layout that has slipped stops at the first bad row
        // instead of reporting every later one.
        ASSERT_FALSE(sequences.Failed()) << "row " << row;
        EXPECT_GT(values[6], 0) << "row " << row;  // the sequence id
        EXPECT_FALSE(name.empty()) << "row " << row;
        EXPECT_GT(startDelay, 0) << "row " << row;
    }
    // Nothing may be left over: a row layout shorter than the real one could read without failing
    // but would leave bytes behind.
    EXPECT_EQ(sequences.Remaining(), 0u);

    MemStream groups(ReadFile(std::string(KQ_DEMO_TABLE_DIR) + "/GameObjectSkillGroup.bin"));
    const int32_t groupRows = groups.ReadInt32();
    ASSERT_GT(groupRows, 0);
    // These rows have a fixed width, so the size alone is checked: 13 values of 4 bytes are 52
    // bytes a row, and 3 rows would leave 156. The cast comes first so that the product is
    // computed in 64 bits.
    EXPECT_EQ(groups.Remaining(), static_cast<uint64_t>(groupRows) * 13 * 4);
    EXPECT_GT(groups.ReadInt32(), 0);  // the first row's key
}

}  // namespace
