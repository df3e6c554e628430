// The scene-node base: flags and lazy matrices, parent and child links,
// visibility, the subtree walks, searches, animators, attributes and clones.
#include "vertix/scene/scene_node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_test_nodes.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

using test::CCountingAnimator;
using test::CProbeNode;

// A turn by angle t about z is (0, 0, sin(t/2), cos(t/2)) in x, y, z, w order. For 90 degrees both
// terms are sqrt(0.5), about 0.7071, and h*h + h*h = 1 keeps the quaternion at unit length.
core::quaternion nodeQuarterTurnAboutZ() {
    const float h = std::sqrt(0.5f);
    return core::quaternion(0.0f, 0.0f, h, h);
}

// Compares each component within 1e-5, because a quarter turn built from floats leaves tiny
// residues where the exact answer is 0. Tests without a rotation compare vectors with plain
// equality instead.
void expectNodeNear(const core::vector3df& actual, const core::vector3df& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// GoogleTest builds a new fixture object for each test, so every test gets its own manager and
// root, and no flag, child or animator carries over from one test to the next.
class SceneNodeTest : public ::testing::Test {
protected:
    Ref<CSceneManager> manager_{new CSceneManager(nullptr, nullptr, nullptr)};
    ISceneNode* root() { return manager_->getRootSceneNode(); }
    // The node comes back with no parent and no scene manager. The returned Ref is its one
    // reference, so a count of 2 after addChild means the parent holds the other.
    Ref<CEmptySceneNode> makeEmpty(int32_t id = 0) {
        return Ref<CEmptySceneNode>(new CEmptySceneNode(id));
    }
};

// The flag word is compared whole, not bit by bit, so a new default flag or a renumbered one fails
// here. The value has eleven bits set, one for each state in the list below.
TEST_F(SceneNodeTest, NewNodeStartsWithTheIdentityShortcutsAndTheDirtyBits) {
    Ref<CEmptySceneNode> node = makeEmpty();
    // Visible, parent visible, absolute changed, animated, skip when hidden,
    // the four neutral bits, absolute identity and a dirty world box.
    EXPECT_EQ(node->getFlags(), 0x1F3518u);
    EXPECT_TRUE(node->getAbsoluteMatrix().isIdentity());
    EXPECT_FALSE(node->hasLocalTransform());

    // A node built off the origin starts without the shortcuts.
    CProbeNode moved("moved", nullptr);
    // One component off zero is enough to make hasLocalTransform answer true, and no matrix has to
    // be rebuilt first.
    moved.setPosition(core::vector3df(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(moved.hasLocalTransform());
}

TEST_F(SceneNodeTest, PositionChangesOnlyTheTranslationRow) {
    Ref<CEmptySceneNode> node = makeEmpty();
    node->setPosition(core::vector3df(1.0f, 2.0f, 3.0f));
    // The two bits are masked together, so 0 means that both went: the position is no longer zero
    // and the relative matrix can no longer pass for identity.
    EXPECT_EQ(node->getFlags() & (ESNF_POSITION_ZERO | ESNF_RELATIVE_IDENTITY), 0u);
    // This has to be checked before getRelativeMatrix, which does the pending work and clears the
    // bit, as the last line of the test shows.
    EXPECT_NE(node->getFlags() & ESNF_POSITION_DIRTY, 0u);
    const core::matrix4& m = node->getRelativeMatrix();
    // In a 4x4 matrix stored row by row the diagonal sits at 0, 5 and 10, the multiples of 5 below
    // 12. All else in the first three rows must stay 0. The streamed index names the element that
    // failed.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // Elements 12 to 14 are the fourth row, which holds the translation under the row-vector
    // convention. Code that expects it in 3, 7 and 11 would read zeros.
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(node->getFlags() & ESNF_POSITION_DIRTY, 0u);
}

// Two bits describe a neutral scale at different moments: one follows the value just set, the
// other the matrix last built. Code that skips work on the relative identity bit therefore relies
// on a rebuild having happened.
TEST_F(SceneNodeTest, ScaleBackToOneWaitsForTheRebuildToBeIdentityAgain) {
    Ref<CEmptySceneNode> node = makeEmpty();
    node->setScale(core::vector3df(2.0f, 2.0f, 2.0f));
    // Called for its effect, not its result: it builds the matrix with scale 2, so that the next
    // setScale leaves a matrix that really is out of date.
    node->getRelativeMatrix();
    node->setScale(core::vector3df(1.0f, 1.0f, 1.0f));
    EXPECT_NE(node->getFlags() & ESNF_SCALE_ONE, 0u);
    // The scale is 1 again, but the stored matrix still holds 2 on its diagonal, so the identity
    // bit must stay off until the rebuild below.
    EXPECT_EQ(node->getFlags() & ESNF_RELATIVE_IDENTITY, 0u);
    EXPECT_TRUE(node->getRelativeMatrix().isIdentity());
    EXPECT_NE(node->getFlags() & ESNF_RELATIVE_IDENTITY, 0u);
}

TEST_F(SceneNodeTest, MatricesTransformRowVectorsParentAfterChild) {
    Ref<CEmptySceneNode> parent = makeEmpty();
    Ref<CEmptySceneNode> child = makeEmpty();
    root()->addChild(parent.get());
    parent->addChild(child.get());
    parent->setPosition(core::vector3df(10.0f, 0.0f, 0.0f));
    parent->setRotation(nodeQuarterTurnAboutZ());
    parent->setScale(core::vector3df(2.0f, 2.0f, 2.0f));
    child->setPosition(core::vector3df(0.0f, 5.0f, 0.0f));
    // The parent's absolute matrix has to be ready before the child's, which is the child's
    // relative matrix times the parent's. One walk from the root gives that order.
    root()->recomputeAbsoluteTransform(true, false);

    // The quarter turn takes x to y: row 0 of the parent is 2·(0, 1, 0).
    const core::matrix4& p = parent->getAbsoluteMatrix();
    expectNodeNear(core::vector3df(p[0], p[1], p[2]), core::vector3df(0.0f, 2.0f, 0.0f));
    expectNodeNear(core::vector3df(p[12], p[13], p[14]), core::vector3df(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(p[15], 1.0f);
    // The child's (0, 5, 0) is scaled, turned to -x and moved by the parent.
    expectNodeNear(child->getAbsoluteMatrix().getTranslation(), core::vector3df(0.0f, 0.0f, 0.0f));
    // The child's translation came out as zero: (0, 5, 0) doubles to (0, 10, 0), turns to (-10, 0,
    // 0) and moves by 10 to the origin. Its matrix still carries the parent's scale and turn, so a
    // zero translation must not be taken for identity.
    EXPECT_EQ(child->getFlags() & ESNF_ABSOLUTE_IDENTITY, 0u);
    // The walk clears the changed bit on its way out.
    EXPECT_EQ(parent->getFlags() & ESNF_ABSOLUTE_CHANGED, 0u);
    EXPECT_EQ(child->getFlags() & ESNF_ABSOLUTE_CHANGED, 0u);
}

TEST_F(SceneNodeTest, WorldBoxEnclosesTheTransformedLocalBox) {
    Ref<CEmptySceneNode> node = makeEmpty();
    node->setPosition(core::vector3df(10.0f, 0.0f, 0.0f));
    node->setScale(core::vector3df(2.0f, 2.0f, 2.0f));
    // The world box is derived from the absolute matrix, so the matrix is brought up to date
    // first.
    node->recomputeAbsoluteTransform(false, false);
    // Scale applies before translation: a local box from -0.5 to 0.5 grows to -1 to 1 and then
    // moves by 10 along x, giving 9 to 11. The other order would double the offset as well.
    EXPECT_EQ(node->getWorldBoundingBox(), core::aabbox3df(9.0f, -1.0f, -1.0f, 11.0f, 1.0f, 1.0f));
    // Turned a quarter about z, a long box swaps its x and y extents.
    CProbeNode probe("probe", nullptr);
    // The box is written straight into the member, before the transform is computed and the world
    // box is first asked for, so no earlier result can be in the way.
    probe.box = core::aabbox3df(-4.0f, -1.0f, -1.0f, 4.0f, 1.0f, 1.0f);
    probe.setRotation(nodeQuarterTurnAboutZ());
    probe.recomputeAbsoluteTransform(false, false);
    const core::aabbox3df& box = probe.getWorldBoundingBox();
    // The turn maps (x, y) to (-y, x), so the corner (4, 1) lands on (-1, 4) and (-4, -1) on (1,
    // -4). The result must be the minimum and maximum over turned corners; turning only the two
    // edge points would mix up the bounds.
    expectNodeNear(box.minEdge, core::vector3df(-1.0f, -4.0f, -1.0f));
    expectNodeNear(box.maxEdge, core::vector3df(1.0f, 4.0f, 1.0f));
}

TEST_F(SceneNodeTest, AbsoluteMatrixUnderAParentBecomesTheRelativeParts) {
    Ref<CEmptySceneNode> parent = makeEmpty();
    Ref<CEmptySceneNode> child = makeEmpty();
    parent->addChild(child.get());
    parent->setPosition(core::vector3df(5.0f, 0.0f, 0.0f));
    // The parent's absolute matrix must hold the offset of 5 before the child is placed in world
    // space, since the child's relative matrix is worked out against it.
    parent->recomputeAbsoluteTransform(true, true);
    core::matrix4 world;
    world.setTranslation(core::vector3df(7.0f, 1.0f, 0.0f));
    child->setAbsoluteMatrix(world);
    // The world position (7, 1, 0) seen from a parent at (5, 0, 0) is (2, 1, 0). The child stores
    // this relative part, while its absolute matrix reads back as exactly the one given.
    expectNodeNear(child->getPosition(), core::vector3df(2.0f, 1.0f, 0.0f));
    EXPECT_TRUE(child->getRotation().isIdentity());
    EXPECT_EQ(child->getAbsoluteMatrix(), world);

    // A decomposed relative matrix gives back its scale and rotation.
    Ref<CEmptySceneNode> loose = makeEmpty();
    core::matrix4 m = nodeQuarterTurnAboutZ().getMatrix();
    // Elements 0 to 2 are the first row, (0, 1, 0) for this turn. Tripling it gives length 3, and
    // the decomposition must read that as scale x = 3 while y and z stay 1.
    for (int i = 0; i < 3; ++i) {
        m[i] *= 3.0f;
    }
    loose->setRelativeMatrix(m);
    expectNodeNear(loose->getScale(), core::vector3df(3.0f, 1.0f, 1.0f));
    // A quaternion and its negation describe the same rotation, so a decomposition may return
    // either sign. Only the size of z is checked.
    EXPECT_NEAR(std::fabs(loose->getRotation().z), std::sqrt(0.5f), 1e-5f);
}

TEST_F(SceneNodeTest, ChildrenAreCountedReferencesInOrder) {
    Ref<CEmptySceneNode> a = makeEmpty(1);
    Ref<CEmptySceneNode> b = makeEmpty(2);
    Ref<CEmptySceneNode> c = makeEmpty(3);
    Ref<CEmptySceneNode> other = makeEmpty(4);
    a->addChild(b.get());
    a->addChild(c.get());
    // One reference belongs to the test's Ref and one to the parent's child list.
    EXPECT_EQ(b->getReferenceCount(), 2);
    std::vector<int32_t> ids;
    for (ISceneNode* child : a->getChildren()) {
        ids.push_back(child->getID());
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3}));

    // Moving a child detaches it from its old parent first.
    other->addChild(b.get());
    EXPECT_EQ(b->getParent(), other.get());
    EXPECT_EQ(a->getFirstChild(), c.get());
    // The count is still 2 after the move: the old parent let go of its reference and the new one
    // took its own.
    EXPECT_EQ(b->getReferenceCount(), 2);

    // The node now belongs to the other parent, so this one refuses and reports false instead of
    // unlinking a child it does not own.
    EXPECT_FALSE(a->removeChild(b.get(), false));
    // Adding a node to itself would close a loop that no subtree walk could leave. This call and
    // the null one after it must change nothing.
    a->addChild(a.get());
    a->addChild(nullptr);
    EXPECT_EQ(a->getFirstChild(), c.get());
    c->remove();
    EXPECT_EQ(c->getParent(), nullptr);
    // Only the test's Ref is left, so remove gave back the parent's reference. A node without an
    // outside Ref could be destroyed by that same call.
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_TRUE(a->getChildren().empty());
}

TEST_F(SceneNodeTest, AttachingGivesTheSubtreeTheParentsSceneManager) {
    Ref<CEmptySceneNode> a = makeEmpty();
    Ref<CEmptySceneNode> b = makeEmpty();
    a->addChild(b.get());
    // Linking alone gives no manager, because the parent has none to pass on. The whole subtree
    // receives it once its top is attached under the root.
    EXPECT_EQ(b->getSceneManager(), nullptr);
    root()->addChild(a.get());
    EXPECT_EQ(a->getSceneManager(), manager_.get());
    EXPECT_EQ(b->getSceneManager(), manager_.get());
    // A detached node keeps its scene manager.
    a->remove();
    EXPECT_EQ(a->getSceneManager(), manager_.get());
}

TEST_F(SceneNodeTest, HidingANodeHidesItsSubtreeAndTellsEachNode) {
    std::vector<test::SDraw> log;
    Ref<CProbeNode> parent(new CProbeNode("parent", &log));
    Ref<CProbeNode> child(new CProbeNode("child", &log));
    Ref<CProbeNode> grandChild(new CProbeNode("grandChild", &log));
    root()->addChild(parent.get());
    parent->addChild(child.get());
    child->addChild(grandChild.get());

    parent->setVisible(false);
    EXPECT_FALSE(parent->isVisible());
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(grandChild->isVisible());
    EXPECT_TRUE(parent->visibilityLog.empty());  // its own change is not reported
    // One entry each means one call per real change, and the value recorded is the new effective
    // visibility.
    EXPECT_EQ(child->visibilityLog, std::vector<bool>{false});
    EXPECT_EQ(grandChild->visibilityLog, std::vector<bool>{false});

    // A child hidden on its own stays hidden, and its subtree is not told.
    child->setVisible(false);
    // The child's own flag still hides it, so the news stops there. If it were passed further, the
    // grandchild would log a second entry although nothing about it had changed.
    parent->setVisible(true);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(grandChild->visibilityLog, std::vector<bool>{false});

    // A node without a scene manager leaves its descendants alone.
    Ref<CProbeNode> loose(new CProbeNode("loose", &log));
    Ref<CProbeNode> looseChild(new CProbeNode("looseChild", &log));
    loose->addChild(looseChild.get());
    loose->setVisible(false);
    EXPECT_TRUE(looseChild->isVisible());

    // Attaching under a hidden parent hides the newcomer.
    Ref<CProbeNode> late(new CProbeNode("late", &log));
    // The parent is visible again at this point, and it is the child's own flag that hides the new
    // node. The newcomer is told during addChild, with no setVisible call.
    child->addChild(late.get());
    EXPECT_FALSE(late->isVisible());
    EXPECT_EQ(late->visibilityLog, std::vector<bool>{false});
}

TEST_F(SceneNodeTest, WalksHonourTheAnimatedAndSkipWhenHiddenFlags) {
    Ref<CEmptySceneNode> shown = makeEmpty();
    Ref<CEmptySceneNode> hidden = makeEmpty();
    Ref<CEmptySceneNode> underHidden = makeEmpty();
    root()->addChild(shown.get());
    root()->addChild(hidden.get());
    hidden->addChild(underHidden.get());
    Ref<CCountingAnimator> onShown(new CCountingAnimator());
    Ref<CCountingAnimator> onHidden(new CCountingAnimator());
    onShown->move = true;
    shown->addAnimator(onShown.get());
    underHidden->addAnimator(onHidden.get());
    hidden->setVisible(false);

    // Root, shown and hidden's subtree is skipped: two nodes animated.
    EXPECT_EQ(root()->animateSubtree(16.0f, false), 2u);
    EXPECT_EQ(onShown->applied, 1);
    EXPECT_EQ(onShown->lastTime, 16.0f);
    EXPECT_EQ(onHidden->applied, 0);
    // The animator moved the node, and the same walk updated its matrix.
    EXPECT_EQ(shown->getAbsoluteMatrix().getTranslation(), core::vector3df(1.0f, 0.0f, 0.0f));

    // Forced, every node is walked; without the animated flag a node drops
    // out of the transform walk.
    EXPECT_EQ(root()->animateSubtree(16.0f, true), 4u);
    EXPECT_EQ(onHidden->applied, 1);
    // The flag stays off for the rest of the test. The plain transform walk then reaches the root
    // alone, and forcing it brings back all four nodes. The absolute-time walk at the end still
    // counts this node, so it goes by visibility and not by this flag.
    shown->setFlag(ESNF_ANIMATED, false);
    EXPECT_EQ(root()->recomputeAbsoluteTransform(true, false), 1u);
    EXPECT_EQ(root()->recomputeAbsoluteTransform(true, true), 4u);

    // The absolute-time walk visits visible nodes only.
    EXPECT_EQ(root()->absoluteTimeSubtree(1000.0f), 2u);
}

// The tree is root with children a and c, and b under a. Depth-first order with parents first is
// therefore root, a, b, c, and the first match in that order is the one returned.
TEST_F(SceneNodeTest, SearchesWalkParentBeforeChildren) {
    Ref<CProbeNode> a(new CProbeNode("Alpha", nullptr));
    Ref<CProbeNode> b(new CProbeNode("Beta", nullptr));
    Ref<CEmptySceneNode> c = makeEmpty(42);
    root()->addChild(a.get());
    a->addChild(b.get());
    root()->addChild(c.get());
    // The node is named "Beta" and is found as "beta", so the name search ignores case.
    EXPECT_EQ(findNodeByName(root(), "beta").get(), b.get());
    EXPECT_EQ(manager_->findNodeById(42).get(), c.get());
    // The root answers "smgr", so the first empty node is c.
    EXPECT_EQ(manager_->findNodeByType(kTypeEmpty).get(), c.get());
    // The start node takes part in its own search, so the any type matches it at once.
    EXPECT_EQ(findNodeByType(a.get(), kTypeAny).get(), a.get());
    EXPECT_FALSE(findNodeByName(a.get(), "Gamma"));
    std::vector<Ref<ISceneNode>> probes;
    // The return value is the number of nodes visited, here all four, and not the number of
    // matches. The matches are the two entries in the vector, in walk order.
    EXPECT_EQ(manager_->findNodesByType(a->getType(), probes), 4u);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].get(), a.get());
    EXPECT_EQ(probes[1].get(), b.get());
}

TEST_F(SceneNodeTest, AnimatorsAreToldWhenTheyJoinAndLeave) {
    Ref<CEmptySceneNode> node = makeEmpty();
    Ref<CCountingAnimator> first(new CCountingAnimator());
    Ref<CCountingAnimator> second(new CCountingAnimator());
    node->addAnimator(first.get());
    node->addAnimator(second.get());
    // A null animator is ignored, which the list size of 2 below confirms.
    node->addAnimator(nullptr);
    EXPECT_EQ(first->attached, 1);
    EXPECT_EQ(node->getAnimators().size(), 2u);
    node->removeAnimator(first.get());
    // The second removal finds nothing. Telling the animator again would make the detached count
    // 2, and giving back a reference again would take the one that belongs to the test.
    node->removeAnimator(first.get());
    EXPECT_EQ(first->detached, 1);
    EXPECT_EQ(first->getReferenceCount(), 1);

    // The last reference takes the animators off before the node goes.
    node.reset();
    EXPECT_EQ(second->detached, 1);
    EXPECT_EQ(second->getReferenceCount(), 1);
}

// Takes itself off its node the first time it runs.
class CSelfRemovingAnimator : public CCountingAnimator {
public:
    // The base call comes first so that the run is counted. Removing the animator gives back the
    // node's reference while this method is still running, so another reference must keep the
    // object alive; in the test below that is the local Ref.
    void applyAnimation(ISceneNode* node, float timeMs) override {
        CCountingAnimator::applyAnimation(node, timeMs);
        node->removeAnimator(this);
    }
};

TEST_F(SceneNodeTest, AnAnimatorMayRemoveItselfWhileItRuns) {
    Ref<CEmptySceneNode> node = makeEmpty();
    Ref<CSelfRemovingAnimator> once(new CSelfRemovingAnimator());
    Ref<CCountingAnimator> after(new CCountingAnimator());
    node->addAnimator(once.get());
    node->addAnimator(after.get());
    // The list shrinks while the node is going through it. The second animator must still run in
    // this same pass: were it skipped when its neighbour left, its count would end at 1 and not 2.
    node->advanceAnimation(10.0f);
    node->advanceAnimation(10.0f);
    EXPECT_EQ(once->applied, 1);
    EXPECT_EQ(once->detached, 1);
    EXPECT_EQ(once->getReferenceCount(), 1);
    EXPECT_EQ(after->applied, 2);
}

TEST_F(SceneNodeTest, CloneCopiesMembersChildrenAndCopyableAnimators) {
    Ref<CEmptySceneNode> node = makeEmpty(9);
    node->setName("group");
    node->setPosition(core::vector3df(1.0f, 2.0f, 3.0f));
    node->setCameraOffset(4.0f);
    Ref<CEmptySceneNode> child = makeEmpty(10);
    node->addChild(child.get());
    Ref<CCountingAnimator> copyable(new CCountingAnimator());
    Ref<CCountingAnimator> fixed(new CCountingAnimator());
    // An animator that cannot be copied is left out of the clone without making the clone fail, so
    // one of the two arrives there.
    fixed->copyable = false;
    node->addAnimator(copyable.get());
    node->addAnimator(fixed.get());
    // The original is attached before it is cloned, so the null parent and manager checked below
    // show that these links are not carried over.
    root()->addChild(node.get());

    Ref<ISceneNode> copy = node->clone();
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->getName(), "group");
    EXPECT_EQ(copy->getID(), 9);
    EXPECT_EQ(copy->getPosition(), node->getPosition());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getSceneManager(), nullptr);
    EXPECT_EQ(copy->getCameraOffset(), 0.0f);  // not copied
    EXPECT_EQ(copy->getAnimators().size(), 1u);
    ASSERT_NE(copy->getFirstChild(), nullptr);
    EXPECT_EQ(copy->getFirstChild()->getID(), 10);
    // The clone is deep: the child has the same id but is a separate object, so changing one tree
    // leaves the other as it was.
    EXPECT_NE(copy->getFirstChild(), child.get());
    EXPECT_NE(copy->getObjectOfType(core::registerTypeName("CEmptySceneNode")), nullptr);
    EXPECT_NE(copy->getObjectOfType(core::registerTypeName("ISceneNode")), nullptr);
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("ICameraSceneNode")), nullptr);
}

