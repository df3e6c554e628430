// The combat component of every character and hittable prop: hit points
// with their maximum, floors and regeneration, team, invulnerability and the
// current target. It is the one place where hit points change. The owner
// object creates and destroys it; it keeps a plain pointer back to the owner
// and to its class's record, which the class library owns and outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attribute_records_object.h"
#include "hit_info.h"
#include "object_components.h"

class CGameObject;
class MemStream;

// Truncates toward zero like a C cast, but saturates instead of leaving NaN
// or out-of-range values undefined: hit values and tuning come from data.
int32_t TruncateHitValue(float value);

// The web effect file for the suit: the two web files the suits restyle
// ("vfx_mccombat_web_fly.bdae" and, with `webBallToo`,
// "vfx_ground_fight_hold_web_weball.bdae") take the suit's suffix before
// ".bdae" for any suit but 0; every other name stays as given.
std::string WebEffectForSuit(const std::string& effect, int32_t suitId, const std::string& suffix,
                             bool webBallToo);

// The object base already names its combat slot's interface `CCombat`; this
// is the full component that fills the slot.
class CCharacterCombat : public CCombat {
public:
    static constexpr int32_t kTypeId = component_type::kCombat;
    // `hitKindFilter` value that lets the owner's hits be of any kind.
    static constexpr int32_t kAnyHitKind = 37;
    // The skill whose value raises the hero's maximum hit points (percent).
    static constexpr int32_t kHitPointSkill = 11;
    // Maximum hit points while an arena event runs, whatever the suit.
    static constexpr float kArenaMaxHp = 500.0f;

    CCharacterCombat(CGameObject* owner, const CCombatRecord* classRecord);

    // Reads a record of the owner's own from the stream when there is one
    // (else takes the class's) and sets hit points, team, group, alert
    // radius and the owner's can-be-hit flag from it.
    void ReadRecord(MemStream* stream) override;
    // Runs after every component exists: the hero's maximum follows its
    // skills and suit.
    void Init() override;
    // Regeneration.
    void Update(int32_t dt) override;
    void SetFlag(uint8_t value) override { enabled = value; }

    // Adds to the hit points (negative: damage), keeping 0 <= hp <= maxHp and
    // the floors.
    void AddHp(float amount);
    void AddHp(int32_t amount) override { AddHp(static_cast<float>(amount)); }
    void RecomputeMaxHp();
    // The target object, or null; an id whose object is gone is forgotten.
    CGameObject* GetTarget() const override;
    void SetTarget(int32_t id);
    void SetTarget(CGameObject* object) override;
    int32_t GetCombatValue() const override;
    void SetHitPoints(int32_t value) override;
    // Sets the hit points outright (no floors, no invulnerability), kept
    // within 0 and `maxHp`.
    void SetHp(float value);
    void SetInvulnerable(bool on) { invulnerable = on ? 1 : 0; }
    void ClearFlags(int32_t bits) { hitFlags &= ~bits; }
    void SetHitFlag(int32_t value) override { hitFlags = value; }

    int32_t GetTeam() const override { return team; }

    // --- Hits (this component as the attacker) ---
    // Whether the hit of this attacker may land on the object: combat
    // component, invulnerability (only kind 34, on the hero only during its
    // attack 50), can-be-hit flags, the hero hitting enemies only, teams,
    // the kind filter, the single target and kind 0, in that order.
    bool CanHit(const CGameObject* object, const CHitInfo& hit) const;
    // Applies the hit to every object of its area that CanHit accepts; the
    // candidates are collected once, before any is hit. True if any was.
    bool HitArea(const CHitInfo& hit);
    // Prepares the owner's own attack (attack switch on) and hits its area.
    bool Attack();
    // Whether any object of the hit's area would be accepted; applies none.
    bool CanHitAny(const CHitInfo& hit);
    // The objects of the hit's area around the owner.
    void CollectHitCandidates(const CHitInfo& hit, std::vector<CGameObject*>& out) const;
    // Fills the hit from the owner: the hero's current attack with its
    // bonuses, an enemy's or a boss's current attack, else the defaults.
    void PrepareHit(CHitInfo& hit, bool attackSwitch) const;
    // Fills the hit from the damage-info record of the id (the first record
    // for an unknown id), with the hero's bonuses when the owner is the hero.
    void PrepareDamageInfoHit(int32_t damageInfoId, CHitInfo& hit) const;

    // --- Hits (this component as the victim) ---
    // Kind 35 bursts the attacker, the attacker hears of the hit, an enemy
    // that ignores hits stops there; then bookkeeping, damage, the attacker
    // becomes the target and the owner reacts.
    using CCombat::ApplyHit;
    void ApplyHit(const CHitInfo& hit) override;
    // The damage the hit deals to the owner after the hero's defences
    // (never negative); a hero's total damage taken grows by it.
    float ComputeDamage(const CHitInfo& hit);

    // The record in use: the owner's own when the stream gave one.
    const CCombatRecord* Record() const { return mOwn != nullptr ? mOwn.get() : defaultRecord; }

    const CCombatRecord* defaultRecord;
    uint8_t enabled = 1;
    float hp = 0.0f;
    float prevHp = 0.0f;
    float maxHp = 0.0f;
    float baseMaxHp = 0.0f;
    float hpRegenPerSec = 0.0f;
    int32_t minHpPercent = 0;
    int32_t minHp = 0;
    mutable int32_t targetId = -1;
    int32_t lastTargetId = -1;
    int32_t hitFlags = 0;
    int32_t lastHitKind = 0;
    int32_t defaultHitKind = 0;
    float defaultRange = 0.0f;
    float defaultArc = 0.0f;
    float defaultHeight = 0.0f;
    float defaultDamage = 0.0f;
    float damageMultiplier = 1.0f;
    int32_t team = 0;
    uint8_t invulnerable = 0;
    int32_t group = 0;
    int32_t alertRadius = 0;
    int32_t hitKindFilter = kAnyHitKind;

    // --- Web shots and projectile requests (combat_shots.cpp) ---
    // A web pellet from the owner's bone (its position without the bone) at
    // the current target's body, carrying the owner's prepared hit; a speed
    // that is negative or not a number flies at 10000. Nothing without a
    // target, and a gone target is forgotten.
    void ShootWeb(const std::string& bone, const std::string& effect, float speed);
    // The same at the object `objectId` (nothing for -1 or a gone object),
    // carrying a fixed kind-2 hit; the default speed is 8000.
    void ShootWebAt(int32_t objectId, const std::string& bone, const std::string& effect,
                    float speed);
    // A numbered projectile at `target` (null: the current target) toward
    // the aim point, which the rock thrower's kind rewrites.
    void FireProjectile(int32_t kind, CGameObject* target, float aim[3]);
    // An attack a graph or a boss step starts: kind 15 is the lightning
    // chase, which the quests run as a script object; the other kinds make
    // no object of their own yet.
    void LaunchAttack(int32_t kind, CGameObject* target,
                      const vertix::core::vector3df& point) override;

private:
    // Sets the HUD's hit-point bar when the owner is the hero.
    void ShowOnHud(float percent) const;
    // Mirrors the hit points into the slot interface's integer view, which
    // targeting and graph conditions read.
    void SyncIntegerView();

    std::unique_ptr<CCombatRecord> mOwn;
};
