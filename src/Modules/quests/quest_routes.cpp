/*
 * Turns way points or a planner's route into linked route nodes, sets quest vehicles driving along
 * them, and answers questions about checkpoint order. Each builder reads its settings, computes a
 * plan of positions and next indexes, creates nodes from it and starts the vehicle toward the
 * first one. Plan entries and created ids run in parallel, so dropping or reordering entries in
 * one alone would break the links. The checkpoint functions stand apart: one collects a chain of
 * ids, the others test the resulting list.
 */
#include "quest_routes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kqf/console.h"
#include "quest.h"

namespace {

// (x, y) scaled to length 1; (0, 0) stays.
void Normalise(float& x, float& y) {
    const float length = std::sqrt(x * x + y * y);
    // Two points at the same place give length 0; skipping the division keeps NaN out of the node
    // positions.
    if (length > 0.0f) {
        x /= length;
        y /= length;
    }
}

}  // namespace

std::vector<int32_t> ParseWayPointIds(const std::string& text) {
    std::vector<int32_t> ids;
    size_t start = 0;
    // The bound includes text.size(), so a text ending in "|" yields one last empty token, which
    // reads as 0 and ends the list. Without a trailing "|", start passes the size and the loop
    // stops.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string token = text.substr(start, end - start);
        const long long value = std::strtoll(token.c_str(), nullptr, 10);
        // "12|34|0|56" gives 12 and 34. Text that is not a number also reads as 0, and a value
        // outside 32 bits ends the list instead of being cut down to a wrong id.
        if (value == 0 || value > INT32_MAX || value < INT32_MIN) {
            break;
        }
        ids.push_back(static_cast<int32_t>(value));
        start = end + 1;
    }
    return ids;
}

std::vector<RouteNodePlan> PlanWayPointLoop(const std::vector<RouteWayPoint>& wayPoints) {
    std::vector<RouteNodePlan> nodes;
    nodes.reserve(wayPoints.size());
    for (const RouteWayPoint& point : wayPoints) {
        RouteNodePlan node;
        node.x = point.x;
        node.y = point.y;
        node.z = quest_routes::kWayPointNodeZ;
        node.crossing = point.crossing;
        // The node about to be added will get index nodes.size(), so the previous node can be
        // linked to it beforehand.
        if (!nodes.empty()) {
            nodes.back().next = static_cast<int32_t>(nodes.size());
        }
        nodes.push_back(node);
    }
    if (nodes.empty()) {
        return nodes;
    }
    // Closes the loop; a single node leads to itself.
    nodes.back().next = 0;
    // Each lane offset along the way to the following node, turned a
    // quarter clockwise: the vehicles keep to the right of the loop.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (wayPoints[i].crossing) {
            continue;
        }
        const RouteNodePlan& following = nodes[static_cast<size_t>(nodes[i].next)];
        // The start is the unmoved way point. Only the last node sees a following node that may
        // already be moved, because node 0 was handled first. A single node has direction (0, 0)
        // and stays in place.
        float dx = following.x - wayPoints[i].x;
        float dy = following.y - wayPoints[i].y;
        Normalise(dx, dy);
        // Driving along (1, 0) gives the offset direction (0, -1), so a lane offset of 200 moves
        // the node by -200 in y.
        const float rx = dy;
        const float ry = -dx;
        nodes[i].x += rx * wayPoints[i].laneOffset;
        nodes[i].y += ry * wayPoints[i].laneOffset;
    }
    return nodes;
}

std::vector<RouteNodePlan> PlanRoadRoute(const std::vector<PlannedRoadNode>& planned, float z) {
    std::vector<RouteNodePlan> nodes;
    nodes.reserve(planned.size());
    // Lane and width carry over between iterations: a crossing keeps the lane offset of the last
    // road point, or 200 when the route starts with crossings.
    int32_t lane = 200;
    int32_t width = 0;
    for (size_t i = 0; i < planned.size(); ++i) {
        const PlannedRoadNode& point = planned[i];
        RouteNodePlan node;
        node.x = point.x;
        node.y = point.y;
        node.z = z;
        node.crossing = point.crossing;
        if (point.crossing) {
            // A crossing has no lanes of its own: the next road's width, none
            // when the route ends on it.
            width = i + 1 < planned.size() ? planned[i + 1].laneWidth : 0;
        } else {
            lane = point.laneOffset;
            width = point.laneWidth;
        }
        if (i > 0) {
            nodes.back().next = static_cast<int32_t>(i);
            // Points from this node back to the previous one, against the travel direction, which
            // is why the signs below differ from those in PlanWayPointLoop. Both ends come from
            // the planner's points, so earlier shifts do not add up.
            float dx = planned[i - 1].x - point.x;
            float dy = planned[i - 1].y - point.y;
            Normalise(dx, dy);
            // Offset 200 with width 101 gives 200 + 50 = 250, as the halving is done in integers.
            // The sum is widened to 64 bits so that it cannot overflow.
            const float side = static_cast<float>(int64_t{lane} + width / 2);
            node.x += -dy * side;
            node.y += dx * side;
        }
        nodes.push_back(node);
    }
    return nodes;
}

