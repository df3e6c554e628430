// The ring of a ring course: a way-point the hero flies or swings through.
// Its graph asks every frame whether the hero passed it (graded perfect,
// good or miss on the HUD's rating with a sound), marks it passed and arms
// the rings further down the course with staggered delays. A ring may swing
// along one of its axes or orbit its spawn point while it waits.
#pragma once

#include <cstdint>
#include <optional>

#include "attribute_records_quest.h"
#include "chase_rings.h"
#include "waypoint.h"

// What a ring needs from the game: the HUD's minimap and rating, the
// running quest's course, the scene camera and the hero's bone.
class IRingHost {
public:
    virtual ~IRingHost() = default;
    virtual void SetMiniMapTarget(int32_t objectId, int32_t kind) = 0;
    virtual void RemoveMiniMapTarget(int32_t objectId, int32_t kind) = 0;
    virtual void PlayMiniMapTargetAnimation(int32_t objectId, int32_t kind) = 0;
    virtual void StopMiniMapTargetAnimation(int32_t objectId, int32_t kind) = 0;
    virtual void ShowPassGrade(int32_t grade) = 0;
    // False when no quest runs; else whether the ring is the running quest's
    // current one.
    virtual bool IsCurrentRouteObject(const CGameObject& ring) = 0;
    // The scene camera's position and target point; false without a camera.
    virtual bool CameraView(Vec3& eye, Vec3& target) = 0;
    // The hero model's "Bip001" node, null when there is none (yet).
    virtual SceneNodeRef FindHeroBone(const CGameObject& hero) = 0;
    // The node's world position.
    virtual Vec3 NodeWorldPosition(const SceneNodeRef& node) = 0;
};

void SetRingHost(IRingHost* host);
// Forgets the tuning numbers read so far (a new level or a test).
void ResetRingTuning();

class CWaypointRing : public CWaypoint, public IChaseRing {
public:
    static constexpr int32_t kTypeId = 140008;
    static constexpr int32_t kMarkerKind = 32;
    static constexpr int32_t kLastMarkerKind = 10;
    static constexpr const char* kPursuitGraph = "korrinring.graphml";
    // Keys of the object library's attribute-number table.
    static constexpr int32_t kArmCountKey = 33;
    static constexpr int32_t kRingTimeKey = 34;
    static constexpr int32_t kRadiusKey = 35;
    static constexpr int32_t kDelayStepKey = 36;
    static constexpr int32_t kFramingTimeKey = 39;
    static constexpr int32_t kViewConeKey = 40;

    // The grade of a pass: perfect, good or missed.
    enum Grade : int32_t { kMiss = 0, kGood = 1, kPerfect = 3 };

    explicit CWaypointRing(int32_t typeId);
    ~CWaypointRing() override;

    void Init() override;
    void Update(int32_t dt) override;
    bool IsRingChallenge() const override { return true; }
    // The pursuit boss reads the passed flag.
    bool IsPassed() const override { return passed; }
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    bool ApplyWaypointRecord(const CAttributeRecord& record) override;

    // The pass test of condition 216 against the hero's last-frame segment:
    // the grade, or none when the hero did not cross the ring at all.
    std::optional<Grade> GradePass();

    bool passed = false;
    int32_t markerKind = kMarkerKind;
    int32_t activationDelay = 0;
    bool pursuitRing = false;
    SceneNodeRef heroBone;
    std::optional<CAttributeRecord1071800164> motionRecord;

private:
    void PassAndContinue();
    void PassAndArm();
    void FrameIfOutOfView(const CGameObject& ring);
    void MoveOnCourse(int32_t dt);
};

// The ring with that id, null when it is gone or no ring.
CWaypointRing* AsRing(CGameObject* object);
