// The terrain on a real OpenGL ES 3.0 context, from height maps generated
// here as uncompressed TGA files in memory: the grid and its patches, the
// heights read from the pixels, the levels of detail chosen from the camera,
// crack-free stitching between patches of different levels, the baked
// transformation, and a golden picture of a generated landscape. The
// terrain's material is made here in code (colour by height).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/terrain_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

const std::string kTerrainDataFolder = VERTIX_SCENE_TEST_DATA;

// The colour follows the height: h runs from 0 at y = 0 to 1 at y = 60. In the golden picture
// heights lie between 7.5 and 57.5, so h stays between 0.125 and about 0.96.
constexpr const char* kTerrainVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying float h;\n"
    "void main() { h = Position.y / 60.0;\n"
    "  gl_Position = WorldViewProjectionMatrix * Position; }\n";
// Green does not fall below 0.3 for heights from 0 up, so no terrain pixel is black; the count of
// covered pixels in the landscape test relies on it.
constexpr const char* kTerrainFragment =
    "precision mediump float;\n"
    "varying float h;\n"
    "void main() { gl_FragColor = vec4(h, 0.3 + 0.6 * h, 1.0 - h, 1.0); }\n";

// An uncompressed 24-bit TGA, rows from the top, of width × height pixels
// whose colour (r, g, b) the function gives for (x, y).
std::vector<uint8_t> makeTga(int width, int height,
                             const std::function<video::SColor(int, int)>& pixel) {
    // The 18 bytes are the TGA header: type 2 is uncompressed true colour, width and height follow
    // as little-endian pairs (129 is 0x81, 0x00), then 24 bits per pixel, and 0x20 puts the first
    // row at the top. The pixels follow without row padding, so a 17 × 17 image takes 18 + 867 =
    // 885 bytes.
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(width & 0xFF);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height & 0xFF);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const video::SColor c = pixel(x, y);
            bytes.push_back(static_cast<uint8_t>(c.getBlue()));
            bytes.push_back(static_cast<uint8_t>(c.getGreen()));
            bytes.push_back(static_cast<uint8_t>(c.getRed()));
        }
    }
    return bytes;
}

// Rolling hills between grey 30 and 230.
video::SColor hills(int x, int y) {
    // The amplitudes add up to 100 around 130, which gives the range of 30 to 230 and keeps the
    // value inside a byte. All three channels are equal, so the luminance taken as height is the
    // grey value itself.
    const double v =
        130.0 + 60.0 * std::sin(x * 0.09) * std::cos(y * 0.07) + 40.0 * std::sin((x + y) * 0.031);
    const auto g = static_cast<uint32_t>(std::lround(v));
    return video::SColor(g, g, g, 255);
}

// SetUp prepares one material and a scene with a camera; terrain() loads a generated image into a
// node of that scene. frame() lets the node choose its levels and rebuild its index list, and
// patchIndices, onLine and checkSharedEdges then take that list apart to compare neighbouring
// patches.
class TerrainGL : public video::test::GLProgrammableFixture {
protected:
    TerrainGL() : GLProgrammableFixture("vertix-scene-terrain") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/terrain.vert", kTerrainVertex);
        writer.addSource("GLSL/terrain.frag", kTerrainFragment);
        addShaderVariant(writer, "terrain", "GLSL/terrain.vert", "GLSL/terrain.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("terrain");
        ASSERT_NE(shader, nullptr) << logger_->all();
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        video::buildPassBindings(technique.passes[0], {}, driver->getGlobalParameters());
        renderer_ =
            Ref<video::CMaterialRenderer>(new video::CMaterialRenderer({technique}, {}, nullptr));
        material_ = Ref<video::CMaterial>(new video::CMaterial(renderer_, 0));

        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
        camera_ = Ref<CCameraSceneNode>(new CCameraSceneNode(
            -1, core::vector3df(-20.0f, 120.0f, -20.0f), core::vector3df(64.0f, 40.0f, 64.0f)));
        camera_->setZFar(1000.0f);
        manager_->getRootSceneNode()->addChild(camera_.get());
        manager_->setCurrentCamera(camera_.get());
    }
    // Runs even when SetUp stopped early, hence the test for a driver. The driver may still hold
    // the material it drew with last, so that binding is dropped after the fixture's own
    // references and before the base class tears down.
    void TearDown() override {
        camera_ = nullptr;
        manager_ = nullptr;
        material_ = nullptr;
        renderer_ = nullptr;
        if (driver) {
            driver->releaseMaterialBinding();
        }
        GLProgrammableFixture::TearDown();
    }

