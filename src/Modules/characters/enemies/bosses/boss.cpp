// The boss template's life, skills, steps, hurt rules and phases.
#include "bosses/boss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "animation_component.h"
#include "combat.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node.h"

namespace {

constexpr float kCounterReach = 200.0f;
constexpr int32_t kMaxBossSpeed = 10000;
// How long the web-hit voice keeps quiet after it spoke.
constexpr int32_t kWebHitVoiceMs = 10000;

// A float as an int32 truncated towards zero; values no int32 holds (and
// NaN) give 0 instead of an undefined conversion.
int32_t TruncateToInt(float value) {
    // The comparison is negated so that NaN, for which any comparison is false, also takes this
    // branch. 2147483520 is the largest float below 2^31. Values inside the range lose their
    // fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
    if (!(std::fabs(value) < 2147483520.0f)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

// Splits at one separator character, keeping empty pieces out.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // start may equal the text's length after a trailing separator; find then reports no match and
    // substr gives an empty piece, which is dropped. "a||b|" therefore yields "a" and "b".
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::string piece =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

void DisableCulling(vertix::scene::ISceneNode* node) {
    if (node == nullptr) {
        return;
    }
    node->setAutomaticCulling(0, 0);
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        DisableCulling(child);
    }
}

// Gives null both when the object has no combat part and when that part is not a CCharacterCombat,
// so callers need a single null test before they touch hp, prevHp or maxHp.
CCharacterCombat* FullCombat(const CGameObject& object) {
    return dynamic_cast<CCharacterCombat*>(object.combat.get());
}

// Keys already reported missing, so that a boss asking every frame logs once.
std::set<std::string>& ReportedMissingKeys() {
    static std::set<std::string> reported;
    return reported;
}

void ReportMissingOnce(const std::string& what) {
    // insert reports true for a new key alone, so the set is both the memory and the test. It is
    // shared by all bosses in the process until ResetMissingKeyReports empties it.
    if (ReportedMissingKeys().insert(what).second) {
        vertix::logf(vertix::ELL_WARNING, "[boss] %s is missing", what.c_str());
    }
}

}  // namespace

// A key's place in this array is the behaviour number: InitBossTemplate copies the settings values
// in this order and EnterBehaviour indexes them with the behaviour. Reordering the keys would
// write sub-graphs into the wrong graph variables.
const char* const CBoss::kBehaviourKeys[6] = {
    "Boss_Active_Behaviour_None",           "Boss_Active_Behaviour_Choose_Skill",
    "Boss_Active_Behaviour_Move_To_Target", "Boss_Active_Behaviour_Attack",
    "Boss_Active_Behaviour_Post_Attack",    "Boss_Active_Behaviour_Weak"};

CBoss::CBoss(int32_t typeId) : CEnemy(typeId) {}

CBoss::~CBoss() {
    ReleaseCreators();
}

// --- Life ---

void CBoss::Init() {
    CEnemy::Init();
    // The template stores HitPoints() and the position as the starting point of the first phase,
    // so whatever sets these has to have run before this call.
    InitBossTemplate();
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(-1, -1);
    }
    LoadBossParams();
    // A boss is never culled: its arena fight is always in view, and a
    // culled skeleton would stop its animation events.
    DisableCulling(sceneNode.get());
    // The hand-built web boss reads its settings and starts its fight here.
    LoadSettings();
    ResetActiveBehaviour();
}

// Puts the fight back to its start: engaged, no skill chosen, no follow-ups, phase mode 0, and all
// skills ready. The phase list is left alone, since it is handed in separately through
// SetPhaseList.
void CBoss::InitBossTemplate() {
    engagement = 1;
    timeInPhase = 0;
    phaseStartHp = HitPoints();
    phaseStartPosition = position;
    previousLinkedObject = -1;
    scriptValue = 0;
    disengageCount = 0;
    currentSkill = -1;
    stepIndex = 0;
    activeBehaviour = 0;
    SetPhaseMode(0);
    followUps.clear();

    behaviourKeys.clear();
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    for (const char* key : kBehaviourKeys) {
        std::string value;
        if (settings == nullptr || !settings->GetString(kTemplateGroup, FixedString128(key), value,
                                                        FixedString128(kTemplateTable))) {
            ReportMissingOnce(std::string(kTemplateTable) + "/" + kTemplateGroup + "/" + key);
        }
        // The value is stored even when the key was missing, as an empty string. Skipping it would
        // shift the later entries and break the link between index and behaviour number.
        behaviourKeys.push_back(value);
    }

    skills.clear();
    cooldowns.clear();
    // Cleared first, so that without data tables the boss is left with no skills and a null
    // bossData. ChooseSkill then finds no candidate and IsExhausted answers false.
    bossData = nullptr;
    if (const EnemyDataTables* tables = EnemyDataTables::Instance()) {
        tables->FindBossSkills(typeId, skills);
        bossData = tables->FindBossData(typeId);
    }
    for (const CBossSkillRecord* skill : skills) {
        // The pair keeps the pointer to the same record that skills holds; IsCandidate compares
        // these addresses. Both lists must therefore be rebuilt together. Zero means ready to use.
        cooldowns.emplace_back(skill, 0);
    }
    if (motion != nullptr) {
        motion->SetMaxSpeed(false, static_cast<float>(kMaxBossSpeed));
    }
}

