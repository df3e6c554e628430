// The graph actions that place and turn objects, give them destinations,
// velocities, path nodes and carriers, and start periodic damage.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "mission_doubles.h"
#include "motion_component.h"
#include "object_actions.h"
#include "object_components.h"

namespace {

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

constexpr int32_t kPathNodeType = 70051;

// A path node that names the node after it.
class PathNode final : public CGameObject {
public:
    using CGameObject::CGameObject;
    int32_t GetNextPathNodeId() const override { return next; }
    int32_t next = -1;
};

class PlacementActions : public ::testing::Test {
protected:
    PlacementActions() {
        w.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == kPathNodeType) {
                return std::make_unique<PathNode>(typeId);
            }
            return CreateGameObject(typeId);
        });
        w.world.log.clear();
    }
    CGameObject* Moving(const Vec3& position) {
        CGameObject* object = w.Make(position);
        object->AttachComponent(std::make_unique<CMotionComponent>(object));
        return object;
    }
    PathNode* Node(const Vec3& position = Vec3()) {
        return static_cast<PathNode*>(w.world.Create(kPathNodeType, position));
    }
    MissionWorld w;
};

TEST_F(PlacementActions, MidpointBetweenObjectAndHeroWithShift) {
    // The hero stands at the origin, the other object at (50, 0, 0).
    struct Case {
        int32_t p3;
        Vec3 expected;
    };
    const Case cases[] = {
        {-2, Vec3(25, -200, 0)}, {-1, Vec3(-175, 0, 0)}, {1, Vec3(225, 0, 0)},
        {2, Vec3(25, 200, 0)},   {3, Vec3(25, 0, 0)},    {0, Vec3(25, 0, 0)},
    };
    CGameObject* placed = w.Make(Vec3(500, 500, 0));
    for (const Case& c : cases) {
        w.Act(406, kOtherId, placed->id, c.p3);
        ExpectVecNear(placed->position, c.expected);
        ExpectVecNear(placed->forward, Vec3(-1, 0, 0));
    }
}

TEST_F(PlacementActions, VelocityReachesTheOtherObjectInTime) {
    CGameObject* mover = Moving(Vec3(0, 500, 0));
    CGameObject* goal = w.Make(Vec3(0, 1000, 0));
    w.Act(424, mover->id, goal->id, 1000);
    ExpectVecNear(mover->motion->GetMoveDirection(), Vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(mover->motion->GetSpeed(), 500.0f);
    w.Act(424, mover->id, goal->id, 250);
    EXPECT_FLOAT_EQ(mover->motion->GetSpeed(), 2000.0f);
    // No time: no velocity, and no division by zero.
    w.Act(424, mover->id, goal->id, 0);
    EXPECT_FLOAT_EQ(mover->motion->GetSpeed(), 2000.0f);
}

// The forward vector is the negated image of the y axis under the recorded
// rotation; the up vector the image of z.
TEST_F(PlacementActions, InitialRotationIsRestored) {
    struct Case {
        vertix::core::quaternion q;
        Vec3 forward;
        Vec3 up;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 0, 1}, Vec3(0, -1, 0), Vec3(0, 0, 1)},
        {{0, 0, h, h}, Vec3(1, 0, 0), Vec3(0, 0, 1)},    // 90 degrees about z
        {{0, 0, 1, 0}, Vec3(0, 1, 0), Vec3(0, 0, 1)},    // 180 degrees about z
        {{h, 0, 0, h}, Vec3(0, 0, -1), Vec3(0, -1, 0)},  // 90 degrees about x
    };
    for (const Case& c : cases) {
        w.self->orientation = c.q;
        w.self->forward = Vec3(1, 1, 0);
        w.Act(433, 0);
        ExpectVecNear(w.self->forward, c.forward);
        ExpectVecNear(w.self->up, c.up);
    }
}

TEST_F(PlacementActions, RotationsAreCounterClockwise) {
    w.hero->forward = Vec3(1, 0, 0);
    w.Act(412, 90);
    ExpectVecNear(w.hero->forward, Vec3(0, 1, 0));
    w.Act(412, -180);
    ExpectVecNear(w.hero->forward, Vec3(0, -1, 0));

    // 413: -1 and 0 both turn at once.
    w.other->forward = Vec3(0, 1, 0);
    w.Act(413, kOtherId, 90, -1);
    ExpectVecNear(w.other->forward, Vec3(-1, 0, 0));
    w.Act(413, kOtherId, 90, 0);
    ExpectVecNear(w.other->forward, Vec3(0, -1, 0));
    // A random quest's target for -1.
    QuestState& quest = w.JoinQuest("Q", true);
    quest.targetId = kOtherId;
    w.Act(413, -1, 180, -1);
    ExpectVecNear(w.other->forward, Vec3(0, 1, 0));

    // 411: the hero faces the object; 407: along the other object's facing.
    w.Act(411, kOtherId);
    ExpectVecNear(w.hero->forward, Vec3(1, 0, 0));
    w.Act(407, kHeroId, kOtherId);
    ExpectVecNear(w.hero->forward, Vec3(0, 1, 0));
}