    // A terrain in the scene, loaded from the TGA; factory settings unless
    // told otherwise.
    Ref<CTerrainSceneNode> terrain(const std::vector<uint8_t>& tga, int32_t maxLOD = 17,
                                   int32_t patchSize = 17,
                                   core::vector3df position = core::vector3df(0, 0, 0),
                                   core::vector3df scale = core::vector3df(1, 1, 1)) {
        // The file system is null, so a terrain made here can load only from a file handed to it,
        // not by name; the test that opens a map by name makes its own node.
        Ref<CTerrainSceneNode> t(new CTerrainSceneNode(nullptr, 3, 4, maxLOD, patchSize, position,
                                                       core::quaternion(0, 0, 0, 1), scale));
        manager_->getRootSceneNode()->addChild(t.get());
        Ref<io::IReadFile> file(new io::CMemoryReadFile(
            tga.data(), static_cast<int64_t>(tga.size()), "hills.tga", false));
        EXPECT_TRUE(t->loadHeightMap(file.get())) << logger_->all();
        // The material has to wait for the load, because its attribute map is made from the render
        // buffer's streams.
        t->getMesh()->setMaterial(0, material_,
                                  video::CMaterialVertexAttributeMap::allocate(
                                      renderer_, t->getRenderBuffer()->streams.get()));
        return t;
    }
    std::vector<uint32_t> frame() {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
        return screenshot();
    }
    // The patch (row, column) draws these indices: patches come in row-major
    // order, each with (calculated size / step)² cells of six indices.
    std::set<uint32_t> patchIndices(const CTerrainSceneNode& t, int32_t row, int32_t column) {
        // The list holds no marks between patches, so the offset is added up from the start. A
        // patch of 17 vertices has 16 cells a side: at level 0 that is 256 cells or 1536 indices,
        // at level 2 only 16 cells or 96. Stitching must therefore bend triangles to other
        // vertices and not leave them out, or the offsets would drift.
        const int32_t cps = t.getPatchSize() - 1;
        size_t offset = 0;
        for (int32_t r = 0; r < t.getPatchCount(); ++r) {
            for (int32_t c = 0; c < t.getPatchCount(); ++c) {
                const int32_t lod = t.getPatch(r, c)->currentLOD;
                // A negative level marks a patch that is not drawn; it has no indices in the list
                // and adds nothing to the offset.
                if (lod < 0) {
                    continue;
                }
                const size_t cells =
                    static_cast<size_t>(cps >> lod) * static_cast<size_t>(cps >> lod);
                if (r == row && c == column) {
                    const std::vector<uint32_t>& all = t.getIndices();
                    return std::set<uint32_t>(
                        all.begin() + static_cast<ptrdiff_t>(offset),
                        all.begin() + static_cast<ptrdiff_t>(offset + cells * 6));
                }
                offset += cells * 6;
            }
        }
        return {};
    }
    // Of the indices, those on the grid line (row `line`, any column in
    // [from, to]) or, with `vertical`, on column `line`.
    static std::vector<uint32_t> onLine(const std::set<uint32_t>& indices, int32_t size,
                                        bool vertical, int32_t line, int32_t from, int32_t to) {
        std::vector<uint32_t> out;
        for (uint32_t i : indices) {
            // Vertex numbers run along the rows: in a grid of 129, index 532 is row 4, column 16.
            // The answer keeps the ascending order of the set.
            const int32_t row = static_cast<int32_t>(i) / size;
            const int32_t column = static_cast<int32_t>(i) % size;
            const int32_t fixed = vertical ? column : row;
            const int32_t along = vertical ? row : column;
            if (fixed == line && along >= from && along <= to) {
                out.push_back(i);
            }
        }
        return out;
    }
    // Every pair of neighbouring drawn patches at different levels uses the
    // same vertices on its shared edge, so both draw the same edge heights.
    // Answers the number of such pairs.
    int checkSharedEdges(const CTerrainSceneNode& t) {
        const int32_t cps = t.getPatchSize() - 1;
        const int32_t n = t.getTerrainSize();
        int pairs = 0;
        for (int32_t r = 0; r < t.getPatchCount(); ++r) {
            for (int32_t c = 0; c < t.getPatchCount(); ++c) {
                const int32_t lod = t.getPatch(r, c)->currentLOD;
                if (lod < 0) {
                    continue;
                }
                const std::set<uint32_t> mine = patchIndices(t, r, c);
                // Below and to the right.
                for (int dir = 0; dir < 2; ++dir) {
                    const int32_t r2 = dir == 0 ? r + 1 : r;
                    const int32_t c2 = dir == 0 ? c : c + 1;
                    const CTerrainSceneNode::SPatch* other = t.getPatch(r2, c2);
                    if (other == nullptr || other->currentLOD < 0 || other->currentLOD == lod) {
                        continue;
                    }
                    ++pairs;
                    const std::set<uint32_t> theirs = patchIndices(t, r2, c2);
                    const bool vertical = dir == 1;
                    // The two patches share the vertices on this line. Between (0, 0) and (0, 1)
                    // with 16 cells a side it is column 16, from row 0 to row 16, both corners
                    // included.
                    const int32_t line = vertical ? (c + 1) * cps : (r + 1) * cps;
                    const int32_t from = vertical ? r * cps : c * cps;
                    const std::vector<uint32_t> a =
                        onLine(mine, n, vertical, line, from, from + cps);
                    const std::vector<uint32_t> b =
                        onLine(theirs, n, vertical, line, from, from + cps);
                    EXPECT_EQ(a, b) << "patches (" << r << "," << c << ") and (" << r2 << "," << c2
                                    << ") at levels " << lod << " and " << other->currentLOD;
                    // The coarser level's spacing along the edge.
                    const int32_t step = 1 << std::max(lod, other->currentLOD);
                    // Equal lists are not enough, as both sides could be wrong alike: each vertex
                    // must also lie on the coarser grid. Between levels 1 and 2 the step is 4.
                    for (uint32_t i : a) {
                        const int32_t along =
                            vertical ? static_cast<int32_t>(i) / n : static_cast<int32_t>(i) % n;
                        EXPECT_EQ((along - from) % step, 0) << i;
                    }
                }
            }
        }
        return pairs;
    }

