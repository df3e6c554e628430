// Node actions that move, place and turn objects and drive their motion
// components.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "action_fixture.h"
#include "fixed_string128.h"
#include "motion_component.h"
#include "object_components.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

// A class that keeps a look-at reference.
class LookingObject : public CGameObject {
public:
    using CGameObject::CGameObject;
    int32_t GetLookAtRef() const override { return lookAt; }
    // Starts as kNone, which action 92 treats as nothing to look at; a test stores an object's id
    // here to give it a direction.
    int32_t lookAt = object_ref::kNone;
};

// A node whose box stands for it (flag 0x800).
class BoxedNode : public vertix::scene::CEmptySceneNode {
public:
    BoxedNode(const char* name, const vertix::core::aabbox3df& box) : CEmptySceneNode(0) {
        setName(name);
        box_ = box;
        // The flag is added to those the base constructor set, so the node keeps its other flags.
        setFlags(getFlags() | 0x800);
    }
};

// Type id that only this fixture's factory knows; any other id goes on to CreateGameObject.
constexpr int32_t kLookingType = 70021;

}  // namespace

// Fixture for objects that move. Its factory must be in place before a test calls
// Make(kLookingType), because the test casts the result to LookingObject without a check.
class MovementActionTest : public ActionTest {
protected:
    MovementActionTest() {
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == kLookingType) {
                return std::make_unique<LookingObject>(typeId);
            }
            return CreateGameObject(typeId);
        });
    }
    // Tests that read object->motion need this helper in place of Make: the component is attached
    // here, with the object itself as its owner.
    CGameObject* Moving(const Vec3& position = Vec3()) {
        CGameObject* object = Make(kPlainType, position);
        object->AttachComponent(std::make_unique<CMotionComponent>(object));
        return object;
    }
};

// Action 20 appends p1 to the list and action 21 takes it out. The list is neither sorted nor made
// unique.
TEST_F(MovementActionTest, IdListKeepsDuplicatesAndOrder) {
    CGameObject* self = Moving();
    // A reference to the live list, so each later check sees what the last action did.
    std::vector<int32_t>& ids = self->motion->idList;
    Run(*self, 20, 5);
    Run(*self, 20, 0);  // below 1: not listed
    Run(*self, 20, 7);
    Run(*self, 20, 5);
    Run(*self, 20, 9);
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 7, 5, 9}));
    // Removal takes out both entries of 5, not just the first: {5, 7, 5, 9} becomes {7, 9}.
    Run(*self, 21, 5);
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 9}));
    // An id of 0 empties the whole list, here the remaining 7 and 9.
    Run(*self, 21, 0);
    EXPECT_TRUE(ids.empty());
}

TEST_F(MovementActionTest, MoveAlongOneAxis) {
    struct Case {
        int32_t axis;
        int32_t distance;
        Vec3 expected;
    };
    // Axis 0 is x and 1 is y, while any other number, even 7 or -1, moves along z. From (10, 20,
    // 30), axis 7 with distance 40 therefore gives z = 70.
    const Case kCases[] = {
        {0, 25, Vec3(35, 20, 30)},
        {1, -5, Vec3(10, 15, 30)},
        {2, 40, Vec3(10, 20, 70)},
        {7, 40, Vec3(10, 20, 70)},
        {-1, 1, Vec3(10, 20, 31)},
    };
    for (const Case& c : kCases) {
        // A new object for each case, so that the distances don't add up.
        CGameObject* self = Make(kPlainType, Vec3(10, 20, 30));
        Run(*self, 30, c.axis, c.distance);
        ExpectVecNear(self->position, c.expected);
    }
}

TEST_F(MovementActionTest, ScaleChangesOnlyWithThreeDifferentValues) {
    CGameObject* self = Make();
    // Cleared first, so a later 1 can only come from action 129.
    self->scaleDirty = 0;
    Run(*self, 129, 0, 0, 0, "1,1,1");  // the current scale
    EXPECT_EQ(self->scaleDirty, 0);
    // Two or four values are not a scale: the text is dropped whole, rather than being filled up
    // or cut to three.
    Run(*self, 129, 0, 0, 0, "2,3");
    Run(*self, 129, 0, 0, 0, "2,3,4,5");
    EXPECT_EQ(self->scaleDirty, 0);
    // The empty field between the commas is skipped and the blank before 4 is ignored, which
    // leaves exactly three values: 2, 3 and 4.
    Run(*self, 129, 0, 0, 0, "2,,3, 4");
    EXPECT_EQ(self->scaleDirty, 1);
    ExpectVecNear(self->scale, Vec3(2, 3, 4));
}

