/*
 * Runs five special fight states of the hero and the helper that turns the pad into a world
 * direction seen from the camera. The special skill attack builds a list of enemy ids on entry,
 * uses up one entry each time the hero's animation is done, and strikes from the starting point
 * when the list is spent. Objects are remembered by id and looked up again at use, because an
 * enemy or line can vanish between updates. The three pad-driven states read the pad afresh in
 * Update and write speed and direction into the hero's motion component.
 */
#include "fight_special_states.h"

#include <string>

#include "combat.h"
#include "enemy_objects.h"
#include "game_camera.h"
#include "ground_states.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "web_line.h"

namespace {

// The final attack's damage-info record.
constexpr int32_t kFinalAttackRecord = 2;
// The hero appears this far in front of each enemy he strikes.
constexpr float kInFrontDistance = 100.0f;
// Shared pad threshold for the faster of two speeds. The comparison is inclusive, so a strength of
// exactly 0.5 already counts as strong.
constexpr float kStrongPush = 0.5f;

}  // namespace

Vec3 PadDirectionFromCamera(const HeroMovePad& pad) {
    const IObjectCamera* camera = CGameObject::Services().camera;
    if (camera == nullptr) {
        return Vec3();
    }
    Vec3 look = camera->GetTarget() - camera->GetPosition();
    // Dropping the height keeps the camera's tilt from shortening or lifting the hero's walking
    // direction.
    look.z = 0.0f;
    // The test is on the squared length, so a horizontal part shorter than about 0.32 units is
    // refused. Normalizing something that small would give an erratic direction.
    if (look.getLengthSQ() <= 0.1f) {
        return Vec3();
    }
    look.normalize();
    return pad.WorldDirection(look, hero_state::kUp);
}

// --- Special skill attack ---

CStateSpecialSkillAttack::CStateSpecialSkillAttack(const CGraphNodeData* node)
    : CStateFightBase(node), hitCount(NodeParam(1)) {}

void CStateSpecialSkillAttack::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    CMainCharacter* hero = Hero(host);
    // The lists and the index are cleared before the early returns, so a second entry never works
    // with ids left from the previous attack.
    hitTargets.clear();
    hitIndex = 0;
    webLines.clear();
    if (hero == nullptr) {
        return;
    }
    startPosition = hero->position;
    if (hitCount <= 0 || hero->engagedEnemies.empty()) {
        return;
    }
    // The engaged enemies in turn, from the first again once the set runs
    // out, until every hit has its enemy.
    auto it = hero->engagedEnemies.begin();
    // With enemies A, B, C and five hits the list becomes A, B, C, A, B. The loop relies on the
    // emptiness check above, since an empty set has no first element to read.
    while (static_cast<int32_t>(hitTargets.size()) < hitCount) {
        hitTargets.push_back((*it)->id);
        if (++it == hero->engagedEnemies.end()) {
            it = hero->engagedEnemies.begin();
        }
    }
}

void CStateSpecialSkillAttack::Update(int32_t dt, IScriptHost& host) {
    CStateFightBase::Update(dt, host);
    CMainCharacter* hero = Hero(host);
    const int32_t listed = static_cast<int32_t>(hitTargets.size());
    // Nothing advances until the running animation is done. With three listed hits, index values 0
    // to 2 play hits and 3 triggers the final attack; the index is then 4, and this test blocks
    // further work.
    if (hero == nullptr || !hero->IsAnimationDone() || hitIndex > listed) {
        return;
    }
    const int32_t a = hitIndex++;
    if (a < listed) {
        // The wider view and the after-images start with the first hit only; the final attack ends
        // both.
        if (a == 0) {
            CGameCamera::GetInstance()->BlendViewAngle(100, -1.0f, 90.0f);
            hero->StartAfterImageRepeat(100, 100, 0.5f, 300.0f);
        }
        hero->PlayAnimation(
            "ground_fight_special_skill_attack_ultimate1_g7_hit" + std::to_string(a + 1), false,
            true, 0);
        // A vanished enemy still uses up its hit: the animation plays, but the hero stays where he
        // is. Otherwise he lands on the side the enemy faces and turns back towards it.
        if (CGameObject* target = LiveObjectById(hitTargets[static_cast<size_t>(a)])) {
            hero->MoveTo(target->position + target->GetPlanarHeading() * kInFrontDistance);
            hero->TurnTowards(target);
            hero->ApplyMovement();
        }
        return;
    }
    FinalAttack(*hero);
}

