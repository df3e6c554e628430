/*
 * Carries out the hero's fight moves, with the behaviour picked by the move id in each state. The
 * base state applies the move's record on entry, remembers the target by id, and steers the hero
 * so that he arrives when an animation event fires. The twist, finisher and charge states build on
 * it: they call the base entry first, because it sets the target id they look up, and the base
 * exit last, because it wipes that id. Whatever an entry switches on, such as flags, holds,
 * attachments or invulnerability, is meant to be switched off by the matching exit, so the two
 * must be changed together.
 */
#include "fight_states.h"

#include <cmath>
#include <numbers>
#include <sstream>

#include "blend_animation_component.h"
#include "combat.h"
#include "enemy_objects.h"
#include "game_camera.h"
#include "hit_info.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "time_scale.h"

namespace {

using hero_state::kUp;

// stateFlags bits the fight states set and clear.
constexpr uint32_t kTwistHoldFlag = 64;
// Set while finisher moves 11 to 13 run and cleared when they end.
constexpr uint32_t kFinishMoveFlag = 128;
// Decides on exit whether moves 11 and 12 show their score; move 13 shows its score without it.
constexpr uint32_t kFinishBonusFlag = 256;
// Read when a move starts: the hero's animations then play at 1.2 times the normal speed.
constexpr uint32_t kFastFightFlag = 2048;
// The ability bit a finisher switches off while it runs.
constexpr uint32_t kFinisherAbility = 1;
// HUD widget the third finisher part hides; the trophy it counts.
constexpr int32_t kFinisherGaugeWidget = 12;
constexpr int32_t kFinisherTrophy = 10;
constexpr char kPreCombatVoice[] = "EV_VO_DURUDUVER_PRECOMBAT";

// Accepts -1 as "no object", which is the value the states store when a move has no target.
CGameObject* FightObject(int32_t id) {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

IGameCamera* FightCamera() {
    return CGameObject::Services().gameCamera;
}

IMenuService* FightMenus() {
    return CGameObject::Services().menus;
}

void FocusCamera(const CGameObject& target, int32_t timeMs, float distance, float angle,
                 float height) {
    if (IGameCamera* camera = FightCamera()) {
        CameraFocusRequest request;
        request.targetId = target.id;
        request.timeMs = timeMs;
        request.distance = distance;
        request.angle = angle;
        request.height = height;
        request.blend = 0.5f;
        camera->FocusOnTarget(request);
    }
}

void PlayFightVoice(const CMainCharacter& hero, const char* name) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound(name, hero.position, std::string(), 0, 0);
    }
}

void PlayCameraClip(const char* name) {
    if (IGameCamera* camera = FightCamera()) {
        camera->PlayAnimation(name, -1, 0.2f);
    }
}

void FreezeCombo(bool frozen) {
    if (IMenuService* menus = FightMenus()) {
        menus->SetComboFrozen(frozen);
    }
}

// The type is checked before the cast, so other bosses yield null and skip the electric boss
// handling. Null input is accepted.
CBoss* ElectricBossOf(CGameObject* object) {
    return object != nullptr && object->typeId == fight_state::kElectricBossType
               ? dynamic_cast<CBoss*>(object)
               : nullptr;
}

CCharacterCombat* HeroCombatOf(CMainCharacter& hero) {
    return dynamic_cast<CCharacterCombat*>(hero.combat.get());
}

// The last "|" entry of a field-of-view time list as whole milliseconds;
// false for a list without entries.
bool LastFovTime(const std::string& list, int32_t& ms) {
    // For "300|500|800" the result is 800. A single trailing separator adds no entry, so "300|"
    // gives 300; text that is not a number is read as 0.
    std::string last;
    bool any = false;
    std::stringstream stream(list);
    for (std::string entry; std::getline(stream, entry, '|');) {
        last = entry;
        any = true;
    }
    if (!any) {
        return false;
    }
    ms = std::atoi(last.c_str());
    return true;
}

