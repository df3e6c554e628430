// Camera animations: scene files whose animated camera films finishing moves
// and scripted moments. The manager (CCameraSettings) loads the list
// "CameraAnimList.xml", plays an entry by key and puts the animation
// controller on its camera stack; the controller places the animated camera
// in the frame of the object the animation belongs to. The animation runs on
// that object's scaled frame time through a clock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camera_mode_stack.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node_animator.h"

namespace vertix::scene {
class ISceneNode;
}

// The time source of one animation: the frame time of its owner object when
// that object lives, else the engine's frame time.
class CCameraAnimClock {
public:
    virtual ~CCameraAnimClock() = default;
    // Always true; the time then drives the wrapped animator.
    virtual bool Update(float frameTime);
    virtual float GetTime() const { return time; }

    float time = 0.0f;
    int32_t ownerId = -1;
};

// Runs a scene's animator on a clock's time in place of the engine's.
class CClockedAnimator : public vertix::scene::ISceneNodeAnimator {
public:
    CClockedAnimator(vertix::scene::ISceneNodeAnimator* inner,
                     std::shared_ptr<CCameraAnimClock> clock);

    void applyAnimation(vertix::scene::ISceneNode* node, float timeMs) override;
    vertix::Ref<vertix::scene::ISceneNodeAnimator> clone() override { return {}; }
    vertix::Ref<vertix::scene::IPlaybackController> getController() const override;

    vertix::scene::ISceneNodeAnimator* Inner() const { return mInner.get(); }
    CCameraAnimClock& Clock() const { return *mClock; }

private:
    vertix::Ref<vertix::scene::ISceneNodeAnimator> mInner;
    std::shared_ptr<CCameraAnimClock> mClock;
};

// The camera controller of a playing animation: the followed camera node's
// pose, turned into the object's frame (rotation, then origin) after the
// entry's anchor is added.
class CCameraAnimController : public ICameraMode {
public:
    void Update(SCameraState& state, int32_t depth, int32_t deltaMs) override;
    void OnLeave() override;
    void GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                 float up[3]) override;

    void SetFollowedNode(vertix::scene::ISceneNode* node);
    vertix::scene::ISceneNode* FollowedNode() const { return mNode.get(); }

    vertix::core::quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    vertix::core::vector3df origin;
    vertix::core::vector3df anchor;
    vertix::core::vector3df upVector{0.0f, 0.0f, 1.0f};
    vertix::core::vector3df forwardVector{0.0f, 1.0f, 0.0f};

private:
    vertix::Ref<vertix::scene::ISceneNode> mNode;
};

// One element of the list.
struct SCameraAnimEntry {
    vertix::Ref<vertix::scene::ISceneNode> sceneRoot;
    vertix::Ref<CClockedAnimator> animator;
    bool needConvert = false;
    vertix::core::vector3df anchor;
    // The newest play of this entry: the one its end callback reports.
    int32_t playId = -1;
};

// A key names one camera node of one entry.
struct SCameraAnimKey {
    std::string key;
    int32_t entryIndex = -1;
    int32_t cameraIndex = -1;
};

// The reading of an anchor attribute: a decimal number (also "nan" and
// "infinity" in either case); any other text is logged as "Exception" and
// reads 0.
float ParseCameraAnimAnchor(const char* text);
