// The scripted movement state over scripted frames: its node's modes and
// speeds, the speed limits it lifts and gives back, a host heading for a
// point until it arrives or is stuck, and a way-point walker on its route
// with the route's events, through stand-in route hooks.
#include "scripted_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation_component.h"
#include "graph_node_records.h"
#include "kqtools/graph_writer.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "quest_states.h"

namespace {

std::unique_ptr<CGraphNodeData> ScriptedNode(int32_t p1, int32_t p2, int32_t p3,
                                             const std::string& text) {
    kqtools::GraphNodeSource source;
    source.type = 3;
    source.actionParams[0] = p1;
    source.actionParams[1] = p2;
    source.actionParams[2] = p3;
    source.actionText = text;
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    return CreateGraphNodeRecord(3, stream);
}

// The walker's fields and the way-points' events, as the way-point library
// would hand them over.
class TestHero final : public CGameObject {
public:
    TestHero() : CGameObject(20000) {}
    bool IsPlayer() const override { return true; }
};

struct FakeWalker {
    int32_t routeId = 0;
    int32_t speed = 0;
    bool arrived = false;
    bool waiting = false;
    bool pending = false;
    bool keepNear = false;
};
std::map<const CGameObject*, FakeWalker*> gWalkers;
std::map<const CGameObject*, ScriptedWaypointView> gPoints;
std::vector<Vec3> gRoute;
std::vector<int32_t> gRouteIds;

bool Walker(CGameObject& object, ScriptedWalkerView& view) {
    auto found = gWalkers.find(&object);
    if (found == gWalkers.end()) {
        return false;
    }
    FakeWalker& w = *found->second;
    view = {&w.routeId, &w.speed, &w.arrived, &w.waiting, &w.pending, &w.keepNear};
    return true;
}
void Route(const CGameObject& /*route*/, const Vec3& from, std::vector<Vec3>& path,
           std::vector<int32_t>& ids) {
    path.push_back(from);
    path.insert(path.end(), gRoute.begin(), gRoute.end());
    ids = gRouteIds;
}
struct FakeCar {
    int32_t routeKind = 0;
    int32_t routeObject = -1;
    int32_t speed = 0;
    Vec3 direction;
    bool arrived = false;
};
std::map<const CGameObject*, FakeCar*> gCars;

void Chain(const CGameObject& /*route*/, std::vector<Vec3>& points) {
    points.insert(points.end(), gRoute.begin(), gRoute.end());
}
bool Car(CGameObject& object, ScriptedCarView& view) {
    auto found = gCars.find(&object);
    if (found == gCars.end()) {
        return false;
    }
    FakeCar& c = *found->second;
    view = {&c.routeKind, &c.routeObject, &c.speed, &c.direction, &c.arrived};
    return true;
}
bool Point(const CGameObject& object, ScriptedWaypointView& view) {
    auto found = gPoints.find(&object);
    if (found == gPoints.end()) {
        return false;
    }
    view = found->second;
    return true;
}

class ScriptedStateTest : public testing::Test {
protected:
    ScriptedStateTest() {
        RegisterQuestStates();
        ScriptedRouteHooks hooks;
        hooks.walker = Walker;
        hooks.routePath = Route;
        hooks.chainPoints = Chain;
        hooks.car = Car;
        hooks.waypoint = Point;
        hooks.indexedSpeed = [](int32_t typeId, int32_t index, float& speed) {
            if (typeId != 70012) {
                return false;
            }
            speed = 100.0f * float(index + 1);
            return true;
        };
        SetScriptedRouteHooks(hooks);
        auto player = std::make_unique<TestHero>();
        player->id = kPlayerObjectId;
        hero = Add(std::move(player), Vec3(0, 0, 0));
        npc = Add(std::make_unique<CGameObject>(70012), Vec3(0, 0, 0));
        npc->motion = std::make_unique<CMotionComponent>(npc);
    }
    ~ScriptedStateTest() override {
        SetScriptedRouteHooks({});
        for (int32_t type : {2, 3, 7, 62, 63, 64, 65}) {
            SetObjectStateMaker(type, nullptr);
        }
        gWalkers.clear();
        gCars.clear();
        gPoints.clear();
        gRoute.clear();
        gRouteIds.clear();
    }
    CGameObject* Add(std::unique_ptr<CGameObject> object, const Vec3& at) {
        if (object->id == -1) {
            object->id = 600 + static_cast<int32_t>(added++);
        }
        object->position = at;
        return manager.RegisterObject(std::move(object));
    }
    IScriptHost& Host(CGameObject* object) { return *object; }