// The twist's aim at the target with its time to the event; no margin.
void TwistApproach(CMainCharacter& hero, const Vec3& aim, const char* event) {
    FightApproach(hero, aim, event, 0.0f);
}

}  // namespace

// --- Shared helpers ---

Vec3 FightFlatUnit(Vec3 v) {
    // The height is removed before normalizing, so the result has full length on the ground plane.
    // A purely vertical vector has no flat direction left, and callers test for that.
    v.z = 0.0f;
    return UnitOrZero(v);
}

// Gives the milliseconds left until the event, or -1 without an animation component or event. The
// result is also negative once the event has passed: an event at 400 seen at 450 gives -50.
int32_t FightTimeToEvent(CGameObject& object, const std::string& event) {
    CAnimationComponent* animation = object.animation.get();
    if (animation == nullptr) {
        return -1;
    }
    const int32_t eventTime = animation->GetEventTime(event);
    // The cross-fading component keeps event times on its timeline; the
    // others in the clip.
    if (const auto* blend = dynamic_cast<const CBlendAnimationComponent*>(animation)) {
        return eventTime < 0 ? -1 : eventTime - blend->GetCurrentTime();
    }
    return eventTime < 0 ? -1 : eventTime - animation->GetTimeInClip();
}

// The direction is set to the current heading along with zero speed, so no old travel direction is
// left behind for the next speed change.
void FightStop(CMainCharacter& hero) {
    if (hero.motion != nullptr) {
        hero.motion->SetSpeed(0.0f);
        hero.motion->SetDirection(hero.GetPlanarHeading());
    }
}

void FightApproach(CMainCharacter& hero, const Vec3& aim, const std::string& event,
                   float margin) {
    if (hero.motion == nullptr) {
        return;
    }
    Vec3 d = aim - hero.position;
    const float length = d.getLength();
    d = UnitOrZero(d);
    const int32_t m = FightTimeToEvent(hero, event);
    // Covers a missing event, one due now and one already passed. It also keeps the division below
    // from ever using zero.
    if (m < 1) {
        FightStop(hero);
        return;
    }
    const float left = length - margin;
    // Distance over remaining time, scaled from milliseconds to seconds: 600 units away with a
    // margin of 100 and 250 ms left gives 500 / 250 * 1000 = 2000 units per second. Called on
    // every update, this corrects itself as the target moves.
    hero.motion->SetSpeed(left / static_cast<float>(m) * 1000.0f);
    // Close to the goal the offset is too short to give a steady direction, so the previous one is
    // kept.
    if (left > 0.1f) {
        hero.motion->SetDirection(d);
    }
}

void FightFaceNow(CMainCharacter& hero, const Vec3& direction) {
    const Vec3 flat = FightFlatUnit(direction);
    if (flat.getLengthSQ() > 0.0f) {
        hero.SetOrientation(flat, kUp, 0);
    }
}

float ClockwiseAngle(const Vec3& v) {
    // The arctangent gives -180 to 180 counter-clockwise, which the next steps mirror and wrap
    // into 0 up to 360. For example (0, 1) is 90 and becomes 270, while (0, -1) is -90, becomes
    // 450 and wraps to 90.
    float ccw = std::atan2(v.y, v.x) * 180.0f / std::numbers::pi_v<float>;
    float cw = 360.0f - ccw;
    cw = std::fmod(cw, 360.0f);
    if (cw < 0.0f) {
        cw += 360.0f;
    }
    return cw;
}

float RelativeFightAngle(const CMainCharacter& hero, const Vec3& direction) {
    const float a = ClockwiseAngle(direction);
    const float h = ClockwiseAngle(hero.GetPlanarHeading());
    // Adding a full turn keeps the result from going negative: direction 30 against heading 350
    // gives 40 rather than -320.
    return a < h ? a - h + 360.0f : a - h;
}

