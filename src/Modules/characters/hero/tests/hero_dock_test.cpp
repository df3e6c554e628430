// The hero's dock states (launch, flight, perch, hand-over) with the chained
// pick of the dock check, the boss-fight movement and steering states, and
// the catapult's walk, get-ready and launch, on a manager of recording
// services with a dock manager and the in-game HUD's touch controls.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include "catapult_object.h"
#include "demo_hero_graph.h"
#include "dock_manager.h"
#include "dock_point.h"
#include "enemy_objects.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "states/boss_move_states.h"
#include "states/catapult_states.h"
#include "state_graph.h"
#include "states/dock_states.h"
#include "web_line.h"

namespace {

using hero_state::kUp;

// Builds a bare node record of the given type, so a test can drive one state by hand without a
// graph. The caller owns the record and hands the state a plain pointer; the tests declare the
// node before the state, so it outlives it.
template <int32_t kType>
std::unique_ptr<CGraphNodeType<kType>> DockNode(int32_t param0 = 0) {
    auto node = std::make_unique<CGraphNodeType<kType>>();
    node->nodeType = kType;
    // The `>>` splits here: its first half closes the template arguments and its second is a
    // greater-than, so the test reads "more than 0 values". For node types without values the
    // store below is discarded at compile time, and param0 is ignored.
    if constexpr (std::tuple_size_v < decltype(node->values) >> 0) {
        node->values[0] = param0;
    }
    return node;
}

// A helicopter or quest character for a moving dock point to ride on.
class DockOwnerObject : public CGameObject {
public:
    DockOwnerObject(int32_t id, bool heli, bool quest) : CGameObject(1), heli(heli), quest(quest) {
        // The parameter hides the base member of the same name, so `this->` is needed for the
        // object to get its id. The dock point's targetId is matched against it.
        this->id = id;
    }
    bool IsHelicopterAvailable() const override { return heli; }
    bool IsQuestCharacter() const override { return quest; }
    bool heli;
    bool quest;
};

// A catapult with its two anchors and centre.
class TestCatapult : public CGameObject, public ICatapultShape {
public:
    // Anchors and centre start out default and are writable, so a test can place them freely
    // instead of having them follow from position and facing.
    explicit TestCatapult(int32_t id) : CGameObject(1) { this->id = id; }
    Vec3 GetAnchorA() const override { return a; }
    Vec3 GetAnchorB() const override { return b; }
    Vec3 GetCentre() const override { return centre; }
    Vec3 a;
    Vec3 b;
    Vec3 centre;
};

// These three go into the "Dock" settings in SetUp and are also used to work out expected values,
// so changing one moves both sides together. Several tests still use hero positions chosen for a
// near end of 300 and must be adjusted with it.
constexpr float kPre = 1500.0f;
constexpr float kIdle = 3000.0f;
constexpr float kNearEnd = 300.0f;

// Holds a world with one hero and an own dock manager. No graph is installed: most tests call
// Enter, Update and Exit on a state themselves and move the hero by writing its position, so each
// distance and elapsed time is exact.
class HeroDockStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto level = std::make_unique<CParamGroupSet>();
        CParamBlock& grid = level->GetOrCreateGroup("Grid");
        // The bounds leave room for each dock point in these tests, the farthest of which stands
        // 9000 out. A test that places docks beyond 20000 needs a larger grid.
        for (const auto& [key, value] : {std::pair<const char*, float>{"StartX", -20000.0f},
                                         {"StartY", -20000.0f},
                                         {"EndX", 20000.0f},
                                         {"EndY", 20000.0f},
                                         {"Size", 1000.0f}}) {
            grid.SetFloat(FixedString128(key), value);
        }
        w.settings.AdoptTable("LevelSettings", std::move(level));
        // The table is extended, not created: the pointer is used unchecked, so HeroWorld must
        // already have set up "MCSettings".
        CParamGroupSet* mc = w.settings.FindTable(FixedString128("MCSettings"));
        CParamBlock& dock = mc->GetOrCreateGroup("Dock");
        // The three dock speeds are small and all different, so the speed measured after entering
        // the flight shows which key was read. A test that needs a believable flight overwrites
        // the one it uses before Enter.
        const std::pair<const char*, float> dockKeys[] = {
            {"PreSpeed", kPre},        {"IdleSpeed", kIdle},        {"ToIdleTime", 500.0f},
            {"NearEndDist", kNearEnd}, {"ToQuestNpcDockSpeed", 11}, {"ToHeliDockSpeed", 22},
            {"ToMovingDockSpeed", 33},
        };
        for (const auto& [key, value] : dockKeys) {
            dock.SetFloat(FixedString128(key), value);
        }
        CParamBlock& jump = mc->GetOrCreateGroup("Jump");
        // The four launch speeds differ by 1000, and the inertia values are unlike any other
        // number here, so a value read from the wrong key shows up in the catapult tests.
        const std::pair<const char*, float> jumpKeys[] = {
            {"LaunchMaxSpeed_0", 4000.0f},    {"LaunchMaxSpeed_1", 5000.0f},
            {"LaunchMaxSpeed_2", 6000.0f},    {"LaunchMaxSpeed_3", 7000.0f},
            {"LaunchGravityUpRate", 0.5f},    {"LaunchGravityAcc", 900.0f},
            {"FromRunInertialFront", 123.0f}, {"FromRunInertialStrafe", 45.0f},
        };
        for (const auto& [key, value] : jumpKeys) {
            jump.SetFloat(FixedString128(key), value);
        }
        docks = std::make_unique<CDockManager>();
        hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        hero->motion = std::make_unique<CMotionComponent>(hero);
        // Invulnerable() casts the hero's combat to this type without a check, so the component
        // installed here must stay a CCharacterCombat.
        hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
        // The plain pointer is taken before ownership moves to the hero. It stays valid for as
        // long as the hero's animation component is not replaced, and lets tests read the current
        // clip and set `done`.
        auto clipsOwned = std::make_unique<ReadyClips>(hero);
        clips = clipsOwned.get();
        hero->animation = std::move(clipsOwned);
        // Facing +y puts +x on the hero's right. The left and right expectations of the launch and
        // catapult tests depend on it.
        hero->SetOrientation(Vec3(0.0f, 1.0f, 0.0f), kUp, 0);
        hero->SetFlags(object_flags::kPlayerTarget, true);
    }

    // Adds a static dock point facing +x and returns a non-owning pointer; the manager takes
    // ownership. Position and kind are set before the hand-over. Ids must be distinct among the
    // docks present, since the states find a dock by id.
    CDockPoint* AddDock(int32_t id, const Vec3& where, int32_t kind = 0) {
        auto point = std::make_unique<CDockPoint>();
        point->id = id;
        point->SetPosition(where);
        point->SetFacing(Vec3(1.0f, 0.0f, 0.0f));
        point->dockKind = kind;
        CDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }
    // The owner is named by id only and need not exist, which one flight test uses on purpose.
    // Tests move the point themselves with SetPosition between frames to give it a speed.
    CMovingDockPoint* AddMovingDock(int32_t id, int32_t ownerId, const Vec3& where) {
        auto point = std::make_unique<CMovingDockPoint>();
        point->id = id;
        point->targetId = ownerId;
        point->suspended = true;
        point->SetPosition(where);
        CMovingDockPoint* raw = point.get();
        docks->AddDockPoint(std::move(point));
        return raw;
    }
    // The dock point disappears from the level.
    void Drop(int32_t id) {
        // The lookup goes through the manager, while the removal acts on its grid, after which the
        // states no longer find the id. A failed assertion here only leaves this helper; the
        // calling test runs on.
        CDockPoint* point = docks->FindDockPoint(id);
        ASSERT_NE(point, nullptr);
        docks->grid.Remove(*point);
    }
    bool Invulnerable() const {
        return static_cast<CCharacterCombat&>(*hero->combat).invulnerable != 0;
    }
    // This is the length of the velocity vector. Other checks read the motion's own GetSpeed
    // instead, so the two are separate readings of the movement.
    float Speed() const { return hero->motion->GetVelocity().getLength(); }

    // Declared before the dock manager, so it is destroyed after it: members go in reverse order.
    // The hero and clips pointers between them own nothing.
    HeroWorld w;
    CMainCharacter* hero = nullptr;
    ReadyClips* clips = nullptr;
    std::unique_ptr<CDockManager> docks;
};

