// The object's animation component: it opens the animation file of the
// object's model, puts an animator on the object's scene node, plays clips by
// name with a loop flag and a speed, forwards the animation's named events to
// the object and answers questions about the running clip. The object owns
// its component (animation slot); the component holds counted references to
// the node, the animator and its timeline.
//
// Animators of pedestrians and vehicles advance through a frame skipper:
// far away or out of sight, they move only every few frames, by the time
// summed meanwhile, since skinning is what such crowds cost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "object_components.h"
#include "vertix/animation/animator.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_node.h"

class CGameObject;
class MemStream;

// The class's animation record (attribute record of the animation type code).
class AnimationRecord {
public:
    virtual ~AnimationRecord() = default;
    virtual std::unique_ptr<AnimationRecord> CreateEmpty() const {
        return std::make_unique<AnimationRecord>();
    }
    virtual std::unique_ptr<AnimationRecord> Clone() const {
        return std::make_unique<AnimationRecord>(*this);
    }
    // The two texts, then the kind.
    virtual void Read(MemStream& stream);

    std::string modelFile;
    std::string clipName;
    // 1 makes the factory build another kind of component; any other value a
    // clip player.
    int32_t kind = 0;
};

// Decides, once a frame, whether an object's animator advances, and by how
// much. The settings come from the device profile, read once for all.
class CAnimFrameSkipper {
public:
    struct SSettings {
        int32_t inSightSkip = 0;
        int32_t outOfSightSkip = 0;
        float distance = 0.0f;
    };

    explicit CAnimFrameSkipper(CGameObject* owner);
    virtual ~CAnimFrameSkipper() = default;
    // True when the animator advances this frame, by GetStep. The step the
    // scene passes is not used: the owner's own frame time is, since its
    // time scale applies to its animation too.
    virtual bool ShouldUpdate(float frameStep);
    virtual float GetStep() const { return mStep; }
    // Nothing to report.
    virtual std::pair<const void*, const void*> GetReserved() const { return {nullptr, nullptr}; }
    // A skipper of the same owner in the same state, for a cloned animator.
    virtual std::shared_ptr<CAnimFrameSkipper> Clone() const {
        return std::make_shared<CAnimFrameSkipper>(*this);
    }

    // The settings every skipper uses; read from the device profile by the
    // first skipper made. ReadSettings reads them again (after the profile
    // changed).
    static const SSettings& Settings();
    static void ReadSettings();

    bool IsInSight() const { return mInSight != 0; }
    int32_t GetCountdown() const { return mCountdown; }

private:
    float mStep = 0.0f;
    CGameObject* mOwner;
    uint8_t mInSight = 0;
    float mAccumulated = 0.0f;
    int32_t mCountdown = 0;
};

// The number of frames an animator may skip at a squared distance from the
// camera: skip × min(d² / D², 1), truncated; a ratio that is not a number
// (0 / 0) counts as 1.
int32_t FrameSkipCountdown(float distanceSquared, float skipDistance, int32_t skip);

// The base of the animation components. Its clip operations answer as a
// component without an animator that remembers what it was last asked to
// play; the clip player answers from its animator's timeline.
class CAnimationComponent : public CObjectComponent {
public:
    static constexpr int32_t kTypeCode = component_type::kAnimation;

    explicit CAnimationComponent(CGameObject* owner, AnimationRecord* defaultRecord = nullptr);
    // Deletes an owned record.
    ~CAnimationComponent() override;

    // 3 to 8: with a stream, a new owned record read from it; without, the
    // class's record. Init, Update, OnNotify and SetFlag keep the component
    // base's behaviour here.
    void ReadRecord(MemStream* stream) override;
    void Update(int32_t ms) override;
    int32_t GetTypeCode() const override { return kTypeCode; }

