/*
 * Checks the district bitmaps, the compiler of ambience sources and the altitude curves, first on
 * bytes typed by hand and then on the demo archive. A bitmap goes in through Read or Load, which
 * judge it by its size, and comes out through Cell or through WeightAt, which first turns a
 * position in centimetres into a cell. The writers in sound_writer supply the expected bytes, so
 * that reader and writer are held to one layout. Cases that need a source text write it to the
 * temporary folder first.
 */
#include "district_zones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sonmo/file_system.h"
#include "sound_writer/district_writer.h"
#include "sound_writer/zwa_compile.h"
#include "sound_writer/zwa_writer.h"

namespace {

// A 3 x 3 bitmap typed by hand: cells 0..8 hold 1, 2, ..., 8, 15.
const std::vector<uint8_t> kThreeByThree = {3, 0, 3, 0, 0x21, 0x43, 0x65, 0x87, 0x0F};

TEST(DistrictBitmap, AcceptsOnlyTheExactSizeOfItsHeader) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<uint8_t> longer = kThreeByThree;
    longer.push_back(0);
    std::vector<uint8_t> shorter = kThreeByThree;
    shorter.pop_back();
    // The header is four bytes, width then height, low byte first, and two cells share a byte.
    // Nine cells round up to five bytes, so 3 x 3 needs exactly 4 + 5 = 9 bytes and 1 x 1 needs 4
    // + 1 = 5. The 65535 x 65535 header asks for 4294836225 cells, more than a signed 32-bit
    // product can hold, and must be refused rather than wrap to a small size.
    const Case cases[] = {
        {"3 x 3 in 9 bytes", kThreeByThree, true},
        {"a tenth byte", longer, false},
        {"a cell byte missing", shorter, false},
        {"no full header", {3, 0, 3}, false},
        {"no cells", {0, 0, 7, 0}, false},
        {"65535 x 65535 claimed", {0xFF, 0xFF, 0xFF, 0xFF, 0}, false},
        {"1 x 1 in one byte", {1, 0, 1, 0, 0x0A}, true},
    };
    for (const Case& c : cases) {
        DistrictBitmap bitmap;
        EXPECT_EQ(bitmap.Read(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
        // A refused read must leave a fresh bitmap unloaded, so both answers are held to the same
        // flag.
        EXPECT_EQ(bitmap.IsLoaded(), c.ok) << c.what;
    }
}

TEST(DistrictBitmap, ReadsNibblesLowFirstAndHoldsCellsToItsOwnSize) {
    DistrictBitmap bitmap;
    ASSERT_TRUE(bitmap.Read(kThreeByThree.data(), kThreeByThree.size()));
    // Cell 4 is byte 2's low nibble, cell 5 its high one.
    EXPECT_EQ(bitmap.Cell(1, 1), 5);
    EXPECT_EQ(bitmap.Cell(2, 1), 6);
    EXPECT_EQ(bitmap.Cell(0, 0), 1);
    EXPECT_EQ(bitmap.Cell(2, 2), 15);
    // Columns and rows outside the bitmap are held to its edge: (99, 99) reads cell (2, 2), and
    // (-5, 1) reads column 0 of row 1, which is index 3, the high nibble of 0x43.
    EXPECT_EQ(bitmap.Cell(99, 99), 15);
    EXPECT_EQ(bitmap.Cell(-5, 1), 4);

    // The writer agrees with the bytes typed by hand.
    EXPECT_EQ(sound_writer::WriteDistrictBitmap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 15}), kThreeByThree);

    // A second bitmap of another size keeps its own: a 1 x 2 one.
    const std::vector<uint8_t> tall = {1, 0, 2, 0, 0xF3};
    DistrictBitmap other;
    ASSERT_TRUE(other.Read(tall.data(), tall.size()));
    // Column 2 is held to this bitmap's single column, so row 1 answers the high nibble of 0xF3.
    // With the first bitmap's width of 3 the index would be 5, past the data.
    EXPECT_EQ(other.Cell(2, 1), 15);
    EXPECT_EQ(bitmap.Width(), 3);
}