void FightProcessDefeated(CMainCharacter& hero) {
    hero.ProcessDefeatedEnemies(true);
}

CEnemy* AsEnemy(CGameObject* object) {
    return dynamic_cast<CEnemy*>(object);
}

// --- The fight base ---

CGameObject* CStateFightBase::RememberedTarget() const {
    // The id is resolved on each call instead of keeping a pointer, so the state holds no
    // reference to an object that may be removed during the move.
    return FightObject(targetId);
}

void CStateFightBase::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->currentCombatInfoId = combatMoveId;
    // Each move starts without an approach; the update below moves the hero towards his target
    // only once this flag has been raised during the move.
    hero->approachActive = false;
    CCharacterCombat* combat = HeroCombatOf(*hero);
    if (combatMoveId != -1) {
        hero->keepLockTarget = true;
        if (const MCCombatInfo* record = hero->FindCombatInfo(combatMoveId)) {
            // A mode of -1 means the record leaves the motion alone. The exit makes the same test
            // before it restores the motion defaults.
            if (record->moveMode != -1 && hero->motion != nullptr) {
                hero->motion->SetSpeedAndAcceleration(record->moveMode, record->moveParam);
            }
            if (combat != nullptr) {
                // The record decides whether the hero can be hurt during this move; the exit takes
                // the protection away whatever the record says.
                combat->SetInvulnerable(record->combatFlag != 0);
            }
        }
    }
    CGameObject* target = hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
    // Stored before the switch below and before any derived entry code, both of which look the
    // target up through this id.
    targetId = target != nullptr ? target->id : -1;
    // Written on every entry, so a normal move also undoes the faster speed left by an earlier
    // one.
    hero->SetAnimationSpeed((hero->stateFlags & kFastFightFlag) != 0 ? 1.2f : 1.0f);

    CGameObject* t = RememberedTarget();
    switch (combatMoveId) {
        case 21:
        case 78:
            if (t != nullptr) {
                hero->TurnTowards(t);
            }
            break;
        case 26:
            // The move turns the hero's back to its target; without one it
            // has nothing to turn from and does nothing.
            if (t != nullptr) {
                const Vec3 away = FightFlatUnit(hero->position - t->position);
                // When the two stand exactly above one another there is no horizontal direction,
                // and the hero keeps his orientation.
                if (away.getLengthSQ() > 0.0f) {
                    hero->SetOrientation(away, kUp, 0);
                }
                FightProcessDefeated(*hero);
            }
            break;
        case 27:
            // Only an airborne target gets the camera focus. The turn needs just a target, and the
            // motion change below happens even without one.
            if (t != nullptr && IsCombatantInAir(*t)) {
                FocusCamera(*t, 3000, 1100.0f, 360.0f, 335.0f);
            }
            if (t != nullptr) {
                hero->TurnTowards(t);
            }
            if (hero->motion != nullptr) {
                // Comes after the record was applied, so these values replace the ones the record
                // may have set.
                hero->motion->SetSpeedAndAcceleration(-800, 800);
            }
            break;
        case 44:
            if (t != nullptr) {
                PlayFightVoice(*hero, kPreCombatVoice);
                hero->TurnTowards(t);
                FocusCamera(*t, 2000, -1.0f, 180.0f, 0.0f);
            }
            break;
        // Unlike move 44, the voice plays here even when there is no target.
        case 45:
            PlayFightVoice(*hero, kPreCombatVoice);
            break;
        case 47:
            if (t != nullptr) {
                if (IGameCamera* camera = FightCamera()) {
                    camera->FocusOnPoint(UnitOrZero(t->position - hero->position), true, 180.0f);
                }
            }
            break;
        case 48:
            if (IGameCamera* camera = FightCamera()) {
                camera->FrameCombatFrom(Vec3(), false, 0.5f);
            }
            break;
        case 76:
            if (target != nullptr) {
                target->PlayAnimation("combat_hurt_new_f7", false, true, 0);
            }
            break;
        default:
            break;
    }
}

