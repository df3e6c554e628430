/*
 * Carries the hero into the swing, out of it, and straight up, mainly by overriding the motion
 * component's fall speed and acceleration in Enter and handing them back later. The pre-swing
 * reads which start clip is playing to choose its fall and its minimum speed, then waits for a
 * start signal or the end of the clip. The swing-out and the straight-up launch share the air
 * control of their base class and differ in how they treat gravity and the lines. A negative fall
 * speed means upward movement throughout.
 */
#include "swing_launch_states.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "main_character.h"
#include "motion_component.h"
#include "progress_service.h"
#include "web_line.h"

namespace {

using hero_state::kUp;

// A push upward for the standing start, at the default fall acceleration
// of the start clip.
constexpr int32_t kGroundUpFallSpeed = -800;
constexpr int32_t kGroundUpFallAcc = 1000;
constexpr float kGroundUpMinSpeed = 800.0f;
constexpr int32_t kFaceTurnMs = 100;
// Compared with the kind that SwingContact::Read takes from the material of the touched surface.
constexpr int32_t kStartContactKind = 2;

struct StartSpeed {
    const char* clip;
    float speed;
};
// Clips absent from this table guarantee nothing. The upward ground start is absent because Enter
// gives it its own minimum.
constexpr StartSpeed kStartSpeeds[] = {
    {"swing_start_ground_front_righthand_new", 1700.0f},
    {"swing_start_left_lefthand", 1600.0f},
    {"swing_start_right_righthand", 1600.0f},
    {"swing_dive", 1300.0f},
    {"swing_parachute", 1300.0f},
    {"swing_out_parachute_to_dive", 1300.0f},
};

bool IsHopStart(const std::string& clip) {
    return clip == "swing_basic_hedgehop" || clip == "swing_basic_up";
}

// Raises the maximum speed to m without clamping, gives a hero at rest the
// direction it faces, and makes it at least m fast.
void GuaranteeSpeed(CMainCharacter& hero, float m) {
    // Needs a hero with a motion component; the callers test for it first. The maximum is raised
    // before the speed, so the new speed never exceeds the limit in force.
    CMotionComponent& motion = *hero.motion;
    if (motion.GetMaxSpeed() < m) {
        motion.SetMaxSpeed(false, m);
    }
    // A velocity of zero has no direction to scale, so one is set before the speed is.
    if (motion.GetVelocity().getLengthSQ() < 0.001f) {
        motion.SetDirection(hero.GetPlanarHeading());
    }
    if (motion.GetSpeed() < m) {
        motion.SetSpeed(m);
    }
}

}  // namespace

float PreSwingMinSpeed(const std::string& startClip) {
    for (const StartSpeed& row : kStartSpeeds) {
        if (startClip == row.clip) {
            return row.speed;
        }
    }
    return 0.0f;
}

float PreSwingFallRate(float height, bool rising, float noFallHeight, float ratePerMeter,
                       float maxRate) {
    if (height <= noFallHeight) {
        return 0.0f;
    }
    // The factor 0.01 turns the rate per metre into a rate per unit of height. With a no-fall
    // height of 500, a rate of 0.05 and a bound of 1, a height of 1500 gives 0.0005 * 1000 = 0.5,
    // and 3500 would give 1.5 but is held at 1.
    float rate = std::min(ratePerMeter * 0.01f * (height - noFallHeight), maxRate);
    if (rising) {
        rate = std::min(rate, 0.5f);
    }
    return rate;
}

// --- Pre-swing ---

