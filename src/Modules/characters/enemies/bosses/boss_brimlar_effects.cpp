// The visible electricity around the electric boss: the ground current and
// its sound loop, the foot beams, the random arcs from its body to the
// ground and the two balls circling it. The boss's frame and graph actions
// switch and drive them.
#include "bosses/boss_brimlar.h"

#include <algorithm>
#include <cmath>

#include "game_random.h"
#include "states/hero_state.h"

namespace {

// Lower end of the rays that look for ground. It is an absolute z and not an offset, so a ray from
// any start above it runs straight down to the same depth.
constexpr float kFloorDepth = -50000.0f;
// Divisor for a foot beam's z scale: a foot 190 units from its ground point gives 190 / 380 = 0.5.
constexpr float kFootBeamLength = 380.0f;
// Factor from an arc's length to its node's y scale: 200 units give 1.0 and 600 give 3.0.
constexpr float kArcScale = 0.005f;
constexpr float kSparkLift = 20.0f;
constexpr float kOrbitStepDegrees = 2.0f;
constexpr float kBrimlarDegrees = 3.14159265358979f / 180.0f;
constexpr const char* kBodyDummy = "dummy_releaseElectric_body";
constexpr const char* kCurrentGround = "vfx_brimlar_current_ground.bdae";
constexpr const char* kCurrentRound = "brimlar_current_round";
constexpr const char* kLoopSounds[2] = {"ev_sfx_brimlar_sphere_loop_1_m",
                                        "ev_sfx_brimlar_sphere_loop_1_st"};
constexpr const char* kArcEffects[3] = {"vfx_brimlar_electric_shock01.bdae",
                                        "vfx_brimlar_electric_shock02.bdae",
                                        "vfx_brimlar_electric_shock03.bdae"};

// The callers take the exact zero vector from RayCast as "nothing hit", so the components are
// compared without a tolerance.
bool IsRayMiss(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Aims a beam-like node from `from` at `to`: the node's -y axis along the
// line, stretched by the distance.
void AimArcNode(vertix::scene::ISceneNode& node, const Vec3& from, const Vec3& to) {
    Vec3 along = to - from;
    const float distance = along.getLength();
    // With both points equal there is no direction and the division would be by zero. The node
    // then keeps its old rotation and only its y scale drops to 0.
    if (distance > 0.0f) {
        node.setRotation(RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), along / distance));
    }
    node.setScale(Vec3(1.0f, distance * kArcScale, 1.0f));
}

}  // namespace

void CBossBrimlar::SetGroundCurrent(bool on) {
    // A repeated call with the same value does nothing, so the effects and both sound loops are
    // started once per switch and do not pile up.
    if (groundCurrentOn == on) {
        return;
    }
    groundCurrentOn = on;
    if (on) {
        // The ground point is handed over as an offset from the boss. At a height of 120 above the
        // ground, the offset is (0, 0, -120).
        const Vec3 ground = position - Vec3(0.0f, 0.0f, GetHeightAboveGround(0.0f));
        AttachModelEffect(kCurrentGround, false, "", true, ground - position);
        // Recorded under the pool's own name so that it can be found by it.
        for (auto& [handle, entry] : modelEffects) {
            if (entry.effectName == kCurrentGround) {
                entry.nodeName = "ElectricityPool";
            }
        }
        AttachEffect(kCurrentRound, false, "", true, Vec3(0.0f, 0.0f, -300.0f));
        StartFootLights();
        for (const char* sound : kLoopSounds) {
            PlaySoundEvent(sound, sound, 1, "", 0.0f);
        }
        return;
    }
    RemoveModelEffect(kCurrentGround);
    // The absorb effects here and the concentrated light below are not started by the on branch,
    // yet switching the current off ends them too.
    RemoveModelEffect("vfx_brimlar_absorb_current.bdae");
    RemoveModelEffect("vfx_brimlar_absorb_current02.bdae");
    RemoveEffect(kCurrentRound);
    RemoveEffect("brimlar_concentrated_light");
    for (const char* sound : kLoopSounds) {
        StopSound(sound);
    }
    StopFootLights();
}

