// The web pulls (lines to a mission object's nodes by type and quest, the
// loop and the mini-game panel, lines kept or let go on exit, the timed
// pull), the chase states (planning, the curve, arrival modes, the lane
// tug-of-war, the climb) and the quick-time dash, on a hero of recording
// services.
#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "hero_tags_doubles.h"
#include "states/chase_states.h"
#include "states/pull_states.h"
#include "web_line.h"

namespace {

// Waypoints come from the object type table, as the level makes them.
constexpr int32_t kWaypointType = CChaseWaypoint::kTypeId;
constexpr int32_t kHostType = 40000;

// The hero, the world log and the settings all live in w, so a test drives a state by hand with
// Enter, Update and Exit, then reads the outcome from the hero's fields, the played clips or the
// log.
class PullChaseTest : public ::testing::Test {
protected:
    PullChaseTest() {
        // Enemies are built as TagEnemy on the shared tags. Other types, waypoints included, go
        // through CreateGameObject, which is what lets Waypoint() cast its result to
        // CChaseWaypoint.
        w.world.manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == TagWorld::kEnemyType) {
                return std::make_unique<TagEnemy>(typeId, &w.tags);
            }
            return CreateGameObject(typeId);
        });
        // The recording HUD logs the widgets shown.
        w.world.manager->Services().hud = &w.world.hud;
        // The lane tests work with these numbers: 4 is the drift every third step (20 becomes 24)
        // and 10 is the pull of a held button for one update (-200 becomes -190).
        CParamGroupSet* table = w.settings.FindTable(FixedString128("MCCombatSettings"));
        CParamBlock& borax = table->GetOrCreateGroup("Borax");
        borax.SetInt(FixedString128("PerFrameSub"), 4);
        borax.SetInt(FixedString128("PressAdd"), 10);
        borax.SetInt(FixedString128("ForceChangeNum"), 7);
    }
    bool Logged(const std::string& line) const { return w.Logged(line); }
    bool LoggedPrefix(const std::string& prefix) const {
        for (const std::string& line : w.world.log) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // A speed left at -1 falls back to the default of the host's type, which the planning test
    // sees as 1000. The returned pointer is not owned by the test.
    CChaseWaypoint* Waypoint(const Vec3& where, int32_t travelKind, int32_t speed = -1,
                             int32_t wait = -1) {
        auto* point = dynamic_cast<CChaseWaypoint*>(w.world.Create(kWaypointType, where));
        point->travelKind = travelKind;
        point->speed = speed;
        point->waitTime = wait;
        return point;
    }
    CGameObject* Host(const Vec3& where) {
        return w.Enemy(where, 100.0f);
    }

    TagWorld w;
};

// --- Web pulls ---

struct PullCase {
    const char* quest;  // empty: none running
    int32_t typeId;
    const char* rightNode;  // empty: no lines at all
    const char* leftNode;
    bool effects;
};

