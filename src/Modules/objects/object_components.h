// The components a game object carries in its four slots, as the object
// itself uses them, and the small objects it owns beside them (skill caster,
// linked-object group, formation, sun-occlusion query). The subsystems that
// own combat and cut-scenes derive their full classes from these; the
// world's motion component is one too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/vector3d.h"

class CGameObject;
class MemStream;
struct CHitInfo;
struct HitRecord;

// Type codes a component answers; they pick its slot on the object.
namespace component_type {
inline constexpr int32_t kCombat = 231030292;
inline constexpr int32_t kAnimation = 257920253;
inline constexpr int32_t kMotion = 916440941;
inline constexpr int32_t kCutscene = 397182239;
}  // namespace component_type

// The base of every component; the object owns its components and deletes
// them through this destructor.
class CObjectComponent {
public:
    explicit CObjectComponent(CGameObject* owner) : owner(owner) {}
    virtual ~CObjectComponent() = default;
    CObjectComponent(const CObjectComponent&) = delete;
    CObjectComponent& operator=(const CObjectComponent&) = delete;

    // Reads the component's attribute record (null: the class's default).
    virtual void ReadRecord(MemStream* /*stream*/) {}
    virtual void Init() {}
    virtual void Update(int32_t /*dt*/) {}
    virtual int32_t GetTypeCode() const = 0;
    virtual void OnNotify() {}
    virtual void SetFlag(uint8_t value) { flag = value; }

    CGameObject* owner;
    uint8_t flag = 1;
};

// The combat component: the object's target and its combat value.
class CCombat : public CObjectComponent {
public:
    using CObjectComponent::CObjectComponent;
    int32_t GetTypeCode() const override { return component_type::kCombat; }
    virtual CGameObject* GetTarget() const { return target; }
    // The value alive-only targeting tests (hit points).
    virtual int32_t GetCombatValue() const { return combatValue; }
    // Adds to the hit points (negative: damage).
    virtual void AddHp(int32_t amount) { combatValue += amount; }
    // Sets the hit points outright, past every floor and invulnerability.
    virtual void SetHitPoints(int32_t value) { combatValue = value; }
    // The owner casts a skill at a target with an offset from it.
    virtual void CastSkill(int32_t /*skillId*/, CGameObject* /*target*/,
                           const vertix::core::vector3df& /*offset*/) {}
    // The owner starts an attack of a kind at a target (or at the point).
    virtual void LaunchAttack(int32_t /*kind*/, CGameObject* /*target*/,
                              const vertix::core::vector3df& /*point*/) {}
    // Performs the component's current attack at once, as an "attack"
    // animation event does.
    virtual bool PerformAttack() { return false; }
    // Applies one hit to the owner: the damage, its hurt reaction, and the
    // attacker becomes the owner's target.
    virtual void ApplyHit(const HitRecord& hit);
    // Whether a hit of this component's owner lands on `victim`.
    virtual bool TestHit(CGameObject& /*victim*/, const HitRecord& /*hit*/) { return true; }
    // Hits every fighter (combat component, hit points above 0) whose
    // horizontal distance from the record's origin is below its area radius,
    // the attacker excepted; true when anything was hit.
    virtual bool ApplyAttack(const HitRecord& hit);
    virtual void SetTarget(CGameObject* newTarget) { target = newTarget; }
    // The full component applies a prepared hit record (`CHitInfo`, not the
    // projectiles' record above) to its owner; nothing here.
    virtual void ApplyHit(const CHitInfo& /*hit*/) {}
    // The owner's team: hits never pass between equal teams, and team 0
    // neither deals nor takes them.
    virtual int32_t GetTeam() const { return 0; }
    bool IsHurt() const { return combatValue < maxHitPoints; }
    // The hurt reaction under way (0 none), the hit flag and the hit-immune
    // flag as the enemies' hurt handling sets them; storing a value over
    // itself changes nothing.
    void SetHurtKind(int32_t value) { hurtKind = value; }
    virtual void SetHitFlag(int32_t /*value*/) {}
    void SetHitImmune(int32_t value) { hitImmune = value != 0 ? 1 : 0; }
    int32_t hurtKind = 0;
    uint8_t hitImmune = 0;
    void ClearStoredBits(uint32_t mask) { graphBits &= ~mask; }
    void SetGraphFlag(bool value) { graphFlag = value ? 1 : 0; }

    CGameObject* target = nullptr;
    int32_t combatValue = 0;
    int32_t maxHitPoints = 0;
    // Raised while the component resolves a burst (hit kind 35): the
    // formation hands out no attack on the owner meanwhile.
    uint8_t busy = 0;
    // Bits and a flag the behaviour graphs set and test.
    uint32_t graphBits = 0;
    uint8_t graphFlag = 0;
    int32_t graphValueC = 0;
    // 2: the object may be fought (targeting needs it).
    int32_t state = 0;
    // The object is in the air (flying, jumping, thrown).
    uint8_t airborne = 0;
    // Set while the owner dodges: area damage passes it by.
    uint8_t dodging = 0;
    // The value skill projectiles copy into their hit record.
    int32_t attackValue = 0;
    // Values the behaviour graphs store and read back.
    int32_t graphValueA = 0;
    int32_t graphValueB = 0;
    float graphRate = 0.0f;
    // The counter the owner's area hits carry as their source value.
    int32_t scriptCounter = 0;
    // 1: every enemy that looks for a target takes this fighter at once.
    int32_t hostileMark = 0;
};

