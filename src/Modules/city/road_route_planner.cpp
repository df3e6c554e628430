/*
 * Finds routes over the road graph with one breadth-first search. The search leaves a parent and a
 * depth for each vertex it reaches; a path to a given target, or to the farthest vertex within a
 * bound, is then read back along the parents. Callers pass ids and get ids back, and the route
 * list resolves them against the vertex list again whenever nodes are asked for.
 */
#include "road_route_planner.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "road_network.h"

namespace {

// A linear scan that skips empty entries; should two vertices share an id, the earlier one in the
// list is found.
const RoadVertex* FindById(const RoadVertexList& vertices, int32_t id) {
    for (const auto& vertex : vertices) {
        if (vertex && vertex->id == id) {
            return vertex.get();
        }
    }
    return nullptr;
}

// What a breadth-first search from a start reached: each vertex's parent
// and link count.
struct Search {
    // Also serves as the visited set. The start's null parent is what ends the walk in WayTo.
    std::unordered_map<const RoadVertex*, const RoadVertex*> parent;
    std::unordered_map<const RoadVertex*, int32_t> depth;
    std::vector<const RoadVertex*> order;  // reached vertices, nearest first
};

// Stops once `stopAt` is taken from the queue (null: never), and does not
// go past `maxDepth` links (negative: no bound).
Search BreadthFirst(const RoadVertexList& vertices, const RoadVertex* start,
                    const RoadVertex* stopAt, int32_t maxDepth) {
    // Only links to vertices the list still owns are followed.
    std::unordered_map<const RoadVertex*, bool> owned;
    for (const auto& vertex : vertices) {
        owned[vertex.get()] = true;
    }
    Search search;
    search.parent[start] = nullptr;
    search.depth[start] = 0;
    search.order.push_back(start);
    std::deque<const RoadVertex*> queue{start};
    while (!queue.empty()) {
        const RoadVertex* at = queue.front();
        queue.pop_front();
        if (at == stopAt) {
            break;
        }
        const int32_t d = search.depth[at];
        // With maxDepth 2, vertices two links away are recorded in `order` but their own
        // neighbours are not looked at.
        if (maxDepth >= 0 && d >= maxDepth) {
            continue;
        }
        for (const RoadVertex* next : at->neighbours) {
            if (next == nullptr || owned.find(next) == owned.end() ||
                search.parent.find(next) != search.parent.end()) {
                continue;
            }
            // Set when the vertex is queued, not when it is taken out, so a second equally short
            // way cannot replace the first or queue it twice.
            search.parent[next] = at;
            search.depth[next] = d + 1;
            search.order.push_back(next);
            queue.push_back(next);
        }
    }
    return search;
}

// `target` must have been reached by the search, as `at` throws for a vertex without a parent
// entry. The ids are collected from the target back to the start, hence the reversal.
std::vector<int32_t> WayTo(const Search& search, const RoadVertex* target) {
    std::vector<int32_t> ids;
    for (const RoadVertex* at = target; at != nullptr; at = search.parent.at(at)) {
        ids.push_back(at->id);
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::vector<int32_t> ShortestRoadPath(const RoadVertexList& vertices, int32_t start,
                                      int32_t target) {
    const RoadVertex* from = FindById(vertices, start);
    const RoadVertex* to = FindById(vertices, target);
    if (from == nullptr || to == nullptr) {
        return {};
    }
    const Search search = BreadthFirst(vertices, from, to, -1);
    if (search.parent.find(to) == search.parent.end()) {
        return {};
    }
    return WayTo(search, to);
}

std::vector<int32_t> PlanRoadRouteIds(const RoadVertexList& vertices, int32_t start,
                                      int32_t count) {
    const RoadVertex* from = FindById(vertices, start);
    if (from == nullptr || count < 1) {
        return {};
    }
    const Search search = BreadthFirst(vertices, from, nullptr, count - 1);
    // The order is nearest first: the first vertex of the greatest depth
    // reached is the one found first that far.
    const RoadVertex* farthest = from;
    int32_t best = 0;
    for (const RoadVertex* vertex : search.order) {
        const int32_t d = search.depth.at(vertex);
        // Strictly greater, so among equals the first wins: depths 0, 1, 1, 2, 2 pick the fourth
        // vertex. A start without links stays the farthest itself.
        if (d > best) {
            best = d;
            farthest = vertex;
        }
    }
    return WayTo(search, farthest);
}

// A crossing, or a vertex without a road node, keeps the default offset and width. Otherwise
// fractions are cut off: median 100 and lane 125 give 50 + 62.5, stored as 112.
RoadRouteNode MakeRoadRouteNode(const RoadVertex& vertex) {
    RoadRouteNode node;
    node.position = vertex.position;
    if (vertex.IsJunction()) {
        node.crossing = true;
        return node;
    }
    if (vertex.roadNode != nullptr) {
        const CRoadNode& road = *vertex.roadNode;
        node.laneWidth = static_cast<int32_t>(road.laneWidth);
        node.laneOffset = static_cast<int32_t>(road.medianWidth / 2.0f + road.laneWidth / 2.0f);
    }
    return node;
}

std::vector<RoadRouteNode> CPlannedRoadRoute::Plan(const RoadVertexList& vertices, int32_t start,
                                                   int32_t count) {
    // A failed plan also replaces the list, leaving it empty rather than keeping the previous
    // route.
    mIds = PlanRoadRouteIds(vertices, start, count);
    return Nodes(vertices);
}

std::vector<RoadRouteNode> CPlannedRoadRoute::Nodes(const RoadVertexList& vertices) const {
    std::vector<RoadRouteNode> nodes;
    for (int32_t id : mIds) {
        if (const RoadVertex* vertex = FindById(vertices, id)) {
            nodes.push_back(MakeRoadRouteNode(*vertex));
        }
    }
    return nodes;
}
