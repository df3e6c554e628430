// The component of a cut-scene object (type 70001): it loads the cut-scene's
// scene file on first use, hands the view to the scene's own camera,
// silences the world's sounds, hides the hero, plays the whole cut-scene or
// one named clip, answers the scene's animation events (time freeze, HUD
// fades, camera hand-over) and restores everything when it ends. The
// cut-scene manager finds it by name, starts and stops it and updates its
// object. The object owns the component; the component owns its record when
// it read one of its own.
//
// Its record is the class record of the object's fourth component slot:
// three strings, the cut-scene name, the scene file name and one unused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "node_camera_view.h"
#include "sound_component.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class IPlaybackController;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace vertix::scene

class CCutsceneManager;
class ICutsceneServices;

class CCutsceneComponent : public CSoundComponent {
public:
    CCutsceneComponent(CGameObject* owner, const CSoundComponentRecord* classRecord);
    ~CCutsceneComponent() override;

    // The component slots: the record (read in the base), the name copied
    // once the record is applied, the end check every frame.
    void Init() override;
    void Update(int32_t dt) override;

    void Play(int32_t anchorId);
    void PlayClip(const std::string& clip, int32_t anchorId);
    void Stop();
    bool IsFinished() const;
    bool HasClip(const std::string& clip) const;
    // The timeline's time within its current clip, ms; 0 when not loaded.
    int32_t GetClipTime() const;
    // The animation-event callback of the scene's animator.
    void OnAnimationEvent(const std::string& name);

    bool IsPlaying() const { return mPlaying != 0; }
    bool IsLoaded() const { return mTimeline != nullptr; }
    const std::string& GetName() const { return mName; }
    const std::string& GetSceneFile() const;
    CNodeCameraView& GetView() { return mView; }
    vertix::scene::ISceneNode* GetSceneRoot() const { return mSceneRoot.get(); }
    vertix::scene::ISceneNode* GetCameraNode() const { return mCameraNode.get(); }
    vertix::scene::IPlaybackController* GetTimeline() const { return mTimeline.get(); }
    // The virtual-time speed a "freeze" replaced, while that freeze holds.
    bool IsFreezing() const { return mFrozen; }
    // Puts back the time speed a "freeze" in force replaced.
    void ReleaseFreeze();

    // The services of the game, set by the game for every cut-scene (the
    // manager's); a component without them skips what needs them.
    static void SetServices(ICutsceneServices* services);
    static ICutsceneServices& Services();

private:
    bool Load();
    void SilenceWorld();
    // Starts after the shared load; false when nothing plays.
    bool Start();
    void PlaceAtAnchor(int32_t anchorId);
    void Release();

    uint8_t mPlaying = 0;
    std::string mName;
    vertix::Ref<vertix::scene::IPlaybackController> mTimeline;
    vertix::Ref<vertix::scene::ISceneNodeAnimator> mAnimator;
    uint8_t mCameraHandOver = 0;
    vertix::Ref<vertix::scene::ISceneNode> mSceneRoot;
    vertix::Ref<vertix::scene::ISceneNode> mParentNode;
    vertix::Ref<vertix::scene::ISceneNode> mCameraNode;
    CNodeCameraView mView;
    bool mFrozen = false;
    float mSpeedBeforeFreeze = 1.0f;
};

namespace vertix::video {
class IVideoDriver;
}

// Builds a cut-scene's scene file with its animators attached and the
// owner's material update on its materials (the game's and the tests'
// ConstructScene); null when the file cannot be built.
vertix::Ref<vertix::scene::ISceneNode> ConstructCutsceneScene(vertix::video::IVideoDriver* driver,
                                                              const std::string& file,
                                                              CGameObject& owner);

// The cut-scene camera of a scene: the first node of type 'cam_' (depth
// first, the root included), else of 'camS', 'daec', 'daeC'; null when none.
vertix::scene::ISceneNode* FindCutsceneCamera(vertix::scene::ISceneNode* root);

// Lets every object of the object manager re-sync its scene attachment with
// its visibility: hidden objects leave the scene, visible ones that hang
// their node when visible are put back.
void ResyncObjectAttachments();
