/*
 * Runs a limit zone over an in-memory object world, with a recording host standing in for the
 * game. A zone is built from a placement record, the hero's position and motion size are set, and
 * one `Update` call decides whether the zone closes. The outcome is read from the zone itself,
 * from the walls it created, from the host's records and from the world's log. The host must be
 * installed before a zone is created and stay installed until the objects are destroyed.
 */
#include "limit_zone.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "object_doubles.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// A node whose box the test picks (an empty one included).
class FixedBoxNode : public vertix::scene::CEmptySceneNode {
public:
    // The box is held by value, so a temporary can be passed in. In `box(box)` the outer name is
    // the member and the inner one the parameter.
    explicit FixedBoxNode(const vertix::core::aabbox3df& box) : CEmptySceneNode(-1), box(box) {}
    const vertix::core::aabbox3df& getBoundingBox() const override { return box; }
    vertix::core::aabbox3df box;
};

// The game's side of the zone over the test's object world; it records the
// shape scales and the model nodes it was asked for.
class ZoneHost final : public ILimitZoneHost {
public:
    explicit ZoneHost(ObjectWorld& world) : world(world) {}
    CGameObject* CreateObject(int32_t typeId) override {
        // `failCreation` stands for a type the manager cannot build, which lets a zone close
        // without getting a wall.
        return failCreation ? nullptr : world.manager->CreateObject(typeId);
    }
    CGameObject* FindObject(int32_t id) override { return world.manager->GetObject(id); }
    // An object with no entry in `sizes` answers false and leaves `size` untouched. That is how an
    // object without a motion component is modelled.
    bool MotionSize(const CGameObject& object, float& size) override {
        auto found = sizes.find(object.id);
        if (found == sizes.end()) {
            return false;
        }
        size = found->second;
        return true;
    }
    void ScaleShapes(CGameObject& object, const Vec3& scale) override {
        // Keyed by object id, so a second scaling of the same wall replaces the first.
        shapeScales[object.id] = scale;
    }
    SceneNodeRef CreateEmptyNode(const std::string& name) override {
        SceneNodeRef node = SceneNodeRef(
            new vertix::scene::CEmptySceneNode(-1));
        node->setName(name);
        return node;
    }
    SceneNodeRef CreateModelNode(const std::string& name) override {
        // The request is noted under the plain name, while the node gets a "model " prefix. A
        // model node thus cannot be mistaken for one made through `CreateEmptyNode` directly.
        models.push_back(name);
        return CreateEmptyNode("model " + name);
    }

    ObjectWorld& world;
    bool failCreation = false;
    std::map<int32_t, float> sizes;
    std::map<int32_t, Vec3> shapeScales;
    std::vector<std::string> models;
};

class LimitZoneTest : public testing::Test {
protected:
    void SetUp() override {
        SetLimitZoneHost(&host);
        // The hero stands at height 150, the middle of a zone whose z scale is 3, and his motion
        // size is 10. With these defaults he is well inside the 4 × 2 × 3 zone, so tests change
        // only what they are about.
        auto hero = std::make_unique<CGameObject>(20000);
        hero->id = kPlayerObjectId;
        hero->position = Vec3(0, 0, 150);
        world.manager->RegisterObject(std::move(hero));
        host.sizes[kPlayerObjectId] = 10.0f;
    }
    void TearDown() override {
        // Objects go while the host is still installed, so anything they ask of it on the way out
        // finds a host.
        world.manager->DestroyAllObjects();
        SetLimitZoneHost(nullptr);
    }

    // A zone at the origin; without a node its box is 100 × 100 × 100 times
    // its scale, standing on z = 0.
    CLimitZone* Zone(const Vec3& scale, const std::string& visual = "",
                     const Vec3& baseSize = Vec3(1, 1, 1)) {
        ObjectClassRecords records;
        PlacementRecord placement;
        placement.scale = scale;
        records.placement = placement;
        // The placement goes in with the creation call, so the scale is known by the time the zone
        // works out its box and triangles. The cast gives null if another class is registered for
        // the type, which callers must check.
        auto* zone = dynamic_cast<CLimitZone*>(world.manager->CreateObject(40014, records));
        if (zone != nullptr) {
            // These are set after creation, which is early enough: the visual is looked at here
            // after an `Update` that closes the zone.
            zone->visualName = visual;
            zone->visualBaseSize = baseSize;
        }
        return zone;
    }
    CGameObject* Hero() { return world.manager->GetPlayer(); }

    // `world` is declared before `host` because the host is constructed with a reference to it and
    // must not outlive it.
    ObjectWorld world;
    ZoneHost host{world};
};

