/*
 * Steers the hero through the air by reworking the motion component's velocity once per update,
 * and in one jump state shoots a line from his right hand. On entry the profile states take a
 * speed limit and two accelerations from the node or from the "Jump" settings. UpdateAirControl
 * then runs the velocity through drag, pad push and turn limit, writes it back and turns the hero
 * to his flight. CStateFall adds a minimum speed after that step. CStateLineJump does no steering
 * here and follows its own elapsed time, which Enter has to reset.
 */
#include "air_states.h"

#include <cmath>
#include <cstring>

#include "graph_node_records.h"
#include "ground_states.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_services.h"
#include "vertix/logger.h"
#include "web_line.h"

using vertix::core::quaternion;

namespace {

// Drag works only on flights faster than 10 units per second.
constexpr float kDragMinSpeedSq = 100.0f;
constexpr int32_t kDragMaxSteps = 1000;
// Serves twice: as the smallest drag that counts and as the value at which the decay stops.
constexpr float kDragFloor = 1e-6f;
constexpr float kLookMinLengthSq = 0.001f;
// The hero turns to face his flight when it is fast, or slow while the pad
// is not pulled fully toward the bottom of the screen.
constexpr float kFaceFastSpeed = 500.0f;
constexpr float kFaceSlowSpeed = 0.001f;
constexpr float kFaceMaxScreenY = 0.9f;
constexpr int32_t kFaceBlendMs = 200;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
// The skyward line of node type 18 ends this far ahead and above.
constexpr float kLineReach = 3000.0f;
constexpr float kLineRise = 5000.0f;

struct ProfileRow {
    const char* name;
    const char* prefix;
};
// Several names may share one set of keys, as the Hold jumps do with their plain ones.
constexpr ProfileRow kProfiles[] = {
    {"JumpFromRun", "FromRun"},
    {"JumpFromRunHold", "FromRun"},
    {"JumpFromDash", "FromDash"},
    {"JumpFromRunEnd", "FromRunEnd"},
    {"JumpFromIdle", "FromIdle"},
    {"JumpFromIdleHold", "FromIdle"},
    {"Dive", "Dive"},
    {"Falling", "Falling"},
    {"FallToDive", "FallToDive"},
};

// A null node or one of another type gives -1, which ApplyProfile takes as "leave the speed limit
// alone".
float NodeMaxSpeed(const CGraphNodeData* node) {
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(node);
    return common != nullptr ? common->speed : -1.0f;
}

Vec3 AirUnit(Vec3 v) {
    const float length = v.getLength();
    return length > 0.0f ? v / length : Vec3();
}

// A velocity whose length overflows is as useless as one that is not a
// number: the motion component divides by that length.
bool IsFiniteVec(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::isfinite(v.getLengthSQ());
}

void ApplyProfile(CStateAirBase& state, CMainCharacter& hero, float& front, float& strafe) {
    const AirProfile profile = ReadAirProfile(state);
    front = profile.front;
    strafe = profile.strafe;
    if (profile.maxSpeed >= 0.0f && hero.motion != nullptr) {
        hero.motion->SetMaxSpeed(true, profile.maxSpeed);
    }
    hero.ClearHandLines();
}

}  // namespace

// With k = 10 the factor is 0.999, so a 16 ms step keeps about 98.4% of the value.
float ApplyAirDrag(float value, float k, int32_t dtMs) {
    // Written as a negated "greater than" so that a drag that is not a number also leaves the
    // value unchanged.
    if (!(std::fabs(k) > kDragFloor)) {
        return value;
    }
    const float factor = 1.0f - k * 0.0001f;
    const int32_t steps = dtMs < kDragMaxSteps ? dtMs : kDragMaxSteps;
    for (int32_t i = 0; i < steps && std::fabs(value) > kDragFloor; ++i) {
        value *= factor;
    }
    return value;
}

const char* AirProfilePrefix(const std::string& profileName) {
    for (const ProfileRow& row : kProfiles) {
        if (profileName == row.name) {
            return row.prefix;
        }
    }
    return nullptr;
}