    CGameObjectManager manager;
    CGameObject* hero = nullptr;
    CGameObject* npc = nullptr;
    size_t added = 0;
};

TEST_F(ScriptedStateTest, NodeGivesModesSpeedsAndRoute) {
    struct Case {
        int32_t p1, p2, p3;
        const char* text;
        int32_t speedIndex;
        float speed;
        int32_t routeId;
        Vec3 target;
        bool walker, target_mode, escape, chase;
    };
    const Case cases[] = {
        {3, 77, 0, "npc_move", 3, 0.0f, -1, Vec3(), true, false, false, false},
        {7, 0, 12, "enemy_fly", 7, 0.0f, 12, Vec3(), true, false, false, false},
        // A negative index is compared unsigned: an explicit speed.
        {-1, 166, -5, "escape", -1, 166.0f, -1, Vec3(), false, false, true, false},
        {8, 250, 1, "chase_vehicle", -1, 250.0f, 1, Vec3(), false, false, false, true},
        {9, 10, 0, "move_to_targetPos", -1, 10.0f, -1, Vec3(), false, true, false, false},
        {9, 0, 0, "1.5;-2;300", -1, 0.0f, -1, Vec3(1.5f, -2, 300), false, false, false, false},
        {9, 0, 0, "1;2", -1, 0.0f, -1, Vec3(), false, false, false, false},
        {9, 0, 0, "1;2;3;4", -1, 0.0f, -1, Vec3(), false, false, false, false},
        {9, 0, 0, "x;;7", -1, 0.0f, -1, Vec3(0, 0, 7), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = ScriptedNode(c.p1, c.p2, c.p3, c.text);
        auto made = CreateObjectState(*node);
        auto* state = dynamic_cast<CStateNpcScripted*>(made.get());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->speedIndex, c.speedIndex);
        EXPECT_FLOAT_EQ(state->speed, c.speed);
        EXPECT_EQ(state->routeId, c.routeId);
        EXPECT_EQ(state->targetPosition, c.target);
        EXPECT_EQ(state->walkerMode, c.walker);
        EXPECT_EQ(state->targetMode, c.target_mode);
        EXPECT_EQ(state->escapeMode, c.escape);
        EXPECT_EQ(state->chaseVehicleMode, c.chase);
    }
}

TEST_F(ScriptedStateTest, EnterLiftsTheSpeedLimitWithoutClampingAndExitGivesItBack) {
    npc->motion->SetMaxSpeed(false, 300.0f);
    npc->motion->fallSpeed = 12.75f;
    npc->motion->fallAcc = -3.5f;
    auto node = ScriptedNode(-1, 2000, 0, "1000;0;0");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_FLOAT_EQ(npc->motion->GetMaxSpeed(), CStateNpcScripted::kUnboundedMaxSpeed);
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 2000.0f);
    EXPECT_EQ(npc->targetPoint, Vec3(1000, 0, 0));
    state.Exit(Host(npc), false);
    EXPECT_FLOAT_EQ(npc->motion->GetMaxSpeed(), 300.0f);
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 0.0f);
}