// Without a usable phase list the control graph is not started at all, because its chase variable
// is filled from that list.
void CBoss::StartControlGraph() {
    if (phaseList == nullptr || !phaseList->IsUsable()) {
        return;
    }
    SetScriptGraph(kControlGraph);
    SetVariableString(ScriptVarName(kChaseVariable), phaseList->chaseGraph);
}

// An inactive boss stands still in time as well: neither the cooldowns nor timeInPhase advance, so
// a time limit in the phase entry counts active time alone.
void CBoss::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    for (auto& entry : cooldowns) {
        if (entry.second >= 1) {
            // Clamped at zero, so a cooldown of 10 with a 16 ms frame ends at 0 and not at -6.
            entry.second = std::max(entry.second - dt, 0);
        }
    }
    // A missing target is replaced by the player before the enemy's own update, so that update
    // already runs with the target in place. A target that is set is never overridden here.
    if (combat != nullptr && combat->GetTarget() == nullptr) {
        if (CGameObject* hero = Player()) {
            combat->SetTarget(hero);
        }
    }
    CEnemy::Update(dt);
    timeInPhase += dt;
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        // Creators are remembered by id and not by pointer, so one that was destroyed elsewhere
        // shows up as a failed lookup and is dropped here instead of leaving a dangling pointer.
        std::erase_if(creatorInstances,
                      [manager](int32_t id) { return manager->GetObject(id) == nullptr; });
    }
    UpdateBossHud(dt);
    UpdateSaveBar(dt);
}

// The boss takes its own copy, because StartNextPhase erases entries as phases end and
// InsertPhaseEntry may add some. The caller's list stays whole.
void CBoss::SetPhaseList(const CBossPhaseList& list) {
    phaseList = std::make_unique<CBossPhaseList>(list);
}

// Keeps one step of history: CopyPhaseEntryFromPrevious reads its entry from the object that was
// linked before this call. Linking the same id twice makes the previous and the current link the
// same.
void CBoss::SetLinkedObject(int32_t objectId) {
    previousLinkedObject = linkedObjectId;
    linkedObjectId = objectId;
}

void CBoss::ClearAttackPrompts() {
    EndSwipeQte(false);
    CEnemy::ClearAttackPrompts();
}

int32_t CBoss::NumberValue(int32_t key) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const ObjectNumber* entry = manager != nullptr ? manager->FindByKey(key) : nullptr;
    if (entry == nullptr || entry->id != key) {
        // The lookup answers the first entry for a missing key, which other
        // callers rely on; a boss takes it too but says so once.
        ReportMissingOnce("GameObjectAttributeNum entry " + std::to_string(key));
    }
    return entry != nullptr ? entry->value : 0;
}

// Gives -1 for an empty list. The roll is made unsigned before the modulo, so the index stays
// inside the list whatever the roll's sign.
int32_t CBoss::PickListEntry(const std::vector<int32_t>& list, bool uniform) {
    if (list.empty()) {
        return -1;
    }
    return uniform ? list[static_cast<size_t>(GameRand()) % list.size()] : list.front();
}

// Empty pieces vanish and text that is no number counts as 0: "3,,7,x" gives 3, 7, 0. Positions in
// the result can thus differ from positions in the text.
std::vector<int32_t> CBoss::ParseIntList(const std::string& text) {
    std::vector<int32_t> values;
    for (const std::string& piece : SplitAt(text, ',')) {
        values.push_back(std::atoi(piece.c_str()));
    }
    return values;
}

void CBoss::ResetMissingKeyReports() {
    ReportedMissingKeys().clear();
}

// OnHurt compares the count of web hits with this value; below 1 the boss is never bound by them.
void CBoss::LoadBoundHitCount(const char* group) {
    ReadBossParam(group, "BoundHitCount", boundHitCount);
}

namespace {

// The common road of the three ReadBossParam overloads: they differ in the getter they pass. A
// missing settings manager is treated like a missing key, reported once as table/group/key and
// answered with false.
template <class Value, class Getter>
bool ReadParamOrReport(const char* group, const char* key, Value& value, Getter get) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr ||
        !get(*settings, group, FixedString128(key), value, FixedString128(CBoss::kParamsTable))) {
        ReportMissingOnce(std::string(CBoss::kParamsTable) + "/" + group + "/" + key);
        return false;
    }
    return true;
}

}  // namespace

bool CBoss::ReadBossParam(const char* group, const char* key, int32_t& value) {
    return ReadParamOrReport(group, key, value, [](const CSettingsManager& s, auto&&... args) {
        return s.GetInt(args...);
    });
}