// On false, ends is left untouched. For last nodes at (0, 0) and (1000, 0) the end is at (1000,
// 0), the back object at (800, 0) and the facing is (1, 0). If both nodes coincide, facing is (0,
// 0) and the two objects share one place.
bool PlanRouteEnds(const std::vector<RouteNodePlan>& route, RouteEnds& ends) {
    if (route.size() < 2) {
        return false;
    }
    const RouteNodePlan& last = route.back();
    const RouteNodePlan& before = route[route.size() - 2];
    float dx = last.x - before.x;
    float dy = last.y - before.y;
    Normalise(dx, dy);
    ends.end[0] = last.x;
    ends.end[1] = last.y;
    ends.end[2] = last.z;
    ends.back[0] = last.x - dx * quest_routes::kEndBackDistance;
    ends.back[1] = last.y - dy * quest_routes::kEndBackDistance;
    ends.back[2] = last.z;
    ends.facing[0] = dx;
    ends.facing[1] = dy;
    return true;
}

std::vector<int32_t> CollectCheckpoints(ICheckpointWorld& world, int32_t first) {
    std::vector<int32_t> checkpoints;
    std::vector<int32_t> visited;
    int32_t id = first;
    int32_t next = 0;
    // A closed chain of next ids would otherwise be followed for ever.
    while (std::find(visited.begin(), visited.end(), id) == visited.end() &&
           world.NextId(id, next)) {
        // Recorded whether or not the object is accepted, since a loop made only of rejected
        // objects must end too.
        visited.push_back(id);
        if (world.AcceptsCheckpoint(id, id)) {
            checkpoints.push_back(id);
        }
        id = next;
    }
    return checkpoints;
}

bool AreAllCheckpointsPassed(ICheckpointWorld& world, const std::vector<int32_t>& checkpoints) {
    return std::all_of(checkpoints.begin(), checkpoints.end(),
                       [&world](int32_t id) { return world.IsPassed(id); });
}

// For the list 4, 7, 9, object 9 needs 4 and 7 passed, while object 4 has nothing before it and
// gives true. The object's own flag is not read.
bool AreEarlierCheckpointsPassed(ICheckpointWorld& world, const std::vector<int32_t>& checkpoints,
                                 int32_t object) {
    const auto at = std::find(checkpoints.begin(), checkpoints.end(), object);
    if (at == checkpoints.end()) {
        return true;
    }
    return std::all_of(checkpoints.begin(), at,
                       [&world](int32_t id) { return world.IsPassed(id); });
}

namespace {

// Makes the planned nodes, links them as planned and records them in the
// quest; the ids in plan order (-1 where a node could not be made).
std::vector<int32_t> MakeRouteNodes(CQuest& quest, IQuestRouteWorld& world,
                                    const std::vector<RouteNodePlan>& plan) {
    std::vector<int32_t> ids;
    ids.reserve(plan.size());
    for (const RouteNodePlan& node : plan) {
        const int32_t id = world.CreateRouteNode(node);
        // A failed node still takes its slot as -1, so that ids[i] stays the id of plan[i].
        ids.push_back(id);
        if (id != -1) {
            quest.AddObject(id);
        }
    }
    // Linking waits until all nodes exist, because a node leads to a later one, and in a loop the
    // last leads back to the first. If the following node failed, -1 is passed as the link.
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].next >= 0 && ids[i] != -1) {
            world.LinkRouteNode(ids[i], ids[static_cast<size_t>(plan[i].next)]);
        }
    }
    return ids;
}

}  // namespace