    Ref<video::CMaterialRenderer> renderer_;
    Ref<video::CMaterial> material_;
    Ref<CSceneManager> manager_;
    Ref<CCameraSceneNode> camera_;
};

// A grid of 129 vertices has 128 cells a side, which 16-cell patches divide into 8. Neighbouring
// patches share their border vertices, so there are 129 × 129 = 16641 vertices and no duplicates,
// few enough for 16-bit indices.
TEST_F(TerrainGL, A129HeightMapMakesEightByEightPatchesOfSixteenBitIndices) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(129, 129, hills));
    EXPECT_EQ(t->getTerrainSize(), 129);
    EXPECT_EQ(t->getPatchCount(), 8);
    // The factory's 17 levels are capped for patches of 17 vertices.
    EXPECT_EQ(t->getMaxLODCount(), 4);
    // The thresholds are squares: 17, 34, 68 and 85 squared, that is 1, 2, 4 and 5 times the patch
    // size.
    EXPECT_EQ(t->getLODThresholds(), (std::vector<double>{289.0, 1156.0, 4624.0, 7225.0}));
    CMeshBuffer* render = t->getRenderBuffer();
    EXPECT_EQ(render->vertexCount, 16641u);
    EXPECT_EQ(render->indexType, video::EIT_16BIT);
    // This is the finest case: 64 patches of 256 cells of 6 indices are 98304, at 2 bytes each in
    // the buffer.
    EXPECT_EQ(render->indexCount, 98304u);
    EXPECT_EQ(render->indexBuffer->getSize(), 98304u * 2u);
    EXPECT_EQ(t->getMesh()->getBuffer(0)->vertexCount, 16641u);
    EXPECT_STREQ(t->getHeightMapFileName(), "hills.tga");
    EXPECT_NE(logger_->all().find("Generated terrain data (129x129) in"), std::string::npos);
    EXPECT_FLOAT_EQ(t->getBoundingBox().minEdge.x, 0.0f);
    EXPECT_FLOAT_EQ(t->getBoundingBox().maxEdge.z, 128.0f);
    // Neighbours: above, below, right, left.
    const CTerrainSceneNode::SPatch* corner = t->getPatch(0, 0);
    EXPECT_EQ(corner->neighbours[0], nullptr);
    EXPECT_EQ(corner->neighbours[1], t->getPatch(1, 0));
    EXPECT_EQ(corner->neighbours[2], t->getPatch(0, 1));
    EXPECT_EQ(corner->neighbours[3], nullptr);
    // Rows and columns run from 0 to 7; outside of that the answer is null, and checkSharedEdges
    // relies on this at the rim.
    EXPECT_EQ(t->getPatch(8, 0), nullptr);
    EXPECT_EQ(t->getMaterialCount(), 1u);
    EXPECT_EQ(t->getType(), kTypeTerrain);
    EXPECT_EQ(t->getObjectOfType(core::registerTypeName("CTerrainSceneNode")), t.get());
}

