// The hunter boss. Past a share of its hit points it calls a fellow boss
// (the gun-firing one) into the fight, and every time the call's cooldown
// runs out the fellow leaps in with a skill from a list; it throws volleys
// of cast items at the hero, switches phase mode with its special pair (20
// and 21), sets a cast item on the hero's neck, and while disengaged out of
// the hero's sight fills a timer its graph and the save bar read.
#pragma once

#include <string>
#include <vector>

#include "bosses/boss.h"

class CBossGrindlocke;

class CBossTobrek : public CBoss {
public:
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Tolbrek_ChooseSkill.graphml";
    static constexpr const char* kParamsGroup = "Tolbrek";
    static constexpr int32_t kFellowType = 40020;
    static constexpr int32_t kWaypointType = 40021;
    // The number of cast items a volley of `waves` waves throws: three a
    // wave and eight in the last; none for no waves.
    static int32_t VolleySize(int32_t waves) { return waves < 1 ? 0 : 3 * (waves - 1) + 8; }

    using CBoss::CBoss;
    ~CBossTobrek() override;

    void Update(int32_t dt) override;
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;
    void StartSwipeQte(const std::string& tag) override;
    void OnPhaseStarted() override { ShowSaveBar(false, 0); }
    bool WantsSaveBar(bool show) override;
    void ShowSaveBar(bool show, int32_t hitPoints) override;
    std::string LoadActiveSubGraph(int32_t behaviour) const override;
    bool IsSpecialSkillReady() const override;
    bool ExtraConditionA() const override { return true; }
    void TickCounterTimer(int32_t dt) override;
    void OnAttackEvent() override;
    void LoadBossParams() override;
    void InitBossTemplate() override;
    bool IsSpecialSkill(int32_t skillId) const override { return skillId == 20 || skillId == 21; }

    // The run clip the hero's chase states ask for (modes 0 to 5).
    void PlayMoveLoop(int32_t mode);
    // Creates the next fellow, hidden and inactive, and starts the widget's
    // count-down; nothing while calling is forbidden.
    void CallFellow();
    // Sends the pending fellow in with a skill; Tobrek may leap back.
    void FellowEntry();
    // The farthest waypoint ahead of the hero as the camera looks; 500
    // behind Tobrek when there is none.
    Vec3 FindFellowEntryPoint();
    // Throws the current skill's volley: field 3 waves.
    void LaunchVolley();

    // === Tobrek's fields, in order ===
    float callFellowActiveHp = 0.0f;
    bool fellowPhase = false;
    int32_t fellow = -1;
    int32_t fellowEntries = 0;
    int32_t jumpWindow = 0;
    int32_t fellowTimer = 0;
    int32_t callFellowCooldown = 0;
    Vec3 fellowDestination;
    std::vector<int32_t> fellowSkills;
    std::vector<int32_t> fellowPassiveSkills;
    int32_t disengagedHiddenTime = 0;
    // Set: no new fellow is called (action 47, and the scripts' block).
    bool noFellow = false;

private:
    CBossGrindlocke* LiveFellow() const;
    void LeapBack();
    void ReadFellowLists();
    void SetNeckItem(const CBossSkillRecord& skill);
};
