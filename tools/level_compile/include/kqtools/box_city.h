// The readable source of a streamed box city and the geometry built from it.
// A city is a grid of blocks; each block is a tower of boxes shown at two or
// three levels of detail, level 0 the finest.
//
// Source syntax, one statement per line, '#' starts a comment:
//   level NAME                       the level name (archive NAME.zip)
//   grid COLUMNS ROWS PITCH          block grid; block (c, r) is centred at
//                                    ((c + 0.5) * PITCH, (r + 0.5) * PITCH)
//   lod_ranges R0 [R1]               distances at which a block drops a level
//   block COL ROW WIDTH DEPTH HEIGHT LEVELS RRGGBB
//                                    LEVELS is 2 or 3
//   cell SIZE                        size of a streaming cell (world units)
//   prop X Y Z WIDTH DEPTH HEIGHT RRGGBB
//                                    a free box centred at (X, Y) from Z up
//                                    (rails, hurdles, car-sized boxes, roof
//                                    edges); it is drawn and collides with
//                                    the block of its grid cell, which must
//                                    exist, at every level of detail
//   ground RRGGBB                    each block's batches also draw the
//                                    ground of its grid cell at height 0,
//                                    so that the sun's shadows have a floor
//                                    to fall on; it does not collide (the
//                                    level's collision has its own ground)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct BoxCityBlock {
    int32_t column = 0;
    int32_t row = 0;
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    int32_t levels = 2;
    uint32_t colour = 0xFFFFFFu;  // 0xRRGGBB
    int32_t line = 0;             // source line, for messages
};

struct BoxCityProp {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    uint32_t colour = 0xFFFFFFu;
    int32_t line = 0;
};

struct BoxCity {
    std::string level = "level_01";
    int32_t columns = 0;
    int32_t rows = 0;
    float pitch = 0.0f;
    float cellSize = 0.0f;
    std::vector<float> lodRanges;
    std::vector<BoxCityBlock> blocks;
    std::vector<BoxCityProp> props;
    bool hasGround = false;
    uint32_t groundColour = 0u;  // 0xRRGGBB
};

// A vertex as the city's batches store it: position, normal and colour
// (0xAABBGGRR, bytes in R, G, B, A order in memory).
struct BoxVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
};

struct BoxMesh {
    std::vector<BoxVertex> vertices;
    std::vector<uint16_t> indices;  // triangles
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
};

// Parses a source text. False (with `error` naming the line) on an unknown
// statement, a malformed number, a block outside the grid or twice in one
// place, a level count other than 2 or 3, or a missing grid.
bool ParseBoxCity(const std::string& text, BoxCity& city, std::string* error);
bool LoadBoxCity(const std::string& path, BoxCity& city, std::string* error);

// The block's centre in the plane.
void BlockCentre(const BoxCity& city, const BoxCityBlock& block, float& x, float& y);
// The geometry of one level of detail of a block, in world coordinates:
// level 0 a stepped tower of three boxes with a roof box, level 1 one box of
// the full height, level 2 a low slab. Coarser levels are tinted darker so a
// picture tells them apart.
// With `ground` (and a ground statement) the mesh ends with the upward
// quad of the block's grid cell at height 0.
BoxMesh BuildBlockMesh(const BoxCity& city, const BoxCityBlock& block, int32_t level,
                       bool ground = false);
// The grid cells no block stands in (an open square), row by row: each
// (column, row).
std::vector<std::array<int32_t, 2>> EmptyCells(const BoxCity& city);
// The ground of an empty cell: its upward quad at height 0 with a ground
// statement, nothing without.
BoxMesh BuildCellGroundMesh(const BoxCity& city, int32_t column, int32_t row);

}  // namespace kqtools
