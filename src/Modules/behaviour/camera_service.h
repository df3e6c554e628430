// The player camera as behaviour graphs drive it: modes, focus and framing,
// shakes, fixed shots, view holds, field of view and camera animations. The
// camera subsystem implements it; every operation defaults to nothing, so a
// game without a camera (or a test double that records only some calls)
// leaves the graphs running. Times are milliseconds, distances world units.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/vector3d.h"

// What FocusOnTarget frames and how.
struct CameraFocusRequest {
    int32_t targetId = -1;
    int32_t timeMs = 0;
    bool keepPlayer = false;
    int32_t mode = 0;
    bool flag2 = false;
    float distance = 0.0f;
    float angle = 0.0f;
    float height = 0.0f;
    float turn = 0.0f;
    float blend = 0.0f;
};

class IGameCamera {
public:
    // A shake of -1 takes these.
    static constexpr int32_t kDefaultShakeMs = 700;
    static constexpr int32_t kDefaultShakeStrength = 1000;
    static constexpr int32_t kDefaultShakeSecondStrength = 20;

    virtual ~IGameCamera() = default;

    // The current mode is the camera's default mode.
    virtual bool IsDefaultMode() const { return true; }
    // In the default mode and its transition has settled.
    virtual bool IsDefaultModeSettled() const { return true; }
    // The controller's wall-idle flag: the hero settles on a wall.
    virtual void SetWallIdle(bool /*on*/) {}
    virtual bool IsWallIdle() const { return false; }
    // Clears focus and shake and re-binds to the current player camera node.
    virtual void Reset() {}
    // Blends the dialogue framing back to the camera settings over the time.
    virtual void EndDialogFraming(bool /*flag*/, int32_t /*timeMs*/) {}
    // The camera animation controller's hold flag; clearing it re-applies
    // the current camera animation.
    virtual void SetAnimationHold(bool /*hold*/) {}
    // -1 in any value selects its default above.
    virtual void Shake(int32_t /*durationMs*/, int32_t /*strength*/, int32_t /*secondStrength*/,
                       bool /*flag*/) {}
    virtual void StopShake() {}
    virtual void FocusOnTarget(const CameraFocusRequest& /*request*/) {}
    virtual void ClearFocus() {}
    // Turns toward a world direction.
    virtual void FocusOnPoint(const vertix::core::vector3df& /*direction*/, bool /*flag*/,
                              float /*angle*/) {}
    // FocusOnPoint along the hero's horizontal heading.
    virtual void FocusAhead(float /*angle*/) {}
    // 500 units to the hero's side, 300 up, looking back and 200 down.
    virtual void SetSideShot(int32_t /*objectId*/) {}
    // Time above 0 is stored, 0 takes the settings' time, -1 keeps it.
    virtual void RebindPlayerCamera(int32_t /*timeMs*/) {}
    virtual void SetFixedShot(int32_t /*objectId*/, const vertix::core::vector3df& /*from*/,
                              const vertix::core::vector3df& /*to*/, float /*first*/,
                              float /*second*/, int32_t /*timeMs*/) {}
    virtual void LookAtPoint(const vertix::core::vector3df& /*point*/, float /*first*/,
                             float /*second*/, int32_t /*value*/) {}
    virtual void LookAtObject(int32_t /*objectId*/, float /*first*/, float /*second*/,
                              int32_t /*value*/) {}
    virtual void SetViewDirection(const vertix::core::vector3df& /*direction*/, int32_t /*mode*/,
                                  int32_t /*timeMs*/) {}
    virtual void ReleaseViewDirection() {}
    virtual void ResetViewDirection(int32_t /*timeMs*/) {}
    // Chase framing on or off; -1 for no object.
    virtual void SetChaseTarget(bool /*on*/, int32_t /*objectId*/) {}
    virtual void BlendFov(float /*value*/, int32_t /*timeMs*/) {}
    // Back to the stored field of view when one was stored.
    virtual void RestoreFov(int32_t /*timeMs*/) {}
    // The preset the camera's update applies in combat; empty for none.
    virtual void SetPresetName(const std::string& /*name*/) {}
    virtual void BlendViewValue(float /*value*/, int32_t /*timeMs*/) {}
    // Plays a named camera animation bound to the object (the hero for -1).
    virtual void PlayAnimation(const std::string& /*name*/, int32_t /*targetId*/, float /*blend*/) {
    }
    // Sets up the controller's mode objects.
    virtual void SetupModes() {}
    // The fight framing seen from a point (the zero point: the camera's own
    // choice), blended in.
    // A boss frames the fight while it sets itself here every frame; a
    // different object taking over restarts the framing.
    virtual void FrameBoss(int32_t /*objectId*/) {}
    // Clears the boss framing when that boss holds it.
    virtual void ClearBossFraming(int32_t /*objectId*/) {}
    virtual void FrameCombatFrom(const vertix::core::vector3df& /*point*/, bool /*flag*/,
                                 float /*blend*/) {}
    // A quest conversation's framing of an object at `position`: the shot
    // beside the hero, `height` above him and `distance` from the object.
    virtual void FrameObject(int32_t /*objectId*/, const vertix::core::vector3df& /*position*/,
                             int32_t /*shot*/, float /*height*/, float /*distance*/) {}
    // Set while a quest dialogue holds the camera without framing it.
    virtual void SetDialogueFlag(bool /*on*/) {}
    virtual bool DialogueFlag() const { return false; }
};
