/*
 * Turns the HUD stick into the hero's idle, walk, run, dash and turn-back movement. On each step
 * the walk state reads the pad, maps the stick through the camera to a world direction, lets
 * ChooseGroundMove pick speed, clip, playback rate and turn rate, and then drives the motion
 * component and the animation. A sharp change of direction ends in a request flag and a direction
 * stored on the hero; the turn-back state takes that direction on entry and clears the flag on
 * exit. While the flag is set, the walk state holds the hero still.
 */
#include "ground_states.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game_camera.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"

namespace {

using hero_state::kUp;

// Running and dashing need ability bit 4.
constexpr uint32_t kRunAbility = 0x10;

// A vector with no horizontal part comes back as zero and is not divided by its length, so callers
// can test the squared length to learn whether there is a direction at all.
Vec3 FlatUnit(Vec3 v) {
    v.z = 0.0f;
    if (v.getLengthSQ() > 0.0f) {
        v.normalize();
    }
    return v;
}

void PlayLooping(CMainCharacter& hero, const std::string& clip) {
    hero.PlayAnimation(clip, true, false, 0);
}

}  // namespace

// Without a pad control the default pad is returned, so callers check Exists() first. The held
// time comes from the hero, not from the control, which lets the walk state restart the dash
// countdown on entry.
HeroMovePad HeroMovePad::Read(const CMainCharacter& hero) {
    HeroMovePad pad;
    pad.control = GetHudMovePad();
    if (pad.control == nullptr) {
        return pad;
    }
    pad.touched = pad.control->held != 0;
    ReadHudMovePad(*pad.control, pad.x, pad.y);
    // Each axis of the stick is clamped on its own, so a diagonal may reach
    // past the unit circle; the hero runs no faster for it.
    pad.strength = std::min(1.0f, std::sqrt(pad.x * pad.x + pad.y * pad.y));
    pad.heldMs = hero.movePadHeldMs;
    return pad;
}

// Stick y runs along `forward` and stick x along forward × up. With forward (0, 1, 0) and up (0,
// 0, 1), a push of x = 1 gives (1, 0, 0). A centred stick gives zero.
Vec3 HeroMovePad::WorldDirection(const Vec3& forward, const Vec3& up) const {
    Vec3 direction = forward * y + forward.crossProduct(up) * x;
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
    }
    return direction;
}

// The order of the branches matters: a light push walks whatever the held time, and a hero without
// the run ability never reaches the run and dash rows. `s` is expected from 0.2 up, the threshold
// the walk state applies before calling.
GroundMoveRow ChooseGroundMove(const GroundMoveTuning& m, float s, int32_t heldMs,
                               float currentSpeed, int32_t dt, bool runEnabled) {
    GroundMoveRow row;
    // A tuning with equal run and dash speeds has no dash range: k is 0
    // rather than a division by zero.
    const auto dashShare = [&m](float v) {
        return m.dash != m.run ? (v - m.run) / (m.dash - m.run) : 0.0f;
    };
    if (s < 0.8f) {
        // The walk ramp starts at speed 100 and rate 0.5 for s = 0.2 and nears the full walk speed
        // and rate 1 at 0.8, where the next rows take over.
        row.speed = 100.0f + (m.walk - 100.0f) * (s - 0.2f) / 0.6f;
        row.rate = 0.5f + (s - 0.2f) / 1.2f;
        row.turnRate = m.walkTurn;
        row.clip = "walk";
    } else if (!runEnabled) {
        row.speed = m.walk;
        row.rate = 1.0f;
        row.turnRate = 3.0f * m.walkTurn;
        row.clip = "walk";
    } else if (heldMs > m.dashPrepareMs) {
        // The dash builds up from the speed the hero really has, but from no less than the run
        // speed. With run 400, acceleration 300 and a 20 ms step, a hero at 400 gets 406, and so
        // on up to the dash speed.
        row.speed = currentSpeed >= m.dash
                        ? m.dash
                        : std::min(std::max(currentSpeed, m.run) +
                                       static_cast<float>(dt) * 0.001f * m.dashAcc,
                                   m.dash);
        const float k = dashShare(row.speed);
        row.rate = 0.7f + 0.3f * k;
        row.turnRate = m.runTurn + k * (m.dashTurn - m.runTurn);
        row.clip = "parkour_run";
    } else if (currentSpeed > m.run) {
        // Once the hold no longer counts as a dash, the extra speed drains at three times the dash
        // acceleration and stops at the run speed. From there the stick's strength decides again.
        row.speed = std::max(
            std::min(currentSpeed, m.dash) - static_cast<float>(dt) * 0.003f * m.dashAcc, m.run);
        const float k = dashShare(row.speed);
        row.rate = 1.0f;
        row.turnRate = m.runTurn + k * (m.dashTurn - m.runTurn);
        row.clip = "run";
    } else {
        // `j` stretches strengths 0.8 to 1 over 0 to 1. With walk 200 and run 500, s = 0.9 gives j
        // = 0.5 and speed 300 + 0.5 × 200 = 400.
        const float j = (s - 0.8f) * 5.0f;
        row.speed = (m.walk + 100.0f) + j * (m.run - (m.walk + 100.0f));
        row.rate = 0.7f + 1.5f * (s - 0.8f);
        row.turnRate = m.walkTurn + j * (m.runTurn - m.walkTurn);
        row.clip = "run";
    }
    return row;
}