AirProfile ReadAirProfile(const CStateAirBase& state) {
    AirProfile profile;
    profile.maxSpeed = NodeMaxSpeed(state.node);
    profile.front = state.NodeParamF(3);
    profile.strafe = state.NodeParamF(4);
    const char* prefix = AirProfilePrefix(state.NodeProfileName());
    if (prefix != nullptr) {
        // "JumpFromDash", for example, reads FromDashMaxSpeed, FromDashInertialFront and
        // FromDashInertialStrafe, and all three replace the node's values.
        const std::string p(prefix);
        profile.maxSpeed = HeroSettingFloat("Jump", (p + "MaxSpeed").c_str());
        profile.front = HeroSettingFloat("Jump", (p + "InertialFront").c_str());
        profile.strafe = HeroSettingFloat("Jump", (p + "InertialStrafe").c_str());
    }
    return profile;
}

void CStateFallRotate::Update(int32_t dt, IScriptHost& host) {
    if (CMainCharacter* hero = Hero(host)) {
        UpdateAirControl(dt, *hero);
    }
}

// Works on a copy of the velocity, so an early return leaves the flight as it was. Drag and
// acceleration come through getters, which lets CStateFall reuse these steps with its profile's
// accelerations.
void CStateFallRotate::UpdateAirControl(int32_t dt, CMainCharacter& hero) {
    if (hero.motion == nullptr) {
        return;
    }
    CMotionComponent& motion = *hero.motion;
    // 1 and 2.
    Vec3 v = motion.GetVelocity();
    // The vertical part counts too. A velocity of (6, 8, 0) has a squared length of exactly 100
    // and gets no drag.
    if (v.getLengthSQ() > kDragMinSpeedSq) {
        v.x = ApplyAirDrag(v.x, GetDragX(), dt);
        v.y = ApplyAirDrag(v.y, GetDragY(), dt);
        v.z = ApplyAirDrag(v.z, GetDragZ(), dt);
    }
    // 3.
    const float maxTurnDegPerSec = HeroSettingFloat("Jump", "FallingMaxRotDegPerSec");
    // 4. The pad's y grows upward; the facing rule below reads it as the
    // screen does (growing downward).
    Vec3 look;
    if (const IObjectCamera* camera = CGameObject::Services().camera) {
        look = camera->GetTarget() - camera->GetPosition();
    }
    // Flattened before it is scaled to length 1, so a steep camera does not weaken the direction.
    // A camera looking straight down leaves zero, and the pad is then ignored.
    look.z = 0.0f;
    look = AirUnit(look);
    Vec3 front;
    Vec3 side;
    float x = 0.0f;
    float y = 0.0f;
    const HeroMovePad pad = HeroMovePad::Read(hero);
    if (pad.Exists() && pad.touched && look.getLengthSQ() > kLookMinLengthSq) {
        x = pad.x;
        y = pad.y;
        // One axis is zeroed at a time because forward and sideways pushes have separate
        // accelerations. The sign of the pad goes into the direction here, which is why step 5
        // uses only its size.
        HeroMovePad axis = pad;
        axis.x = 0.0f;
        front = axis.WorldDirection(look, hero_state::kUp);
        axis.x = pad.x;
        axis.y = 0.0f;
        side = axis.WorldDirection(look, hero_state::kUp);
    }
    // 5.
    const float s = static_cast<float>(dt) / 1000.0f;
    // With 16 ms, an acceleration of 400 and the pad at half deflection, the push adds 0.016 × 400
    // × 0.5 = 3.2 along front.
    Vec3 n = v + front * (s * GetFrontAcceleration() * std::fabs(y)) +
             side * (s * GetStrafeAcceleration() * std::fabs(x));
    // 6.
    if (maxTurnDegPerSec >= 0.0f) {
        const quaternion q = RotateTowardsVector(v, n);
        const Vec3 axis(q.x, q.y, q.z);
        const float axisLength = axis.getLength();
        // Parallel velocities leave no usable axis, and acos is defined only from -1 to 1. In
        // either case the turn is not limited.
        if (axisLength > 1e-6f && q.w >= -1.0f && q.w <= 1.0f) {
            const float angle = 2.0f * std::acos(q.w) * kRadToDeg;
            const float allowed = s * maxTurnDegPerSec;
            // At 90 degrees per second a 16 ms step allows 1.44 degrees, so a wanted turn of 30 is
            // cut to 1.44.
            if (allowed < std::fabs(angle)) {
                const float turn = angle < 0.0f ? -allowed : allowed;
                const Vec3 turned = RotateAbout(AirUnit(v), axis / axisLength, turn / kRadToDeg);
                // Only the direction is held back; the speed gained from the push is kept.
                n = turned * n.getLength();
            }
        }
    }
    // 7. A velocity that is not a number would carry the hero off the map
    // and poison the physics body; the flight keeps its last velocity.
    if (!IsFiniteVec(n)) {
        vertix::logf(vertix::ELL_WARNING,
                     "[hero] air control refused a velocity that is not finite");
        return;
    }
    motion.SetVelocity(n);
    // 8.
    const Vec3 flat(n.x, n.y, 0.0f);
    const float h = flat.getLength();
    const float screenY = -y;
    // The lower bound also keeps the division by h valid. A slow hero with the pad pulled fully
    // down (y = -1, screenY = 1) keeps his facing, while above 500 he turns regardless of the pad.
    if (h > kFaceFastSpeed || (h > kFaceSlowSpeed && screenY < kFaceMaxScreenY)) {
        hero.SetOrientation(flat / h, hero_state::kUp, kFaceBlendMs);
    }
}