// Row r, column c of the grid reads pixel (16 - r, c): the image is transposed and mirrored on the
// way, and two marked pixels in opposite corners are enough to tell.
TEST_F(TerrainGL, HeightsComeFromTheLuminanceOfTheTransposedImage) {
    // Pixel (16, 0) white, pixel (0, 16) pure red, the rest black.
    Ref<CTerrainSceneNode> t = terrain(makeTga(17, 17, [](int x, int y) {
        if (x == 16 && y == 0) {
            return video::SColor(255, 255, 255, 255);
        }
        if (x == 0 && y == 16) {
            return video::SColor(255, 0, 0, 255);
        }
        return video::SColor(0, 0, 0, 255);
    }));
    const std::vector<core::vector3df>& grid = t->getGridPositions();
    ASSERT_EQ(grid.size(), 289u);
    // Row 0, column 0 reads pixel (16, 0); row 16, column 16 pixel (0, 16).
    EXPECT_NEAR(grid[0].y, 255.0f, 1e-3f);
    // Red counts for 0.3 of the luminance: 255 × 0.3 = 76.5.
    EXPECT_NEAR(grid[16 * 17 + 16].y, 76.5f, 1e-3f);
    EXPECT_EQ(grid[16 * 17 + 16].x, 16.0f);
    EXPECT_EQ(grid[5].y, 0.0f);
    EXPECT_EQ(t->getPatchCount(), 1);

    // Smoothing averages the interior: the one raised interior vertex next
    // to the white corner takes a quarter of it.
    Ref<CTerrainSceneNode> smooth(
        new CTerrainSceneNode(nullptr, 4, 4, 4, 17, core::vector3df(0, 0, 0),
                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)));
    manager_->getRootSceneNode()->addChild(smooth.get());
    // Pixel (15, 1) lands on row 16 - 15 = 1, column 1, the first interior vertex the smoothing
    // meets.
    const std::vector<uint8_t> tga = makeTga(17, 17, [](int x, int y) {
        return x == 15 && y == 1 ? video::SColor(255, 255, 255, 255) : video::SColor(0, 0, 0, 255);
    });
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(tga.data(), static_cast<int64_t>(tga.size()), "s.tga", false));
    ASSERT_TRUE(smooth->loadHeightMap(file.get(), video::SColor(0xFFFFFFFFu), 1));
    // Vertex (1, 1) was 255; in place, its own new value is the mean of its
    // four (still zero) neighbours.
    EXPECT_NEAR(smooth->getGridPositions()[1 * 17 + 1].y, 0.0f, 1e-4f);
    // Both of these neighbours average over vertex (1, 1) after it has already become 0. Working
    // from a copy of the old heights would give them 255 / 4 = 63.75 instead.
    EXPECT_NEAR(smooth->getGridPositions()[1 * 17 + 2].y, 0.0f, 1e-4f);
    EXPECT_NEAR(smooth->getGridPositions()[2 * 17 + 1].y, 0.0f, 1e-4f);
}