void CStateFightBase::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->combat == nullptr || hero->motion == nullptr) {
        return;
    }
    // Asks the combat component again instead of using the remembered id, so the approach follows
    // a target that changes during the move.
    CGameObject* target = hero->combat->GetTarget();
    if (target == nullptr || !hero->approachActive) {
        return;
    }
    const bool airborne = IsCombatantInAir(*target);
    // In the air the object positions are compared, on the ground the root bones. With the hero at
    // 0, his root bone at 20 and the target's at 300, the aim is 280, which brings bone to bone.
    const Vec3 from = airborne ? hero->position : hero->GetRootBonePosition();
    const Vec3 to = airborne ? target->position : target->GetRootBonePosition();
    // The aim is taken relative to the hero's own position so that the
    // root-bone offset carries over.
    FightApproach(*hero, hero->position + (to - from), "moveend", fight_state::kApproachMargin);
}

void CStateFightBase::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    if (combatMoveId != -1) {
        if (const MCCombatInfo* record = hero->FindCombatInfo(combatMoveId)) {
            if (record->moveMode != -1 && hero->motion != nullptr) {
                hero->motion->ResetToDefaults();
            }
            if (CCharacterCombat* combat = HeroCombatOf(*hero)) {
                combat->SetInvulnerable(false);
            }
            int32_t ms = 0;
            // The camera gets its field of view back over the last time in the record's list; an
            // empty list leaves the camera untouched.
            if (!record->fovTimes.empty() && LastFovTime(record->fovTimes, ms)) {
                if (IGameCamera* camera = FightCamera()) {
                    camera->RestoreFov(ms);
                }
            }
        }
    }
    // Move 76 can end with an enemy still attached to the hero. It is put into its hurt state and
    // detached here, so it does not stay fixed to him after the move.
    if (combatMoveId == 76 && hero->attachedChildId != -1) {
        if (CGameObject* child = FightObject(hero->attachedChildId)) {
            if (CEnemy* enemy = AsEnemy(child)) {
                enemy->EnterSpecialHurt(0);
            }
            CGameObject::ReleaseFromNode(hero->id, child->id, "Point_GroundFight_f6",
                                         "dummy_webpoint_rfoot", false, 0.0f);
        }
    }
    // These resets also run for a state without a move id. They come last because the code above,
    // and the derived exits before it, still need the target and the move's marks.
    hero->currentCombatInfoId = -1;
    hero->hitLanded = false;
    hero->keepLockTarget = false;
    targetId = -1;
}

// --- Twist attack (44) ---

void CStateTwistAttack::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    CGameObject* t = RememberedTarget();
    CEnemy* enemy = AsEnemy(t);
    switch (combatMoveId) {
        case 29:
        case 30:
        case 31:
        case 32:
        case 33:
            // Only moves 29 and 30 change how the motion recovers; the exit tests the same two ids
            // to change it back.
            if ((combatMoveId == 29 || combatMoveId == 30) && hero->motion != nullptr) {
                hero->motion->staticOnlyRecovery = true;
            }
            if (t != nullptr) {
                if (hero->motion != nullptr) {
                    hero->motion->SetSpeed(0.0f);
                }
                hero->TurnTowards(t);
                if (enemy != nullptr) {
                    // The enemy stays marked as held for the whole move, and the exit removes the
                    // mark.
                    enemy->SetHeldByHero(true);
                }
                if (combatMoveId == 29) {
                    if (IGameCamera* camera = FightCamera()) {
                        camera->FrameCombatFrom(Vec3(), false, 0.5f);
                    }
                }
            }
            break;
        case 34:
        case 35:
            if (t != nullptr) {
                // The hold flag is set only together with the attachment below, so it stays unset
                // when the move starts without a target.
                hero->stateFlags |= kTwistHoldFlag;
                if (enemy != nullptr) {
                    enemy->SetHeldByHero(true);
                }
                t->PlayAnimation(combatMoveId == 34 ? "combat_twistattack_hurt_07"
                                                    : "combat_twistattack_hurt_06",
                                 false, true, 0);
                // The exit detaches with the same ids and node names; a change to either call has
                // to be made in both.
                CGameObject::HangOnNode(t->id, hero->id, "mc", "", 0.0f);
            }
            break;
        default:
            break;
    }
}

