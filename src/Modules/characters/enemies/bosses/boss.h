// The boss template: the enemy every multi-phase boss derives from. Its fight
// runs on behaviour graphs (a boss-wide control graph picks one of six active
// behaviours, each running a sub-graph the current skill names); the template
// keeps the skill list and its cooldowns, chooses the next skill by cooldown,
// phase and priority, plays the steps of a skill, decides which hits hurt the
// boss, changes phase and counts exhaustion. It is also a camera controller
// (`CTransform`) that places the camera around a pivot. The object manager
// owns a boss; the skill and step records it points to belong to the level's
// EnemyDataTables, which outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enemy_objects.h"
#include "enemy_tables.h"
#include "transform.h"

struct CHitInfo;

// One entry of a boss's phase list; in the tests of rows 1 to 6, -1 turns
// the test off.
struct PhaseEntry {
    int32_t conditionId = -1;
    int32_t hpBelow = -1;  // % of maximum hit points
    int32_t hpLost = -1;   // % of maximum hit points since the phase began
    int32_t time = -1;     // ms in the phase
    int32_t distanceFromStart = -1;
    int32_t distanceToHero = -1;
    int32_t anchorObject = -1;  // object id
    float combatValue = 0.0f;   // action 107 stores it, truncated
};

// A boss's phase list: the file of its own chase graph and the entries, the
// first governing the current phase. An empty chase-graph text counts as no
// list at all.
struct CBossPhaseList {
    std::string chaseGraph;
    std::vector<PhaseEntry> entries;
    bool IsUsable() const { return !chaseGraph.empty(); }
};

// One step of a boss template as the class library's phase-list record
// carries it: seven integers and a float (kept for the callers that build
// records by hand).
struct BossTemplateStep {
    std::array<int32_t, 7> values{};
    float value = 0.0f;
};

// --- What the hand-built bosses of other subsystems fill in directly: a
// skill with its steps as plain values (not table records). ---
struct BossSkillStep {
    int32_t damage = 0;
    int32_t reactionType = 0;
    float knockBack = 0.0f;
};
struct BossSkillRecord {
    int32_t skillId = -1;
    int32_t projectileCount = 0;
    int32_t range = 0;
    int32_t followUpChanceId = -1;
    int32_t launchValue = 0;
    // An armoured skill is not interrupted by hurt reactions.
    bool armoured = false;
    std::vector<BossSkillStep> steps;
};
struct BossCooldownEntry {
    int32_t skillId = -1;
    int32_t remaining = 0;
};
struct BossChanceEntry {
    int32_t id = -1;
    int32_t percent = 0;
};

// Field numbers of the skill record ("EnemyBossSkill.bin") as the template
// reads them.
namespace boss_skill_field {
inline constexpr size_t kExhaustionCost = 1;
inline constexpr size_t kAttackGraph = 2;
inline constexpr size_t kAttackHurtCode = 4;
inline constexpr size_t kHasAttack = 5;
inline constexpr size_t kMaxMoveDistance = 7;
inline constexpr size_t kCooldown = 8;
inline constexpr size_t kBossType = 9;
inline constexpr size_t kPhase = 10;
inline constexpr size_t kCountsExhaustion = 11;
inline constexpr size_t kIdealDistance = 12;
inline constexpr size_t kMinDistance = 13;
inline constexpr size_t kMoveGraph = 14;
inline constexpr size_t kMoveHurtCode = 15;
inline constexpr size_t kHasMove = 16;
inline constexpr size_t kFollowUpSkill = 17;
inline constexpr size_t kFollowUpChance = 18;
inline constexpr size_t kAnimationA = 19;
inline constexpr size_t kAnimationAWait = 20;
inline constexpr size_t kPostAttackGraph = 21;
inline constexpr size_t kPostAttackHurtCode = 22;
inline constexpr size_t kHasPostAttack = 23;
inline constexpr size_t kSkillId = 24;
inline constexpr size_t kPriority = 25;
inline constexpr size_t kCastItem = 26;
inline constexpr size_t kAnimationB = 27;
inline constexpr size_t kAnimationBWait = 28;
inline constexpr size_t kWeakGraph = 29;
inline constexpr size_t kWeakHurtCode = 30;
inline constexpr size_t kHasWeak = 31;
}  // namespace boss_skill_field

