// The routes quest vehicles drive: a closed loop of route nodes (type 40009)
// over way points named in the settings, or a route the city's road planner
// lays from a start node, with its end objects. The geometry is worked out
// first as a plan (tested on its own); the builders then make the nodes and
// start the vehicles through the route world the game installs.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQuest;

// One node of a route plan: where it stands, whether it is a crossing, and
// the index of the node it leads to (-1 for none).
struct RouteNodePlan {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool crossing = false;
    int32_t next = -1;
};

// A way point as the loop builder reads it.
struct RouteWayPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool crossing = false;  // a way point of type 30001
    float laneOffset = 0.0f;
};

// A node of the road planner's route: a road point with its lane offset and
// width, or a crossing.
struct PlannedRoadNode {
    float x = 0.0f;
    float y = 0.0f;
    bool crossing = false;
    int32_t laneOffset = 200;
    int32_t laneWidth = 0;
};

namespace quest_routes {
constexpr int32_t kRouteNodeType = 40009;
constexpr int32_t kCrossingWayPointType = 30001;
constexpr int32_t kRouteEndType = 130021;
constexpr int32_t kRouteEndBackType = 130024;
constexpr float kWayPointNodeZ = 501.0f;
constexpr float kEndBackDistance = 200.0f;
constexpr int32_t kSecondVehicleValue = 700;
}  // namespace quest_routes

// The way-point ids of a "WayPoint" text: decimal tokens split at "|", the
// first token that reads as 0 ending the list.
std::vector<int32_t> ParseWayPointIds(const std::string& text);

// The closed loop over the way points in order: each node at its way point
// (z 501), a non-crossing node moved by its lane offset to the right of the
// way to the following node; crossings stay.
std::vector<RouteNodePlan> PlanWayPointLoop(const std::vector<RouteWayPoint>& wayPoints);

// The planned route's nodes at the vehicle's height: from the second node
// on each is moved sideways by L + W / 2 (the lane offset and width of the
// last road point; a crossing takes the width of the node after it, 0 when
// it is the last), to the right of the direction of travel.
std::vector<RouteNodePlan> PlanRoadRoute(const std::vector<PlannedRoadNode>& nodes, float z);

// The two end objects of a route of at least two nodes: the end at the last
// node and the one 200 back toward the second-last, both facing along the
// last segment. False (nothing placed) for a shorter route.
struct RouteEnds {
    float end[3] = {0, 0, 0};
    float back[3] = {0, 0, 0};
    float facing[2] = {0, 0};
};
bool PlanRouteEnds(const std::vector<RouteNodePlan>& route, RouteEnds& ends);

// What the builders ask of the game: the settings, way points, the road
// planner, route nodes, vehicles and end objects. Defaults do nothing.
class IQuestRouteWorld {
public:
    virtual ~IQuestRouteWorld() = default;
    // "RandomQuestConfig" values of a group; false when missing.
    virtual bool SettingText(const std::string& /*group*/, const char* /*key*/,
                             std::string& /*value*/) {
        return false;
    }
    virtual bool SettingInt(const std::string& /*group*/, const char* /*key*/, int32_t& /*value*/) {
        return false;
    }
    // False when the way point's object does not exist.
    virtual bool WayPoint(int32_t /*id*/, RouteWayPoint& /*point*/) { return false; }
    virtual std::vector<PlannedRoadNode> PlanRoute(int32_t /*startNode*/, int32_t /*count*/) {
        return {};
    }
    virtual void ClearPlannedRoute() {}
    virtual void SetWayPoints(const std::vector<int32_t>& /*ids*/) {}
    // A route node; -1 when it could not be made.
    virtual int32_t CreateRouteNode(const RouteNodePlan& /*node*/) { return -1; }
    virtual void LinkRouteNode(int32_t /*node*/, int32_t /*next*/) {}
    // The vehicle's position; false when it does not exist.
    virtual bool VehiclePosition(int32_t /*id*/, float& /*x*/, float& /*y*/, float& /*z*/) {
        return false;
    }
    // Places (when `place`) and faces the vehicle, gives it the quest's name,
    // its next node and speed, starts it driving with its motion reset, and
    // leaves it disabled without the mission-object flag.
    virtual void StartVehicle(int32_t /*vehicle*/, const std::string& /*quest*/,
                              int32_t /*nextNode*/, int32_t /*speed*/, bool /*place*/,
                              const float* /*position*/, const float* /*facing*/) {}
    virtual void SetSecondVehicle(int32_t /*vehicle*/, int32_t /*second*/, int32_t /*value*/) {}
    // An end object, disabled, without the mission-object flag; -1 none.
    virtual int32_t CreateEndObject(int32_t /*type*/, const float* /*position*/,
                                    const float* /*facing*/) {
        return -1;
    }
};

// A quest's checkpoints: the objects along a chain of next ids that accept
// the checkpoint test, and their passed flags.
class ICheckpointWorld {
public:
    virtual ~ICheckpointWorld() = default;
    // False when the id has no object; else its next id.
    virtual bool NextId(int32_t /*id*/, int32_t& /*next*/) { return false; }
    virtual bool AcceptsCheckpoint(int32_t /*id*/, int32_t /*current*/) { return false; }
    virtual bool IsPassed(int32_t /*id*/) { return false; }
};
// From the first object along the next ids until an id has no object; a
// chain that comes back to an object already listed ends there.
std::vector<int32_t> CollectCheckpoints(ICheckpointWorld& world, int32_t first);
// Every listed checkpoint passed (true for none).
bool AreAllCheckpointsPassed(ICheckpointWorld& world, const std::vector<int32_t>& checkpoints);
// True for an object not listed, else when every checkpoint before it is
// passed.
bool AreEarlierCheckpointsPassed(ICheckpointWorld& world, const std::vector<int32_t>& checkpoints,
                                 int32_t object);

// The builders (behaviour-graph actions of a quest). They record every node
// and end object in the quest and make the vehicle its target.
void SetupWayPointRoute(CQuest& quest, IQuestRouteWorld& world, int32_t vehicle);
void SetupPlannedRoute(CQuest& quest, IQuestRouteWorld& world, int32_t vehicle,
                       int32_t secondVehicle, const std::string& group);