void CStateSpecialSkillAttack::FinalAttack(CMainCharacter& hero) {
    // Position, after-images and camera are put back before the combat check, so this happens even
    // when the hero has no usable combat component.
    hero.MoveTo(startPosition);
    hero.ApplyMovement();
    hero.StopAfterImageRepeat();
    CGameCamera::GetInstance()->ResetViewAngle();
    hero.PlayAnimation("ground_fight_special_skill_attack_ultimate1_g7_finalattack", false, true,
                       0);
    auto* own = dynamic_cast<CCharacterCombat*>(hero.combat.get());
    if (own == nullptr) {
        return;
    }
    CHitInfo hit;
    own->PrepareDamageInfoHit(kFinalAttackRecord, hit);
    // For the ids 7, 8, 9, 7, 8 the loop strikes indices 0 to 2 and stops at index 3, where the
    // first id returns.
    for (size_t i = 0; i < hitTargets.size(); ++i) {
        // The list repeats from its first id: each enemy is struck once.
        if (i > 0 && hitTargets[i] == hitTargets[0]) {
            break;
        }
        CGameObject* target = LiveObjectById(hitTargets[i]);
        auto* victim =
            target != nullptr ? dynamic_cast<CCharacterCombat*>(target->combat.get()) : nullptr;
        // A victim is found only through a non-null target, so passing this check also means the
        // target can be used below.
        if (victim == nullptr || !victim->CanHit(target, hit)) {
            continue;
        }
        victim->ApplyHit(hit);
        vertix::scene::ISceneNode* belly =
            FindChildNodeNoCase(target->sceneNode.get(), "dummy_hurtpoint_belly");
        // The hit has already been applied here; an enemy without this node takes the damage but
        // gets no web lines.
        if (belly == nullptr) {
            continue;
        }
        for (const int32_t hand : {1, 0}) {
            CWebLine* line = CreateWebLine(hand, target->id);
            if (line == nullptr) {
                continue;
            }
            line->MoveTo(PlacedNodePosition(*belly));
            line->SetEndNode(belly);
            line->SetBeginNode(hand == 1 ? hero.LeftHandNode().get() : hero.RightHandNode().get());
            webLines.push_back(line->id);
        }
    }
}

void CStateSpecialSkillAttack::Exit(IScriptHost& host, bool clearTimes) {
    CStateFightBase::Exit(host, clearTimes);
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // Repeated from the final attack because the state can be left before that attack was reached.
    hero->StopAfterImageRepeat();
    // A line whose enemy was removed has gone with it; only live ones end.
    for (const int32_t lineId : webLines) {
        ExpireObject(dynamic_cast<CWebLine*>(LiveObjectById(lineId)));
    }
    webLines.clear();
    hero->switchWindow = 0;
}

// --- Fight clean-up ---

void CStateFightCleanup::Enter(IScriptHost& host, bool) {
    if (CMainCharacter* hero = Hero(host)) {
        hero->ProcessDefeatedEnemies(true);
        hero->ClearHandLines();
    }
}

void CStateFightCleanup::Exit(IScriptHost& host, bool) {
    if (CMainCharacter* hero = Hero(host)) {
        hero->UpdateLockOn(0);
    }
}

// --- Fight advance ---

void CStateFightAdvance::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    // Without a touched pad the hero keeps his heading and walks at the lower speed, as the
    // strength stays zero.
    Vec3 direction = hero->GetPlanarHeading();
    float strength = 0.0f;
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    if (pad.Exists() && pad.touched) {
        direction = PadDirectionFromCamera(pad);
        strength = pad.strength;
    }
    // A touched pad can still yield a zero direction, for instance when the camera looks straight
    // down; the hero then keeps his orientation.
    if (direction.getLengthSQ() > 0.0f) {
        hero->SetOrientation(direction, hero_state::kUp, 100);
    }
    hero->motion->SetDirection(direction);
    hero->motion->SetSpeed(strength >= kStrongPush ? 300.0f : 150.0f);
}

// --- Fight pad move ---

void CStateFightPadMove::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    CMainCharacter* hero = Hero(host);
    // The carry move counts as a landed hit from its first moment; the base exit clears the mark
    // again.
    if (hero != nullptr && combatMoveId == kCarryMove) {
        hero->hitLanded = true;
    }
}

void CStateFightPadMove::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    // The base update is not called, so its automatic approach never competes with the pad. When a
    // condition fails, the last speed and direction stay in force.
    if (!pad.Exists() || !pad.touched || !hero->CanMoveDuringCombatMove() ||
        !hero->approachActive) {
        return;
    }
    hero->motion->SetSpeed(pad.strength >= kStrongPush ? 650.0f : 200.0f);
    hero->motion->SetDirection(PadDirectionFromCamera(pad));
}

void CStateFightPadMove::Exit(IScriptHost& host, bool clearTimes) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr && combatMoveId == kCarryMove) {
        // The carried enemy is released while the move id and child id still identify it. The base
        // exit has its own release, but only for move 76, so nothing is released twice.
        if (CGameObject* carried = LiveObjectById(hero->attachedChildId)) {
            CGameObject::ReleaseFromNode(hero->id, carried->id, "Point_GroundFight_f6",
                                         "dummy_webpoint_rfoot", false, 0.0f);
            if (auto* enemy = dynamic_cast<CEnemy*>(carried)) {
                enemy->EnterSpecialHurt(0);
            }
            if (auto* combat = dynamic_cast<CCharacterCombat*>(carried->combat.get())) {
                combat->SetInvulnerable(false);
            }
        }
        hero->ClearHandLines();
    }
    CStateFightBase::Exit(host, clearTimes);
}

// --- Combat flight ---

void CStateCombatFlight::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    if (hero->motion != nullptr) {
        hero->motion->SetSpeed(0.0f);
    }
    hero->ProcessDefeatedEnemies(true);
}

void CStateCombatFlight::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    if (!pad.Exists() || !pad.touched) {
        return;
    }
    const Vec3 direction = PadDirectionFromCamera(pad);
    hero->motion->SetSpeed(pad.strength >= kStrongPush ? 200.0f : 100.0f);
    if (direction.getLengthSQ() > 0.0f) {
        hero->SetOrientation(direction, hero_state::kUp, 0);
    }
    hero->motion->SetDirection(direction);
}

void CStateCombatFlight::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr && hero->motion != nullptr) {
        // Undoes the speeds set during the flight, so they don't carry over into the next state.
        hero->motion->ResetToDefaults();
    }
}
