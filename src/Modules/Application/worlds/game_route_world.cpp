/*
 * Backs the street missions' vehicle routes with live game data: settings and way points are read,
 * a road route is planned and converted, node objects are made and linked, and a vehicle is set on
 * its way. Objects travel between the calls as ids and are looked up again on each use, so one
 * that is gone by then gives false or no effect. The planned route stays in mRoute, which
 * PlanRoute fills and RouteListed asks about later.
 */
#include "worlds/game_route_world.h"

#include "city_manager.h"
#include "game_object.h"
#include "kqf/console.h"
#include "motion_component.h"
#include "npc_car.h"
#include "object_manager.h"
#include "path_node.h"
#include "road_network.h"
#include "settings_manager.h"
#include "waypoint.h"

namespace {
constexpr const char* kRouteTable = "RandomQuestConfig";

// Null when there is no object manager or it makes nothing. A null position or facing leaves that
// part of the new object as it was created.
CGameObject* MakeObject(int32_t type, const float* position, const float* facing) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* made = objects != nullptr ? objects->CreateObject(type) : nullptr;
    if (made == nullptr) {
        return nullptr;
    }
    if (position != nullptr) {
        made->MoveTo(Vec3(position[0], position[1], position[2]));
        made->ApplyMovement();
    }
    // A facing of (0, 0) names no direction, so the object keeps its heading. Height is dropped:
    // (0.6, 0.8, 0.5) turns it towards (0.6, 0.8, 0).
    if (facing != nullptr && (facing[0] != 0.0f || facing[1] != 0.0f)) {
        made->FaceDirection(Vec3(facing[0], facing[1], 0.0f), 0);
    }
    return made;
}
}  // namespace

bool CGameQuestRouteWorld::SettingText(const std::string& group, const char* key,
                                       std::string& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr &&
           settings->GetString(group.c_str(), FixedString128(key), value,
                               FixedString128(kRouteTable));
}

bool CGameQuestRouteWorld::SettingInt(const std::string& group, const char* key,
                                      int32_t& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr && settings->GetInt(group.c_str(), FixedString128(key), value,
                                                   FixedString128(kRouteTable));
}

bool CGameQuestRouteWorld::WayPoint(int32_t id, RouteWayPoint& point) {
    const CGameObject* object = FindLiveObject(id);
    // On false the caller's point is left untouched.
    if (object == nullptr) {
        return false;
    }
    point.x = object->position.x;
    point.y = object->position.y;
    point.crossing = object->typeId == quest_routes::kCrossingWayPointType;
    point.laneOffset = 0.0f;
    // A road point keeps its vehicles in the middle of the near lane, as
    // the road planner's nodes do: half the median and half a lane out.
    if (const auto* road = dynamic_cast<const CRoadNode*>(object)) {
        // With a median of 4 and lanes of 3 the offset is 2 + 1.5 = 3.5; an object that is no road
        // node keeps the 0 set above.
        point.laneOffset = road->medianWidth / 2.0f + road->laneWidth / 2.0f;
    }
    return true;
}

// The position's height is not carried over.
PlannedRoadNode ToPlannedRoadNode(const RoadRouteNode& node) {
    PlannedRoadNode out;
    out.x = node.position.x;
    out.y = node.position.y;
    out.crossing = node.crossing;
    out.laneOffset = node.laneOffset;
    out.laneWidth = node.laneWidth;
    return out;
}

std::vector<PlannedRoadNode> CGameQuestRouteWorld::PlanRoute(int32_t startNode, int32_t count) {
    std::vector<PlannedRoadNode> out;
    // Before the city grows its road graph there are no vertices, and so
    // no route.
    CCityManager& city = CCityManager::GetInstance();
    for (const RoadRouteNode& node : mRoute.Plan(city.Vertices(), startNode, count)) {
        out.push_back(ToPlannedRoadNode(node));
    }
    return out;
}

bool CGameQuestRouteWorld::RouteListed() const {
    // A kept list is not enough: its nodes must still be found among the city's present vertices.
    return !mRoute.Empty() && !mRoute.Nodes(CCityManager::GetInstance().Vertices()).empty();
}

int32_t CGameQuestRouteWorld::CreateRouteNode(const RouteNodePlan& node) {
    const float at[3] = {node.x, node.y, node.z};
    const CGameObject* made = MakeObject(quest_routes::kRouteNodeType, at, nullptr);
    // -1 stands for a node that could not be made.
    return made != nullptr ? made->id : -1;
}

bool CGameQuestRouteWorld::VehiclePosition(int32_t id, float& x, float& y, float& z) {
    return FindLiveObjectPosition(id, x, y, z);
}

void CGameQuestRouteWorld::LinkRouteNode(int32_t node, int32_t next) {
    // The cast gives null both for an id without a live object and for an object of another class,
    // so neither is linked.
    if (auto* waypoint = dynamic_cast<CWaypoint*>(FindLiveObject(node))) {
        waypoint->nextId = next;
    }
}

void CGameQuestRouteWorld::StartVehicle(int32_t vehicle, const std::string& quest,
                                        int32_t nextNode, int32_t speed, bool place,
                                        const float* position, const float* facing) {
    CGameObject* object = FindLiveObject(vehicle);
    if (object == nullptr) {
        return;
    }
    // Without the place flag the vehicle stays where it stands, even if a position is given; the
    // facing below applies either way.
    if (place && position != nullptr) {
        object->MoveTo(Vec3(position[0], position[1], position[2]));
        object->ApplyMovement();
    }
    if (facing != nullptr && (facing[0] != 0.0f || facing[1] != 0.0f)) {
        object->FaceDirection(Vec3(facing[0], facing[1], 0.0f), 0);
    }
    // Any motion left over is stopped here; the speed for the drive goes into the car's
    // drivingSpeed further down.
    if (object->motion != nullptr) {
        object->motion->SetSpeed(0.0f);
        object->motion->SetSpeedAndAcceleration(0, 0);
    }
    // It waits, disabled, until the quest switches it on.
    object->active = 0;
    CNpcCar* car = FindNpcCar(vehicle);
    // A vehicle that is no NPC car has by now been placed, turned, stopped and disabled, but gets
    // no route.
    if (car == nullptr) {
        return;
    }
    car->questName = quest;
    car->names[2] = FixedString(quest.c_str());
    car->target = nextNode;
    car->drivingSpeed = speed;
    // StartRoute takes no arguments, so the target and speed are stored in the car before it; the
    // path's size is read for the trace after it.
    car->StartRoute();
    kqf::Console::Println("[random] %s: vehicle %d drives from node %d at %d (%zu points%s)",
                          quest.c_str(), vehicle, nextNode, speed, car->Path().size(),
                          car->loop ? ", a loop" : "");
}

void CGameQuestRouteWorld::SetSecondVehicle(int32_t vehicle, int32_t second, int32_t value) {
    if (CNpcCar* car = FindNpcCar(vehicle)) {
        car->secondVehicle = second;
        car->secondVehicleValue = value;
    }
}

int32_t CGameQuestRouteWorld::CreateEndObject(int32_t type, const float* position,
                                              const float* facing) {
    const CGameObject* made = MakeObject(type, position, facing);
    return made != nullptr ? made->id : -1;
}

CGameQuestRouteWorld& GameQuestRouteWorld() {
    // Built on the first call and shared by every caller, so the planned route and the way points
    // outlast a single mission.
    static CGameQuestRouteWorld world;
    return world;
}
