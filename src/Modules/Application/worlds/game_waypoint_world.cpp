/*
 * Connects the way-point and scripted-movement code to the game's objects and services through one
 * host object and two tables of free functions. InstallWaypointHosts hands all three over, and
 * from then on calls arrive through them. The view functions first check that the object is of the
 * kind they serve and return false if it is not. Apart from WaypointView, which fills in values,
 * they hand out addresses of live fields, so whoever holds a view reads and writes the game's own
 * state and must drop it before the object goes away. The gunman functions answer with false or
 * null for objects that are not gun enemies.
 */
#include "worlds/game_waypoint_world.h"

#include <memory>
#include <string>
#include <vector>

#include "action_services.h"
#include "battle_form.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "hud_manager.h"
#include "hud_quest_dialog.h"
#include "navigation_mesh.h"
#include "npc_car.h"
#include "object_services.h"
#include "quest_service.h"
#include "quest_states.h"
#include "scripted_state.h"
#include "waypoint.h"
#include "waypoint_npc.h"

namespace {

// Keeps no state: each method that needs a service looks it up at the moment of the call. The host
// can therefore be installed before the services exist, and a call made while one is missing does
// nothing.
class CGameWaypointHost final : public IWaypointHost {
public:
    void SetMiniMapMarker(int32_t objectId, int32_t kind, const std::string& name,
                          const std::string& quest, int32_t flag) override {
        const ActionServices* services = CGameObject::Services().actions;
        if (services != nullptr && services->miniMap != nullptr) {
            services->miniMap->SetObjectMarker(objectId, kind, name, quest, flag);
        }
    }
    // Removal goes through the panels service while setting a marker goes through miniMap, so each
    // tests its own pointer.
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const std::string& name) override {
        const ActionServices* services = CGameObject::Services().actions;
        if (services != nullptr && services->panels != nullptr) {
            services->panels->RemoveMiniMapMarker(objectId, kind, name);
        }
    }
    void AddQuestObject(const std::string& quest, int32_t objectId) override {
        if (CQuestService* quests = CGameObject::Services().quests) {
            quests->AddQuestObject(quest, objectId);
        }
    }
    std::unique_ptr<IBattleForm> MakeFormation() override {
        return std::make_unique<CBattleForm>();
    }
    // Only enemies carry a route start; for other objects the call is silently ignored.
    void SetRouteStart(CGameObject& object, int32_t waypointId) override {
        if (auto* enemy = dynamic_cast<CEnemy*>(&object)) {
            enemy->routeStartWaypointId = waypointId;
        }
    }
    void ApplyDataProfile(CGameObject& object) override {
        if (auto* enemy = dynamic_cast<CEnemy*>(&object)) {
            enemy->ApplyDataProfile();
        }
    }
};

// Succeeds for way-point NPCs only. On false the view is left as it was, so the caller must test
// the result before following its pointers.
bool WalkerView(CGameObject& object, ScriptedWalkerView& view) {
    auto* npc = dynamic_cast<CWaypointNpc*>(&object);
    if (npc == nullptr) {
        return false;
    }
    view.routeId = &npc->startWaypointId;
    view.walkingSpeed = &npc->routeSpeed;
    view.arrived = &npc->routeFinished;
    view.waiting = &npc->flag4;
    view.animationPending = &npc->flag413;
    view.keepNearHero = &npc->flag5;
    return true;
}

// The route object is itself the first way-point of the path. If it is not a way-point, both
// vectors keep whatever the caller passed in, so a caller that reuses them must empty them first.
void RoutePath(const CGameObject& route, const Vec3& from, std::vector<Vec3>& path,
               std::vector<int32_t>& waypointIds) {
    const auto* start = dynamic_cast<const CWaypoint*>(&route);
    if (start != nullptr) {
        CWaypoint::BuildSmoothPath(*start, path, from, &waypointIds);
    }
}

