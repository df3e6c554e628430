// The game's way-point hooks: the scripted movement state walks a real
// way-point NPC and a real enemy over real way-point chains through the
// hooks the game installs.
#include "worlds/game_waypoint_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enemy_objects.h"
#include "graph_instance.h"
#include "kqtools/navmesh_source.h"
#include "main_character.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "navigation_mesh.h"
#include "navigation_mesh_format.h"
#include "object_services.h"
#include "npc_car.h"
#include "object_manager.h"
#include "quest_states.h"
#include "state_graph.h"
#include "scripted_state.h"
#include "vertix/io/file_system.h"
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

// The graph a spawner gives its enemies, as the build compiles it: each
// enemy walks the route from its own spawn point in behaviour mode 1 and,
// the route walked, turns to its class's own graph; one that the hero comes
// near turns at once.
TEST(GameWaypointHost, SpawnedEnemiesWalkTheRouteFromTheirSpawnPoint) {
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(KQ_DEMO_GRAPH_DIR, false, false);
    MemStream::SetFileSystem(files.get());
    RegisterQuestStates();
    CGameObjectManager manager;
    InstallWaypointHosts();
    auto add = [&](int32_t id, const Vec3& at, int32_t next) {
        auto point = std::make_unique<CWaypoint>(40009);
        point->id = id;
        point->position = at;
        point->nextId = next;
        manager.RegisterObject(std::move(point));
    };
    add(61, Vec3(0, 0, 0), 62);
    add(62, Vec3(0, 400, 0), -1);
    add(63, Vec3(900, 0, 0), 64);
    add(64, Vec3(900, -300, 0), -1);
    auto owned = std::make_unique<CWaypointEnemySpawner>(CWaypointEnemySpawner::kTypeId);
    owned->spawnPoints = {61, 63};
    owned->waves.push_back({0, 2, {{kGruntType, 2}}});
    owned->addToQuest = false;
    auto* spawner = static_cast<CWaypointEnemySpawner*>(manager.RegisterObject(std::move(owned)));
    spawner->active = 1;
    spawner->Update(16);
    ASSERT_EQ(spawner->spawnedIds.size(), 2u);
    std::vector<CEnemy*> enemies;
    for (int32_t id : spawner->spawnedIds) {
        enemies.push_back(dynamic_cast<CEnemy*>(manager.GetObject(id)));
        ASSERT_NE(enemies.back(), nullptr);
        ASSERT_NE(enemies.back()->graph, nullptr);
        EXPECT_EQ(enemies.back()->graph->FileName(), CWaypointEnemySpawner::kEnemyGraph);
    }
    auto node = [](const CEnemy& enemy) {
        const CGraphState* state = enemy.graph->CurrentState();
        return state != nullptr ? state->nodeIndex : -1;
    };
    for (int32_t frame = 0; frame < 3; ++frame) {
        for (CEnemy* enemy : enemies) {
            enemy->UpdateGraph(33);
        }
    }
    for (CEnemy* enemy : enemies) {
        EXPECT_EQ(node(*enemy), 0);
        EXPECT_EQ(enemy->behaviourMode, 1);
    }
    // Each on its own route: north from the first point, south from the
    // other.
    EXPECT_GT(enemies[0]->position.y, 0.0f);
    EXPECT_LT(enemies[1]->position.y, 0.0f);
    EXPECT_EQ(enemies[1]->position.x, 900.0f);
    for (int32_t frame = 0; frame < 200 && node(*enemies[0]) == 0; ++frame) {
        enemies[0]->UpdateGraph(33);
    }
    EXPECT_EQ(node(*enemies[0]), 1);
    EXPECT_EQ(enemies[0]->behaviourMode, 0);
    EXPECT_NEAR(enemies[0]->position.y, 400.0f, CStateNpcScripted::kDoneDistance);
    // The hero within the other's detect range turns it mid-route.
    auto* hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    hero->position = enemies[1]->position + Vec3(100, 0, 0);
    enemies[1]->detectRange = 1500;
    enemies[1]->detectHeight = 400;
    enemies[1]->UpdateGraph(33);
    EXPECT_EQ(node(*enemies[1]), 1);
    EXPECT_GT(enemies[1]->position.y, -300.0f + CStateNpcScripted::kDoneDistance);
    manager.DestroyAllObjects();
    MemStream::SetFileSystem(nullptr);
    ClearStateGraphCache();
    Uninstall();
}

// The static world as the scripted state's rays see it: the ground at z 0
// over the square 0..4000 in x and y (nothing outside it) and, when set, a
// wall across the line x = wallX from the ground up to z 1000.
class CFloorAndWall final : public ICollisionWorld {
public:
    bool RayTest(const Vec3& from, const Vec3& to, int32_t /*group*/, int32_t /*mask*/, Vec3& hit,
                 Vec3& normal) override {
        float best = 2.0f;
        const Vec3 along = to - from;
        if (along.z != 0.0f) {
            const float t = from.z / (from.z - to.z);
            const Vec3 at = from + along * t;
            if (t >= 0.0f && t <= 1.0f && at.x >= 0.0f && at.x <= 4000.0f && at.y >= 0.0f &&
                at.y <= 4000.0f) {
                best = t;
                normal = Vec3(0, 0, 1);
            }
        }
        if (wall && along.x != 0.0f) {
            const float t = (wallX - from.x) / along.x;
            const Vec3 at = from + along * t;
            if (t >= 0.0f && t < best && at.z >= 0.0f && at.z <= 1000.0f) {
                best = t;
                normal = Vec3(along.x > 0.0f ? -1.0f : 1.0f, 0, 0);
            }
        }
        if (best > 1.0f) {
            return false;
        }
        hit = from + along * best;
        return true;
    }
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t group, int32_t mask) override {
        Vec3 hit;
        Vec3 normal;
        return RayTest(from, to, group, mask, hit, normal);
    }

    bool wall = false;
    float wallX = 2000.0f;
};

