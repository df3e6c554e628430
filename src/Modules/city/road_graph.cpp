/*
 * Turns the registered crossings and the road nodes reachable from them into a directed graph, and
 * answers the driving part's questions about where to go next. BuildRoadGraph drops the old graph,
 * lets LinkVertex walk outward from each crossing, and snaps heights once the links exist.
 * ChooseNext treats a crossing as part of one move: it asks the crossing's vertex to class the
 * exits for the lane and draws among what is left. The vertices live in mVertices, while neighbour
 * lists, road objects and the scripted route hold plain pointers to them, so FreeVertices has to
 * cut those links before the vertices go.
 */
#include "road_graph.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "city_manager.h"
#include "object_services.h"

namespace {

// An absolute height where the ray ends, not a distance below the vertex.
constexpr float kGroundRayBottom = -1000.0f;
constexpr int32_t kGroundRayGroup = 1;
constexpr int32_t kGroundRayMask = 55;

// One shared bit is enough, and a mask of 0 meets nothing. With the default kindMask of 1, mask 3
// passes and mask 2 does not.
bool masksMeet(const RoadVertex* vertex, int32_t mask) {
    return (vertex->kindMask & mask) != 0;
}

// The linked road node that traffic coming through `node` must not take.
const CRoadNode* barredOf(const CRoadNode* node) {
    // The associated object may be of another kind; the cast then gives null and no road is
    // barred.
    return node != nullptr ? dynamic_cast<const CRoadNode*>(node->associated) : nullptr;
}

}  // namespace

// The shift drops an odd lane: a two-way node of 3 lanes has 1 per direction, and one of a single
// lane has 0.
int32_t DirectionLanes(const CRoadNode& node) {
    return node.twoWay ? node.laneCount >> 1 : node.laneCount;
}

// --- Vertex queries ---

bool RoadVertex::HasNeighbour(const RoadVertex* vertex) const {
    return std::find(neighbours.begin(), neighbours.end(), vertex) != neighbours.end();
}

RoadVertex* RoadVertex::FindNeighbour(const RoadVertex* vertex) const {
    const auto it = std::find(neighbours.begin(), neighbours.end(), vertex);
    return it != neighbours.end() ? *it : nullptr;
}

// On a road node this is the first link that does not lead back, so list order decides at a fork.
// On a crossing only an arm of turn class 2 counts, which needs a known entry road: with `from`
// null the result there is null. A crossing with just two arms classes both as straight, so a bend
// is followed too.
RoadVertex* RoadVertex::NextStraight(const RoadVertex* from) const {
    for (RoadVertex* next : neighbours) {
        if (next == nullptr || next == from) {
            continue;
        }
        if (junction == nullptr) {
            return next;
        }
        int32_t exits = 0;
        if (from != nullptr && from->roadNode != nullptr && next->roadNode != nullptr &&
            junction->GetTurnKind(from->roadNode, next->roadNode, exits) == 2) {
            return next;
        }
    }
    return nullptr;
}

RoadVertex* RoadVertex::FindJunctionNeighbour(const RoadVertex* avoid) const {
    for (RoadVertex* next : neighbours) {
        if (next == nullptr || !next->IsJunction()) {
            continue;
        }
        if (avoid == nullptr || !next->HasNeighbour(avoid)) {
            return next;
        }
    }
    return nullptr;
}

// Each permitted continuation is one option of the draw, so a crossing weighs as much as it has
// allowed exits: one plain road link and a crossing with two exits make three options. For a
// crossing the result is the road vertex beyond it, and the crossing itself is reported through
// `out`. Null means that nothing was permitted.
RoadVertex* RoadVertex::ChooseNext(const RoadVertex* previous, int32_t mask, int32_t lane,
                                   RouteChoice* out) const {
    // Without a previous vertex neither the mask nor the barred road is tested, and the result may
    // be a crossing's vertex.
    if (previous == nullptr) {
        if (neighbours.empty()) {
            return nullptr;
        }
        auto it = neighbours.begin();
        std::advance(it, RandomBelow(static_cast<int32_t>(neighbours.size())));
        return *it;
    }
    const CRoadNode* barred = barredOf(roadNode);
    std::vector<RouteChoice> options;
    for (RoadVertex* next : neighbours) {
        if (next == nullptr || next == previous || !masksMeet(next, mask)) {
            continue;
        }
        if (!next->IsJunction()) {
            if (next->roadNode != barred) {
                options.push_back({next, kTurnAlongRoad, nullptr});
            }
            continue;
        }
        // The drive does not run back through the crossing it came from.
        if (next->neighbours.empty() || next->HasNeighbour(previous) ||
            previous->HasNeighbour(next)) {
            continue;
        }
        std::vector<RoadVertex*> candidates;
        for (RoadVertex* exit : next->neighbours) {
            if (exit == nullptr || exit == this || !masksMeet(exit, mask) ||
                exit->roadNode == nullptr || exit->roadNode == barred) {
                continue;
            }
            // A one-way road is entered only in its own direction.
            if (!exit->roadNode->twoWay && exit->HasNeighbour(next)) {
                // Links are directed, so a one-way road whose vertex links to this crossing runs
                // into it and would be driven backwards.
                continue;
            }
            candidates.push_back(exit);
        }
        std::vector<JunctionExit> exits;
        // This vertex is the entry arm. If it has no road node, the crossing offers no exits.
        next->ClassifyJunctionExits(candidates, exits, this, lane);
        for (const JunctionExit& exit : exits) {
            options.push_back({exit.vertex, exit.turn, next});
        }
    }
    if (options.empty()) {
        return nullptr;
    }
    const RouteChoice& pick =
        options[static_cast<size_t>(RandomBelow(static_cast<int32_t>(options.size())))];
    if (out != nullptr) {
        *out = pick;
    }
    return pick.vertex;
}

