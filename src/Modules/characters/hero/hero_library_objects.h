// Two small object classes of the object library that work with the hero:
// the cone trigger and the path-following helicopter with its grab points.
// Each is constructed with its type id and owned by the object manager; the
// ids they keep of other objects are looked up again on every use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attribute_records_city.h"
#include "attribute_records_quest.h"
#include "fixed_string.h"
#include "game_object.h"
#include "path_node.h"
#include "web_line.h"

// Type 20011: a placed object whose graph asks whether the hero stands on
// foot in a cone in front of it and owns a skill, and hands the object to
// the hero as an interaction target. Its script value is kept in the save.
class CConeTrigger : public CGameObject {
public:
    static constexpr int32_t kConditionHeroInCone = 478;
    static constexpr int32_t kConditionSkill = 479;
    static constexpr int32_t kActionInteract = 677;
    // Degrees of the full opening to radians of half of it (pi / 360).
    static constexpr float kHalfAngleFactor = 0.008726646f;
    static constexpr float kMaxHeightDifference = 200.0f;
    static constexpr int32_t kInteractionKind = 7;

    explicit CConeTrigger(int32_t typeId);
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    bool HasSavedState() const override { return true; }
    void WriteSavedState(MemStream& blob) override;
    void ReadSavedState(MemStream& blob, int32_t version) override;
    // Copies all the values of the class record.
    void ApplyClassRecord(const CAttributeRecord1467661293& record);

    bool IsHeroInCone() const;
    bool HasRequiredSkill() const;

    int32_t value0 = 0;
    int32_t skillId = 0;
    int32_t requiredLevel = 0;
    float minDistance = 200.0f;
    float maxDistance = 400.0f;
    float coneAngle = 90.0f;
    std::string text = "None";
    int32_t value7 = 0;
};

// Types 120019 and 120020: a helicopter flying the chain of path nodes that
// starts at its record's start node, waiting hidden at the end of the path
// before it flies it again. It moves itself; its motion component only hands
// it the physics step's time.
class CPathHelicopter : public CGameObject {
public:
    static constexpr int32_t kActionBuildPath = 688;
    // How long the helicopter takes to turn toward the next sample.
    static constexpr int32_t kTurnMs = 200;

    explicit CPathHelicopter(int32_t typeId);
    ~CPathHelicopter() override;

    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // Unlike other props, the helicopter counts among the fighters.
    bool IsNonCombatant() const override { return false; }
    void UpdateOwnerDrivenMotion(int32_t ms) override { StepAlongPath(ms); }
    // The motion component asks the anchor query; the dock manager asks
    // whether this is a helicopter.
    bool IsHelicopterAnchor() const override { return IsPathStopped(); }
    bool IsHelicopterAvailable() const override { return IsPathHelicopter(); }
    bool IsHelicopterBusy() const override { return IsPathMoving(); }
    bool IsPathHelicopter() const { return true; }
    bool IsPathStopped() const { return !moving; }
    bool IsPathMoving() const { return moving; }

    // Kept until the helicopter is activated.
    void KeepPathRecord(const CHeliPathRecord& record) { path = record; }
    // Samples the chain of nodes into the path.
    void BuildPath();
    void StepAlongPath(int32_t ms);

    std::optional<CHeliPathRecord> path;
    int32_t firstNodeId = -1;
    int32_t startNodeId = -1;
    int32_t endNodeId = -1;
    float waitMs = 0.0f;
    float waitMsReset = 0.0f;
    float pathParam = 0.0f;
    float currentSpeed = 0.0f;
    int32_t sampleIndex = 0;
    bool useEndNode = false;
    std::vector<Vec3> samples;
    std::vector<float> speeds;
    bool moving = false;
    bool waiting = false;
    bool endReached = false;
};
