// The cross-fading animation component: the animation component an object
// gets when its class's animation record has kind 1. It plays the clips of
// the object's animation file through a two-track animator set on the
// object's node: the first track holds the pose of the clip that played
// before, the second plays the new clip, and the set's weights move from the
// first to the second over the blend time. The hero takes the blend time of
// each clip from the settings ("MCSettings", group "Blend", key the clip
// name). The clips' named events reach the owner's animation-event handler.
// The object owns the component; the component holds counted references to
// the set and its two animators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "animation_component.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/ref_counted.h"

// Receives the events of the playing clip and answers the time of a named
// event inside the window of the clip that plays. The component owns it as
// long as it has a player, whose event track it reads; the player keeps only
// a raw pointer, cleared when the component lets it go.
class CBlendEventsCallback {
public:
    using Handler = void (*)(const char* text, void* userData);

    CBlendEventsCallback(Handler handler, void* userData)
        : mHandler(handler), mUserData(userData) {}

    // Installs the callback on the animator (and through it on the events
    // table of every clip the animator selects).
    void InstallOn(vertix::collada::CSceneNodeAnimator& animator);
    // Null: events are logged as unhandled and otherwise ignored.
    void SetHandler(Handler handler, void* userData) {
        mHandler = handler;
        mUserData = userData;
    }
    // The event table of the clip the animator plays now (null for none).
    void SetEventTable(const vertix::collada::CAnimationEventTrack* table) { mTable = table; }
    void SetWindow(int32_t startMs, int32_t endMs) {
        mWindowStart = startMs;
        mWindowEnd = endMs;
    }
    int32_t GetWindowStart() const { return mWindowStart; }
    int32_t GetWindowEnd() const { return mWindowEnd; }
    // The time in ms of the first key that holds an event of that name and
    // lies inside the window; -1 when none.
    int32_t GetEventTime(const std::string& name) const;

private:
    static void onEvent(const vertix::collada::SAnimationEvent* event, void* userData,
                        float timeOffset);

    Handler mHandler;
    void* mUserData;
    const vertix::collada::CAnimationEventTrack* mTable = nullptr;
    int32_t mWindowStart = -1;
    int32_t mWindowEnd = 0;
};

// The time in ms of the first key of an animation event block that holds an
// event named `name` and lies in [windowStart, windowEnd]; -1 when none or
// when the block holds no keys. Key times in frames (block kinds 1 and 3)
// count 33.333332 ms each, kind 4 stores ms. The block must have been
// checked against its file (an events table that accepted it).
int32_t FindEventTimeInWindow(const uint8_t* block, const std::string& name, int32_t windowStart,
                              int32_t windowEnd);

class CBlendAnimationComponent : public CAnimationComponent {
public:
    // The settings the hero's blend times come from.
    static constexpr const char* kSettingsTable = "MCSettings";
    static constexpr const char* kBlendGroup = "Blend";

    using CAnimationComponent::CAnimationComponent;
    // Lets the animators go without calling back into the component.
    ~CBlendAnimationComponent() override;

    // Create: opens the record's animation file, builds the set with its two
    // tracks on the owner's node and plays the record's clip, looping. A
    // missing file leaves the component without animators.
    void Init() override;
    // Create's steps after the file, with a given package (for animators
    // built elsewhere).
    void InitWithPackage(vertix::Ref<vertix::collada::CSceneNodeAnimatorPlayer> package);
    // Step: the timed speed, then the cross-fade weights.
    void Update(int32_t ms) override;

    // PlayAnimation (clip, loop, force, default blend ms).
    void Play(const std::string& clip, bool loop, bool restart, int32_t blendMs) override;
    bool IsAnimationDone() override;
    int32_t Query11() override { return 1; }
    std::string GetCurrentAnimationName() const override;
    // PlayClipOnce: the clip runs once to its last frame, with no cross-fade.
    void ShowAnimationEnd(const std::string& clip) override;
    bool HasAnimation(const std::string& clip) override;
    vertix::Ref<vertix::scene::IPlaybackController> GetTimeline() const override;
    void SetSpeed(float value) override;
    void ResetSpeedAlias() override { ResetSpeed(); }
    // Time into the current clip and its length, as the other components
    // answer them.
    int32_t GetTimeInClip() const override;
    int32_t GetClipDuration() const override;
    bool IsNotLooping() const override { return !IsLooping(); }
    bool IsLooping() const override;
    void ApplySpeed() override;
    void SetTemporarySpeed(int32_t ms, float value) override;
    int32_t GetEventTime(const std::string& event) override;
    void ResetSpeed() override;

    // The clip's end time minus the current time, and the current time (ms).
    int32_t GetRemainingTime() const;
    int32_t GetCurrentTime() const;
    // The animator of the new clip (a new reference).
    vertix::Ref<vertix::collada::CSceneNodeAnimatorPlayer> GetCurrentAnimator() const {
        return mPlayer;
    }

    vertix::collada::CSceneNodeAnimatorSet* GetAnimatorSet() const { return mSet.get(); }
    vertix::collada::CSceneNodeAnimatorPlayer* GetPackage() const { return mPackage.get(); }
    CBlendEventsCallback* GetEventsCallback() const { return mEvents.get(); }
    int32_t GetBlendTime() const { return mBlendTimeMs; }
    int32_t GetBlendElapsed() const { return mBlendElapsedMs; }

private:
    static void onOwnerEvent(const char* text, void* userData);
    void release();
    void setWeights(float previous, float next);
    // The player's timeline, null without one.
    vertix::scene::IPlaybackController* timeline() const;

    vertix::Ref<vertix::collada::CSceneNodeAnimatorSet> mSet;
    vertix::Ref<vertix::collada::CSceneNodeAnimatorPlayer> mPackage;
    vertix::Ref<vertix::collada::CSceneNodeAnimatorPlayer> mPlayer;
    vertix::Ref<vertix::scene::ISceneNode> mNode;
    // The set as it hangs on the node, behind the owner's frame skipper.
    vertix::scene::ISceneNodeAnimator* mNodeAnimator = nullptr;
    std::unique_ptr<CBlendEventsCallback> mEvents;
    int32_t mBlendTimeMs = -1;
    int32_t mBlendElapsedMs = -1;
};
