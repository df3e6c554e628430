// The gun-firing boss that fights beside the hunter boss: it scatters its
// shots around the hero, rushes in for skill 38 and leaves the fight by
// flying off. The hunter creates it and the two keep each other's ids.
#pragma once

#include <string>

#include "bosses/boss.h"

class CBossGrindlocke : public CBoss {
public:
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Grindlocke_ChooseSkill.graphml";
    static constexpr const char* kParamsGroup = "Grindlocke";
    // Skills whose attack moment scatters shots around the hero.
    static bool IsScatterSkill(int32_t skillId) {
        return skillId == 33 || (skillId >= 139 && skillId <= 143);
    }

    using CBoss::CBoss;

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
    // The counter variant changes only through action 124 and the hunter
    // sending this boss in; the timer never re-rolls it.
    void TickCounterTimer(int32_t /*dt*/) override {}
    bool IsSpecialSkillReady() const override { return true; }
    bool IsSpecialSkill(int32_t /*skillId*/) const override { return false; }
    bool ExtraConditionA() const override { return true; }

    // The impact point of a scattered shot: along the line of fire up to 300
    // either way and up to 297 across it, from four rolls.
    static Vec3 ScatterPoint(const Vec3& hero, const Vec3& direction, int32_t rollAlong,
                             int32_t rollAlongSign, int32_t rollAcross, int32_t rollAcrossSign);

    // The hunter boss that created this one; -1 none.
    int32_t partnerId = -1;

private:
    void LaunchScatteredShot(const CBossSkillRecord& skill);
    void FlyAway();
    void ReleasePartner();
};