// The scripted state's held bit is the enemy's bound bit.
static_assert(CStateNpcScripted::kHeldStatus == enemy_state::kBound);

bool EnemyView(CGameObject& object, ScriptedEnemyView& view) {
    auto* enemy = dynamic_cast<CEnemy*>(&object);
    if (enemy == nullptr) {
        return false;
    }
    // The addresses are given by position and must follow the member order of ScriptedEnemyView.
    // Swapping two of the same type would still compile and make the state write the wrong field.
    view = {&enemy->escapeRouteId, &enemy->behaviourMode, &enemy->previousBehaviourMode,
            &enemy->movementMode,  &enemy->stateFlags,    &enemy->airborne,
            &enemy->routeStartWaypointId};
    return true;
}

// The city's navigation mesh, made on first use.
int32_t NavigationPath(const Vec3& from, const Vec3& to, Vec3* points, int32_t maxPoints) {
    CNavMesh* mesh = CNavMesh::GetInstance();
    // Without a mesh the answer is 0 points, and the points array is not written.
    return mesh != nullptr ? mesh->FindPath(from, to, points, maxPoints) : 0;
}

// Writes speed only on success. With no tables, or no record for the type, the caller's value
// stays as it was.
bool IndexedSpeed(int32_t typeId, int32_t index, float& speed) {
    const EnemyDataTables* tables = EnemyDataTables::Instance();
    const EnemyDataRecord* record = tables != nullptr ? tables->FindEnemyData(typeId) : nullptr;
    if (record == nullptr) {
        return false;
    }
    speed = static_cast<float>(record->Speed(index));
    return true;
}

void ChainPoints(const CGameObject& route, std::vector<Vec3>& points) {
    CWaypoint::CollectChainPoints(route, points, -1);
}

bool WaypointView(const CGameObject& object, ScriptedWaypointView& view) {
    const auto* point = dynamic_cast<const CWaypoint*>(&object);
    if (point == nullptr) {
        return false;
    }
    // An unnamed way-point gives the text "-1" instead of an empty string, so a reader of
    // animationName has to compare with that text.
    view.animationName = point->name.empty() ? std::string("-1") : point->name;
    view.dialogueIds = point->names;
    view.waitValue = point->infoValue1;
    view.speedValue = point->SpeedOrDefault();
    return true;
}

// The gun enemies' searches for the retreat, path and flank states.
CGunEnemy* Gunman(CGameObject& object) {
    return dynamic_cast<CGunEnemy*>(&object);
}

bool RetreatPoint(CGameObject& object, Vec3& point) {
    CGunEnemy* gunman = Gunman(object);
    // False covers both an object that is not a gun enemy and a search that found nothing; the
    // caller cannot tell them apart.
    return gunman != nullptr && gunman->FindRetreatPoint(point);
}

// The flank state's goal is the gun enemy's firing point, which is why FlankArrived hands out
// firingPointReached.
bool FlankPoint(CGameObject& object, Vec3& point) {
    CGunEnemy* gunman = Gunman(object);
    return gunman != nullptr && gunman->FindFiringPoint(point);
}

// At most 512 points of the navigation path.
bool PathToTarget(CGameObject& object, std::vector<Vec3>& points) {
    CGunEnemy* gunman = Gunman(object);
    if (gunman == nullptr || !gunman->FindPathToTarget(points)) {
        return false;
    }
    // The cut drops the tail: of 600 points the first 512 remain, so a shortened path ends before
    // the target.
    if (points.size() > 512) {
        points.resize(512);
    }
    return true;
}

// Gives the flag's address, not its value, so the gunman state can both test and reset it on the
// enemy itself.
bool* PathDone(CGameObject& object) {
    CGunEnemy* gunman = Gunman(object);
    return gunman != nullptr ? &gunman->pathFinished : nullptr;
}

bool* FlankArrived(CGameObject& object) {
    CGunEnemy* gunman = Gunman(object);
    return gunman != nullptr ? &gunman->firingPointReached : nullptr;
}