// Field numbers of the step record ("EnemySkillData.bin").
namespace boss_step_field {
inline constexpr size_t kWaitMode = 1;
inline constexpr size_t kS1 = 2;
inline constexpr size_t kAnimations = 3;
inline constexpr size_t kS2 = 4;
inline constexpr size_t kS3 = 5;
inline constexpr size_t kS4 = 6;
inline constexpr size_t kS5 = 7;
inline constexpr size_t kS6 = 8;
inline constexpr size_t kHeroTags = 9;
inline constexpr size_t kS7 = 10;
inline constexpr size_t kS8 = 11;
inline constexpr size_t kS9 = 12;
inline constexpr size_t kSkillId = 13;
inline constexpr size_t kStepOrder = 14;
inline constexpr size_t kS11 = 15;
}  // namespace boss_step_field

// The three permissions of a hurt code (units, tens, hundreds digit).
struct BossHurtFlags {
    bool line = false;      // hit kind 29 makes the boss react
    bool ordinary = false;  // any other hit makes the boss react
    bool damage = false;    // the hit's damage stays applied
};

class CBoss : public CEnemy, public CTransform {
public:
    static constexpr const char* kControlGraph = "Enemy_Boss_Templet_AI_Control.graphml";
    static constexpr const char* kActiveSubGraph = "Enemy_Boss_Templet_Active_SubAS.graphml";
    static constexpr const char* kChaseVariable = "EnemyBossChaseAI";
    static constexpr const char* kTemplateTable = "BossTempletData";
    static constexpr const char* kTemplateGroup = "ASStateKey";
    static constexpr const char* kParamsTable = "BossParams";
    static constexpr const char* kBindAnimation = "combat_hurt_bind_loop";
    static constexpr int32_t kCastItemType = 40017;
    // The behaviour keys of table "BossTempletData", group "ASStateKey", in
    // behaviour order 0 to 5.
    static const char* const kBehaviourKeys[6];
    enum Behaviour : int32_t {
        kBehaviourNone = 0,
        kBehaviourChooseSkill = 1,
        kBehaviourMoveToTarget = 2,
        kBehaviourAttack = 3,
        kBehaviourPostAttack = 4,
        kBehaviourWeak = 5,
    };

    explicit CBoss(int32_t typeId);
    ~CBoss() override;

    // === Enemy and game-object operations the template replaces ===
    void Init() override;
    void Update(int32_t dt) override;
    using CEnemy::OnHurt;
    // The template's hurt body (line hits may bind the boss; every other
    // reaction empties the follow-ups and ends the swipe event). A boss's
    // own hurt entry calls AcceptHurt first.
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // "attack" is the attack moment of the current step; every event then
    // goes to the game object's handling (not the enemy's).
    void OnAnimationEvent(const std::string& name) override;
    // Keeps the replaced id in `previousLinkedObject`.
    virtual void SetLinkedObject(int32_t objectId);
    // Ends the swipe event without force, then the enemy's prompts.
    void ClearAttackPrompts() override;
    bool IsBoss() const override { return true; }
    bool UpdatesWhenFar() const override { return true; }
    bool IsBossActivePhase() const override { return true; }

    // === Operations the template adds, in the order bosses override them ===
    virtual Vec3 GetReferencePoint() const { return position; }
    // A hit record from the step at `stepIndex`; without a step only the
    // attacker, target, team and direction are written.
    virtual void FillAttackInfo(CHitInfo& hit) const;
    virtual void EndSwipeQte(bool force);
    virtual void StartSwipeQte(const std::string& tag);
    virtual void OnPhaseStarted() {}
    virtual void UpdateSaveBar(int32_t dt);
    virtual bool WantsSaveBar(bool /*show*/) { return false; }
    virtual void ShowSaveBar(bool show, int32_t hitPoints);
    virtual bool IsSaveBarShown() const;
    virtual std::string LoadActiveSubGraph(int32_t behaviour) const;
    virtual void SetPhaseMode(int32_t mode);
    virtual bool IsExhausted() const;
    // Every boss class gives its own; the template's answer is false.
    virtual bool IsSpecialSkillReady() const { return false; }
    virtual bool ExtraConditionA() const { return true; }
    virtual bool ExtraConditionB() const { return true; }
    virtual bool ExtraConditionC() const { return true; }
    // Whether the hit makes the boss react; undoes the damage when the
    // current behaviour's hurt code forbids it.
    virtual bool AcceptHurt(const CHitInfo& hit);
    virtual void TickCounterTimer(int32_t dt);
    virtual void OnAttackEvent();
    virtual void LoadBossParams() {}
    virtual void Disengage();
    virtual void StartNextPhase();
    virtual void SetVelocityMap(bool on);
    virtual bool CheckPhaseCondition(int32_t /*conditionId*/) { return false; }
    virtual void InitBossTemplate();
    // The priority pick over the candidates; -1 for an empty list or a
    // priority chance below 1 (nothing could ever be chosen).
    virtual int32_t SortSkillsByPriority(std::vector<const CBossSkillRecord*> candidates);
    // The pick itself, with the rolls drawn from `roll` (non-negative
    // values, taken modulo 100 for a group and modulo the group's size for a
    // member): groups of equal priority, lowest first, each chosen with
    // `chance` %, passes repeated until one is chosen.
    static int32_t PickByPriority(std::vector<const CBossSkillRecord*> candidates, int32_t chance,
                                  const std::function<int()>& roll);
    // Every boss class gives its own; the template's answer is false.
    virtual bool IsSpecialSkill(int32_t /*skillId*/) const { return false; }
    virtual void StartCurrentSkill();
    virtual void ClearSteps() { steps.clear(); }

