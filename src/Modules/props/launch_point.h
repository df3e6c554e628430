// The launch point: a spot beside a pair of anchor markers from which the
// hero can launch into the air. Its graph asks whether the hero stands close
// enough on the ground and owns the launch skill, and makes the hero ready
// the launch. The level set-up pairs the anchors and places the points.
#pragma once

#include <cstdint>

#include "game_object.h"

class CGameObjectManager;

// The hero as the launch points see it.
class ILaunchPointHost {
public:
    virtual ~ILaunchPointHost() = default;
    // The node type of the deepest current state of the hero's graph, -1
    // without one.
    virtual int32_t HeroStateNodeType() = 0;
    // The owned flag of the skill, read as it is stored.
    virtual bool OwnsSkill(int32_t skillId) = 0;
    // The hero records the point, sets "InstantAction" to "ReadyLaunch" and
    // enters its launch-ready mode.
    virtual void ReadyLaunch(int32_t pointId) = 0;
};

void SetLaunchPointHost(ILaunchPointHost* host);

class CLaunchPoint : public CGameObject {
public:
    static constexpr int32_t kTypeId = 20024;
    static constexpr int32_t kAnchorTypeId = 20023;
    static constexpr int32_t kLaunchSkill = 15;
    // The anchors closer than this (squared) get a point between them.
    static constexpr float kPairDistanceSq = 1000000.0f;

    explicit CLaunchPoint(int32_t typeId);
    ~CLaunchPoint() override;

    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // Keeps the anchors and their midpoint and moves the point 500 units to
    // the side of their line, onto the ground below (65 under the midpoint
    // without ground within 2000).
    void PlaceBetween(const Vec3& a, const Vec3& b);
    // Condition 481: the hero on the ground within 300 up or down and 200
    // across.
    bool IsHeroInReach() const;

    Vec3 anchorA;
    Vec3 anchorB;
    Vec3 midpoint;
};

// After a level is made: every anchor expires, and each anchor with a later
// one closer than 1000 gets a launch point between the two. Answers how many
// points were placed.
int32_t PlaceLaunchPoints(CGameObjectManager& manager);