bool CBoss::ReadBossParam(const char* group, const char* key, float& value) {
    return ReadParamOrReport(group, key, value, [](const CSettingsManager& s, auto&&... args) {
        return s.GetFloat(args...);
    });
}

bool CBoss::ReadBossParam(const char* group, const char* key, std::string& value) {
    return ReadParamOrReport(group, key, value, [](const CSettingsManager& s, auto&&... args) {
        return s.GetString(args...);
    });
}

// Sets the direction towards the hero and a destination shortBy units before him: with the hero
// 500 units ahead and shortBy 100, the destination lies 400 units ahead. A hero at or inside that
// distance leaves the old direction and destination unchanged.
void CBoss::AimShortOfHero(float shortBy) {
    CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    const Vec3 toHero = hero->position - position;
    if (toHero.getLength() <= shortBy) {
        return;
    }
    const Vec3 direction = UnitOrZero(toHero);
    if (motion != nullptr) {
        motion->SetDirection(direction);
    }
    SnapTargetToGround(hero->position - direction * shortBy);
}

void CBoss::PlayWebHitVoice(const char* line) {
    // The throttle is global and the key is fixed, so all bosses and all lines passed here share
    // one quiet period.
    if (!CSoundThrottle::Global().CanPlay("VO_WEBHIT", kWebHitVoiceMs)) {
        return;
    }
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound(line, position, std::string(), 1, 1);
    }
}

// --- Skills ---

const CBossSkillRecord* CBoss::FindSkill(int32_t skillId) const {
    for (const CBossSkillRecord* skill : skills) {
        if (skill->SkillId() == skillId) {
            return skill;
        }
    }
    return nullptr;
}

// Steps are asked for by an index that can run past the end or stay at 0 with no steps loaded.
// Null means there is no such step, and the callers here test for it.
const CBossStepRecord* CBoss::GetStep(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= steps.size()) {
        return nullptr;
    }
    return steps[static_cast<size_t>(index)];
}

// An id the boss does not have also gives 0, so this answer alone does not tell that a skill
// exists; FindSkill does.
int32_t CBoss::CooldownLeft(int32_t skillId) const {
    for (const auto& entry : cooldowns) {
        if (entry.first->SkillId() == skillId) {
            return entry.second;
        }
    }
    return 0;
}

// Decides what the boss may choose by itself. Special skills and those with a priority below 1 are
// left out, but SelectSkill can still start them by id, since it does not ask here.
bool CBoss::IsCandidate(const CBossSkillRecord& skill) const {
    if (IsSpecialSkill(skill.SkillId())) {
        return false;
    }
    const int32_t phase = skill.Int(boss_skill_field::kPhase);
    bool phaseFits = true;
    // A skill with phase -1 fits any mode. Otherwise mode 0 wants phase 0 and mode 1 wants any
    // other phase; under a different mode no skill is refused for its phase.
    if (phase != -1) {
        if (phaseMode == 0) {
            phaseFits = phase == 0;
        } else if (phaseMode == 1) {
            phaseFits = phase != 0;
        }
    }
    if (!phaseFits) {
        return false;
    }
    for (const auto& entry : cooldowns) {
        if (entry.first == &skill && entry.second > 0) {
            return false;
        }
    }
    return skill.Int(boss_skill_field::kPriority) >= 1;
}

// Unlike SelectSkill this leaves the queued follow-ups alone. It sets the choice without starting
// it: the cooldown begins and the steps are loaded in StartCurrentSkill.
void CBoss::ChooseSkill() {
    std::vector<const CBossSkillRecord*> candidates;
    for (const CBossSkillRecord* skill : skills) {
        if (IsCandidate(*skill)) {
            candidates.push_back(skill);
        }
    }
    // Nothing to choose from (every skill cooling down): no skill is
    // current, so that the graph rests instead of starting the last one
    // again before its cooldown is over.
    if (candidates.empty()) {
        currentSkill = -1;
        stepIndex = 0;
        return;
    }
    int32_t chosen = -1;
    if (bossData != nullptr && bossData->PriorityChance() >= 1) {
        chosen = SortSkillsByPriority(candidates);
    } else {
        chosen = candidates[static_cast<size_t>(GameRand()) % candidates.size()]->SkillId();
    }
    TrySelectSkill(chosen);
}

int32_t CBoss::SortSkillsByPriority(std::vector<const CBossSkillRecord*> candidates) {
    return PickByPriority(std::move(candidates),
                          bossData != nullptr ? bossData->PriorityChance() : 0, GameRand);
}