// Exits are appended to `out`, which is not cleared. Straight on is open to each lane, class 1 to
// lane 0 and class 3 to the last lane of the direction. On a two-way road of 4 lanes with all
// three exits, lane 0 gets classes 2 and 1, and lane 1 gets class 2 and, if the crossing has room,
// class 3.
void RoadVertex::ClassifyJunctionExits(const std::vector<RoadVertex*>& candidates,
                                       std::vector<JunctionExit>& out, const RoadVertex* entry,
                                       int32_t lane) const {
    if (junction == nullptr || entry == nullptr || entry->roadNode == nullptr) {
        return;
    }
    // Indexed by turn class itself; slot 0 stays empty.
    std::array<RoadVertex*, 4> slots{};
    std::vector<RoadVertex*> unclassed;
    int32_t classed = 0;
    for (RoadVertex* candidate : candidates) {
        int32_t exits = 0;
        const int32_t turn =
            candidate != nullptr && candidate->roadNode != nullptr
                ? junction->GetTurnKind(entry->roadNode, candidate->roadNode, exits)
                : -1;
        if (turn >= 1 && turn <= 3) {
            slots[static_cast<size_t>(turn)] = candidate;
            ++classed;
        } else {
            unclassed.push_back(candidate);
        }
    }
    const int32_t lanes = DirectionLanes(*entry->roadNode);
    if (slots[2] != nullptr) {
        out.push_back({slots[2], 2});
    }
    // With no way straight on, class 1 opens to the other lanes as well, so they are not left
    // without an exit.
    if (slots[1] != nullptr && (lane == 0 || slots[2] == nullptr)) {
        out.push_back({slots[1], 1});
    }
    if (slots[3] != nullptr && (classed == 1 || lane == lanes - 1)) {
        // Turning across depends on how many registered vehicles already do so here. If it is the
        // sole classed exit, the branch below grants it regardless, so that traffic is not stuck.
        if (VehicleFullAI() && junction->CanTurnAcross()) {
            out.push_back({slots[3], 3});
        } else if (slots[1] == nullptr && slots[2] == nullptr) {
            out.push_back({slots[3], 3});
        }
    }
    for (RoadVertex* candidate : unclassed) {
        out.push_back({candidate, -1});
    }
}

// Points are appended from the side `perp` points to over to the other. With n = 4, w = 2 and a
// median of 3, base is 7.5 and the lanes lie at 7.5, 3.5, -3.5 and -7.5 along `perp`.
void RoadVertex::GetLanePoints(const Vec3& from, const Vec3& to, int32_t n,
                               std::vector<Vec3>& points, Vec3& direction, float w) const {
    Vec3 perp(from.y - to.y, to.x - from.x, 0.0f);
    const double length =
        std::sqrt(static_cast<double>(perp.x) * perp.x + static_cast<double>(perp.y) * perp.y);
    // If `from` and `to` coincide in the plane, `perp` stays zero and the points all fall on the
    // vertex position.
    if (length > 0.0) {
        perp.x = static_cast<float>(perp.x / length);
        perp.y = static_cast<float>(perp.y / length);
    }
    // Written before the lane count is tested, so a caller gets it even when n is 0.
    direction = perp;
    if (n <= 0) {
        return;
    }
    const float e = roadNode != nullptr ? roadNode->medianWidth : 0.0f;
    const float base = e / 2.0f + static_cast<float>(n - 1) * w;
    const Vec3 p0(position.x + base * perp.x, position.y + base * perp.y, position.z);
    const int32_t h = n / 2;
    for (int32_t k = 0; k < n; ++k) {
        float along = 2.0f * w * static_cast<float>(k);
        // Lanes of the second half lie beyond the median.
        if (k >= h) {
            along += e;
        }
        points.emplace_back(p0.x - along * perp.x, p0.y - along * perp.y, position.z);
    }
}

// --- Building the graph ---

RoadVertex* CCityManager::AddVertex(CRoadNode* node, CRoadCrossing* junction) {
    auto vertex = std::make_unique<RoadVertex>();
    vertex->roadNode = node;
    vertex->junction = junction;
    const CGameObject* object = node != nullptr ? static_cast<const CGameObject*>(node) : junction;
    if (object != nullptr) {
        vertex->id = object->id;
        vertex->position = object->position;
    }
    // Each vertex is its own allocation, so pointers to it stay valid while mVertices grows during
    // the walk.
    mVertices.push_back(std::move(vertex));
    return mVertices.back().get();
}

