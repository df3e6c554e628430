// The hero's feedback of speed: the speed-line node and the dive's motion
// blur, then the travel statistics the trophies follow. Neither changes how
// the hero moves.
#include <cmath>

#include "geometry_helpers.h"
#include "graph_instance.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "states/hero_state.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int32_t kSpeedSwingType = 19;
constexpr int32_t kGrappleFlightType = 23;
constexpr int32_t kCatapultLaunchType = 38;
constexpr int32_t kFallType = 32;
constexpr int32_t kSpeedPreSwingType = 17;
constexpr int32_t kSwingOutType = 20;
constexpr int32_t kStraightUpType = 21;
constexpr float kFastFlightSpeed = 2000.0f;
// The strength the blur is left at when the dive ends.
constexpr float kBlurOffStrength = 0.01f;
// A fall state older than this no longer belongs to the swing chain.
constexpr int32_t kSwingChainFallMs = 9999;

// The kind is chosen afresh on each call; what carries over between frames is runFastNodeAttached
// and the compose's own blur state.
enum class SpeedLines { kNone, kPlain, kDive };

void ReportTrophy(int32_t id, int32_t value) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        // A current amount, not an increment.
        menus->AddTrophyProgress(id, value, false);
    }
}

// Height is left out, so a move straight up measures 0, and one by 30 in x and 40 in y measures
// 50.
float PlanarDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Asking first lets the two branches without a dive call this on every frame while the blur is
// switched off just once.
void MotionBlurOff(CScreenCompose* compose) {
    if (compose != nullptr && compose->IsMotionBlurOn()) {
        compose->EnableMotionBlur(false, kBlurOffStrength);
    }
}

}  // namespace

void CMainCharacter::UpdateSpeedEffects() {
    vertix::scene::ISceneNode* root = sceneNode.get();
    // 1. The effect binds to the node once, while the node hangs in the
    // model; afterwards it shows only while the node is in the scene.
    if (runFastNode == nullptr) {
        runFastNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(0));
        // AttachEffect below is given this same name, so the two strings must stay equal.
        runFastNode->setName("runfastbind");
        if (root != nullptr) {
            root->addChildNow(runFastNode.get());
            AttachEffect("vfx_runfast.bdae", true, "runfastbind", false, Vec3());
            // Takes the node out again to match runFastNodeAttached being false; runFastNode still
            // refers to it, so attach() can hang it back later.
            root->removeChild(runFastNode.get(), true);
        }
    }
    // 2.
    const int32_t type = CurrentLeafType();
    const float speed = motion != nullptr ? motion->GetSpeed() : 0.0f;
    SpeedLines lines = SpeedLines::kNone;
    if (type == kSpeedSwingType) {
        if (speed > HeroSettingFloat("Swing", "SwingSpeedLineShowSpeed")) {
            lines = SpeedLines::kPlain;
        }
    } else if (type == kGrappleFlightType || type == kCatapultLaunchType) {
        if (speed > kFastFlightSpeed) {
            lines = SpeedLines::kPlain;
        }
    } else if (type == kFallType && motion != nullptr) {
        // A fall shows lines only in the dive clip and once its speed has reached the cap; slower
        // dives and other falls take the kNone path.
        if (GetCurrentAnimationName() == "swing_dive" &&
            motion->fallSpeed >= motion->fallSpeedMax) {
            lines = SpeedLines::kDive;
        }
    }
    CScreenCompose* compose = Services().compose;
    // The flag keeps a second frame from adding the node twice. Without a root the flag stays
    // false, so the next frame tries again.
    const auto attach = [this, root]() {
        // 6.
        if (!runFastNodeAttached && root != nullptr) {
            runFastNodeAttached = true;
            root->addChildNow(runFastNode.get());
        }
    };
    if (lines == SpeedLines::kNone) {
        // 5.
        if (runFastNodeAttached) {
            runFastNodeAttached = false;
            if (root != nullptr) {
                root->removeChild(runFastNode.get(), true);
            }
        }
        MotionBlurOff(compose);
        return;
    }
    if (lines == SpeedLines::kPlain) {
        // 3.
        runFastNode->setRotation(vertix::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        attach();
        MotionBlurOff(compose);
        return;
    }
    // 4. Dive lines point along the dive, tilted toward the heading.
    const float strength = HeroSettingFloat("Jump", "DiveMotionBlurIntesity");
    // The direction runs from homePosition to position. If the two coincide, d stays zero and the
    // heading alone sets the tilt. With d = (0, 0, -1) and heading (1, 0, 0), f is (0.3, 0, -1),
    // about (0.29, 0, -0.96) once normalised.
    Vec3 d = position - homePosition;
    if (d.getLengthSQ() > 0.0f) {
        d.normalize();
    }
    const Vec3 heading = GetPlanarHeading();
    Vec3 f = d + heading * 0.3f;
    if (f.getLengthSQ() > 0.0f) {
        f.normalize();
    }
    // A zero direction cannot be turned into axes, so in that case the node keeps the matrix it
    // had.
    if (std::fabs(f.x) > 1e-6f || std::fabs(f.y) > 1e-6f || std::fabs(f.z) > 1e-6f) {
        float forwardAxis[3] = {f.x, f.y, f.z};
        float upAxis[3] = {heading.x, heading.y, heading.z};
        float rightAxis[3] = {0.0f, 0.0f, 0.0f};
        OrthonormalizeFacing(forwardAxis, upAxis, rightAxis);
        vertix::core::matrix4 m;
        const float axes[3][3] = {{-rightAxis[0], -rightAxis[1], -rightAxis[2]},
                                  {-forwardAxis[0], -forwardAxis[1], -forwardAxis[2]},
                                  {upAxis[0], upAxis[1], upAxis[2]}};
        for (int32_t axis = 0; axis < 3; ++axis) {
            for (int32_t c = 0; c < 3; ++c) {
                // Axes fill the first three elements of each group of four: axis 1, c 2 writes
                // m[6]. The translation is set afterwards.
                m[axis * 4 + c] = axes[axis][c];
            }
        }
        m.setTranslation(root != nullptr ? root->getAbsoluteMatrix().getTranslation() : position);
        runFastNode->setAbsoluteMatrix(m);
    }
    attach();
    if (compose != nullptr) {
        // Enabling depends on the compose being in its normal mode, but the strength is refreshed
        // on each dive frame so that a changed setting takes effect.
        if (compose->IsNormalCompose()) {
            compose->EnableMotionBlur(true, strength);
        }
        compose->SetMotionBlurStrength(strength);
    }
}