TEST_F(ScriptedStateTest, ExitOfARouteRestoresTruncatedFallValues) {
    gRoute = {Vec3(100, 0, 0), Vec3(200, 0, 0)};
    npc->motion->fallSpeedMax = 1000.0f;
    npc->motion->fallSpeed = 12.75f;
    npc->motion->fallAcc = -3.5f;
    auto route = Add(std::make_unique<CGameObject>(40009), Vec3(100, 0, 0));
    auto node = ScriptedNode(-1, 100, route->id, "npc_takephoto");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_FLOAT_EQ(npc->motion->fallSpeed, 0.0f);
    EXPECT_EQ(state.path.size(), 3u);
    state.Exit(Host(npc), false);
    EXPECT_FLOAT_EQ(npc->motion->fallSpeed, 12.0f);
    EXPECT_FLOAT_EQ(npc->motion->fallAcc, -3.0f);
    EXPECT_TRUE(state.path.empty());
}

// A node of a chain, a ring of a course or a plain way-point.
class TestChainNode final : public CGameObject {
public:
    explicit TestChainNode(bool ring) : CGameObject(ring ? 140008 : 40009), mRing(ring) {}
    bool IsRingChallenge() const override { return mRing; }
    int32_t GetNextPathNodeId() const override { return next; }
    int32_t next = -1;

private:
    bool mRing;
};

// A route that starts at a ring is a checkpoint course: the host's quest
// starts it with no misses and lists the rings along the chain in order
// (the way-points between them count for nothing); a route of plain
// way-points, or a host without a quest, leaves the quests alone.
TEST_F(ScriptedStateTest, ARouteStartingAtARingStartsTheQuestsCheckpointCourse) {
    CQuestService quests;
    manager.Services().quests = &quests;
    gRoute = {Vec3(100, 0, 0), Vec3(200, 0, 0)};
    auto* first = static_cast<TestChainNode*>(
        Add(std::make_unique<TestChainNode>(true), Vec3(100, 0, 0)));
    auto* between = static_cast<TestChainNode*>(
        Add(std::make_unique<TestChainNode>(false), Vec3(150, 0, 0)));
    auto* second = static_cast<TestChainNode*>(
        Add(std::make_unique<TestChainNode>(true), Vec3(200, 0, 0)));
    first->next = between->id;
    between->next = second->id;
    second->next = first->id;  // a closed course ends where it began
    npc->names[2] = FixedString("RingQuest");
    QuestState& quest = *quests.GetQuest("RingQuest");
    quest.failCount = 4;
    {
        auto node = ScriptedNode(-1, 100, between->id, "");
        CStateNpcScripted state(node.get());
        state.Enter(Host(npc), true);
        EXPECT_EQ(quest.failCount, 4);
        EXPECT_TRUE(quest.ringCourse.empty());
    }
    auto node = ScriptedNode(-1, 100, first->id, "");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_EQ(quest.failCount, 0);
    EXPECT_EQ(quest.ringCourse, (std::vector<int32_t>{first->id, second->id}));
    // Without a quest name the host starts no course (and makes no quest).
    npc->names[2] = FixedString("");
    const size_t known = quests.quests.size();
    CStateNpcScripted nameless(node.get());
    nameless.Enter(Host(npc), true);
    EXPECT_EQ(quests.quests.size(), known);
    manager.Services().quests = nullptr;
}

// An enemy with the fields the scripted moves set.
class TestEnemy final : public CGameObject {
public:
    TestEnemy() : CGameObject(40000) {}
    bool IsEnemy() const override { return true; }
    int32_t behaviourMode = 0;
    int32_t previousMode = 0;
    int32_t escapeRoute = -1;
    int32_t moveKind = 0;
};

bool EnemyFields(CGameObject& object, ScriptedEnemyView& view) {
    auto* enemy = dynamic_cast<TestEnemy*>(&object);
    if (enemy == nullptr) {
        return false;
    }
    view = {&enemy->escapeRoute, &enemy->behaviourMode, &enemy->previousMode, &enemy->moveKind};
    return true;
}

// The navigation mesh as a fixed corridor: from the start, 100 east, then
// 100 north; each query counted, with its goal.
int32_t gNavigationQueries = 0;
Vec3 gNavigationGoal;
int32_t Corridor(const Vec3& from, const Vec3& to, Vec3* points, int32_t maxPoints) {
    ++gNavigationQueries;
    gNavigationGoal = to;
    const Vec3 corridor[3] = {from, from + Vec3(100, 0, 0), from + Vec3(100, 100, 0)};
    const int32_t count = std::min(maxPoints, 3);
    std::copy(corridor, corridor + count, points);
    return count;
}