TEST_F(MovementActionTest, MotionDirectionSpeedAndVelocity) {
    CGameObject* player = MakePlayer();
    // The facing has a height part on purpose. Action 53 drops z and normalises the rest: (3, 4)
    // has length 5, which gives (0.6, 0.8, 0).
    player->SetOrientation(Vec3(3, 4, 5), Vec3(0, 0, 1), 0);
    CGameObject* self = Moving();
    self->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
    Run(*self, 53);
    ExpectVecNear(self->motion->GetMoveDirection(), Vec3(0.6f, 0.8f, 0));
    // Action 32 takes the object's own facing, where 53 took the player's.
    Run(*self, 32);
    ExpectVecNear(self->motion->GetMoveDirection(), Vec3(0, 1, 0));
    Run(*self, 109, 250);
    EXPECT_EQ(self->motion->GetSpeed(), 250.0f);
    self->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    // Action 158 sets speed and direction in one go; the object was turned to x just before, so
    // the old direction (0, 1, 0) would show.
    Run(*self, 158, 40);
    EXPECT_EQ(self->motion->GetSpeed(), 40.0f);
    ExpectVecNear(self->motion->GetMoveDirection(), Vec3(1, 0, 0));

    // Outside a quest both -1 and 0 as p1 mean this object; p2 is the switch.
    Run(*self, 81, -1, 0);
    EXPECT_FALSE(self->motion->IsEnabled());
    Run(*self, 81, 0, 1);
    EXPECT_TRUE(self->motion->IsEnabled());
}

TEST_F(MovementActionTest, MotionSwitchOfTheQuestTarget) {
    CGameObject* self = Moving();
    CGameObject* target = Moving();
    JoinQuest(*self, "Escort", true);
    SetTarget("Escort", target->id);
    // No object has the id 12345. Inside a quest the reference leads to the quest target all the
    // same, and this object's own motion stays on.
    Run(*self, 81, 12345, 0);
    EXPECT_FALSE(target->motion->IsEnabled());
    EXPECT_TRUE(self->motion->IsEnabled());
}

