// The quest characters' states over scripted frames on a live object
// manager: the factory's registration, facing, chasing with wall sliding,
// running forward and the hero's framing of the host.
#include "quest_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "camera_service.h"
#include "graph_node_records.h"
#include "kqtools/graph_writer.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"

namespace {

std::unique_ptr<CGraphNodeData> StateNode(int32_t type, int32_t p1, int32_t p2 = 0) {
    kqtools::GraphNodeSource source;
    source.type = type;
    source.actionParams[0] = p1;
    source.actionParams[1] = p2;
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    return CreateGraphNodeRecord(type, stream);
}

class FocusLog final : public IGameCamera {
public:
    void FocusOnTarget(const CameraFocusRequest& request) override { requests.push_back(request); }
    std::vector<CameraFocusRequest> requests;
};

class QuestStatesTest : public testing::Test {
protected:
    QuestStatesTest() {
        RegisterQuestStates();
        manager.Services().gameCamera = &camera;
        auto player = std::make_unique<CGameObject>(20000);
        player->id = kPlayerObjectId;
        hero = Add(std::move(player), Vec3(0, 0, 0));
        npc = Add(std::make_unique<CGameObject>(70012), Vec3(300, 400, 50));
        npc->motion = std::make_unique<CMotionComponent>(npc);
        npc->combat = std::make_unique<CCombat>(npc);
    }
    ~QuestStatesTest() override {
        for (int32_t type : {2, 4, 5, 6, 7, 8, 62, 63, 64, 65, 66}) {
            SetObjectStateMaker(type, nullptr);
        }
    }
    CGameObject* Add(std::unique_ptr<CGameObject> object, const Vec3& at) {
        if (object->id == -1) {
            object->id = 500 + static_cast<int32_t>(added++);
        }
        object->position = at;
        return manager.RegisterObject(std::move(object));
    }

