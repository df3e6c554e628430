// LOD nodes: the level tree adopted as children, which representations each
// level shows, one choice per engine frame, and (on ES 3.0) the level
// switching with hysteresis as the camera moves, against a golden picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/lod_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"

namespace vertix::scene {
namespace {

// A named node with a unit box and nothing to draw.
class CLodPart : public ISceneNode {
public:
    // Id 0, the origin, no rotation and unit scale: a part sits exactly where its parent does, so
    // its own box is also its box in the parent's space.
    explicit CLodPart(const char* name)
        : ISceneNode(0, core::vector3df(0, 0, 0), core::quaternion(), core::vector3df(1, 1, 1)) {
        setName(name);
    }
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    Ref<ISceneNode> clone() override { return nullptr; }

private:
    // The parts share this box, so the LOD node's box comes out as -1 to 1 whichever of them are
    // shown, and the tests can expect the same box at each level.
    core::aabbox3df box_{-1, -1, -1, 1, 1, 1};
};

// Answers a fixed level and counts how often it is asked.
class CFixedSelector : public CDistanceLODSelector {
public:
    // Two thresholds make three levels, the depth of the tree that makeNode builds. Their values
    // don't matter to the camera form of selectLOD, which is overridden below.
    CFixedSelector() : CDistanceLODSelector(std::vector<float>{10, 20}, std::vector<float>{0, 0}) {}
    // Overriding one overload hides the inherited ones of the same name; the using-declaration
    // after it brings them back.
    uint32_t selectLOD(ICameraSceneNode*, const core::aabbox3df&, uint32_t, float) override {
        ++calls;
        return level;
    }
    using CDistanceLODSelector::selectLOD;
    uint32_t level = 0;
    // Tells whether the node consulted the selector at all, which the resulting level alone can't
    // show.
    int calls = 0;
};

class LODSceneNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The null driver is enough here: these tests look at levels, visibility and boxes, never
        // at pixels.
        driver_ = Ref<video::IVideoDriver>(new video::CNullDriver(nullptr, 64, 64));
        manager_ = Ref<CSceneManager>(new CSceneManager(driver_.get(), nullptr, nullptr));
        camera_ = Ref<CCameraSceneNode>(
            new CCameraSceneNode(-1, core::vector3df(0, 0, 30), core::vector3df(0, 0, 0)));
        manager_->getRootSceneNode()->addChild(camera_.get());
        // The node's choice depends on the manager's current camera, not on the camera merely
        // being in the scene; one test sets it to null to show the difference.
        manager_->setCurrentCamera(camera_.get());
    }

    Ref<ISceneNode> part(const char* name) { return Ref<ISceneNode>(new CLodPart(name)); }

    // Three levels: root merged "coarse"; root detail "base"; two subtrees
    // merged "midA" / "midB", the first with detail "trim" and subtrees
    // "fineA1", "fineA2", the second with subtree "fineB".
    Ref<CLODSceneNode> makeNode(ILODSelector* selector) {
        Ref<CLODSceneNode> node(new CLODSceneNode(selector, 7));
        // The tree must be filled before adoptLevelTree, which turns its parts into children of
        // the node. Depth sets the level: the root is level 2, its subtrees level 1 and theirs
        // level 0.
        SLODTreeNode* root = node->getLevelTree();
        // At a tree node's own level its merged part stands for the whole subtree. At finer levels
        // the merged part gives way to the details plus whatever the subtrees show, so "base"
        // appears at levels 1 and 0 but not at 2.
        root->merged = part("coarse");
        root->details.push_back(part("base"));
        SLODTreeNode* a = root->addSubtree();
        a->merged = part("midA");
        a->details.push_back(part("trim"));
        a->addSubtree()->merged = part("fineA1");
        a->addSubtree()->merged = part("fineA2");
        SLODTreeNode* b = root->addSubtree();
        b->merged = part("midB");
        // This branch has no details, so at level 0 it contributes "fineB" alone.
        b->addSubtree()->merged = part("fineB");
        node->adoptLevelTree();
        manager_->getRootSceneNode()->addChild(node.get());
        return node;
    }

