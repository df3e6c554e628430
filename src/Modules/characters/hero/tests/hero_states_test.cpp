// The hero's state classes: the shared vector operations, the node table,
// the ground states under the move pad, and the hero's own graph compiled
// from the demo's source and driven by the pad through the hero's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "demo_hero_graph.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "recording_host.h"
#include "state_graph.h"
#include "states/chase_states.h"
#include "states/ground_states.h"
#include "states/hero_state.h"

namespace {

using vertix::core::quaternion;

// --- Vector operations ---

TEST(HeroStateMath, IsPositiveTurnFlattensAndSignsTheAngle) {
    struct Case {
        const char* name;
        Vec3 a;
        Vec3 b;
        bool positive;
        float angle;
    };
    const float quarter = std::acos(0.0f);
    const Case cases[] = {
        {"vertical first vector", Vec3(0, 0, 5), Vec3(1, 0, 0), true, 0.0f},
        {"short second vector", Vec3(1, 0, 0), Vec3(0.3f, 0, 0), true, 0.0f},
        {"equal", Vec3(0, 1, 0), Vec3(0, 1, 0), false, 0.0f},
        {"counter-clockwise", Vec3(0, 1, 0), Vec3(1, 0, 7), true, quarter},
        {"clockwise", Vec3(1, 0, 0), Vec3(0, 1, 0), false, -quarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float angle = 99.0f;
        EXPECT_EQ(IsPositiveTurn(c.a, c.b, &angle), c.positive);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
    }
}

// --- The node table ---

template <int32_t kType>
std::unique_ptr<CGraphNodeType<kType>> Node() {
    auto node = std::make_unique<CGraphNodeType<kType>>();
    node->nodeType = kType;
    return node;
}

TEST(HeroStateTable, NodeTypesMakeTheirClassesAndOthersTheBaseOrNothing) {
    HeroWorld w;
    auto* hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    auto idle = Node<13>();
    auto walk = Node<15>();
    auto turn = Node<16>();
    auto fight = Node<45>();
    fight->values[0] = 17;
    auto air = Node<60>();
    air->values = {1, 2, 3, 400, 500};
    auto jump = Node<18>();
    static_cast<CGraphNodeType<32>&>(*jump).values = {7, 8, 9, 10, 11};
    static_cast<CGraphNodeType<32>&>(*jump).text = "Swing";
    auto steer = Node<59>();
    steer->values[0] = 250;
    auto plain = Node<12>();
    auto foreign = Node<62>();

    EXPECT_NE(dynamic_cast<CStateIdle*>(hero->CreateState(*idle).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateWalkRunDash*>(hero->CreateState(*walk).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStateTurnBack*>(hero->CreateState(*turn).get()), nullptr);

    auto fightState = hero->CreateState(*fight);
    auto* fightBase = dynamic_cast<CStateFightBase*>(fightState.get());
    ASSERT_NE(fightBase, nullptr);
    EXPECT_EQ(fightBase->combatMoveId, 17);
    EXPECT_EQ(fightBase->GetTargetId(), -1);

    auto airState = hero->CreateState(*air);
    auto* airBase = dynamic_cast<CStateAirBase*>(airState.get());
    ASSERT_NE(airBase, nullptr);
    EXPECT_EQ(airBase->GetDragZ(), 3.0f);
    EXPECT_EQ(airBase->GetStrafeAcceleration(), 500.0f);

    // Type 18 keeps its values in the record of type 32 it derives from.
    auto jumpState = hero->CreateState(*jump);
    auto* jumpBase = dynamic_cast<CStateAirBase*>(jumpState.get());
    ASSERT_NE(jumpBase, nullptr);
    EXPECT_EQ(jumpBase->GetDragX(), 7.0f);
    EXPECT_EQ(jumpBase->NodeProfileName(), "Swing");
    // The line jump's own front acceleration is 400 until an entry takes
    // the node's (the text "Swing" names no profile).
    EXPECT_EQ(jumpBase->GetFrontAcceleration(), 400.0f);
    jumpBase->Enter(*hero, true);
    EXPECT_EQ(jumpBase->GetFrontAcceleration(), 10.0f);

    auto steerState = hero->CreateState(*steer);
    auto* steerBase = dynamic_cast<CStateSteerBase*>(steerState.get());
    ASSERT_NE(steerBase, nullptr);
    EXPECT_EQ(steerBase->GetSteerAcceleration(), 250.0f);
    EXPECT_EQ(steerBase->GetSteerDirection(), Vec3());

    // Types of other objects get the plain states; outside 1 to 66, none.
    for (CGraphNodeData* other :
         {static_cast<CGraphNodeData*>(plain.get()), static_cast<CGraphNodeData*>(foreign.get())}) {
        auto state = hero->CreateState(*other);
        EXPECT_NE(state, nullptr);
        EXPECT_EQ(dynamic_cast<CHeroState*>(state.get()), nullptr);
        EXPECT_EQ(CreateHeroState(*other), nullptr);
    }
    for (int32_t outside : {0, 67, -13}) {
        plain->nodeType = outside;
        EXPECT_EQ(hero->CreateState(*plain), nullptr) << outside;
    }
}

// --- The walk, run and dash table ---

GroundMoveTuning DemoTuning() {
    GroundMoveTuning m;
    m.walk = 350.0f;
    m.run = 750.0f;
    m.dash = 1400.0f;
    m.dashAcc = 1300.0f;
    m.dashPrepareMs = 600;
    m.walkTurn = 360.0f;
    m.runTurn = 270.0f;
    m.dashTurn = 120.0f;
    return m;
}

TEST(HeroGroundMove, TheTableChoosesSpeedRateTurnAndClip) {
    struct Case {
        const char* name;
        float strength;
        int32_t heldMs;
        float currentSpeed;
        bool run;
        float speed;
        float rate;
        float turn;
        const char* clip;
    };
    const Case cases[] = {
        {"half walk", 0.5f, 0, 0.0f, true, 225.0f, 0.75f, 360.0f, "walk"},
        {"run starts at 0.8", 0.8f, 0, 0.0f, true, 450.0f, 0.7f, 360.0f, "run"},
        {"full run", 1.0f, 600, 0.0f, true, 750.0f, 1.0f, 270.0f, "run"},
        {"running disabled", 1.0f, 5000, 0.0f, false, 350.0f, 1.0f, 1080.0f, "walk"},
        // Held past the prepare time: from at least the run speed, 1300/s.
        {"dash from rest", 1.0f, 601, 0.0f, true, 880.0f, 0.76f, 240.0f, "parkour_run"},
        {"dash at top", 1.0f, 601, 1500.0f, true, 1400.0f, 1.0f, 120.0f, "parkour_run"},
        // Out of a dash the speed falls by three times the acceleration.
        {"leaving a dash", 1.0f, 0, 1400.0f, true, 1010.0f, 1.0f, 210.0f, "run"},
        {"left the dash", 1.0f, 0, 760.0f, true, 750.0f, 1.0f, 270.0f, "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroundMoveRow row =
            ChooseGroundMove(DemoTuning(), c.strength, c.heldMs, c.currentSpeed, 100, c.run);
        EXPECT_NEAR(row.speed, c.speed, 1e-3f);
        EXPECT_NEAR(row.rate, c.rate, 1e-5f);
        EXPECT_NEAR(row.turnRate, c.turn, 1e-3f);
        EXPECT_STREQ(row.clip, c.clip);
    }
}

TEST(HeroGroundMove, EqualRunAndDashSpeedsGiveNoDashShareInsteadOfNaN) {
    GroundMoveTuning m = DemoTuning();
    m.dash = m.run;
    for (int32_t held : {0, 601}) {
        const GroundMoveRow row = ChooseGroundMove(m, 1.0f, held, 900.0f, 16, true);
        EXPECT_FALSE(std::isnan(row.rate)) << held;
        EXPECT_FALSE(std::isnan(row.turnRate)) << held;
        EXPECT_EQ(row.speed, 750.0f);
    }
}

// --- The ground states on a hero ---

// The demo's "Move" keys on the hero world's settings.
// The lane chase's tug of war as the demo sets it.
void AddChaseSettings(HeroWorld& w) {
    CParamGroupSet* table = w.settings.FindTable(FixedString128("MCCombatSettings"));
    ASSERT_NE(table, nullptr);
    CParamBlock& borax = table->GetOrCreateGroup("Borax");
    borax.SetInt(FixedString128("PerFrameSub"), 1);
    borax.SetInt(FixedString128("PressAdd"), 6);
    borax.SetInt(FixedString128("ForceChangeNum"), 4);
}

void AddMoveSettings(HeroWorld& w) {
    CParamGroupSet* table = w.settings.FindTable(FixedString128("MCSettings"));
    ASSERT_NE(table, nullptr);
    CParamBlock& move = table->GetOrCreateGroup("Move");
    const GroundMoveTuning m = DemoTuning();
    move.SetFloat(FixedString128("DefaultWalkSpeed"), m.walk);
    move.SetFloat(FixedString128("DefaultRunSpeed"), m.run);
    move.SetFloat(FixedString128("DefaultDashSpeed"), m.dash);
    move.SetFloat(FixedString128("DashAcc"), m.dashAcc);
    move.SetInt(FixedString128("DashPrepareTime"), m.dashPrepareMs);
    move.SetFloat(FixedString128("WalkDirTurnSpeed"), m.walkTurn);
    move.SetFloat(FixedString128("RunDirTurnSpeed"), m.runTurn);
    move.SetFloat(FixedString128("DashDirTurnSpeed"), m.dashTurn);
    move.SetFloat(FixedString128("TurnMoveSpeed"), 300.0f);
    table->GetOrCreateGroup("OnWall").SetFloat(FixedString128("ToWallDist"), 55.0f);
}

class HeroGroundTest : public ::testing::Test {
protected:
    HeroGroundTest() {
        AddMoveSettings(w);
        hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->animation = std::make_unique<CAnimationComponent>(hero);
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        // The camera looks along +y.
        w.world.camera.position = Vec3(0, -600, 150);
        w.world.camera.target = Vec3(0, 400, 150);
        pad = w.hud.controls.GetControl(CHudControlDriver::kPad);
    }

    // Pushes the pad: x right, y up, each in radii.
    void Push(float x, float y) { w.hud.controls.PushPad(x, y); }
    void Release() { w.hud.controls.ReleasePad(); }
    std::string Clip() const { return hero->GetCurrentAnimationName(); }

    HeroWorld w;
    CMainCharacter* hero = nullptr;
    CControlBtn* pad = nullptr;
};

TEST_F(HeroGroundTest, ReleasingThePadStopsAtOnceEvenInADash) {
    auto node = Node<15>();
    CStateWalkRunDash state(node.get());
    state.Enter(*hero, true);
    Push(0.0f, 1.0f);
    hero->movePadHeldMs = 5000;
    state.Update(100, *hero);
    EXPECT_EQ(Clip(), "parkour_run");
    EXPECT_NEAR(hero->motion->GetSpeed(), 880.0f, 1e-3f);
    Push(0.0f, 0.1f);
    state.Update(100, *hero);
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(Clip(), "idle");
    EXPECT_EQ(hero->animation->GetSpeed(), 1.0f);
}

TEST_F(HeroGroundTest, APushNearTheCameraAxisMovesExactlyAlongIt) {
    auto node = Node<15>();
    CStateWalkRunDash state(node.get());
    state.Enter(*hero, true);
    // 16.7 degrees off the axis: |cos| >= 0.95 snaps; 21.8 degrees does not.
    Push(0.3f, 1.0f);
    state.Update(16, *hero);
    EXPECT_EQ(hero->motion->GetMoveDirection(), Vec3(0, 1, 0));
    Push(0.4f, 1.0f);
    state.Update(16, *hero);
    EXPECT_GT(hero->motion->GetMoveDirection().x, 0.0f);
}

TEST_F(HeroGroundTest, APadAgainstTheFacingAsksForATurnBackUnlessRunningIsOff) {
    auto node = Node<15>();
    CStateWalkRunDash state(node.get());
    state.Enter(*hero, true);
    Push(0.0f, -1.0f);
    state.Update(16, *hero);
    EXPECT_TRUE(hero->turnBackRequested);
    EXPECT_EQ(hero->GetTurnBackDir(), Vec3(0, -1, 0));
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    EXPECT_NE(Clip(), "idle");

    state.Enter(*hero, true);
    EXPECT_FALSE(hero->turnBackRequested);
    hero->abilityMask &= ~0x10u;
    state.Update(16, *hero);
    EXPECT_FALSE(hero->turnBackRequested);
    EXPECT_EQ(Clip(), "walk");
}

TEST_F(HeroGroundTest, EnterKeepsOnlyADashHoldThatIsAlreadyLongEnough) {
    auto node = Node<15>();
    CStateWalkRunDash state(node.get());
    Push(0.0f, 1.0f);
    hero->movePadHeldMs = 599;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->movePadHeldMs, 0);
    hero->movePadHeldMs = 600;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->movePadHeldMs, 600);
    Release();
    state.Enter(*hero, true);
    EXPECT_EQ(hero->movePadHeldMs, 0);
}

TEST_F(HeroGroundTest, APivotStandsForHalfItsTimeThenMovesAlongTheNewDirection) {
    auto node = Node<16>();
    CStateTurnBack state(node.get());
    hero->SetTurnBackDir(Vec3(0, -1, 0));
    Push(0.0f, -1.0f);
    state.Enter(*hero, true);
    EXPECT_TRUE(state.pivot);
    EXPECT_EQ(state.duration, 220);
    EXPECT_EQ(Clip(), "turnback_right");
    state.Update(110, *hero);
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    state.Update(1, *hero);
    EXPECT_EQ(hero->motion->GetSpeed(), 200.0f);
    EXPECT_EQ(hero->motion->GetMoveDirection(), Vec3(0, -1, 0));
    EXPECT_FALSE(state.IsFinished(*hero));
    state.Update(109, *hero);
    EXPECT_TRUE(state.IsFinished(*hero));
    hero->turnBackRequested = true;
    state.Exit(*hero, false);
    EXPECT_FALSE(hero->turnBackRequested);
    EXPECT_EQ(hero->forward, Vec3(0, -1, 0));
    EXPECT_EQ(Clip(), "run");
}

TEST_F(HeroGroundTest, AQuickTurnBlendsOverItsTimeAndWalksOnAtTheTurnSpeed) {
    auto node = Node<16>();
    CStateTurnBack state(node.get());
    hero->SetTurnBackDir(Vec3(-1, 0, 0));
    Push(-0.5f, 0.0f);
    state.Enter(*hero, true);
    EXPECT_FALSE(state.pivot);
    EXPECT_EQ(state.duration, 150);
    EXPECT_EQ(hero->blendDuration, 150);
    EXPECT_EQ(hero->motion->GetMaxSpeed(), 1000.0f);
    state.Update(16, *hero);
    EXPECT_EQ(hero->motion->GetSpeed(), 300.0f);
    Release();
    state.Update(16, *hero);
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    state.Exit(*hero, false);
    EXPECT_EQ(Clip(), "idle");
}

// --- The demo's graph on the hero ---

TEST_F(HeroGroundTest, TheDemoGraphWalksTurnsBackAndStandsUnderThePad) {
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    const auto frames = [this](int32_t count) { RunHeroFrames(*hero, count); };
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    EXPECT_TRUE(hero->IsOnGroundState());
    // The frame reads the wall distance.
    EXPECT_EQ(hero->toWallDist, 55.0f);

    Push(0.0f, 1.0f);
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kWalkRunDash);
    // The dash hold counts only in the walk, run and dash state.
    EXPECT_GT(hero->movePadHeldMs, 0);
    EXPECT_EQ(Clip(), "run");

    Push(0.0f, -1.0f);
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kTurnBack);
    frames(20);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kWalkRunDash);

