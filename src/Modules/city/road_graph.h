// The level's road graph: one vertex per road node or crossing reached from
// a crossing, with directed neighbour links and ground-snapped positions,
// and the queries the driving part picks its way with. The city manager
// builds it on its first update and owns every vertex.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "game_object.h"
#include "road_network.h"

// Turn codes of a chosen continuation: along the road to another road node,
// or through a crossing with its turn class (1 next arm, 2 straight across,
// 3 the arm before the entry; -1 an exit that is not one of its arms).
constexpr int32_t kTurnAlongRoad = 5;

struct RoadVertex;

// What ChooseNext picked.
struct RouteChoice {
    RoadVertex* vertex = nullptr;
    int32_t turn = -1;
    // The crossing's vertex passed through, for turn codes 1 to 3.
    RoadVertex* junction = nullptr;
};

// One exit that ClassifyJunctionExits allows.
struct JunctionExit {
    RoadVertex* vertex = nullptr;
    int32_t turn = -1;
};

// The route-graph node of the road objects is the vertex's base, so a road
// node's graph node is its vertex.
struct RoadVertex : CRouteNode {
    CRoadNode* roadNode = nullptr;
    CRoadCrossing* junction = nullptr;
    int32_t id = 0;
    int32_t kindMask = 1;
    std::list<RoadVertex*> neighbours;

    bool IsJunction() const { return junction != nullptr; }
    bool HasNeighbour(const RoadVertex* vertex) const;
    RoadVertex* FindNeighbour(const RoadVertex* vertex) const;
    // The vertex after this one when the drive goes straight on, arriving
    // from `from`.
    RoadVertex* NextStraight(const RoadVertex* from) const;
    // The first crossing neighbour; with `avoid`, the first whose own
    // neighbours do not include it.
    RoadVertex* FindJunctionNeighbour(const RoadVertex* avoid) const;
    // The continuation after this vertex, arriving from `previous` (none:
    // any neighbour). `out` is written only when the choice was made among
    // options.
    RoadVertex* ChooseNext(const RoadVertex* previous, int32_t mask, int32_t lane,
                           RouteChoice* out) const;
    // On a crossing's vertex: the exits allowed from lane `lane` of `entry`.
    void ClassifyJunctionExits(const std::vector<RoadVertex*>& candidates,
                               std::vector<JunctionExit>& out, const RoadVertex* entry,
                               int32_t lane) const;
    // On a road node's vertex: the n lane centres across the road for travel
    // from `from` to `to`, with the right-hand normal of that travel in
    // `direction`; w is the lane half-width.
    void GetLanePoints(const Vec3& from, const Vec3& to, int32_t n, std::vector<Vec3>& points,
                       Vec3& direction, float w) const;
};

// A road node's lane count, halved when it is two-way (the lanes of one
// direction).
int32_t DirectionLanes(const CRoadNode& node);