    static std::vector<std::string> names(ISceneNode* node, bool visibleOnly) {
        std::vector<std::string> out;
        for (ISceneNode* child : node->getChildren()) {
            // Hidden parts remain children, so a level change shows up only in isVisible; the
            // order of the result is the order of adoption.
            if (!visibleOnly || child->isVisible(0)) {
                out.push_back(child->getName());
            }
        }
        return out;
    }

    void moveCamera(float z) {
        camera_->setPosition(core::vector3df(0, 0, z));
        // Setting the position changes only the relative placement. The absolute transform is
        // brought up to date here so that the next level choice sees the new distance.
        camera_->recomputeAbsoluteTransform(false, true);
    }

    Ref<video::IVideoDriver> driver_;
    Ref<CSceneManager> manager_;
    Ref<CCameraSceneNode> camera_;
};

TEST_F(LODSceneNodeTest, AdoptsTheTreeDepthFirstAndShowsOneLevel) {
    Ref<CFixedSelector> selector(new CFixedSelector);
    Ref<CLODSceneNode> node = makeNode(selector.get());
    // For each tree node the merged part comes first, then its details, then its subtrees, so
    // "trim" follows "midA" and comes before "fineA1".
    EXPECT_EQ(names(node.get(), false),
              (std::vector<std::string>{"coarse", "base", "midA", "trim", "fineA1", "fineA2",
                                        "midB", "fineB"}));
    // -1 marks that no level has been chosen yet; the first advanceAnimation makes the choice.
    EXPECT_EQ(node->getCurrentLevel(), -1);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));

    const struct {
        uint32_t level;
        std::vector<std::string> shown;
    } cases[] = {
        {2, {"coarse"}},
        {1, {"base", "midA", "midB"}},
        {0, {"base", "trim", "fineA1", "fineA2", "fineB"}},
    };
    for (const auto& c : cases) {
        selector->level = c.level;
        // The level is chosen once per engine frame, so without a tick the second and third cases
        // would keep the level of the first.
        CTimer::tick();
        node->advanceAnimation(0.0f);
        EXPECT_EQ(node->getCurrentLevel(), int32_t(c.level));
        EXPECT_EQ(names(node.get(), true), c.shown) << c.level;
        EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    }
}

TEST_F(LODSceneNodeTest, ChoosesOncePerFrameAndTouchesNothingWhenTheLevelStays) {
    Ref<CFixedSelector> selector(new CFixedSelector);
    selector->level = 1;
    Ref<CLODSceneNode> node = makeNode(selector.get());
    CTimer::tick();
    node->advanceAnimation(0.0f);
    // The time passed in differs, but the timer hasn't ticked, so this is still the same engine
    // frame and the selector isn't asked again.
    node->advanceAnimation(16.0f);
    EXPECT_EQ(selector->calls, 1);

    // Same level next frame: a child hidden by hand stays hidden.
    ISceneNode* midA = nullptr;
    for (ISceneNode* child : node->getChildren()) {
        if (std::string(child->getName()) == "midA") {
            midA = child;
        }
    }
    ASSERT_NE(midA, nullptr);
    // The level stays 1 in the next frame. If the node set visibility again on each choice, "midA"
    // would reappear.
    midA->setVisible(false);
    CTimer::tick();
    node->advanceAnimation(0.0f);
    // The new frame does ask the selector again; it is the equal answer that leaves the children
    // untouched.
    EXPECT_EQ(selector->calls, 2);
    EXPECT_FALSE(midA->isVisible(0));
    EXPECT_EQ(names(node.get(), true), (std::vector<std::string>{"base", "midB"}));
}

