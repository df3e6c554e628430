// The behaviour-graph states that drive bosses through their long moves. A
// graph instance owns its states; each is entered many times and never ends
// by itself: the graph's transitions decide when it is left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_object.h"
#include "object_state.h"

class CBossBrimlar;
class CGraphNodeData;

// Node type 9: the electric boss sweeps its hand laser (one beam in laser
// modes 1 and 2, two in mode 3) round the arena circle. It signals its end
// by battle role 0 when the laser's time is up.
class CStateLaserSweep : public CObjectState {
public:
    static constexpr int32_t kNodeType = 9;

    using CObjectState::CObjectState;

    void Update(int32_t dt, IScriptHost& host) override;
    void Enter(IScriptHost& host, bool isNew) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    // Puts the beam ends on the circle of radius r round the boss, to the
    // sides of the hero as the mode asks, each dropped to the ground below.
    void PlaceBeamEnds(CBossBrimlar& boss, float r);
    // Turns the ends about the centre by the arc the laser speed covers in
    // dt on the circle; the angle in degrees is returned.
    float SweepBeamEnds(const Vec3& centre, int32_t dt);
    // The arc in degrees that `speed` (cm/s) covers in dt ms on a circle of
    // that circumference; 0 for a circle of no size.
    static float SweepAngle(int32_t dt, float speed, float circumference);

    int32_t remaining = 0;
    float laserSpeed = 0.0f;
    float circumference = 0.0f;
    int32_t mode = 0;
    Vec3 beamEndA;
    Vec3 beamEndB;
};

// Node type 10: the electric boss marks the hero's ground point on its
// thunder cue and strikes it after the fall delay, as many times as the
// node's number asks, then sets battle role 0.
class CStateThunderStrikes : public CObjectState {
public:
    static constexpr int32_t kNodeType = 10;

    CStateThunderStrikes(const CGraphNodeData* node, int32_t count)
        : CObjectState(node), strikeCount(count) {}

    void Update(int32_t dt, IScriptHost& host) override;
    void Enter(IScriptHost& host, bool isNew) override;

    int32_t strikeCount = 0;
    int32_t aimTimer = 0;
    int32_t strikesLeft = 0;
    Vec3 strikePoint;
};

// Node type 11: the electric boss's beam starts at its last thunder point
// and crawls towards the hero at the laser speed; battle role 0 when the
// laser's time is up.
class CStateLaserChase : public CObjectState {
public:
    static constexpr int32_t kNodeType = 11;

    using CObjectState::CObjectState;

    void Update(int32_t dt, IScriptHost& host) override;
    void Enter(IScriptHost& host, bool isNew) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    int32_t remaining = 0;
    int32_t laserSpeed = 0;
    Vec3 beamEnd;
};

// Node type 12: the charging boss rushes along a path sampled from its
// position, maybe the hero, a chain of waypoints and maybe its home. It
// sets no battle role: the graph leaves it on its own conditions.
class CStateEnemyRush : public CObjectState {
public:
    static constexpr int32_t kNodeType = 12;
    // At most this many waypoints are followed along a chain (a chain that
    // loops back on itself would otherwise never end).
    static constexpr size_t kMaxChain = 256;
    // At most this many samples between two control points.
    static constexpr int32_t kMaxSamplesPerLeg = 100000;

    // The node's numeric parameter is the speed, its text the path ids to
    // pick from.
    CStateEnemyRush(const CGraphNodeData* node, int32_t nodeSpeed, const std::string& pathIds);

    void Update(int32_t dt, IScriptHost& host) override;
    void Enter(IScriptHost& host, bool isNew) override;
    void Exit(IScriptHost& host, bool clearTimes) override;

    // One of the comma-separated ids at random (its leading number); 0 for
    // a text with none.
    static int32_t PickPath(const std::string& text);
    // About one point per world unit between consecutive control points,
    // the first point included, the last point last.
    static std::vector<Vec3> SamplePath(const std::vector<Vec3>& controlPoints);

    int32_t speed = 0;
    int32_t progress = 0;
    int32_t pathId = -1;
    std::vector<Vec3> path;
};

// The state an enemy builds for a node of types 9 to 12; null for other
// types.
std::unique_ptr<CGraphState> CreateEnemyAiState(const CGraphNodeData& node);