    Release();
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    EXPECT_EQ(hero->movePadHeldMs, 0);
    // The graph leaves the run on the release before the run's own step
    // sees it: idling stops the hero all the same.
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    const Vec3 stood = hero->position;
    frames(3);
    EXPECT_EQ(hero->position.x, stood.x);
    EXPECT_EQ(hero->position.y, stood.y);
    hero->graph.reset();
    ClearStateGraphCache();
}

// In a fight with the electric boss (finish kind 1) and only then, the pad
// circles the target, the attack button shoots on the run and a fall
// steers under the pad; no level of the demo has such a boss.
TEST_F(HeroGroundTest, TheDemoGraphCirclesShootsAndSteersOnlyInAnElectricBossFight) {
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    // The HUD latches its buttons' presses once per update. Only the graph
    // runs: the hero's frame would hand the fight to the lock-on.
    const auto frames = [this](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            w.hud.controls.Update(16);
            hero->graph->Update(16);
        }
    };
    hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
    w.hud.controls.Activate(10);
    RunHeroFrames(*hero, 2);
    CGameObject* boss = w.world.Create(150001, Vec3(0, 800, 0));
    hero->combat->SetTarget(boss);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);

    // Another kind of boss: the pad walks as ever.
    hero->finishBossKind = 4;
    Push(0.0f, 1.0f);
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kWalkRunDash);
    Release();
    frames(3);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);

    // The electric boss: the side push circles it.
    hero->finishBossKind = 1;
    Push(1.0f, 0.0f);
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), 47);
    ASSERT_TRUE(w.hud.controls.Press(10));
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 46);
    w.hud.controls.Release(10);
    frames(52);
    EXPECT_EQ(hero->CurrentLeafType(), 47);
    Release();
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    // Without a target the pad walks again.
    hero->combat->SetTarget(nullptr);
    Push(0.0f, 1.0f);
    frames(1);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kWalkRunDash);
    Release();
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    hero->combat->SetTarget(boss);

    // Falling in the boss fight drifts, and steers while the pad is pushed.
    hero->motion->fallTimeMs = 500;
    hero->motion->ground.hit = false;
    frames(3);
    EXPECT_EQ(hero->CurrentLeafType(), 58);
    Push(0.0f, 1.0f);
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 59);
    Release();
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 58);
    hero->motion->ground.hit = true;
    hero->motion->fallTimeMs = 0;
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    hero->graph.reset();
    ClearStateGraphCache();
}

