// The hunter boss: its fellow phase, volleys, neck item, leap back and the
// hidden-time save bar.
#include "bosses/boss_tobrek.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bosses/boss_grindlocke.h"
#include "bosses/boss_hud.h"
#include "bosses/boss_screen_effects.h"
#include "combat.h"
#include "game_random.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

constexpr int32_t kNeckItemSkill = 26;
constexpr int32_t kFellowRushSkill = 38;
constexpr int32_t kLeapBackSkill = 29;
constexpr int32_t kLeapWindowMs = 3300;
constexpr float kLeapDistance = 300.0f;
constexpr float kFellowInFront = 50.0f;
constexpr float kTobrekRushStopShort = 50.0f;
constexpr float kWaypointReach = 7000.0f;
constexpr float kDefaultEntryBehind = 500.0f;
constexpr float kTobrekMaxSpeed = 100000.0f;
// A volley is a few waves; a record asking for more would throw thousands
// of items in one frame.
constexpr int32_t kMaxVolleyWaves = 100;
// The attribute-number entries the hidden-time rules read.
constexpr int32_t kHiddenTimeKey = 13;
constexpr int32_t kSaveBarKey = 30;

}  // namespace

CBossTobrek::~CBossTobrek() {
    BossHud().FellowCallWidget(std::string(), -1, false);
    // The fellow is a separate object held by id, so it is ended here together with its caller.
    if (CBossGrindlocke* current = LiveFellow()) {
        current->SetSleepTime(0);
    }
    if (CBossScreenEffects* screen = CBossScreenEffects::GetInstance()) {
        // Ends the poison and the tint at once. Stop leaves their timers in place, so Update stops
        // them once more when the time runs out, then with a fade of 0. The radial blur is left to
        // its own timer.
        screen->Stop(0);
        screen->Stop(1);
    }
}

CBossGrindlocke* CBossTobrek::LiveFellow() const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (fellow < 0 || manager == nullptr) {
        return nullptr;
    }
    // The id is looked up at each call and no pointer is kept, so a fellow that no longer exists,
    // or an id that belongs to another type, gives null.
    return dynamic_cast<CBossGrindlocke*>(manager->GetObject(fellow));
}

void CBossTobrek::InitBossTemplate() {
    StartControlGraph();
    CBoss::InitBossTemplate();
    showHpBar = 1;
    disengagedHiddenTime = 0;
    if (motion != nullptr) {
        motion->SetMaxSpeed(false, kTobrekMaxSpeed);
    }
}

void CBossTobrek::LoadBossParams() {
    LoadBoundHitCount(kParamsGroup);
    // A share of the maximum hit points, as OnHurt multiplies it by maxHp: with 0.5 and a maximum
    // of 20000 the fellow phase begins at 10000 or less.
    ReadBossParam(kParamsGroup, "CallFellowActiveHP", callFellowActiveHp);
    ReadBossParam(kParamsGroup, "CallFellowCD", callFellowCooldown);
    std::string creatorList;
    if (ReadBossParam(kParamsGroup, "EnemyCreatorLst", creatorList)) {
        ParseCreatorList(creatorList);
    }
}

void CBossTobrek::ReadFellowLists() {
    for (const auto& [key, list] : {std::pair{"FellowSkillLst", &fellowSkills},
                                    std::pair{"FellowPassiveSkillLst", &fellowPassiveSkills}}) {
        std::string text;
        if (ReadBossParam(kParamsGroup, key, text)) {
            const std::vector<int32_t> values = ParseIntList(text);
            // Values are appended, so a second call would double the entries. OnHurt calls this
            // only on the step into the fellow phase, which it takes while fellowPhase is still
            // false.
            list->insert(list->end(), values.begin(), values.end());
        }
    }
}

std::string CBossTobrek::LoadActiveSubGraph(int32_t behaviour) const {
    return behaviour == kBehaviourChooseSkill ? kChooseSkillGraph
                                              : CBoss::LoadActiveSubGraph(behaviour);
}