TEST_F(LimitZoneTest, AHeroWhollyInsideClosesTheZoneWithFiveWalls) {
    CLimitZone* zone = Zone(Vec3(4, 2, 3));  // x -200..200, y -100..100, z 0..300
    ASSERT_NE(zone, nullptr);
    // Six faces of the box at two triangles each.
    ASSERT_EQ(zone->Triangles().size(), 12u);
    EXPECT_EQ(zone->Centre(), Vec3(0, 0, 150));
    zone->Update(16);
    ASSERT_TRUE(zone->IsClosed());
    // Four sides and the top; the bottom face gets no wall.
    ASSERT_EQ(zone->WallIds().size(), 5u);

    struct Expected {
        Vec3 position;
        Vec3 scale;
        Vec3 forward;
    };
    // Walls sit in the middle of their face and look inward. The first scale factor is the face's
    // width and the third its other extent, the middle one staying 1. The wall at x = -200 spans
    // the zone's y and z, so it gets (2, 1, 3), while the top spans x and y and gets (4, 1, 2).
    const Expected expected[5] = {
        {Vec3(-200, 0, 150), Vec3(2, 1, 3), Vec3(1, 0, 0)},
        {Vec3(0, -100, 150), Vec3(4, 1, 3), Vec3(0, 1, 0)},
        {Vec3(200, 0, 150), Vec3(2, 1, 3), Vec3(-1, 0, 0)},
        {Vec3(0, 100, 150), Vec3(4, 1, 3), Vec3(0, -1, 0)},
        {Vec3(0, 0, 300), Vec3(4, 1, 2), Vec3(0, 0, -1)},
    };
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        // Walls are matched by index, so the order in which the zone creates them is part of what
        // is checked.
        auto* wall = dynamic_cast<CLimitZoneWall*>(world.manager->GetObject(zone->WallIds()[j]));
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->ownerId, zone->id);
        EXPECT_EQ(wall->position, expected[j].position);
        EXPECT_EQ(wall->scale, expected[j].scale);
        // `operator[]` adds a zero vector for a wall the host was not asked to scale, and that
        // differs from the expected values, so a missed call fails here.
        EXPECT_EQ(host.shapeScales[wall->id], expected[j].scale);
        // The direction is compared by distance because it can carry rounding error, unlike the
        // position and scale, which must match exactly.
        EXPECT_NEAR(wall->forward.getDistanceFrom(expected[j].forward), 0.0f, 1e-5f);
    }

    // Closed for good: the hero leaving raises nothing more.
    Hero()->position = Vec3(1000, 0, 0);
    zone->Update(16);
    EXPECT_TRUE(zone->IsClosed());
    EXPECT_EQ(zone->WallIds().size(), 5u);
}