// --- Speed curve ---

TEST(DockSpeed, EaseInIsQuadraticThenCappedAtIdle) {
    struct Row {
        float current;
        float toIdle;
        int32_t elapsed;
        float expected;
    };
    // With 1500 and 3000 the half-time row gives 1500 + 0.25 * 1500 = 1875. During the ease-in the
    // current speed plays no part: the first row starts from 0 and still yields 1500. At 500 of
    // 500 ms the curve and the cap both give 3000. After that the current speed passes through
    // unless it exceeds the idle speed, so 1000 stays 1000.
    const Row rows[] = {
        {0.0f, 500.0f, 0, kPre},                             // start of the ease-in
        {0.0f, 500.0f, 250, kPre + 0.25f * (kIdle - kPre)},  // f² at half time
        {9000.0f, 500.0f, 500, kIdle},                       // over: capped
        {1000.0f, 500.0f, 800, 1000.0f},                     // a cap, not a floor
        {9000.0f, 0.0f, 0, kIdle},                           // no ease-in: capped at once
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(DockEaseInSpeed(row.current, kPre, kIdle, row.toIdle, row.elapsed),
                        row.expected)
            << row.elapsed;
    }
}

// The distance that counts is what remains to the near end, not to the dock. With 700 left the
// speed is kept. With 50 left, two frames at 3000 would overshoot, so the result is 50 / 0.016 =
// 3125, which lands on the near end in a single frame and is even a little above the speed passed
// in.
TEST(DockSpeed, ArrivalCapReachesTheNearEndInOneFrame) {
    // 1000 away at 3000: two 16 ms frames cover 96, far from the end.
    EXPECT_FLOAT_EQ(DockArrivalCap(3000.0f, 1000.0f, 300.0f, 16), 3000.0f);
    // 350 away: 300 is left to cover 50 in one frame.
    EXPECT_FLOAT_EQ(DockArrivalCap(3000.0f, 350.0f, 300.0f, 16), 50.0f / 0.016f);
}

// --- Launch and flight ---

TEST_F(HeroDockStatesTest, LaunchPicksTheClipBySideAndFiresTheRightHandLine) {
    struct Row {
        Vec3 dock;
        const char* clip;
    };
    // The hero faces +y; +x is to its right.
    const Row rows[] = {
        {Vec3(0.0f, 3000.0f, 500.0f), "ground_idle_to_grapple_launch_twohands"},
        {Vec3(-3000.0f, 500.0f, 0.0f), "ground_idle_to_grapple_launch_left"},
        {Vec3(3000.0f, 500.0f, 0.0f), "ground_idle_to_grapple_launch_right"},
    };
    // Docks of earlier rows stay in the manager, so each row needs an id of its own.
    int32_t id = 1;
    for (const Row& row : rows) {
        // Each row starts from the same facing, whatever the previous launch did to the hero; the
        // side is judged relative to it.
        hero->SetOrientation(Vec3(0.0f, 1.0f, 0.0f), kUp, 0);
        AddDock(id, row.dock);
        // Enter moves this id into dockAtId, which is where the flight later looks for its
        // destination.
        hero->dockMoveTargetId = id;
        auto node = DockNode<22>();
        CStateGrappleLaunch launch(node.get());
        launch.Enter(*hero, true);
        EXPECT_EQ(clips->current, row.clip);
        EXPECT_EQ(hero->dockAtId, id);
        // Not an instant dock action: the target is used up.
        EXPECT_EQ(hero->dockMoveTargetId, -1);
        EXPECT_TRUE(Invulnerable());
        EXPECT_FALSE(launch.IsFinished(*hero));
        ASSERT_NE(hero->rightHandLine, nullptr);
        EXPECT_EQ(hero->rightHandLine->endPoint, row.dock);
        // Exit ends the invulnerability but leaves the line in the hand, because the flight goes
        // on using it and lets it go later. That is why the line is cleared by hand before the
        // next row.
        launch.Exit(*hero, true);
        EXPECT_FALSE(Invulnerable());
        hero->SetHandLine(nullptr);
        ++id;
    }
}

