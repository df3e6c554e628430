// The traversal culler: the frustum tests of each culling mode, what a pass
// counts, and which nodes it hands a visitor.
#include "vertix/scene/scene_culler.h"

#include <gtest/gtest.h>

#include "scene_test_nodes.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

using test::CProbeNode;

// A camera at the origin looking down +z: 72 degrees high, 4:3, near 1, far
// 3000. At depth z the frustum is 0.7265·z high and 0.9687·z wide on each
// side of the axis; its box reaches y = ±2180 and z = 3000.
class SceneCullerTest : public ::testing::Test {
protected:
    void SetUp() override {
        culler_ = Ref<ISceneGraphCuller>(new CSceneGraphTraversalBasedCuller());
        manager_ = Ref<CSceneManager>(new CSceneManager(nullptr, nullptr, culler_.get()));
        camera_ = Ref<CCameraSceneNode>(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                             core::vector3df(0.0f, 0.0f, 100.0f)));
        manager_->setCurrentCamera(camera_.get());
        camera_->updateView();
    }

    Ref<CProbeNode> addProbe(ISceneNode* parent, const char* name, const core::aabbox3df& box,
                             uint32_t mode) {
        Ref<CProbeNode> node(new CProbeNode(name, &log_, ESNRP_SOLID));
        node->box = box;
        node->setAutomaticCulling(0, mode);
        parent->addChild(node.get());
        node->recomputeAbsoluteTransform(false, false);
        return node;
    }

    std::vector<test::SDraw> log_;
    Ref<ISceneGraphCuller> culler_;
    Ref<CSceneManager> manager_;
    Ref<CCameraSceneNode> camera_;
};

const core::aabbox3df kInside(-1.0f, -1.0f, 49.0f, 1.0f, 1.0f, 51.0f);
const core::aabbox3df kBehind(-1.0f, -1.0f, -51.0f, 1.0f, 1.0f, -49.0f);
// Outside the left plane but inside the frustum's box.
const core::aabbox3df kBeside(1499.0f, -1.0f, 99.0f, 1501.0f, 1.0f, 101.0f);
// Above the top plane, poking out of the frustum's box.
const core::aabbox3df kAboveFar(-10.0f, 2100.0f, 2700.0f, 10.0f, 2300.0f, 2800.0f);

struct SModeCase {
    uint32_t mode;
    const core::aabbox3df* box;
    bool registered;
    uint32_t tests;
    uint32_t culled;
};

const SModeCase kModeCases[] = {
    // 0: no test at all.
    {0, &kInside, true, 0, 0},
    {0, &kBehind, true, 0, 0},
    // 1: the frustum's box only, so a box beside the frustum passes.
    {1, &kInside, true, 1, 0},
    {1, &kBehind, false, 1, 1},
    {1, &kBeside, true, 1, 0},
    // Crossing the box's edge, the node is tested again by the visitor that
    // registers it (nodes that keep their mode per item are tested only there).
    {1, &kAboveFar, true, 2, 0},
    // 2: the box, then all six planes.
    {2, &kInside, true, 1, 0},
    {2, &kBehind, false, 1, 1},
    {2, &kBeside, false, 1, 1},
    {2, &kAboveFar, false, 1, 1},
    // 3, 6, 7: counted as a test, never culled.
    {3, &kBehind, true, 2, 0},
    {6, &kBehind, true, 2, 0},
    {7, &kBeside, true, 2, 0},
    // 4: inside the frustum's box passes at once; else far, left and right.
    {4, &kInside, true, 1, 0},
    {4, &kBehind, false, 1, 1},
    {4, &kBeside, true, 1, 0},
    {4, &kAboveFar, true, 1, 0},
    // 5: never registered, not a test.
    {5, &kInside, false, 0, 0},
    {5, &kBehind, false, 0, 0},
};

TEST_F(SceneCullerTest, EachCullingModeTestsAndCountsAsItSays) {
    for (const SModeCase& c : kModeCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " box z " << c.box->minEdge.z);
        Ref<CProbeNode> node = addProbe(manager_->getRootSceneNode(), "probe", *c.box, c.mode);
        culler_->start(manager_.get(), node.get());
        EXPECT_EQ(node->registrations > 0, c.registered);
        EXPECT_EQ(culler_->getVisitedNodeCount(), 1u);
        EXPECT_EQ(culler_->getTestedNodeCount(), c.tests);
        EXPECT_EQ(culler_->getCulledNodeCount(), c.culled);
        node->remove();
    }
}

TEST_F(SceneCullerTest, FrustumTestAnswersInsideIntersectingAndOutside) {
    const SCameraFrustum& frustum = camera_->getFrustum();
    EXPECT_EQ(testBox(frustum, 2, kInside), EFT_INSIDE);
    EXPECT_EQ(testBox(frustum, 2, core::aabbox3df(-1.0f, -1.0f, 0.5f, 1.0f, 1.0f, 2.0f)),
              EFT_INTERSECTING);  // crosses the near plane
    EXPECT_EQ(testBox(frustum, 2, kBehind), EFT_OUTSIDE);
    EXPECT_EQ(testBox(frustum, 5, kInside), EFT_OUTSIDE);
    EXPECT_EQ(testBox(frustum, 0, kBehind), EFT_INTERSECTING);
}

