// The web boss: a boss whose fight runs on behaviour graphs (a fight-control
// graph over its chase route and its own skill-choice sub-graph), whose
// skills drop ground projectiles on and around the hero, and whose arena
// holds the waves of infectable bystanders (infection_wave.h). The object
// manager owns it (types 30006 and 40036 to 40040); its ground projectile is
// type 30007.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "enemy_objects.h"

class CBossMurex : public CBoss {
public:
    static constexpr const char* kControlGraph = "Enemy_Boss_Templet_AI_Control.graphml";
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Murex_ChooseSkill.graphml";
    static constexpr const char* kChaseVariable = "EnemyBossChaseAI";
    static constexpr int32_t kProjectileType = 30007;
    // How long the web-hit voice line stays quiet after it played.
    static constexpr int32_t kWebHitQuietMs = 10000;
    // The later projectiles of a ring land 250 ms apart, the first of them
    // after 500 ms.
    static constexpr int32_t kRingDelayStepMs = 250;

    explicit CBossMurex(int32_t typeId);
    ~CBossMurex() override;

    void Update(int32_t dt) override;
    void ReceiveHit(const HitRecord& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;
    // The combat loop clip of a kind.
    void OnCombatPhase(int32_t kind) override { PlayLoopAnimation(kind); }

    void StartSwipeQte(const std::string& eventName) override;
    std::string GetSubGraphName(int32_t kind) const override;
    // Condition 313: the first cooldown entry of skill 2 has run out.
    bool AnswerCondition313() const;
    void TickSkillCooldown(int32_t dt) override;
    void CastSkill() override;
    void LoadSettings() override;
    void ResetActiveBehaviour() override;
    // Skills 2 and 3 switch the boss's mode; only the graphs ask for them.
    bool IsSkillExcludedFromChoice(int32_t skillId) const override {
        return skillId == 2 || skillId == 3;
    }

    // Kind 0 runs, kinds 1 to 4 idle (kind 4 counts its starts).
    void PlayLoopAnimation(int32_t kind);
    // Whether the wave exists, counts bystanders and all of them are
    // infected.
    static bool IsWaveLost();

    int32_t loopCounter = 0;

private:
    void ReactToHurt(const HitRecord& hit);
    void KnockBack(const HitRecord& hit);
    // One ground projectile at a point after a delay, with the current
    // skill's record.
    void LaunchProjectile(const BossSkillRecord& skill, const Vec3& point, int32_t delayMs);
    void CastProjectileOnHero();
    void CastRing();
    void CastAtRootBone();
};

// The boss's ground projectile: it waits out its spawn delay (its graph
// polls condition 326), then hurts once per attack interval between the
// "attackstart" and "attackend" events of its animation.
class CBossMurexProjectile : public CGameObject {
public:
    explicit CBossMurexProjectile(int32_t typeId);

    // Starts the projectile with the record; a positive launch value is its
    // attack interval in milliseconds.
    void Launch(int32_t launchValue, const HitRecord& record);
    // The object that launched the projectile (the record's attacker), or
    // null.
    CGameObject* GetOwner() const;

    void Init() override;
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;

    int32_t spawnDelay = 0;
    bool attacking = false;
    int32_t attackTimer = 0;
    int32_t attackInterval = 0;
    int32_t launchValue = 0;
    bool launched = false;
    HitRecord hit;
};