// dt is added to the millisecond counters. Trophies get whole units, hundreds of distance or
// thousands of milliseconds, and a part below one unit is not reported.
void CMainCharacter::UpdateTravelStats(int32_t dt) {
    // 1.
    if (graph == nullptr || graph->GetCurrentLeafState() == nullptr || pendingMode != 0) {
        // The running measurements are dropped together, so nothing measured before the break is
        // joined to what comes after it.
        jumpStarted = false;
        swingStatTimeMs = 0;
        freeSwingTimeMs = 0;
        jumpStartPos = Vec3();
        fallStatTimeMs = 0;
        fallStartZ = 0.0f;
        wallStatDistance = 0.0f;
        wallStatTracking = false;
        return;
    }
    // 2. Each frame adds the way it went on the wall since the last one;
    // measuring from the home position again every frame would add the
    // whole way up to here each time.
    if (wallMoveMode != 0) {
        wallTimeMs += dt;
        // The first frame on a wall just stores the position. Distances along the wall of 0, 40
        // and 110 then add 40 and 70.
        if (wallStatTracking) {
            wallStatDistance += (position - wallStatLastPos).getLength();
        }
        wallStatLastPos = position;
        wallStatTracking = true;
        const int32_t onWall = TruncateToInt32(wallStatDistance);
        if (onWall >= 100) {
            ReportTrophy(5, onWall / 100);
        }
    } else {
        if (wallTimeMs > 0) {
            wallTimeMs = 0;
        }
        wallStatDistance = 0.0f;
        wallStatTracking = false;
    }
    // 3.
    const bool falling = motion != nullptr && motion->GetGravityDirection().z < -0.7f &&
                         motion->fallSpeed > 1.0f && motion->fallTimeMs >= 101;
    if (falling) {
        // Zero marks the first counted frame, so this test has to come before dt is added.
        if (fallStatTimeMs == 0) {
            fallStartZ = position.z;
        }
        fallStatTimeMs += dt;
    } else {
        // The drop is reported on the first frame after the fall: from z 1250 to 380 is 870,
        // reported as 8. Clearing the time below stops later frames from reporting it again.
        const int32_t fallen = TruncateToInt32(fallStartZ - position.z);
        if (fallStatTimeMs > 0 && fallen >= 100) {
            ReportTrophy(4, fallen / 100);
        }
        fallStatTimeMs = 0;
        fallStartZ = position.z;
    }
    // 4.
    const int32_t type = CurrentLeafType();
    const std::string clip = GetCurrentAnimationName();
    bool chain = true;
    if (type == kSpeedSwingType) {
        if (clip != "swing_idle") {
            swingStatTimeMs += dt;
        }
    } else if (type == kSpeedPreSwingType || type == kSwingOutType) {
        // These states extend a swing time that is already running but do not start one; the start
        // comes from the speed swing above.
        if (swingStatTimeMs > 0) {
            swingStatTimeMs += dt;
        }
        if (freeSwingTimeMs > 0 && motion != nullptr && (motion->ground.hit || motion->side.hit)) {
            freeSwingTimeMs = 0;
        }
    } else if (swingStatTimeMs > 0 && graph->GetLeafStateTime() <= kSwingChainFallMs &&
               type == kFallType && clip.rfind("swing_", 0) == 0) {
        swingStatTimeMs += dt;
    } else {
        // Any other state, a fall that is too old or a fall in a clip without the "swing_" prefix
        // breaks the chain.
        swingStatTimeMs = 0;
        freeSwingTimeMs = 0;
        chain = false;
    }
    // 5.
    if (chain) {
        if (swingStatTimeMs >= 1000) {
            ReportTrophy(0, swingStatTimeMs / 1000);
        }
        if (freeSwingTimeMs >= 1000) {
            ReportTrophy(1, freeSwingTimeMs / 1000);
        }
    }
    // 6.
    if (jumpStarted) {
        // RecordJumpStart sets jumpStarted when a swing starts. Distance is measured from that
        // place while the hero stays in these five states; the first other state ends the jump.
        if (type == kFallType || type == kSpeedPreSwingType || type == kSpeedSwingType ||
            type == kSwingOutType || type == kStraightUpType) {
            const int32_t across = TruncateToInt32(PlanarDistance(position, jumpStartPos));
            if (across >= 100) {
                ReportTrophy(2, across / 100);
            }
            // Height is the hero's z itself, not the rise since the jump began: z 450 reports 4.
            const int32_t height = TruncateToInt32(position.z);
            if (height >= 100) {
                ReportTrophy(3, height / 100);
            }
        } else {
            jumpStarted = false;
        }
    }
}