bool CBossTobrek::IsSpecialSkillReady() const {
    for (const auto& [skill, remaining] : cooldowns) {
        if (skill->SkillId() == 21) {
            return remaining == 0;
        }
    }
    // A skill 21 with no entry among the cooldowns counts as ready.
    return true;
}

// --- The frame ---

void CBossTobrek::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    CBoss::Update(dt);
    TickCounterTimer(dt);
    if (fellowPhase) {
        // Tried again each frame while no fellow id is held, so a call that failed in OnHurt, or
        // was barred by noFellow, is made up for later.
        if (fellow <= 0) {
            CallFellow();
        }
        // The timer is set to 0 before the entry, and 0 fails this test, so one countdown gives
        // one entry. The 10 set by OnHurt runs out in the first frame that lasts at least 10.
        if (fellowTimer >= 1) {
            fellowTimer -= dt;
            if (fellowTimer <= 0) {
                fellowTimer = 0;
                FellowEntry();
            }
        }
    }
    if (jumpWindow >= 1) {
        jumpWindow = std::max(jumpWindow - dt, 0);
    }
    // Hidden time adds up only over an unbroken stretch: one frame with a clear view sets it back
    // to 0. Outside engagement 2 it is neither counted nor cleared.
    if (engagement == 2) {
        if (IsViewToHeroBlocked()) {
            disengagedHiddenTime += dt;
        } else {
            disengagedHiddenTime = 0;
        }
    }
}

void CBossTobrek::TickCounterTimer(int32_t dt) {
    // A variant that is already chosen stops the timer. The check for variant 2 below therefore
    // acts only in the call in which the base class has just set it, and a hero who attacks close
    // by at that moment is answered with the neck item.
    if (counterVariant >= 0) {
        return;
    }
    CBoss::TickCounterTimer(dt);
    if (counterVariant == 2 && IsHeroAttackingClose()) {
        forcedSkill = kNeckItemSkill;
        bossFlag = 1;
    }
}

// --- Graph ---

int32_t CBossTobrek::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 63:
            return jumpWindow > 0 ? 1 : 0;
        case 335:
            // WantsSaveBar asks for the bar once the hidden time reaches the first entry; this
            // turns true after the second has passed as well. With 5000 for kHiddenTimeKey and
            // 3000 for kSaveBarKey, the bar is wanted from 5000 and the condition holds above
            // 8000.
            return disengagedHiddenTime > NumberValue(kSaveBarKey) + NumberValue(kHiddenTimeKey)
                       ? 1
                       : 0;
        default:
            return CBoss::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBossTobrek::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    if (actionId == 47) {
        // A param1 above 0 bars new calls of the fellow, and 0 or less allows them again. A fellow
        // already called is not affected.
        noFellow = param1 > 0;
        return;
    }
    CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
}

// --- Hurt ---

void CBossTobrek::OnHurt(const CHitInfo& hit) {
    if (!AcceptHurt(hit)) {
        return;
    }
    auto* full = dynamic_cast<CCharacterCombat*>(combat.get());
    // The fellowPhase test makes this a single step: healing above the limit and falling below it
    // again doesn't start the phase anew.
    if (!fellowPhase && full != nullptr && full->hp <= full->maxHp * callFellowActiveHp) {
        fellowPhase = true;
        ReadFellowLists();
        // CallFellow writes the full cooldown into fellowTimer, so the short first wait has to be
        // set after it. The lists are read before, since the entry picks its skill from them.
        CallFellow();
        // The first entry follows at once.
        fellowTimer = 10;
    }
    // The two clips take turns, so a hit during combat_hurt01 changes to combat_hurt02 and doesn't
    // ask for the clip already playing. The name must be read before ReactToHurt starts the new
    // one.
    const std::string hurtClip =
        GetCurrentAnimationName() == "combat_hurt01" ? "combat_hurt02" : "combat_hurt01";
    ReactToHurt(hit, hurtClip);
    if (hit.kind == hit_reaction::kKnockDown) {
        hurtPosture = 3;
    }
    if (hit.kind == hit_kind::kWeb) {
        PlayWebHitVoice("EV_VO_TOBREK_WEBHIT");
    }
}