    // === Other operations of the template ===
    // The class library's phase-list record; the boss keeps its own copy.
    void SetPhaseList(const CBossPhaseList& list);
    const CBossSkillRecord* FindSkill(int32_t skillId) const;
    const CBossStepRecord* GetStep(int32_t index) const;
    const CBossSkillRecord* CurrentSkill() const { return FindSkill(currentSkill); }
    BossHurtFlags GetHurtFlags() const;
    // The hurt code's digits: hundreds damage, tens ordinary, units line.
    static BossHurtFlags DecodeHurtCode(int32_t code);
    // Selects a candidate by cooldown, phase and priority; with no candidate
    // the current skill stays as it is.
    void ChooseSkill();
    // Empties the follow-ups, then selects the skill when the boss has it
    // (true then).
    bool SelectSkill(int32_t skillId);
    // Selection as the graph's actions make it: the current skill and step
    // 0 when the boss has the skill; nothing otherwise.
    bool TrySelectSkill(int32_t skillId);
    void LoadSkillSteps();
    void RollCounterVariant();
    // Whether `skill` may be chosen now (phase, cooldown, priority, not
    // special).
    bool IsCandidate(const CBossSkillRecord& skill) const;
    int32_t CooldownLeft(int32_t skillId) const;
    bool IsPhaseBreakDue();
    // Launches a cast item of the skill from the boss towards the point
    // after the delay; null when none could be made.
    CGameObject* LaunchCastItem(const CBossSkillRecord& skill, int32_t appearDelayMs,
                                const Vec3& targetPoint);
    // The same with a cast item the skill record does not name.
    CGameObject* LaunchCastItem(int32_t castItemId, int32_t appearDelayMs, const Vec3& targetPoint);
    void QueueFollowUp(int32_t skillId, int32_t chance) { followUps.emplace_back(skillId, chance); }
    void SetFollowUpChance(int32_t skillId, int32_t chance);
    // -1 removes every pair.
    void RemoveFollowUps(int32_t skillId);
    void ApplyPhaseValue();
    // Cancels the hurt reaction in progress (unless the boss is bound).
    void CancelHurtReaction();
    // The hero is in fight state 61, 64 or 70 against this boss, closer
    // than 200.
    bool IsHeroAttackingClose() const;
    void PlayStepAnimation();
    void PlaySkillAnimation(size_t animationField, size_t waitField);
    bool IsStepOver() const;
    // Action 478: the behaviour's graph variable names its sub-graph.
    void EnterBehaviour(int32_t behaviour);
    // The standard hurt reaction of a boss class's hurt entry: AcceptHurt,
    // the template's OnHurt, then (not for line hits) the hurt clip, the
    // turn to the combat target and the knock-back.
    void ReactToHurt(const CHitInfo& hit, const std::string& hurtAnimation);
    // The knock-back of a hurt reaction: the boss faces its combat target
    // and slides back the hit's distance over what is left of the hurt clip
    // (or walks there when the clip moves it itself); `stillWhenDown` keeps
    // a boss without hit points where it is.
    void KnockBackFromHit(const CHitInfo& hit, bool stillWhenDown);
    // The first entry of a usable phase list, or null.
    const PhaseEntry* FirstPhaseEntry() const;
    // Action 105.
    void MoveToPhaseAnchor();
    // Action 503: the first phase entry of the previous linked boss, at the
    // index clamped to the list.
    void CopyPhaseEntryFromPrevious(int32_t at);
    // Inserts the entry at `at` clamped to 0..count.
    static void InsertPhaseEntry(CBossPhaseList& list, const PhaseEntry& entry, int32_t at);
    // A boss class's InitBossTemplate starts with this: a usable phase list
    // loads the control graph and names the chase graph in its variable.
    void StartControlGraph();
    // The value of the object manager's numbered-value table for the key;
    // a key the table lacks is logged once (the table answers its first
    // entry then, which other callers rely on).
    static int32_t NumberValue(int32_t key);
    // A boss's LoadBossParams: "BoundHitCount" of its group of table
    // "BossParams" (a missing key leaves the value and is logged once).
    void LoadBoundHitCount(const char* group);
    // A key of the boss's group of table "BossParams"; a missing key leaves
    // the value as it was, answers false and is logged once.
    static bool ReadBossParam(const char* group, const char* key, int32_t& value);
    static bool ReadBossParam(const char* group, const char* key, float& value);
    static bool ReadBossParam(const char* group, const char* key, std::string& value);
    // The unit vector along `v`; the zero vector stays zero.
    static Vec3 UnitOrZero(Vec3 v) {
        if (v.getLengthSQ() > 0.0f) {
            v.normalize();
        }
        return v;
    }
    // A rush that stops `shortBy` before the hero: when the boss is farther
    // than that, it turns its motion to the hero and its destination is the
    // ground point that far from the hero on its own side; closer, nothing.
    void AimShortOfHero(float shortBy);
    // The web-hit voice line at the boss, at most once in 10 s (the stamp is
    // shared with the line shots' voice).
    void PlayWebHitVoice(const char* line);
    // An entry of a skill list the data gives (a fellow's skills): a
    // uniformly random one with `uniform`, else the first; -1 for an empty
    // list, which has neither.
    static int32_t PickListEntry(const std::vector<int32_t>& list, bool uniform);
    // The integers (atoi) of a comma-separated list the data gives; empty
    // pieces are skipped.
    static std::vector<int32_t> ParseIntList(const std::string& text);
    // Forgets which missing keys were reported (tests, level changes).
    static void ResetMissingKeyReports();

