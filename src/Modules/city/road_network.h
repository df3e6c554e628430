// The city's traffic network as the level places it: road nodes (type 30000)
// and crossings (type 30001). On their first activation they resolve their
// neighbours' ids into links, lay out their lanes and register with the city
// manager, which builds its route graph from them; the driving AI asks the
// crossings how a move turns and lets one vehicle at a time turn across.
// A crossing also runs the two-phase lights of its four approaches. The
// object manager owns both; game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "game_object.h"

class CRoadCrossing;

// A road node's attribute record.
struct RoadNodeRecord {
    // Neighbouring road nodes or crossings; 0 or less is no link.
    std::array<int32_t, 5> linkIds{};
    int32_t associatedId = 0;
    float medianWidth = 0.0f;
    float roadWidth = 0.0f;
    float laneWidth = 0.0f;
    float fourthValue = 0.0f;
    bool flagA = false;
    bool flagB = false;
};

// A crossing's attribute record.
struct CrossingRecord {
    // Roads of axis A (two), of axis B (two), then the light of each road in
    // the same order.
    std::array<int32_t, 8> ids{};
    int32_t cycleSeconds = 0;
};

// A node of the city's route graph as the traffic objects see it.
struct CRouteNode {
    Vec3 position;
};

// The driving AI's route step, copied into a crossing's vehicle registry.
struct RouteStep {
    // kTurnAcross: a turn across the oncoming lanes.
    static constexpr int32_t kTurnAcross = 3;
    // The turn code: -1 none, 5 along a road, 1 to 3 the turn class through
    // a crossing.
    int32_t kind = 0;
    // The route-graph node the step leads to.
    const CRouteNode* node = nullptr;
    int32_t lane = -1;
    // The lane's centre at the node, and the unit direction across the road
    // to the right of the travel (z 0).
    Vec3 lanePoint;
    Vec3 lateral;
    // For a turn through a crossing: the crossing's graph node passed
    // through, whose crossing holds the vehicle's registration.
    const CRouteNode* junctionLink = nullptr;
};

class CRoadNode : public CGameObject {
public:
    static constexpr int32_t kTypeId = 30000;
    // A record asking for more lanes than this is damaged.
    static constexpr int32_t kMaxLanes = 64;

    CRoadNode() : CGameObject(kTypeId) {}

    void Activate() override;
    // Road nodes do nothing per frame.
    void Update(int32_t /*dt*/) override {}
    void Reset() override { OnSetUpDone(); }
    // Keeps a copy of the first record it is given, until set-up.
    virtual void SetRecord(const RoadNodeRecord& record);
    virtual void OnSetUpDone() {}

    // Appends this link's lanes to the lane table: points across the road
    // at this node, seen from `from` arriving here.
    void BuildLanePoints(CRouteNode* node, const CRouteNode& from);
    void UpdateTwoWay();

    std::unique_ptr<RoadNodeRecord> record;
    bool setUpDone = false;
    // Neighbours through which routing is closed (the city's route blocking).
    std::set<CRoadNode*> blockedNeighbours;
    std::vector<CRoadNode*> neighbours;
    std::vector<CRoadCrossing*> crossings;
    CGameObject* associated = nullptr;
    CRouteNode* graphNode = nullptr;
    int32_t laneCount = 0;
    float laneWidth = 0.0f;
    bool twoWay = false;
    std::vector<Vec3> lanePoints;
    Vec3 incomingPosition;
    bool flagA = false;
    bool flagB = false;
    int32_t ownId = 0;
    Vec3 ownPosition;
    float roadWidth = 0.0f;
    float medianWidth = 0.0f;
    // Stored as minus its magnitude.
    float fourthValue = 0.0f;

private:
    void setUp();
};

class CRoadCrossing : public CGameObject {
public:
    static constexpr int32_t kTypeId = 30001;
    enum Phase : int32_t { kGreen = 0, kYellow = 1, kRed = 2 };
    static constexpr int32_t kYellowMs = 5000;
    // Only this many vehicles at a time turn across a crossing.
    static constexpr int32_t kTurnAcrossLimit = 1;

    CRoadCrossing() : CGameObject(kTypeId) {}
    // Leaves the city's registry and graph, whose vertices point to it.
    ~CRoadCrossing() override;

    void Activate() override;
    // Steps the lights while the level has them and they are not paused.
    void Update(int32_t dt) override;
    void Reset() override { Restart(); }
    virtual void Restart() { ResetPhases(); }
    virtual void ResetPhases();

    // Keeps a copy of the first record and switches the object to state 1.
    void SetRecord(const CrossingRecord& record);
    const std::vector<CRoadNode*>& GetRoadList() const { return roads; }
    void SetGraphNode(CRouteNode* node) { graphNode = node; }
    void SetBlocked(bool value) { blocked = value; }

    void Tick(int32_t elapsedMs);
    void AdvancePhases();
    // 1 right, 2 straight across, 3 left of a vehicle arriving from `entry`;
    // -1 when either road is not on the crossing or they are the same.
    int32_t GetTurnKind(const CRoadNode* entry, const CRoadNode* exit, int32_t& exitCount) const;
    void RegisterVehicle(CGameObject* vehicle, const RouteStep* step);
    void UnregisterVehicle(const CGameObject* vehicle);
    bool CanTurnAcross() const;
    void OrderRing();

    struct Registration {
        CGameObject* vehicle = nullptr;
        RouteStep step;
    };

    std::unique_ptr<CrossingRecord> record;
    bool setUpDone = false;
    std::vector<CRoadNode*> roads;
    std::array<CRoadNode*, 2> axisA{};
    int32_t phaseA = kGreen;
    std::array<CRoadNode*, 2> axisB{};
    int32_t phaseB = kRed;
    CRouteNode* graphNode = nullptr;
    int32_t cycleMs = 0;
    int32_t yellowMs = kYellowMs;
    bool paused = false;
    std::array<CRoadNode*, 4> ring{};
    bool blocked = false;
    int32_t timer = 0;
    int32_t countdown = 0;
    std::vector<Registration> registry;
    // The light of each road (A1, A2, B1, B2) by object id, -1 none; looked
    // up when it changes, so a light removed meanwhile is simply skipped.
    std::array<int32_t, 4> lightIds{-1, -1, -1, -1};
    int32_t ownId = 0;
    Vec3 ownPosition;
    float graphWeight = 4.0f;

private:
    void setUp();
    void showPhases() const;
};