TEST_F(SceneNodeTest, AttributesRoundTripThroughAContainer) {
    Ref<CEmptySceneNode> node = makeEmpty(7);
    root()->addChild(node.get());
    node->setName("crate");
    node->setPosition(core::vector3df(1.0f, 2.0f, 3.0f));
    node->setRotation(nodeQuarterTurnAboutZ());
    node->setScale(core::vector3df(2.0f, 1.0f, 1.0f));
    node->setAutomaticCulling(0, EAC_FRUSTUM_BOX);
    node->setIsDebugObject(true);
    node->setVisible(false);
    node->setCameraOffset(3.5f);
    node->setRenderingLayer(6, false);

    Ref<io::IAttributes> attributes = io::createAttributes();
    io::SAttributeReadWriteOptions options;
    // With this value the camera offset and the rendering layer are written and read back. The
    // same options go to both calls, since writing and reading each depend on them.
    options.Flags = 2;
    node->serializeAttributes(attributes.get(), &options);
    EXPECT_EQ(attributes->getString("Type"), "emty");
    EXPECT_STREQ(attributes->getEnum("AutomaticCulling"), "frustum_box");

    Ref<CEmptySceneNode> back = makeEmpty();
    // The root is visible, so when this node later reports itself hidden, that can only come from
    // the attribute read into it.
    root()->addChild(back.get());
    back->deserializeAttributes(attributes.get(), &options);
    EXPECT_STREQ(back->getName(), "crate");
    EXPECT_EQ(back->getID(), 7);
    // Position, rotation and scale are compared exactly, so the container must keep the floats
    // without rounding.
    EXPECT_EQ(back->getPosition(), node->getPosition());
    EXPECT_EQ(back->getRotation(), node->getRotation());
    EXPECT_EQ(back->getScale(), node->getScale());
    EXPECT_EQ(back->getAutomaticCulling(0), EAC_FRUSTUM_BOX);
    EXPECT_TRUE(back->isDebugObject());
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(back->getCameraOffset(), 3.5f);
    EXPECT_EQ(back->getRenderingLayer(), 6);

    // Without options the offset and layer are neither written nor read;
    // bit 0x10 leaves out the identity attributes.
    Ref<io::IAttributes> plain = io::createAttributes();
    node->serializeAttributes(plain.get(), nullptr);
    EXPECT_FALSE(plain->hasAttribute("Camera Offset"));
    Ref<io::IAttributes> bare = io::createAttributes();
    // The value is assigned, not combined with the earlier one, so the bit used for the round trip
    // above is off here.
    options.Flags = 0x10;
    node->serializeAttributes(bare.get(), &options);
    EXPECT_FALSE(bare->hasAttribute("Name"));
    EXPECT_FALSE(bare->hasAttribute("Visible"));
    EXPECT_TRUE(bare->hasAttribute("Position"));
}

