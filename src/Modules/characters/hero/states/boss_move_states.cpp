/*
 * Turns the pad into hero movement for two fight states and a steering state. The fight states
 * sort the pad's angle into left, right or standing: with a boss target, the sides circle it at
 * run speed and standing stops the hero facing it. Without such a target CStateRunShoot walks or
 * runs where the pad points, while CStateFightWalkRun leaves the motion alone. CStateSteerDrift
 * instead adds to the current velocity along a direction from GetSteerDirection, which
 * CStateSteerPad reads from the pad.
 */
#include "boss_move_states.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "enemy_objects.h"
#include "fight_special_states.h"
#include "fight_states.h"
#include "game_camera.h"
#include "ground_states.h"
#include "main_character.h"
#include "motion_component.h"

namespace {

using boss_move::kRunSpeed;
using boss_move::kShootMove;
using hero_state::kUp;

constexpr int32_t kElectricBossKind = 1;

// The target of a boss fight on foot, null outside one.
CGameObject* BossTarget(CMainCharacter& hero) {
    // Null can also come from the combat component having no target; callers treat both cases
    // alike.
    if (hero.finishBossKind != kElectricBossKind || hero.combat == nullptr) {
        return nullptr;
    }
    return hero.combat->GetTarget();
}

float PadAngle(const HeroMovePad& pad) {
    // The pad's y grows upward; the side test reads screen y downward.
    return std::atan2(-pad.y, pad.x);
}

// Shooting clips play once with the shooting move, running clips loop.
void PlayFightClip(CMainCharacter& hero, int32_t move, const char* shootClip, const char* runClip) {
    if (move == kShootMove) {
        hero.PlayAnimation(shootClip, false, false, 0);
    } else {
        hero.PlayAnimation(runClip, true, false, 0);
    }
}

// Needs a motion component, which both callers have checked. The heading is read after the turn
// call, so the order of these lines matters.
void StandFacing(CMainCharacter& hero, CGameObject& target) {
    hero.motion->SetSpeed(0.0f);
    hero.TurnTowards(&target);
    hero.motion->SetDirection(hero.GetPlanarHeading());
}

}  // namespace

PadSide PadSideOf(float angle) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // Left lies where the angle jumps from π to -π, so it takes two tests. Left and right are each
    // 90 degrees wide and the rest is standing: a pad at (0.8, 0.6) gives about -0.64 and is
    // right, (0.6, 0.8) gives about -0.93 and is standing.
    if (angle > 0.75f * kPi || angle < -0.75f * kPi) {
        return PadSide::kLeft;
    }
    if (angle > -0.25f * kPi && angle < 0.25f * kPi) {
        return PadSide::kRight;
    }
    return PadSide::kStanding;
}

// --- Run and shoot ---

void CStateRunShoot::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    // A shooting move takes its first step on entry instead of waiting for the next update. The 0
    // is harmless because Update ignores its time step.
    if (combatMoveId == kShootMove) {
        Update(0, host);
    }
}

void CStateRunShoot::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    if (!pad.touched) {
        return;
    }
    const Vec3 W = PadDirectionFromCamera(pad);
    if (CGameObject* target = BossTarget(*hero)) {
        const PadSide side = PadSideOf(PadAngle(pad));
        if (side == PadSide::kStanding) {
            PlayFightClip(*hero, combatMoveId, "ground_fight_shoot_ball_loop", "ground_fight_idle");
            StandFacing(*hero, *target);
            return;
        }
        hero->motion->SetSpeed(kRunSpeed);
        const bool left = side == PadSide::kLeft;
        PlayFightClip(*hero, combatMoveId,
                      left ? "bossbrimlar_run_shoot_left_loop" : "bossbrimlar_run_shoot_right_loop",
                      "run");
        // The sign sets the way round the target, and has to match the side of the clip chosen
        // above.
        CircleTarget(*hero, *target, boss_move::kRunShootRadius, left ? -3.0f : 3.0f);
        return;
    }
    // A touch this weak changes nothing: the hero keeps his last speed, direction and clip.
    if (pad.strength <= 0.01f) {
        return;
    }
    // A strength of 0.3 walks at 200; 0.5 and above runs.
    const bool run = pad.strength >= 0.5f;
    hero->motion->SetSpeed(run ? kRunSpeed : 200.0f);
    hero->PlayAnimation(run ? "run" : "walk", true, false, 0);
    // Facing and motion get the same direction, so the hero does not slide sideways.
    hero->SetOrientation(W, kUp, 0);
    hero->motion->SetDirection(W);
}

void CStateRunShoot::Exit(IScriptHost& host, bool clearTimes) {
    if (CMainCharacter* hero = Hero(host)) {
        if (CGameObject* target = BossTarget(*hero)) {
            hero->TurnTowards(target);
        }
    }
    CStateFightBase::Exit(host, clearTimes);
}

// --- Walk and run ---

