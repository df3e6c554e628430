// The game's way-point hooks: the scripted movement state walks a real
// way-point NPC and a real enemy over real way-point chains through the
// hooks the game installs.
#include "game_waypoint_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "enemy_objects.h"
#include "object_manager.h"
#include "quest_states.h"
#include "scripted_state.h"
#include "waypoint.h"
#include "waypoint_npc.h"

namespace {

constexpr int32_t kGruntType = 40000;

void Uninstall() {
    SetScriptedRouteHooks({});
    SetGunmanHooks({});
    SetWaypointHost(nullptr);
}

// The scripted movement state walks a real NPC over a real way-point chain:
// the first point's speed takes over, the photo spot makes it wait, and
// released it arrives on the route's last point.
TEST(WaypointNpc, ScriptedStateWalksTheRouteAndWaitsAtThePhotoSpot) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    auto add = [&](int32_t id, const Vec3& at, int32_t next, const char* name, int32_t wait,
                   int32_t speed) {
        auto point = std::make_unique<CWaypoint>(40009);
        point->id = id;
        point->position = at;
        point->nextId = next;
        point->name = name;
        point->infoValue1 = wait;
        point->speedValue = speed;
        manager.RegisterObject(std::move(point));
    };
    add(12, Vec3(100, 0, 0), 13, "-1", 0, 400);
    add(13, Vec3(300, 0, 0), 14, "photograph_up", 1, 400);
    add(14, Vec3(600, 0, 0), -1, "-1", 0, 400);
    auto owned = std::make_unique<CWaypointNpc>(65010);
    owned->id = 77;
    owned->startWaypointId = 12;
    owned->routeFinished = true;
    auto* npc = static_cast<CWaypointNpc*>(manager.RegisterObject(std::move(owned)));

    CStateNpcScripted state(nullptr);
    state.walkerMode = true;
    state.speed = 50.0f;
    state.Enter(*npc, true);
    EXPECT_EQ(state.routeId, 12);
    EXPECT_EQ(npc->routeSpeed, 50);
    EXPECT_FALSE(npc->routeFinished);
    EXPECT_EQ(state.pendingWaypoints, (std::vector<int32_t>{12, 13, 14}));
    ASSERT_GE(state.path.size(), 3u);

    int32_t frames = 0;
    while (!npc->flag4 && frames < 2000) {
        state.Update(33, *npc);
        ++frames;
    }
    ASSERT_TRUE(npc->flag4);
    EXPECT_EQ(npc->routeSpeed, 400);
    EXPECT_LE(npc->GetDistanceTo(*manager.GetObject(13)), CStateNpcScripted::kWaypointReach);
    const Vec3 waitedAt = npc->position;
    state.Update(1000, *npc);
    EXPECT_EQ(npc->position, waitedAt);

    npc->flag4 = false;
    frames = 0;
    while (!npc->routeFinished && frames < 2000) {
        state.Update(33, *npc);
        ++frames;
    }
    EXPECT_TRUE(npc->routeFinished);
    EXPECT_EQ(npc->position, state.path.back());
    Uninstall();
}

// An escaping enemy runs its escape route in behaviour mode 1, keeping the
// mode it had, and is back in mode 0 at the route's end.
TEST(WaypointNpc, ScriptedEscapeRunsTheEnemysEscapeRouteInModeOne) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    auto point = std::make_unique<CWaypoint>(40009);
    point->id = 21;
    point->position = Vec3(0, 200, 0);
    manager.RegisterObject(std::move(point));
    auto owned = std::make_unique<CEnemy>(kGruntType);
    owned->id = 88;
    owned->escapeRouteId = 21;
    owned->behaviourMode = 3;
    auto* enemy = static_cast<CEnemy*>(manager.RegisterObject(std::move(owned)));

    CStateNpcScripted state(nullptr);
    state.escapeMode = true;
    state.speed = 100.0f;
    state.Enter(*enemy, true);
    EXPECT_EQ(state.routeId, 21);
    EXPECT_EQ(enemy->behaviourMode, 1);
    EXPECT_EQ(enemy->previousBehaviourMode, 3);
    int32_t frames = 0;
    while (enemy->behaviourMode == 1 && frames < 1000) {
        state.Update(33, *enemy);
        ++frames;
    }
    EXPECT_EQ(enemy->behaviourMode, 0);
    EXPECT_EQ(enemy->previousBehaviourMode, 1);
    // Done within ten of the route's end, where it stands.
    EXPECT_LE((enemy->position - state.path.back()).getLength(), CStateNpcScripted::kDoneDistance);
    EXPECT_GT(enemy->position.y, 150.0f);
    Uninstall();
}

// The game's host counts a spawned enemy for the quest through the quest
// service and gives an enemy, and only an enemy, its route start.
TEST(GameWaypointHost, GivesEnemiesTheirRouteStart) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    CEnemy enemy(kGruntType);
    CGameObject plain(kGruntType);
    GameWaypointHost().SetRouteStart(enemy, 31);
    GameWaypointHost().SetRouteStart(plain, 31);
    EXPECT_EQ(enemy.routeStartWaypointId, 31);
    // Without the game's services nothing is reached and nothing breaks.
    GameWaypointHost().AddQuestObject("Escort01", 5);
    GameWaypointHost().SetMiniMapMarker(5, 3, "Escort", "", 0);
    GameWaypointHost().RemoveMiniMapMarker(5, 3, "Escort");
    EXPECT_NE(GameWaypointHost().MakeFormation(), nullptr);
    Uninstall();
}

}  // namespace
