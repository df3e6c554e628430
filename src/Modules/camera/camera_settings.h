// The game's camera manager: the world's camera stack with the camera
// settings tables. "CameraSettings.xml" is read twice: once as the base
// table and once as a working table in which six groups get a narrower field
// of view and a camera pulled back, for devices whose profile asks for it.
// The reduction is always computed; the device profile only decides which of
// the two tables the camera reads. One instance exists at a time, reached
// through GetInstance; the game owns it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera_animations.h"
#include "camera_mode_stack.h"
#include "fixed_string128.h"
#include "param_group_set.h"
#include "vertix/core/vector3d.h"

namespace vertix::io {
class CFileSystem;
}

namespace vertix::video {
class IVideoDriver;
}

class CGameObject;

class CCameraSettings : public CCameraModeStack {
public:
    static constexpr float kNearPlane = 10.0f;
    static constexpr float kFarPlane = 500000.0f;
    // The groups the reduction changes, in the order it processes them; the
    // last one uses the air factor.
    static constexpr const char* kReducedGroups[6] = {"Default",    "Climbing", "CombatGround",
                                                      "Intro_open", "Falling",  "InTheAir"};

    // Sets the clip planes and reads the device profile's four reduction
    // keys. Files are opened through `fileSystem` (may be null: nothing loads).
    CCameraSettings(vertix::scene::CSceneManager* sceneManager,
                    vertix::io::CFileSystem* fileSystem);
    ~CCameraSettings() override;

    static CCameraSettings* GetInstance();

    // Loads the file into the base table, again into the working table, then
    // applies the reduction. A missing file leaves both tables empty.
    void LoadCameraSettings(const char* fileName);
    void ApplyFovReduction();
    // Makes the group current in both tables and returns the base group;
    // null, with nothing changed, when the base table lacks it.
    const CParamBlock* SelectMode(const char* groupName);
    // The group the camera reads: the working one when the reduction is on.
    const CParamBlock* GetModeParams() const;
    // Name of the current base group; empty before any selection.
    const std::string& CurrentModeName() const { return mCurrentName; }
    // The group's 3-vector under the key, or the shared zero vector (with
    // `found` false) when the group or key is absent or holds another kind.
    // Returned by value: the group's payloads are packed without alignment.
    static vertix::core::vector3df GetVector(const CParamBlock* group, const FixedString128& key,
                                             bool* found = nullptr);
    // A float of the group, or `fallback` when the group or key is absent.
    static float GetFloat(const CParamBlock* group, const FixedString128& key, float fallback);

    // The per-frame step: runs the controller stack.
    void Update(int32_t frameMs);

    CParamGroupSet& BaseTable() { return mBaseTable; }
    CParamGroupSet& WorkingTable() { return mWorkingTable; }

    // --- Camera animations (finishing moves, scripted shots) ---
    // Reads "CameraAnimList.xml"; a missing or broken list leaves none.
    void LoadAnimationList();
    // Builds the file's scene and lists its camera nodes under their keys.
    // A file that cannot be built (or has no timeline) adds nothing.
    void AddAnimation(const std::string& file, bool needConvert,
                      const vertix::core::vector3df& anchor);
    // Plays the animation of `key` for `object` (null: the player); an
    // unknown key or a running cut-scene plays nothing. `blend` is unused.
    // `anchorShift` is added to the entry's anchor for this play.
    void PlayAnimation(const std::string& key, CGameObject* object, float blend,
                       const vertix::core::vector3df& anchorShift = vertix::core::vector3df());
    void SetHoldAnimationCamera(bool hold);
    void StopAllAnimations();
    void OnAnimationEvent(const std::string& name);
    void OnAnimationEnd(int32_t playId);
    // The animations' scenes are built with this driver (the scene
    // manager's when null).
    void SetAnimationDriver(vertix::video::IVideoDriver* driver) { mAnimDriver = driver; }
    CCameraAnimController* AnimationController() const { return mAnimController.get(); }
    const std::vector<SCameraAnimEntry>& AnimationEntries() const { return mAnimEntries; }
    const std::vector<SCameraAnimKey>& AnimationKeys() const { return mAnimKeys; }
    const std::map<int32_t, int32_t>& AnimationPlays() const { return mAnimPlays; }
    const std::vector<int32_t>& RetiredAnimations() const { return mAnimRetired; }
    bool HoldAnimationCamera() const { return mHoldAnimationCamera; }
    // The camera node the animation of `key` films through; null when unknown.
    vertix::scene::ISceneNode* AnimationCameraNode(const std::string& key) const;
    // Told when the last play ends with "need_convert" set, with the scene's
    // active camera, so the player camera can continue from that view.
    void (*onAnimationConvert)(vertix::scene::ICameraSceneNode* camera) = nullptr;

    bool enableFovReduction = false;
    float fovReductionFactorGround = 1.0f;
    float fovReductionFactorAir = 1.0f;
    float fovReductionMoveBackAmount = 80.0f;

private:
    vertix::io::CFileSystem* mFileSystem;
    CParamGroupSet mBaseTable;
    const CParamBlock* mBaseCurrent = nullptr;
    CParamGroupSet mWorkingTable;
    const CParamBlock* mWorkingCurrent = nullptr;
    std::string mCurrentName;

    // --- Camera animations ---
    void DetachRetiredAnimations();
    void ReleaseAnimations();
    vertix::scene::CSceneManager* mAnimSceneManager;
    vertix::video::IVideoDriver* mAnimDriver = nullptr;
    std::unique_ptr<CCameraAnimController> mAnimController;
    std::vector<vertix::Ref<vertix::scene::ISceneNode>> mAnimCameraNodes;
    std::map<int32_t, int32_t> mAnimPlays;
    std::vector<SCameraAnimEntry> mAnimEntries;
    std::vector<SCameraAnimKey> mAnimKeys;
    std::vector<int32_t> mAnimRetired;
    bool mHoldAnimationCamera = false;
};

// The angle in degrees that turns `from` onto `to` about the unit `axis`,
// both first projected onto the plane across the axis: 0 when they coincide,
// 180 when opposite, positive for a right-handed turn.
float SignedAngleAboutAxis(const vertix::core::vector3df& axis, const vertix::core::vector3df& from,
                           const vertix::core::vector3df& to);

// Appends the pieces of `text` between occurrences of `separator` (empty
// pieces and the piece after the last one included) and returns the number
// of pieces in `out`.
int32_t SplitStringAtChar(const std::string& text, std::vector<std::string>& out, char separator);