// --- The fellow ---

void CBossTobrek::CallFellow() {
    if (noFellow) {
        return;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* called = manager != nullptr
                       ? dynamic_cast<CBossGrindlocke*>(manager->CreateObject(kFellowType))
                       : nullptr;
    // Nothing has been changed up to here, so after a failed creation `fellow` keeps its value and
    // Update can try again.
    if (called == nullptr) {
        return;
    }
    // The fellow is made ahead of its entry and waits inactive while fellowTimer runs; FellowEntry
    // places it, gives it a skill and only then sets active to 1.
    called->active = 0;
    called->SetFlags(
        object_flags::kOwnCollisionGroup | object_flags::kPlayerTarget | object_flags::kInitialised,
        false);
    called->partnerId = id;
    fellowTimer = callFellowCooldown;
    fellow = called->id;
    // Before the first entry the widget gets no countdown (-1); on later calls it is shown in gray
    // with the time left until the next entry.
    if (fellowEntries != 0) {
        BossHud().FellowCallWidget("gray", fellowTimer, true);
    } else {
        BossHud().FellowCallWidget("ani2", -1, true);
    }
}

void CBossTobrek::LeapBack() {
    PlayAnimation("combat_high_jump", false, true, 0);
    const Vec3 heading = GetPlanarHeading();
    if (motion != nullptr) {
        motion->SetDirection(-heading);
    }
    // The landing point is behind the boss: with a heading of (1, 0, 0) at x 1000 it is x 700. The
    // motion above is turned the same way, against the heading.
    SnapTargetToGround(position - heading * kLeapDistance);
    // While this window runs, condition 63 answers 1. It is opened together with the forced leap
    // skill, and Update closes it after 3300.
    jumpWindow = kLeapWindowMs;
    forcedSkill = kLeapBackSkill;
    RollCounterVariant();
    stateFlags &= ~enemy_state::kLyingDown;
}

void CBossTobrek::FellowEntry() {
    CBossGrindlocke* entering = LiveFellow();
    if (entering == nullptr) {
        return;
    }
    // An empty passive list gives -1: the fellow then enters with no skill.
    const int32_t passive = PickListEntry(fellowPassiveSkills, true);
    const auto* full = dynamic_cast<const CCharacterCombat*>(combat.get());
    const int32_t lastHitKind = full != nullptr ? full->lastHitKind : 0;
    const CGameObject* hero = Player();
    const Vec3 inFrontOfHero =
        hero != nullptr ? hero->position + hero->GetPlanarHeading() * kFellowInFront : position;
    int32_t skill = -1;
    // The passive skill needs both an earlier entry and a last hit kind other than 0, so the first
    // entry takes its skill from fellowSkills whatever has hit the boss.
    if (lastHitKind != 0 && fellowEntries != 0) {
        entering->MoveTo(inFrontOfHero);
        skill = passive;
        LeapBack();
    } else {
        skill = PickListEntry(fellowSkills, fellowEntries != 0);
        if (skill == kFellowRushSkill) {
            entering->MoveTo(inFrontOfHero);
            LeapBack();
        } else {
            // FindFellowEntryPoint also writes fellowDestination, so it must run before the two
            // steps below, which send the fellow there and turn it that way.
            entering->MoveTo(FindFellowEntryPoint());
            entering->SnapTargetToGround(fellowDestination);
            if (entering->motion != nullptr) {
                entering->motion->SetDirection(UnitOrZero(fellowDestination - entering->position));
            }
        }
    }
    entering->SelectSkill(skill);
    entering->forcedSkill = skill;
    entering->RollCounterVariant();
    // Switched on last, when place, skill and counter variant are set. The entry is counted after
    // the choice above, which still needs to see 0 on the first one.
    entering->active = 1;
    ++fellowEntries;
    BossHud().FellowCallWidget("ani2", -1, true);
}

Vec3 CBossTobrek::FindFellowEntryPoint() {
    Vec3 point = position - GetPlanarHeading() * kDefaultEntryBehind;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    const CGameObject* hero = Player();
    if (manager == nullptr || hero == nullptr) {
        return point;
    }
    Vec3 look;
    if (IObjectCamera* camera = Services().camera) {
        look = camera->GetTarget() - camera->GetPosition();
        look.z = 0.0f;
    }
    const CQueryTypeId isWaypoint(kWaypointType);
    // The radius is measured from the boss, while the ranking below uses the distance to the hero.
    const CQueryWithinRadius3D near(position, kWaypointReach);
    const CObjectQuery* const queries[] = {&isWaypoint, &near};
    std::vector<CGameObject*> waypoints;
    manager->FindObjects(waypoints, queries, 2, nullptr, std::numeric_limits<int32_t>::max());
    // Starts below any real distance, so the first waypoint that passes the direction test is
    // taken, even one at distance 0.
    float best = -1.0f;
    for (CGameObject* waypoint : waypoints) {
        // A waypoint without a linked object has no destination to offer and is passed over.
        if (waypoint->linkedObjectId <= 0) {
            continue;
        }
        const float distance = (hero->position - waypoint->position).getLength();
        const Vec3 toHero = UnitOrZero(Vec3(hero->position.x - waypoint->position.x,
                                            hero->position.y - waypoint->position.y, 0.0f));
        // Picks the farthest waypoint lying beyond the hero as the camera sees him. With a look of
        // (600, 0, 0) and the hero at x 0, a waypoint at x 2000 has toHero (-1, 0, 0) and a
        // product of -600, which passes; one at x -2000 gives 600 and is refused. When none
        // passes, the point behind the boss stands.
        if (distance > best && toHero.dotProduct(look) < -0.5f) {
            best = distance;
            point = waypoint->position;
            if (CGameObject* linked = manager->GetObject(waypoint->linkedObjectId)) {
                fellowDestination = linked->position;
            }
        }
    }
    return point;
}

// --- Attacks ---

void CBossTobrek::OnAttackEvent() {
    const CBossSkillRecord* skill = CurrentSkill();
    switch (currentSkill) {
        case 20:
            SetPhaseMode(0);
            return;
        case 21:
            SetPhaseMode(1);
            return;
        case 24:
        case 104:
        case 106:
        case 108:
        case 110:
        case 112:
            // These skill ids share one volley; LaunchVolley reads the current skill's record
            // again, so they differ only by their data.
            LaunchVolley();
            return;
        case kNeckItemSkill:
            if (skill != nullptr) {
                SetNeckItem(*skill);
            }
            return;
        case 31:
            StartNearestCreator();
            return;
        case 32:
            Disengage();
            return;
        default:
            CBoss::OnAttackEvent();
    }
}

void CBossTobrek::SetNeckItem(const CBossSkillRecord& skill) {
    CGameObject* item = LaunchCastItem(skill, 0, Vec3(0.0f, 0.0f, 0.0f));
    const CGameObject* hero = Player();
    if (item == nullptr || hero == nullptr) {
        return;
    }
    bool found = false;
    const Vec3 neck = CEnemy::ObjectNodePosition(*hero, "Bip001_Neck", &found);
    // The item is launched at the origin and moved afterwards. When the hero's model lacks the
    // neck node, a point 100 above his position takes its place.
    item->SetPosition(found ? neck : hero->position + Vec3(0.0f, 0.0f, 100.0f));
}

void CBossTobrek::LaunchVolley() {
    const CBossSkillRecord* skill = CurrentSkill();
    const CGameObject* hero = Player();
    if (skill == nullptr || hero == nullptr) {
        return;
    }
    // A wave count of 0 or less throws nothing. Three waves give 3 + 3 + 8 = 14 items, and the
    // upper limit of 100 gives 99 * 3 + 8 = 305.
    const int32_t waves = std::min(skill->Int(3), kMaxVolleyWaves);
    const Vec3 toHero = hero->position - position;
    const Vec3 dir = UnitOrZero(toHero);
    const Vec3 side(dir.y, -dir.x, 0.0f);
    const float distance = toHero.getLength();
    for (int32_t wave = 0; wave < waves; ++wave) {
        const bool last = wave == waves - 1;
        const int32_t count = last ? 8 : 3;
        for (int32_t j = 0; j < count; ++j) {
            // Waves follow each other by 200, and only the last is spread out item by item: as the
            // third wave it starts its items at 400, 450 and so on up to 750.
            const int32_t delay = wave * 200 + (last ? j * 50 : 0);
            Vec3 target;
            if (wave == 0) {
                // The opening wave lands short of the hero, two thirds of the way to him: at a
                // distance of 900 it falls 600 ahead of the boss, with three items at 200, 0 and
                // -200 to the side.
                target = position + dir * (distance * 2.0f / 3.0f) +
                         side * static_cast<float>((1 - j) * 200);
            } else {
                // Later waves scatter round the hero, up to 297 along the line of fire and 297
                // across it, each with its own sign. A draw of 50 for r1 with a negative s1 lands
                // 150 short of him.
                const int32_t r1 = GameRand() % 100;
                const int32_t r2 = GameRand() % 100;
                const float s1 = GameRand() % 100 > 50 ? 1.0f : -1.0f;
                const float s2 = GameRand() % 100 > 50 ? 1.0f : -1.0f;
                target = hero->position + dir * (static_cast<float>(r1) * 0.01f * 300.0f * s1) +
                         side * (static_cast<float>(r2 * 3) * s2);
            }
            LaunchCastItem(*skill, delay, target);
        }
    }
}

// --- Animation, swipe and save bar ---

void CBossTobrek::OnAnimationEvent(const std::string& name) {
    if (engaged == 0) {
        return;
    }
    // There is no return here, so the base class still handles the event after the aim is set.
    if (name == "movestart" && currentSkill == 25) {
        AimShortOfHero(kTobrekRushStopShort);
    }
    // Matched anywhere in the name, because the whole name is handed on as the tag. These events
    // don't reach the base class.
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
        return;
    }
    CBoss::OnAnimationEvent(name);
}

