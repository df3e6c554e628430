/*
 * Checks the packet checksum, the CSV table and the resource file reader against fixed answers, a
 * slow reference and files made on the spot. The checksum tests compare the one-call form and the
 * incremental context with a bit-by-bit loop kept here. The table tests parse literal text first
 * and then go through real files; the last two tests read files by path and by bundle name. Tests
 * that need files make a scratch folder and remove it at the end, and those that read log lines
 * borrow the framework console and put its settings back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "csv_table.h"
#include "kqf/console.h"
#include "kqf/kqf_file_system.h"
#include "packet_checksum.h"
#include "resource_file.h"

namespace {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;

// Deletes the folder before making it, so files left by a run that stopped early can't change a
// result. Two tests must not share a name, or one could wipe the other's files.
fs::path scratchFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp != nullptr ? tmp : ".") / ("text_tables_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs `action` with the framework console on and captured; answers what it
// printed.
template <typename Action>
std::string consoleOutputOf(Action action) {
    const bool wasEnabled = kqf::Console::SetEnabled(true);
    // Both setters answer the earlier setting, which is put back below. The console is pointed at
    // stdout because that is the stream googletest captures here; it allows one such capture at a
    // time, so the action must not start another.
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    ::testing::internal::CaptureStdout();
    action();
    std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetOutputStream(previous);
    kqf::Console::SetEnabled(wasEnabled);
    return out;
}

TEST(PacketChecksum, KnownVectorsAndTable) {
    CrcContext context;
    EXPECT_EQ(context.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(context.TableEntry(1), 0x77073096u);
    // Index 128 has just its top bit set: seven halvings bring it to 1, and the eighth shifts that
    // bit out and leaves the bare polynomial.
    EXPECT_EQ(context.TableEntry(128), 0xEDB88320u);
    EXPECT_EQ(context.TableEntry(255), 0x2D02EF8Du);
    EXPECT_EQ(PacketChecksum("abc", 3), 0xFE24BBFDu);
    EXPECT_EQ(PacketChecksum("123456789", 9), 0x3BF12F4Fu);
    // Empty, negative-length and null input all leave the starting value as it is. A final
    // inversion, as in the common CRC-32, would give 0 here.
    EXPECT_EQ(PacketChecksum("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(PacketChecksum("abc", -3), 0xFFFFFFFFu);
    EXPECT_EQ(PacketChecksum(nullptr, 5), 0xFFFFFFFFu);
    // Neither the common CRC-32 nor its inverse.
    const auto* digits = reinterpret_cast<const Bytef*>("123456789");
    EXPECT_NE(PacketChecksum("123456789", 9), crc32(0, digits, 9));
    EXPECT_NE(PacketChecksum("123456789", 9), ~crc32(0, digits, 9));
}

// The byte-at-a-time form of the combination, as the server computes it.
uint32_t referenceChecksum(const std::string& bytes) {
    uint32_t value = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The top byte of the running value picks the entry, although the entry itself is built by
        // right shifts. For 'a' (0x61) at the start the index is 0xFF ^ 0x61 = 0x9E. Without the
        // cast to uint8_t, a byte of 0x80 or more would set the high bits too where char is
        // signed.
        uint32_t entry = (value >> 24) ^ static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            entry = (entry & 1u) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        }
        value = entry ^ (value << 8);
    }
    return value;
}

TEST(PacketChecksum, EveryLengthAndAlignmentMatchesTheByteForm) {
    std::string bytes;
    uint32_t x = 7;
    for (int i = 0; i < 300; ++i) {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated; unsigned
        // overflow simply wraps.
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length + offset <= 80; ++length) {
            const std::string piece = bytes.substr(offset, length);
            ASSERT_EQ(PacketChecksum(piece.data(), static_cast<int32_t>(length)),
                      referenceChecksum(piece))
                << offset << "+" << length;
        }
    }
    EXPECT_EQ(PacketChecksum(bytes.data(), 300), referenceChecksum(bytes));
}

TEST(PacketChecksum, UpdatesInPiecesEqualOneUpdate) {
    std::string body;
    for (int i = 0; i < 1000; ++i) {
        body += static_cast<char>(i * 37);
    }
    CrcContext pieces;
    pieces.Update(body.data(), 1);
    // An empty update between two others must leave the running value alone; the four pieces, 1 +
    // 0 + 600 + 399, cover the 1000 bytes once.
    pieces.Update(body.data() + 1, 0);
    pieces.Update(body.data() + 1, 600);
    pieces.Update(body.data() + 601, 399);
    EXPECT_EQ(pieces.Value(), PacketChecksum(body.data(), 1000));
}

TEST(CsvTable, LinesAndFields) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<Row> rows;
    };
    // A field that opens with a quote comes back with one space in front, so a quoted empty field
    // gives " " and a bare one gives "". Both \r and \n end a line and empty lines are dropped,
    // which is why \r\n makes one break, not two. A line holding just a separator isn't empty: it
    // gives two empty fields. An unclosed quote takes the comma after it into the field.
    const Case cases[] = {
        {"plain", "a,b,c", {{"a", "b", "c"}}},
        {"empty middle", "a,,c", {{"a", "", "c"}}},
        {"trailing separator", "a,b,", {{"a", "b", ""}}},
        {"lone separator", ",", {{"", ""}}},
        {"quoted separator", "\"x,y\",z", {{" x,y", "z"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",1", {{" say \"hi\"", "1"}}},
        {"text after closing quote", "\"ab\"cd,e", {{" abcd", "e"}}},
        {"unterminated quote", "\"ab,c", {{" ab,c"}}},
        {"quoted empty", "\"\",x", {{" ", "x"}}},
        {"keeps spaces", " a , b", {{" a ", " b"}}},
        {"blank lines", "a\n\n\nb\n", {{"a"}, {"b"}}},
        {"crlf once", "a,b\r\nc\r\n\r\n", {{"a", "b"}, {"c"}}},
        {"lone cr", "a\rb", {{"a"}, {"b"}}},
        {"no last break", "h1,h2\nv1,v2", {{"h1", "h2"}, {"v1", "v2"}}},
        {"only breaks", "\r\n\n\r", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        CCsvTable table(",", "\r\n");
        table.Parse(c.text);
        EXPECT_EQ(table.Rows(), c.rows) << c.what;
    }
}

TEST(CsvTable, ColumnCountAndLookups) {
    CCsvTable table(",", "\r\n");
    table.Parse("id,hp,atk,def,spd\nwolf,10,2,1\nbear,30,5\n\"boar\",9,9,9");
    EXPECT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.ColumnCount(), 5);
    EXPECT_EQ(table.GetCell(0, 4), "spd");
    // The wolf row has four fields, so column 4 exists in the table but not in that row; it reads
    // as empty, like an index out of range.
    EXPECT_EQ(table.GetCell(1, 4), "");
    EXPECT_EQ(table.GetCell(1, 3), "1");
    EXPECT_EQ(table.GetCell(-1, 0), "");
    EXPECT_EQ(table.GetCell(0, -1), "");
    EXPECT_EQ(table.GetCell(4, 0), "");
    // The row key is looked up in the first column and the column key in the first row. The bear
    // row stops before def, so that answer is empty, the same as for an unknown key.
    EXPECT_EQ(table.GetCellByKeys("bear", "hp"), "30");
    EXPECT_EQ(table.GetCellByKeys("bear", "def"), "");
    EXPECT_EQ(table.GetCellByKeys("id", "atk"), "atk");
    EXPECT_EQ(table.GetCellByKeys("Wolf", "hp"), "");
    EXPECT_EQ(table.GetCellByKeys("wolf", "HP"), "");
    // A quoted key keeps its leading space, so the bare key misses it.
    EXPECT_EQ(table.GetCellByKeys("boar", "hp"), "");
    EXPECT_EQ(table.GetCellByKeys(" boar", "hp"), "9");
    CCsvTable rows3(",", "\r\n");
    rows3.Parse("a,b,c\na,b,c,d,e\na,b,c,d");
    // The widest row sets the count, wherever it stands: rows of 3, 5 and 4 fields give 5.
    EXPECT_EQ(rows3.ColumnCount(), 5);
    EXPECT_EQ(rows3.GetCell(0, 4), "");
    EXPECT_EQ(CCsvTable(",", "\n").GetCellByKeys("a", "b"), "");
}

TEST(CsvTable, LoadAppendsAndAMissingFileIsALoggedFailure) {
    const fs::path dir = scratchFolder("load");
    std::ofstream(dir / "first.csv", std::ios::binary) << "k,v\r\none,1\r\n";
    std::ofstream(dir / "second.csv", std::ios::binary) << "two,2,extra";
    CCsvTable table(",", "\r\n");
    ASSERT_TRUE(table.Load((dir / "first.csv").c_str()));
    ASSERT_TRUE(table.Load((dir / "second.csv").c_str()));
    // Two rows come from the first file and one from the second. The headings stay those of the
    // first file, so v still means column 1 in the row named two.
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.ColumnCount(), 3);
    EXPECT_EQ(table.GetCellByKeys("two", "v"), "2");

    bool loaded = true;
    const std::string missing = (dir / "absent.csv").string();
    const std::string out = consoleOutputOf([&] { loaded = table.Load(missing.c_str()); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(out.find("[csv] cannot open"), std::string::npos) << out;
    EXPECT_NE(out.find("absent.csv"), std::string::npos) << out;
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_FALSE(table.Load(nullptr));
    // A folder opens on some systems but never reads as a table.
    EXPECT_FALSE(table.Load(dir.c_str()));
    EXPECT_EQ(table.RowCount(), 3);
    fs::remove_all(dir);
}

// A table written by Python's csv module (quoting what needs it, with its
// own line ends) reads back field by field, quoted fields with their space.
TEST(CsvTable, ReadsATableWrittenByPython) {
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const fs::path dir = scratchFolder("python");
    const fs::path file = dir / "py.csv";
    // The quotes around grr are unwrapped twice: C++ turns \\\" into \", and the shell turns that
    // into a plain quote. With newline='' Python leaves the csv writer's own \r\n untranslated.
    const std::string command =
        "python3 -c \"import csv,sys; w=csv.writer(open(sys.argv[1],'w',newline='')); "
        "w.writerow(['Name','Drop','Note']); w.writerow(['wolf','3','fast, small']); "
        "w.writerow(['bear','','says \\\"grr\\\"']); w.writerow(['boar','7',''])\" " +
        file.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    CCsvTable table(",", "\r\n");
    ASSERT_TRUE(table.Load(file.c_str()));
    const std::vector<Row> expected = {{"Name", "Drop", "Note"},
                                       {"wolf", "3", " fast, small"},
                                       {"bear", "", " says \"grr\""},
                                       {"boar", "7", ""}};
    EXPECT_EQ(table.Rows(), expected);
    fs::remove_all(dir);
}

TEST(ResourceFile, ReadsWholeFilesAndFailsCleanly) {
    const fs::path dir = scratchFolder("resource");
    std::string bytes = "{\"sns\": 1}";
    // The file has 40015 bytes with a zero byte before the tail, so a reader that stopped at a NUL
    // or after one small buffer would fail the comparison.
    bytes += std::string(40000, 'x');
    bytes += '\0';
    bytes += "tail";
    std::ofstream(dir / "snsconfig.json", std::ios::binary) << bytes;
    std::string out = "stale";
    ASSERT_TRUE(ReadResourceFileToString((dir / "snsconfig.json").c_str(), out));
    EXPECT_EQ(out, bytes);
    // The old text is put back so that the empty result below proves a failed read clears the
    // output.
    out = "stale";
    bool read = true;
    const std::string missing = (dir / "none.json").string();
    const std::string log =
        consoleOutputOf([&] { read = ReadResourceFileToString(missing.c_str(), out); });
    EXPECT_FALSE(read);
    EXPECT_EQ(out, "");
    EXPECT_NE(log.find("[resource] cannot open"), std::string::npos) << log;
    EXPECT_FALSE(ReadResourceFileToString(nullptr, out));
    const std::string tooLong(2000, 'a');
    EXPECT_FALSE(ReadResourceFileToString(tooLong.c_str(), out));
    fs::remove_all(dir);
}

// Names without a folder are found in the application bundle through the
// framework's file system, a leading "./" dropped.
TEST(ResourceFile, BundleNamesResolveThroughTheFrameworkFileSystem) {
    const fs::path dir = scratchFolder("bundle");
    std::ofstream(dir / "snsconfig.json", std::ios::binary) << "{\"fb\":1}";
    std::ofstream(dir / "Shards_list.csv", std::ios::binary) << "id,count\nshard,4\n";
    {
        // The readers aren't handed this object; they reach it through the framework. It therefore
        // has to exist, with its root set, before the first read, and the block ends its life
        // before the folder is removed.
        kqf::FileSystem files;
        files.SetRoot0(dir.string());
        std::string out;
        ASSERT_TRUE(ReadResourceFileToString("snsconfig.json", out));
        EXPECT_EQ(out, "{\"fb\":1}");
        out.clear();
        ASSERT_TRUE(ReadResourceFileToString("./snsconfig.json", out));
        EXPECT_EQ(out, "{\"fb\":1}");
        CCsvTable table(",", "\r\n");
        ASSERT_TRUE(table.Load("Shards_list.csv"));
        EXPECT_EQ(table.GetCellByKeys("shard", "count"), "4");
        EXPECT_FALSE(ReadResourceFileToString("absent.json", out));
    }
    fs::remove_all(dir);
}

}  // namespace