    CGameObjectManager manager;
    FocusLog camera;
    CGameObject* hero = nullptr;
    CGameObject* npc = nullptr;
    size_t added = 0;
};

TEST_F(QuestStatesTest, FactoryBuildsTheRegisteredClasses) {
    auto wait = StateNode(2, 0);
    EXPECT_NE(dynamic_cast<CStateNpcWait*>(CreateObjectState(*wait).get()), nullptr);
    auto face = StateNode(62, 0, 1);
    EXPECT_NE(dynamic_cast<CStateFaceObject*>(CreateObjectState(*face).get()), nullptr);
    auto focus = StateNode(65, 0);
    EXPECT_NE(dynamic_cast<CStateFocusOnHost*>(CreateObjectState(*focus).get()), nullptr);
    // Unregistered again, the type takes the built-in state.
    SetObjectStateMaker(2, nullptr);
    EXPECT_EQ(dynamic_cast<CStateNpcWait*>(CreateObjectState(*wait).get()), nullptr);
    EXPECT_NE(dynamic_cast<CObjectStateEnd*>(CreateObjectState(*wait).get()), nullptr);
}

TEST_F(QuestStatesTest, ChaseRunsAtTheTargetAndSlidesAlongWalls) {
    auto node = StateNode(63, 450);
    CStateChaseTarget state(node.get());
    state.Enter(*npc, true);
    EXPECT_EQ(npc->motion->GetSpeed(), 450.0f);
    // No combat target: nothing changes.
    npc->motion->SetDirection(Vec3(1, 0, 0));
    state.Update(16, *npc);
    EXPECT_EQ(npc->motion->GetMoveDirection().x, 1.0f);

    npc->combat->target = hero;
    state.Update(16, *npc);
    const Vec3 toHero = quest_states::Planar(hero->position - npc->position);
    EXPECT_NEAR(npc->motion->GetMoveDirection().x, toHero.x, 1e-5f);
    EXPECT_NEAR(npc->motion->GetMoveDirection().y, toHero.y, 1e-5f);

    // A wall that the heading runs into: the slid heading is planar and unit.
    npc->motion->side.hit = true;
    npc->motion->side.normal = -npc->GetPlanarHeading() + Vec3(0.5f, 0.5f, 0.3f);
    Vec3 heading = npc->GetPlanarHeading();
    ASSERT_TRUE(quest_states::SlideAlongWall(*npc, heading));
    EXPECT_EQ(heading.z, 0.0f);
    EXPECT_NEAR(heading.getLength(), 1.0f, 1e-5f);
    state.Exit(*npc, false);
    EXPECT_EQ(npc->motion->GetSpeed(), 0.0f);
}

TEST_F(QuestStatesTest, RunForwardOnlyWhileThereIsATarget) {
    auto node = StateNode(64, 300);
    CStateRunForward state(node.get());
    state.Enter(*npc, true);
    npc->motion->SetDirection(Vec3(0, 1, 0));
    state.Update(16, *npc);  // no target
    EXPECT_EQ(npc->motion->GetMoveDirection().y, 1.0f);
    npc->combat->target = hero;
    state.Update(16, *npc);
    const Vec3 heading = npc->GetPlanarHeading();
    EXPECT_NEAR(npc->motion->GetMoveDirection().x, heading.x, 1e-5f);
    EXPECT_NEAR(npc->motion->GetMoveDirection().y, heading.y, 1e-5f);
    EXPECT_EQ(npc->motion->GetSpeed(), 300.0f);
}

TEST_F(QuestStatesTest, FaceObjectAndFocusOnHostTurnTowardTheirTargets) {
    // Subject: the host itself (0); target: the hero's reference 0, the hero.
    auto face = StateNode(62, 0, 0);
    CStateFaceObject state(face.get());
    EXPECT_EQ(state.subjectRef, 0);
    state.Update(16, *npc);

    auto focusNode = StateNode(65, 0);
    CStateFocusOnHost focus(focusNode.get());
    focus.Update(16, *npc);
    focus.Update(16, *npc);
    ASSERT_EQ(camera.requests.size(), 2u);
    EXPECT_EQ(camera.requests[0].targetId, npc->id);
    EXPECT_EQ(camera.requests[0].timeMs, 300);
    EXPECT_EQ(camera.requests[0].blend, 0.5f);
    EXPECT_EQ(camera.requests[0].angle, 1000000.0f);
}

std::unique_ptr<CGraphNodeData> MoveToNode(int32_t turnMs, int32_t speed, int32_t targetRef) {
    kqtools::GraphNodeSource source;
    source.type = 7;
    source.extraValues = {turnMs, speed, targetRef};
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    return CreateGraphNodeRecord(7, stream);
}

// Speed 1000 at 33 ms frames: full speed while at least 166 units away,
// then the speed that brings the host to 100 units in one frame; a frame of
// no time keeps the speed; finished below 150, and leaving places the host
// on the target.
TEST_F(QuestStatesTest, MoveToObjectBrakesToRestAHundredShort) {
    auto node = MoveToNode(-1, 1000, 1);  // reference 1: the hero
    auto state = CreateObjectState(*node);
    auto* move = dynamic_cast<CStateMoveToObject*>(state.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->Speed(), 1000.0f);
    EXPECT_EQ(move->TargetRef(), 1);

    struct Case {
        float distance;
        float speed;
    };
    const Case cases[] = {
        {500.0f, 1000.0f}, {166.0f, 1000.0f}, {165.0f, 65.0f / 0.033f}, {120.0f, 20.0f / 0.033f}};
    for (const Case& c : cases) {
        npc->position = Vec3(c.distance, 0, 0);
        move->Enter(*npc, true);
        move->Update(33, *npc);
        EXPECT_NEAR(npc->motion->GetSpeed(), c.speed, 0.05f) << c.distance;
        EXPECT_NEAR(npc->motion->GetMoveDirection().x, -1.0f, 1e-5f);
    }
    const float kept = npc->motion->GetSpeed();
    move->Update(0, *npc);
    EXPECT_EQ(npc->motion->GetSpeed(), kept);

    npc->position = Vec3(151, 0, 0);
    EXPECT_FALSE(move->IsFinished(*npc));
    npc->position = Vec3(149, 0, 0);
    EXPECT_TRUE(move->IsFinished(*npc));
    move->Exit(*npc, false);
    EXPECT_EQ(npc->position.x, hero->position.x);

    // A target that is gone: finished, and nothing moves.
    auto gone = MoveToNode(-1, 1000, 987654);
    CStateMoveToObject missing(gone.get());
    npc->position = Vec3(400, 0, 0);
    missing.Update(33, *npc);
    EXPECT_TRUE(missing.IsFinished(*npc));
    EXPECT_EQ(npc->position.x, 400.0f);
}

// The passengers come out at the car's position (it has no model here) one
// after another: each runs 1000 ms at 300 along the way out, then stands;
// the list stops at its first 0, and a passenger that is gone is skipped.
TEST_F(QuestStatesTest, PassengersLeaveTheCarOneByOne) {
    CGameObject* car = Add(std::make_unique<CGameObject>(30100), Vec3(1000, 0, 0));
    std::vector<CGameObject*> riders;
    for (int32_t i = 0; i < 2; ++i) {
        CGameObject* rider = Add(std::make_unique<CGameObject>(70013), Vec3(0, 0, 0));
        rider->motion = std::make_unique<CMotionComponent>(rider);
        rider->SetFlags(2, true);
        riders.push_back(rider);
    }
    kqtools::GraphNodeSource source;
    source.type = 8;
    source.actionParams[0] = car->id;
    source.actionText = std::to_string(riders[0]->id) + ",987654," +
                        std::to_string(riders[1]->id) + ",0," + std::to_string(npc->id);
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    std::unique_ptr<CGraphNodeData> node = CreateGraphNodeRecord(8, stream);
    auto state = CreateObjectState(*node);
    auto* leave = dynamic_cast<CStateNpcComeOutOfCar*>(state.get());
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->carId, car->id);