void CBossBrimlar::StartFootLights() {
    // Must come before the optics below, whose offsets are read from the end nodes this call
    // moves.
    PlaceFootBeams();
    PlayOnNode("vfx_brimlar_current_leg_01.bdae", footNodes[0]);
    PlayOnNode("vfx_brimlar_current_leg_02.bdae", footNodes[2]);
    for (const SceneNodeRef& end : {footNodes[1], footNodes[3]}) {
        if (end != nullptr) {
            AttachEffect("brimlar_current_brimlar_optics", false, "", false,
                         end->getPosition() - position);
        }
    }
    AttachEffect("brimlar_light_foot", true, "dummy_L_Foot", true, Vec3());
    AttachEffect("brimlar_light_foot", true, "dummy_R_Foot", true, Vec3());
}

void CBossBrimlar::StopFootLights() {
    RemoveModelEffect("vfx_brimlar_current_leg_01.bdae");
    RemoveModelEffect("vfx_brimlar_current_leg_02.bdae");
    RemoveEffect("brimlar_current_brimlar_optics");
    RemoveEffect("brimlar_light_foot");
}

void CBossBrimlar::PlaceFootBeams() {
    static const char* const kBones[2] = {"Bip001_L_Foot", "Bip001_R_Foot"};
    for (int32_t side = 0; side < 2; ++side) {
        // footNodes holds a start and an end for each foot: side 0 uses entries 0 and 1, side 1
        // uses 2 and 3. StartFootLights relies on the same layout.
        SceneNodeRef& start = footNodes[side * 2];
        SceneNodeRef& end = footNodes[side * 2 + 1];
        bool found = false;
        const Vec3 bone = ModelNodePosition(kBones[side], &found);
        const Vec3 ground = RayCast(bone, Vec3(bone.x, bone.y, kFloorDepth), -1, -1, nullptr);
        // Without the bone or a ground hit the pair stays where it was. The ray has been cast by
        // then, but its result is dropped if the bone was not found.
        if (!found || IsRayMiss(ground)) {
            continue;
        }
        if (start != nullptr) {
            start->setPosition(ground);
            start->setRotation(
                RotateTowardsVector(Vec3(1.0f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f)));
            start->setScale(Vec3(1.0f, 1.0f, bone.getDistanceFrom(ground) / kFootBeamLength));
        }
        if (end != nullptr) {
            end->setPosition(ground);
        }
    }
}