void CStateTwistAttack::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CGameObject* t = RememberedTarget();
    switch (combatMoveId) {
        case 33:
            // The order matters for move 33: an open switch window stops the hero, even after a
            // hit. Before that, a landed hit sends him to a point 438.2 above the target, timed to
            // "switch"; until the hit he heads for a spot 100 in front of it, timed to "moveend".
            if (hero->switchWindow != 0) {
                FightStop(*hero);
            } else if (t != nullptr && hero->hitLanded) {
                TwistApproach(*hero, t->position + Vec3(0.0f, 0.0f, 438.2f), "switch");
            } else if (t != nullptr && hero->approachActive) {
                TwistApproach(*hero, t->position + t->GetPlanarHeading() * 100.0f, "moveend");
            } else {
                FightStop(*hero);
            }
            break;
        case 32:
            if (t != nullptr && hero->approachActive) {
                // The gap to the target is part of the aim point here, as the twist approach uses
                // no margin of its own.
                TwistApproach(*hero, t->position + t->GetPlanarHeading() * 150.0f, "moveend");
            } else {
                FightStop(*hero);
            }
            break;
        case 30:
            // The target is brought to a halt only after the hit has landed and while the hero is
            // closer than 200 units.
            if (hero->hitLanded && t != nullptr && t->motion != nullptr &&
                hero->GetDistanceTo(*t) < 200.0f) {
                t->motion->SetSpeed(0.0f);
            }
            break;
        default:
            break;
    }
}

void CStateTwistAttack::Exit(IScriptHost& host, bool clearTimes) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr) {
        switch (combatMoveId) {
            case 29:
            case 30:
            case 31:
            case 32:
            case 33: {
                if ((combatMoveId == 29 || combatMoveId == 30) && hero->motion != nullptr) {
                    hero->motion->staticOnlyRecovery = false;
                }
                CGameObject* target =
                    hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
                if (target != nullptr) {
                    if (CEnemy* enemy = AsEnemy(target)) {
                        enemy->SetHeldByHero(false);
                    }
                    hero->leftHandLine = nullptr;
                    hero->rightHandLine = nullptr;
                    FightStop(*hero);
                }
                break;
            }
            case 34:
            case 35:
                // Has to run before the base exit, which sets the target id to -1 and would leave
                // nothing to detach.
                if (CGameObject* t = RememberedTarget()) {
                    CGameObject::ReleaseFromNode(t->id, hero->id, "mc", "", false, 0.0f);
                    hero->stateFlags &= ~kTwistHoldFlag;
                }
                // Done even if the target no longer exists, so the lock is freed and defeated
                // enemies are processed in either case.
                hero->keepLockTarget = false;
                FightProcessDefeated(*hero);
                break;
            default:
                break;
        }
    }
    CStateFightBase::Exit(host, clearTimes);
}

// --- Finishing move (45) ---