    leave->Enter(*npc, true);
    EXPECT_EQ(leave->passengers,
              (std::vector<int32_t>{riders[0]->id, 987654, riders[1]->id}));
    EXPECT_EQ(riders[0]->position, car->position);
    EXPECT_FALSE(riders[0]->HasFlags(2));
    EXPECT_TRUE(riders[1]->HasFlags(2)) << "the second waits its turn";
    // Its move target is where its run ends (no ground here to snap to).
    EXPECT_EQ(riders[0]->targetPoint,
              car->position + leave->runDirection * CStateNpcComeOutOfCar::kRunDistance);
    EXPECT_EQ(riders[1]->targetPoint, Vec3());

    // 30 frames of 33 ms keep the first running; the next frame ends its run.
    for (int32_t frame = 0; frame < 30; ++frame) {
        leave->Update(33, *npc);
    }
    EXPECT_EQ(riders[0]->motion->GetSpeed(), CStateNpcComeOutOfCar::kRunSpeed);
    EXPECT_EQ(leave->current, 0u);
    leave->Update(33, *npc);
    EXPECT_EQ(riders[0]->motion->GetSpeed(), 0.0f);
    EXPECT_TRUE(riders[0]->HasFlags(2));
    // The gone one is passed over at its first update; the second comes out.
    leave->Update(33, *npc);
    EXPECT_EQ(leave->current, 2u);
    EXPECT_EQ(riders[1]->position, car->position);
    EXPECT_FALSE(riders[1]->HasFlags(2));
    for (int32_t frame = 0; frame < 40; ++frame) {
        leave->Update(33, *npc);
    }
    EXPECT_EQ(leave->current, 3u);
    EXPECT_EQ(riders[1]->motion->GetSpeed(), 0.0f);
    // Entered again, the ids are appended again.
    leave->Enter(*npc, false);
    EXPECT_EQ(leave->passengers.size(), 6u);
}

// The passenger list as atoi reads its parts, up to the first 0: blanks and
// signs are read, a part past the int range is cut to 32 bits rather than
// left to atoi's undefined overflow, and an empty part is a 0.
TEST(PassengerList, PartsReadAsAtoiUpToTheFirstZero) {
    const struct {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"", {}},
        {"12", {12}},
        {" 12, -3,+4", {12, -3, 4}},
        {"5,0,6", {5}},
        {"8,,9", {8}},
        {"8,", {8}},
        {"7x,y7", {7}},
        {"4294967297,2", {1, 2}},
        {"99999999999999999999999,3", {-1, 3}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> ids = {42};
        quest_states::ParsePassengerIds(c.text, ids);
        std::vector<int32_t> expected = {42};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected) << c.text;
    }
}

std::unique_ptr<CGraphNodeData> FlyNode(int32_t facesTarget, int32_t radius, int32_t target,
                                        int32_t height, float speed) {
    kqtools::GraphNodeSource source;
    source.type = 66;
    source.speed = speed;
    source.extraValues = {facesTarget, radius, target, height};
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    return CreateGraphNodeRecord(66, stream);
}