void SetupWayPointRoute(CQuest& quest, IQuestRouteWorld& world, int32_t vehicle) {
    std::string text;
    int32_t speed = 0;
    // A missing text is only reported. The empty text then gives no ids, so no nodes are made, and
    // the world still receives an empty way-point list.
    if (!world.SettingText(quest.name, "WayPoint", text)) {
        kqf::Console::Println("[quests] %s has no \"WayPoint\": no route", quest.name.c_str());
    }
    world.SettingInt(quest.name, "VehicleVelocity", speed);
    std::vector<int32_t> used;
    std::vector<RouteWayPoint> points;
    for (int32_t id : ParseWayPointIds(text)) {
        RouteWayPoint point;
        // Ids whose object does not exist are dropped, and the loop closes over the remaining
        // points.
        if (world.WayPoint(id, point)) {
            used.push_back(id);
            points.push_back(point);
        }
    }
    const std::vector<RouteNodePlan> plan = PlanWayPointLoop(points);
    const std::vector<int32_t> ids = MakeRouteNodes(quest, world, plan);
    world.SetWayPoints(used);
    float x = 0, y = 0, z = 0;
    // The position itself is not used here; the call only tells whether the vehicle exists. The
    // nodes stay in the quest even when it does not.
    if (ids.empty() || !world.VehiclePosition(vehicle, x, y, z)) {
        return;
    }
    quest.targetId = vehicle;
    // With one node the vehicle faces its own node: no second node is read.
    float facing[2] = {0.0f, 0.0f};
    if (plan.size() >= 2) {
        // Taken from the plan, so the vehicle faces along the shifted nodes it will drive and not
        // along the raw way points.
        facing[0] = plan[1].x - plan[0].x;
        facing[1] = plan[1].y - plan[0].y;
        Normalise(facing[0], facing[1]);
    }
    const float position[3] = {plan[0].x, plan[0].y, plan[0].z};
    world.StartVehicle(vehicle, quest.name, ids[0], speed, true, position, facing);
}

// Settings come from the given group, not from the quest's name as in SetupWayPointRoute. Only the
// first way-point id counts, as the planner's start node; 0 is passed when there is none.
void SetupPlannedRoute(CQuest& quest, IQuestRouteWorld& world, int32_t vehicle,
                       int32_t secondVehicle, const std::string& group) {
    std::string text;
    int32_t count = 0;
    int32_t speed = 0;
    world.SettingText(group, "WayPoint", text);
    world.SettingInt(group, "NodeNumber", count);
    world.SettingInt(group, "VehicleVelocity", speed);
    const std::vector<int32_t> start = ParseWayPointIds(text);
    const int32_t startNode = start.empty() ? 0 : start[0];
    // Two short routes are planned again; the third is taken as it is.
    std::vector<PlannedRoadNode> planned;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            world.ClearPlannedRoute();
        }
        planned = world.PlanRoute(startNode, count);
        // With a count of 10, three nodes are enough and two are too few. A count of 0 accepts
        // even an empty route at once.
        if (static_cast<double>(planned.size()) >= 0.3 * count) {
            break;
        }
    }
    float x = 0, y = 0, z = 0;
    // Read before planning the nodes, because the vehicle's height becomes the z of the whole
    // route.
    const bool first = world.VehiclePosition(vehicle, x, y, z);
    const std::vector<RouteNodePlan> plan = PlanRoadRoute(planned, z);
    const std::vector<int32_t> ids = MakeRouteNodes(quest, world, plan);
    const int32_t next = ids.empty() ? -1 : ids[0];
    if (first) {
        // No position or facing is given because place is false. Without any nodes, the next node
        // is -1.
        world.StartVehicle(vehicle, quest.name, next, speed, false, nullptr, nullptr);
        quest.targetId = vehicle;
        float sx = 0, sy = 0, sz = 0;
        // The second vehicle is started only when the first exists, and toward the same first
        // node.
        if (world.VehiclePosition(secondVehicle, sx, sy, sz)) {
            world.StartVehicle(secondVehicle, quest.name, next, speed, false, nullptr, nullptr);
            world.SetSecondVehicle(vehicle, secondVehicle, quest_routes::kSecondVehicleValue);
        }
    }
    RouteEnds ends;
    // End objects depend on the route alone, so they are made even when the vehicle is missing.
    if (PlanRouteEnds(plan, ends)) {
        for (int32_t type : {quest_routes::kRouteEndType, quest_routes::kRouteEndBackType}) {
            const float* at = type == quest_routes::kRouteEndType ? ends.end : ends.back;
            const int32_t id = world.CreateEndObject(type, at, ends.facing);
            if (id != -1) {
                quest.AddObject(id);
            }
        }
    }
}