// The node pair depends on the target's type first and on the running quest second. Every case
// gets its own TagWorld, so lines, clips and log entries of one case cannot count in the next.
TEST_F(PullChaseTest, TheMissionPullTiesBothHandsToTheNodesOfTypeAndQuest) {
    // The first row needs no quest, because the target type alone selects the holdpoints. The next
    // three share the enemy type and differ by quest, and the fourth ties both hands to one node
    // without effects. An unlisted quest, or none, gives no lines.
    const PullCase cases[] = {
        {"", CStateWebPull::kPullTargetType, "holdpoint_01", "holdpoint_02", true},
        {"SideMission008ElectricBox", TagWorld::kEnemyType, "holdpoint_01", "holdpoint_02", true},
        {"SideMission021VanteqAttackedSkillRequired", TagWorld::kEnemyType, "Bone002", "Bone001",
         true},
        {"SideMission017Ulrekin_Robbery", TagWorld::kEnemyType, "Point001", "Point001", false},
        {"SideMission999Other", TagWorld::kEnemyType, "", "", false},
        {"", TagWorld::kEnemyType, "", "", false},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(std::string(c.quest) + " " + std::to_string(c.typeId));
        TagWorld fresh;
        fresh.world.manager->SetFactory([&](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            return typeId == CStateWebPull::kPullTargetType ? std::make_unique<CGameObject>(typeId)
                                                            : CreateGameObject(typeId);
        });
        if (c.quest[0] != '\0') {
            fresh.quests.GetQuest(c.quest)->running = true;
        }
        // Every target carries all five nodes, so a wrong choice of name shows up as a wrong node
        // and not as a missing one. HOLDPOINT_02 is in capitals while the table has it in small
        // letters, so the state's search has to ignore case.
        CGameObject* target = fresh.Enemy(Vec3(0, 500, 0), 100.0f,
                                          {"holdpoint_01", "HOLDPOINT_02", "Bone001", "Bone002",
                                           "Point001"},
                                          c.typeId);
        // A start value other than 0 keeps the two outcomes apart: 0 after Enter means the hero
        // was stopped, 600 means the state left him alone.
        fresh.hero->motion->SetMaxSpeed(false, 600.0f);
        fresh.hero->pullTargetId = target->id;
        auto state = MakeState<34>({});
        state->Enter(*fresh.hero, true);
        // With nothing to tie to, Enter must leave no trace: no clip, no line and the speed limit
        // as it was. The checks below would dereference null lines, hence the continue.
        if (c.rightNode[0] == '\0') {
            EXPECT_TRUE(fresh.heroClips->played.empty());
            EXPECT_EQ(fresh.hero->rightHandLine, nullptr);
            EXPECT_EQ(fresh.hero->motion->GetMaxSpeed(), 600.0f);
            continue;
        }
        EXPECT_EQ(fresh.heroClips->played, (std::vector<std::string>{"extra_web_pull"}));
        ASSERT_NE(fresh.hero->rightHandLine, nullptr);
        ASSERT_NE(fresh.hero->leftHandLine, nullptr);
        EXPECT_EQ(fresh.hero->rightHandLine->hand, 0);
        EXPECT_EQ(fresh.hero->leftHandLine->hand, 1);
        // The nodes are compared by address, so a node of the same name on another object would
        // not pass.
        EXPECT_EQ(fresh.hero->rightHandLine->endNode.get(),
                  FindChildNodeNoCase(target->sceneNode.get(), c.rightNode));
        EXPECT_EQ(fresh.hero->leftHandLine->endNode.get(),
                  FindChildNodeNoCase(target->sceneNode.get(), c.leftNode));
        EXPECT_EQ(fresh.hero->motion->GetMaxSpeed(), 0.0f);
        // The name is matched as a stem anywhere in a log line. The sum therefore proves that two
        // effects started, but not which hand got which.
        int32_t effects = 0;
        for (const std::string& line : fresh.world.log) {
            effects += line.find("vfx_cobweb_connections0") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(effects, c.effects ? 2 : 0);
    }
}

TEST_F(PullChaseTest, TheMissionPullLoopsShowsThePanelAndEndsOnlyAtMinusOne) {
    CGameObject* target =
        w.Enemy(Vec3(0, 500, 0), 100.0f, {"holdpoint_01", "holdpoint_02"}, TagWorld::kEnemyType);
    w.quests.GetQuest("SideMission002DamageElectricity")->running = true;
    w.hero->pullTargetId = target->id;
    auto state = MakeState<34>({});
    state->Enter(*w.hero, true);
    // Kept to tell later whether the same line object survives Exit, not merely whether some line
    // is there.
    CWebLine* right = w.hero->rightHandLine;
    ASSERT_NE(right, nullptr);

    // A target id of 0 holds the loop back; only -1 ends the state.
    w.hero->pullTargetId = 0;
    state->Update(16, *w.hero);
    // The one clip is the opening one from Enter. Once the real id is back, the very next update
    // goes on to the loop clip and the panel.
    EXPECT_EQ(w.heroClips->played.size(), 1u);
    EXPECT_FALSE(state->IsFinished(*w.hero));
    w.hero->pullTargetId = target->id;
    state->Update(16, *w.hero);
    EXPECT_EQ(w.heroClips->played.back(), "extra_web_pull_loop");
    EXPECT_TRUE(Logged("hud.Show 25 0"));

    // Left while the target is still set: the lines stay for the next state.
    state->Exit(*w.hero, false);
    // What Exit does with the lines depends on pullTargetId at the moment of the call: a target
    // still set keeps them, -1 drops both. Code that clears the id after Exit would leave the
    // lines hanging.
    EXPECT_EQ(w.hero->rightHandLine, right);
    state->Enter(*w.hero, true);
    w.hero->pullTargetId = -1;
    // True without an Update in between, so the answer comes from the hero's current target id and
    // not from something the last update stored.
    EXPECT_TRUE(state->IsFinished(*w.hero));
    state->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
}

// Three ways to have no target: the id -1, an id no object has, and a missing pickup for the timed
// pull. All must finish right after Enter.
TEST_F(PullChaseTest, PullsWithNothingToPullEndAtOnceWithALogLine) {
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    auto mission = MakeState<34>({});
    w.hero->pullTargetId = -1;
    mission->Enter(*w.hero, true);
    EXPECT_TRUE(mission->IsFinished(*w.hero));

    w.hero->pullTargetId = 987654;
    // The same state object is entered a second time, so the earlier failure must not carry over:
    // this entry logs its own reason, with the id 987654.
    mission->Enter(*w.hero, true);
    EXPECT_TRUE(mission->IsFinished(*w.hero));
    // An update after a failed Enter must tolerate the missing target and start no clip.
    mission->Update(16, *w.hero);
    EXPECT_TRUE(w.heroClips->played.empty());

    auto timed = MakeState<35>({});
    w.hero->heldPickupId = 987655;
    timed->Enter(*w.hero, true);
    EXPECT_TRUE(timed->IsFinished(*w.hero));
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    EXPECT_TRUE(w.heroClips->played.empty());
    // The logger is a local of this test, so it is unhooked before it goes out of scope. The
    // counts below read what it has already captured.
    vertix::setLogger(nullptr);
    // Exactly one line per failed entry: the further IsFinished and Update calls must not log
    // again.
    EXPECT_EQ(logger.count("web pull left, no pull target"), 1) << logger.all();
    EXPECT_EQ(logger.count("web pull left, object 987654 does not exist"), 1);
    EXPECT_EQ(logger.count("timed web pull left, object 987655 does not exist"), 1);
}

TEST_F(PullChaseTest, TheTimedPullAimsAboveThePickupAndLastsJustOverTwoSeconds) {
    CGameObject* pickup = w.Enemy(Vec3(300, 0, 0), 100.0f);
    w.hero->heldPickupId = pickup->id;
    auto state = MakeState<35>({});
    state->Enter(*w.hero, true);
    ASSERT_NE(w.hero->rightHandLine, nullptr);
    ASSERT_NE(w.hero->leftHandLine, nullptr);
    // The pickup lies at z 0 and both lines end at z 150, so the aim is 150 units above its
    // position.
    EXPECT_EQ(w.hero->rightHandLine->endPoint, Vec3(300, 0, 150));
    EXPECT_EQ(w.hero->leftHandLine->endPoint, Vec3(300, 0, 150));
    EXPECT_EQ(w.hero->GetFacingTarget(), Vec3(1, 0, 0));
    state->Update(1000, *w.hero);
    EXPECT_EQ(w.heroClips->played.back(), "extra_web_pull_loop");
    state->Update(1000, *w.hero);
    // The limit is strict: 1000 + 1000 = 2000 is still running, and the single millisecond after
    // it ends the state.
    EXPECT_FALSE(state->IsFinished(*w.hero));
    state->Update(1, *w.hero);
    EXPECT_TRUE(state->IsFinished(*w.hero));
    state->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
}

// --- Chases ---

TEST_F(PullChaseTest, ACurvedSegmentHoldsOnePointPerHundredUnits) {
    // The length to the waypoint sets the count: 250 units make two whole hundreds, hence three
    // points at t = 0, 0.5 and 1. In the formula below, A is the way from the start to the
    // waypoint, (250, 0, 0), and B the way from the start to the next waypoint, (250, 300, 0).
    const std::vector<Vec3> three = ChaseCurve(Vec3(0, 0, 0), Vec3(250, 0, 0), Vec3(250, 300, 0));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], Vec3(0, 0, 0));
    // t = 0.5: S + 0.4A + 0.25(1.4A - 0.8B) + 0.125(0.8B - 1.2A).
    EXPECT_NEAR(three[1].x, 250.0f * (0.4f + 0.35f - 0.15f) - 0.25f * 0.8f * 250.0f +
                                0.125f * 0.8f * 250.0f, 1e-3f);
    // A has no y part, so only B's terms remain: -60 + 30 = -30. With x at 150 - 50 + 25 = 125,
    // the middle point is (125, -30), which bows away from the side the next waypoint lies on.
    EXPECT_NEAR(three[1].y, -0.2f * 300.0f + 0.1f * 300.0f, 1e-3f);
    // At t = 1 the weights of A add up to 0.8 + 1.4 - 1.2 = 1 and those of B cancel, so the curve
    // ends on the waypoint wherever the next one is.
    EXPECT_NEAR(three[2].x, 250.0f, 1e-3f);
    EXPECT_NEAR(three[2].y, 0.0f, 1e-3f);
    // Shorter than a hundred units: no division by zero, the waypoint only.
    EXPECT_EQ(ChaseCurve(Vec3(), Vec3(99, 0, 0), Vec3(99, 50, 0)),
              (std::vector<Vec3>{Vec3(99, 0, 0)}));
}