// The floats (or bytes) of one attribute of vertex v in a mesh buffer.
std::vector<float> terrainAttribute(CMeshBuffer& b, uint32_t attribute, uint32_t v,
                                    uint32_t count) {
    const video::SVertexStream* s = b.streams->findStream(attribute, b.streams->begin());
    // The value -99 appears in none of the expectations, so an attribute that could not be read
    // fails the caller's comparisons as well.
    std::vector<float> out(count, -99.0f);
    if (s == b.streams->end() || s->buffer == nullptr) {
        ADD_FAILURE() << "no stream " << attribute;
        return out;
    }
    auto* base =
        static_cast<const uint8_t*>(s->buffer->map(video::EBMA_READ, 0, s->buffer->getSize(), 0));
    if (base == nullptr) {
        ADD_FAILURE() << "not mapped";
        return out;
    }
    // Vertex v starts at the stream's offset plus v strides. memcpy takes the bytes as they are,
    // so a packed colour passes through a float unchanged and any alignment will do.
    std::memcpy(out.data(), base + s->offset + static_cast<size_t>(v) * s->stride,
                count * sizeof(float));
    s->buffer->unmap();
    return out;
}

TEST_F(TerrainGL, NormalsTextureCoordinatesAndColoursFillTheirStreams) {
    // Two texture-coordinate sets, normals and colours; a ramp rising by 10
    // per row.
    Ref<CTerrainSceneNode> t(
        new CTerrainSceneNode(nullptr, 5, 0x18006u, 4, 17, core::vector3df(0, 0, 0),
                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)));
    manager_->getRootSceneNode()->addChild(t.get());
    // Grey falls by 10 with each pixel to the right, and row r reads pixel x = 16 - r, so the
    // height is 10 r: row 3 reads x = 13 and gets 30.
    const std::vector<uint8_t> tga = makeTga(17, 17, [](int x, int) {
        const auto g = static_cast<uint32_t>(10 * (16 - x));
        return video::SColor(g, g, g, 255);
    });
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(tga.data(), static_cast<int64_t>(tga.size()), "ramp.tga", false));
    ASSERT_TRUE(t->loadHeightMap(file.get(), video::SColor(0x11223344u), 0));
    CMeshBuffer& b = *t->getRenderBuffer();
    EXPECT_NEAR(t->getGridPositions()[3 * 17].y, 30.0f, 1e-3f);

    // Every triangle of the plane y = 10 x faces up the same way: each
    // vertex, corners included, gets that plane's normal.
    const float n = 1.0f / std::sqrt(101.0f);
    // The four corners and one vertex inside. The plane y = 10 x has the normal (-10, 1, 0),
    // divided by its length, the square root of 101.
    for (uint32_t v : {0u, 16u, 5u * 17u + 7u, 16u * 17u, 16u * 17u + 16u}) {
        const std::vector<float> normal = terrainAttribute(b, video::EVA_NORMAL, v, 3);
        EXPECT_NEAR(normal[0], -10.0f * n, 1e-4f) << v;
        EXPECT_NEAR(normal[1], n, 1e-4f) << v;
        EXPECT_NEAR(normal[2], 0.0f, 1e-4f) << v;
    }
    const std::vector<float> color = terrainAttribute(b, video::EVA_COLOR0, 9, 1);
    uint32_t packed = 0;
    std::memcpy(&packed, color.data(), 4);
    EXPECT_EQ(packed, 0x11223344u);

    // Vertex (row 4, column 8): (1 - 4/16, 8/16) in both sets, then scaled.
    const uint32_t v = 4 * 17 + 8;
    EXPECT_EQ(terrainAttribute(b, video::EVA_TEXCOORD0, v, 2), (std::vector<float>{0.75f, 0.5f}));
    EXPECT_EQ(terrainAttribute(b, video::EVA_TEXCOORD0 + 1, v, 2),
              (std::vector<float>{0.75f, 0.5f}));
    // The scale acts on row / 16 before that is taken from 1: 1 - 2 × 4 / 16 = 0.5, not 2 × 0.75.
    // With 4 for the second set the pair is 1 - 4 × 4 / 16 = 0 and 4 × 8 / 16 = 2.
    t->scaleTexture(2.0f, 4.0f);
    EXPECT_EQ(terrainAttribute(b, video::EVA_TEXCOORD0, v, 2), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(terrainAttribute(b, video::EVA_TEXCOORD0 + 1, v, 2),
              (std::vector<float>{0.0f, 2.0f}));
    // Scale 2 of 0: set 1 repeats set 0.
    t->scaleTexture(2.0f, 0.0f);
    EXPECT_EQ(terrainAttribute(b, video::EVA_TEXCOORD0 + 1, v, 2),
              (std::vector<float>{0.5f, 1.0f}));
}