RoadVertex* CCityManager::FindVertexByRoadNode(const CRoadNode* node) const {
    // A crossing's vertex has a null road node, so a null argument would otherwise match the first
    // crossing.
    if (node == nullptr) {
        return nullptr;
    }
    for (const auto& vertex : mVertices) {
        if (vertex->roadNode == node) {
            return vertex.get();
        }
    }
    return nullptr;
}

RoadVertex* CCityManager::FindVertexByJunction(const CRoadCrossing* junction) const {
    if (junction == nullptr) {
        return nullptr;
    }
    for (const auto& vertex : mVertices) {
        if (vertex->junction == junction) {
            return vertex.get();
        }
    }
    return nullptr;
}

// Road nodes and crossings are searched alike, in the order they were added; a caller that needs a
// crossing has to test IsJunction.
RoadVertex* CCityManager::FindVertexById(int32_t id) const {
    for (const auto& vertex : mVertices) {
        if (vertex->id == id) {
            return vertex.get();
        }
    }
    return nullptr;
}

void CCityManager::FreeVertices() {
    // The road objects outlive the graph only while the level runs; their
    // links to freed vertices are dropped with it.
    for (const auto& vertex : mVertices) {
        // The link is cleared only if it still points to this vertex, so a link to another node
        // survives.
        if (vertex->roadNode != nullptr && vertex->roadNode->graphNode == vertex.get()) {
            vertex->roadNode->graphNode = nullptr;
        }
        if (vertex->junction != nullptr && vertex->junction->graphNode == vertex.get()) {
            vertex->junction->graphNode = nullptr;
        }
    }
    // The scripted route points into the vertices.
    mScriptedRoute.clear();
    mVertices.clear();
}

// Needs a vertex with a crossing or a road node. It goes depth first through road nodes that have
// no vertex yet; a known one is just linked, which ends the recursion on ring roads.
void CCityManager::LinkVertex(RoadVertex* vertex) {
    const std::vector<CRoadNode*>& candidates = vertex->junction != nullptr
                                                    ? vertex->junction->GetRoadList()
                                                    : vertex->roadNode->neighbours;
    // Copied: the recursion below may append to the lists of other objects
    // but never to this one; the copy keeps the walk independent of that.
    const std::vector<CRoadNode*> roads = candidates;
    for (CRoadNode* road : roads) {
        if (road == nullptr) {
            continue;
        }
        RoadVertex* next = FindVertexByRoadNode(road);
        if (next == nullptr) {
            next = AddVertex(road, nullptr);
            vertex->neighbours.push_back(next);
            // Must come before the recursion's result is used for driving: it ties the road node
            // to its vertex and builds its lanes for travel from this one. It runs only for the
            // link that creates the vertex.
            road->BuildLanePoints(next, *vertex);
            LinkVertex(next);
        } else if (vertex->FindNeighbour(next) == nullptr) {
            vertex->neighbours.push_back(next);
        }
    }
    if (vertex->roadNode == nullptr) {
        return;
    }
    const std::vector<CRoadCrossing*> junctions = vertex->roadNode->crossings;
    for (CRoadCrossing* junction : junctions) {
        if (junction == nullptr) {
            continue;
        }
        RoadVertex* next = FindVertexByJunction(junction);
        if (next == nullptr) {
            // The new crossing's own arms are not walked here; BuildRoadGraph does that when it
            // comes to the crossing in its list.
            next = AddVertex(nullptr, junction);
            vertex->neighbours.push_back(next);
            junction->SetGraphNode(next);
        } else if (vertex->FindNeighbour(next) == nullptr) {
            vertex->neighbours.push_back(next);
        }
    }
}

void CCityManager::BuildRoadGraph() {
    FreeVertices();
    for (CRoadCrossing* junction : mJunctions) {
        // A crossing may already have a vertex because an earlier walk met it from a road; that
        // vertex is then reused and given its arms.
        RoadVertex* vertex = FindVertexByJunction(junction);
        if (vertex == nullptr) {
            vertex = AddVertex(nullptr, junction);
            junction->SetGraphNode(vertex);
        }
        LinkVertex(vertex);
    }
    ICollisionWorld* collision = CGameObject::Services().collision;
    for (const auto& vertex : mVertices) {
        // A bridge node keeps its placed height: the ground below it is the
        // street under the bridge.
        if (vertex->roadNode != nullptr && vertex->roadNode->flagA) {
            continue;
        }
        if (collision == nullptr) {
            continue;
        }
        const Vec3 from = vertex->position;
        const Vec3 to(from.x, from.y, kGroundRayBottom);
        Vec3 hit;
        Vec3 normal;
        if (collision->RayTest(from, to, kGroundRayGroup, kGroundRayMask, hit, normal)) {
            // Only the vertex moves. The lane points stored by BuildLanePoints keep the road
            // node's own height.
            vertex->position.z = hit.z;
        }
    }
    mPedestrians.BuildNodeLists();
}