    // --- Movement, swipe event and HUD (boss_movement.cpp, boss_hud.cpp) ---
    // Walks around the hero towards a point FindMovePoint picks; `search`
    // looks for a new point first.
    virtual void MoveAroundHero(bool search);
    // Searches the arc from `from` to `to` degrees (turned from the hero's
    // line to the boss) in `step` increments for a destination of the
    // current skill: the first that passes, or with `search` a random one of
    // all that pass; the zero point when none was ever computed.
    Vec3 FindMovePoint(bool search, float from, float to, float step);
    void ParseCreatorList(const std::string& text);
    void StartNearestCreator();
    bool IsViewToHeroBlocked();
    void ReleaseCreators();
    // The boss HP bar and the engagement HUD of one frame.
    void UpdateBossHud(int32_t dt);
    // Shows the swipe widget with a direction and the swipe sound, or hides
    // it.
    void ShowSwipeWidget(int32_t direction, bool show);
    // The HP bar style of a boss type; 0 keeps the current style.
    static int32_t BossBarStyle(int32_t typeId);
    // The search gives up redrawing a point equal to the current
    // destination after this many draws.
    static constexpr int32_t kMaxMovePointDraws = 16;

private:
    // The motion body's radius and the parallel rays, 5 apart across it,
    // between two points; true when any ray hits.
    float BodyRadius() const;
    bool IsSweepBlocked(const Vec3& from, const Vec3& to, int32_t group);

public:

    // --- The camera controller part ---
    // Writes only the output's position: pivot + right * offset.x + up *
    // offset.z + forward * (offset.y - distance), the axes those of the
    // output's rotation.
    void UpdateCamera(CameraPlacement& output);
    void OnActivate() {}
    Vec3 cameraPivot;
    Vec3 cameraOffset;
    float cameraDistance = 100.0f;

    // === The template's fields, in order ===
    std::vector<std::pair<int32_t, int32_t>> followUps;
    std::vector<std::string> behaviourKeys;
    std::vector<const CBossSkillRecord*> skills;
    std::vector<const CBossStepRecord*> steps;
    std::vector<std::pair<const CBossSkillRecord*, int32_t>> cooldowns;
    int32_t defaultHurtWeb = 0;
    int32_t defaultHurtOrdinary = 0;
    int32_t defaultHurtDamage = 0;
    const BossDataRecord* bossData = nullptr;
    int32_t currentSkill = -1;
    int32_t stepIndex = 0;
    int32_t activeBehaviour = 0;
    int32_t phaseMode = 0;
    int32_t exhaustion = 0;
    int32_t stepWaitMode = 0;
    int32_t engagement = 1;
    int32_t previousLinkedObject = -1;
    std::unique_ptr<CBossPhaseList> phaseList;
    int32_t disengageCount = 0;
    float phaseStartHp = 0.0f;
    Vec3 phaseStartPosition;
    int32_t timeInPhase = 0;
    int32_t scriptValue = 0;
    std::vector<int32_t> creators;
    std::vector<int32_t> creatorInstances;
    uint8_t scriptFlag = 1;
    int32_t counterTimer = 0;
    int32_t counterVariant = 0;
    int32_t forcedSkill = -1;
    int32_t boundHitCount = -1;
    uint8_t bossFlag = 0;
    std::vector<Vec3> movePoints;
    uint8_t showHpBar = 0;
    int32_t barValue = 0;
    int32_t barTotal = 0;
    // Whether the save bar is shown (the HUD's widget comes later).
    bool saveBarShown = false;