TEST_F(SceneNodeTest, RotationGivenAsDegreesIsConvertedToAQuaternion) {
    Ref<io::IAttributes> attributes = io::createAttributes();
    // Rotation arrives as three angles in degrees, not as four quaternion components. 90 about z
    // has a half angle of 45 degrees, which gives z = w = sqrt(0.5) and x = y = 0.
    attributes->addVector3d("Rotation", core::vector3df(0.0f, 0.0f, 90.0f), false);
    attributes->addVector3d("Scale", core::vector3df(1.0f, 1.0f, 1.0f), false);
    Ref<CEmptySceneNode> node = makeEmpty();
    io::SAttributeReadWriteOptions options;
    options.Flags = 0x10;
    node->deserializeAttributes(attributes.get(), &options);
    const core::quaternion q = node->getRotation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
}

TEST_F(SceneNodeTest, NeverRegisteredModeHasNoNameInSceneFiles) {
    Ref<CEmptySceneNode> node = makeEmpty();
    node->setAutomaticCulling(0, EAC_NEVER_REGISTERED);
    Ref<io::IAttributes> attributes = io::createAttributes();
    node->serializeAttributes(attributes.get(), nullptr);
    const char* name = attributes->getEnum("AutomaticCulling");
    // Null and empty both count as having no name. Null is tested first, so name[0] is read only
    // from a real string, and the name is streamed only on failure, when it cannot be null.
    EXPECT_TRUE(name == nullptr || name[0] == '\0') << name;
}