// The flying escort rises at once to the floor 200 above the hero, picks the
// circle point on its own side (the first of the twelve), ramps its speed by
// dt x 0.002 x s and settles on the point; the flying flag is off while the
// state runs.
TEST_F(QuestStatesTest, TheFlyingEscortKeepsAboveTheFloorAndSettlesOnItsCirclePoint) {
    auto node = FlyNode(0, 500, 1, 300, 1000.0f);  // reference 1: the hero
    auto state = CreateObjectState(*node);
    auto* fly = dynamic_cast<CStateFlyFollow*>(state.get());
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->GetRadius(), 500.0f);
    EXPECT_EQ(fly->GetHeight(), 300.0f);
    EXPECT_EQ(fly->TopSpeed(), 1000.0f);
    npc->SetFlags(CStateFlyFollow::kFlyingFlag, true);
    fly->Enter(*npc, true);
    EXPECT_FALSE(npc->HasFlags(CStateFlyFollow::kFlyingFlag));

    fly->Update(33, *npc);
    ASSERT_EQ(fly->points.size(), 1u);
    // The hero at the origin, the escort at (300, 400): its own side, at the
    // flying height.
    EXPECT_NEAR(fly->points[0].x, 300.0f, 1e-3f);
    EXPECT_NEAR(fly->points[0].y, 400.0f, 1e-3f);
    EXPECT_NEAR(fly->points[0].z, 300.0f, 1e-3f);
    EXPECT_NEAR(fly->flightSpeed, 66.0f, 1e-3f);
    EXPECT_EQ(npc->position.z, 200.0f) << "the floor lifts it at once";

    float lowest = npc->position.z;
    for (int32_t frame = 0; frame < 300; ++frame) {
        fly->Update(33, *npc);
        lowest = std::min(lowest, npc->position.z);
        EXPECT_LE(fly->flightSpeed, 1000.0f);
    }
    EXPECT_GE(lowest, 200.0f);
    EXPECT_LT(npc->position.getDistanceFrom(Vec3(300, 400, 300)), 1.0f);
    fly->Exit(*npc, false);
    EXPECT_TRUE(npc->HasFlags(CStateFlyFollow::kFlyingFlag));
    EXPECT_TRUE(fly->points.empty());
}

// A gunman as the retreat, path and flank states see it.
struct GunmanDouble {
    static inline Vec3 retreat;
    static inline Vec3 flank;
    static inline std::vector<Vec3> path;
    static inline bool pathDone = false;
    static inline bool flankArrived = false;
    static inline std::vector<int32_t> modes;

    static GunmanHooks Hooks() {
        GunmanHooks hooks;
        hooks.retreatPoint = [](CGameObject&, Vec3& point) {
            point = retreat;
            return true;
        };
        hooks.flankPoint = [](CGameObject&, Vec3& point) {
            point = flank;
            return true;
        };
        hooks.pathToTarget = [](CGameObject&, std::vector<Vec3>& points) {
            points = path;
            return !path.empty();
        };
        hooks.pathDone = [](CGameObject&) { return &pathDone; };
        hooks.flankArrived = [](CGameObject&) { return &flankArrived; };
        hooks.setBehaviourMode = [](CGameObject&, int32_t mode) { modes.push_back(mode); };
        return hooks;
    }
};

void ExpectHeading(const CGameObject& object, float x, float y, const char* what) {
    EXPECT_NEAR(object.motion->GetMoveDirection().x, x, 1e-3f) << what;
    EXPECT_NEAR(object.motion->GetMoveDirection().y, y, 1e-3f) << what;
}