// An enemy sent at the hero plans a navigation path to him and follows it
// point by point in behaviour mode 1; a goal that moves is planned for
// again only by enemies of move kind 1 or 3; at the last point (or with no
// path at all) the move is done and the mode goes back to 0.
TEST_F(ScriptedStateTest, AnEnemyFollowsItsNavigationPathAndReplansForAMovingGoal) {
    ScriptedRouteHooks hooks;
    hooks.enemy = EnemyFields;
    hooks.navigationPath = Corridor;
    SetScriptedRouteHooks(hooks);
    gNavigationQueries = 0;
    auto* enemy = static_cast<TestEnemy*>(Add(std::make_unique<TestEnemy>(), Vec3(0, 0, 0)));
    enemy->motion = std::make_unique<CMotionComponent>(enemy);
    hero->position = Vec3(500, 500, 0);
    auto node = ScriptedNode(-1, 200, 0, "");
    CStateNpcScripted state(node.get());
    state.Enter(Host(enemy), true);
    EXPECT_EQ(state.routeId, CStateNpcScripted::kNavigationRouteId);
    ASSERT_EQ(state.path.size(), 3u);
    EXPECT_EQ(gNavigationGoal, Vec3(500, 500, 0));
    EXPECT_EQ(enemy->targetPoint, Vec3(500, 500, 0));
    EXPECT_EQ(enemy->behaviourMode, 1);

    // Past the first stretch's length from its start: on to the next point,
    // heading north.
    state.Update(33, Host(enemy));
    EXPECT_EQ(state.navigationIndex, 0);
    enemy->position = Vec3(100, -10, 0);
    state.Update(33, Host(enemy));
    EXPECT_EQ(state.navigationIndex, 1);
    EXPECT_EQ(enemy->position, Vec3(100, 0, 0));
    EXPECT_NEAR(enemy->motion->GetMoveDirection().y, 1.0f, 1e-5f);
    EXPECT_EQ(enemy->behaviourMode, 1);

    // The hero moves: a plain enemy keeps its path, one of move kind 1
    // plans again towards its move target.
    enemy->targetPoint = Vec3(900, 900, 0);
    state.Update(33, Host(enemy));
    EXPECT_EQ(gNavigationQueries, 1);
    enemy->moveKind = 1;
    state.Update(33, Host(enemy));
    EXPECT_EQ(gNavigationQueries, 2);
    EXPECT_EQ(gNavigationGoal, Vec3(900, 900, 0));
    EXPECT_EQ(state.navigationIndex, 0);
    enemy->moveKind = 0;

    // The new path runs from (100, 0) east to (200, 0), then north to
    // (200, 100): to its last point the move is done, back in mode 0.
    ASSERT_EQ(state.path.size(), 3u);
    enemy->position = Vec3(200, -5, 0);
    state.Update(33, Host(enemy));
    EXPECT_EQ(state.navigationIndex, 1);
    EXPECT_EQ(enemy->behaviourMode, 1);
    enemy->position = Vec3(200, 110, 0);
    state.Update(33, Host(enemy));
    EXPECT_EQ(enemy->position, Vec3(200, 100, 0));
    EXPECT_EQ(enemy->behaviourMode, 0);

    // No path from the mesh: done at once.
    hooks.navigationPath = [](const Vec3&, const Vec3&, Vec3*, int32_t) { return 0; };
    SetScriptedRouteHooks(hooks);
    enemy->targetPoint = Vec3();
    CStateNpcScripted stranded(node.get());
    stranded.Enter(Host(enemy), true);
    EXPECT_TRUE(stranded.path.empty());
    EXPECT_EQ(enemy->behaviourMode, 1);
    stranded.Update(33, Host(enemy));
    EXPECT_EQ(enemy->behaviourMode, 0);
}