    // 9 to 32.
    // `restart` starts the clip again when it already plays; the value is
    // passed by callers and not used.
    virtual void Play(const std::string& clip, bool loop, bool restart, int32_t value);
    virtual bool IsAnimationDone();
    virtual int32_t Query11() { return 0; }
    virtual std::string GetCurrentAnimationName() const;
    virtual void ShowAnimationEnd(const std::string& clip);
    virtual bool HasAnimation(const std::string& clip);
    virtual vertix::Ref<vertix::scene::IPlaybackController> GetTimeline() const;
    virtual int32_t Query16() { return 0; }
    virtual int32_t Query17() { return 0; }
    virtual int32_t Query18() { return 0; }
    virtual void SetSpeed(float value);
    // Another name of ResetSpeed.
    virtual void ResetSpeedAlias() { ResetSpeed(); }
    virtual int32_t GetTimeInClip() const { return 0; }
    virtual int32_t GetClipDuration() const { return 0; }
    virtual bool IsNotLooping() const { return !IsLooping(); }
    virtual bool IsLooping() const { return mLoop; }
    virtual void ApplySpeed() {}
    virtual void SetTemporarySpeed(int32_t ms, float value);
    virtual void OnNotify27() {}
    virtual int32_t Query28() { return 0; }
    // The time of a named event in the current clip; 0 here.
    virtual int32_t GetEventTime(const std::string& event);
    virtual void SetModelName(const std::string& path);
    virtual std::string GetModelName() const;
    // Speed and speed to return to back to 1; a running temporary speed
    // keeps its time.
    virtual void ResetSpeed();

    // Makes `record` the record in use, owned by the component: for
    // components made in code rather than from a class's attribute records.
    void AdoptRecord(std::unique_ptr<AnimationRecord> record);
    AnimationRecord* GetRecord() const { return mRecord; }
    float GetSpeed() const { return mSpeed; }
    float GetSavedSpeed() const { return mSavedSpeed; }
    int32_t GetTemporarySpeedTime() const { return mTemporarySpeedTime; }
    // A position the next Play moves the owner to.
    void SetPendingMove(const vertix::core::vector3df& position) {
        mPendingMove = 1;
        mPendingPosition = position;
    }
    CGameObject* GetListener() const { return mListener; }
    void SetListener(CGameObject* listener) { mListener = listener; }

protected:
    // The temporary-speed countdown of Update.
    void UpdateTemporarySpeed(int32_t ms);

    AnimationRecord* mDefaultRecord;
    AnimationRecord* mRecord = nullptr;
    uint8_t mOwnsRecord = 0;
    CGameObject* mListener;
    float mSpeed = 1.0f;
    int32_t mTemporarySpeedTime = 0;
    float mSavedSpeed = 1.0f;
    uint8_t mPendingMove = 0;
    vertix::core::vector3df mPendingPosition;
    // What the base remembers of the last Play.
    std::string mCurrentClip;
    bool mLoop = false;
};

// The clip player: an animator of the model's animation file on the owner's
// scene node, its timeline, and for enemies the events of the played clip's
// range.
class CClipAnimationComponent : public CAnimationComponent {
public:
    // The object whose IsAnimationDone answers "done" on every tenth call,
    // moving its timeline to the clip's end: content for it relies on it.
    static constexpr int32_t kForcedDoneObjectId = 250531;
    static constexpr int32_t kForcedDonePeriod = 10;

    using CAnimationComponent::CAnimationComponent;
    // Removes the animator from the node.
    ~CClipAnimationComponent() override;

    // Opens the record's model file and puts its animator on the owner's
    // node; a file without animations leaves the component without one
    // (every query then answers as for an empty clip).
    void Init() override;
    // Init's steps after the file: the given animator instead of one made
    // from the file (also for animators built elsewhere).
    void InitWithAnimator(vertix::Ref<vertix::collada::CSceneNodeAnimator> animator);
    void Update(int32_t ms) override;

    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override;
    bool IsAnimationDone() override;
    int32_t Query11() override { return 0; }
    std::string GetCurrentAnimationName() const override;
    void ShowAnimationEnd(const std::string& clip) override;
    bool HasAnimation(const std::string& clip) override;
    vertix::Ref<vertix::scene::IPlaybackController> GetTimeline() const override {
        return mTimeline;
    }
    void SetSpeed(float value) override;
    void ResetSpeedAlias() override { ResetSpeed(); }
    int32_t GetTimeInClip() const override;
    int32_t GetClipDuration() const override;
    bool IsNotLooping() const override;
    bool IsLooping() const override;
    void ApplySpeed() override;
    int32_t GetEventTime(const std::string& event) override;