// Goes through the groups of equal priority from the lowest number up, giving each group one roll
// against chance, and starts over when none was taken. With chance 50 and priorities 1, 1, 2, even
// rolls pick the first group two times in three and the last skill one time in three. From 100 up
// the lowest group wins at once. The roll is a parameter, so a fixed sequence gives a repeatable
// result.
int32_t CBoss::PickByPriority(std::vector<const CBossSkillRecord*> candidates, int32_t chance,
                              const std::function<int()>& roll) {
    // Without a candidate, or with a chance that no roll can meet, the
    // passes would repeat for ever.
    if (candidates.empty() || chance < 1) {
        return -1;
    }
    // The sort brings equal priorities side by side, which the group search below relies on. Order
    // inside a group does not matter, because its member is drawn at random.
    std::sort(candidates.begin(), candidates.end(),
              [](const CBossSkillRecord* a, const CBossSkillRecord* b) {
                  return a->Int(boss_skill_field::kPriority) < b->Int(boss_skill_field::kPriority);
              });
    for (;;) {
        size_t first = 0;
        while (first < candidates.size()) {
            const int32_t priority = candidates[first]->Int(boss_skill_field::kPriority);
            size_t end = first;
            while (end < candidates.size() &&
                   candidates[end]->Int(boss_skill_field::kPriority) == priority) {
                ++end;
            }
            if (roll() % 100 < chance) {
                const size_t size = end - first;
                // A second roll picks within the group, so its members share the group's chance
                // evenly: two skills in a group do not make the group more likely.
                return candidates[first + static_cast<size_t>(roll()) % size]->SkillId();
            }
            first = end;
        }
    }
}

bool CBoss::SelectSkill(int32_t skillId) {
    followUps.clear();
    return TrySelectSkill(skillId);
}

// An unknown id changes nothing: the current skill and its step index stay as they were. After a
// success the steps list still belongs to the earlier skill until LoadSkillSteps runs.
bool CBoss::TrySelectSkill(int32_t skillId) {
    if (FindSkill(skillId) == nullptr) {
        return false;
    }
    currentSkill = skillId;
    stepIndex = 0;
    return true;
}

void CBoss::LoadSkillSteps() {
    steps.clear();
    if (const EnemyDataTables* tables = EnemyDataTables::Instance()) {
        tables->FindSkillSteps(currentSkill, steps);
    }
}

// Charges what the skill costs at its start, not at its end: the cooldown runs from here and the
// exhaustion is added even if the skill is broken off later. The steps come last, for the skill
// now current.
void CBoss::StartCurrentSkill() {
    const CBossSkillRecord* skill = CurrentSkill();
    for (auto& entry : cooldowns) {
        if (entry.first->SkillId() == currentSkill) {
            entry.second = entry.first->Int(boss_skill_field::kCooldown);
        }
    }
    if (skill != nullptr) {
        const int32_t followUp = skill->Int(boss_skill_field::kFollowUpSkill);
        if (followUp >= 0) {
            QueueFollowUp(followUp, skill->Int(boss_skill_field::kFollowUpChance));
        }
        // In phase mode 1 nothing is added, so the count that SetPhaseMode(1) has just cleared
        // stays at zero until the mode changes.
        if (skill->Int(boss_skill_field::kCountsExhaustion) != 0 && phaseMode != 1) {
            exhaustion += skill->Int(boss_skill_field::kExhaustionCost);
        }
    }
    LoadSkillSteps();
}

void CBoss::SetFollowUpChance(int32_t skillId, int32_t chance) {
    for (auto& pair : followUps) {
        if (pair.first == skillId) {
            pair.second = chance;
        }
    }
}

void CBoss::RemoveFollowUps(int32_t skillId) {
    if (skillId == -1) {
        followUps.clear();
        return;
    }
    std::erase_if(followUps, [skillId](const auto& pair) { return pair.first == skillId; });
}

void CBoss::RollCounterVariant() {
    counterVariant = GameRand() % 3;
}

// While the timer runs nothing else happens. With 20 left and 16 ms frames, the first call leaves
// 4 and returns; the second reaches -12 and goes on to the hero test in the same call. Once run
// out, the timer stays there and the test repeats on each call until the hero attacks from close
// by, which rolls a variant and starts a new period.
void CBoss::TickCounterTimer(int32_t dt) {
    if (counterTimer >= 1) {
        counterTimer -= dt;
        if (counterTimer > 0) {
            return;
        }
    }
    if (IsHeroAttackingClose()) {
        RollCounterVariant();
        counterTimer = kCounterPeriodMs;
    }
}

bool CBoss::IsHeroAttackingClose() const {
    return IsTargetedByAttackingHero() && distanceToHero < kCounterReach;
}

// --- Steps ---

void CBoss::PlayStepAnimation() {
    const CBossStepRecord* step = GetStep(stepIndex);
    if (step == nullptr) {
        return;
    }
    const std::vector<std::string> names = SplitAt(step->Text(boss_step_field::kAnimations), '|');
    const int32_t wait = step->Int(boss_step_field::kWaitMode);
    if (!names.empty()) {
        const std::string& name =
            names.size() >= 2 ? names[static_cast<size_t>(GameRand()) % names.size()] : names[0];
        PlayAnimation(name, wait != 0, false, 0);
    }
    // Set even when the step names no animation, so IsStepOver judges this step by its own wait
    // mode and not by the one before it.
    stepWaitMode = wait;
}