TEST_F(HeroDockStatesTest, FlightSpeedKeyFollowsTheDockOwner) {
    ASSERT_NE(w.world.manager->RegisterObject(std::make_unique<DockOwnerObject>(501, true, false)),
              nullptr);
    ASSERT_NE(w.world.manager->RegisterObject(std::make_unique<DockOwnerObject>(502, false, true)),
              nullptr);
    ASSERT_NE(w.world.manager->RegisterObject(std::make_unique<DockOwnerObject>(503, false, false)),
              nullptr);
    AddDock(1, Vec3(0.0f, 5000.0f, 0.0f));
    AddMovingDock(2, 501, Vec3(0.0f, 5000.0f, 0.0f));
    AddMovingDock(3, 502, Vec3(0.0f, 5000.0f, 0.0f));
    AddMovingDock(4, 503, Vec3(0.0f, 5000.0f, 0.0f));
    // No object 999 is registered. A moving dock whose owner cannot be found is flown to at the
    // plain moving-dock speed, like one whose owner is neither helicopter nor quest character.
    AddMovingDock(5, 999, Vec3(0.0f, 5000.0f, 0.0f));
    // Dock 1 is static and begins the ease-in at PreSpeed. The others each show the value of a
    // single key: 22 for the helicopter, 11 for the quest character, 33 for the rest.
    const std::pair<int32_t, float> rows[] = {
        {1, kPre}, {2, 22.0f}, {3, 11.0f}, {4, 33.0f}, {5, 33.0f}};
    for (const auto& [dockId, speed] : rows) {
        // Must be set for each row, since Exit puts it back to -1.
        hero->dockAtId = dockId;
        auto node = DockNode<23>();
        CStateGrappleFly fly(node.get());
        fly.Enter(*hero, true);
        EXPECT_FLOAT_EQ(Speed(), speed) << dockId;
        EXPECT_EQ(hero->grappleBusyMs, dock_state::kBusyMs);
        // Collision is off only between Enter and Exit. A flight left without Exit would keep the
        // flag cleared and the busy time running.
        EXPECT_FALSE(hero->HasFlags(dock_state::kCollideFlag));
        fly.Exit(*hero, true);
        EXPECT_TRUE(hero->HasFlags(dock_state::kCollideFlag));
        EXPECT_EQ(hero->grappleBusyMs, 0);
        EXPECT_EQ(hero->dockAtId, -1);
    }
}

TEST_F(HeroDockStatesTest, FlightKeepsTheMinimumSpeedReleasesTheLineAndArrives) {
    AddDock(1, Vec3(0.0f, 2000.0f, 0.0f));
    hero->dockMoveTargetId = 1;
    auto launchNode = DockNode<22>();
    CStateGrappleLaunch launch(launchNode.get());
    launch.Enter(*hero, true);
    // Leaving the launch keeps dockAtId and the right-hand line, the two things the flight entered
    // below takes over.
    launch.Exit(*hero, true);
    auto node = DockNode<23>();
    CStateGrappleFly fly(node.get());
    fly.Enter(*hero, true);
    EXPECT_EQ(clips->current, "grapple_roll");
    ASSERT_NE(hero->rightHandLine, nullptr);
    // A frame time of 0 changes nothing.
    fly.Update(0, *hero);
    EXPECT_EQ(fly.elapsedMs, 0);
    // 1500 is the curve's value at 0 ms; at 16 ms it would already be 1500 + 0.032² * 1500, about
    // 1501.5. The first frame therefore still flies at the starting speed.
    fly.Update(16, *hero);
    EXPECT_FLOAT_EQ(Speed(), kPre);
    // The line is let go 400 ms after entry, wherever the hero is.
    for (int32_t t = 16; t < 384; t += 16) {
        // Runs 23 times, which with the frame before makes 24 * 16 = 384 ms. The next frame
        // reaches 400 and is the one that releases the line.
        fly.Update(16, *hero);
    }
    EXPECT_EQ(fly.elapsedMs, 384);
    EXPECT_NE(hero->rightHandLine, nullptr);
    fly.Update(16, *hero);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    // Close to the dock the arrival cap asks for less than 1000: the
    // minimum wins.
    hero->position = Vec3(0.0f, 2000.0f - 310.0f, 0.0f);
    // At 310 from the dock 10 are left to the near end, and 10 / 0.016 = 625 is below the minimum
    // of 1000. Without the minimum the hero would crawl over the last stretch.
    fly.Update(16, *hero);
    EXPECT_FLOAT_EQ(Speed(), 1000.0f);
    EXPECT_FALSE(fly.arrived);
    // Within NearEndDist the arrival clip plays; a static dock counts as
    // arrived within half of it.
    hero->position = Vec3(0.0f, 2000.0f - 200.0f, 0.0f);
    // 200 lies inside the near end of 300 but outside its half, 150, so the clip changes while the
    // flight goes on. The later position, 100 away, passes the second limit.
    fly.Update(16, *hero);
    EXPECT_EQ(clips->current, "grapple_to_crouch");
    EXPECT_FALSE(fly.arrived);
    EXPECT_EQ(fly.HeroStateValue(112), 0);
    hero->position = Vec3(0.0f, 2000.0f - 100.0f, 0.0f);
    fly.Update(16, *hero);
    EXPECT_TRUE(fly.arrived);
    // State value 112 is how the arrival is read from outside the state; it follows `arrived` as 0
    // or 1.
    EXPECT_EQ(fly.HeroStateValue(112), 1);
}

// The dock's speed is measured from its change of position between two frames, so the order
// matters: one update to record where it is, then a move, then the next update.
TEST_F(HeroDockStatesTest, MovingDockRaisesTheMinimumAndAddsItsSpeedAlongTheFlight) {
    // Replaces the 22 of the fixture and has to happen before Enter, which sets the motion's
    // maximum speed from it.
    w.settings.FindTable(FixedString128("MCSettings"))
        ->GetOrCreateGroup("Dock")
        .SetFloat(FixedString128("ToHeliDockSpeed"), 1500.0f);
    ASSERT_NE(w.world.manager->RegisterObject(std::make_unique<DockOwnerObject>(501, true, false)),
              nullptr);
    CMovingDockPoint* dock = AddMovingDock(2, 501, Vec3(0.0f, 8000.0f, 0.0f));
    hero->dockAtId = 2;
    auto node = DockNode<23>();
    CStateGrappleFly fly(node.get());
    fly.Enter(*hero, true);
    EXPECT_FLOAT_EQ(hero->motion->GetMaxSpeed(), 1500.0f);
    // First frame: no dock speed known yet, the minimum is 1000.
    hero->motion->SetSpeed(800.0f);
    fly.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 1000.0f);
    // The helicopter flies away at 3000 along the flight: the minimum is
    // 2000 and its speed component is added.
    dock->SetPosition(Vec3(0.0f, 8048.0f, 0.0f));
    // 48 units in 16 ms make 3000 per second. The result is the previous 1000 plus 3000; the
    // minimum of 2000 is a floor and is not added on top.
    fly.Update(16, *hero);
    EXPECT_NEAR(hero->motion->GetSpeed(), 1000.0f + 3000.0f, 1.0f);
    EXPECT_NEAR(fly.maxDockSpeed, 3000.0f, 1.0f);
    // Flying on at the same speed adds nothing more; the speed read back is
    // the motion's, held to its maximum.
    dock->SetPosition(Vec3(0.0f, 8096.0f, 0.0f));
    // Only growth of the dock's speed is added, so an unchanged 3000 contributes nothing. The
    // speed read back is held to 1500, which lies under the minimum, and the floor of 2000
    // decides.
    fly.Update(16, *hero);
    EXPECT_NEAR(hero->motion->GetSpeed(), 2000.0f, 1.0f);
}