// One attack as it reaches its target; the combat subsystem fills the rest.
// Projectiles carry a copy and write only the fields named here.
struct HitRecord {
    int32_t damage = 0;  // the first damage value (periodic damage sets it)
    int32_t secondDamage = 0;
    int32_t attackerId = -1;
    vertix::core::vector3df origin;     // where the hit comes from
    vertix::core::vector3df direction;  // horizontal, unit or zero
    float areaRadius = 0.0f;
    int32_t targetId = -1;
    int32_t reactionType = 0;  // 29 line hit, 9 knock-down
    float knockBack = 0.0f;    // world units
    // The attacker's combat value at the time of the attack (skill projectiles).
    int32_t attackerValue = 0;
    // What the hero holds when the hero attacks (its special move), else -1.
    int32_t heroValue = -1;
    // Running values: how many objects this attack has hit so far.
    int32_t hitCount = 0;
    // What the behaviour graphs' hits fill beside the above: the kind of
    // hit, whether it may be blocked, a value of the attacker's, the area's
    // opening angle (degrees) and reach (-1 none), and which kinds of object
    // an area hit touches.
    int32_t hitKind = 0;
    int32_t blockable = 1;
    int32_t sourceValue = 0;
    float areaAngle = -1.0f;
    float areaRange = -1.0f;
    int32_t targetMask = 7;

    void Assign(const HitRecord& other) { *this = other; }
    void ResetRunning() { hitCount = 0; }
};

namespace hit_reaction {
inline constexpr int32_t kKnockDown = 9;
inline constexpr int32_t kLineHit = 29;
}  // namespace hit_reaction

// The motion component (CMotionComponent, the world's motion_component.h)
// derives from CObjectComponent as well.

// The component of the object's fourth slot: the sound component of the
// object library, and on cut-scene objects the cut-scene component
// (src/Modules/cutscene) that derives from it.
class CSoundComponentBase : public CObjectComponent {
public:
    using CObjectComponent::CObjectComponent;
    int32_t GetTypeCode() const override { return component_type::kCutscene; }
};

// Casts the skills of the object's type from the skill tables.
class CSkillCaster {
public:
    explicit CSkillCaster(CGameObject* owner) : owner(owner) {}
    virtual ~CSkillCaster() = default;
    virtual void Update(int32_t dt);
    // Picks the next skill of the table and runs the caster; stops it when
    // the list is exhausted.
    virtual void NextSkill();

    uint8_t enabled = 0;
    CGameObject* owner;
    int32_t countdown = 0;
    int32_t skillIndex = 1;
    int32_t skillId = 0;
    uint8_t running = 0;
    int32_t idleWait = 0;
    int32_t idleElapsed = 0;
    int32_t tablePosition = 0;
};

// Objects that take their owner's scale every frame.
class CLinkedObjectGroup {
public:
    virtual ~CLinkedObjectGroup() = default;
    virtual void ApplyOwnerScale(CGameObject& owner);

    std::vector<int32_t> memberIds;
};

// What the rest of the game sees of the formation of enemies that fight the
// object: the enemies library fills it in (`CBattleForm`), tests stand in for
// it. Owned by the object; updated every frame after its components.
class IBattleForm {
public:
    virtual ~IBattleForm() = default;
    virtual void Update(int32_t /*dt*/) {}
    // Appends the live objects that hold attack tokens of this formation;
    // the base hands out no tokens.
    virtual void GetAttackers(std::vector<CGameObject*>& /*out*/) const {}
    // Frees the formation slot and attack token the member holds.
    virtual void ReleaseSlot(int32_t /*objectId*/) {}
    // Binds the formation to the object whose fight it organises.
    virtual void Init(CGameObject* leader) { this->leader = leader; }
    // Takes the id off the member list, releasing its slot first.
    void RemoveMember(int32_t objectId) {
        ReleaseSlot(objectId);
        std::erase(memberIds, objectId);
    }

    // The members' object ids in order.
    std::vector<int32_t> memberIds;
    CGameObject* leader = nullptr;
};

// The object's sun-occlusion sampling: every `period` frames the sampler
// relocates its cached cell.
struct SunOcclusionQuery {
    static constexpr int32_t kPeriodFrames = 8;
    const void* cachedCell = nullptr;
    float cachedValue = 1.0f;
    int32_t period = kPeriodFrames;
    int32_t countdown = 0;
    bool refresh = false;
};
