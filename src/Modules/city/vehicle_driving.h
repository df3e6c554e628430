// The driving part of a traffic vehicle: it keeps a window of four route
// steps through the road graph, turns it into a polyline of path points
// (straight along a road, a Catmull-Rom curve through a crossing), tracks
// the vehicle's progress along it, steers toward a look-ahead point, finds
// the road height and heading on ramps, and each frame sets the speed limit
// and the brake or throttle request that the motion part carries out. The
// traffic rules that set the speed limit live in vehicle_rules.cpp. Owned
// by the vehicle; game thread only.
#pragma once

#include <array>
#include <cstdint>

#include "road_network.h"
#include "vehicle.h"

class CCityManager;
struct RoadVertex;

class CVehicleDriver : public CVehiclePart {
public:
    static constexpr int32_t kTypeId = 931838240;
    // Every leg has four segments, whatever the record says.
    static constexpr int32_t kSegments = 4;
    static constexpr int32_t kMaxPoints = 2 * kSegments + 1;
    static constexpr float kKmhToUnits = 27.777779f;
    enum Mode : int32_t { kIdle = 0, kDriving = 1, kStopping = 2, kStopped = 3 };

    explicit CVehicleDriver(CVehicle* owner) : CVehiclePart(owner) {}

    int32_t GetAttributeTypeId() const override { return kTypeId; }
    void Setup(const VehicleDriverSettings& record);
    void Start() override { Reset(); }
    void OnActivate() override;
    void Reset() override;
    void Update(int32_t /*ms*/) override { UpdateDriving(); }

    // Puts the vehicle on the leg from -> to at `at` (the position beside
    // `from` it spawns at) with `speed`.
    void AssignRoute(RoadVertex* from, RoadVertex* to, const Vec3& at, float speed);
    void AdvanceRoute(int32_t* counter);
    bool IsDriving() const { return mode == kDriving || mode == kStopping; }
    bool IsOnLeg(const RoadVertex* a, const RoadVertex* b) const;
    bool IsCurrentLegClosed() const;
    void ReleaseJunctions(bool all);

    void UpdateDriving();
    void UpdateProgress();
    float ComputeSteering();
    // The point reached by moving s along the path from p's projection on
    // the segment ending at k, moved by o to the left; k follows the walk.
    Vec3 WalkPath(int32_t& k, Vec3 p, float s, float o);
    // The bracket (lower, upper) of the path points around p.
    void FindNearestPathPoint(const Vec3& p, int32_t& lower, int32_t& upper) const;
    void ComputeStepPoint(int32_t k);
    void RecomputeSegmentLengths();

    // --- Traffic rules (vehicle_rules.cpp) ---
    void UpdateTraffic();
    // What one pass over the city's driving cars finds besides the vehicle
    // ahead: the crossing partner this car must yield to.
    struct TrafficScan {
        CVehicle* partner = nullptr;
        int32_t partnerTurn = 0;
        int32_t relation = 0;
        float aheadCos = 0.0f;
        float partnerCos = 0.0f;
    };
    // Sets the vehicle ahead (none when no car qualifies) and fills `scan`.
    void ScanTraffic(TrafficScan& scan);
    bool MustYieldAtJunction(const CVehicleDriver& other, int32_t& otherTurn,
                             int32_t& relation) const;
    bool IsBlockedBy(CVehicle& other);
    float LateralOverlap(const CVehicle& other, bool linear) const;
    // Of two cars turning across each other's way from opposite arms, the
    // one behind on its leg (then on its segment, then by object id) waits.
    bool GoesSecond(const CVehicleDriver& other) const;
    // Along (`across` false) or across my line: how far another vehicle
    // reaches from its centre toward a direction at cosine c to its forward.
    static float ExtentAlong(const CVehicleDriver& other, float c);
    static float ExtentAcross(const CVehicleDriver& other, float c);
    // Requests the deceleration that stops within d.
    void BrakeWithin(float d);
    void FullStop();
    bool IsNear() const;

    // Path points and totals.
    int32_t SegmentTotal() const { return kSegments << (twoLegs ? 1 : 0); }
    int32_t PointCount() const { return SegmentTotal() + 1; }
    RoadVertex* StepVertex(int32_t k) const;
    RoadVertex* PreviousVertex() const {
        return currentStep > 0 ? StepVertex(currentStep - 1) : nullptr;
    }
    RoadVertex* CurrentVertex() const {
        return currentStep >= 0 ? StepVertex(currentStep) : nullptr;
    }
    const RouteStep* Step(int32_t k) const {
        return k >= 0 && k < 4 ? &route[static_cast<size_t>(k)] : nullptr;
    }

    VehicleDriverSettings settings;
    int32_t mode = kIdle;
    int32_t stopCode = 0;
    float roadHeight = 0.0f;
    Vec3 heading;
    std::array<RouteStep, 4> route{};
    int32_t currentStep = -1;
    bool onFirstLeg = false;
    bool twoLegs = false;
    std::array<Vec3, kMaxPoints> path{};
    std::array<float, kMaxPoints> segmentLengths{};
    float steering = 0.0f;
    float previousSteering = 0.0f;
    int32_t progress = -1;
    float speedLimit = 0.0f;
    float halfWidth = 100.0f;
    float halfLength = 270.0f;
    CCityManager* city = nullptr;
    CVehicle* vehicleAhead = nullptr;
    float gap = 0.0f;

private:
    void chooseStep3(RoadVertex* v, RoadVertex* u, int32_t lane);
    void clearStep(RouteStep& step);
};

// The lanes of one direction of a vertex's road node (0 without one).
int32_t VertexLaneCount(const RoadVertex* vertex);