TEST_F(LODSceneNodeTest, WithoutACameraTheFinestLevelIsShown) {
    Ref<CFixedSelector> selector(new CFixedSelector);
    // Level 2 is what the selector would answer, so ending at level 0 proves that its answer
    // wasn't used.
    selector->level = 2;
    Ref<CLODSceneNode> node = makeNode(selector.get());
    manager_->setCurrentCamera(nullptr);
    CTimer::tick();
    node->advanceAnimation(0.0f);
    EXPECT_EQ(selector->calls, 0);
    EXPECT_EQ(node->getCurrentLevel(), 0);
}

TEST_F(LODSceneNodeTest, DistanceHysteresisDependsOnWhereTheCameraCameFrom) {
    Ref<CDistanceLODSelector> selector(
        new CDistanceLODSelector(std::vector<float>{10, 20}, std::vector<float>{2, 3}));
    Ref<CLODSceneNode> node = makeNode(selector.get());
    // Distances to the unit box: z - 1.
    const struct {
        float z;
        int32_t level;
    } path[] = {{31, 2}, {18, 1}, {8, 0}, {10, 0}, {18, 2}, {12, 1}, {18, 1}};
    // Each step starts from the level the previous one left, so the order of the path matters.
    // Distance 17 is 3 short of the threshold 20, exactly its hysteresis: reached from level 2 or
    // 1 it gives level 1, reached from level 0 it gives level 2.
    for (const auto& step : path) {
        moveCamera(step.z);
        CTimer::tick();
        node->advanceAnimation(0.0f);
        EXPECT_EQ(node->getCurrentLevel(), step.level) << step.z;
    }
}

TEST_F(LODSceneNodeTest, IdentityAndPool) {
    // The live count is shared by the whole process, so the test compares against its value at the
    // start rather than against zero.
    const uint32_t before = SLODTreeNode::getLiveCount();
    {
        Ref<CFixedSelector> selector(new CFixedSelector);
        Ref<CLODSceneNode> node = makeNode(selector.get());
        // Six tree nodes, not eight parts: the root, two subtrees and three leaves. They stay
        // alive after their parts have been adopted.
        EXPECT_EQ(SLODTreeNode::getLiveCount(), before + 6);
        EXPECT_EQ(node->clone(), nullptr);
        EXPECT_EQ(node->getType(), makeTypeCode('l', 'o', 'd', '_'));
        EXPECT_EQ(node->getID(), 7);
        EXPECT_EQ(node->getObjectOfType(core::registerTypeName("CLODSceneNode")), node.get());
        EXPECT_EQ(node->getObjectOfType(core::registerTypeName("ISceneNode")),
                  static_cast<ISceneNode*>(node.get()));
        EXPECT_EQ(node->getObjectOfType(core::registerTypeName("CMeshSceneNode")), nullptr);
        // Compared with a freshly made plain node rather than a fixed constant, so the check is
        // that the LOD node keeps the default culling mode.
        EXPECT_EQ(node->getAutomaticCulling(0),
                  Ref<CLodPart>(new CLodPart("x"))->getAutomaticCulling(0));
        // No level has been chosen at this point, and all eight children must be visible at once,
        // merged parts and details alike.
        node->showAllLevels();
        EXPECT_EQ(names(node.get(), true).size(), 8u);
        // The scene root holds a reference too. Without this the node would outlive the block, and
        // the live count below wouldn't fall back.
        node->remove();
    }
    EXPECT_EQ(SLODTreeNode::getLiveCount(), before);
}

// --- on ES 3.0 ---

using video::test::kSize;

const std::string kLodDataFolder = VERTIX_SCENE_TEST_DATA;

