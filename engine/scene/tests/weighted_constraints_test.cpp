// Weighted target constraints: positions averaged by weight, rotations
// blended along the shorter arc, targets of weight 0 or disabled ones left
// out, weights written only where enabled, and a node that goes away
// forgotten as a target. Expected placements are worked out by hand.
#include "vertix/scene/weighted_constraints.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

Ref<CEmptySceneNode> nodeAt(float x, float y, float z) {
    Ref<CEmptySceneNode> n(new CEmptySceneNode(0));
    n->setPosition(core::vector3df(x, y, z));
    n->recomputeAbsoluteTransform(true, true);
    return n;
}

// A quaternion for `degrees` about z.
core::quaternion aboutZ(float degrees) {
    const float h = degrees * 0.017453292f / 2.0f;
    return core::quaternion(0, 0, std::sin(h), std::cos(h));
}

void expectMatrixNear(const core::matrix4& m, const float expected[16]) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-5f) << "element " << i;
    }
}

class WeightedConstraints : public testing::Test {
protected:
    void TearDown() override {
        for (ISceneNode* n : touched_) {
            forgetConstraintNode(n);
        }
    }
    // Records the node so that the process-wide registry forgets it.
    ISceneNode* track(ISceneNode* n) {
        touched_.push_back(n);
        return n;
    }

private:
    std::vector<ISceneNode*> touched_;
};

TEST_F(WeightedConstraints, PositionIsTheWeightedAverageOfTheTargets) {
    Ref<CEmptySceneNode> a = nodeAt(0, 0, 0);
    Ref<CEmptySceneNode> b = nodeAt(4, 0, 0);
    Ref<CEmptySceneNode> node = nodeAt(9, 9, 9);
    track(node.get());
    setConstraintTarget(node.get(), 0, a.get(), 1.0f, true);
    setConstraintTarget(node.get(), 1, b.get(), 3.0f, true);
    EXPECT_EQ(getConstraintTargetCount(node.get()), 2u);
    applyConstraints();
    EXPECT_EQ(node->getPosition(), core::vector3df(3, 0, 0));
    EXPECT_NEAR(node->getAbsoluteMatrix()[12], 3.0f, 1e-6f);
    EXPECT_EQ(node->getAbsoluteMatrix()[13], 0.0f);
}

TEST_F(WeightedConstraints, RotationsBlendAlongTheShorterArc) {
    // 0 and 90 degrees about z with equal weights: 45 degrees. The second
    // target is given as the negated quaternion, which is the same rotation.
    Ref<CEmptySceneNode> a = nodeAt(0, 0, 0);
    Ref<CEmptySceneNode> b = nodeAt(0, 2, 0);
    core::quaternion q = aboutZ(90.0f);
    b->setRotation(q * -1.0f);
    b->recomputeAbsoluteTransform(true, true);
    SConstraintRecord record;
    record.targets = {a.get(), b.get()};
    record.weights = {1.0f, 1.0f};
    record.targetCount = 2;
    record.present = {true, true};
    record.enabled = {true, true};
    const float c = std::cos(0.785398163f);
    const float expected[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    expectMatrixNear(computeConstraintBlend(record), expected);

    // A single target of weight 2 at 30 degrees about z gives its rotation.
    record.targetCount = 1;
    record.weights[0] = 2.0f;
    a->setRotation(aboutZ(30.0f));
    a->recomputeAbsoluteTransform(true, true);
    const float c30 = std::cos(0.523598776f);
    const float s30 = std::sin(0.523598776f);
    const float one[16] = {c30, s30, 0, 0, -s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(computeConstraintBlend(record), one);
}

TEST_F(WeightedConstraints, ZeroWeightsAndDisabledTargetsAreLeftOut) {
    Ref<CEmptySceneNode> a = nodeAt(2, 0, 0);
    Ref<CEmptySceneNode> b = nodeAt(8, 0, 0);
    SConstraintRecord record;
    record.targets = {a.get(), b.get()};
    record.weights = {1.0f, 0.0f};
    record.targetCount = 2;
    record.present = {true, true};
    record.enabled = {true, true};
    EXPECT_EQ(computeConstraintBlend(record).getTranslation(), core::vector3df(2, 0, 0));
    record.weights = {1.0f, 1.0f};
    record.enabled = {true, false};
    EXPECT_EQ(computeConstraintBlend(record).getTranslation(), core::vector3df(2, 0, 0));
    // The only target has weight 0: the identity placement.
    record.weights = {0.0f, 0.0f};
    EXPECT_TRUE(computeConstraintBlend(record).isIdentity());

    Ref<CEmptySceneNode> node = nodeAt(5, 5, 5);
    track(node.get());
    setConstraintTarget(node.get(), 0, a.get(), 0.0f, true);
    applyConstraints();
    EXPECT_EQ(node->getPosition(), core::vector3df(0, 0, 0));
}

TEST_F(WeightedConstraints, WeightsAreWrittenOnlyWhereEnabled) {
    Ref<CEmptySceneNode> a = nodeAt(1, 0, 0);
    Ref<CEmptySceneNode> node = nodeAt(0, 0, 0);
    track(node.get());
    setConstraintTarget(node.get(), 0, a.get(), 0.5f, true);
    setConstraintTarget(node.get(), 1, a.get(), 0.25f, false);
    setConstraintWeight(node.get(), 0, 2.0f);
    setConstraintWeight(node.get(), 1, 9.0f);
    setConstraintWeight(node.get(), 7, 9.0f);
    EXPECT_EQ(getConstraintWeight(node.get(), 0), 2.0f);
    EXPECT_EQ(getConstraintWeight(node.get(), 1), 0.25f);
    EXPECT_EQ(getConstraintWeight(node.get(), 7), 0.0f);

    // A node without a filled record: weight 0, writes ignored.
    Ref<CEmptySceneNode> plain = nodeAt(0, 0, 0);
    track(plain.get());
    EXPECT_EQ(getConstraintTargetCount(plain.get()), 0u);
    setConstraintWeight(plain.get(), 0, 1.0f);
    EXPECT_EQ(getConstraintWeight(plain.get(), 0), 0.0f);
}

TEST_F(WeightedConstraints, ADestroyedTargetNoLongerCounts) {
    Ref<CEmptySceneNode> node = nodeAt(0, 0, 0);
    track(node.get());
    {
        // The node's destruction takes it out of the registry: the next
        // frame must not reach the dead target.
        Ref<CEmptySceneNode> gone = nodeAt(6, 0, 0);
        setConstraintTarget(node.get(), 0, gone.get(), 1.0f, true);
    }
    node->setPosition(core::vector3df(1, 1, 1));
    applyConstraints();
    EXPECT_EQ(node->getPosition(), core::vector3df(1, 1, 1));
}

TEST_F(WeightedConstraints, DescriptionsAndBindingsAccumulateInOrder) {
    const size_t before = getConstraintDescriptions().size();
    registerConstraintDescription("hand", "cup", true, 0.5f);
    registerConstraintDescription("hand", nullptr, false, 1.0f);
    const std::vector<SConstraintDescription> all = getConstraintDescriptions();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before].targetName, "cup");
    EXPECT_TRUE(all[before].flag);
    EXPECT_EQ(all[before + 1].targetName, "");
    const size_t bindings = getDeferredConstraintBindings().size();
    int context = 0;
    deferConstraintBinding(&context, nullptr, 3, nullptr);
    ASSERT_EQ(getDeferredConstraintBindings().size(), bindings + 1);
    EXPECT_EQ(getDeferredConstraintBindings().back().index, 3u);
}

}  // namespace
}  // namespace vertix::scene
