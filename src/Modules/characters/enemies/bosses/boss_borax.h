// The charging boss: a heavy brute that rushes along waypoint paths, rams with
// its head, throws missiles and brings stones down around itself. Its main
// fight (type 40027) must first be knocked down by special hits before its
// back can be hurt; type 40026 is a chase variant that keeps facing the hero.
// The object manager owns it; the cast items, stones and its fist are objects
// of their own that it refers to by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bosses/boss.h"
#include "bosses/skill_cast_item.h"

class CBossBorax : public CBoss, public ICastItemSpawnList {
public:
    // The type ids the code singles out.
    static constexpr int32_t kChaseType = 40026;
    static constexpr int32_t kMainType = 40027;
    static constexpr int32_t kQuietType = 40029;
    static constexpr const char* kParamsGroup = "Borax";
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Borax_ChooseSkill.graphml";
    // The attack span when the clip lacks its "attack" or "attackend" event.
    static constexpr int32_t kDefaultAttackSpan = 1200;
    static constexpr int32_t kDangerSkill = 82;
    static constexpr int32_t kGetDownSkill = 88;
    static constexpr int32_t kChargeSkill = 85;

    using CBoss::CBoss;
    ~CBossBorax() override;

    // === Template operations the boss replaces ===
    void Update(int32_t dt) override;
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;
    // The chase states' locomotion clip: 0 runs, 1 to 4 stand (4 also
    // counts an idle), others nothing.
    void PlayMoveLoop(int32_t mode);
    Vec3 GetReferencePoint() const override;
    void StartSwipeQte(const std::string& tag) override;
    std::string LoadActiveSubGraph(int32_t behaviour) const override;
    bool IsSpecialSkillReady() const override { return CooldownLeft(79) == 0; }
    bool ExtraConditionA() const override { return true; }
    void TickCounterTimer(int32_t dt) override;
    void OnAttackEvent() override;
    void LoadBossParams() override;
    void InitBossTemplate() override;
    bool IsSpecialSkill(int32_t skillId) const override { return skillId == 79 || skillId == 80; }
    void AddSpawnedCastItem(int32_t objectId) override { spawnedItems.push_back(objectId); }

    // The hurt point's glow in a colour at a rate (range 0 to 30); nothing
    // while no part glows.
    void FlashHurtPoint(const Vec3& colour, float rate);
    // "HurtVfx_P2": effects on nodes when the hit points cross a percentage.
    void ApplyHurtVfx(const std::string& text, float hpBefore, float hpNow, float maxHp);
    // The waypoint nearest to the hero in the group (all groups for a
    // negative index) becomes the rush path.
    void PickRushPath(int32_t groupIndex);
    // Action 56: a random other group, and a random waypoint of it where the
    // boss is placed. With one group there is no other and nothing happens.
    void JumpToOtherGroup();
    // "WayPointGroup" split into its groups of waypoint ids.
    std::vector<std::vector<int32_t>> WaypointGroups() const;
    // Puts the spawned items to sleep (not the one the hero carries).
    void ReleaseSpawnedItems();
    // The boss's framing query: whether it frames the fight (engaged).
    bool FramesFight() const { return engaged != 0; }
    // The destructor's step; safe to call twice.
    void Release();

    // === Attacks (boss_borax_attacks.cpp) ===
    // The time between the clip's "attack" and "attackend" events.
    int32_t AttackSpan();
    void ResetAimPoint();
    void StrikeFromBone(const std::string& nodeName);
    void FireMissileFan(int32_t count);
    void FireSkyMissiles(int32_t castItemId, int32_t count);
    void DropStones(int32_t castItemId, int32_t count, int32_t appearDelay);
    void LaunchSweepingItem(const CBossSkillRecord& skill);
    void UpdateMissileStream(int32_t dt);
    void UpdateSmallStones(int32_t dt);
    void UpdateRandomMissiles(int32_t dt);
    void UpdateBigStones(int32_t dt);
    void UpdateHeadStrike(int32_t dt);
    void StopMissileStream();
    void FillHitRecord(CHitInfo& hit) const;
    // A cast item made at `from`, aimed at `target`, its hit record filled
    // and launched with `castItemId`; null when none could be made.
    CSkillCastItem* MakeCastItem(int32_t castItemId, const Vec3& from, const Vec3& target);

    // A "BossParams"/"Borax" integer, read afresh; a missing key keeps
    // `value` and is logged once.
    static bool ReadParam(const char* key, int32_t& value);
    static bool ReadParamText(const char* key, std::string& value);
    // x mod m with m below 1 giving 0: the data-given ranges choose nothing
    // instead of dividing by zero.
    static int32_t RandomBelow(int32_t m);

    // === The boss's own fields ===
    int32_t idleCount = 0;
    int32_t moveDistance = 0;
    int32_t dangerZone = 0;
    int32_t streamTimeLeft = 0;
    int32_t fireDelay = 0;
    int32_t fireCountdown = 0;
    int32_t missileScatterRight = 0;
    int32_t missileScatterHead = 0;
    int32_t bigStoneCount = 0;
    int32_t bigStoneDistance = 0;
    int32_t stoneHeight = 0;
    int32_t smallStoneCountdown = 0;
    int32_t smallStoneCount = 0;
    bool smallStonesOn = false;
    int32_t randomMissileCountdown = 0;
    int32_t randomMissileMax = 0;
    int32_t bigStoneCountdown = 0;
    int32_t headStrikeCooldown = 0;
    std::vector<int32_t> streamItems;
    std::vector<std::string> hurtPointNodes;
    Vec3 headPosition;
    Vec3 aimPoint;
    std::vector<int32_t> spawnedItems;
    int32_t rushPathId = -1;
    int32_t pathGroupIndex = -1;
    int32_t rushCounter = 0;
    bool headStrikeOff = false;
    std::string waypointGroups;
    Vec3 cameraFocusPoint;
    int32_t hurtPointObject = -1;
    std::string hurtPointPart;
    int32_t hurtFlashTimer = 0;
    // What the fist set last (kept for the tests and the HUD's flash).
    Vec3 hurtFlashColour;
    float hurtFlashRate = 0.0f;

    // The model node whose position the camera frames, shared by every
    // Borax boss.
    static std::string framingNode;

private:
    bool released_ = false;
};
