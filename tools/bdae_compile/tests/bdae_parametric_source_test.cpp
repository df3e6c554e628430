#include "bdae_parametric_source.h"

#include <string>

#include <gtest/gtest.h>

namespace kqtools::source {
namespace {

bool parseParametricText(const std::string& text, BdaeParametricController& out,
                         std::string& fault) {
    Element root;
    if (!readElementTree(text, root, fault)) {
        return false;
    }
    Reader reader("test.xml");
    const bool ok = parseParametricController(reader, root, out);
    fault = reader.error();
    return ok;
}

TEST(ParametricSource, ReadsSpacesAndDerivesBarycentricWeights) {
    BdaeParametricController c;
    std::string fault;
    ASSERT_TRUE(parseParametricText(R"(
        <parametric_controller id="aim" type="direction" grid_count="8">
          <direction>1 0 0</direction> <direction>0 1 0</direction> <direction>0 0 1</direction>
          <weight_vector>1 0 0</weight_vector>
          <clip_set>4 5 6</clip_set> <vertex_set>0 0 0</vertex_set>
          <triangle_info clip_set="0" vertex_set="0" corners="0 1 2"/>
          <border_edge triangle="0" first="2" second="0"/>
          <face columns="1" rows="2" origin="-1 -1" extent="2 2" cell_size="2 1">
            <triangle info="0" corners="0 0  1 0  0 1"/>
            <cell start="0" count="1"/> <cell start="0" count="0"/>
            <triangle_list>0</triangle_list>
          </face>
        </parametric_controller>)",
                                    c, fault))
        << fault;
    EXPECT_EQ(c.name, "aim");
    EXPECT_EQ(c.type, 3u);
    EXPECT_EQ(c.gridCount, 8);
    ASSERT_EQ(c.directions.size(), 3u);
    EXPECT_EQ(c.triangleClipSets[0], (std::array<uint32_t, 3>{4, 5, 6}));
    EXPECT_EQ(c.triangleInfos[0].corners, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(c.borderEdges[0].first, 2);
    ASSERT_EQ(c.faces.size(), 1u);
    const BdaeBlendFace& face = c.faces[0];
    EXPECT_EQ(face.rows, 2);
    EXPECT_EQ(face.cellSize[1], 1.f);
    ASSERT_EQ(face.triangles.size(), 1u);
    // Corners (0,0), (1,0), (0,1): w0 = 1 - x - y, w1 = x, w2 = y.
    const BdaeBlendTriangle& t = face.triangles[0];
    const float expected[3][3] = {{1, -1, -1}, {0, 1, 0}, {0, 0, 1}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(t.constant[j], expected[j][0], 1e-6f) << j;
        EXPECT_NEAR(t.dx[j], expected[j][1], 1e-6f) << j;
        EXPECT_NEAR(t.dy[j], expected[j][2], 1e-6f) << j;
    }
    EXPECT_EQ(face.cells.size(), 2u);

    BdaeParametricController cylinder;
    ASSERT_TRUE(parseParametricText(R"(
        <parametric_controller id="c" type="cylinder">
          <frame>1 0 0  0 0 1</frame>
          <grid size="2 1 1" origin="0 0 -1" extent="2 6.2831855 2" cell_size="1 6.2831855 2"/>
          <tetrahedron clip_set="0" vertex_set="0" corners="0 0 0  1 0 0  0 1 0  0 0 1"/>
          <clip_set>1 2 3 4</clip_set> <weight_vector>1 0 0 0</weight_vector>
          <cell start="0" count="1"/> <tetrahedron_list>0</tetrahedron_list>
        </parametric_controller>)",
                                    cylinder, fault))
        << fault;
    EXPECT_EQ(cylinder.frame.size(), 6u);
    EXPECT_EQ(cylinder.gridSize, (std::array<int32_t, 3>{2, 1, 1}));
    ASSERT_EQ(cylinder.tetrahedra.size(), 1u);
    EXPECT_NEAR(cylinder.tetrahedra[0].rows[1][1], 1.f, 1e-6f) << "x weighs corner 1";
    EXPECT_EQ(cylinder.tetrahedronClipSets.size(), 1u);
    EXPECT_EQ(cylinder.tetrahedronWeightVectors.size(), 1u);
}

TEST(ParametricSource, RefusesMalformedControllers) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {R"(<parametric_controller id="a" type="spiral"/>)", "type"},
        {R"(<parametric_controller id="a" type="axis"><frame>1 0 0 0</frame></parametric_controller>)",
         "frame holds 3 numbers"},
        {R"(<parametric_controller id="a" type="direction" grid_count="9"/>)", "at most 8"},
        {R"(<parametric_controller id="a" type="direction"><face columns="1" rows="1">
             <triangle info="0" corners="0 0 1 1 2 2"/></face></parametric_controller>)",
         "one line"},
        {R"(<parametric_controller id="a" type="tetrahedra"><tetrahedron clip_set="0"
             vertex_set="0" corners="0 0 0 1 0 0 0 1 0 1 1 0"/></parametric_controller>)",
         "one plane"},
        {R"(<parametric_controller id="a" type="direction">
             <triangle_info clip_set="0" vertex_set="0" corners="0 1.5 2"/></parametric_controller>)",
         "whole numbers"},
        {R"(<parametric_controller id="a" type="angle"><segment first="70000" second="0"
             reciprocal_length="1"/></parametric_controller>)",
         "16 bits"},
        {R"(<parametric_controller id="a" type="axis"><clip_set>1 2</clip_set></parametric_controller>)",
         "expected 3 numbers"},
        {R"(<parametric_controller id="a" type="axis"><knot/></parametric_controller>)", "knot"},
    };
    for (const Case& c : cases) {
        BdaeParametricController out;
        std::string fault;
        EXPECT_FALSE(parseParametricText(c.text, out, fault)) << c.text;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

}  // namespace
}  // namespace kqtools::source
