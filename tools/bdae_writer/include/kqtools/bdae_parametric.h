// Parametric-controller records of a binary scene file: 16-byte controller
// records (0 pointer to the name, 8 u32 type, 12 rel to the type's data)
// written one after the other, each followed later by its type data and the
// tables that data reaches. The layouts of the type data are those the
// engine's parametric controllers read (see
// engine/collada/include/vertix/collada/parametric_controller.h).
//
// An animation-set entry refers to its set's records (controller count at
// entry +44, rel at +48; writeAnimationSets in bdae_animation_sets.h writes
// them through this); standalone records are reached through the position
// answered below.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

struct BdaeBlendKey {
    uint32_t clip = 0;
    float position = 0.f;
};

// A segment between two keys of a one-dimensional space; `first` after
// `second` wraps around the end of the axis.
struct BdaeBlendSegment {
    uint16_t first = 0;
    uint16_t second = 0;
    float reciprocalLength = 0.f;
};

// A cell of a grid: the start and count of its run in the cell's list.
// One-dimensional cells store both as u16, face and tetrahedron cells as u32.
struct BdaeBlendCell {
    uint32_t start = 0;
    uint32_t count = 0;
};

// Barycentric weights over a face's normalised plane: weight j =
// constant[j] + x * dx[j] + y * dy[j].
struct BdaeBlendTriangle {
    uint32_t info = 0;
    std::array<float, 3> constant{};
    std::array<float, 3> dx{};
    std::array<float, 3> dy{};
};

struct BdaeBlendFace {
    int32_t columns = 0;
    int32_t rows = 0;
    std::array<float, 2> origin{};
    std::array<float, 2> extent{1.f, 1.f};
    std::array<float, 2> cellSize{1.f, 1.f};
    std::vector<BdaeBlendTriangle> triangles;
    std::vector<BdaeBlendCell> cells;
    std::vector<uint16_t> triangleList;
};

struct BdaeBlendTriangleInfo {
    uint32_t clipSet = 0;
    uint32_t vertexSet = 0;
    std::array<int32_t, 3> corners{};
};

struct BdaeBlendBorderEdge {
    int32_t triangle = 0;
    int32_t first = 0;
    int32_t second = 1;
};

// Weights j = rows[0][j] + x rows[1][j] + y rows[2][j] + z rows[3][j].
struct BdaeBlendTetrahedron {
    uint32_t clipSet = 0;
    uint32_t vertexSet = 0;
    std::array<std::array<float, 4>, 4> rows{};
};

struct BdaeParametricController {
    std::string name;
    uint32_t type = 0;
    // False: the record's data offset is 0.
    bool hasData = true;
    // Type 0: the axis (three floats); types 1 and 5: the reference
    // direction, then the axis (six floats); type 2: the plane's axes a, then
    // b (six floats). Empty: no frame offset.
    std::vector<float> frame;

    // One-dimensional spaces (types 0 and 1).
    std::vector<BdaeBlendKey> keys;
    std::vector<BdaeBlendSegment> segments;
    std::vector<BdaeBlendCell> segmentCells;
    std::vector<uint16_t> segmentList;

    // Triangle spaces (types 2 and 3). Type 2: `directions` holds the sample
    // points the triangle infos' corners name.
    std::vector<std::array<float, 3>> directions;
    std::vector<std::array<float, 3>> triangleWeightVectors;
    std::vector<std::array<uint32_t, 3>> triangleClipSets;
    std::vector<std::array<uint32_t, 3>> triangleVertexSets;
    std::vector<BdaeBlendTriangleInfo> triangleInfos;
    std::vector<BdaeBlendBorderEdge> borderEdges;
    // Octant grids tried (faces read); -1 = the number of faces.
    int32_t gridCount = -1;
    std::vector<BdaeBlendFace> faces;

    // Tetrahedral spaces (types 4 and 5).
    std::vector<std::array<uint32_t, 4>> tetrahedronClipSets;
    std::vector<std::array<float, 4>> tetrahedronWeightVectors;
    std::vector<std::array<uint32_t, 4>> tetrahedronVertexSets;
    std::array<int32_t, 3> gridSize{};
    std::array<float, 3> origin{};
    std::array<float, 3> extent{1.f, 1.f, 1.f};
    std::array<float, 3> cellSize{1.f, 1.f, 1.f};
    std::vector<BdaeBlendTetrahedron> tetrahedra;
    std::vector<BdaeBlendCell> tetrahedronCells;
    std::vector<uint16_t> tetrahedronList;
};

// The triangle whose weights are 1 at corner j (points in the face's
// normalised plane) and 0 at the others; false for a degenerate triangle.
bool bdaeBlendTriangle(uint32_t info, const std::array<std::array<float, 2>, 3>& corners,
                       BdaeBlendTriangle& out);
// The same for a tetrahedron of four points in the normalised space.
bool bdaeBlendTetrahedron(uint32_t clipSet, uint32_t vertexSet,
                          const std::array<std::array<float, 3>, 4>& corners,
                          BdaeBlendTetrahedron& out);

// Writes the controller records (contiguous, 8-aligned) and their data.
// Answers the position of the first record in the records section (see
// kBdaeRecordsFromRoot in bdae_animation_sets.h); `first` receives its label.
uint32_t writeParametricControllers(BdaeSceneWriter& writer,
                                    const std::vector<BdaeParametricController>& controllers,
                                    BdaeBuilder::Label* first = nullptr);

}  // namespace kqtools