void SetBehaviourMode(CGameObject& object, int32_t mode) {
    if (auto* enemy = dynamic_cast<CEnemy*>(&object)) {
        // The old mode has to be saved before it is overwritten. Setting the same mode twice loses
        // the earlier one: from 3, two calls with 5 leave both fields at 5.
        enemy->previousBehaviourMode = enemy->behaviourMode;
        enemy->behaviourMode = mode;
    }
}

// A way-point's lines go to the quest dialogue (HUD widget 18).
void WaypointLines(const std::string& section, const std::vector<std::string>& ids) {
    const CHudManager* hud = CHudManager::GetInstance();
    // The cast gives null when widget 18 is absent or of another type, so one test below covers
    // these cases and a missing HUD.
    auto* dialogue = hud != nullptr ? dynamic_cast<CHudQuestDialog*>(hud->GetWidget(18)) : nullptr;
    if (dialogue == nullptr) {
        return;
    }
    for (const std::string& id : ids) {
        dialogue->AddScriptedLine(section.c_str(), id.c_str(), CStateNpcScripted::kLineShowMs,
                                  CStateNpcScripted::kLinePauseMs);
    }
    // Started once, after all lines are queued. An empty id list still reaches this call.
    dialogue->StartScripted();
}

bool HeroView(CGameObject& object, ScriptedHeroView& view) {
    if (!object.IsPlayer()) {
        return false;
    }
    // The addresses come from the shared record of GameHeroScriptedMoves, not from the object
    // passed in, which serves only to check that it is the player.
    HeroScriptedMoves& moves = GameHeroScriptedMoves();
    view.arrived = &moves.arrived;
    view.treasureBoxId = &moves.treasureBoxId;
    return true;
}

// More than a view: a successful call also takes the car away from its own route driving, so it
// must not be used just to look at a car. Nothing here hands the driving back.
bool CarView(CGameObject& object, ScriptedCarView& view) {
    auto* car = dynamic_cast<CNpcCar*>(&object);
    if (car == nullptr) {
        return false;
    }
    // Filled by position, so the order must match the members of ScriptedCarView.
    view = {&car->routeKind, &car->target, &car->drivingSpeed, &car->direction, &car->arrived};
    // The state moves it from now on: its own route driving holds.
    car->stateDriven = true;
    return true;
}

}  // namespace

HeroScriptedMoves& GameHeroScriptedMoves() {
    // A function-local static, built on the first call and kept until the program ends. That
    // lifetime lets HeroView give out addresses of its members.
    static HeroScriptedMoves moves;
    return moves;
}

IWaypointHost& GameWaypointHost() {
    // Static for the same reason: InstallWaypointHosts passes on its address, which has to stay
    // valid after that function returns.
    static CGameWaypointHost host;
    return host;
}

void InstallWaypointHosts() {
    SetWaypointHost(&GameWaypointHost());
    ScriptedRouteHooks hooks;
    hooks.chainPoints = ChainPoints;
    hooks.enemy = EnemyView;
    hooks.indexedSpeed = IndexedSpeed;
    hooks.car = CarView;
    hooks.walker = WalkerView;
    hooks.routePath = RoutePath;
    hooks.waypoint = WaypointView;
    hooks.waypointLines = WaypointLines;
    hooks.hero = HeroView;
    hooks.navigationPath = NavigationPath;
    SetScriptedRouteHooks(hooks);
    GunmanHooks gunman;
    gunman.retreatPoint = RetreatPoint;
    gunman.flankPoint = FlankPoint;
    gunman.pathToTarget = PathToTarget;
    gunman.pathDone = PathDone;
    gunman.flankArrived = FlankArrived;
    // Unlike the other gunman hooks, this one accepts any CEnemy, not just gun enemies.
    gunman.setBehaviourMode = SetBehaviourMode;
    SetGunmanHooks(gunman);
}
