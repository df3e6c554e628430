// The electric boss's second phase: a boss on the template that throws
// lightning from both hands, pushes the hero off with an electric wave,
// scatters bolts around the hero and rings itself with them, counters a
// hero who presses it up close, is bound by line hits, teleports along a
// visible current and jumps onto a marked ground point. Types 120013 and
// 120014 also keep the hero inside a zone round their home. The first
// phase is a separate object; the level swaps the two. The object manager
// owns the boss; its four scene nodes hang under the scene root and are
// released with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bosses/boss.h"

class CSkillCastItem;

class CBossBrimlar2 : public CBoss {
public:
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Zarvox2_ChooseSkill.graphml";
    static constexpr const char* kParamsGroup = "Zarvox2";
    // The two types that carry the limit zone.
    static constexpr int32_t kZoneType = 120013;
    static constexpr int32_t kStillZoneType = 120014;
    static constexpr int32_t kCounterSkill = 62;
    static constexpr const char* kBindLoop = "brimlar_phase2_combat_float_hurt_bind_loop";
    static constexpr const char* kBindOff = "brimlar_phase2_combat_float_hurt_bind_off";
    static constexpr const char* kHurtLeft = "brimlar_phase2_hurt_left";
    static constexpr const char* kHurtRight = "brimlar_phase2_hurt_right";
    static constexpr const char* kKneel = "brimlar_phase2_hurt_knee_down";
    static constexpr const char* kTransNodeName = "Brimlar2_TransNode";
    // The ring's items per ring and their spacing in degrees.
    static constexpr int32_t kRingItems = 9;
    static constexpr float kRingStepDegrees = 40.0f;
    // A spread bolt lands at most this far along and across from the hero.
    static constexpr int32_t kSpreadReach = 495;

    explicit CBossBrimlar2(int32_t typeId);
    ~CBossBrimlar2() override;

    // === Template operations the boss replaces ===
    void Init() override;
    void Update(int32_t dt) override;
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;
    void StartSwipeQte(const std::string& tag) override;
    std::string LoadActiveSubGraph(int32_t behaviour) const override;
    // Skill 21 has cooled down (or the boss lacks it).
    bool IsSpecialSkillReady() const override { return CooldownLeft(21) == 0; }
    bool ExtraConditionA() const override { return true; }
    // Unlike the template's, also applies while no skill is current.
    bool AcceptHurt(const CHitInfo& hit) override;
    void TickCounterTimer(int32_t dt) override;
    void OnAttackEvent() override;
    void LoadBossParams() override;
    void InitBossTemplate() override;
    bool IsSpecialSkill(int32_t skillId) const override { return skillId == 20 || skillId == 21; }

    // === The second phase's own operations ===
    // Action 127: the hurt reaction under way stops and the boss stands
    // still (bound or not, unlike the template's cancel).
    void CancelHurtNow();
    // Action 33: teleports along a visible current to the destination (or
    // the linked object) and hides the model until a hit shows it.
    void ElectricMove();
    // Action 496: with -1 marks the ground under the hero as the crash
    // point; otherwise plays the crash's warning there.
    void MarkGroundCrash(int32_t mode);
    // Action 497: lands on the crash point.
    void JumpToGroundCrash();
    // Action 500: toward the move anchor while linked outside an arena
    // event, else toward the hero.
    void WalkToMoveTarget();
    // Action 499: `a` s plus a random share of (`b` - `a`) s, in ms.
    static int32_t RandomDelay(int32_t a, int32_t b, int32_t roll);
    // The limit zone's frame: a wall hit for a hero who strayed too far.
    void UpdateLimitZone(int32_t dt);
    // Switches the hero push off and puts the wave to sleep; nothing when
    // no wave runs.
    void StopWave();
    // The move anchor, filled from the linked object when still zero; false
    // when there is neither.
    bool FillMoveAnchor();

    // Attacks (boss_brimlar2_attacks.cpp).
    void CastHandBolts(const CBossSkillRecord& skill);
    void CastWave(const CBossSkillRecord& skill);
    void CastBoltSpread(const CBossSkillRecord& skill);
    void Counter();
    void CastBoltRing(const CBossSkillRecord& skill);
    // A cast item launched from the boss at `target` as `castItemId`, shown
    // at once; null when none could be made.
    CSkillCastItem* CastItem(int32_t castItemId, const Vec3& target);
    // The point a spread bolt strikes: the hero's position moved `along`
    // on the boss-to-hero line and `side` across it.
    static Vec3 SpreadTarget(const Vec3& boss, const Vec3& hero, float along, float side);
    // The aim points of one ring: 100 from `centre` in directions 40 degrees
    // apart, the first along `towardHero` (horizontal).
    static std::vector<Vec3> RingAims(const Vec3& centre, const Vec3& towardHero);

    // === The boss's fields, in order ===
    SceneNodeRef rightBoltNode;
    SceneNodeRef boltTargetNode;
    SceneNodeRef leftBoltNode;
    int32_t waveId = -1;
    int32_t bindTime = 0;
    int32_t limitZoneCenter = 0;
    Vec3 moveAnchor;
    bool castDone = false;
    Vec3 crashPoint;
    int32_t randomDelay = 0;
    int32_t limitZoneRange = 0;
    int32_t wallDamageTimer = 0;
    SceneNodeRef transitionNode;
    int32_t stepTimer = 0;

private:
    bool HasLimitZone() const { return typeId == kZoneType || typeId == kStillZoneType; }
    bool IsBound() const { return (stateFlags & enemy_state::kBound) != 0; }
};