// Does for a skill's own animation what PlayStepAnimation does for a step, except that the text is
// a single name: it is not split at '|'. The two field numbers let one method serve different
// parts of the skill record.
void CBoss::PlaySkillAnimation(size_t animationField, size_t waitField) {
    const CBossSkillRecord* skill = CurrentSkill();
    if (skill == nullptr) {
        return;
    }
    const int32_t wait = skill->Int(waitField);
    const std::string& name = skill->Text(animationField);
    if (!name.empty()) {
        PlayAnimation(name, wait != 0, false, 0);
    }
    stepWaitMode = wait;
}

// Wait mode 0 ends the step with its animation, and a positive value ends it after that much time
// in the graph's leaf state. A negative value never ends it, so something else must move the boss
// on; the same holds for a positive value without a graph.
bool CBoss::IsStepOver() const {
    if (stepWaitMode == 0) {
        return IsAnimationDoneConst();
    }
    if (stepWaitMode > 0) {
        return graph != nullptr && graph->GetLeafStateTime() >= stepWaitMode;
    }
    return false;
}

bool CBoss::IsAnimationDoneConst() const {
    return const_cast<CBoss*>(this)->IsAnimationDone();
}

// --- Behaviours and hurt rules ---

std::string CBoss::LoadActiveSubGraph(int32_t behaviour) const {
    const CBossSkillRecord* skill = CurrentSkill();
    // The first two behaviours belong to no skill and use the common sub-graph, as does any
    // behaviour while no skill is current. The test needs the four skill behaviours to have
    // consecutive numbers; it also leaves the switch's default nothing but the weak one.
    if (skill == nullptr || behaviour < kBehaviourMoveToTarget || behaviour > kBehaviourWeak) {
        return kActiveSubGraph;
    }
    switch (behaviour) {
        case kBehaviourMoveToTarget:
            return skill->Text(boss_skill_field::kMoveGraph);
        case kBehaviourAttack:
            return skill->Text(boss_skill_field::kAttackGraph);
        case kBehaviourPostAttack:
            return skill->Text(boss_skill_field::kPostAttackGraph);
        default:
            return skill->Text(boss_skill_field::kWeakGraph);
    }
}

// The sub-graph is read from the current skill at this moment, so the skill has to be selected
// first. A number outside the key list sets no variable but is still recorded, and GetHurtFlags
// then falls back to the defaults.
void CBoss::EnterBehaviour(int32_t behaviour) {
    if (behaviour >= 0 && static_cast<size_t>(behaviour) < behaviourKeys.size()) {
        SetVariableText(ScriptVarName(behaviourKeys[static_cast<size_t>(behaviour)].c_str()),
                        LoadActiveSubGraph(behaviour));
    }
    activeBehaviour = behaviour;
}

// Each decimal digit is one switch: units for web hits, tens for ordinary hits, hundreds for
// damage. 101 reacts to web hits and takes damage but ignores ordinary blows. A negative code
// turns all three off, as its digits come out as zero or less.
BossHurtFlags CBoss::DecodeHurtCode(int32_t code) {
    BossHurtFlags flags;
    flags.line = code % 10 > 0;
    flags.ordinary = code / 10 % 10 > 0;
    flags.damage = code / 100 % 10 > 0;
    return flags;
}

BossHurtFlags CBoss::GetHurtFlags() const {
    const CBossSkillRecord* skill = CurrentSkill();
    // Zero stands for "no field", which works as long as none of the hurt codes sits in column 0
    // of the skill record.
    size_t field = 0;
    switch (activeBehaviour) {
        case kBehaviourMoveToTarget:
            field = boss_skill_field::kMoveHurtCode;
            break;
        case kBehaviourAttack:
            field = boss_skill_field::kAttackHurtCode;
            break;
        case kBehaviourPostAttack:
            field = boss_skill_field::kPostAttackHurtCode;
            break;
        case kBehaviourWeak:
            field = boss_skill_field::kWeakHurtCode;
            break;
        default:
            break;
    }
    if (skill == nullptr || field == 0) {
        BossHurtFlags flags;
        flags.line = defaultHurtWeb > 0;
        flags.ordinary = defaultHurtOrdinary > 0;
        flags.damage = defaultHurtDamage > 0;
        return flags;
    }
    return DecodeHurtCode(skill->Int(field));
}

// Sets the hurt rules that hold while no skill decides them: mode 0 accepts everything, mode 1
// accepts web hits alone and clears the exhaustion. Any other mode is recorded and keeps the rules
// that were in force.
void CBoss::SetPhaseMode(int32_t newMode) {
    phaseMode = newMode;
    if (newMode == 0) {
        defaultHurtWeb = 1;
        defaultHurtOrdinary = 1;
        defaultHurtDamage = 1;
    } else if (newMode == 1) {
        defaultHurtWeb = 1;
        defaultHurtOrdinary = 0;
        defaultHurtDamage = 0;
        exhaustion = 0;
    }
}