// An enemy on a route counts the height to the route's end only while it
// is in the air: 7 units short of the end in the plane and 300 above it, a
// grounded enemy is done, a falling one runs on.
TEST_F(ScriptedStateTest, AnEnemyCountsTheHeightToItsGoalOnlyInTheAir) {
    ScriptedRouteHooks hooks;
    hooks.enemy = EnemyFields;
    hooks.routePath = Route;
    SetScriptedRouteHooks(hooks);
    gRoute = {Vec3(395, 0, 0), Vec3(401, 0, -300), Vec3(402, 0, -300)};
    auto node = ScriptedNode(-1, 1000, 0, "escape");
    for (const bool falling : {false, true}) {
        SCOPED_TRACE(falling ? "falling" : "on the ground");
        auto* enemy = static_cast<TestEnemy*>(Add(std::make_unique<TestEnemy>(), Vec3(0, 0, 0)));
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        enemy->escapeRoute = npc->id;
        CStateNpcScripted state(node.get());
        state.Enter(Host(enemy), true);
        ASSERT_EQ(state.path.size(), 4u);
        ASSERT_EQ(enemy->behaviourMode, 1);
        enemy->motion->falling = falling;
        // One unit of progress: on the route's second point.
        state.Update(1, Host(enemy));
        EXPECT_EQ(enemy->position, Vec3(395, 0, 0));
        EXPECT_EQ(enemy->behaviourMode, falling ? 1 : 0);
    }
}

TEST_F(ScriptedStateTest, HostHeadsForItsTargetAndStopsWithinTenOrWhenStuck) {
    auto node = ScriptedNode(-1, 100, 0, "50;0;0");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    state.Update(33, Host(npc));
    EXPECT_EQ(npc->motion->GetMoveDirection(), Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 100.0f);
    // Standing still: the move gives up once the stuck timer reaches 1500.
    int32_t frames = 0;
    while (npc->motion->GetSpeed() != 0.0f && frames < 100) {
        state.Update(100, Host(npc));
        ++frames;
    }
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(npc->targetPoint, Vec3());

    // Within ten units the move is done at once.
    CStateNpcScripted near(node.get());
    near.Enter(Host(npc), true);
    npc->position = Vec3(45, 0, 0);
    near.Update(33, Host(npc));
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 0.0f);
}

TEST_F(ScriptedStateTest, TheHeroWalksAtSixHundred) {
    auto node = ScriptedNode(-1, 100, 0, "mc_moveto_target");
    hero->motion = std::make_unique<CMotionComponent>(hero);
    CStateNpcScripted state(node.get());
    state.Enter(Host(hero), true);
    EXPECT_FLOAT_EQ(state.speed, CStateNpcScripted::kHeroWalkSpeed);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), CStateNpcScripted::kHeroWalkSpeed);
}

// The hero's scripted-move fields, as the game keeps them beside the hero.
bool gHeroArrived = false;
int32_t gTreasureBox = -1;
bool HeroFields(CGameObject& object, ScriptedHeroView& view) {
    if (!object.IsPlayer()) {
        return false;
    }
    view.arrived = &gHeroArrived;
    view.treasureBoxId = &gTreasureBox;
    return true;
}