// The demo's chase route as the level places it: within 200 of its first
// waypoint the hero runs to it, the lane chase takes it to the second
// while the jump button pulls it across one lane band, and the route's
// end asks for the quick-time dash. A route that goes on climbs instead.
TEST_F(HeroGroundTest, TheDemoGraphRunsTheChaseRouteAcrossALaneToTheQuickTimeDash) {
    // Placed waypoints keep the ids their placements give them.
    const auto waypoint = [this](int32_t id, const Vec3& where, int32_t next) {
        auto point = std::make_unique<CChaseWaypoint>(CChaseWaypoint::kTypeId);
        point->id = id;
        point->position = where;
        point->nextWaypointId = next;
        return static_cast<CChaseWaypoint*>(w.world.manager->RegisterObject(std::move(point)));
    };
    waypoint(309701, Vec3(1950, 300, 0), 309702);
    CChaseWaypoint* last = waypoint(309702, Vec3(6000, 250, 0), -1);
    AddChaseSettings(w);
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    // The HUD latches its buttons' presses once per update.
    const auto frames = [this](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            w.hud.controls.Update(16);
            RunHeroFrames(*hero, 1);
        }
    };
    w.hud.controls.Activate(11);
    hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);

    hero->SetPosition(Vec3(1950, 550, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    hero->SetPosition(Vec3(1950, 450, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), 55);
    EXPECT_EQ(hero->linkedObjectId, 309701);
    EXPECT_EQ(hero->motion->GetSpeed(), 1000.0f);
    EXPECT_NEAR(hero->motion->GetMoveDirection().y, -1.0f, 1e-5f);

    hero->SetPosition(Vec3(1950, 400, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), 56);
    EXPECT_EQ(hero->linkedObjectId, 309702);
    ASSERT_TRUE(w.hud.controls.Press(11));
    int32_t changes = 0;
    int32_t lane = hero->chaseRunVariant;
    for (int32_t frame = 0; frame < 12; ++frame) {
        frames(1);
        changes += hero->chaseRunVariant != lane ? 1 : 0;
        lane = hero->chaseRunVariant;
    }
    w.hud.controls.Release(11);
    frames(1);
    EXPECT_EQ(hero->chaseRunVariant, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_GE(hero->chaseLane, 50);

    hero->SetPosition(Vec3(5950, 250, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    EXPECT_EQ(hero->linkedObjectId, -1);
    ASSERT_TRUE(w.hud.controls.Press(11));
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 57);
    w.hud.controls.Release(11);
    frames(30);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);

    // Past the lane stretch a route that goes on climbs to its next point.
    last->nextWaypointId = waypoint(309603, Vec3(6000, 1000, 800), -1)->id;
    hero->SetPosition(Vec3(1950, 450, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), 55);
    hero->SetPosition(Vec3(1950, 400, 0));
    frames(2);
    ASSERT_EQ(hero->CurrentLeafType(), 56);
    hero->SetPosition(Vec3(5950, 250, 0));
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 54);
    EXPECT_EQ(hero->linkedObjectId, 309603);
    hero->graph.reset();
    ClearStateGraphCache();
}

// A press counts as just pressed in the update that publishes it, and only
// while the touch is still down.
TEST_F(HeroGroundTest, AJustPressedHudControlIsATouchPublishedThisUpdate) {
    w.hud.controls.Activate(11);
    EXPECT_FALSE(hero->IsHudControlJustPressed(11));
    ASSERT_TRUE(w.hud.controls.Press(11));
    w.hud.controls.Update(16);
    EXPECT_TRUE(hero->IsHudControlJustPressed(11));
    EXPECT_FALSE(hero->IsHudControlJustPressed(5));
    w.hud.controls.Update(16);
    EXPECT_FALSE(hero->IsHudControlJustPressed(11));
}

// --- The frame ---

TEST_F(HeroGroundTest, TheFrameCountsDownTimersClearsOneFrameValuesAndStopsWhenSuspended) {
    hero->afterSwingTimeMs = 20;
    hero->grappleBusyMs = 5;
    hero->swingChain = true;
    hero->touchEndedPos[1] = 5;
    hero->touchBeganPos[0] = 3;
    hero->stateFlags = 0x1;
    // Without an engaged enemy the frame would end the fight at once.
    hero->autoCombatExitOff = true;
    hero->logicSuspended = true;
    hero->Update(16);
    EXPECT_EQ(hero->afterSwingTimeMs, 20);
    EXPECT_EQ(hero->touchEndedPos[1], 5);

    hero->logicSuspended = false;
    hero->Update(16);
    EXPECT_EQ(hero->afterSwingTimeMs, 4);
    EXPECT_EQ(hero->grappleBusyMs, 0);
    EXPECT_FALSE(hero->swingChain);
    EXPECT_EQ(hero->touchEndedPos[1], 0);
    EXPECT_EQ(hero->touchBeganPos[0], 0);
    EXPECT_EQ(hero->battleStats.battleTimeMs, 16);

    // A tracked object exactly 300 units away is kept; a little farther, or
    // gone, it is forgotten.
    CGameObject* tracked = w.world.Create(150001, hero->position + Vec3(300.0f, 0, 0));
    hero->trackedObjectId = tracked->id;
    hero->Update(16);
    EXPECT_EQ(hero->trackedObjectId, tracked->id);
    tracked->position.x += 0.5f;
    hero->Update(16);
    EXPECT_EQ(hero->trackedObjectId, -1);
    hero->trackedObjectId = 987654;
    hero->Update(16);
    EXPECT_EQ(hero->trackedObjectId, -1);
}

}  // namespace