bool CBoss::IsExhausted() const {
    return bossData != nullptr && exhaustion >= bossData->ExhaustionLimit();
}

void CBoss::CancelHurtReaction() {
    if ((stateFlags & enemy_state::kBound) != 0 || combat == nullptr) {
        return;
    }
    combat->SetHitFlag(0);
    combat->SetHurtKind(0);
}

// Answers whether the boss shows a reaction. Damage is judged apart from that: with code 11 the
// boss reacts to both kinds of hit yet loses nothing. Without a current skill the hit stands as it
// is.
bool CBoss::AcceptHurt(const CHitInfo& hit) {
    if (CurrentSkill() == nullptr) {
        return true;
    }
    const BossHurtFlags flags = GetHurtFlags();
    if (!flags.damage && hit.damage > 0.0f) {
        if (CCharacterCombat* full = FullCombat(*this)) {
            // The damage is undone and not prevented, so this must run after the hit was taken off
            // hp and while prevHp still holds the value from before it.
            full->SetHp(full->prevHp);
        }
    }
    const bool react = hit.kind == hit_kind::kWeb ? flags.line : flags.ordinary;
    if (react) {
        return true;
    }
    CancelHurtReaction();
    return false;
}

// Counts web hits until they bind the boss. With boundHitCount 3 the first two are cancelled and
// return early; the third plays the bind animation and starts the count again. Web hits during
// that animation are not counted. A hit that gets through drops the queued follow-ups, so an
// interrupted combination does not carry on.
void CBoss::OnHurt(const CHitInfo& hit) {
    if (hit.kind == hit_kind::kWeb && GetCurrentAnimationName() != kBindAnimation) {
        ++lineHitCount;
        if (boundHitCount < 1 || lineHitCount < boundHitCount) {
            CancelHurtReaction();
            return;
        }
        PlayAnimation(kBindAnimation, false, false, 0);
        lineHitCount = 0;
        // Read after PlayAnimation, because the time left has to be that of the bind clip and not
        // of the clip it replaced.
        hurtTimer = GetClipDuration() - GetTimeInClip();
        SetBound(true);
    }
    followUps.clear();
    EndSwipeQte(true);
}

void CBoss::ReactToHurt(const CHitInfo& hit, const std::string& hurtAnimation) {
    if (!AcceptHurt(hit)) {
        return;
    }
    // The qualified name calls this class's version even if a derived boss overrides it, so an
    // override may itself call ReactToHurt without looping.
    CBoss::OnHurt(hit);
    if (hit.kind == hit_kind::kWeb) {
        return;
    }
    if (hit.kind == hit_reaction::kKnockDown) {
        PlayAnimation("combat_hurt_liedown", false, false, 0);
        SetFlags(object_flags::kInitialised, false);
        stateFlags |= enemy_state::kKeepFacing;
    } else {
        PlayAnimation(hurtAnimation, false, false, 0);
    }
    // Has to follow PlayAnimation: the knock-back takes its time from the clip now playing.
    KnockBackFromHit(hit, false);
}

// Turns the boss to its target and pushes it the other way. If the clip has no "movestart" event,
// it slides at once, at the speed that covers the distance in the rest of the clip; otherwise
// knockBackDistance is kept and the destination is placed behind the boss. With stillWhenDown, a
// boss at zero hit points is not pushed.
void CBoss::KnockBackFromHit(const CHitInfo& hit, bool stillWhenDown) {
    int32_t knockBack = TruncateToInt(hit.hurtDistance);
    hurtTimer = GetClipDuration() - GetTimeInClip();
    Vec3 away(0.0f, 0.0f, 0.0f);
    if (CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr) {
        Vec3 toTarget(target->position.x - position.x, target->position.y - position.y, 0.0f);
        // With target and boss on the same spot there is no direction to take: the boss is not
        // turned and away stays zero.
        if (toTarget.getLengthSQ() > 0.0f) {
            toTarget.normalize();
            SetOrientation(toTarget, Vec3(0.0f, 0.0f, 1.0f), 0);
            away = -toTarget;
        }
    }
    if (motion != nullptr) {
        motion->SetDirection(away);
        motion->SetSpeed(0.0f);
    }
    SnapTargetToGround(Vec3(0.0f, 0.0f, 0.0f));
    if (stillWhenDown && HitPoints() <= 0.0f) {
        knockBack = 0;
    }
    knockBackDistance = knockBack;
    const bool hasMoveStart = animation != nullptr && animation->GetEventTime("movestart") >= 0;
    if (!hasMoveStart && hurtTimer > 0 && knockBack > 0) {
        if (motion != nullptr) {
            // 300 units with 600 ms left give 300 * 1000 / 600 = 500 units a second. The test
            // above keeps hurtTimer positive, so this never divides by zero.
            motion->SetSpeed(static_cast<float>(knockBack) * 1000.0f /
                             static_cast<float>(hurtTimer));
        }
        // The slide already covers the whole distance, so none is left to be applied again.
        knockBackDistance = 0;
    } else if (knockBack >= 1) {
        SnapTargetToGround(position + away * static_cast<float>(knockBack));
    }
}

