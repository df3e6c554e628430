// The giant: a heavy brute that charges at the hero (skill 39, only from
// story chapter 5 on), warns of its wave attack (skill 40) with a counter
// prompt, and makes the fight's other enemies give way.
#pragma once

#include <cstdint>
#include <string>

#include "bosses/boss.h"

class CBossGiant : public CBoss {
public:
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Giant_ChooseSkill.graphml";
    // The giant shares the web boss's group of "BossParams".
    static constexpr const char* kParamsGroup = "Murex";
    static constexpr const char* kPromptEffect = "vfx_combat_enemy_attack_prompt.bdae";
    static constexpr int32_t kChargeSkill = 39;
    static constexpr int32_t kWaveSkill = 40;
    static constexpr int32_t kChargeChapter = 5;

    using CBoss::CBoss;

    void InitBossTemplate() override;
    std::string LoadActiveSubGraph(int32_t behaviour) const override;
    void LoadBossParams() override { LoadBoundHitCount(kParamsGroup); }
    void Update(int32_t dt) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    void OnAnimationEvent(const std::string& name) override;
    void StartSwipeQte(const std::string& tag) override;
    void OnAttackEvent() override;
    void OnHurtAnimation(const std::string& name) override;
    // The counter variant changes only through action 124.
    void TickCounterTimer(int32_t /*dt*/) override {}
    bool IsSpecialSkillReady() const override { return true; }
    bool IsSpecialSkill(int32_t /*skillId*/) const override { return false; }
    bool ExtraConditionA() const override { return true; }

    // Sets the shoving object of the hero's formation members the lock-on
    // query accepts.
    void SetFormationShove(int32_t shovingId);

    uint8_t promptShown = 0;
    uint8_t charging = 0;
};