// A navigation mesh of one tile whose floor covers the same square, built by
// Recast as navmesh_compile builds the city's, in the process's instance.
void LoadFloorMesh() {
    const float x0 = navmesh_format::kOriginX + 50.0f * navmesh_format::kTileWidth;
    const float z0 = navmesh_format::kOriginZ + 50.0f * navmesh_format::kTileHeight;
    kqtools::NavGeometry floor;
    floor.vertices = {x0, 0, z0, x0 + 40, 0, z0, x0 + 40, 0, z0 + 40, x0, 0, z0 + 40};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    kqtools::NavAgent agent;
    agent.cellSize = 1.0f;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kqtools::BuildNavTile(floor, agent, 50, 50, bytes, &error)) << error;
    ASSERT_FALSE(bytes.empty());
    std::vector<CNavTileBuffer> tiles;
    tiles.emplace_back(bytes.size());
    std::memcpy(tiles.back().Data(), bytes.data(), bytes.size());
    ASSERT_TRUE(CNavMesh::GetInstance()->AddTiles(tiles)) << CNavMesh::GetInstance()->LastError();
}

float PlanarGap(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A real enemy sent at the hero over a real navigation mesh: its goal is
// put on the ground; a hero in the air for more than 100 ms is looked for on
// the ground below him, short of a wall in the way, and over no ground
// there is no path; a bound enemy (status 0x10) plans nothing and stands.
TEST(GameScriptedNavigation, AnEnemyPlansToTheGroundUnderItsGoalAndABoundOneStands) {
    CGameObjectManager manager;
    InstallWaypointHosts();
    CFloorAndWall world;
    manager.Services().collision = &world;
    LoadFloorMesh();
    auto* hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    if (hero->motion == nullptr) {
        hero->motion = std::make_unique<CMotionComponent>(hero);
    }
    auto owned = std::make_unique<CEnemy>(kGruntType);
    owned->id = 88;
    owned->position = Vec3(500, 2000, 0);
    auto* enemy = static_cast<CEnemy*>(manager.RegisterObject(std::move(owned)));
    enemy->motion = std::make_unique<CMotionComponent>(enemy);

    struct Case {
        const char* name;
        Vec3 heroAt;
        int32_t heroAirMs;
        bool wall;
        Vec3 target;   // the move target planned for
        bool reached;  // the path ends at the target
    } cases[] = {
        {"hero on the ground", Vec3(3500, 2000, 35), 0, false, Vec3(3500, 2000, 0), true},
        {"hero high up, just landed", Vec3(3500, 2000, 3000), 100, false, Vec3(3500, 2000, 3000),
         false},
        {"hero high up in the air", Vec3(3500, 2000, 3000), 101, false, Vec3(3500, 2000, 0), true},
        {"a wall in the way", Vec3(3500, 2000, 3000), 101, true, Vec3(2000, 2000, 0), true},
        {"no ground below", Vec3(6000, 2000, 3000), 101, false, Vec3(6000, 2000, 3000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hero->position = c.heroAt;
        hero->motion->fallTimeMs = c.heroAirMs;
        world.wall = c.wall;
        enemy->targetPoint = Vec3();
        CStateNpcScripted state(nullptr);
        state.speed = 300.0f;
        state.Enter(*enemy, true);
        EXPECT_EQ(state.routeId, CStateNpcScripted::kNavigationRouteId);
        EXPECT_NEAR(enemy->targetPoint.x, c.target.x, 0.01f);
        EXPECT_NEAR(enemy->targetPoint.y, c.target.y, 0.01f);
        EXPECT_NEAR(enemy->targetPoint.z, c.target.z, 0.01f);
        EXPECT_EQ(enemy->behaviourMode, 1);
        if (c.reached) {
            EXPECT_GE(state.path.size(), 2u);
            if (state.path.size() < 2) {
                continue;
            }
            EXPECT_LT(PlanarGap(state.path.front(), enemy->position), 50.0f);
            EXPECT_LT(PlanarGap(state.path.back(), c.target), 50.0f);
            EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 300.0f);
        } else {
            EXPECT_TRUE(state.path.empty());
            // With no path the move is done at the first frame.
            state.Update(33, *enemy);
            EXPECT_EQ(enemy->behaviourMode, 0);
        }
    }

    // Bound where it stands: no plan, no speed, back to mode 0 keeping the
    // mode it had.
    hero->position = Vec3(3500, 2000, 0);
    hero->motion->fallTimeMs = 0;
    enemy->targetPoint = Vec3();
    enemy->behaviourMode = 3;
    enemy->stateFlags |= enemy_state::kBound;
    CStateNpcScripted held(nullptr);
    held.speed = 300.0f;
    held.Enter(*enemy, true);
    EXPECT_TRUE(held.path.empty());
    EXPECT_EQ(held.routeId, CStateNpcScripted::kNavigationRouteId);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(enemy->behaviourMode, 0);
    EXPECT_EQ(enemy->previousBehaviourMode, 3);
    EXPECT_EQ(enemy->targetPoint, Vec3());
    // Unbound it plans again.
    enemy->stateFlags &= ~enemy_state::kBound;
    CStateNpcScripted freed(nullptr);
    freed.speed = 300.0f;
    freed.Enter(*enemy, true);
    EXPECT_GE(freed.path.size(), 2u);

    CNavMesh::DeleteInstance();
    manager.Services().collision = nullptr;
    Uninstall();
}

}  // namespace