// A failed load must leave everything from the last good one. Three ways to fail are tried: bytes
// that are no image, no file at all, and an image too small to form a cell.
TEST_F(TerrainGL, UnreadableHeightMapsLeaveTheTerrainAsItWas) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(33, 33, hills));
    const std::vector<uint8_t> garbage(40, 0xAB);
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(garbage.data(), static_cast<int64_t>(garbage.size()), "x", false));
    EXPECT_FALSE(t->loadHeightMap(file.get()));
    EXPECT_FALSE(t->loadHeightMap(nullptr));
    // A one-pixel image is no grid.
    const std::vector<uint8_t> dot = makeTga(1, 1, hills);
    Ref<io::IReadFile> tiny(
        new io::CMemoryReadFile(dot.data(), static_cast<int64_t>(dot.size()), "d", false));
    EXPECT_FALSE(t->loadHeightMap(tiny.get()));
    EXPECT_NE(logger_->all().find("Unable to load heightmap."), std::string::npos);
    EXPECT_EQ(t->getTerrainSize(), 33);
    EXPECT_EQ(t->getPatchCount(), 2);

    // Smaller than a patch: a grid without patches, nothing drawn.
    Ref<CTerrainSceneNode> small = terrain(makeTga(9, 9, hills));
    // The patch count is (9 - 1) / 16, which whole-number division makes 0. The load itself still
    // succeeds, as terrain() checks.
    EXPECT_EQ(small->getPatchCount(), 0);
    frame();
    EXPECT_EQ(small->getIndicesToRender(), 0u);
}

TEST_F(TerrainGL, NeighboursAtDifferentLevelsShareTheirEdgeVertices) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(129, 129, hills));
    frame();
    // From the corner the camera sees patches at several levels.
    std::set<int32_t> levels;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            levels.insert(t->getPatch(r, c)->currentLOD);
        }
    }
    EXPECT_GE(levels.size(), 3u);
    EXPECT_GT(checkSharedEdges(*t), 0);
    EXPECT_EQ(t->getIndicesToRender(), t->getIndices().size());
    EXPECT_EQ(t->getRenderBuffer()->indexCount, t->getIndicesToRender());

    // A patch at level 1 beside one at level 2: on the shared edge only
    // every fourth vertex is used. Every combination of levels is stitched.
    for (int32_t a = 0; a < 4; ++a) {
        for (int32_t b = 0; b < 4; ++b) {
            for (int32_t r = 0; r < 8; ++r) {
                for (int32_t c = 0; c < 8; ++c) {
                    t->setPatchLOD(r, c, (r + c) % 2 == 0 ? a : b);
                }
            }
            // The levels set above reach the index list only when it is rebuilt here.
            t->calculateIndices();
            // The levels lie like a chessboard, so each neighbouring pair has one patch at a and
            // one at b. An 8 × 8 field has 8 × 7 pairs side by side and as many one above the
            // other: 112.
            EXPECT_EQ(checkSharedEdges(*t), a == b ? 0 : 112) << a << " " << b;
        }
    }
    t->setPatchLOD(0, 0, 1);
    t->setPatchLOD(0, 1, 2);
    t->calculateIndices();
    // Alone, the level 1 patch would use every second row of column 16. Its coarser neighbour
    // allows only rows 0, 4, 8, 12 and 16, so the finer patch is the one that gives way.
    const std::vector<uint32_t> edge = onLine(patchIndices(*t, 0, 0), 129, true, 16, 0, 16);
    EXPECT_EQ(edge, (std::vector<uint32_t>{16, 4 * 129 + 16, 8 * 129 + 16, 12 * 129 + 16,
                                           16 * 129 + 16}));
}