// --- Idle ---

void CStateIdle::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    hero->SetOrientation(hero->GetPlanarHeading(), kUp, 0);
    hero->ClearHandLines();
    // Idling stands. The graph leaves the walk, run and dash state on the
    // pad's release before that state's own step could stop the hero, and
    // the speed it had would otherwise carry the idling hero on.
    if (hero->motion != nullptr) {
        hero->motion->SetSpeed(0.0f);
    }
}

void CStateIdle::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    // A locomotion override keeps its own clip, so idle must not replace it.
    if (hero != nullptr && !hero->locomotionOverride) {
        PlayLooping(*hero, "idle");
    }
}

// --- Walk, run and dash ---

void CStateWalkRunDash::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // Update takes the direction of travel from the difference to this point; a position left from
    // an earlier run of the state would give a false direction.
    lastPosition = hero->position;
    lastDirection = Vec3();
    // A request left standing would keep Update from moving the hero at all.
    hero->turnBackRequested = false;
    const int32_t prepareMs = HeroSettingInt("Move", "DashPrepareTime");
    const float dash = HeroSettingFloat("Move", "DefaultDashSpeed");
    if (hero->motion != nullptr) {
        hero->motion->SetMaxSpeed(true, dash);
    }
    // A pad already held long enough keeps its time, so that a dash carries
    // over a state that left and came back.
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    if (pad.Exists() && (!pad.touched || pad.heldMs < prepareMs)) {
        hero->movePadHeldMs = 0;
    }
    hero->ClearHandLines();
}

void CStateWalkRunDash::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    GroundMoveTuning tuning;
    tuning.walk = HeroSettingFloat("Move", "DefaultWalkSpeed");
    tuning.run = HeroSettingFloat("Move", "DefaultRunSpeed");
    tuning.dash = HeroSettingFloat("Move", "DefaultDashSpeed");
    tuning.dashAcc = HeroSettingFloat("Move", "DashAcc");
    tuning.dashPrepareMs = HeroSettingInt("Move", "DashPrepareTime");
    tuning.walkTurn = HeroSettingFloat("Move", "WalkDirTurnSpeed");
    tuning.runTurn = HeroSettingFloat("Move", "RunDirTurnSpeed");
    tuning.dashTurn = HeroSettingFloat("Move", "DashDirTurnSpeed");
    const ObjectServices& services = CGameObject::Services();
    CGameCamera* camera = CGameCamera::GetInstance();
    camera->walkSpeedReference = tuning.walk;
    camera->topSpeedReference = tuning.dash;

    const Vec3 heading = hero->GetPlanarHeading();
    Vec3 moved(hero->position.x - lastPosition.x, hero->position.y - lastPosition.y, 0.0f);
    // Travel since the last step gives the default direction, and the heading stands in when the
    // hero has not moved. It stays in use when the stick gives no direction, for example when
    // there is no camera and `look` is zero.
    Vec3 direction = moved.getLength() > 1e-6f ? moved : heading;
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
    }
    const Vec3 facing = FlatUnit(hero->GetFacingTarget());
    const Vec3 velocity = motion.GetVelocity();
    float strength = 0.0f;
    int32_t heldMs = 0;

    const HeroMovePad pad = HeroMovePad::Read(*hero);
    if (pad.Exists() && pad.touched) {
        heldMs = pad.heldMs;
        Vec3 look;
        if (services.camera != nullptr) {
            look = services.camera->GetTarget() - services.camera->GetPosition();
        }
        look = FlatUnit(look);
        strength = pad.strength;
        if (strength > 0.01f && look.getLengthSQ() > 0.1f) {
            const Vec3 wanted = pad.WorldDirection(look, kUp);
            const bool positive = IsPositiveTurn(facing, wanted);
            const float along = wanted.x * facing.x + wanted.y * facing.y;
            // `along` is the cosine between the wanted direction and the facing, so a turn back
            // starts beyond about 46 degrees on the positive side and 60 on the other. While the
            // dash clip plays, the hero steers through the turn instead.
            if (direction.getLengthSQ() > 0.1f && along < (positive ? 0.7f : 0.5f) &&
                wanted.getLengthSQ() > 0.1f && hero->IsAbilityEnabled(kRunAbility) &&
                hero->GetCurrentAnimationName() != "parkour_run") {
                hero->turnBackRequested = true;
                hero->SetTurnBackDir(wanted);
            } else {
                // Close to the camera axis the move snaps onto it.
                const float c = wanted.dotProduct(look);
                // 0.95 is the cosine of about 18 degrees. Both ends of the axis snap, toward and
                // away from the camera; sideways pushes do not.
                if (c >= 0.95f || c <= -0.95f) {
                    direction = c > 0.0f ? look : -look;
                } else {
                    direction = wanted;
                }
            }
        }
    }

    bool moving = false;
    if (strength >= 0.2f) {
        const GroundMoveRow row = ChooseGroundMove(tuning, strength, heldMs, velocity.getLength(),
                                                   dt, hero->IsAbilityEnabled(kRunAbility));
        if (row.speed > 1.0f && !hero->turnBackRequested) {
            moving = true;
            if (direction.getLengthSQ() > 0.1f) {
                // The turn toward the wanted direction is limited to the
                // row's rate.
                const auto r = RotateTowardsVector(heading, direction);
                const Vec3 axisPart(r.x, r.y, r.z);
                const float axisLength = axisPart.getLength();
                // `r.w` is the cosine of half the turn. Rounding can push it just past 1, where
                // acos has no result, and a turn of almost nothing has no usable axis; in both
                // cases the direction is taken whole.
                if (axisLength > 1e-6f && r.w >= -1.0f && r.w <= 1.0f) {
                    const float angle = 2.0f * std::acos(r.w);
                    // Degrees per second become radians for this step: 360 over 20 ms is 7.2
                    // degrees, about 0.126. A remaining angle no larger than that is closed at
                    // once.
                    const float step = static_cast<float>(dt) * row.turnRate *
                                       std::numbers::pi_v<float> / 180.0f / 1000.0f;
                    if (step < angle) {
                        direction = RotateAbout(heading, axisPart / axisLength, step);
                    }
                }
                hero->SetOrientation(direction, kUp, 100);
                motion.SetDirection(direction);
            }
            motion.SetSpeed(row.speed);
            hero->SetAnimationSpeed(row.rate);
            // The override replaces the speed and clip just chosen, but the row's direction and
            // playback rate stay in force.
            if (hero->locomotionOverride) {
                motion.SetSpeed(hero->locomotionOverrideSpeed);
                PlayLooping(*hero, hero->locomotionOverrideAnim);
            } else {
                PlayLooping(*hero, row.clip);
            }
        }
    }
    if (!moving) {
        motion.SetSpeed(0.0f);
        // The last row may have left a rate such as 0.5, which would slow the idle clip.
        hero->SetAnimationSpeed(1.0f);
        if (!hero->turnBackRequested && !hero->locomotionOverride) {
            PlayLooping(*hero, "idle");
        }
    }
    lastDirection = direction;
    lastPosition = hero->position;
}