void CBossTobrek::StartSwipeQte(const std::string& tag) {
    CBoss::StartSwipeQte(tag);
    CMainCharacter* hero = CMainCharacter::Get();
    if (hero == nullptr) {
        return;
    }
    if (currentSkill == 25) {
        // Skill 25 picks the prompt by its step, from 1 upward for steps counted from 0, while
        // skill 22 uses prompt 0; other skills show none here.
        hero->ShowPromptIndicator(stepIndex + 1, -1);
    } else if (currentSkill == 22) {
        hero->ShowPromptIndicator(0, -1);
    }
}

bool CBossTobrek::WantsSaveBar(bool /*show*/) {
    return engagement == 2 && disengagedHiddenTime >= NumberValue(kHiddenTimeKey) &&
           scriptValue == 0;
}

void CBossTobrek::ShowSaveBar(bool show, int32_t /*hitPoints*/) {
    // The caller's hit points are replaced by the same entry that condition 335 adds to the hidden
    // time, so the bar's amount and the time limit come from one number.
    CBoss::ShowSaveBar(show, NumberValue(kSaveBarKey));
}

void CBossTobrek::PlayMoveLoop(int32_t mode) {
    if (mode == 0) {
        PlayAnimation("combat_run_loop", true, false, 0);
    } else if (mode >= 1 && mode <= 4) {
        // Modes 1 to 4 share the weak run; any other value leaves the current animation as it is.
        PlayAnimation("run_weak_loop", true, false, 0);
    }
}