void CStateFinishMove::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    CGameObject* t = RememberedTarget();
    // Common start of the three finisher parts, undone by its counterpart in the exit: the flag is
    // raised, the finisher ability is blocked and the combo is frozen.
    const auto startFinisherPart = [hero]() {
        hero->stateFlags |= kFinishMoveFlag;
        hero->abilityMask &= ~kFinisherAbility;
        FreezeCombo(true);
    };
    switch (combatMoveId) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
            if (hero->motion != nullptr) {
                hero->motion->SetSpeed(0.0f);
            }
            break;
        case 9:
            // This move counts as having hit from the start, without waiting for contact.
            hero->hitLanded = true;
            break;
        case 11: {
            startFinisherPart();
            ResetTimeScale();
            vertix::scene::ISceneNode* node =
                hero->sceneNode != nullptr
                    ? FindChildNodeNoCase(hero->sceneNode.get(), "enemy_fa_01")
                    : nullptr;
            if (node != nullptr && t != nullptr) {
                const Vec3 at = PlacedNodePosition(*node);
                // The target takes over the node's place on the ground but keeps its own height,
                // so it is neither lifted nor sunk.
                t->SetPosition(Vec3(at.x, at.y, t->position.z));
                t->TurnTowards(hero);
            }
            PlayCameraClip("camera_ground_fight_finishmove01_a1_Camera001");
            break;
        }
        case 12:
            if (hero->combat != nullptr) {
                if (auto* combat = dynamic_cast<CCharacterCombat*>(
                        hero->combat->GetTarget() != nullptr
                            ? hero->combat->GetTarget()->combat.get()
                            : nullptr)) {
                    combat->AddHp(1.0f);
                }
            }
            startFinisherPart();
            PlayCameraClip("camera_ground_fight_finishmove01_a2_Camera001");
            break;
        case 13:
            startFinisherPart();
            if (IMenuService* menus = FightMenus()) {
                // Counted on entry, so the progress stands even if the last part is cut short.
                menus->AddTrophyProgress(kFinisherTrophy, 1, true);
                menus->HideWidget(kFinisherGaugeWidget, false);
            }
            PlayCameraClip("camera_ground_fight_finishmove01_a3_Camera001");
            ResetTimeScale();
            break;
        case 15:
            hero->ClearHandLines();
            break;
        case 17:
        case 18:
        case 19:
            if (CBoss* boss = ElectricBossOf(hero->combat != nullptr ? hero->combat->GetTarget()
                                                                     : nullptr)) {
                static const char* const kClips[] = {"finishmove_01", "finishmove_02",
                                                     "finishmove_03"};
                static const char* const kCameras[] = {"camera_fa_BRMLR_01_Camera001",
                                                       "camera_fa_BRMLR_02_Camera001",
                                                       "camera_fa_BRMLR_03_Camera001"};
                // Moves 17, 18 and 19 become 0, 1 and 2, the index into both clip tables. The exit
                // compares the same number with the boss's fight phase.
                const int32_t part = combatMoveId - 17;
                boss->PlayAnimation(kClips[part], false, false, 0);
                boss->SetFinishPose(1);
                PlayCameraClip(kCameras[part]);
                CGameObject::HangOnNode(hero->id, boss->id, "BRMLR_fa_01", "BRMLR_fa_01_boss",
                                        0.0f);
            }
            break;
        default:
            break;
    }
    if (t != nullptr) {
        // Runs after the switch because move 11 may just have placed the target elsewhere; the
        // hero has to face its new position.
        const Vec3 d = FightFlatUnit(t->position - hero->position);
        if (d.getLengthSQ() > 0.0f) {
            hero->SetOrientation(d, kUp, 0);
            if (hero->motion != nullptr) {
                hero->motion->SetDirection(d);
            }
        }
    }
}

void CStateFinishMove::Update(int32_t dt, IScriptHost& host) {
    CStateFightBase::Update(dt, host);
}