TEST_F(HeroDockStatesTest, ChainedPickIsTakenOnceAndReadyWithin600) {
    AddDock(1, Vec3(0.0f, 3000.0f, 0.0f));
    AddDock(2, Vec3(0.0f, 6000.0f, 0.0f));
    AddDock(3, Vec3(0.0f, 9000.0f, 0.0f));
    hero->dockAtId = 1;
    auto node = DockNode<23>();
    CStateGrappleFly fly(node.get());
    fly.Enter(*hero, true);
    fly.SetChainedDock(*hero, 2);
    // A second pick is ignored while one is stored, so dock 2 stays chosen. To change the pick in
    // mid-flight the stored one would have to be cleared first.
    fly.SetChainedDock(*hero, 3);
    EXPECT_EQ(fly.chainedDockId, 2);
    EXPECT_EQ(hero->grappleBusyMs, dock_state::kBusyMs);
    fly.Update(16, *hero);
    EXPECT_FALSE(fly.chainReady);
    // The distance is taken to the dock being flown to, not to the chained one: 3000 - 2450 = 550,
    // under the limit of 600.
    hero->position = Vec3(0.0f, 2450.0f, 0.0f);
    fly.Update(16, *hero);
    EXPECT_TRUE(fly.chainReady);
    // With a chained pick the flight never arrives.
    hero->position = Vec3(0.0f, 2990.0f, 0.0f);
    fly.Update(16, *hero);
    // 10 from the dock would count as arrived on a plain flight, being within 150. The pick
    // suppresses that, so the hand-over can take its place.
    EXPECT_FALSE(fly.arrived);
}

// The dock check during a real flight: the first pick is stored for
// chaining and answers false; once the hero is near, the chained dock
// becomes the target and the check answers true.
TEST_F(HeroDockStatesTest, DockCheckChainsDuringTheFlight) {
    AddDock(1, Vec3(0.0f, 3000.0f, 0.0f));
    AddDock(2, Vec3(0.0f, 6000.0f, 0.0f));
    hero->dockAtId = 1;
    GraphFiles files;
    kqtools::GraphSource source;
    std::string error;
    // A graph with a single flight state and no transitions is enough: the dock check asks the
    // hero's current leaf, which must be a real graph state here, not one built on the stack.
    ASSERT_TRUE(kqtools::CompileGraphSource("state fly\n    type 23\nend\n", source, error))
        << error;
    files.Add("fly.graphml", kqtools::WriteGraphFile(source));
    hero->ApplyGraphRecord(GraphRecord{{"fly.graphml"}, true});
    ASSERT_NE(hero->graph, nullptr);
    hero->graph->Start(true);
    hero->graph->Update(0);
    ASSERT_EQ(hero->graph->GetCurrentLeafType(), dock_state::kFly);
    // The state belongs to the graph, so the pointer holds only while the hero keeps that graph.
    auto* fly = dynamic_cast<CStateGrappleFly*>(hero->graph->GetCurrentLeafState());
    ASSERT_NE(fly, nullptr);
    // The sight is aimed at dock 2.
    w.widgets.widgets[17].visible = 1;
    w.widgets.widgets[17].widgetFlagA = 1;
    hero->dockMoveTargetId = 2;
    EXPECT_FALSE(hero->CanDockNow());
    EXPECT_EQ(fly->chainedDockId, 2);
    EXPECT_EQ(hero->grappleBusyMs, dock_state::kBusyMs);
    hero->dockMoveTargetId = -1;
    // The pick has to survive the target being cleared. It is kept in the state, but the hero is
    // still 3000 from dock 1, so the answer stays false.
    EXPECT_FALSE(hero->CanDockNow());
    hero->position = Vec3(0.0f, 2500.0f, 0.0f);
    // Readiness is worked out in Update, not in the check itself. Moving the hero to 500 from the
    // dock has no effect until a frame has run.
    fly->Update(16, *hero);
    EXPECT_TRUE(hero->CanDockNow());
    EXPECT_EQ(hero->dockMoveTargetId, 2);
}

TEST_F(HeroDockStatesTest, VanishedDockEndsLaunchAndFlightAtOnce) {
    // No dock has this id. The launch must cope with a target that cannot be found: it finishes at
    // once and fires no line.
    hero->dockMoveTargetId = 77;
    auto launchNode = DockNode<22>();
    CStateGrappleLaunch launch(launchNode.get());
    launch.Enter(*hero, true);
    EXPECT_TRUE(launch.IsFinished(*hero));
    EXPECT_EQ(hero->rightHandLine, nullptr);

    CDockPoint* dock = AddDock(1, Vec3(0.0f, 3000.0f, 0.0f));
    hero->dockAtId = 1;
    auto node = DockNode<23>();
    CStateGrappleFly fly(node.get());
    fly.Enter(*hero, true);
    EXPECT_FALSE(fly.IsFinished(*hero));
    Drop(dock->id);
    const Vec3 before = hero->motion->GetVelocity();
    // With its dock gone the flight has no direction to steer by. The frame leaves the velocity
    // exactly as it was and only marks the state as finished, so the graph can move on.
    fly.Update(16, *hero);
    EXPECT_TRUE(fly.IsFinished(*hero));
    EXPECT_EQ(hero->motion->GetVelocity(), before);
}

// --- Perch and hand-over ---

TEST_F(HeroDockStatesTest, PerchTakesTheDockAndEndsWhenItGoesOrTheSwingIsPressed) {
    CDockPoint* dock = AddDock(4, Vec3(100.0f, 200.0f, 300.0f), 1);
    hero->dockAtId = 4;
    // A known starting clip, so that the crouch clip checked below can only come from Enter.
    clips->current = "idle";
    auto node = DockNode<24>();
    CStateCrouch crouch(node.get());
    // The perch takes the id over: it moves from the hero's dockAtId into the state, and Exit
    // records it as lastDockId. The hero is also placed exactly on the dock, however far off the
    // flight ended.
    crouch.Enter(*hero, true);
    EXPECT_EQ(crouch.dockId, 4);
    EXPECT_EQ(hero->dockAtId, -1);
    EXPECT_EQ(hero->position, dock->position);
    EXPECT_EQ(clips->current, "crouch_basic");
    EXPECT_TRUE(Invulnerable());
    EXPECT_FALSE(hero->HasFlags(dock_state::kCollideFlag));
    EXPECT_EQ(crouch.HeroStateValue(113), 0);
    EXPECT_FALSE(crouch.IsFinished(*hero));
    w.hud.controls.Activate(11);
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 11);
    // A touch reaches the states only once the controls have been updated; without this call the
    // press would not be seen.
    w.hud.controls.Update(16);
    EXPECT_TRUE(crouch.IsFinished(*hero));
    dock->enabled = false;
    EXPECT_TRUE(crouch.IsFinished(*hero));
    dock->enabled = true;
    crouch.Exit(*hero, true);
    EXPECT_EQ(hero->lastDockId, 4);
    EXPECT_FALSE(Invulnerable());
    EXPECT_TRUE(hero->HasFlags(dock_state::kCollideFlag));
    Drop(4);
    EXPECT_TRUE(crouch.IsFinished(*hero));
}