// The test plants a level that the node did not choose itself and looks whether it is still there
// after a frame. If it is, nothing was recalculated.
TEST_F(TerrainGL, LevelsAreRecalculatedOnlyWhenTheCameraMovesEnough) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(65, 65, hills));
    camera_->setPosition(core::vector3df(32.0f, 60.0f, -40.0f));
    camera_->setTarget(core::vector3df(32.0f, 20.0f, 32.0f));
    frame();
    const int32_t chosen = t->getPatch(1, 1)->currentLOD;
    ASSERT_GE(chosen, 0);
    // A marker level survives a frame that recalculates nothing.
    auto marked = [&](const core::vector3df& move) {
        // 3 - chosen can never equal chosen, since 3 is odd, and it stays a valid level from 0 to
        // 3.
        t->setPatchLOD(1, 1, 3 - chosen);
        camera_->setPosition(camera_->getPosition() + move);
        camera_->setTarget(camera_->getTarget() + move);
        frame();
        return t->getPatch(1, 1)->currentLOD == 3 - chosen;
    };
    EXPECT_TRUE(marked(core::vector3df(5.0f, 0.0f, 0.0f)));
    // The move by 5 was not enough, and the marker survived. After a further 11 the camera stands
    // 16 units from where the levels were last chosen.
    EXPECT_FALSE(marked(core::vector3df(11.0f, 0.0f, 0.0f)));
    // A setter forces the next calculation.
    t->setPatchLOD(1, 1, 3 - chosen);
    // The scale is the one the node already has, and the camera stands still, so the setter alone
    // is the cause.
    t->setScale(core::vector3df(1, 1, 1));
    frame();
    EXPECT_NE(t->getPatch(1, 1)->currentLOD, 3 - chosen);

    // Patches outside the camera's frustum box are not drawn.
    camera_->setPosition(core::vector3df(32.0f, 60.0f, -400.0f));
    camera_->setTarget(core::vector3df(32.0f, 60.0f, -800.0f));
    frame();
    EXPECT_EQ(t->getPatch(1, 1)->currentLOD, -1);
    EXPECT_EQ(t->getIndicesToRender(), 0u);
}

// The node writes its position, scale and rotation into the vertices and leaves its matrix alone.
// Were the matrix to carry them too, each would be applied twice when drawing.
TEST_F(TerrainGL, ThePositionIsBakedIntoTheVertices) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(33, 33, hills));
    // A copy, not a reference: setPosition rewrites the node's own vector.
    const std::vector<core::vector3df> before = t->getRenderPositions();
    t->setPosition(core::vector3df(10.0f, -5.0f, 3.0f));
    EXPECT_EQ(t->getPosition(), core::vector3df(10.0f, -5.0f, 3.0f));
    const std::vector<core::vector3df>& after = t->getRenderPositions();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x - before[i].x, 10.0f, 1e-3f);
        EXPECT_NEAR(after[i].y - before[i].y, -5.0f, 1e-3f);
        EXPECT_NEAR(after[i].z - before[i].z, 3.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(t->getBoundingBox().minEdge.x, 10.0f);
    // The node's own transformation stays the identity.
    t->recomputeAbsoluteTransform(false, true);
    EXPECT_EQ(t->getAbsoluteMatrix(), core::matrix4());
    frame();
    EXPECT_EQ(driver->getTransform(video::ETS_WORLD), core::matrix4());

    // Scale 2 on x and z quadruples the thresholds; a quarter turn about y
    // around the grid centre keeps the centre.
    const core::vector3df centre = t->getBoundingBox().getCenter();
    t->setScale(core::vector3df(2.0f, 1.0f, 2.0f));
    EXPECT_EQ(t->getLODThresholds()[0], 4.0 * 289.0);
    const core::vector3df scaledCentre = t->getBoundingBox().getCenter();
    const float s = std::sqrt(0.5f);
    // With x, y, z, w in this order, the same value in y and w is a turn of 90 degrees, since the
    // sine and cosine of half the angle are equal.
    t->setRotation(core::quaternion(0.0f, s, 0.0f, s));
    EXPECT_NEAR(t->getBoundingBox().getCenter().x, scaledCentre.x, 1e-2f);
    EXPECT_NEAR(t->getBoundingBox().getCenter().z, scaledCentre.z, 1e-2f);
    (void)centre;
}

TEST_F(TerrainGL, AGeneratedLandscapeMatchesItsPicture) {
    // Heights a quarter of the grey values, seen from above a corner.
    Ref<CTerrainSceneNode> t = terrain(makeTga(129, 129, hills), 17, 17, core::vector3df(0, 0, 0),
                                       core::vector3df(1.0f, 0.25f, 1.0f));
    camera_->setPosition(core::vector3df(-5.0f, 60.0f, -5.0f));
    camera_->setTarget(core::vector3df(64.0f, 0.0f, 64.0f));
    const std::vector<uint32_t> pixels = frame();
    EXPECT_GT(t->getIndicesToRender(), 0u);
    int covered = 0;
    // At least a third of the picture must show terrain; without this a golden picture written
    // anew could be almost empty and still match itself.
    for (uint32_t p : pixels) {
        covered += p != 0xFF000000u ? 1 : 0;
    }
    EXPECT_GT(covered, kSize * kSize / 3);

    const std::string golden = kTerrainDataFolder + "/terrain.png";
    video::test::ExpectLikeGolden(golden, pixels, kSize, kSize, kSize * kSize / 50);
}

