// Billboards and coronas from scene files made by our writer, drawn on a real
// OpenGL ES 3.0 context and compared with the pictures kept beside the test
// (VERTIX_WRITE_GOLDEN=1 writes them anew): a square on a billboard seen from
// two sides looks the same from both, and a corona shows its glow quad.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_periphery.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_gl_support.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_billboard_scene_node.h"
#include "vertix/collada/collada_coronas_scene_node.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/texture_manager.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kPeripheryDataFolder = VERTIX_COLLADA_TEST_DATA;

// A unit square in the xy plane facing +z.
kqtools::BdaeGeometry square() {
    kqtools::BdaeGeometry g;
    g.name = "square";
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.components = 3;
    positions.values = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    g.streams.push_back(positions);
    kqtools::BdaePrimitiveGroup group;
    group.material = "paint";
    // Both triangles run counter-clockwise seen from +z: 0, 1, 2 goes lower left, lower right,
    // upper left, and 1, 3, 2 closes the upper right half. Swapping two indices of one triangle
    // would turn that half to face the other way.
    group.indices = {0, 1, 2, 1, 3, 2};
    g.groups = {group};
    return g;
}

// The file and the opened stream its on-demand blocks are read from.
SGeometrySource loadFile(const std::vector<uint8_t>& bytes) {
    SGeometrySource source;
    // The stream gets its own copy of the bytes, so the caller's vector may change or go. Nothing
    // here deletes the copy: it is handed over together with the closing `true`.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    source.openedFile =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "periphery.bdae", true);
    source.file = Ref<CBinaryResourceFile>(
        new CBinaryResourceFile("periphery.bdae", source.openedFile.get()));
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_TRUE(source.file->isLoaded());
    return source;
}

// Adds a scene manager and a camera to the flat colour fixture. A test builds its scene, gives the
// meshes materials from flat(), hangs the root under the manager's root and reads frames back with
// drawFrom().
class PeripheryGL : public video::test::GLFlatColourFixture {
protected:
    PeripheryGL() : GLFlatColourFixture("vertix-collada-periphery") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        // A fatal failure in the base set-up ends just that function, not this one, so it is asked
        // for here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        manager_ = Ref<scene::CSceneManager>(new scene::CSceneManager(
            driver.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
        camera_ =
            Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(-1, {0, 0, 5}, {0, 0, 0}));
        manager_->getRootSceneNode()->addChild(camera_.get());
        manager_->setCurrentCamera(camera_.get());
    }
    void TearDown() override {
        // TearDown runs even after SetUp stopped early, and then there is no manager. Otherwise
        // the nodes leave the scene first, then camera and manager are released, and last the base
        // fixture cleans up, since the manager was built on its driver.
        if (manager_) {
            manager_->getRootSceneNode()->removeAllNow();
        }
        camera_ = nullptr;
        manager_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    // Makes a new material on each call, so two buffers painted with different colours do not
    // share one parameter.
    Ref<video::CMaterial> flat(video::SColor colour) {
        Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
        EXPECT_TRUE(material->setParameter(0, 0, colour));
        return material;
    }

    // Draws one frame from `eye` towards the origin and returns its pixels. The clear colour has
    // red 20, which none of the colours painted by the tests has, so the red byte alone tells a
    // painted pixel from the background.
    std::vector<uint32_t> drawFrom(const core::vector3df& eye) {
        camera_->setPosition(eye);
        camera_->setTarget({0, 0, 0});
        driver->setClearColor(video::SColor(20, 30, 60, 255));
        // Depth is cleared too: a test draws several frames, and the depth left by a near one
        // would hide a later, farther one.
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        // Animation goes before drawing, since nodes such as the level-of-detail mesh make their
        // choice for the frame in this step.
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
        return screenshot();
    }

    Ref<scene::CSceneManager> manager_;
    Ref<scene::CCameraSceneNode> camera_;
};