void CStateWalkRunDash::Exit(IScriptHost& host, bool) {
    lastDirection = Vec3();
    if (CMainCharacter* hero = Hero(host)) {
        hero->SetAnimationSpeed(1.0f);
    }
}

// --- Turn back ---

void CStateTurnBack::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // Kept in the state so that the pivot's motion and the final facing on exit use the same
    // direction, even if the hero's stored one changes meanwhile.
    target = hero->GetTurnBackDir();
    const bool positive = IsPositiveTurn(hero->forward, target);
    elapsed = 0;
    const float c = target.dotProduct(hero->forward);
    // Turns up to about 134 degrees are eased without a clip of their own; sharper ones stop the
    // hero and play a left or right pivot.
    if (c >= -0.7f) {
        duration = kQuickTurnMs;
        pivot = false;
        hero->SetOrientation(target, kUp, kQuickTurnMs);
        if (hero->motion != nullptr) {
            hero->motion->SetMaxSpeed(false, 1000.0f);
        }
    } else {
        duration = kPivotMs;
        pivot = true;
        hero->PlayAnimation(positive ? "turnback_left" : "turnback_right", false, false, 0);
        if (hero->motion != nullptr) {
            hero->motion->SetSpeed(0.0f);
        }
    }
}

void CStateTurnBack::Update(int32_t dt, IScriptHost& host) {
    // Counted before the checks below, so the state still finishes when there is no hero or motion
    // to drive.
    elapsed += dt;
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    // A pivot stands still for its first half.
    if (pivot && elapsed <= duration / 2) {
        return;
    }
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    // The cast truncates, so a strength of 0.09 counts as released and 0.15 as pushed.
    if (pad.Exists() && static_cast<int32_t>(pad.strength * 10.0f) > 0) {
        if (pivot) {
            hero->motion->SetDirection(target);
            hero->motion->SetSpeed(200.0f);
        } else {
            hero->motion->SetDirection(hero->GetPlanarHeading());
            hero->motion->SetSpeed(HeroSettingFloat("Move", "TurnMoveSpeed"));
        }
    } else {
        hero->motion->SetSpeed(0.0f);
    }
}

void CStateTurnBack::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // A pivot has not set the facing until now; a quick turn cut short is completed here.
    hero->SetOrientation(target, kUp, 0);
    hero->turnBackRequested = false;
    const HeroMovePad pad = HeroMovePad::Read(*hero);
    const char* clip = "idle";
    if (pad.Exists() && pad.touched) {
        clip = pad.strength >= 0.8f ? "run" : pad.strength >= 0.3f ? "walk" : "idle";
    }
    PlayLooping(*hero, clip);
}

bool CStateTurnBack::IsFinished(IScriptHost&) {
    // Steps rarely land exactly on the duration, so passing it counts too.
    return elapsed >= duration;
}
