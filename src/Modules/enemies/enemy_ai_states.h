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

class CGraphNodeData;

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

// The state a boss builds for a node of type 12; null for other types.
std::unique_ptr<CGraphState> CreateEnemyAiState(const CGraphNodeData& node);
