#include "character_course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::string kSource = KQ_SOURCE_DIR;
const std::string kGolden = KQ_SOURCE_DIR "/src/Modules/physics/tests/data/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 50 characters walk across the test block: the 30 riser is climbed, the
// 60 riser blocks, the ramp is walked up onto grass, the steep slope and
// the walls turn the walkers along them. The run is compared with its
// golden trace and picture (scripts/update_physics_golden writes them).
TEST(CharacterCourse, FiftyCharactersCrossTheTestBlock) {
    physics_course::Result result;
    std::string error;
    ASSERT_TRUE(physics_course::Run(kSource + "/content/demo/testblock.scene.xml",
                                    kSource + "/content/demo/settings", result, &error))
        << error;
    ASSERT_EQ(result.tracks.size(), size_t(physics_course::kCharacters));
    for (size_t k = 0; k < result.tracks.size(); ++k) {
        const physics_course::Track& t = result.tracks[k];
        float maxX = -1e9f;
        for (const auto& p : t.positions)
            maxX = std::max(maxX, p[0]);
        const auto& end = t.positions.back();
        switch (t.lane) {
            case 0:  // riser 30: stepped onto, stood on its top
                EXPECT_GE(t.stepUps, 1) << k;
                EXPECT_NEAR(t.maxZ, 30 + 40 + 1, 1.5f) << k;
                break;
            case 1:  // riser 60: blocked in front of it
                EXPECT_EQ(t.stepUps, 0) << k;
                EXPECT_LT(maxX, 0.0f) << k;
                EXPECT_LT(t.maxZ, 45.0f) << k;
                break;
            case 2:  // 40 degree ramp: walked up, on grass
                EXPECT_GT(t.maxZ, 150.0f) << k;
                EXPECT_NE(std::find(t.groundMaterials.begin(), t.groundMaterials.end(), 2),
                          t.groundMaterials.end())
                    << k;
                break;
            case 3:  // 50 degree slope: slid along, its face reported
                EXPECT_GT(t.sideHits, 0) << k;
                break;
            case 4:  // the wall corner: slid along the wall into the corner
                EXPECT_GT(t.sideHits, 0) << k;
                EXPECT_LT(end[1], 690.0f - 15.0f + 1.0f) << k;
                EXPECT_GT(end[0], 500.0f) << k;
                break;
        }
        EXPECT_GT(end[2], 39.0f) << k << ": fell through";
        EXPECT_NE(std::find(t.groundMaterials.begin(), t.groundMaterials.end(), 1),
                  t.groundMaterials.end())
            << k << ": stood on concrete";
    }

    const std::string golden = ReadText(kGolden + "course.trace.txt");
    EXPECT_EQ(result.trace, golden) << "the run differs from its golden trace";

    platform::Image expected;
    ASSERT_TRUE(platform::ReadPng(kGolden + "course.png", expected));
    ASSERT_EQ(expected.width, result.picture.width);
    ASSERT_EQ(expected.height, result.picture.height);
    size_t off = 0;
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
        off += std::abs(int(expected.rgba[i]) - int(result.picture.rgba[i])) > 8 ? 1 : 0;
    }
    EXPECT_LE(off, expected.rgba.size() / 200) << "the tracks differ from the golden picture";
}

}  // namespace