void CStateFightWalkRun::Enter(IScriptHost& host, bool isNew) {
    CStateFightBase::Enter(host, isNew);
    // Exit chooses its closing clip from lastSide, so a visit without a single step ends in the
    // idle clip.
    lastSide = PadSide::kStanding;
    standingMs = 0;
}

void CStateFightWalkRun::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    // 1.
    if (CGameCamera* camera = CGameCamera::GetInstance()) {
        camera->walkSpeedReference = HeroSettingFloat("Move", "DefaultWalkSpeed");
        camera->topSpeedReference = HeroSettingFloat("Move", "DefaultRunSpeed");
    }
    // 2.
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    CGameObject* target = BossTarget(*hero);
    // A released pad does not count as standing: the standing time pauses and lastSide keeps its
    // value for Exit.
    if (!pad.touched || target == nullptr) {
        return;
    }
    const CEnemy* enemy = AsEnemy(target);
    // The circle comes from the enemy itself, unlike the fixed radius of CStateRunShoot; a target
    // that is no enemy gives 0.
    const float radius = enemy != nullptr ? static_cast<float>(enemy->circlingRadius) : 0.0f;
    const PadSide side = PadSideOf(PadAngle(pad));
    // 3.
    if (side != PadSide::kStanding) {
        const bool left = side == PadSide::kLeft;
        lastSide = side;
        hero->motion->SetSpeed(kRunSpeed);
        PlayFightClip(*hero, combatMoveId,
                      left ? "bossbrimlar_run_shoot_left_loop" : "bossbrimlar_run_shoot_right_loop",
                      left ? "bossbrimlar_run_left" : "bossbrimlar_run_right");
        CircleTarget(*hero, *target, radius, left ? -3.0f : 3.0f);
        return;
    }
    // 4. The standing time is reset only on entry, so after 200 ms of
    // standing in one visit every standing step is punished (per frame,
    // hence frame-rate dependent).
    const bool punished = standingMs >= boss_move::kStandLimitMs;
    // The limit is tested before this step's time is added. With 50 ms steps the time reaches 200
    // on the fourth, and the fifth is the first to be punished.
    if (!punished) {
        standingMs += dt;
        hero->PlayAnimation("ground_fight_idle", true, false, 0);
    }
    lastSide = PadSide::kStanding;
    StandFacing(*hero, *target);
    if (punished) {
        // Only a CBoss deals the damage; with another kind of target the hero just stands.
        if (auto* boss = dynamic_cast<CBoss*>(target)) {
            boss->HitHero(*hero, boss_move::kStandDamage, boss->position);
        }
    }
}

void CStateFightWalkRun::Exit(IScriptHost& host, bool clearTimes) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr) {
        if (CGameObject* target = BossTarget(*hero)) {
            hero->TurnTowards(target);
        }
        const bool shoot = combatMoveId == kShootMove;
        // Plays the clip that leads from the last side run to idle, even if the target has gone by
        // now.
        switch (lastSide) {
            case PadSide::kLeft:
                hero->PlayAnimation(
                    shoot ? "bossbrimlar_run_shoot_left_to_idle" : "bossbrimlar_run_left_to_idle",
                    false, true, 0);
                break;
            case PadSide::kRight:
                hero->PlayAnimation(
                    shoot ? "bossbrimlar_run_shoot_right_to_idle" : "bossbrimlar_run_right_to_idle",
                    false, true, 0);
                break;
            case PadSide::kStanding:
                hero->PlayAnimation("ground_fight_idle", false, true, 0);
                break;
        }
    }
    CStateFightBase::Exit(host, clearTimes);
}

// --- Steering ---

void CStateSteerDrift::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero != nullptr && hero->motion != nullptr) {
        // Starts the drift from rest, since Update only ever adds to the velocity it finds.
        hero->motion->SetSpeed(0.0f);
    }
}

void CStateSteerDrift::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    // A light touch still steers with a tenth of the acceleration. Without a touch the factor is 0
    // and the velocity carries on undamped.
    const float m = pad.touched ? std::clamp(pad.strength, 0.1f, 1.0f) : 0.0f;
    const Vec3 V = hero->motion->GetVelocity();
    const Vec3 D = GetSteerDirection();
    const float a = GetSteerAcceleration();
    // With 20 ms, an acceleration of 500 and half strength, this adds 0.02 × 500 × 0.5 = 5 along
    // D.
    const Vec3 next = V + D * (static_cast<float>(dt) / 1000.0f * a * m);
    hero->motion->SetVelocity(next);
    const Vec3 flat(next.x, next.y, 0.0f);
    // Below a horizontal speed of 0.01 the direction means little, so the hero keeps his facing.
    if (flat.getLengthSQ() > 1e-4f) {
        hero->SetOrientation(UnitOrZero(flat), kUp, 0);
    }
}

Vec3 CStateSteerPad::GetSteerDirection() {
    // The getter receives no script host, so the hero comes from the global instance. A zero
    // vector means no push.
    CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        return Vec3();
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    return pad.touched ? PadDirectionFromCamera(pad) : Vec3();
}