// --- Phases and engagement ---

bool CBoss::IsPhaseBreakDue() {
    if (phaseList == nullptr || !phaseList->IsUsable() || phaseList->entries.empty()) {
        return false;
    }
    const PhaseEntry entry = phaseList->entries.front();
    if (entry.conditionId != -1 && CheckPhaseCondition(entry.conditionId)) {
        return true;
    }
    const float hp = HitPoints();
    const CCharacterCombat* full = FullCombat(*this);
    const float maxHp = full != nullptr
                            ? full->maxHp
                            : static_cast<float>(combat != nullptr ? combat->maxHitPoints : 0);
    // A boss without maximum hit points has no percentages to compare.
    if (maxHp > 0.0f) {
        // The limit itself does not count as below: with hpBelow 30 and a maximum of 1000, 300
        // points stay in the phase and 299 (29.9 percent) leave it.
        if (entry.hpBelow != -1 && hp * 100.0f / maxHp < static_cast<float>(entry.hpBelow)) {
            return true;
        }
        // The loss is counted from the start of the phase but measured against the maximum: from
        // 800 down to 550 with a maximum of 1000 is 25 percent.
        if (entry.hpLost != -1 &&
            (phaseStartHp - hp) * 100.0f / maxHp > static_cast<float>(entry.hpLost)) {
            return true;
        }
    }
    if (entry.time != -1 && timeInPhase > entry.time) {
        return true;
    }
    if (entry.distanceFromStart != -1 && position.getDistanceFrom(phaseStartPosition) >
                                             static_cast<float>(entry.distanceFromStart)) {
        return true;
    }
    if (entry.distanceToHero != -1) {
        if (const CGameObject* hero = Player()) {
            if (position.getDistanceFrom(hero->position) >
                static_cast<float>(entry.distanceToHero)) {
                return true;
            }
        }
    }
    return false;
}

void CBoss::Disengage() {
    if (IObjectHud* hud = Services().hud) {
        hud->HideMinimapLead();
    }
    engagement = 2;
    ++disengageCount;
}

void CBoss::StartNextPhase() {
    if (IObjectHud* hud = Services().hud) {
        hud->ShowMinimapLead();
    }
    engagement = 1;
    if (phaseList != nullptr && !phaseList->entries.empty()) {
        // Drops the finished entry, so the next one moves to the front, where IsPhaseBreakDue and
        // FirstPhaseEntry look. After the last entry no further phase break comes due.
        phaseList->entries.erase(phaseList->entries.begin());
    }
    // The new starting values are stored before OnPhaseStarted, so that code run from there
    // already sees the new phase and not the remains of the old one.
    phaseStartHp = HitPoints();
    phaseStartPosition = position;
    timeInPhase = 0;
    OnPhaseStarted();
}

const PhaseEntry* CBoss::FirstPhaseEntry() const {
    if (phaseList == nullptr || !phaseList->IsUsable() || phaseList->entries.empty()) {
        return nullptr;
    }
    // Points into the list itself, so it must not be kept across StartNextPhase or
    // InsertPhaseEntry, which move or remove entries.
    return &phaseList->entries.front();
}

void CBoss::MoveToPhaseAnchor() {
    Vec3 point(0.0f, 0.0f, 0.0f);
    const PhaseEntry* entry = FirstPhaseEntry();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (entry != nullptr && entry->anchorObject > 0 && manager != nullptr) {
        if (const CGameObject* anchor = manager->GetObject(entry->anchorObject)) {
            point = anchor->position;
        }
    }
    SnapTargetToGround(point);
    Vec3 direction = point - position;
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
    }
    SetOrientation(direction, Vec3(0.0f, 0.0f, 1.0f), 0);
    if (motion != nullptr) {
        motion->SetDirection(direction);
    }
}

void CBoss::ApplyPhaseValue() {
    if (const PhaseEntry* entry = FirstPhaseEntry(); entry != nullptr && combat != nullptr) {
        combat->graphValueA = TruncateToInt(entry->combatValue);
    }
}

void CBoss::CopyPhaseEntryFromPrevious(int32_t at) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* source = manager != nullptr
                       ? dynamic_cast<CBoss*>(manager->GetObject(previousLinkedObject))
                       : nullptr;
    // An object that is gone, is no boss or has no entries left leaves this boss's list unchanged.
    // The source keeps its entry, since it is copied and not moved.
    if (source == nullptr || source->phaseList == nullptr || source->phaseList->entries.empty()) {
        return;
    }
    if (phaseList == nullptr) {
        phaseList = std::make_unique<CBossPhaseList>();
    }
    InsertPhaseEntry(*phaseList, source->phaseList->entries.front(), at);
}