TEST_F(PeripheryGL, ABillboardShowsItsSquareFromBothSides) {
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeGeometries(writer, {square()}, false, &error)) << error;
    kqtools::BdaeNode sign;
    sign.id = "sign";
    sign.isBillboard = true;
    sign.billboard.mode = kBillboardAxial;
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    scene.nodes = {sign};
    kqtools::writeVisualScenes(writer, {scene});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(bytes, &error)) << error;
    SGeometrySource source = loadFile(bytes);
    CColladaDatabase db(source.file.get(), nullptr);

    Ref<CRootSceneNode> root = constructScene(db, driver.get(), 0);
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* billboard = root->getFirstChild();
    ASSERT_NE(billboard, nullptr);
    ASSERT_EQ(billboard->getType(), kTypeColladaBillboard);
    // The billboard in the file has no geometry instance. Its square is looked up by name, made
    // into a mesh here and attached by hand, which tests the turn apart from mesh instancing.
    const uint8_t* geometry = db.findGeometry("square");
    ASSERT_NE(geometry, nullptr);
    Ref<IColladaMesh> mesh =
        createColladaMesh(source, driver.get(), reinterpret_cast<const SGeometryRecord*>(geometry),
                          SBufferCreationParams{}, SBufferCreationParams{}, true, 0);
    ASSERT_NE(mesh, nullptr);
    for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
        // The attribute map is allocated for each buffer from that buffer's own streams, as it
        // ties the renderer's inputs to them.
        mesh->setMaterial(i, flat(video::SColor(230, 120, 20, 255)),
                          video::CMaterialVertexAttributeMap::allocate(
                              renderer_, mesh->getBuffer(i)->streams.get()));
    }
    Ref<CMeshSceneNode> face(new CMeshSceneNode(mesh.get()));
    // As a child of the billboard the square inherits its turn; added beside it, the square would
    // stay still.
    billboard->addChild(face.get());
    manager_->getRootSceneNode()->addChild(root.get());

    // From the front and from the side: without the turn the side view
    // would see the square edge-on.
    const std::vector<uint32_t> front = drawFrom({0, 0, 2});
    // Both eyes are 2 units from the origin, so the square has the same size in both pictures and
    // they can be compared pixel by pixel.
    const std::vector<uint32_t> side = drawFrom({2, 0, 0});
    ASSERT_EQ(front.size(), static_cast<size_t>(kSize * kSize));
    ASSERT_EQ(side.size(), front.size());
    size_t differing = 0;
    size_t painted = 0;
    for (size_t i = 0; i < front.size(); ++i) {
        differing += front[i] != side[i] ? 1 : 0;
        // Red lies in the low byte of a pixel, and 230 is the red of the material set above.
        painted += (side[i] & 0xFFu) == 230 ? 1 : 0;
    }
    // Two empty frames would also be equal, so more than a tenth of the side view has to be
    // painted. The comparison below then allows one pixel in a hundred to differ, which leaves
    // room for rounding along the edges.
    EXPECT_GT(painted, front.size() / 10);
    EXPECT_LE(differing, front.size() / 100);
    video::test::ExpectLikeGolden(kPeripheryDataFolder + "/billboard_square.png", side, kSize,
                                  kSize, kSize * kSize / 50);
}