class LODSceneNodeGL : public video::test::GLFlatColourFixture {
protected:
    LODSceneNodeGL() : GLFlatColourFixture("vertix-lod-node") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
    }
    void TearDown() override {
        // The manager was built on the driver, so it is released before the base class takes the
        // graphics side down.
        manager_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    // A square `half` units from the centre each way, in the plane z = 0,
    // drawn in one colour.
    Ref<ISceneNode> square(float half, video::SColor colour) {
        Ref<CMesh> mesh = flatSquareMesh(half, 0.0f, colour);
        return Ref<ISceneNode>(new CMeshSceneNode(mesh.get(), 0, core::vector3df(0, 0, 0)));
    }

    std::vector<uint32_t> frameAt(ICameraSceneNode* camera, float z) {
        camera->setPosition(core::vector3df(0, 0, z));
        camera->recomputeAbsoluteTransform(false, true);
        // Starts a new engine frame; otherwise the node would keep the level it chose for the
        // previous picture.
        CTimer::tick();
        // Blue is none of the three level colours, so a centre pixel that shows the background
        // can't pass for a level.
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        // The level is chosen here, so this must come after the camera move and the tick, and
        // before drawing.
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
        return screenshot();
    }

    Ref<CSceneManager> manager_;
};

TEST_F(LODSceneNodeGL, LevelsSwitchWithHysteresisAsTheCameraMoves) {
    // Level 2: a white square; level 1: a smaller green one; level 0: a still
    // smaller red one (all large enough to be seen from their distances).
    // Distances 10 and 20, hysteresis 2 and 3.
    Ref<CDistanceLODSelector> selector(
        new CDistanceLODSelector(std::vector<float>{10, 20}, std::vector<float>{2, 3}));
    Ref<CLODSceneNode> lod(new CLODSceneNode(selector.get(), 1));
    SLODTreeNode* root = lod->getLevelTree();
    root->merged = square(4.0f, video::SColor(255, 255, 255, 255));
    SLODTreeNode* mid = root->addSubtree();
    mid->merged = square(3.0f, video::SColor(0, 255, 0, 255));
    mid->addSubtree()->merged = square(2.0f, video::SColor(255, 0, 0, 255));
    lod->adoptLevelTree();
    // With culling off, the picture depends on the level choice alone.
    lod->setAutomaticCulling(0, EAC_OFF);
    ISceneNode* sceneRoot = manager_->getRootSceneNode();
    sceneRoot->addChild(lod.get());
    Ref<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 30), core::vector3df(0, 0, 0)));
    sceneRoot->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());

    // Coming in from afar: 17 units away is level 1; going out from level 0
    // the same 17 units is level 2 already.
    const struct {
        // The squares lie in the plane z = 0, so their box is flat and z itself is the distance,
        // unlike the z - 1 of the unit box above.
        float z;
        int32_t level;
    } path[] = {{30, 2}, {17, 1}, {7, 0}, {17, 2}};
    std::vector<std::vector<uint32_t>> frames;
    for (const auto& step : path) {
        frames.push_back(frameAt(camera.get(), step.z));
        EXPECT_EQ(lod->getCurrentLevel(), step.level) << step.z;
    }
    // The centre shows the level's colour in every frame.
    const uint32_t centreColours[] = {0xFFFFFFFFu, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (size_t f = 0; f < frames.size(); ++f) {
        // Pixels are stored row by row, so this index is the middle column of the middle row. Red
        // is in the lowest byte: 0xFF0000FF is the opaque red of level 0.
        EXPECT_TRUE(near(frames[f][(kSize / 2) * kSize + kSize / 2], centreColours[f])) << f;
    }

    // The four frames side by side against the golden strip.
    const int width = kSize * int(frames.size());
    std::vector<uint32_t> strip(size_t(width) * kSize);
    for (size_t f = 0; f < frames.size(); ++f) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Frame f fills the columns from f * kSize on, while a row of the strip is four
                // frames wide, hence the different strides on the two sides.
                strip[size_t(y) * width + f * kSize + x] = frames[f][size_t(y) * kSize + x];
            }
        }
    }
    const std::string golden = kLodDataFolder + "/lod_hysteresis.png";
    // The last argument grows with the strip: one fiftieth, or 2 percent, of its pixels.
    video::test::ExpectLikeGolden(golden, strip, width, kSize, width * kSize / 50);
}

}  // namespace
}  // namespace vertix::scene