TEST_F(HeroDockStatesTest, HandOverPhasesByHopLength) {
    struct Row {
        float distance;
        const char* clip;
        int32_t first;
        int32_t third;
        float second;
    };
    // The clip, the times and the middle speed all hang on the length of the first hop, from the
    // hero to the dock flown to. 1500 takes the short set and 2500 the long one. The second dock
    // is 3000 to the side in both rows and does not affect the choice.
    const Row rows[] = {{1500.0f, "grapple_hand_over", 400, 1250, 200.0f},
                        {2500.0f, "grapple_step_over", 450, 1700, 150.0f}};
    for (const Row& row : rows) {
        hero->position = Vec3();
        AddDock(1, Vec3(0.0f, row.distance, 0.0f));
        AddDock(2, Vec3(3000.0f, row.distance, 0.0f));
        hero->dockAtId = 1;
        hero->dockMoveTargetId = 2;
        auto node = DockNode<25>();
        CStateGrappleHandOver over(node.get());
        over.Enter(*hero, true);
        EXPECT_EQ(clips->current, row.clip);
        EXPECT_EQ(hero->dockAtId, 2);
        // The hero covers the first hop in exactly the first phase: 1500 in 400 ms is 3750 per
        // second, 2500 in 450 ms about 5556. The distance is to dock 1, although dockAtId already
        // names dock 2.
        EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), row.distance / row.first * 1000.0f);
        ASSERT_NE(hero->leftHandLine, nullptr);
        // A phase time that is merely reached does not end the first phase; it takes one more
        // millisecond. Code that depends on the switch must not expect it on the exact value.
        over.Update(row.first, *hero);
        EXPECT_EQ(over.phase, 0);
        over.Update(1, *hero);
        EXPECT_EQ(over.phase, 1);
        EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), row.second);
        ASSERT_NE(hero->leftHandLine, nullptr);
        EXPECT_EQ(hero->leftHandLine->endPoint, Vec3(3000.0f, row.distance, 0.0f));
        // The middle phase is over after more than 600 ms for both hop lengths, and the line to
        // the second dock is let go with it.
        over.Update(601, *hero);
        EXPECT_EQ(over.phase, 2);
        EXPECT_EQ(hero->leftHandLine, nullptr);
        EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 800.0f);
        // The last phase counts from the frame that entered it: after 1249 ms of 1250 it is still
        // running, and the next millisecond ends it.
        over.Update(row.third - 1, *hero);
        EXPECT_FALSE(over.IsFinished(*hero));
        over.Update(1, *hero);
        EXPECT_TRUE(over.IsFinished(*hero));
        over.Exit(*hero, true);
        EXPECT_EQ(hero->dockAtId, -1);
        // The next row adds docks with the same ids at another distance, so these have to go
        // first.
        Drop(1);
        Drop(2);
    }
}

// --- Boss-fight movement and steering ---

TEST(BossPadSide, BoundariesCountAsStanding) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // Angles are in radians with 0 for a push to the right. Only pushes strictly within a quarter
    // of pi of the horizontal count as a side; everything between, straight up included, is
    // standing, as are the limits themselves.
    const std::pair<float, PadSide> rows[] = {
        {0.0f, PadSide::kRight},
        {0.25f * kPi, PadSide::kStanding},
        {-0.25f * kPi, PadSide::kStanding},
        {0.75f * kPi, PadSide::kStanding},
        {-0.75f * kPi, PadSide::kStanding},
        {kPi, PadSide::kLeft},
        {0.5f * kPi, PadSide::kStanding},
        {0.76f * kPi, PadSide::kLeft},
    };
    for (const auto& [angle, side] : rows) {
        EXPECT_EQ(PadSideOf(angle), side) << angle;
    }
}

// Adds a boss 1200 straight ahead of the hero with a circling radius of 900, so the hero begins
// outside the circle. Health starts full at 100, so a hit is seen as a drop.
class HeroBossMoveTest : public HeroDockStatesTest {
protected:
    void SetUp() override {
        // Has to run first: the world's tables and the hero used below are made there.
        HeroDockStatesTest::SetUp();
        boss = dynamic_cast<CBoss*>(w.Fighter(fight_state_boss, Vec3(0.0f, 1200.0f, 0.0f), 100));
        ASSERT_NE(boss, nullptr);
        boss->circlingRadius = 900;
        // A non-zero kind puts the hero in a boss fight; the test of ordinary running sets it back
        // to 0.
        hero->finishBossKind = 1;
        w.CombatOf(*hero).hp = 100.0f;
        w.CombatOf(*hero).maxHp = 100.0f;
        hero->combat->SetTarget(boss);
        // The camera looks along +y, the hero's own facing, so pushing the pad up means moving
        // along +y.
        w.world.camera.position = Vec3(0.0f, -500.0f, 0.0f);
        w.world.camera.target = Vec3(0.0f, 0.0f, 0.0f);
    }
    // Pushes the pad by (x, y) in radii, y upward.
    void Push(float x, float y) {
        w.hud.controls.PushPad(x, y);
        // The push takes effect in the states only after the controls have run a frame.
        w.hud.controls.Update(16);
    }
    static constexpr int32_t fight_state_boss = 40013;
    CBoss* boss = nullptr;
};