void CStatePreSwing::Enter(IScriptHost& host, bool /*isNew*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // Taken before the hop start replaces the clip further down, because the fall, the minimum
    // speed and the hop test all depend on the clip the hero arrived with.
    const std::string clip = hero->GetCurrentAnimationName();
    // 1.
    const float h = hero->GetHeightAboveGround(1.0f);
    // 2.
    if (clip == "swing_start_ground_up") {
        motion.SetSpeedAndAcceleration(kGroundUpFallSpeed, kGroundUpFallAcc);
        GuaranteeSpeed(*hero, kGroundUpMinSpeed);
    } else {
        const float noFall = HeroSettingFloat("Swing", "PreSwingNoFallingMaxHeight");
        if (h > noFall) {
            const float r =
                PreSwingFallRate(h, motion.fallSpeed < 0.0f, noFall,
                                 HeroSettingFloat("Swing", "PreSwingGravityRatePerMeter"),
                                 HeroSettingFloat("Swing", "PreSwingGravityMaxRate"));
            // The hero keeps part of the present fall: at 600 and a factor of 0.5 it goes on at
            // 300. A rising hero has a negative speed, so the same product softens the climb. The
            // casts drop fractions toward zero.
            motion.SetSpeedAndAcceleration(
                static_cast<int32_t>(r * motion.fallSpeed),
                static_cast<int32_t>(motion.fallAcc *
                                     HeroSettingFloat("Swing", "PreSwingGravityAccRate")));
        } else {
            // Close to the ground the fall is switched off, so the hero does not touch down before
            // the line takes hold.
            motion.SetSpeedAndAcceleration(0, 0);
        }
    }
    // 3.
    const float m = PreSwingMinSpeed(clip);
    if (m > 0.0f) {
        GuaranteeSpeed(*hero, m);
    }
    // 4.
    startSignalled = false;
    if (IsHopStart(clip)) {
        // A hop start needs no contact or event; the state is finished as soon as it has been
        // entered.
        startSignalled = true;
        hero->PlayAnimation("swing_basic_start_to_headdown", false, false, 0);
    }
    // 5.
    carried.Take();
}

void CStatePreSwing::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // 1.
    const SwingPad pad = SwingPad::Read(*hero);
    if (pad.on) {
        const float sign = HeroSettingBool("Swing", "InvertPadAtStart") ? 1.0f : -1.0f;
        // Scaled by frame time to keep the turn independent of frame rate. A full push at 90
        // degrees per second over 33 ms turns the hero 2.97 degrees, with the sign taken from the
        // setting.
        const float degrees = sign * static_cast<float>(dt) * 0.001f *
                              HeroSettingFloat("Swing", "PreSwingPadRotDegPerSec") * pad.x;
        const Vec3 before = motion.GetMoveDirection();
        const Vec3 after = RotateAbout(before, kUp, degrees * std::numbers::pi_v<float> / 180.0f);
        // An unchanged direction, as with no sideways push, starts no new turn.
        if (after != before) {
            motion.SetDirection(after);
            hero->SetOrientation(motion.GetMoveDirection(), kUp, kFaceTurnMs);
        }
    }
    // 2.
    if (!startSignalled) {
        // Looked at only until the first signal, so the head-down clip is not restarted by further
        // frames of contact.
        const SwingContact contact = SwingContact::Read(motion);
        if (contact.hit && contact.kind == kStartContactKind) {
            startSignalled = true;
            hero->PlayAnimation("swing_basic_start_to_headdown", false, false, 0);
        }
    }
}

bool CStatePreSwing::IsFinished(IScriptHost& host) {
    // Tested first, since a signalled start has usually just begun a new clip that is far from
    // done.
    if (startSignalled) {
        return true;
    }
    CMainCharacter* hero = Hero(host);
    return hero != nullptr && hero->IsAnimationDone();
}

void CStatePreSwing::Exit(IScriptHost& host, bool stop) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    // A stop drops the line and resets the fall. Otherwise the line stays in the hand and the
    // present fall speed carries over, with only the acceleration override ended.
    if (stop) {
        motion.SetSpeedAndAcceleration(-1, -1);
        hero->SetHandLine(nullptr);
    } else {
        motion.SetSpeedAndAcceleration(static_cast<int32_t>(motion.fallSpeed), -1);
    }
    carried.Restore();
}

// --- Swing-out ---

void CStateSwingOut::Enter(IScriptHost& host, bool /*isNew*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero->motion;
    motion.SetMaxSpeed(true, HeroSettingFloat("Swing", "SwingOutSpeedMax"));
    const float acc = HeroSettingFloat("Swing", "SwingOutGravityAcc");
    // A negative setting means no override, and the motion keeps the acceleration it has.
    if (acc >= 0.0f) {
        motion.SetSpeedAndAcceleration(static_cast<int32_t>(motion.fallSpeed),
                                       static_cast<int32_t>(acc));
    }
    carried.Take();
}

void CStateSwingOut::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    UpdateAirControl(dt, *hero);
    // The softer fall lasts only while the throw still carries the hero up.
    CMotionComponent& motion = *hero->motion;
    if (motion.fallSpeed >= 0.0f) {
        motion.SetSpeedAndAcceleration(static_cast<int32_t>(motion.fallSpeed), -1);
    }
}

void CStateSwingOut::Exit(IScriptHost& host, bool /*stop*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    // Leaving while still rising skips the reset in Update, so the softer acceleration is ended
    // here too, without changing the speed.
    hero->motion->SetSpeedAndAcceleration(static_cast<int32_t>(hero->motion->fallSpeed), -1);
    carried.Restore();
}

// --- Straight-up launch ---

void CStateStraightUp::Enter(IScriptHost& host, bool /*isNew*/) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    timeMs = 0;
    // Node parameter and skill level form the setting's name: a parameter of 2 at level 3 reads
    // StraightUp_2_Gravity_3, any other parameter StraightUp_1_Gravity_3. That value is used
    // directly as a fall speed, so an upward launch needs it negative.
    const std::string key =
        std::string(NodeParam(5) == 2 ? "StraightUp_2_Gravity_" : "StraightUp_1_Gravity_") +
        std::to_string(HeroSkillLevel(CStateStraightUp::kLaunchSkill));
    hero->motion->SetSpeedAndAcceleration(
        static_cast<int32_t>(HeroSettingFloat("Jump", key.c_str())), -1);
    const Vec3 heading = hero->GetPlanarHeading();
    for (const int32_t hand : {1, 0}) {
        CWebLine* line = CreateWebLine(hand, 0);
        if (line == nullptr) {
            // The other hand still gets its line when this one cannot be made.
            continue;
        }
        (hand == 1 ? hero->leftHandLine : hero->rightHandLine) = line;
        vertix::scene::ISceneNode* bone =
            (hand == 1 ? hero->LeftHandNode() : hero->RightHandNode()).get();
        const Vec3 start = bone != nullptr ? PlacedNodePosition(*bone) : hero->position;
        line->MoveTo(start);
        // The end lies twice as far up as forward, 10000 against 5000, so the line leans steeply
        // ahead of the hero.
        line->endPoint = start + heading * kLineReach + Vec3(0.0f, 0.0f, kLineRise);
    }
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        // The emitter is let go at once; the shot plays on.
        sound->PlaySound("ev_mc_web_shot", Vec3(), std::string(), 0, 0);
    }
}

void CStateStraightUp::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    UpdateAirControl(dt, *hero);
    // The lines show for exactly one frame after entry.
    if (timeMs > 0 && (hero->leftHandLine != nullptr || hero->rightHandLine != nullptr)) {
        hero->SetHandLine(nullptr);
    }
    // Added after the test above: the first Update still sees zero and keeps the lines, and the
    // next one drops them.
    timeMs += dt;
}

void CStateStraightUp::Exit(IScriptHost& host, bool /*stop*/) {
    if (CMainCharacter* hero = Hero(host)) {
        hero->SetHandLine(nullptr);
    }
}
