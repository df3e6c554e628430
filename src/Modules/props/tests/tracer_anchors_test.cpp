// Trail ends on live objects: the anchor's end of the trail when its object
// goes, the link's cached end, node lookup on the object's model.
#include "tracer_anchors.h"

#include <gtest/gtest.h>

#include <memory>

#include "fixed_string128.h"
#include "object_doubles.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

class TracerAnchorTest : public testing::Test {
protected:
    // Id and position are set before registration. The manager takes ownership, and the returned
    // pointer is good until the object is flushed or destroyed.
    CGameObject* Add(int32_t id, const Vec3& at) {
        auto object = std::make_unique<CGameObject>(20006);
        object->id = id;
        object->position = at;
        return world.manager->RegisterObject(std::move(object));
    }
    ObjectWorld world;
};

TEST_F(TracerAnchorTest, AnAnchorFollowsItsObjectAndEndsTheTrailOnceItIsGone) {
    Add(7, Vec3(1, 2, 3));
    vertix::Ref<CTracerObjectAnchor> anchor = CreateTracerObjectAnchor(7, "");
    Vec3 at;
    // Keys the anchor does not know answer false. A plain anchor also has no count of sub-tracers,
    // unlike a link.
    EXPECT_FALSE(anchor->GetVector(FixedString128("TR_BC_Other"), at));
    int32_t count = 0;
    EXPECT_FALSE(anchor->GetInt(TracerKeyNumSubTracers(), count));
    ASSERT_TRUE(anchor->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(1, 2, 3));
    EXPECT_TRUE(anchor->active);
    world.manager->DestroyAllObjects();
    // A junk value, so the zero vector below must have been written by the call and not left over.
    at = Vec3(9, 9, 9);
    ASSERT_TRUE(anchor->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3());
    EXPECT_FALSE(anchor->active);
    EXPECT_EQ(anchor->remainingStopTimeMs, 0.0f);
    EXPECT_EQ(anchor->stopDurationMs, 0.0f);
    // Later questions leave the limits alone.
    anchor->remainingStopTimeMs = 50.0f;
    ASSERT_TRUE(anchor->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3());
    EXPECT_EQ(anchor->remainingStopTimeMs, 50.0f);
}

TEST_F(TracerAnchorTest, ALinkKeepsAGoneEndsLastPosition) {
    CGameObject* gun = Add(1, Vec3(10, 0, 0));
    CGameObject* bullet = Add(2, Vec3(20, 0, 0));
    vertix::Ref<CTracerObjectLink> link = CreateTracerObjectLink(1, "", 2, "");
    int32_t count = 0;
    ASSERT_TRUE(link->GetInt(TracerKeyNumSubTracers(), count));
    EXPECT_EQ(count, 2);
    Vec3 at;
    // The index picks the end that the next position question is about. Both ends are asked once
    // while their objects live, which gives the link a position to remember.
    link->subTracerIndex = 0;
    ASSERT_TRUE(link->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(10, 0, 0));
    link->subTracerIndex = 1;
    ASSERT_TRUE(link->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(20, 0, 0));
    // A sleep time of 0 makes the gun expire, and the flush removes it.
    gun->SetSleepTime(0);
    world.manager->FlushDeadObjects();
    ASSERT_EQ(world.manager->GetObject(1), nullptr);
    // Moved after the first question, so (30, 0, 0) can only be a fresh reading, while the gun's
    // end must come from the remembered one.
    bullet->position = Vec3(30, 0, 0);
    link->subTracerIndex = 0;
    ASSERT_TRUE(link->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(10, 0, 0));
    link->subTracerIndex = 1;
    ASSERT_TRUE(link->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(30, 0, 0));
    // Unlike a single anchor, a link does not end the trail when one of its objects is gone.
    EXPECT_TRUE(link->active);
}

TEST_F(TracerAnchorTest, ANodeIsFoundByNameIgnoringCase) {
    CGameObject* gun = Add(3, Vec3(5, 5, 5));
    SceneNodeRef model(new vertix::scene::CEmptySceneNode(-1));
    SceneNodeRef muzzle(new vertix::scene::CEmptySceneNode(-1));
    muzzle->setName("Dummy_MuzzleW");
    muzzle->setPosition(Vec3(0, 0, 40));
    model->addChild(muzzle.get());
    model->setPosition(Vec3(100, 0, 0));
    // No scene runs here to refresh the nodes, so the absolute positions have to be computed by
    // hand before they are read.
    model->recomputeAbsoluteTransform(true, true);
    gun->sceneNode = model;
    Vec3 at;
    ASSERT_TRUE(TracerEndPosition(3, "dummy_muzzlew", at));
    EXPECT_EQ(at, muzzle->getAbsoluteMatrix().getTranslation());
    // Guards against the fallback below passing for a found node.
    EXPECT_NE(at, gun->position);
    // A node the model lacks: the object's own position.
    ASSERT_TRUE(TracerEndPosition(3, "no_such_node", at));
    EXPECT_EQ(at, gun->position);
    // With no such object there is no position to fall back on, and the call answers false.
    EXPECT_FALSE(TracerEndPosition(99, "", at));
    gun->sceneNode = nullptr;
}

}  // namespace