// Switches between a hidden and a shown period, both measured by arcTimer, which restarts at each
// change. While shown, the arcs are aimed anew on each call from the moving body to end points
// that stay fixed. While hidden, a roll decides when the next set appears.
void CBossBrimlar::UpdateBodyArcs(int32_t dt) {
    arcTimer += dt;
    bool hasBody = false;
    const Vec3 body = ModelNodePosition(kBodyDummy, &hasBody);
    if (arcsShown) {
        if (arcTimer > arcDuration) {
            arcTimer = 0;
            arcsShown = false;
            for (const std::string& effect : arcEffectNames) {
                RemoveModelEffect(effect);
            }
            arcEndPoints.clear();
            arcEffectNames.clear();
            return;
        }
        for (size_t i = 0; i < arcEndPoints.size() && i < arcNodes.size(); ++i) {
            if (arcNodes[i] != nullptr) {
                AimArcNode(*arcNodes[i], body, arcEndPoints[i]);
            }
        }
        return;
    }
    // While bindTimer runs no new arcs start, but arcTimer has already grown, so a roll can follow
    // as soon as the bind ends. Arcs already shown are handled above and run on.
    if (arcTimer < arcMinTime || bindTimer > 0) {
        return;
    }
    const int32_t r = GameRand();
    // With arcAppearRate at 30, a remainder of 30 passes and 31 waits for the next call. Once
    // arcTimer reaches arcMaxTime the roll no longer matters and the arcs appear.
    if (r % 100 > arcAppearRate && arcTimer < arcMaxTime) {
        return;
    }
    // Counts as a shown period without arcs, so the next try waits for arcDuration and then
    // arcMinTime. It also keeps a zero arcMaxCount away from the modulo below.
    if (!hasBody || arcMaxCount < 1) {
        arcsShown = true;
        arcTimer = 0;
        return;
    }
    const int32_t extra = GameRand() % arcMaxCount;
    const float base = static_cast<float>(GameRand() % 360);
    // The loop makes extra + 1 arcs but the circle is cut into extra + 2 parts. With extra at 2
    // the step is 90 degrees, and the three arcs stand at base, base + 90 and base + 180.
    const float step = 360.0f / static_cast<float>(extra + 2);
    const int32_t reach = 8 * battleRange / 10;
    for (int32_t i = 0; i <= extra; ++i) {
        // The shown arcs take the nodes in order, so that a missed arc
        // leaves no gap between the end points and the nodes they aim.
        const size_t slot = arcEndPoints.size();
        vertix::scene::ISceneNode* node = slot < arcNodes.size() ? arcNodes[slot].get() : nullptr;
        if (node == nullptr) {
            break;
        }
        node->setPosition(body);
        const std::string effect = kArcEffects[GameRand() % 3];
        PlayOnNode(effect, arcNodes[slot]);
        int32_t radius = reach >= 1 ? GameRand() % reach : 0;
        // For a battleRange of 1000, reach is 800 and the roll gives 0 to 799. Anything under 500
        // is raised to 500, so no arc aims closer than half the range.
        radius = std::max(radius, battleRange / 2);
        const float angle = (base + static_cast<float>(i) * step) * kBrimlarDegrees;
        const Vec3 end =
            body + Vec3(std::cos(angle), std::sin(angle), 0.0f) * static_cast<float>(radius);
        Vec3 hit = RayCast(body, end, -1, -1, nullptr);
        // The first ray is level and finds something standing between the body and the end. If the
        // way is clear, a second ray drops from the end to find the ground below it.
        if (IsRayMiss(hit)) {
            hit = RayCast(end, Vec3(end.x, end.y, kFloorDepth), -1, -1, nullptr);
        }
        if (IsRayMiss(hit)) {
            RemoveModelEffect(effect);
            continue;
        }
        AttachEffect("brimlar_electric_shock_spark", false, "", false,
                     hit + Vec3(0.0f, 0.0f, kSparkLift) - position);
        AimArcNode(*node, body, hit);
        // The end points and effect names must grow together: the number of end points picks the
        // next node, and the names are what gets removed when the period ends.
        arcEndPoints.push_back(hit);
        arcEffectNames.push_back(effect);
    }
    arcsShown = true;
    arcTimer = 0;
}

// The turn is a fixed 2 degrees per call and takes no elapsed time, so 180 calls make a full
// circle and the speed follows the call rate.
void CBossBrimlar::OrbitElectricBalls() {
    static const float kCos = std::cos(kOrbitStepDegrees * kBrimlarDegrees);
    static const float kSin = std::sin(kOrbitStepDegrees * kBrimlarDegrees);
    const float height = NodeCentre("Bip001_Footsteps").z + ballFloatHeight * up.z;
    for (const SceneNodeRef& node : orbitBallNodes) {
        if (node == nullptr) {
            continue;
        }
        // The offset is read back from the node, so its present distance to the boss serves as the
        // radius. A ball at offset (100, 0) moves to about (99.9, 3.5).
        const Vec3 at = node->getPosition();
        const float dx = at.x - position.x;
        const float dy = at.y - position.y;
        node->setPosition(
            Vec3(position.x + dx * kCos - dy * kSin, position.y + dx * kSin + dy * kCos, height));
    }
}
