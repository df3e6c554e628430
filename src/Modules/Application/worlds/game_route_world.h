// The route world quest vehicles are routed through: the street missions'
// settings, the level's way points, and the city's road planner over the
// road graph the city manager built, with the route list it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quest_routes.h"
#include "road_route_planner.h"

class CGameQuestRouteWorld final : public IQuestRouteWorld {
public:
    bool SettingText(const std::string& group, const char* key, std::string& value) override;
    bool SettingInt(const std::string& group, const char* key, int32_t& value) override;
    bool WayPoint(int32_t id, RouteWayPoint& point) override;
    // A route over the city's road graph; none before the graph is built or
    // from a start that is no vertex of it.
    std::vector<PlannedRoadNode> PlanRoute(int32_t startNode, int32_t count) override;
    void ClearPlannedRoute() override { mRoute.Clear(); }
    void SetWayPoints(const std::vector<int32_t>& ids) override { mWayPoints = ids; }
    int32_t CreateRouteNode(const RouteNodePlan& node) override;
    // The node's next id, when it is a way-point.
    void LinkRouteNode(int32_t node, int32_t next) override;
    bool VehiclePosition(int32_t id, float& x, float& y, float& z) override;
    void StartVehicle(int32_t vehicle, const std::string& quest, int32_t nextNode, int32_t speed,
                      bool place, const float* position, const float* facing) override;
    void SetSecondVehicle(int32_t vehicle, int32_t second, int32_t value) override;
    int32_t CreateEndObject(int32_t type, const float* position, const float* facing) override;

    // The city's route list (the route planned last): a street mission of
    // kind 3 waits while it is not empty. A route planned over a road graph
    // since freed (another level) no longer counts.
    bool RouteListed() const;
    const std::vector<int32_t>& WayPoints() const { return mWayPoints; }

private:
    CPlannedRoadRoute mRoute;
    std::vector<int32_t> mWayPoints;
};

// The one the game's street missions use.
CGameQuestRouteWorld& GameQuestRouteWorld();

// Converts the city's planned node to the route builder's.
PlannedRoadNode ToPlannedRoadNode(const RoadRouteNode& node);