TEST_F(PlacementActions, ReferencePositionPlacement) {
    // The object's own position as reference 0 is never the zero point here.
    w.Act(441, kOtherId, 0, 0);
    ExpectVecNear(w.other->position, w.self->position);
    w.other->position = Vec3(50, 0, 0);
    w.Act(442, kOtherId, 0, 0);
    ExpectVecNear(w.other->position, Vec3(50, 0, 30));
    // The hero stands at the zero point: nothing moves.
    w.other->position = Vec3(50, 5, 5);
    w.Act(441, kOtherId, 1, 0);
    ExpectVecNear(w.other->position, Vec3(50, 5, 5));
}

TEST_F(PlacementActions, DestinationsAndPlacesAtPoints) {
    w.self->forward = Vec3(0, 3, 4);
    w.Act(426, 100);
    ExpectVecNear(w.self->targetPoint, Vec3(10, 120, 30));
    w.Act(423, kOtherId);
    ExpectVecNear(w.self->targetPoint, Vec3(50, 0, 0));
    w.Act(425, kSelfId, kOtherId);
    ExpectVecNear(w.other->targetPoint, Vec3(10, 20, 30));

    w.Act(571, 1, 2, 3);
    ExpectVecNear(w.self->position, Vec3(1, 2, 3));
    w.Act(571, 4, 5, 6, "10000002");
    ExpectVecNear(w.other->position, Vec3(4, 5, 6));

    w.Act(395, 2, kOtherId, 0, "Stand");
    ExpectVecNear(w.other->position, Vec3(7, 8, 9));
    w.Act(395, -1, kOtherId, 0, "None");
    ExpectVecNear(w.other->position, Vec3(7, 8, 9));

    w.Act(404, kSelfId, kHeroId, 0);
    ExpectVecNear(w.self->position, w.hero->position);
}

TEST_F(PlacementActions, PathNodes) {
    PathNode* first = Node(Vec3(100, 0, 0));
    PathNode* second = Node(Vec3(200, 0, 0));
    CGameObject* linked = w.Make();
    first->next = second->id;
    w.Act(606, -1, first->id);
    EXPECT_EQ(w.self->linkedObjectId, first->id);
    w.Act(607, 0);
    ExpectVecNear(w.self->position, Vec3(100, 0, 0));

    // The successor when it lives.
    w.Act(608, -1, 0);
    EXPECT_EQ(w.self->linkedObjectId, second->id);
    // No successor: the first link record when p2 is 0.
    CLinkedObjectGroup links;
    links.memberIds = {linked->id, 5};
    second->linkedObjects = &links;
    w.Act(608, -1, 1);
    EXPECT_EQ(w.self->linkedObjectId, -1);
    w.Act(606, -1, second->id);
    w.Act(608, -1, 0);
    EXPECT_EQ(w.self->linkedObjectId, linked->id);
    second->linkedObjects = nullptr;
    // A successor that no longer lives ends the path.
    w.Act(606, -1, first->id);
    first->next = 999999;
    w.Act(608, -1, 0);
    EXPECT_EQ(w.self->linkedObjectId, -1);
    // Off the path: nothing.
    w.Act(608, -1, 0);
    EXPECT_EQ(w.self->linkedObjectId, -1);
}

TEST_F(PlacementActions, CarriersAndPeriodicDamage) {
    CGameObject* carrier = Moving(Vec3(0, 0, 0));
    CGameObject* rider = Moving(Vec3(0, 0, 10));
    w.Act(390, carrier->id, rider->id);
    EXPECT_EQ(rider->carrierId, carrier->id);
    EXPECT_EQ(carrier->motion->GetCarried(), std::vector<int32_t>{rider->id});
    // A carrier without a motion component: the rider only leaves.
    w.Act(390, kOtherId, rider->id);
    EXPECT_EQ(rider->carrierId, -1);
    EXPECT_TRUE(carrier->motion->GetCarried().empty());

    w.Act(391, kOtherId, 400, 15);
    EXPECT_EQ(w.other->periodicDamageEnabled, 1);
    EXPECT_EQ(w.other->periodicDamageTarget, kOtherId);
    EXPECT_EQ(w.other->periodicDamageAmount, 15);
    EXPECT_EQ(w.other->periodicDamagePeriod, 400);
    EXPECT_EQ(w.other->periodicDamageCountdown, 400);
    w.Act(392, kOtherId);
    EXPECT_EQ(w.other->periodicDamageEnabled, 0);

    CGameObject* self = w.self;
    self->AttachComponent(std::make_unique<CMotionComponent>(self));
    w.Act(609, kOtherId, 300);
    EXPECT_FLOAT_EQ(self->motion->GetSpeed(), 300.0f);
    ExpectVecNear(self->motion->GetMoveDirection(), action::Normalised(Vec3(40, -20, -30)));
}

}  // namespace