TEST_F(SceneCullerTest, AHiddenNodeHidesItsWholeSubtree) {
    ISceneNode* root = manager_->getRootSceneNode();
    Ref<CProbeNode> parent = addProbe(root, "parent", kInside, 0);
    Ref<CProbeNode> child = addProbe(parent.get(), "child", kInside, 2);
    Ref<CProbeNode> hidden = addProbe(root, "hidden", kInside, 1);
    Ref<CProbeNode> underHidden = addProbe(hidden.get(), "underHidden", kInside, 1);
    child->setVisible(false);
    hidden->setVisible(false);
    culler_->start(manager_.get(), nullptr);
    EXPECT_EQ(parent->registrations, 1);
    EXPECT_EQ(child->registrations, 0);
    EXPECT_EQ(hidden->registrations, 0);
    EXPECT_EQ(underHidden->registrations, 0);
    // Root, parent, child, hidden: the hidden ones are visited, not tested.
    EXPECT_EQ(culler_->getVisitedNodeCount(), 4u);
    EXPECT_EQ(culler_->getTestedNodeCount(), 0u);
}

TEST_F(SceneCullerTest, AnUntestedParentStillHasItsChildrenTested) {
    Ref<CProbeNode> parent = addProbe(manager_->getRootSceneNode(), "huge",
                                      core::aabbox3df(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f), 0);
    Ref<CProbeNode> out = addProbe(parent.get(), "out", kBehind, 2);
    Ref<CProbeNode> in = addProbe(parent.get(), "in", kInside, 2);
    culler_->start(manager_.get(), parent.get());
    EXPECT_EQ(parent->registrations, 1);
    EXPECT_EQ(out->registrations, 0);
    EXPECT_EQ(in->registrations, 1);
    EXPECT_EQ(culler_->getTestedNodeCount(), 2u);
    EXPECT_EQ(culler_->getCulledNodeCount(), 1u);
}

TEST_F(SceneCullerTest, ASubtreeInsideTheFrustumIsRegisteredWithoutTests) {
    Ref<CProbeNode> parent = addProbe(manager_->getRootSceneNode(), "parent", kInside, 2);
    Ref<CProbeNode> a = addProbe(parent.get(), "a", kBehind, 2);
    Ref<CProbeNode> b = addProbe(a.get(), "b", kBehind, 2);
    Ref<CProbeNode> hidden = addProbe(parent.get(), "hidden", kInside, 2);
    Ref<CProbeNode> underHidden = addProbe(hidden.get(), "underHidden", kInside, 2);
    hidden->setVisible(false);
    culler_->start(manager_.get(), parent.get());
    // Only the parent's box is tested: everything below counts as inside.
    EXPECT_EQ(culler_->getTestedNodeCount(), 1u);
    EXPECT_EQ(culler_->getVisitedNodeCount(), 1u);
    EXPECT_EQ(parent->registrations, 1);
    EXPECT_EQ(a->registrations, 1);
    EXPECT_EQ(b->registrations, 1);
    EXPECT_EQ(hidden->registrations, 0);
    EXPECT_EQ(underHidden->registrations, 0);
}

TEST_F(SceneCullerTest, ACulledParentTakesItsVisibleChildWithIt) {
    Ref<CProbeNode> parent = addProbe(manager_->getRootSceneNode(), "parent", kBehind, 2);
    Ref<CProbeNode> child = addProbe(parent.get(), "child", kInside, 0);
    culler_->start(manager_.get(), parent.get());
    EXPECT_EQ(parent->registrations, 0);
    EXPECT_EQ(child->registrations, 0);
    EXPECT_EQ(culler_->getVisitedNodeCount(), 1u);
}

TEST_F(SceneCullerTest, ANodeWithItsOwnItemsGetsOneVisitorAndNoDescent) {
    Ref<CProbeNode> group = addProbe(manager_->getRootSceneNode(), "group", kInside, 0);
    group->type = kTypeParticleGroup;
    Ref<CProbeNode> child = addProbe(group.get(), "child", kInside, 0);
    culler_->start(manager_.get(), group.get());
    EXPECT_EQ(group->visits, 1);
    EXPECT_EQ(child->visits, 0);
    EXPECT_EQ(culler_->getVisitedNodeCount(), 1u);
}

TEST_F(SceneCullerTest, SeveralRootsAddUpAndNoRootsCountNothing) {
    Ref<CProbeNode> a = addProbe(manager_->getRootSceneNode(), "a", kInside, 1);
    Ref<CProbeNode> b = addProbe(manager_->getRootSceneNode(), "b", kBehind, 1);
    culler_->start(manager_.get(), std::vector<Ref<ISceneNode>>{a, b});
    EXPECT_EQ(culler_->getVisitedNodeCount(), 2u);
    EXPECT_EQ(culler_->getTestedNodeCount(), 2u);
    EXPECT_EQ(culler_->getCulledNodeCount(), 1u);
    culler_->start(manager_.get(), std::vector<Ref<ISceneNode>>{});
    EXPECT_EQ(culler_->getVisitedNodeCount(), 0u);
    EXPECT_EQ(culler_->getTestedNodeCount(), 0u);
    EXPECT_EQ(culler_->getCulledNodeCount(), 0u);
    EXPECT_FALSE(culler_->animate(manager_.get(), false));
}

}  // namespace
}  // namespace vertix::scene
