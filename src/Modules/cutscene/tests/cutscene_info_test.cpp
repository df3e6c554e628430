// "CutsceneInfo.bin": the records the writer and the readable source make,
// the last record of a name winning, and damaged files keeping what came
// before the damage without reading past the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cutscene_info.h"
#include "kqtools/binary_writer.h"
#include "kqtools/cutscene_writer.h"

namespace {

using kqtools::CutsceneInfoRecord;

CutsceneInfoReadResult Read(const std::vector<uint8_t>& bytes, CutsceneInfoMap& out) {
    return ReadCutsceneInfo(bytes.data(), bytes.size(), out);
}

TEST(CutsceneInfo, ReadsEveryFieldOfEveryRecord) {
    // Texts of one, two and three letters and two different numbers make a swapped field show up;
    // -45 also checks that the sign survives.
    const std::vector<uint8_t> bytes = kqtools::WriteCutsceneInfo(
        {{"a", "bb", "ccc", "intro", 7, -45}, {"", "", "", "outro", 0, 90}});
    CutsceneInfoMap info;
    const CutsceneInfoReadResult result = Read(bytes, info);
    EXPECT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.declared, 2);
    EXPECT_EQ(result.read, 2);
    // Asserted, not just expected, because at() below throws when the name is absent.
    ASSERT_EQ(info.size(), 2u);
    const CCutsceneInfo& intro = info.at("intro");
    EXPECT_EQ(intro.text1, "a");
    EXPECT_EQ(intro.text2, "bb");
    EXPECT_EQ(intro.text3, "ccc");
    EXPECT_EQ(intro.name, "intro");
    EXPECT_EQ(intro.value1, 7);
    EXPECT_EQ(intro.yaw, -45);
    EXPECT_EQ(info.at("outro").yaw, 90);
}

TEST(CutsceneInfo, EdgeRecords) {
    // No record at all; a record of four empty strings under the empty name;
    // the later of two records of one name replaces the earlier.
    CutsceneInfoMap none;
    EXPECT_TRUE(Read(kqtools::WriteCutsceneInfo({}), none).Ok());
    EXPECT_TRUE(none.empty());

    CutsceneInfoMap empty;
    EXPECT_TRUE(Read(kqtools::WriteCutsceneInfo({{"", "", "", "", 1, 2}}), empty).Ok());
    ASSERT_EQ(empty.count(""), 1u);
    EXPECT_EQ(empty.at("").yaw, 2);

    CutsceneInfoMap twice;
    // Both records count as read, yet the map, keyed by name, ends up with one entry that holds
    // the later yaw of 90.
    const CutsceneInfoReadResult result = Read(
        kqtools::WriteCutsceneInfo({{"", "", "", "x", 0, 30}, {"", "", "", "x", 0, 90}}), twice);
    EXPECT_EQ(result.read, 2);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice.at("x").yaw, 90);
}

// Every prefix of a good file: the records wholly inside it are kept, the
// cut one is not, and the reader says where it stopped.
TEST(CutsceneInfo, EveryTruncationKeepsTheWholeRecordsBeforeIt) {
    const std::vector<uint8_t> full = kqtools::WriteCutsceneInfo(
        {{"t", "", "", "first", 1, 10}, {"", "u", "", "second", 2, 20}});
    // The first record ends after 4 + (4 + 1) + 4 + 4 + (4 + 5) + 8 bytes.
    const size_t firstEnd = 4 + 5 + 4 + 4 + 9 + 8;
    // The loop stops one byte short of the full file. With firstEnd at 34, 33 bytes keep nothing
    // and 34 bytes keep "first"; even then the result is not Ok, since the count at the front
    // still declares two records.
    for (size_t size = 0; size < full.size(); ++size) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(size));
        CutsceneInfoMap info;
        const CutsceneInfoReadResult result = Read(cut, info);
        SCOPED_TRACE(size);
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(info.size(), size >= firstEnd ? 1u : 0u);
        EXPECT_EQ(info.count("second"), 0u);
    }
}

TEST(CutsceneInfo, HostileLengthsAndCountsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t kept;
    };
    // Builds a count, the length of the first string and four letters. With a length of 0 the
    // letters fall where the next string's length is expected, and in either byte order they make
    // a number far beyond the bytes left.
    auto build = [](int32_t count, int32_t firstLength) {
        kqtools::BinaryWriter writer;
        writer.Int32(count);
        writer.Int32(firstLength);
        writer.Bytes("abcd", 4);
        return writer.Take();
    };
    // One good record followed by a record whose name claims 2^31 - 1 bytes.
    kqtools::BinaryWriter lastBad;
    lastBad.Int32(2);
    const std::vector<uint8_t> good = kqtools::WriteCutsceneInfo({{"", "", "", "ok", 0, 5}});
    // The first four bytes of a written file are its count. Leaving them out appends the bare
    // record behind the count of 2 written above.
    lastBad.Bytes(good.data() + 4, good.size() - 4);
    // Three empty texts bring the reader to the name of the second record, whose length is the
    // damaged value.
    lastBad.Int32(0);
    lastBad.Int32(0);
    lastBad.Int32(0);
    lastBad.Int32(INT32_MAX);
    const Case cases[] = {
        {"negative count", build(-1, 0), 0},
        {"negative string length", build(1, -4), 0},
        {"string longer than the file", build(1, INT32_MAX), 0},
        {"huge count, no records", build(INT32_MAX, 0), 0},
        {"good record, then a name past the end", lastBad.Take(), 1},
    };
    // `kept` is the number of whole records before the damage, so a refused file may still leave
    // entries in the map: 1 in the last case, 0 in the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutsceneInfoMap info;
        const CutsceneInfoReadResult result = Read(c.bytes, info);
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(static_cast<int32_t>(info.size()), c.kept);
    }
}

TEST(CutsceneInfoSource, CompilesBlocksInOrder) {
    std::vector<CutsceneInfoRecord> records;
    std::string error;
    // The source covers a comment, blank lines, a hexadecimal number (0x10 is 16), a value with a
    // space inside, a key without spaces around its equals sign, and "[]", which opens a record
    // with the empty name.
    ASSERT_TRUE(kqtools::ParseCutsceneInfoSource(
        "# demo\n[intro]\nyaw = -30\nvalue1 = 0x10\ntext1 = a b\n\n[]\ntext3=z\n", records, error))
        << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "intro");
    EXPECT_EQ(records[0].yaw, -30);
    EXPECT_EQ(records[0].value1, 16);
    EXPECT_EQ(records[0].text1, "a b");
    EXPECT_EQ(records[1].name, "");
    EXPECT_EQ(records[1].text3, "z");
}

TEST(CutsceneInfoSource, NamesTheLineOfAFault) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"yaw = 1\n", "line 1: a value comes before the first [name]"},
        {"[a\n", "line 1: a record name needs its closing bracket"},
        {"[a]\n\nyaw = ten\n", "line 3: yaw \"ten\" is no 32-bit integer"},
        {"[a]\nyaw = 4294967296\n", "line 2: yaw \"4294967296\" is no 32-bit integer"},
        {"[a]\nangle = 1\n", "line 2: unknown key \"angle\""},
        {"[a]\nyaw\n", "line 2: expected `key = value`"},
    };
    for (const auto& c : cases) {
        std::vector<CutsceneInfoRecord> records;
        std::string error;
        EXPECT_FALSE(kqtools::ParseCutsceneInfoSource(c.source, records, error)) << c.source;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
