// The runtime's own extension package "kquic.extensions": Model3D, a
// display-object container that shows a model of the engine in a private 3D
// scene drawn between the movie's 2D drawing, with animation tracks that
// cross-fade between two animator players; ParticleSystem, the same object
// whose unload does nothing; and the Model3DEvent its timelines send.
//
// A Model3D owns (counted) its scene manager, camera, model node, animation
// set, animator set, lights and tracks. Models attached below one another
// link each other only weakly. Main thread only.
#pragma once

#include <cstdint>

#include "ui/display/display_object_container.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class CSceneManager;
class ISceneNode;
class ICameraSceneNode;
class CLightSceneNode;
class IPlaybackController;
}  // namespace vertix::scene
namespace vertix::collada {
class CAnimationSet;
class CSceneNodeAnimator;
class CSceneNodeAnimatorSet;
}  // namespace vertix::collada

namespace swf {

class Model3D;

// One numbered track of a model: two players (A at animator-set slot
// 2 x index, B at 2 x index + 1) of which the active one carries the track's
// weight while the idle one waits for the next animation.
class AnimationTrack : public RefCounted {
public:
    ~AnimationTrack() override;

    WeakPtr<Model3D> owner;
    int32_t index = 0;
    vertix::Ref<vertix::collada::CSceneNodeAnimator> players[2];
    int32_t activeSlot = 0;
    int32_t idleSlot = 1;
    uint8_t blending = 0;
    float elapsed = 0;
    float transitionTime = 0.001f;
    float weight = 1.0f;

    // The player at an animator-set slot of this track.
    vertix::collada::CSceneNodeAnimator* playerAt(int32_t slot) const {
        return players[slot == 2 * index ? 0 : 1].get();
    }
};

class Model3D : public DisplayObjectContainer {
public:
    static constexpr int32_t kClassId = 67;
    // The track count "animatorCount" may ask for: tracks are two players
    // each, and a script's number must not make millions of them.
    static constexpr int32_t kMaxTracks = 1024;
    // Models attached to models (addChildNode) nest no deeper than this:
    // each hangs its scene under its parent's, and the scene's walks
    // (animating, culling, drawing) recurse once per node level, on the
    // update thread in update mode 3, over a model's own tree of up to 64.
    static constexpr int32_t kMaxNesting = 8;

    explicit Model3D(PlayerContext* context);
    ~Model3D() override;

    bool is(int32_t classId) const override {
        return classId == kClassId || DisplayObjectContainer::is(classId);
    }
    // "scale" and "animatorCount" act and are not stored; the rest as for
    // any container.
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    void advance(float seconds) override;
    void display() override;
    void releaseReferences() override;

    // The path as given; the animation list is null or an Array.
    virtual void load(const SwfString& path, ASObject* animations);
    virtual void unload();

    void addChildNode(Model3D* child);
    void removeChildNode(Model3D* child);
    // Adds a track of two players over the animation set; nothing without
    // an animator set (or past kMaxTracks).
    void addTrack();
    // Light number -> its node; null outside the list.
    vertix::scene::CLightSceneNode* lightAt(int32_t index) const;
    int32_t addLight();
    void setTechnique(const char* name);
    // The track or null.
    AnimationTrack* track(int32_t index) const {
        return index >= 0 && index < tracks.size() ? tracks[index].get() : nullptr;
    }
    // The cross-fade of one track by a frame time.
    void blendTrack(AnimationTrack& track, float seconds);
    // Writes one animator-set weight, keeping the set's active count right.
    void setSlotWeight(int32_t slot, float weight);
    float slotWeight(int32_t slot) const;

    // Path resolution: '/' first or ':' second stands alone; any other
    // path follows the movie's folder.
    SwfString resolvePath(const char* path) const;

    // The engine calls it when a player's timeline reaches its range end.
    static void onTimelineEnd(vertix::scene::IPlaybackController* timeline, void* track);

    WeakPtr<Model3D> parentModel;
    SwfArray<WeakPtr<Model3D>> childModels;
    float scale = 1.0f;
    vertix::Ref<vertix::scene::ISceneNode> modelNode;
    vertix::Ref<vertix::collada::CAnimationSet> animationSet;
    SwfArray<RefPtr<AnimationTrack>> tracks;
    vertix::Ref<vertix::collada::CSceneNodeAnimatorSet> animatorSet;
    vertix::Ref<vertix::scene::CSceneManager> sceneManager;
    vertix::Ref<vertix::scene::ICameraSceneNode> camera;
    SwfArray<vertix::Ref<vertix::scene::CLightSceneNode>> lights;
    // -1 once a file's node tree replaced the placeholder: its Y mirror.
    float mirrorY = 1;

protected:
    void createScene();
    // The model node's relative transformation from a row-major 4x4 matrix
    // (translation in the fourth column) with the own scale and the Y
    // mirror applied first.
    void placeModel(const Matrix4& placement);
    void updateChildTransforms();
    // The model's tracks of the model node's own animators (a load without
    // an animation list).
    void addOwnAnimatorTracks();

private:
    void releaseScene();
    // Set while the scene animates: a listener of a timeline end that
    // unloads or loads the model must not take the scene apart under the
    // walk, so the old scene is kept until the walk is over.
    uint8_t animating_ = 0;
    vertix::Ref<vertix::scene::CSceneManager> retiredScene_;
    // The live child models (dead links dropped).
    void pruneChildModels();
};

// Same object; its unload leaves tracks and lights in place.
class ParticleSystem : public Model3D {
public:
    static constexpr int32_t kClassId = 68;
    using Model3D::Model3D;
    bool is(int32_t classId) const override { return classId == kClassId || Model3D::is(classId); }
    void unload() override {}
    virtual void loadModel(const SwfString& path) { load(path, nullptr); }
};

}  // namespace swf