TEST_F(LimitZoneTest, TheHerosFarSideDecidesWhetherHeIsInside) {
    // The hero at the centre's height: his far side is 150 + size up, and
    // the top face lies at 300. On the face is outside.
    struct Case {
        const char* name;
        bool hasMotion;
        float size;
        bool active;
        bool closes;
    };
    // Size 149 reaches 299 and closes the zone; size 150 reaches exactly 300 and does not. The
    // size in the row without a motion component is not used, since the hero's entry is erased.
    const Case cases[] = {
        {"below the face", true, 149.0f, true, true},
        {"on the face", true, 150.0f, true, false},
        {"through the face", true, 200.0f, true, false},
        {"no motion component", false, 0.0f, true, false},
        {"inactive zone", true, 10.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLimitZone* zone = Zone(Vec3(4, 2, 3));
        ASSERT_NE(zone, nullptr);
        if (c.hasMotion) {
            host.sizes[kPlayerObjectId] = c.size;
        } else {
            host.sizes.erase(kPlayerObjectId);
        }
        zone->active = c.active ? 1 : 0;
        zone->Update(16);
        EXPECT_EQ(zone->IsClosed(), c.closes);
        EXPECT_EQ(zone->WallIds().size(), c.closes ? 5u : 0u);
        world.manager->DestroyObject(zone->id);
        // Destroying only marks the zone, and the flush removes it. Walls of the closing case are
        // marked during that flush and go with a later one.
        world.manager->FlushDeadObjects();
    }
}

TEST_F(LimitZoneTest, AZoneWithoutFacesClosesOnItsFirstActiveUpdate) {
    // An empty box gives no triangles: nothing lies between centre and hero.
    CLimitZone* zone = Zone(Vec3(1, 1, 1));
    ASSERT_NE(zone, nullptr);
    // The minimum edge lies above the maximum on each axis, which makes the box empty.
    zone->SetSceneNode(SceneNodeRef(new FixedBoxNode(
        vertix::core::aabbox3df(Vec3(1, 1, 1), Vec3(-1, -1, -1)))));
    // Creation already built twelve triangles from the default box, so `Init` has to run again to
    // pick up the new node.
    zone->Init();
    EXPECT_TRUE(zone->Triangles().empty());
    // The hero is far from the centre, so the closing cannot come from his being near it.
    Hero()->position = Vec3(5000, 0, 0);
    host.failCreation = true;  // and a wall that cannot be made is skipped
    zone->Update(16);
    EXPECT_TRUE(zone->IsClosed());
    EXPECT_TRUE(zone->WallIds().empty());
}

TEST_F(LimitZoneTest, TheVisualIsAnEffectOnlyForAVfxName) {
    struct Case {
        const char* visual;
        bool effect;
    };
    // "vfx_" counts anywhere in the name, not just at its start; "fx_cage" lacks the v and is a
    // model.
    const Case cases[] = {{"vfx_cage", true}, {"zone_vfx_cage", true}, {"fx_cage", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visual);
        // World and host live through all three cases, so their records are emptied to count one
        // zone at a time.
        world.log.clear();
        host.models.clear();
        // The base size 0 on y leaves that axis unscaled.
        CLimitZone* zone = Zone(Vec3(4, 2, 3), c.visual, Vec3(2, 0, 3));
        ASSERT_NE(zone, nullptr);
        zone->Update(16);
        ASSERT_TRUE(zone->IsClosed());
        ASSERT_NE(zone->VisualNode(), nullptr);
        // Zone scale over base size: 4 / 2 = 2 on x and 3 / 3 = 1 on z, with y left at 1.
        EXPECT_EQ(zone->VisualNode()->getScale(), Vec3(2, 1, 1));
        EXPECT_EQ(zone->VisualNode()->getParent(), world.root.get());
        int spawns = 0;
        for (const std::string& line : world.log) {
            // `rfind` with position 0 can match only at the start of the line, so this is a prefix
            // test.
            spawns += line.rfind("effects.Spawn", 0) == 0 ? 1 : 0;
        }
        if (c.effect) {
            // One visual per zone, on its own node.
            EXPECT_EQ(spawns, 1);
            EXPECT_EQ(zone->VisualNode()->getName(), "limitzone_" + std::to_string(zone->id));
            ASSERT_EQ(zone->modelEffects.size(), 1u);
            EXPECT_EQ(zone->modelEffects.begin()->second.effectName, c.visual);
            EXPECT_TRUE(host.models.empty());
        } else {
            EXPECT_EQ(spawns, 0);
            EXPECT_EQ(host.models, std::vector<std::string>{c.visual});
        }
        world.manager->DestroyObject(zone->id);
        world.manager->FlushDeadObjects();
    }
}

TEST_F(LimitZoneTest, DestroyingTheZoneRemovesItsWalls) {
    CLimitZone* zone = Zone(Vec3(4, 2, 3), "vfx_cage");
    ASSERT_NE(zone, nullptr);
    zone->Update(16);
    // A copy, because the zone's own list goes away with the zone.
    const std::vector<int32_t> walls = zone->WallIds();
    ASSERT_EQ(walls.size(), 5u);
    // A wall already gone while the zone still lists it.
    world.manager->DestroyObject(walls[2]);
    world.manager->FlushDeadObjects();
    ASSERT_EQ(world.manager->GetObject(walls[2]), nullptr);

    vertix::scene::ISceneNode* visual = zone->VisualNode().get();
    ASSERT_NE(visual, nullptr);
    world.manager->DestroyObject(zone->id);
    world.manager->FlushDeadObjects();  // the zone goes, and marks its walls
    world.manager->FlushDeadObjects();  // the walls go
    for (int32_t id : walls) {
        EXPECT_EQ(world.manager->GetObject(id), nullptr) << id;
    }
    // The root has no children left, so the zone's visual was detached along with the zone. The
    // raw pointer above is not used after the flush.
    EXPECT_TRUE(world.root->getChildren().empty());
}

TEST_F(LimitZoneTest, AWallUpdatesOnlyWhileItsZoneIsGoneOrActive) {
    CLimitZone* zone = Zone(Vec3(4, 2, 3));
    ASSERT_NE(zone, nullptr);
    zone->Update(16);
    ASSERT_EQ(zone->WallIds().size(), 5u);
    auto* wall = dynamic_cast<CLimitZoneWall*>(world.manager->GetObject(zone->WallIds()[0]));
    ASSERT_NE(wall, nullptr);
    // The base update counts the sleep time down: it shows whether it ran.
    auto ran = [&] {
        // The time is reset before each probe. An update of 16 ms that reaches the base class
        // leaves 1000 - 16 = 984; a skipped one leaves 1000.
        wall->timeBeforeSleep = 1000;
        wall->Update(16);
        return wall->timeBeforeSleep == 984;
    };
    EXPECT_TRUE(ran());
    zone->active = 0;
    EXPECT_FALSE(ran());
    wall->ownerId = 424242;  // a zone that is gone
    EXPECT_TRUE(ran());
    // The owner is gone at this point, which by itself lets the wall update, so the wall's own
    // flag is what stops it.
    wall->active = 0;
    EXPECT_FALSE(ran());
}

}  // namespace