// A waypoint 1500 away is targeted directly. At 1600 the target becomes a point 1000 ahead on the
// way to it. The exact distance of the switch, somewhere between the two, is not pinned here.
TEST_F(PullChaseTest, PlanningTargetsTheWaypointOrALeadPointAtDefaultSpeed) {
    struct Case {
        float distance;
        float expectedTargetX;
    };
    // Another host type: lead distance and speed 1000.
    for (const Case& c : {Case{1500.0f, 1500.0f}, Case{1600.0f, 1000.0f}}) {
        SCOPED_TRACE(c.distance);
        CChaseWaypoint* point = Waypoint(Vec3(c.distance, 0, 0), 1);
        CGameObject* host = Host(Vec3(0, 0, 0));
        // Has to come before Enter, which plans from the current node and already sets target,
        // speed and direction.
        host->SetCurrentNode(point->id);
        auto state = MakeState<55>({});
        auto* chase = dynamic_cast<CStateChaseJump*>(state.get());
        ASSERT_NE(chase, nullptr);
        chase->Enter(*host, true);
        EXPECT_EQ(chase->targetPoint, Vec3(c.expectedTargetX, 0, 0));
        EXPECT_EQ(host->motion->GetMaxSpeed(), 1000.0f);
        EXPECT_EQ(host->motion->GetSpeed(), 1000.0f);
        EXPECT_EQ(host->motion->GetMoveDirection(), Vec3(1, 0, 0));
        EXPECT_EQ(chase->jumpKind, -1);
        EXPECT_EQ(host->chaseMode, 0);
    }
}

