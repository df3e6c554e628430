// Trimming outline files written by our outline writer from readable sources
// in sheet coordinates and read back by the billboard renderer's reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/outline_writer.h"
#include "vertix/particles/particle_billboard_renderer.h"

using namespace vertix::particles;

namespace {

std::string readContent(const char* name) {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/particles/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

SParticleOutlineFile roundTrip(const kqtools::OutlineSheet& sheet) {
    const std::vector<uint8_t> bytes = kqtools::writeOutlineFile(sheet);
    SParticleOutlineFile file;
    EXPECT_TRUE(parseParticleOutlines(bytes.data(), bytes.size(), file));
    return file;
}

}  // namespace

TEST(OutlineWriter, TheDemoSparkOutlinesReadBackInTheirCellsFrames) {
    kqtools::OutlineSheet sheet;
    std::string error;
    ASSERT_TRUE(kqtools::parseOutlineSource(readContent("sparks.outline.txt"), sheet, &error))
        << error;
    ASSERT_EQ(sheet.records.size(), 2u);
    const SParticleOutlineFile file = roundTrip(sheet);
    EXPECT_EQ(file.columns, 4);
    EXPECT_EQ(file.rows, 2);
    // The trailing four-corner record is read first.
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].corners, 4);
    EXPECT_EQ(file.records[1].corners, 6);
    ASSERT_EQ(file.records[1].points.size(), 8u * 6 * 2);
    ASSERT_EQ(file.records[0].points.size(), 8u * 4 * 2);
    // Every cell holds the same hexagon and quad in its own frame, whatever
    // cell of the sheet it was written in.
    const float hexagon[12] = {-0.45f, 0.8f,  -0.9f, 0.0f, -0.45f, -0.8f,
                               0.45f,  -0.8f, 0.9f,  0.0f, 0.45f,  0.8f};
    const float quad[8] = {-0.85f, 0.85f, -0.85f, -0.85f, 0.85f, -0.85f, 0.85f, 0.85f};
    for (int cell = 0; cell < 8; ++cell) {
        SCOPED_TRACE(cell);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(file.records[1].points[size_t(cell * 12 + k)], hexagon[k], 1e-3f);
        }
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(file.records[0].points[size_t(cell * 8 + k)], quad[k], 1e-3f);
        }
    }
}

TEST(OutlineWriter, SheetPointsLandInTheirCellsFrame) {
    // Cell (1, 2) of a 4 x 2 sheet spans u 0.5..0.75 and v 0.5..1 (v down,
    // y up): its centre, corners and a point outside it, then the first
    // cell's corner.
    kqtools::OutlineSheet sheet;
    sheet.columns = 4;
    sheet.rows = 2;
    kqtools::OutlineRecord record;
    record.corners = 5;
    record.points.assign(8 * 5, {0.0f, 0.0f});
    const size_t cell = 1 * 4 + 2;
    const std::array<float, 2> points[5] = {
        {0.625f, 0.75f}, {0.5f, 0.5f}, {0.75f, 1.0f}, {0.875f, 0.5f}, {0.5f, 0.875f}};
    for (size_t k = 0; k < 5; ++k) {
        record.points[cell * 5 + k] = points[k];
    }
    record.points[0] = {0.0f, 0.0f};
    sheet.records.push_back(record);
    // A record short of points: the cells left get their centres.
    sheet.records.push_back({3, {{0.0f, 0.0f}}});
    const SParticleOutlineFile file = roundTrip(sheet);
    ASSERT_EQ(file.records.size(), 2u);
    const std::vector<float>& p = file.records[0].points;
    ASSERT_EQ(p.size(), 8u * 5 * 2);
    const float expected[10] = {0, 0, -1, 1, 1, -1, 2, 1, -1, -0.5f};
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(p[cell * 10 + k], expected[k]) << k;
    }
    EXPECT_FLOAT_EQ(p[0], -1.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    const std::vector<float>& shortRecord = file.records[1].points;
    ASSERT_EQ(shortRecord.size(), 8u * 3 * 2);
    EXPECT_FLOAT_EQ(shortRecord[0], -1.0f);
    EXPECT_FLOAT_EQ(shortRecord[1], 1.0f);
    for (size_t k = 2; k < shortRecord.size(); ++k) {
        EXPECT_FLOAT_EQ(shortRecord[k], 0.0f) << k;
    }
}

TEST(OutlineWriter, MalformedSourcesAreRefusedWithTheirLine) {
    const char* const bad[] = {
        "",
        "record 4\n",
        "grid 2 1\ncell 0 0 1 0 1 1\n",
        "grid 0 1\n",
        "grid 1.5 2\n",
        "grid 100 100\n",
        "grid 1 1\ngrid 1 1\n",
        "grid 1 1\nrecord 9\n",
        "grid 1 1\nrecord 3\ncell 0 0 1 0\n",
        "grid 1 1\nrecord 3\ncell 0 0 1 0 1 x\n",
        "grid 1 1\nrecord 3\ncell 0 0 1 0 1 1\ncell 0 0 1 0 1 1\n",
        "grid 2 1\nrecord 3\ncell 0 0 1 0 1 1\nrecord 3\n",
        "grid 2 1\nrecord 3\ncell 0 0 1 0 1 1\n",
        "grid 1 1\nsquare 3\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        kqtools::OutlineSheet sheet;
        std::string error;
        EXPECT_FALSE(kqtools::parseOutlineSource(text, sheet, &error));
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
    kqtools::OutlineSheet sheet;
    std::string error;
    EXPECT_TRUE(
        kqtools::parseOutlineSource("# empty sheet\ngrid 3 1 # columns rows\n", sheet, &error))
        << error;
    EXPECT_TRUE(sheet.records.empty());
}
