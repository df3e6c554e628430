// The road planner quest vehicles are routed with: the shortest way (fewest
// links) over the road graph from a start vertex, and the route list the
// city keeps of the route planned last. The list holds vertex ids, not
// vertices, so a road graph freed while a route is listed leaves ids that
// simply no longer resolve. No random draws: a plan repeats run to run.
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "road_graph.h"

// A planned node as the quest route builder reads it: a road point with its
// lane offset and width, or a crossing.
struct RoadRouteNode {
    Vec3 position;
    bool crossing = false;
    int32_t laneOffset = 200;
    int32_t laneWidth = 0;
};

using RoadVertexList = std::list<std::unique_ptr<RoadVertex>>;

// The vertex ids of a shortest way from `start` to `target`, both included;
// empty when either id names no vertex or the target cannot be reached.
// Among equally short ways the one through earlier-listed links wins.
std::vector<int32_t> ShortestRoadPath(const RoadVertexList& vertices, int32_t start,
                                      int32_t target);

// A route of `count` vertices from `start`: the shortest way to the first
// vertex found `count` - 1 links away. When no vertex is that far, the way
// to the farthest one (a shorter route, which the builder may retry or keep).
// Empty for a start that names no vertex or a count below 1.
std::vector<int32_t> PlanRoadRouteIds(const RoadVertexList& vertices, int32_t start,
                                      int32_t count);

// A road point's lane offset (the centre of the first lane beside the
// median) and width, in whole units as the route builder takes them.
RoadRouteNode MakeRoadRouteNode(const RoadVertex& vertex);

// The city's route list: the route planned last.
class CPlannedRoadRoute {
public:
    // Plans and lists a route (replacing the one listed); returns its nodes.
    std::vector<RoadRouteNode> Plan(const RoadVertexList& vertices, int32_t start, int32_t count);
    void Clear() { mIds.clear(); }
    bool Empty() const { return mIds.empty(); }
    const std::vector<int32_t>& Ids() const { return mIds; }
    // The listed route's nodes over the graph as it is now; ids whose vertex
    // is gone are skipped.
    std::vector<RoadRouteNode> Nodes(const RoadVertexList& vertices) const;

private:
    std::vector<int32_t> mIds;
};