TEST_F(HeroBossMoveTest, StandingLongerThan200MsIsHitEveryStep) {
    auto node = DockNode<47>();
    CStateFightWalkRun walk(node.get());
    walk.Enter(*hero, true);
    // A full push straight up still counts as standing here, because it points to neither side of
    // the boss.
    Push(0.0f, 1.0f);
    const float full = w.CombatOf(*hero).hp;
    for (int32_t step = 0; step < 13; ++step) {
        walk.Update(16, *hero);
    }
    // 13 steps of 16 ms: 208 ms counted, not punished yet.
    EXPECT_EQ(walk.standingMs, 208);
    EXPECT_FLOAT_EQ(w.CombatOf(*hero).hp, full);
    // The limit is checked against the time counted before this step. The 13th step saw 192 and
    // raised it to 208; this one sees 208, more than 200, and hits. From then on the count stays
    // put and each step hits again.
    walk.Update(16, *hero);
    const float once = w.CombatOf(*hero).hp;
    EXPECT_LT(once, full);
    walk.Update(16, *hero);
    EXPECT_LT(w.CombatOf(*hero).hp, once);
    EXPECT_EQ(walk.standingMs, 208);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 0.0f);
    // An invulnerable hero is not hit.
    hero->SetDockInvulnerable(true);
    const float now = w.CombatOf(*hero).hp;
    // The standing time is still over the limit, so invulnerability alone keeps the health
    // unchanged.
    walk.Update(16, *hero);
    EXPECT_FLOAT_EQ(w.CombatOf(*hero).hp, now);
}

TEST_F(HeroBossMoveTest, SidePushCirclesTheBossAtItsRadius) {
    auto node = DockNode<47>();
    CStateFightWalkRun walk(node.get());
    walk.Enter(*hero, true);
    Push(1.0f, 0.0f);
    walk.Update(16, *hero);
    EXPECT_EQ(walk.lastSide, PadSide::kRight);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 650.0f);
    EXPECT_EQ(clips->current, "bossbrimlar_run_right");
    // The aim point lies on the circle of radius 900 about the boss, 3°
    // on from the hero: the hero (1200 from the boss) heads inward.
    const Vec3 d = hero->motion->GetMoveDirection();
    // Seen from the boss, the aim point is 900 out and 3° round, about 47 sideways and 301 ahead
    // of the hero. That makes the y part of the direction roughly 0.99.
    EXPECT_GT(d.y, 0.9f);
    walk.Exit(*hero, true);
    // The stopping clip is chosen by the last side pushed, so that side has to be remembered until
    // Exit.
    EXPECT_EQ(clips->current, "bossbrimlar_run_right_to_idle");
}

TEST_F(HeroBossMoveTest, RunShootOutsideABossFightWalksOrRunsByThePush) {
    hero->finishBossKind = 0;
    auto node = DockNode<46>();
    CStateRunShoot run(node.get());
    run.Enter(*hero, true);
    // An arbitrary speed that the state itself never sets, so any interference by the touch
    // without a push would show.
    hero->motion->SetSpeed(123.0f);
    // Touched without a push: nothing changes.
    Push(0.0f, 0.0f);
    run.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 123.0f);
    // The strength of the push selects the gait: 0.3 walks at 200, 0.9 runs at 650. The direction
    // comes from the camera, as no boss is circled here.
    Push(0.0f, 0.3f);
    run.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 200.0f);
    EXPECT_EQ(clips->current, "walk");
    Push(0.0f, 0.9f);
    run.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 650.0f);
    EXPECT_EQ(clips->current, "run");
    // The camera looks along +y, so pushing up runs along +y.
    EXPECT_GT(hero->motion->GetMoveDirection().y, 0.99f);
}

TEST_F(HeroBossMoveTest, SteeringClampsThePushAndKeepsARestingHeroAtRest) {
    auto node = DockNode<59>(1000);
    CStateSteerPad steer(node.get());
    steer.Enter(*hero, true);
    // Nothing touches the pad yet, so no acceleration is applied and the hero remains at rest.
    steer.Update(100, *hero);
    EXPECT_FLOAT_EQ(Speed(), 0.0f);
    // A push of 0.05 still accelerates with 0.1 of the node's 1000.
    Push(0.0f, 0.05f);
    steer.Update(100, *hero);
    // 0.1 * 1000 is an acceleration of 100, which over 100 ms gives a speed of 10. Unclamped, a
    // push of 0.05 would give only 5.
    EXPECT_NEAR(Speed(), 10.0f, 0.5f);
    EXPECT_GT(hero->motion->GetVelocity().y, 0.0f);
    auto driftNode = DockNode<58>(1000);
    CStateSteerDrift drift(driftNode.get());
    const Vec3 before = hero->motion->GetVelocity();
    drift.Update(100, *hero);
    EXPECT_EQ(hero->motion->GetVelocity(), before);
}

// --- Catapult ---

TEST(CatapultWalk, SpeedSlowsToStop50ShortAndNeverGoesNegative) {
    struct Row {
        float r;
        float v;
        int32_t dt;
        float expected;
    };
    // The stopping point is 50 short of the target. At 60 there are 10 left, and 10 / 0.016 = 625.
    // At 40 the remainder is -10 and is held at 0, since a negative speed would walk the hero
    // backwards. A frame time of 0 would divide by zero, so the speed is returned as given.
    const Row rows[] = {
        {1000.0f, 600.0f, 16, 600.0f},        // far: unchanged
        {60.0f, 600.0f, 16, 10.0f / 0.016f},  // slows to stop at 50
        {40.0f, 600.0f, 16, 0.0f},            // inside 50: stands
        {40.0f, 600.0f, 0, 600.0f},           // no time passed: no step
    };
    for (const Row& row : rows) {
        const float s = CatapultWalkSpeed(row.r, row.v, row.dt);
        EXPECT_FLOAT_EQ(s, row.expected) << row.r << " " << row.dt;
        EXPECT_TRUE(std::isfinite(s));
    }
}