// A host that counts the chase modes it is told of.
class ModeHost : public TagEnemy {
public:
    using TagEnemy::TagEnemy;
    // Stores every call in order, so a mode reported twice would show as an extra entry.
    void OnChaseModeChanged(int32_t mode) override { modes.push_back(mode); }
    std::vector<int32_t> modes;
};

TEST_F(PullChaseTest, ArrivalReportsWaitingAndWaitedModesAndExitReleasesTheSkill) {
    auto owned = std::make_unique<ModeHost>(TagWorld::kEnemyType, &w.tags);
    // The raw pointer is taken before the move, since owned is empty once the manager has the
    // object.
    ModeHost* host = owned.get();
    // This host is built by hand, so it is given the motion component that the state steers it
    // with.
    host->motion = std::make_unique<CMotionComponent>(host);
    host->position = Vec3(0, 0, 0);
    w.world.manager->RegisterObject(std::move(owned));
    CChaseWaypoint* point = Waypoint(Vec3(100, 0, 0), 0, 500, 300);
    point->forcedSkill = 12;
    host->SetCurrentNode(point->id);
    auto state = MakeState<55>({});
    state->Enter(*host, true);
    EXPECT_EQ(host->heldSkillId, 12);
    EXPECT_EQ(host->modes, (std::vector<int32_t>{0}));
    // Within 150: placed on the waypoint, waiting, then waited.
    state->Update(200, *host);
    EXPECT_EQ(host->position, Vec3(100, 0, 0));
    EXPECT_EQ(host->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(host->chaseMode, 2);
    // 200 + 100 ms reach the waypoint's wait of 300, so the time of the arriving update counts
    // towards the wait.
    state->Update(100, *host);
    EXPECT_EQ(host->chaseMode, 4);
    state->Update(100, *host);
    // The third update adds no entry: a mode is reported when it changes, not on every update.
    EXPECT_EQ(host->modes, (std::vector<int32_t>{0, 2, 4}));
    // The next waypoint forces another skill: released on the way out.
    state->Exit(*host, false);
    EXPECT_EQ(host->heldSkillId, 0);
    EXPECT_EQ(host->modes.back(), 5);
}

// Neither Enter nor Update may move the host when there is no waypoint, and the two together log a
// single line.
TEST_F(PullChaseTest, AHostWithoutAWaypointLeavesTheChaseWithALogLine) {
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    CGameObject* host = Host(Vec3(0, 0, 0));
    host->SetCurrentNode(-1);
    auto state = MakeState<56>({});
    state->Enter(*host, true);
    EXPECT_TRUE(state->IsFinished(*host));
    state->Update(16, *host);
    vertix::setLogger(nullptr);
    EXPECT_EQ(host->position, Vec3(0, 0, 0));
    EXPECT_EQ(logger.count("has no waypoint -1 to head for"), 1) << logger.all();
}

// The path is 1000 units long, so it holds 1000 / 100 + 1 = 11 points. The first of them is the
// start itself, which means the first update does not yet move the host.
TEST_F(PullChaseTest, TheCurvedChaseStepsOnePathPointPerUpdate) {
    CChaseWaypoint* point = Waypoint(Vec3(1000, 0, 0), 2);
    CChaseWaypoint* next = Waypoint(Vec3(1000, 1000, 0), 0);
    point->nextWaypointId = next->id;
    CGameObject* host = Host(Vec3(0, 0, 0));
    host->SetCurrentNode(point->id);
    auto state = MakeState<55>({});
    auto* chase = dynamic_cast<CStateChaseJump*>(state.get());
    chase->Enter(*host, true);
    ASSERT_EQ(chase->path.size(), 11u);
    state->Update(16, *host);
    EXPECT_EQ(host->position, chase->path[0]);
    EXPECT_EQ(chase->pathIndex, 1);
    state->Update(16, *host);
    EXPECT_EQ(host->position, chase->path[1]);
    // The host is placed from point to point, so its motion speed stays 0 and must not add
    // movement of its own.
    EXPECT_EQ(host->motion->GetSpeed(), 0.0f);
    // The host faces along the path, the carried hero with it.
    const Vec3 along = UnitOrZero(chase->path[2] - chase->path[1]);
    // Both vectors have length 1, so a dot product of 1 means the same direction. After reaching
    // point 1 the host looks towards point 2.
    EXPECT_NEAR(host->forward.dotProduct(along), 1.0f, 1e-4f);
    EXPECT_NEAR(w.hero->forward.dotProduct(along), 1.0f, 1e-4f);
    // Within 150 of the waypoint the arrival takes over.
    for (int32_t step = 2; step < 11; ++step) {
        state->Update(16, *host);
    }
    EXPECT_EQ(host->position, Vec3(1000, 0, 0));
    EXPECT_EQ(host->chaseMode, 2);
}

// The HUD's move pad (8) and jump button (11) as the hero reads them: held
// while a touch is down on them.
class ButtonMenus : public TestMenus {
public:
    // Indices other than 8 and 11 give null. The two buttons are members, so a test presses one by
    // setting its held field.
    CControlBtn* GetIngameHudControlBtn(int32_t index) override {
        return index == 8 ? &pad : index == 11 ? &jump : nullptr;
    }
    CControlBtn pad{100, 300, 80, 80};
    CControlBtn jump{1100, 300, 80, 80};
};

// The lane chase's tug-of-war on the hero; the host runs straight.
class LaneChase : public PullChaseTest {
protected:
    LaneChase() {
        menus.hud = &w.hud;
        menus.top = &w.hud;
        w.world.manager->Services().menus = &menus;
        // Far enough away that the few 16 ms updates of a test never bring the host to its
        // arrival.
        CChaseWaypoint* point = Waypoint(Vec3(100000, 0, 0), 0);
        host = Host(Vec3(0, 0, 0));
        host->SetCurrentNode(point->id);
        state = MakeState<56>({});
        run = dynamic_cast<CStateChaseRun*>(state.get());
    }
    ButtonMenus menus;
    CGameObject* host = nullptr;
    std::unique_ptr<CHeroState> state;
    CStateChaseRun* run = nullptr;
};

TEST_F(LaneChase, EachBandCrossingChangesTheLaneOnce) {
    w.hero->tugDrift = 0;
    state->Enter(*host, true);
    // Held exactly at 49 (the drift undone each time): never leaves lane 0.
    for (int32_t step = 0; step < 9; ++step) {
        // In these tests chaseLane holds the pull, a value from -200 to 200, while chaseRunVariant
        // holds the lane number. previousPull is set along with it, or the jump in value would
        // itself look like a crossing. A stepCounter of 0 keeps the next update clear of the third
        // step, where the drift acts.
        w.hero->chaseLane = 49;
        run->previousPull = 49;
        run->stepCounter = 0;
        state->Update(16, *host);
    }
    EXPECT_EQ(w.hero->chaseRunVariant, 0);
    EXPECT_TRUE(w.heroClips->played.empty());
    // 0 to 60 in one step: lane 1 once.
    run->previousPull = 0;
    w.hero->chaseLane = 60;
    run->stepCounter = 0;
    state->Update(16, *host);
    EXPECT_EQ(w.hero->chaseRunVariant, 1);
    EXPECT_EQ(w.heroClips->played,
              (std::vector<std::string>{"duruduver_borax_chase_run_middle_to_right01"}));
    run->stepCounter = 0;
    // While the change clip is still running, a further update in the same band must not start
    // another clip.
    w.heroClips->done = false;
    state->Update(16, *host);
    EXPECT_EQ(w.heroClips->played.size(), 1u);
    // The change clip ends: the lane's running clip.
    w.heroClips->done = true;
    run->stepCounter = 0;
    state->Update(16, *host);
    EXPECT_EQ(w.heroClips->played.back(), "duruduver_borax_chase_run_right01_loop");
}

TEST_F(LaneChase, TheDriftMovesThePullEveryThirdStep) {
    struct Case {
        int32_t pull;
        int32_t forced;
        int32_t expected;
    };
    // PerFrameSub 4 away from the middle; a forced drift wins over the sign.
    for (const Case& c : {Case{20, 0, 24}, Case{-20, 0, -24}, Case{20, -7, 13}}) {
        SCOPED_TRACE(c.pull);
        state->Enter(*host, true);
        w.hero->chaseLane = c.pull;
        w.hero->chaseRunVariant = c.pull > 0 ? 1 : -1;
        run->previousPull = c.pull;
        w.hero->tugDrift = c.forced;
        state->Update(16, *host);
        state->Update(16, *host);
        // Two updates leave the pull alone and the third applies the drift: 20 + 4 = 24, -20 - 4 =
        // -24, and with the forced drift 20 - 7 = 13.
        EXPECT_EQ(w.hero->chaseLane, c.pull);
        state->Update(16, *host);
        EXPECT_EQ(w.hero->chaseLane, c.expected);
    }
    // From 0 either way.
    state->Enter(*host, true);
    w.hero->chaseLane = 0;
    w.hero->chaseRunVariant = 0;
    for (int32_t step = 0; step < 3; ++step) {
        state->Update(16, *host);
    }
    // The sign is left open at the middle. The size also shows that the forced -7 of the last case
    // no longer acts, or the result would be 7.
    EXPECT_EQ(std::abs(w.hero->chaseLane), 4);
}

TEST_F(LaneChase, TheHeldButtonsPullBothWaysWithinTheLimits) {
    state->Enter(*host, true);
    menus.pad.held = 1;
    w.hero->chaseLane = -195;
    run->previousPull = -195;
    w.hero->chaseRunVariant = -3;
    state->Update(16, *host);
    // -195 - 10 = -205 is cut to the limit of -200.
    EXPECT_EQ(w.hero->chaseLane, -200);
    // Both held: each change is clamped on its own, so at the limit the
    // jump button's pull wins; alone it pulls right.
    menus.jump.held = 1;
    state->Update(16, *host);
    // The pad's -210 is cut back to -200 first, then the jump button adds 10. Adding both pulls
    // before clamping would give -200 instead.
    EXPECT_EQ(w.hero->chaseLane, -190);
    menus.pad.held = 0;
    w.hero->chaseLane = 0;
    run->stepCounter = 0;
    state->Update(16, *host);
    EXPECT_EQ(w.hero->chaseLane, 10);
    EXPECT_EQ(w.hero->chaseRunVariant, -3);
}

// --- Climbing chase and quick-time move ---

TEST_F(PullChaseTest, AnIdleClimbStillCountsItsTimerAndPlaysIdle) {
    CGameObject* host = Host(Vec3(0, 0, 0));
    // The host gets its own clip recorder, so its idle clip is checked apart from the hero's
    // clips.
    host->animation = std::make_unique<ScriptedClips>(host);
    auto state = MakeState<54>({});
    auto* climb = dynamic_cast<CStateChaseClimb*>(state.get());
    climb->Enter(*host, true);
    EXPECT_EQ(climb->timer, 1000);
    climb->Update(30, *host);
    // The timer starts at 1000 and counts up by the update's milliseconds even though no climb is
    // active: 1000 + 30 = 1030.
    EXPECT_EQ(climb->timer, 1030);
    EXPECT_EQ(host->motion->GetMaxSpeed(), 1200.0f);
    EXPECT_EQ(static_cast<ScriptedClips&>(*host->animation).played,
              (std::vector<std::string>{"idle"}));
    // A current waypoint gives the climb its target and makes it active.
    EXPECT_FALSE(climb->climbActive);
    // The climb takes its waypoint from linkedObjectId, and Enter has to run again to pick it up.
    host->linkedObjectId = Waypoint(Vec3(1000, 0, 500), 0)->id;
    climb->Enter(*host, false);
    EXPECT_TRUE(climb->climbActive);
    EXPECT_EQ(climb->targetX, 1000.0f);
    EXPECT_EQ(climb->targetY, 0.0f);
    // Active: no wall and no ground within 600 below: a steep descent.
    w.world.collision.hasGround = false;
    climb->Update(16, *host);
    const Vec3 v = host->motion->GetVelocity();
    EXPECT_LT(v.z, -1000.0f);
}

TEST_F(PullChaseTest, TheQuickTimeMoveDashesSidewaysInvulnerable) {
    struct Case {
        int32_t kind;
        Vec3 expected;
    };
    // The hero faces +y; the camera looks along +y.
    w.world.camera.position = Vec3(0, -100, 0);
    w.world.camera.target = Vec3(0, 0, 0);
    w.hero->motion->SetMaxSpeed(false, 900.0f);
    for (const Case& c : {Case{0, Vec3(-1, 0, 0)}, Case{1, Vec3(1, 0, 0)},
                          Case{2, Vec3(0, 1, 0)}, Case{3, Vec3(0, -1, 0)}}) {
        SCOPED_TRACE(c.kind);
        // The second parameter is the direction (0 left, 1 right, 2 forward, 3 back), the third
        // the duration in milliseconds.
        auto state = MakeState<57>({0, c.kind, 300});
        auto* qte = dynamic_cast<CStateQte*>(state.get());
        qte->Enter(*w.hero, true);
        EXPECT_NEAR(qte->moveDirection.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(qte->moveDirection.y, c.expected.y, 1e-5f);
        EXPECT_EQ(w.hero->motion->GetSpeed(), 900.0f);
        EXPECT_EQ(w.CombatOf(*w.hero).invulnerable, 1);
        qte->Update(300, *w.hero);
        EXPECT_EQ(w.hero->motion->GetSpeed(), 900.0f);
        // The end is strict here too: at 300 ms the hero still dashes at his full 900, at 301 he
        // stands.
        qte->Update(1, *w.hero);
        EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);
        qte->Exit(*w.hero, false);
        EXPECT_EQ(w.CombatOf(*w.hero).invulnerable, 0);
    }
    // Kind -1 on a host that is not the player keeps the last direction.
    CGameObject* host = Host(Vec3(0, 0, 0));
    auto state = MakeState<57>({0, -1, 300});
    auto* qte = dynamic_cast<CStateQte*>(state.get());
    // None of the four kinds gives a vertical direction, so finding it unchanged after Enter
    // proves that kind -1 left it alone.
    qte->moveDirection = Vec3(0, 0, 1);
    qte->Enter(*host, true);
    EXPECT_EQ(qte->directionKind, -1);
    EXPECT_EQ(qte->moveDirection, Vec3(0, 0, 1));
}

}  // namespace