void CStateFinishMove::Exit(IScriptHost& host, bool clearTimes) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr) {
        const auto endFinisherPart = [hero](int32_t score, bool always) {
            hero->abilityMask |= kFinisherAbility;
            // With the bonus flag set, move 11 shows 20 and move 12 shows 50; without it they show
            // nothing. Move 13 shows 100 either way.
            if (always || (hero->stateFlags & kFinishBonusFlag) != 0) {
                if (IMenuService* menus = FightMenus()) {
                    menus->ShowFightRatingScore(score);
                }
            }
            // Both flags are dropped whether or not a score was shown, so a bonus earned in one
            // part does not count for the next.
            hero->stateFlags &= ~(kFinishMoveFlag | kFinishBonusFlag);
            FreezeCombo(false);
        };
        switch (combatMoveId) {
            case 11:
                endFinisherPart(20, false);
                break;
            case 12:
                endFinisherPart(50, false);
                break;
            case 13:
                endFinisherPart(100, true);
                break;
            case 17:
            case 18:
            case 19:
                if (CBoss* boss = ElectricBossOf(
                        hero->combat != nullptr ? hero->combat->GetTarget() : nullptr)) {
                    CGameObject::ReleaseFromNode(hero->id, boss->id, "BRMLR_fa_01",
                                                 "BRMLR_fa_01_boss", false, 0.0f);
                    boss->SetFinishPose(0);
                    // The phase moves on only if this part belongs to it: move 18 advances a boss
                    // in phase 1 and leaves one in phase 2 alone, so replaying a part cannot skip
                    // a phase.
                    if (boss->GetFightPhase() == combatMoveId - 17) {
                        boss->AdvanceFightPhase();
                    }
                }
                break;
            default:
                break;
        }
        if (hero->motion != nullptr) {
            hero->motion->SetSpeed(0.0f);
        }
    }
    CStateFightBase::Exit(host, clearTimes);
}

// --- Charge (52) ---

void CStateCharge::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    // Cleared before the early return, so a charge without a target also starts with its strike
    // unused.
    hitDone = false;
    CMainCharacter* hero = Hero(host);
    CGameObject* t = RememberedTarget();
    if (hero == nullptr || t == nullptr) {
        return;
    }
    hero->TurnTowards(t);
    if (hero->motion != nullptr) {
        // The height difference stays in this direction, so the charge can rise or dive towards
        // the target's root bone.
        const Vec3 d = UnitOrZero(t->GetRootBonePosition() - hero->GetRootBonePosition());
        hero->motion->SetVelocity(d * static_cast<float>(GameObjectNumber(8)));
    }
}

void CStateCharge::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    // The hero keeps homing in on the target, even after the strike. If the target is gone he
    // carries on in his last direction.
    if (CGameObject* t = RememberedTarget()) {
        hero->motion->SetDirection(
            UnitOrZero(t->GetRootBonePosition() - hero->GetRootBonePosition()));
    }
    CCharacterCombat* combat = HeroCombatOf(*hero);
    CHitInfo hit;
    if (combat != nullptr) {
        combat->PrepareHit(hit, false);
    }
    if (!hitDone) {
        // Move 47 strikes whatever its record reaches; every charge also
        // strikes when it runs into something.
        const bool reached = combatMoveId == 47 && combat != nullptr && combat->CanHitAny(hit);
        if (reached || hero->motion->side.hit) {
            // Set before the area hit so that one charge strikes only once, however long the
            // contact lasts.
            hitDone = true;
            hit.singleTarget = 0;
            if (combat != nullptr) {
                combat->HitArea(hit);
            }
            hero->motion->SetSpeed(1000.0f);
            // Leaving here delays the braking to the next update, so the hero has the full speed
            // of 1000 for one step.
            return;
        }
    }
    // After the strike each update takes off 100, whatever time has passed: 1000, 900 and so on
    // down to 0 after ten updates. The lower limit of 100 keeps the subtraction from making the
    // speed negative.
    if (hitDone && hero->motion->GetSpeed() >= 100.0f) {
        hero->motion->SetSpeed(hero->motion->GetSpeed() - 100.0f);
    }
}

void CStateCharge::Exit(IScriptHost& host, bool clearTimes) {
    CStateFightBase::Exit(host, clearTimes);
}