TEST(CatapultLaunchStart, SpeedKeyAndStartVelocity) {
    EXPECT_STREQ(CatapultSpeedKey(0), "LaunchMaxSpeed_0");
    EXPECT_STREQ(CatapultSpeedKey(2), "LaunchMaxSpeed_2");
    // Levels above 3 use the last key, as the settings hold no higher one.
    EXPECT_STREQ(CatapultSpeedKey(5), "LaunchMaxSpeed_3");
    const CatapultStart flat = CatapultLaunchStart(4000.0f, Vec3(0.0f, 1.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(flat.horizontal, 2000.0f);
    EXPECT_FLOAT_EQ(flat.fallSpeed, 0.0f);
    const float c = std::cos(std::numbers::pi_v<float> / 6.0f);
    // Aimed 30° upwards: the horizontal part is 4000 * 0.866 * 0.5, about 1732. The vertical part
    // is 4000 * 0.5, where 0.5 is the z of the direction; the rate does not reduce it again. Fall
    // speed counts downwards, so a rise is negative.
    const CatapultStart up = CatapultLaunchStart(4000.0f, Vec3(0.0f, c, 0.5f), 0.5f);
    EXPECT_NEAR(up.horizontal, 4000.0f * c * 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(up.fallSpeed, -2000.0f);
    // Straight up: no horizontal speed.
    EXPECT_FLOAT_EQ(CatapultLaunchStart(4000.0f, Vec3(0.0f, 0.0f, 1.0f), 0.5f).horizontal, 0.0f);
}

TEST_F(HeroDockStatesTest, CatapultWalkReadyAndLaunch) {
    auto owned = std::make_unique<TestCatapult>(600);
    TestCatapult* catapult = owned.get();
    catapult->position = Vec3(0.0f, 1000.0f, 0.0f);
    catapult->centre = Vec3(0.0f, 2000.0f, 0.0f);
    catapult->a = Vec3(-300.0f, 1500.0f, 200.0f);  // left of the hero's facing
    catapult->b = Vec3(300.0f, 1500.0f, 200.0f);
    ASSERT_NE(w.world.manager->RegisterObject(std::move(owned)), nullptr);
    // Leaves the catapult's id with the hero. The walk, ready and launch states below find the
    // catapult through it, not through a pointer.
    hero->RequestReadyLaunch(*catapult);

    auto walkNode = DockNode<36>();
    CStateWalkToLaunch walk(walkNode.get());
    walk.Enter(*hero, true);
    EXPECT_EQ(hero->walkToPoint, catapult->position);
    EXPECT_FLOAT_EQ(Speed(), 600.0f);
    EXPECT_FALSE(walk.IsFinished(*hero));
    // 60 short of the catapult, so 10 remain to the stopping point and the speed becomes 625. That
    // is close enough to finish, and Exit puts the hero exactly on the catapult, removing the
    // remaining gap.
    hero->position = Vec3(0.0f, 940.0f, 0.0f);
    walk.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 10.0f / 0.016f);
    EXPECT_TRUE(walk.IsFinished(*hero));
    walk.Exit(*hero, true);
    EXPECT_EQ(hero->position, catapult->position);

    auto readyNode = DockNode<37>();
    CStateCatapultReady ready(readyNode.get());
    // Any value other than 0 will do: the launch has to write 0 over it, which is checked below.
    catapult->scriptValue = 9;
    ready.Enter(*hero, true);
    ASSERT_NE(hero->rightHandLine, nullptr);
    ASSERT_NE(hero->leftHandLine, nullptr);
    // Each hand takes the anchor on its own side of the hero, so the lines do not cross: A is on
    // the left, B on the right.
    EXPECT_EQ(hero->rightHandLine->endPoint, catapult->b);
    EXPECT_EQ(hero->leftHandLine->endPoint, catapult->a);
    w.hud.controls.Activate(5);
    w.hud.controls.Activate(7);
    // The ready loop and its widget come only after the opening clip has finished. Setting this
    // flag stands in for playing the clip to its end.
    clips->done = true;
    ready.Update(16, *hero);
    EXPECT_EQ(clips->current, "duruduver_catapult_ready_loop");
    EXPECT_EQ(w.widgets.widgets[32].visible, 1);
    EXPECT_FALSE(ready.IsFinished(*hero));
    // Both buttons in one frame: the launch wins.
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 5);
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 7);
    w.hud.controls.Update(16);
    EXPECT_TRUE(ready.IsFinished(*hero));
    // State value 130 tells the two ways out apart: 0 for a launch, 1 for backing out.
    EXPECT_EQ(ready.HeroStateValue(130), 0);
    EXPECT_EQ(catapult->scriptValue, 0);
    ready.Exit(*hero, true);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->leftHandLine, nullptr);
    EXPECT_EQ(w.widgets.widgets[32].visible, 0);

    // Looking horizontally along +y, skill not owned.
    w.world.camera.position = Vec3(0.0f, 0.0f, 100.0f);
    w.world.camera.target = Vec3(0.0f, 100.0f, 100.0f);
    auto launchNode = DockNode<38>();
    CStateCatapultLaunch launch(launchNode.get());
    launch.Enter(*hero, true);
    // Without the skill the launch uses level 0: 4000 * 0.5 = 2000 horizontally. The camera and
    // its target share the same height, so there is no vertical part and the fall speed is 0.
    EXPECT_NEAR(hero->motion->GetVelocity().y, 2000.0f, 0.5f);
    EXPECT_FLOAT_EQ(hero->motion->fallSpeed, 0.0f);
    EXPECT_FLOAT_EQ(hero->motion->fallAcc, 900.0f);
    EXPECT_FLOAT_EQ(launch.front, 123.0f);
    EXPECT_FLOAT_EQ(launch.strafe, 45.0f);
    // Below 2000 the launch is over.
    EXPECT_FALSE(launch.IsFinished(*hero));
    hero->motion->SetSpeed(1999.0f);
    EXPECT_TRUE(launch.IsFinished(*hero));
    hero->motion->SetSpeed(3000.0f);
    EXPECT_FALSE(launch.IsFinished(*hero));
    // The second way to end: the speed is high enough again, but the hero is now 2001 below the
    // height it was launched from.
    hero->position.z -= 2001.0f;
    EXPECT_TRUE(launch.IsFinished(*hero));
}

TEST(CatapultObject, AnchorsStandEitherSideAndTheCentreAhead) {
    CCatapultObject catapult(CCatapultObject::kTypeId);
    catapult.position = Vec3(1000.0f, 2000.0f, 0.0f);
    catapult.SetOrientation(Vec3(0.0f, 1.0f, 0.0f), kUp, 0);
    // Facing +y, the anchors are 300 to either side and 400 up, and the centre is 300 ahead at
    // ground height. These offsets turn with the catapult, hence the orientation set first.
    EXPECT_EQ(catapult.GetAnchorA(), Vec3(700.0f, 2000.0f, 400.0f));
    EXPECT_EQ(catapult.GetAnchorB(), Vec3(1300.0f, 2000.0f, 400.0f));
    EXPECT_EQ(catapult.GetCentre(), Vec3(1000.0f, 2300.0f, 0.0f));
    // Anchor A lies to the left of a hero facing the centre from behind.
    const Vec3 facing = catapult.GetCentre() - Vec3(1000.0f, 1500.0f, 0.0f);
    // The same turn test as for picking the hand. Seen from 500 behind the catapult, A must come
    // out on the left, or the lines would go to the wrong hands.
    EXPECT_TRUE(IsPositiveTurn(catapult.GetAnchorA() - Vec3(1000.0f, 1500.0f, 0.0f), facing));
}

