// The interface of everything that changes a scene node over time: the
// animation system's players and blenders and the game's own animators. A
// node keeps a list of animators and calls them once per frame; a camera
// offers them its input events; a scene manager can run an animator once
// without a node. Owned by counted references (one per node list entry); the
// animator holds no reference to its node.
#pragma once

#include <cstdint>

#include "vertix/core/type_registry.h"
#include "vertix/core/vector4d.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/playback_controller.h"

namespace kqf {
struct CoreEvent;
}

namespace vertix::scene {

class ISceneNode;

class ISceneNodeAnimator : public io::IAttributeExchangingObject,
                           public core::IDynamicCastable,
                           public virtual IRefCounted {
public:
    // Advances the animation by the elapsed milliseconds and applies it to
    // the node (null for animators the scene manager runs once).
    virtual void applyAnimation(ISceneNode* node, float timeMs) = 0;
    virtual int32_t getReserved6() const { return 0; }
    // The scene's absolute time, in the absolute-time animation mode.
    virtual void onAbsoluteTime(float timeMs) { (void)timeMs; }
    virtual int32_t getReserved8() const { return 0; }
    // A copy for a cloned node; null when the animator cannot be copied.
    virtual Ref<ISceneNodeAnimator> clone() = 0;
    // Whether the camera offers input events to onEvent.
    virtual bool acceptsEvents() const { return false; }
    // True when the event was handled.
    virtual bool onEvent(const kqf::CoreEvent& event) {
        (void)event;
        return false;
    }
    // Called when the animator is added to a node, before it is listed.
    virtual void onAttach(ISceneNode* node) { (void)node; }
    // Called when the animator is removed from a node, before it is unlisted.
    virtual void onDetach(ISceneNode* node) { (void)node; }

    // Clip selection goes to the controller, which must have been set.
    virtual void setClip(int32_t index);
    virtual int32_t setClipByName(const char* name);
    virtual int32_t findClip(const char* name);
    virtual void setController(IPlaybackController* controller);
    virtual Ref<IPlaybackController> getController() const { return controller_; }

    virtual core::vector4d<float> getReserved19() const { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    virtual int32_t getReserved20() const { return 0; }
    virtual int32_t getReserved21() const { return 0; }

protected:
    ISceneNodeAnimator() = default;
    ~ISceneNodeAnimator() override = default;

private:
    Ref<IPlaybackController> controller_;
};

}  // namespace vertix::scene