// The retreat heads for the retreat point, blends its way over 1000 ms after
// a wall and stops within 10 with behaviour mode 0.
TEST_F(QuestStatesTest, TheRetreatBlendsAfterAWallAndStopsAtItsPoint) {
    SetGunmanHooks(GunmanDouble::Hooks());
    GunmanDouble::modes.clear();
    GunmanDouble::retreat = Vec3(300, 1400, 50);
    auto node = StateNode(4, 250);
    auto state = CreateObjectState(*node);
    auto* retreat = dynamic_cast<CStateEnemyRetreat*>(state.get());
    ASSERT_NE(retreat, nullptr);
    retreat->Enter(*npc, true);
    retreat->Update(33, *npc);
    EXPECT_EQ(npc->motion->GetSpeed(), 250.0f);
    ExpectHeading(*npc, 0.0f, 1.0f, "straight for the point");

    npc->motion->side.hit = true;
    npc->motion->side.normal = Vec3(1, 0, 0);
    retreat->Update(33, *npc);
    ExpectHeading(*npc, 0.70711f, 0.70711f, "along the wall and the way");
    npc->motion->side.hit = false;
    retreat->Update(500, *npc);
    ExpectHeading(*npc, 0.38268f, 0.92388f, "half way through the blend");
    retreat->Update(600, *npc);
    ExpectHeading(*npc, 0.0f, 1.0f, "the blend is over");
    EXPECT_TRUE(GunmanDouble::modes.empty());

    npc->position = Vec3(305, 1395, 50);
    retreat->Update(33, *npc);
    EXPECT_EQ(npc->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(GunmanDouble::modes, std::vector<int32_t>{0});
    SetGunmanHooks({});
}

// The path is followed point by point; a wall or an empty path sets the
// path-done flag.
TEST_F(QuestStatesTest, ThePathIsFollowedUntilAWallOrItsEnd) {
    SetGunmanHooks(GunmanDouble::Hooks());
    GunmanDouble::path = {Vec3(300, 500, 50), Vec3(400, 500, 50)};
    GunmanDouble::pathDone = true;
    auto node = StateNode(5, 300);
    auto state = CreateObjectState(*node);
    auto* follow = dynamic_cast<CStateEnemyFollowPath*>(state.get());
    ASSERT_NE(follow, nullptr);
    follow->Enter(*npc, true);
    EXPECT_FALSE(GunmanDouble::pathDone);
    EXPECT_TRUE(npc->HasFlags(1));
    follow->Update(33, *npc);
    ExpectHeading(*npc, 0.0f, 1.0f, "to the first point");
    npc->position = Vec3(300, 495, 50);
    follow->Update(33, *npc);
    EXPECT_EQ(follow->points.size(), 1u) << "the first point is reached";
    follow->Update(33, *npc);
    ExpectHeading(*npc, 0.99875f, 0.04994f, "to the second point");
    npc->motion->side.hit = true;
    follow->Update(33, *npc);
    EXPECT_TRUE(GunmanDouble::pathDone) << "a wall";
    npc->motion->side.hit = false;

    GunmanDouble::path.clear();
    GunmanDouble::pathDone = false;
    follow->points.clear();
    follow->Update(33, *npc);
    EXPECT_TRUE(GunmanDouble::pathDone) << "no path";
    EXPECT_EQ(npc->motion->GetSpeed(), 0.0f);
    SetGunmanHooks({});
}

// A flanker that meets a wall head-on turns by the shared step (acos of the
// clamped product / 1000 in degrees) each update for 1000 ms; within 10 of
// its point it has arrived.
TEST_F(QuestStatesTest, TheFlankTurnsAlongAWallByTheSharedStep) {
    SetGunmanHooks(GunmanDouble::Hooks());
    CStateEnemyFlank::ResetSharedStep();
    GunmanDouble::flank = Vec3(1300, 400, 50);
    GunmanDouble::flankArrived = true;
    auto node = StateNode(6, 400);
    auto state = CreateObjectState(*node);
    auto* flank = dynamic_cast<CStateEnemyFlank*>(state.get());
    ASSERT_NE(flank, nullptr);
    flank->Enter(*npc, true);
    EXPECT_FALSE(GunmanDouble::flankArrived);
    flank->Update(33, *npc);
    ExpectHeading(*npc, 1.0f, 0.0f, "straight for the point");

    npc->motion->side.hit = true;
    npc->motion->side.normal = Vec3(-2, 0, 0);
    flank->Update(33, *npc);
    EXPECT_NEAR(CStateEnemyFlank::SharedStepDegrees(), 180.0f / 1000.0f, 1e-4f);
    EXPECT_EQ(npc->motion->side.normal, Vec3(-1, 0, 0)) << "flattened and normalised";
    npc->motion->side.hit = false;
    flank->Update(33, *npc);
    EXPECT_NEAR(npc->motion->GetMoveDirection().x, -1.0f, 1e-4f);
    EXPECT_LT(npc->motion->GetMoveDirection().y, 0.0f) << "turned counter-clockwise";
    flank->Update(1000, *npc);
    ExpectHeading(*npc, 1.0f, 0.0f, "the turn is over");

    npc->position = Vec3(1295, 400, 50);
    flank->Update(33, *npc);
    EXPECT_TRUE(GunmanDouble::flankArrived);
    SetGunmanHooks({});
}

}  // namespace