TEST_F(MovementActionTest, FallSettingsAndLevelDefaults) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& gravity = table->GetOrCreateGroup("Gravity");
    gravity.SetFloat(FixedString128("InitSpeed"), 400.0f);
    gravity.SetFloat(FixedString128("Acc"), 1200.0f);
    gravity.SetFloat(FixedString128("MaxSpeed"), 2500.0f);
    // The groups are filled before the move, since the table belongs to the settings manager
    // afterwards.
    settings.AdoptTable("LevelSettings", std::move(table));

    CGameObject* player = MakePlayer();
    player->AttachComponent(std::make_unique<CMotionComponent>(player));
    CGameObject* self = Moving();
    // p1 is the speed and p2 the acceleration. With p3 = 1 they go to the player's component,
    // although another object runs the action.
    Run(*self, 160, 100, 30, 1);
    EXPECT_EQ(player->motion->fallSpeed, 100.0f);
    EXPECT_EQ(player->motion->fallAcc, 30.0f);
    Run(*self, 160, -1, -1, 1);  // -1: the level's defaults
    EXPECT_EQ(player->motion->fallSpeed, 400.0f);
    EXPECT_EQ(player->motion->fallAcc, 1200.0f);
    Run(*self, 160, 90, 10, 0);  // p3 = 0: this object
    EXPECT_EQ(self->motion->fallSpeed, 90.0f);
    Run(*self, 157, 0, 55);
    EXPECT_EQ(self->motion->fallAcc, 55.0f);

    // 161 with p1 = 1 and no combat target does nothing.
    self->motion->SetGravityDirection(Vec3(1, 0, 0));
    Run(*self, 161, 1);
    ExpectVecNear(self->motion->GetGravityDirection(), Vec3(1, 0, 0));
    // Otherwise its own component falls straight down from its initial speed.
    self->motion->fallSpeedInit = 321.9f;
    // The initial speed is cut to a whole number, 321.9 to 321, not rounded to 322. Acceleration
    // and top speed come from the level's Gravity group.
    Run(*self, 161, 0);
    ExpectVecNear(self->motion->GetGravityDirection(), Vec3(0, 0, -1));
    EXPECT_EQ(self->motion->fallSpeed, 321.0f);
    EXPECT_EQ(self->motion->fallAcc, 1200.0f);
    EXPECT_EQ(self->motion->fallSpeedMax, 2500.0f);
    // With a combat target it is the target's component that falls.
    CGameObject* target = Moving();
    auto combat = std::make_unique<CCombat>(self);
    // The target is set before the component is handed over, as the local pointer is empty after
    // the move.
    combat->SetTarget(target);
    self->AttachComponent(std::move(combat));
    target->motion->SetGravityDirection(Vec3(0, 1, 0));
    Run(*self, 161, 1);
    ExpectVecNear(target->motion->GetGravityDirection(), Vec3(0, 0, -1));
    EXPECT_EQ(target->motion->fallSpeed, 321.0f);
    // p1 other than 1 and p3 = 1: the player's component back to defaults.
    player->motion->SetGravityDirection(Vec3(0, 1, 0));
    // A wrong top speed and a sideways gravity are planted so that the reset to 2500 and straight
    // down can be seen.
    player->motion->fallSpeedMax = 3.0f;
    Run(*self, 161, 0, 0, 1);
    ExpectVecNear(player->motion->GetGravityDirection(), Vec3(0, 0, -1));
    EXPECT_EQ(player->motion->fallSpeedMax, 2500.0f);
}

TEST_F(MovementActionTest, PointsAheadOfThePlayer) {
    CGameObject* player = MakePlayer(Vec3(100, 0, 50));
    // Only the level part of the facing counts: (0, 2, 3) becomes (0, 1, 0), so 300 ahead of (100,
    // 0, 50) is (100, 300, 50), at the player's height.
    player->SetOrientation(Vec3(0, 2, 3), Vec3(0, 0, 1), 0);
    CGameObject* self = Make(kPlainType, Vec3(1, 1, 1));
    Run(*self, 52, 300);
    ExpectVecNear(self->targetPoint, Vec3(100, 300, 50));
    ExpectVecNear(self->moveStartPoint, Vec3(1, 1, 1));
    CGameObject* other = Make(kPlainType, Vec3(10, 10, 5));
    // Action 219 shifts the object from where it stands, using just the player's direction: y goes
    // from 10 by -40 to -30.
    Run(*self, 219, other->id, -40);
    ExpectVecNear(other->position, Vec3(10, -30, 5));
}

TEST_F(MovementActionTest, FacingThePlayerWithARotation) {
    // The great height would tilt the facing if z were not left out.
    MakePlayer(Vec3(100, 0, 999));
    CGameObject* self = Make();
    Run(*self, 91, -1);
    ExpectVecNear(self->forward, Vec3(1, 0, 0));
    // Rotated 90 degrees counter-clockwise: the player then lies 90 degrees
    // clockwise of the facing, seen from above.
    Run(*self, 91, 90);
    ExpectVecNear(self->forward, Vec3(0, 1, 0));
    Run(*self, 91, -90);
    ExpectVecNear(self->forward, Vec3(0, -1, 0));
    EXPECT_EQ(self->orientationMode, 0);
}