TEST_F(TerrainGL, AttributesNameTheHeightMapAndTheTextureScales) {
    Ref<CTerrainSceneNode> t = terrain(makeTga(17, 17, hills));
    t->scaleTexture(2.0f, 0.0f);
    EXPECT_EQ(t->getTextureScale1(), 2.0f);
    Ref<io::CAttributes> attributes(new io::CAttributes);
    t->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getString("Heightmap"), "hills.tga");
    EXPECT_EQ(attributes->getFloat("TextureScale1"), 2.0f);
    EXPECT_EQ(attributes->getFloat("TextureScale2"), 0.0f);

    // Read back: a zero scale counts as 1; the same name loads nothing.
    attributes->setFloat("TextureScale1", 0.0f);
    attributes->setFloat("TextureScale2", 3.0f);
    // The name in the attributes is still the loaded one, so no file is opened and only the scales
    // change. That matters here, as this terrain has no file system.
    t->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(t->getTextureScale1(), 1.0f);
    EXPECT_EQ(t->getTextureScale2(), 3.0f);

    // A name that cannot be opened is logged with the name.
    attributes->setString("Heightmap", "missing.tga");
    t->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_NE(logger_->all().find("could not open heightmap"), std::string::npos);
    EXPECT_NE(logger_->all().find("missing.tga"), std::string::npos);
    EXPECT_EQ(t->getTerrainSize(), 17);
}

// The other way to a height map: by name, through the file system. The clone takes the same way
// and ends with a grid of its own, equal in content.
TEST_F(TerrainGL, AHeightMapNamedInTheAttributesIsOpenedAndAClonesReopensIt) {
    const std::vector<uint8_t> tga = makeTga(33, 33, hills);
    {
        // Written to the folder where the terrain will find it by its bare name, in binary mode so
        // that no byte is changed, and closed before the terrain opens it.
        std::FILE* f = std::fopen((pakRoot_ + "/valley.tga").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(tga.data(), 1, tga.size(), f), tga.size());
        std::fclose(f);
    }
    Ref<CTerrainSceneNode> t(
        new CTerrainSceneNode(fileSystem_.get(), 6, 4, 17, 17, core::vector3df(0, 0, 0),
                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)));
    manager_->getRootSceneNode()->addChild(t.get());
    Ref<io::CAttributes> attributes(new io::CAttributes);
    // Writing the attributes first fills in the node's current values, and only two are then
    // replaced; the second scale therefore keeps its 1.
    t->serializeAttributes(attributes.get(), nullptr);
    attributes->setString("Heightmap", "valley.tga");
    attributes->setFloat("TextureScale1", 3.0f);
    t->deserializeAttributes(attributes.get(), nullptr);
    ASSERT_EQ(t->getTerrainSize(), 33) << logger_->all();
    EXPECT_EQ(t->getTextureScale1(), 3.0f);
    EXPECT_EQ(t->getTextureScale2(), 1.0f);
    t->getMesh()->setMaterial(0, material_,
                              video::CMaterialVertexAttributeMap::allocate(
                                  renderer_, t->getRenderBuffer()->streams.get()));

    Ref<ISceneNode> copy = t->clone();
    ASSERT_NE(copy, nullptr);
    auto* terrainCopy = static_cast<CTerrainSceneNode*>(
        copy->getObjectOfType(core::registerTypeName("CTerrainSceneNode")));
    ASSERT_NE(terrainCopy, nullptr);
    EXPECT_EQ(terrainCopy->getID(), 6);
    EXPECT_EQ(terrainCopy->getTerrainSize(), 33);
    EXPECT_EQ(terrainCopy->getPatchCount(), 2);
    EXPECT_EQ(terrainCopy->getMaxLODCount(), 4);
    EXPECT_EQ(terrainCopy->getTextureScale1(), 3.0f);
    EXPECT_EQ(terrainCopy->getMaterial(0), material_);
    EXPECT_EQ(terrainCopy->getGridPositions(), t->getGridPositions());
}

}  // namespace
}  // namespace vertix::scene