TEST_F(SceneNodeTest, RenderDelegateDrawsForTheNode) {
    std::vector<test::SDraw> log;
    Ref<CProbeNode> node(new CProbeNode("node", &log));
    // Kept as a plain pointer because the node takes ownership. Holding it in a Ref as well would
    // give it two owners.
    auto* delegate = new CProbeNode("delegate", &log);
    node->setRenderDelegate(delegate);
    node->renderThroughDelegate(5);
    // Exactly one entry is expected, under the delegate's name and with the 5 that was passed in,
    // so the node must not draw itself as well.
    EXPECT_EQ(log, (std::vector<test::SDraw>{{"delegate", -1, 5}}));
    // The node deletes a delegate of its own when it goes.
}

// The empty node's id is registered by whoever asks first, never fixed; an
// inquiry without create registers nothing.
TEST_F(SceneNodeTest, EmptyNodeTypeIdIsRegisteredLazily) {
    // The registry is shared by the whole process, and ids registered by earlier tests stay in it.
    // The inquiry below therefore uses a name that nothing else registers.
    core::CTypeRegistry* registry = core::CTypeRegistry::getInstance();
    EXPECT_FALSE(CEmptySceneNode::getTypeId(registry, "never-registered", false).isValid());
    // Asking twice shows that the first inquiry left no entry behind.
    EXPECT_FALSE(CEmptySceneNode::getTypeId(registry, "never-registered", false).isValid());
    const core::STypeId scoped = CEmptySceneNode::registerTypeId(registry, "scoped");
    EXPECT_TRUE(scoped.isValid());
    EXPECT_EQ(CEmptySceneNode::getTypeId(registry, "scoped", false), scoped);
    // Registering a name again returns the id it already has, so callers need not check first.
    EXPECT_EQ(CEmptySceneNode::registerTypeId(registry, "scoped"), scoped);

    // Any cast of an empty node leaves its id registered.
    Ref<CEmptySceneNode> node = makeEmpty();
    // An invalid id matches nothing, yet the call still registers the node's own id. The inquiry
    // on the next line does not create one and depends on this having run.
    EXPECT_EQ(node->getObjectOfType(core::STypeId()), nullptr);
    const core::STypeId own = CEmptySceneNode::getTypeId(registry, "", false);
    ASSERT_TRUE(own.isValid());
    EXPECT_NE(own, scoped);
    EXPECT_EQ(node->getObjectOfType(own), node.get());
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("ISceneNode")), node.get());
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("CCameraSceneNode")), nullptr);
    // This id comes from the same class but was registered under another name, so the node does
    // not answer to it.
    EXPECT_EQ(node->getObjectOfType(scoped), nullptr);
}

}  // namespace
}  // namespace vertix::scene