TEST_F(HeroDockStatesTest, MissingCatapultEndsEachStateAtOnce) {
    // No object has this id. Each state has to look the catapult up and end at once when that
    // fails, or the graph would be stuck in it.
    hero->launchObjectId = 4242;
    auto walkNode = DockNode<36>();
    CStateWalkToLaunch walk(walkNode.get());
    walk.Enter(*hero, true);
    EXPECT_TRUE(walk.IsFinished(*hero));
    // An update after the failed lookup must also be harmless, since a frame may still run before
    // the graph leaves the state.
    walk.Update(16, *hero);
    auto readyNode = DockNode<37>();
    CStateCatapultReady ready(readyNode.get());
    ready.Enter(*hero, true);
    EXPECT_TRUE(ready.IsFinished(*hero));
    // Backing out: nothing to launch from.
    EXPECT_EQ(ready.HeroStateValue(130), 1);
    EXPECT_EQ(hero->rightHandLine, nullptr);
}

}  // namespace

// The demo graph takes a requested instant action from idle: the pending
// mode goes back to 0 and the request's name picks the node. A requested
// dock keeps its target through the launch; the catapult walk, the pull and
// a request the graph has no node for clear the name.
TEST_F(HeroDockStatesTest, TheDemoGraphEntersTheRequestedInstantAction) {
    AddDock(5, Vec3(0.0f, 3000.0f, 0.0f));
    auto ownedCatapult = std::make_unique<CCatapultObject>(CCatapultObject::kTypeId);
    ownedCatapult->id = 600;
    ownedCatapult->position = Vec3(0.0f, 1000.0f, 0.0f);
    CCatapultObject* catapult = ownedCatapult.get();
    ASSERT_NE(w.world.manager->RegisterObject(std::move(ownedCatapult)), nullptr);
    auto pulled = std::make_unique<CGameObject>(1);
    pulled->id = 700;
    pulled->position = Vec3(0.0f, 800.0f, 0.0f);
    ASSERT_NE(w.world.manager->RegisterObject(std::move(pulled)), nullptr);

    // The requests are lambdas without captures, because they are stored as plain function
    // pointers. They cannot see the test's locals, so the ids 5 and 700 written in them must match
    // the objects made above.
    struct Case {
        const char* name;
        void (*request)(CMainCharacter& hero, CCatapultObject& catapult);
        int32_t leaf;
        const char* left;
    };
    const Case cases[] = {
        {"ToDockPoint",
         [](CMainCharacter& hero, CCatapultObject&) { hero.RequestMoveToDock(5, true, false, ""); },
         dock_state::kLaunch, "ToDockPoint"},
        // The catapult's own graph asks with its action 679.
        {"ReadyLaunch",
         [](CMainCharacter&, CCatapultObject& c) { c.ExecuteAction(nullptr, 679, 0, 0, 0, ""); },
         36, ""},
        {"WebDrag", [](CMainCharacter& hero, CCatapultObject&) { hero.RequestWebDrag(700); }, 34,
         ""},
        {"ToDive", [](CMainCharacter& hero, CCatapultObject&) { hero.RequestDive(); },
         hero_state::kIdle, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphFiles files;
        ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
        // Every case binds a new graph and first runs to idle, since the request is taken from
        // there. The dive has no node in the demo graph, so its case ends in idle again, yet the
        // request must be used up all the same.
        RunHeroFrames(*hero, 2);
        ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
        c.request(*hero, *catapult);
        // 6 marks an action that is waiting. The graph sets it back to 0 when it takes the
        // request, so a mode still at 6 afterwards would mean that the request was never picked
        // up.
        EXPECT_EQ(hero->behaviourMode, 6);
        RunHeroFrames(*hero, 3);
        EXPECT_EQ(hero->CurrentLeafType(), c.leaf);
        EXPECT_EQ(hero->behaviourMode, 0);
        EXPECT_EQ(hero->GetVariable(ScriptVarName("InstantAction")).ToString(), c.left);
        // The graph goes before the cache is emptied, and both happen before the next case binds
        // its own files, so nothing loaded for one case is reused by another.
        hero->graph.reset();
        ClearStateGraphCache();
    }
    // The hero is shared by all cases and dropping a graph leaves these ids alone, so what each
    // request stored can still be checked here.
    EXPECT_EQ(hero->launchObjectId, 600);
    EXPECT_EQ(hero->dockAtId, 5);
    EXPECT_EQ(hero->pullTargetId, 700);
}

// On the demo graph a pick chained during the flight hands over at the dock
// point flown to once the hero is near it, then flies on to the picked one.
TEST_F(HeroDockStatesTest, TheDemoGraphHandsOverToAPickChainedDuringTheFlight) {
    AddDock(1, Vec3(0.0f, 3000.0f, 0.0f));
    AddDock(2, Vec3(0.0f, 6000.0f, 0.0f));
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    RunHeroFrames(*hero, 2);
    ASSERT_TRUE(hero->RequestMoveToDock(1, true, false, ""));
    // Enough frames for the launch to finish and the flight to start; the assertion stops the test
    // if the graph is elsewhere.
    RunHeroFrames(*hero, 20);
    ASSERT_EQ(hero->CurrentLeafType(), dock_state::kFly);
    // The sight is aimed at dock 2 during the flight: the pick is kept.
    w.widgets.widgets[17].visible = 1;
    w.widgets.widgets[17].widgetFlagA = 1;
    hero->dockMoveTargetId = 2;
    // One frame lets the graph ask the dock check, which stores the pick. The hero is still too
    // far from dock 1, so the flight continues.
    hero->graph->Update(16);
    EXPECT_EQ(hero->CurrentLeafType(), dock_state::kFly);
    hero->position = Vec3(0.0f, 2500.0f, 0.0f);
    // Being 500 from dock 1 makes the chain ready, but the update that notices it and the
    // transition that uses it may fall in different frames. The loop allows three and stops as
    // soon as the leaf changes.
    for (int32_t i = 0; i < 3 && hero->CurrentLeafType() == dock_state::kFly; ++i) {
        hero->graph->Update(16);
    }
    ASSERT_EQ(hero->CurrentLeafType(), 25);
    // A short hand-over lasts about 400 + 600 + 1250 = 2250 ms, some 141 frames of 16 ms. The
    // limit of 200 leaves a margin and keeps a stuck graph from looping forever.
    for (int32_t i = 0; i < 200 && hero->CurrentLeafType() == 25; ++i) {
        hero->graph->Update(16);
    }
    EXPECT_EQ(hero->CurrentLeafType(), dock_state::kFly);
    EXPECT_EQ(hero->dockAtId, 2);
    hero->graph.reset();
    ClearStateGraphCache();
}