TEST_F(ScriptedStateTest, TheHeroHeadsSixtyShortOfHisTreasureBoxAndIsFlaggedOnArrival) {
    ScriptedRouteHooks hooks;
    hooks.hero = HeroFields;
    SetScriptedRouteHooks(hooks);
    gHeroArrived = false;
    hero->position = Vec3(0, 300, 0);
    CGameObject* box = Add(std::make_unique<CGameObject>(70012), Vec3(0, 100, 0));
    auto node = ScriptedNode(-1, 100, 0, "mc_moveto_treasure_box");
    struct Case {
        int32_t box;
        Vec3 heroAt, target;
    } cases[] = {
        {box->id, Vec3(0, 300, 0), Vec3(0, 160, 0)},
        {box->id, Vec3(0, 100, 0), Vec3(0, 100, 0)},  // on the box: the box itself
        {-1, Vec3(0, 300, 0), Vec3()},                // none remembered: no target
        {987654, Vec3(0, 300, 0), Vec3()},            // a box gone from the level
    };
    for (const Case& c : cases) {
        gTreasureBox = c.box;
        hero->position = c.heroAt;
        CStateNpcScripted state(node.get());
        state.Enter(Host(hero), true);
        EXPECT_EQ(state.targetPosition, c.target) << c.box;
    }
    EXPECT_FALSE(gHeroArrived);

    // Within ten of a point the move finishes at once and flags the hero.
    auto near = ScriptedNode(-1, 100, 0, "3;0;0");
    hero->position = Vec3(0, 0, 0);
    CStateNpcScripted state(near.get());
    state.Enter(Host(hero), true);
    state.Update(33, Host(hero));
    EXPECT_TRUE(gHeroArrived);
    gTreasureBox = -1;
    gHeroArrived = false;
}

TEST_F(ScriptedStateTest, WalkerFollowsItsRouteFiresEventsAndArrives) {
    FakeWalker walker;
    gWalkers[npc] = &walker;
    auto* first = Add(std::make_unique<CGameObject>(40009), Vec3(100, 0, 0));
    auto* photo = Add(std::make_unique<CGameObject>(40009), Vec3(200, 0, 0));
    walker.routeId = first->id;
    walker.arrived = true;
    gPoints[first] = {"-1", 0, 200, {}};
    gPoints[photo] = {"photograph_up", 1, 100, {}};
    gRoute = {Vec3(100, 0, 0), Vec3(200, 0, 0), Vec3(300, 0, 0), Vec3(400, 0, 0)};
    gRouteIds = {first->id, photo->id};
    auto node = ScriptedNode(-1, 1, 0, "npc_move");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_EQ(state.routeId, first->id);
    EXPECT_EQ(walker.speed, 1);
    EXPECT_FALSE(walker.arrived);
    ASSERT_EQ(state.path.size(), 5u);

    // One point a second: the walker stands on point 1 (the first way-point),
    // whose speed becomes the walker's.
    state.Update(1000, Host(npc));
    EXPECT_EQ(npc->position, Vec3(100, 0, 0));
    state.Update(0, Host(npc));
    EXPECT_EQ(walker.speed, 200);
    EXPECT_EQ(state.pendingWaypoints, std::vector<int32_t>{photo->id});
    // One point in 5 ms at 200: on the photo spot it waits and stays.
    state.Update(5, Host(npc));
    EXPECT_EQ(npc->position, Vec3(200, 0, 0));
    state.Update(0, Host(npc));
    EXPECT_TRUE(walker.waiting);
    EXPECT_TRUE(walker.pending);
    EXPECT_TRUE(state.pendingWaypoints.empty());
    state.Update(1000, Host(npc));
    EXPECT_EQ(npc->position, Vec3(200, 0, 0));
    // Released at the photo spot's speed of 100, it reaches point 3 of 5,
    // where the route skips the last segment: it arrives on the last point.
    EXPECT_EQ(walker.speed, 100);
    walker.waiting = false;
    state.Update(10, Host(npc));
    EXPECT_EQ(npc->position, Vec3(400, 0, 0));
    EXPECT_TRUE(walker.arrived);
    // The one-shot ended (no animations to play): the walk resumes.
    EXPECT_FALSE(walker.pending);
    EXPECT_EQ(state.walkAnimation, "photograph_up");
}