void CBoss::InsertPhaseEntry(CBossPhaseList& list, const PhaseEntry& entry, int32_t at) {
    const size_t count = list.entries.size();
    // Out-of-range places are clamped: in a list of three, -1 inserts at the front and 9 appends.
    // The sign is tested before the cast, as a negative number cast to size_t would be huge and
    // land at the end.
    const size_t index = at < 0 ? 0 : std::min(static_cast<size_t>(at), count);
    list.entries.insert(list.entries.begin() + static_cast<std::ptrdiff_t>(index), entry);
}

// --- The attack moment ---

void CBoss::FillAttackInfo(CHitInfo& hit) const {
    hit.attackerId = id;
    const CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    hit.targetId = target != nullptr ? target->id : -1;
    hit.team = combat != nullptr ? combat->GetTeam() : 0;
    // Only the horizontal part of the facing counts. If the boss faces straight up or down,
    // hit.direction keeps the value it came with.
    Vec3 heading = forward;
    heading.z = 0.0f;
    if (heading.getLengthSQ() > 0.0f) {
        heading.normalize();
        hit.direction = heading;
    }
    const CBossStepRecord* step = GetStep(stepIndex);
    // Without a step the hit still names attacker, target and team, while the remaining fields
    // keep what the caller passed in.
    if (step == nullptr) {
        return;
    }
    hit.category = step->Int(boss_step_field::kS6);
    hit.kind = step->Int(boss_step_field::kS7);
    hit.soundClass = step->Int(boss_step_field::kS3);
    hit.damage = static_cast<float>(step->Int(boss_step_field::kS9));
    // The record's flag has the opposite sense, so it is turned round here: 0 becomes 1 and 1
    // becomes 0.
    hit.singleTarget = 1 - step->Int(boss_step_field::kS8);
    hit.range = static_cast<float>(step->Int(boss_step_field::kS5));
    hit.arc = static_cast<float>(step->Int(boss_step_field::kS1));
    hit.height = static_cast<float>(step->Int(boss_step_field::kS2));
    hit.reactionCode = step->Int(boss_step_field::kS11);
}

void CBoss::OnAttackEvent() {
    const CBossSkillRecord* skill = CurrentSkill();
    // Without a skill there is no step to strike with.
    if (skill == nullptr) {
        return;
    }
    // A skill with a cast item strikes through that item; the boss's own attack and the hero tags
    // below are skipped.
    if (skill->Int(boss_skill_field::kCastItem) >= 1) {
        LaunchCastItem(*skill, 0, Vec3(0.0f, 0.0f, 0.0f));
        return;
    }
    auto* full = FullCombat(*this);
    if (full == nullptr || !full->Attack()) {
        return;
    }
    const CBossStepRecord* step = GetStep(stepIndex);
    CGameObject* hero = CMainCharacter::Get();
    if (step == nullptr || hero == nullptr) {
        return;
    }
    // The tags are sent after Attack() has succeeded, and go to the hero as if they were events of
    // his own animation, one call for each piece between semicolons.
    for (const std::string& tag : SplitAt(step->Text(boss_step_field::kHeroTags), ';')) {
        hero->OnAnimationEvent(tag);
    }
}

// --- The camera controller part ---

void CBoss::UpdateCamera(CameraPlacement& output) {
    vertix::core::vector3df right;
    vertix::core::vector3df ahead;
    vertix::core::vector3df up;
    // The axes come from the placement as it was passed in and must be filled before the position
    // is built from them. The distance is taken off along the view: an offset of 50 ahead with a
    // distance of 400 puts the camera 350 units behind the pivot.
    ComputeAxes(output, right, ahead, up);
    output.position = cameraPivot + right * cameraOffset.x + up * cameraOffset.z +
                      ahead * (cameraOffset.y - cameraDistance);
}

// --- Cast items ---

CSkillCastItem* CBoss::CreateCastItem(const Vec3& targetPoint) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* item = manager != nullptr
                     ? dynamic_cast<CSkillCastItem*>(manager->CreateObject(kCastItemType))
                     : nullptr;
    if (item != nullptr) {
        // The item starts where the boss stands and gets its target before LaunchCastItem calls
        // Launch, so both are in place when the flight begins.
        item->MoveTo(position);
        item->targetPoint = targetPoint;
    }
    return item;
}

CGameObject* CBoss::LaunchCastItem(const CBossSkillRecord& skill, int32_t appearDelayMs,
                                   const Vec3& targetPoint) {
    return LaunchCastItem(skill.Int(boss_skill_field::kCastItem), appearDelayMs, targetPoint);
}

CGameObject* CBoss::LaunchCastItem(int32_t castItemId, int32_t appearDelayMs,
                                   const Vec3& targetPoint) {
    CSkillCastItem* item = CreateCastItem(targetPoint);
    if (item == nullptr) {
        return nullptr;
    }
    CHitInfo hit;
    // The hit is built from the step current at launch, so stepIndex and the loaded steps must
    // already be those of this attack.
    FillAttackInfo(hit);
    item->Launch(castItemId, hit);
    item->SetAppearDelay(appearDelayMs);
    return item;
}
