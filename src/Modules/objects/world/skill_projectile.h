// The flying part of a combat skill (type 50004). The combat code creates it
// through the object manager and launches it with a cast item, the caster,
// a target (or none) and a target point. The cast item names the first
// stage; each stage says how the projectile looks, moves, lasts and grows,
// what it does on contact and what the caster does when the stage starts
// and ends, and names the next stage. The projectile walks the chain and
// ends its activity after the last stage; the object manager owns it and
// deletes it in the next clean-up pass.
#pragma once

#include <cstdint>
#include <string>

#include "game_object.h"
#include "object_components.h"
#include "projectile.h"

// A record of the skill manager's cast-item table.
struct SkillCastItem {
    int32_t stageId = 0;  // 0: none
    int32_t launchOffset = 0;
    int32_t forwardOffset = 0;
    int32_t targetOffset = 0;
    int32_t alongLineOffset = 0;
    std::string launchNode;  // may be empty
};

// A record of the skill manager's projectile-stage table.
struct ProjectileStageRecord {
    int32_t nextStageId = 0;  // 0: the last stage
    int32_t visualKind = 0;   // 1 model, 2 effect, other: an invisible node
    std::string visualName;   // the model file or the effect
    std::string nodeName;
    int32_t targetMode = 0;  // 3: track the target object
    int32_t motionMode = 1;  // 1 straight, 2 stop at the point, 3 homing, 4 ride the target
    float speed = 0.0f;
    int32_t durationMs = 0;  // 0: until another end condition
    bool scaling = false;
    int32_t scaleStartMs = 0;
    int32_t scaleEndMs = 0;
    float endScale = 1.0f;
    bool contactSensitive = false;
    bool attackPolling = false;
    int32_t damage = 0;
    int32_t secondDamage = 0;
    float areaRadius = 0.0f;
    int32_t reactionType = 0;
    float knockBack = 0.0f;
    int32_t startAction = 0;
    int32_t endAction = 0;
    std::string actionEffect;  // the effect of caster action 2
    std::string passBySound;
    std::string contactSounds;  // names separated by "|"
};

// The skill manager's tables as the projectile reads them.
class IProjectileTables {
public:
    virtual ~IProjectileTables() = default;
    // Null when the table has no such record.
    virtual const SkillCastItem* FindCastItem(int32_t id) const = 0;
    virtual const ProjectileStageRecord* FindProjectileStage(int32_t id) const = 0;
};

class CSkillProjectile : public CGameObject {
public:
    static constexpr int32_t kTypeId = 50004;
    // The cast-item id that stands for none.
    static constexpr int32_t kNoCastItem = 23;
    // Keys of the object manager's constants.
    static constexpr int32_t kTargetOffsetDivisorKey = 16;
    static constexpr int32_t kAlongLineDivisorKey = 17;
    static constexpr int32_t kLaunchOffsetKey = 18;
    static constexpr int32_t kHomingCurrentWeightKey = 20;
    static constexpr int32_t kHomingTargetWeightKey = 21;
    // Mode 2 stops this near the target point.
    static constexpr float kArrivalDistance = 150.0f;
    static constexpr float kForwardOffset = 200.0f;

    explicit CSkillProjectile(int32_t typeId = kTypeId);
    ~CSkillProjectile() override;

    // The tables every skill projectile reads (not owned; null: none).
    static void SetTables(const IProjectileTables* tables);
    static const IProjectileTables* Tables();

    void Launch(int32_t castItemId, CGameObject* caster, CGameObject* target,
                const Vec3& targetPoint);
    void Update(int32_t dt) override;

    // Whether the projectile's activity has ended (it waits for the clean-up).
    bool IsEnded() const { return timeBeforeSleep == 0; }

    int32_t castItemId = -1;
    int32_t stageId = 0;
    int32_t nextStageId = 0;
    bool stageDone = false;
    int32_t stageElapsedMs = 0;
    int32_t totalElapsedMs = 0;
    int32_t launchOffset = 0;
    int32_t forwardOffset = 0;
    int32_t targetOffset = 0;
    int32_t alongLineOffset = 0;
    Vec3 targetPoint;
    Vec3 launchPosition;
    int32_t targetObjectId = -1;
    int32_t motionMode = 1;
    int32_t targetMode = 0;
    float speed = 0.0f;
    float currentScale = 1.0f;
    bool scaling = false;
    int32_t scaleStartMs = 0;
    int32_t scaleEndMs = 0;
    float endScale = 1.0f;
    float scaleRate = 0.0f;  // per ms
    int32_t visualKind = 0;
    std::string visualName;
    std::string nodeName;
    EffectHandle effectHandle = -1;
    std::string passBySoundName;
    std::string contactSounds;
    PassBySound passBy;
    bool contactSensitive = false;
    int32_t durationLeftMs = 0;
    int32_t startAction = 0;
    std::string actionEffect;
    int32_t endAction = 0;
    bool attackPolling = false;
    float baseAreaRadius = 0.0f;
    // The caster by id, looked up at each use: it may be deleted while the
    // projectile flies.
    int32_t casterId = -1;
    HitRecord hitRecord;

private:
    void End();
    // False (the activity ended) when the stage cannot be set up.
    // The stage's targeting, hit, contact and actions, and its start action;
    // false when the projectile ended instead.
    bool FinishStageSetup(const ProjectileStageRecord& stage, CGameObject* target,
                          const Vec3& point, bool first);
    void CopyScaling(const ProjectileStageRecord& stage);
    void SetupVisual(const ProjectileStageRecord& stage);
    bool SetupTargeting(const ProjectileStageRecord& stage, CGameObject* target, const Vec3& point);
    void ApplyLaunchOffsets();
    void SetupHit(const ProjectileStageRecord& stage, bool first);
    void NextStage();
    void RunCasterAction(int32_t code);
    // The motion mode's step of Update; true when it ended the stage.
    bool MoveByMode();
    void ApplyScale(int32_t dt);
    // True when a contact ended the stage.
    bool CheckContact();
    CGameObject* ResolveTarget() const;
    CGameObject* Caster() const;
};
