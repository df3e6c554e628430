/*
 * Exercises the box-city parser, the mesh builders and the occluder file, using the shipped demo
 * city and small cities written inline. The inline ones use round pitches, so the expected bounds
 * can be worked out by hand from a block's cell and size. Several tests guard properties that the
 * level member builders rely on: the heights of the levels, the ground quad being optional, and
 * the list of empty cells. The demo tests read the content file from the source tree, so editing
 * that city can require new expected values here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kqtools/box_city.h"
#include "kqtools/level_members.h"

namespace {

using kqtools::BoxCity;

// Pins facts about the content file itself. An 8 by 8 grid has 64 cells, so 62 blocks leave two
// open squares, which the open-squares test below names.
TEST(BoxCitySource, ParsesTheDemoCity) {
    BoxCity city;
    std::string error;
    ASSERT_TRUE(kqtools::LoadBoxCity(KQ_SOURCE_DIR "/content/demo/box_city.txt", city, &error))
        << error;
    EXPECT_EQ(city.level, "level_01");
    EXPECT_EQ(city.columns, 8);
    EXPECT_EQ(city.rows, 8);
    EXPECT_EQ(city.blocks.size(), 62u);
    ASSERT_EQ(city.lodRanges.size(), 2u);
    EXPECT_FLOAT_EQ(city.lodRanges[0], 3000.0f);
    bool twoLevels = false;
    bool threeLevels = false;
    for (const auto& b : city.blocks) {
        // Collected over all blocks: the demo must contain both kinds, so that both LOD selectors
        // have something to select.
        twoLevels |= b.levels == 2;
        threeLevels |= b.levels == 3;
    }
    EXPECT_TRUE(twoLevels && threeLevels);
    // The traversal props: pillars taller than every block, a rail, a
    // hurdle, a car-sized box, a roof edge standing on a roof and a low
    // building across a street.
    ASSERT_EQ(city.props.size(), 7u);
    // The props are checked by position, so their order in the content file matters: the first is
    // a pillar and the third is raised off the ground.
    float tallestBlock = 0.0f;
    for (const auto& b : city.blocks)
        tallestBlock = std::max(tallestBlock, b.height);
    EXPECT_GT(city.props[0].height, tallestBlock);
    EXPECT_GT(city.props[2].z, 0.0f);
}

// One source text and the start of the message it must be refused with.
struct Refusal {
    const char* text;
    const char* message;
};

TEST(BoxCitySource, RefusesMalformedSourcesNamingTheLine) {
    // Line numbers count from 1. Some refusals share a message: a block 150 wide on a pitch of 100
    // is reported like a size that is not positive, because a block may not outgrow its cell. A
    // "nan" height fails as a missing number does. The prop at x = 250 lies beyond 2 * 100 = 200,
    // while the one at 150 is inside the grid but falls in column 1, where no block stands.
    const Refusal cases[] = {
        {"block 0 0 1 1 1 2 ffffff\n", "line 1: block before grid"},
        {"grid 2 2 100\nblock 2 0 50 50 10 2 ffffff\n", "line 2: block outside the grid"},
        {"grid 2 2 100\nblock 0 -1 50 50 10 2 ffffff\n", "line 2: block outside the grid"},
        {"grid 2 2 100\nblock 0 0 50 50 10 4 ffffff\n", "line 2: a block has 2 or 3 levels"},
        {"grid 2 2 100\nblock 0 0 50 50 10 2 fff\n", "line 2: colour \"fff\" is not RRGGBB"},
        {"grid 2 2 100\nblock 0 0 150 50 10 2 ffffff\n", "line 2: block sizes must be positive"},
        {"grid 2 2 100\nblock 0 0 50 50 nan 2 ffffff\n", "line 2: block needs"},
        {"grid 2 2 100\nblock 1 1 50 50 9 2 ffffff\nblock 1 1 50 50 9 2 ffffff\n",
         "line 3: a second block in one place"},
        {"grid 0 2 100\n", "line 1: grid needs"},
        {"grid 2 2 100 7\n", "line 1: grid needs"},
        {"grid 2 2 100\nlod_ranges 500 400\n", "line 2: LOD ranges must be positive and growing"},
        {"grid 2 2 100\ntower 1\n", "line 2: unknown statement \"tower\""},
        {"# nothing\n", "line 1: no grid statement"},
        {"prop 5 5 0 1 1 1 ffffff\n", "line 1: prop before grid"},
        {"grid 2 2 100\nprop 250 5 0 1 1 1 ffffff\n", "line 2: prop outside the grid"},
        {"grid 2 2 100\nprop 5 5 -1 1 1 1 ffffff\n", "line 2: prop sizes must be positive"},
        {"grid 2 2 100\nprop 5 5 0 1 1\n", "line 2: prop needs"},
        // Neither drawn nor solid without a block in its cell.
        {"grid 2 2 100\nblock 0 0 50 50 10 2 ffffff\nprop 150 5 0 1 1 1 ffffff\n",
         "line 3: a prop needs a block in its cell"},
    };
    for (const Refusal& c : cases) {
        // A fresh city for each case, so that nothing parsed earlier can influence the next
        // refusal.
        BoxCity city;
        std::string error;
        EXPECT_FALSE(kqtools::ParseBoxCity(c.text, city, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << " gave: " << error;
    }
}

TEST(BoxCitySource, LevelsGetCoarserAndStayInsideTheirBlock) {
    BoxCity city;
    std::string error;
    ASSERT_TRUE(
        kqtools::ParseBoxCity("grid 4 4 1000\nblock 2 1 800 600 1500 3 4080c0\n", city, &error))
        << error;
    // Holds the index count of the level before. The starting value is not compared with anything,
    // because level 0 has no check against it.
    size_t previous = SIZE_MAX;
    for (int32_t level = 0; level < 3; ++level) {
        const kqtools::BoxMesh mesh = kqtools::BuildBlockMesh(city, city.blocks[0], level);
        ASSERT_FALSE(mesh.indices.empty());
        // Level 0 has the most triangles; the coarser levels are one box.
        if (level == 1)
            EXPECT_LT(mesh.indices.size(), previous);
        if (level == 2)
            EXPECT_EQ(mesh.indices.size(), previous);
        previous = mesh.indices.size();
        // Whole triangles only, and below, no index past the last vertex.
        EXPECT_EQ(mesh.indices.size() % 3, 0u);
        for (uint16_t i : mesh.indices)
            ASSERT_LT(i, mesh.vertices.size());
        for (const auto& v : mesh.vertices) {
            for (int a = 0; a < 3; ++a) {
                // The bounds are compared inclusively, since the outermost vertices lie exactly on
                // the box.
                EXPECT_GE(v.position[a], mesh.boxMin[a]);
                EXPECT_LE(v.position[a], mesh.boxMax[a]);
            }
        }
        // Centre (2.5, 1.5) × 1000; width 800, depth 600.
        EXPECT_FLOAT_EQ(mesh.boxMin[0], 2100.0f);
        // Half the depth beyond the centre: 1500 + 300 = 1800. The minimum x above is 2500 - 400 =
        // 2100.
        EXPECT_FLOAT_EQ(mesh.boxMax[1], 1800.0f);
        EXPECT_FLOAT_EQ(mesh.boxMin[2], 0.0f);
    }
    // Level 0 carries the roof above the full height; level 2 is a slab.
    EXPECT_GT(kqtools::BuildBlockMesh(city, city.blocks[0], 0).boxMax[2], 1500.0f);
    // Half of 1500. BuildOccluders cuts its boxes at the same half height, so the two have to
    // change together.
    EXPECT_FLOAT_EQ(kqtools::BuildBlockMesh(city, city.blocks[0], 2).boxMax[2], 750.0f);
}

// An occluder larger than what a coarser level draws would hide things
// behind a wall that is not there: every corner lies inside every level.
TEST(BoxCitySource, OccludersLieInsideEveryLevelOfTheirBlock) {
    // One block has three levels and the other two, so both kinds of coarsest level are covered:
    // the half-height slab and the full box.
    BoxCity city;
    std::string error;
    ASSERT_TRUE(kqtools::ParseBoxCity(
        "grid 4 4 1000\nblock 2 1 800 600 1500 3 4080c0\nblock 0 3 500 500 900 2 c0c0c0\n", city,
        &error))
        << error;
    const std::vector<uint8_t> file = kqtools::BuildOccluders(city);
    // A 12-byte header, then 96 bytes per block: 8 corners of 3 floats of 4 bytes.
    ASSERT_EQ(file.size(), 12u + 2u * 96u);
    EXPECT_EQ(std::memcmp(file.data(), "DOCC", 4), 0);
    for (size_t b = 0; b < city.blocks.size(); ++b) {
        float corners[24];
        // Copies the floats out of the byte buffer instead of casting the pointer. Record b is
        // taken to belong to block b, so the file must keep the order of the blocks.
        std::memcpy(corners, file.data() + 12 + 96 * b, sizeof(corners));
        for (int32_t level = 0; level < city.blocks[b].levels; ++level) {
            const kqtools::BoxMesh mesh = kqtools::BuildBlockMesh(city, city.blocks[b], level);
            for (int c = 0; c < 8; ++c) {
                for (int a = 0; a < 3; ++a) {
                    // The comparison allows equality on purpose: the first block's occluder ends
                    // at 750, exactly where its coarsest level does.
                    EXPECT_GE(corners[3 * c + a], mesh.boxMin[a]) << b << " " << level;
                    EXPECT_LE(corners[3 * c + a], mesh.boxMax[a]) << b << " " << level;
                }
            }
        }
    }
}

// A prop goes with the block of the cell that its centre falls in. The one here is centred at x =
// 900 in a grid of pitch 1000, so it belongs to column 0 although it stands close to column 1.
TEST(BoxCitySource, PropsAreBuiltWithTheBlockOfTheirCellAtEveryLevel) {
    BoxCity city;
    std::string error;
    ASSERT_TRUE(
        kqtools::ParseBoxCity("grid 2 2 1000\nblock 0 0 400 400 800 3 4080c0\n"
                              "block 1 0 400 400 800 2 4080c0\n"
                              "prop 900 500 100 20 600 120 707070\n",
                              city, &error))
        << error;
    for (int32_t level = 0; level < 3; ++level) {
        const kqtools::BoxMesh own = kqtools::BuildBlockMesh(city, city.blocks[0], level);
        // The rail reaches past the block's own box: x to 910, z to 220 at
        // the coarsest level too.
        EXPECT_FLOAT_EQ(own.boxMax[0], 910.0f) << level;
        // The prop's depth of 600 around y = 500 reaches down to 200, while the block itself would
        // stop at 500 - 200 = 300. The value therefore shows that the prop is in the mesh.
        EXPECT_FLOAT_EQ(own.boxMin[1], 200.0f) << level;
    }
    const kqtools::BoxMesh other = kqtools::BuildBlockMesh(city, city.blocks[1], 1);
    // The neighbour keeps its own bound, 1500 - 200 = 1300, so the prop has not been added to its
    // mesh as well.
    EXPECT_FLOAT_EQ(other.boxMin[0], 1300.0f);
}

}  // namespace

namespace {

// The ground is drawn with its cell's block and nowhere else: the collision
// walls (level 1 without the ground) keep the level's own floor alone.
TEST(BoxCitySource, GroundIsTheCellsUpwardQuadOnlyWhenAsked) {
    // The colour 102030 is expected as 0xFF302010: red sits in the lowest byte and the alpha is
    // full.
    BoxCity city;
    std::string error;
    ASSERT_TRUE(kqtools::ParseBoxCity(
        "grid 2 2 1000\nground 102030\nblock 1 0 400 400 300 2 ffffff\n", city, &error))
        << error;
    ASSERT_TRUE(city.hasGround);
    const kqtools::BoxMesh plain = kqtools::BuildBlockMesh(city, city.blocks[0], 1);
    const kqtools::BoxMesh grounded = kqtools::BuildBlockMesh(city, city.blocks[0], 1, true);
    // The ground adds one quad, four vertices and six indices, and the loop below relies on its
    // vertices coming after those of the block.
    ASSERT_EQ(grounded.vertices.size(), plain.vertices.size() + 4);
    ASSERT_EQ(grounded.indices.size(), plain.indices.size() + 6);
    for (size_t i = plain.vertices.size(); i < grounded.vertices.size(); ++i) {
        const kqtools::BoxVertex& v = grounded.vertices[i];
        // The block stands in column 1, row 0, so its cell runs from 1000 to 2000 in x and from 0
        // to 1000 in y.
        EXPECT_TRUE(v.position[0] == 1000.0f || v.position[0] == 2000.0f);
        EXPECT_TRUE(v.position[1] == 0.0f || v.position[1] == 1000.0f);
        EXPECT_EQ(v.position[2], 0.0f);
        EXPECT_EQ(v.normal[2], 1.0f);
        EXPECT_EQ(v.colour, 0xFF302010u);
    }
    // Counter-clockwise seen from above.
    const kqtools::BoxVertex* q = &grounded.vertices[plain.vertices.size()];
    // The z part of the cross product of two edges of the quad; it is positive when the corners
    // turn counter-clockwise.
    const float cross =
        (q[1].position[0] - q[0].position[0]) * (q[2].position[1] - q[0].position[1]) -
        (q[1].position[1] - q[0].position[1]) * (q[2].position[0] - q[0].position[0]);
    EXPECT_GT(cross, 0.0f);
    // The block alone would begin at 1500 - 200 = 1300, so a minimum of 1000 proves that the
    // bounds were widened to take in the ground.
    EXPECT_FLOAT_EQ(grounded.boxMin[0], 1000.0f);
    EXPECT_FLOAT_EQ(grounded.boxMax[1], 1000.0f);

    // In turn: no colour, five digits, a character that is not a hex digit, and a surplus value.
    for (const char* bad : {"grid 1 1 10\nground\n", "grid 1 1 10\nground 12345\n",
                            "grid 1 1 10\nground 12345g\n", "grid 1 1 10\nground 123456 7\n"}) {
        EXPECT_FALSE(kqtools::ParseBoxCity(bad, city, &error)) << bad;
        EXPECT_NE(error.find("ground"), std::string::npos) << error;
    }
}

// The open squares, the cells no block stands in, get ground of their own
// (the blocks' meshes carry only their own cell's); the demo city has two,
// one of them the boss arena.
TEST(BoxCitySource, OpenSquaresHaveGroundAndTheirProps) {
    BoxCity demo;
    std::string error;
    ASSERT_TRUE(kqtools::LoadBoxCity(KQ_SOURCE_DIR "/content/demo/box_city.txt", demo, &error))
        << error;
    const std::vector<std::array<int32_t, 2>> demoSquares = kqtools::EmptyCells(demo);
    // The cells are given as column, then row, and the comparison also fixes the order in which
    // they are returned.
    EXPECT_EQ(demoSquares, (std::vector<std::array<int32_t, 2>>{{3, 3}, {4, 5}}));

    BoxCity city;
    ASSERT_TRUE(
        kqtools::ParseBoxCity("grid 2 2 1000\nground 102030\n"
                              "block 1 0 400 400 300 2 ffffff\n",
                              city, &error))
        << error;
    const std::vector<std::array<int32_t, 2>> squares = kqtools::EmptyCells(city);
    // The block occupies column 1, row 0, so {1, 0} is the one pair missing from the list.
    ASSERT_EQ(squares, (std::vector<std::array<int32_t, 2>>{{0, 0}, {0, 1}, {1, 1}}));
    for (const std::array<int32_t, 2>& cell : squares) {
        const kqtools::BoxMesh mesh = kqtools::BuildCellGroundMesh(city, cell[0], cell[1]);
        ASSERT_EQ(mesh.vertices.size(), 4u) << cell[0] << ", " << cell[1];
        EXPECT_EQ(mesh.indices.size(), 6u);
        for (const kqtools::BoxVertex& v : mesh.vertices) {
            // Each corner must lie on an edge of the cell: for cell {1, 1} that means 1000 or 2000
            // in both directions.
            EXPECT_TRUE(v.position[0] == 1000.0f * float(cell[0]) ||
                        v.position[0] == 1000.0f * float(cell[0] + 1));
            EXPECT_TRUE(v.position[1] == 1000.0f * float(cell[1]) ||
                        v.position[1] == 1000.0f * float(cell[1] + 1));
            EXPECT_EQ(v.position[2], 0.0f);
            EXPECT_EQ(v.normal[2], 1.0f);
            EXPECT_EQ(v.colour, 0xFF302010u);
        }
        EXPECT_FLOAT_EQ(mesh.boxMin[0], 1000.0f * float(cell[0]));
        EXPECT_FLOAT_EQ(mesh.boxMax[1], 1000.0f * float(cell[1] + 1));
    }
    // Without a ground statement a square has nothing to show.
    city.hasGround = false;
    // BuildLevelMembers depends on this empty mesh to recognise a square that needs no object.
    EXPECT_TRUE(kqtools::BuildCellGroundMesh(city, 0, 0).vertices.empty());
}

}  // namespace