TEST_F(MovementActionTest, TurningTowardObjects) {
    CGameObject* self = Make();
    CGameObject* east = Make(kPlainType, Vec3(50, 0, 0));
    CGameObject* north = Make(kPlainType, Vec3(0, 70, 20));
    Run(*self, 311, -1, east->id, -5);  // turn time below 0: at once
    EXPECT_EQ(self->orientationMode, 0);
    ExpectVecNear(self->forward, Vec3(1, 0, 0));
    // The turn time ends up in orientationMode, where 0 stands for a turn made at once.
    Run(*self, 311, north->id, east->id, 250);  // id p1 turns, over 250 ms
    EXPECT_EQ(north->orientationMode, 250);
    Run(*self, 311, -1, object_ref::kNone, 0);  // nothing to turn to
    ExpectVecNear(self->forward, Vec3(1, 0, 0));
    Run(*self, 312, east->id, north->id);
    EXPECT_EQ(east->orientationMode, 0);
    // From (50, 0, 0) to (0, 70, 20) the level difference is (-50, 70), about 86 long, so the
    // facing is about (-0.58, 0.81, 0).
    ExpectVecNear(action::Normalised(east->forward), Vec3(-50, 70, 0) / std::sqrt(50.f * 50 + 70 * 70));

    auto* looker = static_cast<LookingObject*>(Make(kLookingType));
    looker->SetOrientation(Vec3(0, -1, 0), Vec3(0, 0, 1), 0);
    Run(*looker, 92);  // looks at nothing
    ExpectVecNear(looker->forward, Vec3(0, -1, 0));
    looker->lookAt = east->id;
    Run(*looker, 92);
    ExpectVecNear(looker->forward, Vec3(1, 0, 0));
}

// The three objects lie in different directions from the player, so the facing alone tells which
// one the action chose. Outside a quest p1 is an object id; inside one, -1 is the target and 1 a
// local index.
TEST_F(MovementActionTest, PlayerLooksAtQuestObjects) {
    CGameObject* player = MakePlayer();
    CGameObject* self = Make(kPlainType, Vec3(-10, 0, 0));
    CGameObject* target = Make(kPlainType, Vec3(0, 10, 0));
    CGameObject* local = Make(kPlainType, Vec3(10, 0, 0));
    Run(*self, 316, local->id);
    ExpectVecNear(player->forward, Vec3(1, 0, 0));
    Run(*self, 316, 424242);  // none lives: this object
    ExpectVecNear(player->forward, Vec3(-1, 0, 0));
    JoinQuest(*self, "Chase", true);
    SetTarget("Chase", target->id);
    SetLocalId("Chase", 1, local->id);
    Run(*self, 316, -1);
    ExpectVecNear(player->forward, Vec3(0, 1, 0));
    Run(*self, 316, 1);
    ExpectVecNear(player->forward, Vec3(1, 0, 0));
}

TEST_F(MovementActionTest, PlacedOnAnotherObjectsNode) {
    CGameObject* dock = Make(kPlainType, Vec3(0, 500, 0));
    dock->SetSceneNode(MakeNode("dock"));
    SceneNodeRef seat(new BoxedNode("Seat", vertix::core::aabbox3df(Vec3(90, 90, 0), Vec3(110, 110, 20))));
    dock->sceneNode->addChild(seat.get());
    // Absolute positions are worked out on this call, and the expected centre is read right after
    // it.
    dock->sceneNode->recomputeAbsoluteTransform(true, true);
    const Vec3 seatCentre = PlacedNodePosition(*seat);

    CGameObject* self = Make(kPlainType, Vec3(0, 0, 0));
    Run(*self, 54, dock->id, 0, 0, "nothing");
    ExpectVecNear(self->position, Vec3(0, 0, 0));
    // The node is named "Seat", so the lookup ignores case. The object is also turned toward the
    // dock, with the height difference left out.
    Run(*self, 54, dock->id, 0, 0, "seat");  // one field: the position itself
    ExpectVecNear(self->position, seatCentre);
    ExpectVecNear(self->forward, action::Normalised(Vec3(dock->position.x - seatCentre.x,
                                                 dock->position.y - seatCentre.y, 0)));

    // Two fields: its own node comes to lie on the dock's node.
    self->SetSceneNode(MakeNode("self"));
    SceneNodeRef hand = MakeNode("hand");
    hand->setPosition(Vec3(0, 0, 30));
    self->sceneNode->addChild(hand.get());
    self->sceneNode->recomputeAbsoluteTransform(true, true);
    // How far the hand lies from its object's position. Taking this off the seat's centre puts the
    // hand, not the object's origin, on the seat.
    const Vec3 offset = hand->getAbsoluteMatrix().getTranslation() - self->position;
    Run(*self, 54, dock->id, 0, 0, "seat|hand");
    ExpectVecNear(self->position, seatCentre - offset);
}