void CStateFall::Enter(IScriptHost& host, bool /*isNew*/) {
    if (CMainCharacter* hero = Hero(host)) {
        ApplyProfile(*this, *hero, front, strafe);
    }
}

void CStateFall::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    UpdateAirControl(dt, *hero);
    CMotionComponent& motion = *hero->motion;
    if (motion.fallSpeed > 0.0f && motion.GetSpeed() < kMinSpeed) {
        // A hero at rest has no direction of flight to scale, so his heading supplies one before
        // the speed is raised.
        if (std::fabs(motion.GetSpeed()) <= 1e-6f) {
            motion.SetDirection(hero->GetPlanarHeading());
        }
        motion.SetSpeed(kMinSpeed);
    }
}

void CStateLineJump::Enter(IScriptHost& host, bool /*isNew*/) {
    if (CMainCharacter* hero = Hero(host)) {
        ApplyProfile(*this, *hero, front, strafe);
    }
    // Reset even without a hero, since the state object can be entered again and would otherwise
    // not shoot.
    lineShot = 0;
    lineHeld = 0;
    elapsed = 0;
}

void CStateLineJump::Update(int32_t dt, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    elapsed += dt;
    if (hero == nullptr) {
        return;
    }
    // Shooting and releasing are branches of one test, so a single 400 ms step only shoots and the
    // release waits for the next update. lineShot stays set even if no line could be created, so
    // there is one attempt per visit.
    if (elapsed >= kShootMs && lineShot == 0) {
        lineShot = lineHeld = 1;
        const Vec3 heading = hero->GetPlanarHeading();
        CWebLine* line = CreateWebLine(0, 0);
        hero->rightHandLine = line;
        if (line != nullptr) {
            Vec3 start = hero->position;
            // The line starts at the hand when its scene node exists, otherwise at the hero's own
            // position.
            if (vertix::scene::ISceneNode* node = hero->RightHandNode().get()) {
                start = PlacedNodePosition(*node);
            }
            line->MoveTo(start);
            line->endPoint =
                start + Vec3(kLineReach * heading.x, kLineReach * heading.y, kLineRise);
        }
    } else if (lineShot != 0 && elapsed >= kReleaseMs && lineHeld != 0) {
        hero->SetHandLine(nullptr);
        lineHeld = 0;
    }
}

// Matters when the state is left between shooting and release: the line is let go here because no
// further Update will do it.
void CStateLineJump::Exit(IScriptHost& host, bool /*flag*/) {
    if (lineHeld == 0) {
        return;
    }
    lineHeld = 0;
    if (CMainCharacter* hero = Hero(host)) {
        hero->SetHandLine(nullptr);
    }
}