    // === Kept for callers written before the template: the hero's fight
    // states, the action table and the hand-built web boss. ===
    // The old name of the phase-list record's applier: sets the phase list
    // and the route the web boss walks.
    void ApplyTemplateRecord(const std::string& name, const std::vector<BossTemplateStep>& steps);
    // The end of the boss fight (action 106): nothing here.
    virtual void EndBossFight() {}
    void PushPair(int32_t first, int32_t second) { pairs.emplace_back(first, second); }
    // The hand-built boss's hit path (skill projectiles' records).
    void ReceiveHit(const HitRecord& hit) override;
    // The combat component fills a prepared hit of the boss's own attack
    // here; the template's answer is FillAttackInfo.
    virtual void FillHit(CHitInfo& hit) const { FillAttackInfo(hit); }
    virtual std::string GetSubGraphName(int32_t kind) const;
    virtual void TickSkillCooldown(int32_t dt);
    virtual void CastSkill();
    virtual void LoadSettings() {}
    virtual void ResetActiveBehaviour();
    virtual bool IsSkillExcludedFromChoice(int32_t /*skillId*/) const { return false; }
    bool AcceptsHurtReaction(const HitRecord& hit) const;
    const BossSkillRecord* FindLegacySkill(int32_t skillId) const;
    CGameObject* FireSkillProjectileAt(const BossSkillRecord& skill, int32_t delayMs,
                                       const Vec3& point);
    void FillAttackRecord(HitRecord& record) const;
    void SetMode(int32_t value) { mode = value; }
    void EndStage();
    void SetChancePercent(int32_t chanceId, int32_t percent);
    int32_t ChooseRandomSkill() const;
    // The fight phase the hero's finishing moves read (0, 1 or 2 for the
    // electric boss) and whether the last one is cleared.
    virtual int32_t GetFightPhase() const { return phaseCounter; }
    virtual bool IsLastPhaseCleared() const { return phaseCounter >= phaseLimit; }
    virtual void HitHero(CGameObject& hero, int32_t damage, const Vec3& from);
    virtual void SetFinishPose(int32_t on) { finishPose = on; }
    virtual void AdvanceFightPhase() { ++phaseCounter; }

    std::string templateName;
    std::vector<BossTemplateStep> templateSteps;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    bool hasChaseRoute = false;
    int32_t currentSkillId = -1;
    int32_t currentSkillStep = 0;
    std::vector<BossSkillRecord> legacySkills;
    std::vector<BossCooldownEntry> legacyCooldowns;
    std::vector<BossChanceEntry> chances;
    int32_t counterChoice = -1;
    std::vector<int32_t> counterChoicesLeft;
    int32_t nextSkillId = -1;
    bool nextSkillFlag = false;
    bool bossBarFlag = false;
    int32_t stageCounter = 0;
    int32_t battleState = 0;
    int32_t mode = 0;
    int32_t phaseCounter = 0;
    int32_t phaseLimit = 0;
    int32_t battleRange = 0;
    int32_t knockBackTime = 0;
    std::string lastSwipeQte;
    int32_t finishPose = 0;
    int32_t attackStage = 0;
    bool thunderFlag = false;
    Vec3 strikePoint;
    int32_t companionEffectId = -1;

    static constexpr int32_t kCounterPeriodMs = 3000;
    // Action 123 holds the counter timer this long after forcing a skill.
    static constexpr int32_t kForcedSkillTimerMs = 100000;

private:
    bool IsAnimationDoneConst() const;
    // A cast item made at the boss, aimed at the point; null when none
    // could be made.
    CSkillCastItem* CreateCastItem(const Vec3& targetPoint);
};

// The bosses with classes of their own.
#include "bosses/boss_giant.h"
#include "bosses/boss_grindlocke.h"
#include "bosses/boss_tobrek.h"
// The charging boss lives in a header of its own.
#include "bosses/boss_borax.h"
// The electric boss's two phases.
#include "bosses/boss_brimlar.h"
#include "bosses/boss_brimlar2.h"
// The flying boss lives in a header of its own.
#include "bosses/boss_korrin.h"