    vertix::collada::CSceneNodeAnimator* GetAnimator() const { return mAnimator.get(); }
    vertix::scene::ISceneNodeAnimator* GetNodeAnimator() const { return mNodeAnimator.get(); }
    // The clip range the events of an enemy are looked up in.
    int32_t GetEventRangeStart() const { return mEventRangeStart; }
    int32_t GetEventRangeEnd() const { return mEventRangeEnd; }

private:
    static void onAnimationEvent(const vertix::collada::SAnimationEvent* event, void* userData,
                                 float timeOffset);
    void detachAnimator();
    // The events handler of an enemy's animator, null for others.
    vertix::collada::CAnimationEventTrack* enemyEvents() const;
    // The clip of that name, clip 0 when it has none.
    void selectClip(const std::string& clip);

    vertix::Ref<vertix::scene::IPlaybackController> mTimeline;
    vertix::Ref<vertix::collada::CSceneNodeAnimator> mAnimator;
    vertix::Ref<vertix::scene::ISceneNode> mNode;
    // What sits in the node's animator list: the animator behind its frame
    // skipper.
    vertix::Ref<vertix::scene::ISceneNodeAnimator> mNodeAnimator;
    int32_t mEventRangeStart = 0;
    int32_t mEventRangeEnd = 0;
};

// Wraps an animator so that it advances only when its frame skipper says so,
// by the skipper's step: the inner animation stands still over skipped frames
// and catches up in one step. Everything else that reports or drives the
// inner animation is passed through.
class CFrameSkipAnimator : public vertix::scene::ISceneNodeAnimator {
public:
    CFrameSkipAnimator(vertix::scene::ISceneNodeAnimator* inner, CGameObject* owner);
    CFrameSkipAnimator(vertix::scene::ISceneNodeAnimator* inner,
                       std::shared_ptr<CAnimFrameSkipper> skipper);

    void applyAnimation(vertix::scene::ISceneNode* node, float timeMs) override;
    // A wrapper around a clone of the inner animator and of the skipper;
    // null when the inner animator cannot be copied.
    vertix::Ref<vertix::scene::ISceneNodeAnimator> clone() override;
    void onAbsoluteTime(float timeMs) override { mInner->onAbsoluteTime(timeMs); }
    bool acceptsEvents() const override { return mInner->acceptsEvents(); }
    bool onEvent(const kqf::CoreEvent& event) override { return mInner->onEvent(event); }
    void onAttach(vertix::scene::ISceneNode* node) override { mInner->onAttach(node); }
    void onDetach(vertix::scene::ISceneNode* node) override { mInner->onDetach(node); }
    void setClip(int32_t index) override { mInner->setClip(index); }
    int32_t setClipByName(const char* name) override { return mInner->setClipByName(name); }
    int32_t findClip(const char* name) override { return mInner->findClip(name); }
    void setController(vertix::scene::IPlaybackController* controller) override {
        mInner->setController(controller);
    }
    vertix::Ref<vertix::scene::IPlaybackController> getController() const override {
        return mInner->getController();
    }

    vertix::scene::ISceneNodeAnimator* GetInner() const { return mInner.get(); }
    CAnimFrameSkipper& GetSkipper() { return *mSkipper; }

private:
    vertix::Ref<vertix::scene::ISceneNodeAnimator> mInner;
    std::shared_ptr<CAnimFrameSkipper> mSkipper;
};