// A way-point's lines are queued once, in the text section of the walker's
// active quest, as it comes within reach; a walker whose quest is not
// active says nothing.
TEST_F(ScriptedStateTest, WaypointLinesAreQueuedOnceForTheWalkersActiveQuest) {
    static std::vector<std::string> queued;
    queued.clear();
    ScriptedRouteHooks hooks;
    hooks.walker = Walker;
    hooks.routePath = Route;
    hooks.waypoint = Point;
    hooks.waypointLines = [](const std::string& section, const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            queued.push_back(section + " " + id);
        }
    };
    SetScriptedRouteHooks(hooks);
    CQuestManager quests;
    CLevelQuestRecord record;
    record.name = "Escort01";
    record.textSection = "QUEST_Escort01";
    record.kind = 1;
    auto owned = std::make_unique<CQuest>();
    owned->Setup(record);
    CQuest* quest = quests.AdoptQuest(std::move(owned));

    for (const bool active : {false, true}) {
        queued.clear();
        if (active) {
            quests.ActivateQuest(*quest);
        }
        FakeWalker walker;
        gWalkers[npc] = &walker;
        npc->names[2] = FixedString("Escort01");
        npc->position = Vec3(0, 0, 0);
        auto* talk = Add(std::make_unique<CGameObject>(40009), Vec3(0, 0, 0));
        walker.routeId = talk->id;
        ScriptedWaypointView view;
        view.waitValue = 1;
        view.dialogueIds = {"Escort01_Line1", "Escort01_Line2"};
        gPoints[talk] = view;
        gRoute = {Vec3(0, 0, 0), Vec3(1000, 0, 0)};
        gRouteIds = {talk->id};
        auto node = ScriptedNode(-1, 1, 0, "npc_move");
        CStateNpcScripted state(node.get());
        state.Enter(Host(npc), true);
        for (int32_t frame = 0; frame < 3; ++frame) {
            state.Update(0, Host(npc));
        }
        if (active) {
            EXPECT_EQ(queued, (std::vector<std::string>{"QUEST_Escort01 Escort01_Line1",
                                                        "QUEST_Escort01 Escort01_Line2"}));
        } else {
            EXPECT_TRUE(queued.empty());
        }
    }
}

TEST_F(ScriptedStateTest, AWaypointRemovedWhileListedDropsOut) {
    FakeWalker walker;
    gWalkers[npc] = &walker;
    auto* first = Add(std::make_unique<CGameObject>(40009), Vec3(0, 0, 0));
    walker.routeId = first->id;
    gPoints[first] = {"idle_look", 0, 50, {}};
    gRouteIds = {first->id};
    gRoute = {Vec3(100, 0, 0)};
    auto node = ScriptedNode(-1, 1, 0, "npc_move");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    gPoints.erase(first);
    manager.DestroyObject(first->id);
    state.Update(33, Host(npc));
    EXPECT_TRUE(state.pendingWaypoints.empty());
    EXPECT_EQ(walker.speed, 1);
}

TEST_F(ScriptedStateTest, EscortStopsWhileTheHeroLagsAndResumesASecondAfterHeComes) {
    FakeWalker walker;
    walker.keepNear = true;
    walker.speed = 100;
    gWalkers[npc] = &walker;
    npc->animation = std::make_unique<CAnimationComponent>(npc);
    auto node = ScriptedNode(-1, 100, 0, "600;0;0");
    CStateNpcScripted state(node.get());
    state.escortNear = 300.0f;
    state.escortFar = 2000.0f;
    state.Enter(Host(npc), true);
    // Without a walk playing the escort never stops.
    npc->PlayAnimation("talk", true, true, 0);
    hero->position = Vec3(-500, 0, 0);
    state.Update(33, Host(npc));
    EXPECT_FALSE(state.escortStopped);
    npc->PlayAnimation("walk_loop", true, true, 0);

    struct Step {
        float heroX;
        int32_t dt;
        bool stopped;
        const char* animation;
    };
    // Between near and far it stops; beyond far and near by it stays; the
    // countdown of 1000 runs only while the hero is near.
    const Step steps[] = {{-500, 33, true, "idle_loop"},   {-2500, 400, true, "idle_loop"},
                          {-500, 5000, true, "idle_loop"}, {-100, 600, true, "idle_loop"},
                          {-100, 399, true, "idle_loop"},  {-100, 1, false, "walk_loop"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.heroX);
        hero->position = Vec3(step.heroX, 0, 0);
        const Vec3 before = npc->position;
        state.Update(step.dt, Host(npc));
        EXPECT_EQ(state.escortStopped, step.stopped);
        EXPECT_EQ(npc->GetCurrentAnimationName(), step.animation);
        if (step.stopped) {
            EXPECT_EQ(npc->position, before);
        }
    }
    EXPECT_EQ(state.resumeCountdown, CStateNpcScripted::kResumeMs);
}

