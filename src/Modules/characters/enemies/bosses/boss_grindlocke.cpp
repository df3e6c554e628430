// The gun-firing fellow boss: scattered shots, the rush of skill 38, leaving
// the fight and its hurt voice.
#include "bosses/boss_grindlocke.h"

#include <cmath>

#include "bosses/boss_tobrek.h"
#include "game_random.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// The rush takes its target at "movestart" and brings up the hero's prompt indicator in
// StartSwipeQte.
constexpr int32_t kRushSkill = 38;
constexpr float kGrindlockeRushStopShort = 50.0f;
constexpr float kFlyAwayDistance = 2000.0f;
constexpr float kFlyAwayHeight = 500.0f;

}  // namespace

std::string CBossGrindlocke::LoadActiveSubGraph(int32_t behaviour) const {
    return behaviour == kBehaviourChooseSkill ? kChooseSkillGraph
                                              : CBoss::LoadActiveSubGraph(behaviour);
}

void CBossGrindlocke::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    CBoss::Update(dt);
    TickCounterTimer(dt);
    CMainCharacter* hero = CMainCharacter::Get();
    // Repeated on every active update while timeBeforeSleep is not zero. ReleasePartner is the
    // counterpart that takes the link away.
    if (hero != nullptr && timeBeforeSleep != 0) {
        hero->AddLinkedEnemy(id);
    }
    // The clip is polled, so the removal is repeated on each update for as long as this clip
    // plays.
    if (GetCurrentAnimationName() == "combat_shoot_to_idle") {
        RemoveEffect("gun_fire_spark");
    }
}

void CBossGrindlocke::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                    int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 118:
            ReleasePartner();
            return;
        case 119:
            FlyAway();
            return;
        default:
            CBoss::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

void CBossGrindlocke::ReleasePartner() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (partnerId >= 1 && manager != nullptr) {
        // The cast leaves the object alone if the id belongs to something other than the expected
        // partner type. Only the partner's `fellow` is reset; this boss's own partnerId keeps its
        // value.
        if (auto* partner = dynamic_cast<CBossTobrek*>(manager->GetObject(partnerId))) {
            partner->fellow = -1;
        }
    }
    if (CMainCharacter* hero = CMainCharacter::Get()) {
        hero->RemoveLinkedEnemy(id);
    }
}

void CBossGrindlocke::FlyAway() {
    CGameObject* hero = Player();
    // Fallback direction for when there is no hero or both stand on the same planar spot, where no
    // direction away can be worked out.
    Vec3 away(1.0f, 0.0f, 0.0f);
    if (hero != nullptr) {
        const Vec3 planar(position.x - hero->position.x, position.y - hero->position.y, 0.0f);
        if (planar.getLengthSQ() > 0.0f) {
            away = UnitOrZero(planar);
        }
    }
    // For a boss standing on the hero's +x side, the goal is 2000 units further along x and 500
    // up. The height is added apart because `away` is level.
    const Vec3 goal = position + away * kFlyAwayDistance + Vec3(0.0f, 0.0f, kFlyAwayHeight);
    SnapTargetToGround(goal);
    if (motion != nullptr) {
        // Uses the goal itself and not the target passed to SnapTargetToGround, so the direction
        // keeps its climb of 500 over 2000.
        motion->SetDirection(UnitOrZero(goal - position));
        motion->SetSpeedAndAcceleration(0, 0);
    }
}

// Draws nothing itself, so the same rolls give the same point. Each offset reaches 297 at most,
// and sign rolls of 0 to 50 mean minus. With direction (1, 0, 0) and rolls 50, 60, 20, 10, the
// shot lands 150 units beyond the hero along x and 60 along +y.
Vec3 CBossGrindlocke::ScatterPoint(const Vec3& hero, const Vec3& direction, int32_t rollAlong,
                                   int32_t rollAlongSign, int32_t rollAcross,
                                   int32_t rollAcrossSign) {
    const float along = static_cast<float>(rollAlong % 100) * 0.01f;
    const float alongSign = rollAlongSign % 100 < 51 ? -1.0f : 1.0f;
    const float across = static_cast<float>((rollAcross % 100) * 3);
    const float acrossSign = rollAcrossSign % 100 < 51 ? -1.0f : 1.0f;
    // A quarter turn of the direction in the ground plane: (1, 0, 0) becomes (0, -1, 0).
    const Vec3 side(direction.y, -direction.x, 0.0f);
    return hero + direction * (along * 300.0f * alongSign) + side * (across * acrossSign);
}

void CBossGrindlocke::LaunchScatteredShot(const CBossSkillRecord& skill) {
    // Only the first step fires; the later steps are its recoil and recovery.
    if (stepIndex != 0 || steps.empty()) {
        return;
    }
    CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    const Vec3 direction = UnitOrZero(hero->position - position);
    // Four separate statements fix the order of the draws. Calls written inside the argument list
    // could be evaluated in any order.
    const int32_t along = GameRand();
    const int32_t alongSign = GameRand();
    const int32_t across = GameRand();
    const int32_t acrossSign = GameRand();
    const Vec3 impact =
        ScatterPoint(hero->position, direction, along, alongSign, across, acrossSign);
    // The shot starts where it strikes: the gun's muzzle flash is the boss's
    // clip, the item is the impact.
    if (CGameObject* item = LaunchCastItem(skill, 0, impact)) {
        item->SetPosition(impact);
    }
}

void CBossGrindlocke::OnAttackEvent() {
    const CBossSkillRecord* skill = CurrentSkill();
    // A scatter skill is handled completely here and does not reach CBoss::OnAttackEvent. Without
    // a current skill the base class takes the event.
    if (skill != nullptr && IsScatterSkill(currentSkill)) {
        LaunchScatteredShot(*skill);
        return;
    }
    CBoss::OnAttackEvent();
}

void CBossGrindlocke::OnAnimationEvent(const std::string& name) {
    if (engaged == 0) {
        return;
    }
    if (name == "movestart" && currentSkill == kRushSkill) {
        AimShortOfHero(kGrindlockeRushStopShort);
    } else if (name == "moveend") {
        // Not tied to the rush: "moveend" of any skill sets this flag.
        SetFlags(object_flags::kOwnCollisionGroup, true);
    }
    // Tested after the move events and before the base call, so prompt tags go to StartSwipeQte
    // alone.
    if (name.find("VoidHint") != std::string::npos) {
        StartSwipeQte(name);
        return;
    }
    CBoss::OnAnimationEvent(name);
}

void CBossGrindlocke::StartSwipeQte(const std::string& tag) {
    CBoss::StartSwipeQte(tag);
    // The base class handles the tag for every skill, but the indicator is asked for only with
    // skills 33, 34 and the rush.
    if (currentSkill == 33 || currentSkill == 34 || currentSkill == kRushSkill) {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ShowPromptIndicator(0, -1);
        }
    }
}

void CBossGrindlocke::OnHurt(const CHitInfo& hit) {
    if (!AcceptHurt(hit)) {
        return;
    }
    // Only the bare clip name picks the second hurt clip: "combat_hurt01"
    // is answered with itself again.
    const std::string hurtClip =
        GetCurrentAnimationName() == "combat_hurt" ? "combat_hurt02" : "combat_hurt01";
    ReactToHurt(hit, hurtClip);
    // Comes after AcceptHurt, so a refused web hit gives no voice.
    if (hit.kind == hit_kind::kWeb) {
        PlayWebHitVoice("EV_VO_GRINDLOCKE_WEBHIT");
    }
}