TEST_F(PeripheryGL, ACoronaDrawsItsGlowQuadWhereItsNodeProjects) {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeCoronas glow;
    glow.id = "flare";
    glow.width = 0.25f;
    glow.height = 0.15f;
    kqtools::writeCoronas(writer, {glow});
    kqtools::BdaeNode lamp;
    lamp.id = "lamp";
    kqtools::BdaeInstance corona;
    corona.kind = kqtools::BdaeInstanceKind::Coronas;
    // The instance finds its entry by the id "flare", so this text and glow.id have to agree.
    corona.target = "flare";
    lamp.instances = {corona};
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    scene.nodes = {lamp};
    kqtools::writeVisualScenes(writer, {scene});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.build(bytes, &error)) << error;
    SGeometrySource source = loadFile(bytes);
    CColladaDatabase db(source.file.get(), nullptr);

    Ref<CRootSceneNode> root = constructScene(db, driver.get(), 0);
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* lampNode = root->getFirstChild();
    ASSERT_NE(lampNode, nullptr);
    scene::ISceneNode* child = lampNode->getFirstChild();
    ASSERT_NE(child, nullptr);
    // The corona is asked for by its registered type name, and the cast is used after the null
    // check below.
    auto* node = static_cast<CCoronasSceneNode*>(
        child->getObjectOfType(core::registerTypeName("collada::CCoronasSceneNode")));
    ASSERT_NE(node, nullptr);
    // The scene file names no material for the glow, so the node gets one before it is drawn.
    node->setMaterial(flat(video::SColor(250, 240, 120, 255)));
    manager_->getRootSceneNode()->addChild(root.get());

    const std::vector<uint32_t> pixels = drawFrom({0, 0, 5});

    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    size_t painted = 0;
    for (uint32_t p : pixels) {
        painted += (p & 0xFFu) == 250 ? 1 : 0;
    }
    // One painted pixel is enough here; the place and the size of the quad are left to the picture
    // comparison.
    EXPECT_GT(painted, 0u);
    video::test::ExpectLikeGolden(kPeripheryDataFolder + "/coronas_glow.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

// A square of `size` named `name` whose group uses material `material`.
kqtools::BdaeGeometry squareOf(const std::string& name, float size) {
    kqtools::BdaeGeometry g = square();
    g.name = name;
    for (float& v : g.streams[0].values) {
        v *= size;
    }
    return g;
}

// Runs the whole way from file to pixels: three geometries, a selector and an instance listing
// them as levels. The squares are equal in size, so a level shows by its colour alone.
TEST_F(PeripheryGL, ALevelOfDetailMeshSwitchesWithTheCameraDistanceAndHysteresis) {
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeGeometries(
        writer, {squareOf("near", 1.0f), squareOf("mid", 1.0f), squareOf("far", 1.0f)}, false,
        &error))
        << error;
    kqtools::BdaeLodSelector selector;
    selector.name = "lod";
    // Two thresholds part three levels. With a margin of 1 about each, a distance such as 5.5,
    // half a unit short of 6, gives an answer that depends on the level shown before.
    selector.thresholds = {3.0f, 6.0f};
    selector.margins = {1.0f, 1.0f};
    kqtools::writeLodSelectors(writer, {selector});
    kqtools::BdaeInstance lod;
    lod.kind = kqtools::BdaeInstanceKind::LodMesh;
    lod.target = "lod";
    // The order of the sub-instances is the level number: near is 0, mid is 1, far is 2.
    for (const char* name : {"near", "mid", "far"}) {
        kqtools::BdaeInstance level;
        level.kind = kqtools::BdaeInstanceKind::Geometry;
        level.target = name;
        lod.levels.push_back(level);
    }
    kqtools::BdaeNode tree;
    tree.id = "tree";
    tree.instances = {lod};
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    scene.nodes = {tree};
    kqtools::writeVisualScenes(writer, {scene});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(bytes, &error)) << error;
    // Scene construction reads the geometry blocks through the file system:
    // the file lies in the test's folder under its full name.
    const std::string path = pakRoot_ + "/lod.bdae";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    // Closing flushes the buffered bytes. Without it the scene construction below could read a
    // file cut short.
    std::fclose(out);
    driver->getTextureManager()->setFileSystem(fileSystem_.get());
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    // The memory file carries the same path as the file on disk, so that blocks looked up by this
    // name are found there.
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), path.c_str(), true);
    // The temporary reference ends with this statement, so from here on the resource lives by the
    // database's own hold on it.
    CColladaDatabase db(
        Ref<CBinaryResourceFile>(new CBinaryResourceFile(path.c_str(), file.get())).get(), nullptr);

    Ref<CRootSceneNode> root = constructScene(db, driver.get(), 0);
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* treeNode = root->getFirstChild();
    ASSERT_NE(treeNode, nullptr);
    scene::ISceneNode* child = treeNode->getFirstChild();
    ASSERT_NE(child, nullptr);
    auto* node = static_cast<CLODMeshSceneNode*>(
        child->getObjectOfType(core::registerTypeName("collada::CLODMeshSceneNode")));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getLevelCount(), 3u);
    // The node above the level-of-detail mesh is bounded by it: a node left
    // without a box is culled as too small to see.
    const core::aabbox3df& bounds = treeNode->getBoundingBox();
    EXPECT_LT(bounds.minEdge.x, bounds.maxEdge.x);
    EXPECT_LT(bounds.minEdge.y, bounds.maxEdge.y);
    // The squares are one unit wide. The upper limit catches a box that is in order but far too
    // large, which the two checks above would let through.
    EXPECT_LT(bounds.maxEdge.x - bounds.minEdge.x, 10.0f);
    // The red values 230, 40 and 60 differ from each other and from the background's 20, so the
    // red byte names the level.
    const video::SColor colours[3] = {video::SColor(230, 120, 20, 255),
                                      video::SColor(40, 180, 90, 255),
                                      video::SColor(60, 90, 240, 255)};
    for (uint32_t level = 0; level < 3; ++level) {
        ASSERT_EQ(node->getLevel(level).size(), 1u) << level;
        IColladaMesh* mesh = node->getLevel(level)[0].get();
        for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
            mesh->setMaterial(i, flat(colours[level]),
                              video::CMaterialVertexAttributeMap::allocate(
                                  renderer_, mesh->getBuffer(i)->streams.get()));
        }
    }
    manager_->getRootSceneNode()->addChild(root.get());

    // The colour at the centre of a frame drawn from `distance`, one frame
    // per call.
    auto centreAt = [&](float distance) {
        // The level is chosen once per timer tick. Without a new tick a second call would keep the
        // level of the frame before.
        CTimer::tick();
        const std::vector<uint32_t> pixels = drawFrom({0, 0, distance});
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
        // The centre lies at row * width + column; with a side of 64 that would be 32 * 64 + 32 =
        // 2080. The squares are centred on the origin, where the camera looks, so they cover this
        // pixel.
        return pixels.empty() ? 0u : pixels[(kSize / 2) * kSize + kSize / 2];
    };
    auto red = [](uint32_t pixel) { return pixel & 0xFFu; };
    // Near: level 0. Moving out to 4: level 1 (the margin keeps level 2 away).
    EXPECT_EQ(red(centreAt(2.0f)), 230u);
    EXPECT_EQ(node->getCurrentLevel(), 0u);
    EXPECT_EQ(red(centreAt(4.0f)), 40u);
    EXPECT_EQ(node->getCurrentLevel(), 1u);
    // At 5.5 level 1 holds on: a coarser level only beyond its margin.
    EXPECT_EQ(red(centreAt(5.5f)), 40u);
    // Straight from level 0 to 5.5, level 1's margin is passed: level 2.
    EXPECT_EQ(red(centreAt(2.0f)), 230u);
    // This step needs the whole picture for the comparison below, so it calls drawFrom itself and
    // has to advance the timer as centreAt does.
    CTimer::tick();
    const std::vector<uint32_t> far = drawFrom({0, 0, 5.5f});
    EXPECT_EQ(node->getCurrentLevel(), 2u);
    ASSERT_EQ(far.size(), static_cast<size_t>(kSize * kSize));
    EXPECT_EQ(red(far[(kSize / 2) * kSize + kSize / 2]), 60u);
    video::test::ExpectLikeGolden(kPeripheryDataFolder + "/lod_mesh_far.png", far, kSize, kSize,
                                  kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