TEST_F(ScriptedStateTest, ChasedCarDrivesItsChainSegmentBySegmentAndArrivesAtItsEnd) {
    FakeCar car;
    car.speed = 1000;
    auto* first = Add(std::make_unique<CGameObject>(40009), Vec3(100, 0, 0));
    car.routeObject = first->id;
    car.arrived = false;
    gCars[npc] = &car;
    gRoute = {Vec3(100, 0, 0), Vec3(100, 100, 0)};
    npc->targetPoint = Vec3(5, 5, 5);
    auto node = ScriptedNode(-1, 0, 0, "chase_vehicle");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_EQ(state.routeId, first->id);
    ASSERT_EQ(state.path, (std::vector<Vec3>{Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(100, 100, 0)}));

    // 50 units a frame: along the first leg, then its end passed, the second.
    state.Update(50, Host(npc));
    EXPECT_EQ(npc->position, Vec3(50, 0, 0));
    EXPECT_EQ(car.direction, Vec3(1, 0, 0));
    state.Update(50, Host(npc));
    state.Update(50, Host(npc));
    EXPECT_EQ(state.carSegment, 1);
    EXPECT_EQ(car.direction, Vec3(0, 1, 0));
    EXPECT_FALSE(car.arrived);
    for (int32_t frame = 0; frame < 3 && !car.arrived; ++frame) {
        state.Update(50, Host(npc));
    }
    EXPECT_TRUE(car.arrived);
    EXPECT_EQ(npc->position, Vec3(100, 100, 0));
    EXPECT_EQ(npc->targetPoint, Vec3());
}

TEST_F(ScriptedStateTest, CarHeadingForAPointArrivesWithinTwoHundred) {
    FakeCar car;
    car.speed = 300;
    gCars[npc] = &car;
    auto node = ScriptedNode(-1, 0, 0, "250;0;900");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    state.Update(33, Host(npc));
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 300.0f);
    EXPECT_FALSE(car.arrived);
    // The height does not count.
    npc->position = Vec3(50, 0, 0);
    state.Update(33, Host(npc));
    EXPECT_TRUE(car.arrived);
}

TEST_F(ScriptedStateTest, CarChasingAnObjectHeadsForItsFootOnTheLineOfTravel) {
    FakeCar car;
    car.routeKind = 1;
    car.speed = 300;
    auto* chased = Add(std::make_unique<CGameObject>(130000), Vec3(400, 300, 0));
    car.routeObject = chased->id;
    gCars[npc] = &car;
    npc->forward = Vec3(2, 0, 0);
    auto node = ScriptedNode(-1, 0, 0, "chase_vehicle");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_EQ(state.routeId, -1);
    EXPECT_EQ(npc->targetPoint, Vec3(400, 0, 0));
    state.Update(33, Host(npc));
    EXPECT_EQ(npc->motion->GetMoveDirection(), Vec3(1, 0, 0));
    EXPECT_FALSE(car.arrived);
}

TEST_F(ScriptedStateTest, ASpeedIndexReadsTheEnemyDataOfTheHostsType) {
    auto node = ScriptedNode(4, 77, 0, "move_to_targetPos");
    CStateNpcScripted state(node.get());
    state.Enter(Host(npc), true);
    EXPECT_FLOAT_EQ(npc->motion->GetSpeed(), 500.0f);
    // A type without a record keeps the node's speed of 0.
    auto* other = Add(std::make_unique<CGameObject>(70013), Vec3());
    other->motion = std::make_unique<CMotionComponent>(other);
    other->motion->SetSpeed(40.0f);
    CStateNpcScripted plain(node.get());
    plain.Enter(Host(other), true);
    EXPECT_FLOAT_EQ(other->motion->GetSpeed(), 0.0f);
}

}  // namespace
