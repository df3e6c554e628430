// The game's way-point hooks: the scripted movement state walks a real
// way-point NPC and a real enemy over real way-point chains through the
// hooks the game installs.
#include "game_waypoint_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "enemy_objects.h"
#include "main_character.h"
#include "npc_car.h"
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

// The hero's scripted moves keep their fields beside the hero: a move to
// the remembered treasure box heads 60 short of it, and a finished move
// flags the hero arrived, and only the hero.
TEST(GameHeroScriptedMoves, TheHeroHeadsForItsTreasureBoxAndIsFlaggedOnArrival) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    auto* hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    hero->position = Vec3(0, 300, 0);
    auto box = std::make_unique<CGameObject>(70012);
    box->id = 41;
    box->position = Vec3(0, 100, 0);
    manager.RegisterObject(std::move(box));
    HeroScriptedMoves& moves = GameHeroScriptedMoves();
    moves = HeroScriptedMoves{};
    moves.treasureBoxId = 41;

    CStateNpcScripted toBox(nullptr);
    toBox.treasureMode = true;
    toBox.Enter(*hero, true);
    EXPECT_EQ(toBox.targetPosition, Vec3(0, 160, 0));
    EXPECT_FALSE(moves.arrived);

    CStateNpcScripted there(nullptr);
    there.targetPosition = Vec3(0, 303, 0);
    hero->targetPoint = Vec3(0, 303, 0);
    there.Enter(*hero, true);
    there.Update(33, *hero);
    EXPECT_TRUE(moves.arrived);
    // Another object's finished move leaves the hero's flag alone.
    moves.arrived = false;
    CGameObject* walker = manager.GetObject(41);
    walker->targetPoint = Vec3(0, 103, 0);
    CStateNpcScripted other(nullptr);
    other.targetPosition = Vec3(0, 103, 0);
    other.Enter(*walker, true);
    other.Update(33, *walker);
    EXPECT_FALSE(moves.arrived);
    moves = HeroScriptedMoves{};
    Uninstall();
}

// A quest car driving its route nodes holds its own driving while the
// scripted movement state moves it, and takes it up again once the state
// no longer does: the two never move it in the same frame.
TEST(GameQuestCar, ItsRouteDrivingHoldsWhileTheScriptedStateMovesIt) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    for (int32_t id : {51, 52}) {
        auto point = std::make_unique<CWaypoint>(40009);
        point->id = id;
        point->position = Vec3(id == 51 ? 0.0f : 5000.0f, 0, 0);
        point->nextId = id == 51 ? 52 : -1;
        manager.RegisterObject(std::move(point));
    }
    auto made = std::make_unique<CNpcCar>(130016);
    made->id = 90;
    auto* car = static_cast<CNpcCar*>(manager.RegisterObject(std::move(made)));
    car->target = 51;
    car->drivingSpeed = 500;
    car->StartRoute();
    car->SetVisible(true);
    car->active = 1;
    car->Update(100);
    car->Update(100);
    const int32_t driven = car->segmentDistance;
    EXPECT_GT(driven, 0);

    CStateNpcScripted state(nullptr);
    state.chaseVehicleMode = true;
    state.Enter(*car, true);
    state.Update(33, *car);
    car->Update(100);
    EXPECT_EQ(car->segmentDistance, driven);
    // The state left the car: it drives on.
    car->Update(100);
    EXPECT_GT(car->segmentDistance, driven);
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
