// Launch points on a live object manager: the placement beside a pair of
// anchors onto the ground, the hero's reach and the level's pairing of the
// anchor markers.
#include "launch_point.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph_instance.h"
#include "object_doubles.h"
#include "variant.h"

namespace {

// Plays the hero's side: answers are set through the public fields, and what the point asks or
// orders is recorded for the test to compare.
class LaunchHeroHost final : public ILaunchPointHost {
public:
    int32_t HeroStateNodeType() override { return nodeType; }
    bool OwnsSkill(int32_t skillId) override {
        asked.push_back(skillId);
        return owned;
    }
    void ReadyLaunch(int32_t pointId) override { readied.push_back(pointId); }

    // Starts on a type that counts as being on the ground; the reach test sets its own for each
    // case.
    int32_t nodeType = 13;
    bool owned = false;
    std::vector<int32_t> asked;
    std::vector<int32_t> readied;
};

class LaunchPointTest : public testing::Test {
protected:
    void SetUp() override {
        SetLaunchPointHost(&host);
        auto hero = std::make_unique<CGameObject>(20000);
        // The player id is what lets GetPlayer() find this plain object as the hero, so it is set
        // before registration.
        hero->id = kPlayerObjectId;
        world.manager->RegisterObject(std::move(hero));
        point = dynamic_cast<CLaunchPoint*>(world.manager->CreateObject(CLaunchPoint::kTypeId));
        ASSERT_NE(point, nullptr);
    }
    void TearDown() override {
        // Objects go first, while the host is still set; the pointer is cleared next, because the
        // host is a member and dies with the fixture.
        world.manager->DestroyAllObjects();
        SetLaunchPointHost(nullptr);
    }
    int32_t Condition(int32_t id) {
        CGraphState state(nullptr);
        return point->EvaluateCondition(state, id, {});
    }

    ObjectWorld world;
    LaunchHeroHost host;
    CLaunchPoint* point = nullptr;
};

TEST_F(LaunchPointTest, ThePointGoesBesideTheAnchorsOntoTheGround) {
    struct Case {
        Vec3 a;
        Vec3 b;
        bool ground;
        Vec3 placed;
    };
    // In the last case a - b points along -y; a quarter turn counter-clockwise makes that +x, so
    // the point lands 500 to the side of the midpoint (0, 150) and takes the ground height -20.
    const Case cases[] = {
        // d = (1, 0) turned a quarter counter-clockwise: 500 along +y.
        {{0, 0, 0}, {-100, 0, 0}, true, {-50, 500, -20}},
        // No ground within 2000 below: 65 under the midpoint.
        {{0, 0, 100}, {-100, 0, 100}, false, {-50, 500, 35}},
        // Both at one horizontal place: the direction stays zero, P = M.
        {{10, 20, 0}, {10, 20, 200}, false, {10, 20, 35}},
        {{0, 0, 0}, {0, 300, 0}, true, {500, 150, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.placed.x) + " " + std::to_string(c.placed.y));
        world.collision.hasGround = c.ground;
        world.collision.groundZ = -20.0f;
        // Cleared for each case so that log[0] is the first thing PlaceBetween does, the ray.
        world.log.clear();
        point->PlaceBetween(c.a, c.b);
        EXPECT_NEAR(point->position.x, c.placed.x, 1e-3f);
        EXPECT_NEAR(point->position.y, c.placed.y, 1e-3f);
        EXPECT_NEAR(point->position.z, c.placed.z, 1e-3f);
        EXPECT_EQ(point->midpoint, (c.a + c.b) * 0.5f);
        ASSERT_FALSE(world.log.empty());
        // One downward ray to 2000 under the midpoint, filters 55 and 55.
        const Vec3 m = (c.a + c.b) * 0.5f;
        EXPECT_NE(world.log[0].find("collision.RayTest"), std::string::npos) << world.log[0];
        EXPECT_NE(world.log[0].find(" 55 55"), std::string::npos) << world.log[0];
        // The end of the ray follows the midpoint's height: -2000 for anchors at 0, -1900 for
        // anchors at 100.
        EXPECT_NE(world.log[0].find(std::to_string(static_cast<int32_t>(m.z - 2000.0f))),
                  std::string::npos)
            << world.log[0];
    }
}

TEST_F(LaunchPointTest, TheHeroIsInReachOnTheGroundCloseBy) {
    point->position = Vec3(0, 0, 0);
    struct Case {
        Vec3 hero;
        int32_t nodeType;
        int32_t inReach;
    };
    // Reach is measured level and upright separately: 199 across and 300 up is in, though about
    // 360 in a straight line. (141, 141) is 199.4 away and in, (142, 142) is 200.8 and out. Types
    // 13 to 16 pass, 12 and 17 do not.
    const Case cases[] = {
        {{199, 0, 300}, 13, 1}, {{201, 0, 0}, 15, 0},  {{0, 199, -300}, 16, 1},
        {{0, 0, 301}, 14, 0},   {{0, 0, 0}, 12, 0},    {{0, 0, 0}, 17, 0},
        {{141, 141, 0}, 15, 1}, {{142, 142, 0}, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hero.x) + " " + std::to_string(c.hero.z) + " type " +
                     std::to_string(c.nodeType));
        world.manager->GetPlayer()->position = c.hero;
        host.nodeType = c.nodeType;
        EXPECT_EQ(Condition(481), c.inReach);
    }
    EXPECT_EQ(Condition(482), 0);
    host.owned = true;
    EXPECT_EQ(Condition(482), 1);
    // Two entries, one for each call of 482, the refused one included; the 481 calls before them
    // asked for no skill.
    EXPECT_EQ(host.asked, (std::vector<int32_t>{15, 15}));
    // The action passes the point's own id to the host.
    point->ExecuteAction(nullptr, 679, 0, 0, 0, "");
    EXPECT_EQ(host.readied, std::vector<int32_t>{point->id});
}

TEST_F(LaunchPointTest, CloseAnchorsArePairedAndAllExpire) {
    // Without ground the pair's point takes the fallback height, which has no bearing on the count
    // checked here.
    world.collision.hasGround = false;
    CGameObject* a = world.Create(CLaunchPoint::kAnchorTypeId, Vec3(0, 0, 0));
    CGameObject* b = world.Create(CLaunchPoint::kAnchorTypeId, Vec3(999, 0, 0));
    CGameObject* far = world.Create(CLaunchPoint::kAnchorTypeId, Vec3(5000, 0, 0));
    CGameObject* edge = world.Create(CLaunchPoint::kAnchorTypeId, Vec3(6000, 0, 0));
    ASSERT_TRUE(a && b && far && edge);
    // a pairs with b (999 apart), b with nothing later, far and edge are
    // exactly 1000 apart: not paired.
    EXPECT_EQ(PlaceLaunchPoints(*world.manager), 1);
    // The two left unpaired expire as well, so being paired is not what ends an anchor.
    for (CGameObject* anchor : {a, b, far, edge}) {
        EXPECT_EQ(anchor->timeBeforeSleep, 0);
    }
}

}  // namespace