TEST(DistrictBitmap, MapsTheCityOntoItsCells) {
    struct Case {
        float x;
        float y;
        int32_t column;
        int32_t row;
    };
    // A 24 x 16 bitmap: one column is about 9500 cm of x, one row about
    // 23075 cm of y downwards.
    const Case cases[] = {
        {-108008.0f, 194546.0f, 0, 0},
        {-200000.0f, 300000.0f, 0, 0},
        {-108008.0f + 9600.0f, 194546.0f - 23100.0f, 1, 1},
        {200000.0f, -200000.0f, 32, 17},
    };
    // Before the map's start both results are held to 0, but beyond its far end they run on:
    // (200000 + 108008) / 9500 is about 32.4, hence column 32 for a bitmap of 24. Whoever indexes
    // with the result must hold it to the bitmap's size first.
    for (const Case& c : cases) {
        int32_t column = -1;
        int32_t row = -1;
        DistrictCellOf(c.x, c.y, 24, 16, &column, &row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
    // Two marked cells in opposite corners, (23, 0) and (0, 15), show that column and row are held
    // to the edge separately. The comparisons are exact, so the weight has to be the nibble times
    // this very constant; a full nibble of 15 gives about 1.
    std::vector<uint8_t> cells(24 * 16, 0);
    cells[23] = 15;
    cells[24 * 15] = 8;
    const std::vector<uint8_t> bytes = sound_writer::WriteDistrictBitmap(24, 16, cells);
    DistrictBitmap bitmap;
    ASSERT_TRUE(bitmap.Read(bytes.data(), bytes.size()));
    // x = 200000 cm reads the last column.
    EXPECT_EQ(bitmap.WeightAt(200000.0f, 194546.0f), 15 * 0.06666667f);
    EXPECT_EQ(bitmap.WeightAt(-108008.0f, -1e9f), 8 * 0.06666667f);
    EXPECT_EQ(bitmap.WeightAt(0.0f, 0.0f), 0.0f);
    // A position far outside single precision's integers reads an edge cell.
    EXPECT_EQ(bitmap.WeightAt(3e38f, 194546.0f), 15 * 0.06666667f);
}

TEST(DistrictBitmap, LoadsTheDemoDistrictsFromTheSoundArchive) {
    sonmo::FileSystemInterface* files = sonmo::SonmoNewFileSystem();
    ASSERT_NE(files, nullptr);
    ASSERT_GE(files->AddArchive(KQ_DEMO_AUDIO_BIN, false, true, true), 0);
    // The names stand in the order of the district enum, because the checks below pick bitmaps by
    // its values.
    const char* names[EDistrictCount] = {"bmDowntown.out", "bmBeach.out", "bmPark.out",
                                         "bmPier.out", "bmPlaza.out"};
    DistrictBitmap bitmaps[EDistrictCount];
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        ASSERT_TRUE(bitmaps[d].Load(files, names[d])) << names[d];
        EXPECT_EQ(bitmaps[d].Width(), 24);
        EXPECT_EQ(bitmaps[d].Height(), 16);
    }
    // The map's corners: the park top left, the plaza top right, the pier
    // bottom right, the bay bottom left; downtown in the middle.
    EXPECT_EQ(bitmaps[EPark].Cell(0, 0), 15);
    EXPECT_EQ(bitmaps[EPlaza].Cell(23, 0), 15);
    EXPECT_EQ(bitmaps[EPier].Cell(23, 15), 0);
    EXPECT_EQ(bitmaps[EPier].Cell(23, 14), 15);
    EXPECT_EQ(bitmaps[EDowntown].Cell(10, 5), 15);
    EXPECT_EQ(bitmaps[EBeach].Cell(0, 12), 15);
    // A nibble between the extremes: 8 gives a weight of about 0.53, so the beach has a soft edge
    // here.
    EXPECT_EQ(bitmaps[EBeach].Cell(0, 11), 8);
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        EXPECT_EQ(bitmaps[d].Cell(0, 15), 0) << names[d];
    }
    DistrictBitmap missing;
    EXPECT_FALSE(missing.Load(files, "bmNowhere.out"));
    // A file of the archive that is no bitmap is refused by its size.
    EXPECT_FALSE(missing.Load(files, "veld2_sonmo_sdd.xml"));
    sonmo::SonmoDeleteFileSystem();
}

TEST(DistrictBitmap, CompilerRefusesARaggedMap) {
    const std::string path = std::string(::testing::TempDir()) + "/ragged_districts.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The short row is the third line of the text, which is the number the message must carry.
    std::fputs("legend D downtown\nrow DDD\nrow DD\n", file);
    std::fclose(file);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(sound_writer::CompileDistrictBitmap(path, "downtown", &bytes, &error));
    EXPECT_NE(error.find(":3: a row must be as wide as the first"), std::string::npos) << error;
    EXPECT_FALSE(sound_writer::CompileDistrictBitmap(KQ_DEMO_DISTRICTS, "harbour", &bytes, &error));
    EXPECT_NE(error.find("no legend for the district 'harbour'"), std::string::npos) << error;
}

TEST(AmbienceSource, CompilesBothVersionsAndRefusesMisplacedStatements) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A null error marks a source that compiles. In v3.0.0 the ambience takes three numbers and
    // its sound four; v2.0.0 puts five on the ambience and one on the sound. A fourth ambience
    // number under v3.0.0 is therefore refused, as are a sound before its ambience and an ambience
    // before the version.
    const Case cases[] = {
        {"version v3.0.0\nambience a - 1 1 2\nsound s 0 2 10 20\n", nullptr},
        {"version v2.0.0\nambience a loop 0 1 2 100 200\nsound s 0.5\n", nullptr},
        {"version v3.0.0\nsound s 0 1 0 0\n", ":2: sound NAME EXTRADELAY WEIGHT"},
        {"ambience a - 1 1 2\n", ":1: ambience NAME"},
        {"version v4.0.0\n", ":1: version v2.0.0 or v3.0.0"},
        {"version v3.0.0\nambience a - 1 1 2 9\n", ":2: ambience NAME"},
        {"# nothing\n", "no version"},
    };
    const std::string path = std::string(::testing::TempDir()) + "/ambience.zwa.txt";
    for (const Case& c : cases) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
        std::vector<uint8_t> bytes;
        std::string error;
        const bool ok = sound_writer::CompileZwa(path, &bytes, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.text;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // The first source is the writer's pack of the same ambience.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(cases[0].text, file);
    std::fclose(file);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(sound_writer::CompileZwa(path, &bytes, &error));
    // The same values in source order: the dash leaves the loop sound unset, 1 is the history
    // size, 1 and 2 are the delays, and the sound carries 0, 2, 10 and 20.
    sound_writer::ZwaAmbience a;
    a.name = "a";
    a.historySize = 1;
    a.minDelay = 1.0f;
    a.maxDelay = 2.0f;
    a.sounds = {{"s", 0.0f, 2.0f, 10.0f, 20.0f}};
    EXPECT_EQ(bytes, sound_writer::WriteZwa("v3.0.0", {a}));
}

TEST(AltitudeCurve, GroundFallsAndSkyRisesThroughTheEdges) {
    const AltitudeCurve curve{false, 1.0f, 0.0f, 10.0f, 30.0f};
    struct Case {
        float height;
        float ground;
        float sky;
    };
    // Between the edges the two kinds mirror each other: at 20, halfway from 10 to 30, both give
    // 0.5. Outside the edges the end values hold.
    const Case cases[] = {
        {5.0f, 1.0f, 0.0f},  {10.0f, 1.0f, 0.0f}, {20.0f, 0.5f, 0.5f},
        {30.0f, 0.0f, 1.0f}, {40.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(EvaluateAltitudeCurve(curve, EAltitudeKind::Ground, c.height), c.ground, 1e-5f)
            << c.height;
        EXPECT_NEAR(EvaluateAltitudeCurve(curve, EAltitudeKind::Sky, c.height), c.sky, 1e-5f)
            << c.height;
    }
    // With edges only 0.005 apart a slope would divide by almost nothing. The mean of the two
    // volumes, (0.8 + 0.2) / 2 = 0.5, answers for both kinds instead, even at heights well outside
    // the edges.
    const AltitudeCurve flat{false, 0.8f, 0.2f, 15.0f, 15.005f};
    EXPECT_FLOAT_EQ(EvaluateAltitudeCurve(flat, EAltitudeKind::Ground, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(EvaluateAltitudeCurve(flat, EAltitudeKind::Sky, 99.0f), 0.5f);
    // The mute flag wins over both volumes of 1.
    const AltitudeCurve muted{true, 1.0f, 1.0f, 0.0f, 10.0f};
    EXPECT_EQ(EvaluateAltitudeCurve(muted, EAltitudeKind::Ground, 0.0f), 0.0f);
}

}  // namespace
