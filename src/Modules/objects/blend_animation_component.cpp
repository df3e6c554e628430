/*
 * Cross-fades an object's animation clips with two animators over one shared animation set: one
 * holds the pose the last clip left, the other plays. InitWithPackage builds the pair, hooks it to
 * the owner's scene node and to the event callback, and starts the record's clip; release undoes
 * this and also runs first on a rebuild. Play copies the current clip and time to the holding
 * track and starts the new clip, then Update shifts the weights between the two. Queries read the
 * playing track's clock and fall back to a fixed answer without one. Event times are searched by
 * name in a packed byte block.
 */
#include "blend_animation_component.h"

#include <cstring>

#include "fixed_string128.h"
#include "game_object.h"
#include "settings_manager.h"
#include "vertix/animation/animation_event_track.h"
#include "vertix/collada/collada_database.h"
#include "vertix/logger.h"

using vertix::Ref;
using vertix::collada::CSceneNodeAnimatorPlayer;
using vertix::collada::CSceneNodeAnimatorSet;

namespace {

// The first track holds the previous clip's pose, the second plays.
constexpr int32_t kPreviousTrack = 0;
constexpr int32_t kNextTrack = 1;
// A frame of an event block's frame-coded keys.
constexpr float kBlendEventFrameMs = 33.333332f;

// Copies the bytes out instead of casting the pointer, so the address need not be aligned for T.
template <class T>
T blendLoad(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Offsets in the block count from the field that stores them, not from the block's start: a field
// at byte 12 holding 20 leads to byte 32.
const uint8_t* blendRel(const uint8_t* field) {
    return field + blendLoad<int32_t>(field);
}

}  // namespace

// ---- Event time lookup ----

int32_t FindEventTimeInWindow(const uint8_t* block, const std::string& name, int32_t windowStart,
                              int32_t windowEnd) {
    // -1 stands for no answer throughout: no block, an unknown key kind, no keys, or no matching
    // name inside the window.
    if (block == nullptr) {
        return -1;
    }
    const uint32_t kind = blendLoad<uint32_t>(block);
    uint32_t width = 0;
    switch (kind) {
        case vertix::collada::kEventKeysU8Frames:
            width = 1;
            break;
        case vertix::collada::kEventKeysU16Frames:
            width = 2;
            break;
        case vertix::collada::kEventKeysMilliseconds:
            width = 4;
            break;
        default:
            return -1;
    }
    const int32_t count = blendLoad<int32_t>(block + 8);
    if (count <= 0) {
        return -1;
    }
    // Two parallel arrays: entry i of the times, width bytes each, belongs to entry i of the
    // lists, 8 bytes each.
    const uint8_t* times = blendRel(block + 12);
    const uint8_t* lists = blendRel(block + 20);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* key = times + size_t(i) * width;
        int32_t ms = 0;
        if (width == 1) {
            // Frame keys become milliseconds with the fraction cut off, so frame 10 (333.33) gives
            // 333.
            ms = int32_t(kBlendEventFrameMs * float(*key));
        } else if (width == 2) {
            ms = int32_t(kBlendEventFrameMs * float(blendLoad<uint16_t>(key)));
        } else {
            ms = blendLoad<int32_t>(key);
        }
        // Both ends of the window count as inside. The time returned stays on the track's own
        // scale: with a window starting at 300, an event at 333 is reported as 333, not 33.
        if (ms < windowStart || ms > windowEnd) {
            continue;
        }
        // A list entry is an event count followed by a relative offset to that many 8-byte name
        // entries.
        const uint8_t* list = lists + size_t(i) * 8;
        const int32_t events = blendLoad<int32_t>(list);
        for (int32_t e = 0; e < events; ++e) {
            const char* text =
                vertix::collada::CColladaDatabase::readName(blendRel(list + 4) + size_t(e) * 8);
            // The match is case-sensitive, unlike the clip name comparison in Play, and the first
            // matching key in stored order wins.
            if (text != nullptr && name == text) {
                return ms;
            }
        }
    }
    return -1;
}

// The animator receives a raw pointer to this object, so the callback must be cleared before this
// object is destroyed, as release does.
void CBlendEventsCallback::InstallOn(vertix::collada::CSceneNodeAnimator& animator) {
    animator.setEventsCallback(&CBlendEventsCallback::onEvent, this);
}

void CBlendEventsCallback::onEvent(const vertix::collada::SAnimationEvent* event, void* userData,
                                   float /*timeOffset*/) {
    auto* self = static_cast<CBlendEventsCallback*>(userData);
    if (event == nullptr || event->name == nullptr) {
        return;
    }
    // An event that nobody takes is logged by name instead of being dropped silently.
    if (self == nullptr || self->mHandler == nullptr) {
        vertix::logf(
            vertix::ELL_WARNING, "%s",
            "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback");
        vertix::logf(vertix::ELL_WARNING, "%s", event->name);
        return;
    }
    self->mHandler(event->name, self->mUserData);
}

int32_t CBlendEventsCallback::GetEventTime(const std::string& name) const {
    return FindEventTimeInWindow(mTable != nullptr ? mTable->getEventBlock() : nullptr, name,
                                 mWindowStart, mWindowEnd);
}

// ---- CBlendAnimationComponent ----

CBlendAnimationComponent::~CBlendAnimationComponent() {
    release();
}

void CBlendAnimationComponent::release() {
    // The animators may outlive the component (the node holds the set):
    // they must not call back into it.
    if (mPlayer != nullptr) {
        mPlayer->setEventsCallback(nullptr, nullptr);
    }
    // The node is null when the owner had no scene node at build time; then nothing was attached
    // and there is nothing to remove.
    if (mNode != nullptr && mNodeAnimator != nullptr) {
        mNode->removeAnimator(mNodeAnimator);
    }
    mNodeAnimator = nullptr;
    mNode = nullptr;
    // The callback answers event times from the player's event track, which
    // goes with the player: a component left without animators (a clip
    // file that is missing) must not keep reading it.
    mEvents.reset();
    mPlayer = nullptr;
    mPackage = nullptr;
    mSet = nullptr;
}

void CBlendAnimationComponent::Init() {
    Ref<CSceneNodeAnimatorPlayer> package;
    if (mRecord != nullptr && !mRecord->modelFile.empty()) {
        // The database only lends the file while the package is made; the
        // package keeps its animation set.
        vertix::collada::CColladaDatabase database(mRecord->modelFile.c_str());
        // An animator of another type fails the cast and leaves the package null, which
        // InitWithPackage treats like a missing file.
        Ref<vertix::scene::ISceneNodeAnimator> made = database.constructAnimator();
        package =
            Ref<CSceneNodeAnimatorPlayer>(dynamic_cast<CSceneNodeAnimatorPlayer*>(made.get()));
    }
    InitWithPackage(package);
}

void CBlendAnimationComponent::InitWithPackage(Ref<CSceneNodeAnimatorPlayer> package) {
    release();
    // Leaving here keeps the player, set and callback null after release; the other methods test
    // for that state.
    if (package == nullptr || package->getAnimationSet() == nullptr) {
        return;
    }
    mPackage = package;
    mPlayer =
        Ref<CSceneNodeAnimatorPlayer>(new CSceneNodeAnimatorPlayer(package->getAnimationSet()));
    mSet = Ref<CSceneNodeAnimatorSet>(new CSceneNodeAnimatorSet());
    // The order of adding fixes the track numbers: the package becomes kPreviousTrack and the
    // player kNextTrack.
    mSet->addAnimator(mPackage.get());
    mSet->addAnimator(mPlayer.get());
    mSet->onAnimatorsAdded();
    // The new clip shows until the first step sets the weights.
    setWeights(0.0f, 1.0f);
    mNode = owner->sceneNode;
    if (mNode != nullptr) {
        Ref<vertix::scene::ISceneNodeAnimator> wrapped(new CFrameSkipAnimator(mSet.get(), owner));
        mNode->addAnimator(wrapped.get());
        mNodeAnimator = wrapped.get();
    }
    // First the engine's own handler, which reports events nobody takes;
    // then the owner's.
    mEvents = std::make_unique<CBlendEventsCallback>(nullptr, nullptr);
    // Only the playing track reports events; the held pose has no callback installed here.
    mEvents->InstallOn(*mPlayer);
    mEvents->SetHandler(&CBlendAnimationComponent::onOwnerEvent, this);
    Play(mRecord != nullptr ? mRecord->clipName : std::string(), true, false, 0);
}

void CBlendAnimationComponent::onOwnerEvent(const char* text, void* userData) {
    auto* self = static_cast<CBlendAnimationComponent*>(userData);
    if (self->mListener != nullptr) {
        self->mListener->OnAnimationEvent(text);
    }
}

vertix::scene::IPlaybackController* CBlendAnimationComponent::timeline() const {
    return mPlayer != nullptr ? mPlayer->getTimeline() : nullptr;
}

void CBlendAnimationComponent::setWeights(float previous, float next) {
    // The set keeps its count of active tracks in step with every weight.
    mSet->setWeight(kPreviousTrack, previous);
    mSet->setWeight(kNextTrack, next);
}

void CBlendAnimationComponent::Play(const std::string& clip, bool loop, bool force,
                                    int32_t blendMs) {
    int32_t blend = blendMs;
    // The flag is cleared before the owner is called, so a nested Play could not land the same
    // placement twice. This branch also skips the player's blend setting, which would otherwise
    // replace the zero fade.
    if (mPendingMove != 0) {
        // A root-motion placement lands first; the new clip then starts from
        // the moved body without a fade.
        mPendingMove = 0;
        owner->PlaceAt(mPendingPosition);
        owner->ApplyMovement();
        blend = 0;
    } else if (owner->IsPlayer()) {
        if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
            settings->GetInt(kBlendGroup, FixedString128(clip.c_str()), blend,
                             FixedString128(kSettingsTable));
        }
    }
    vertix::scene::IPlaybackController* clock = timeline();
    // Read before the clock changes clip. A player owner is told of the request even if the checks
    // below then leave the clip as it is.
    const std::string previous = GetCurrentAnimationName();
    if (owner->IsPlayer()) {
        owner->OnAnimationChange(previous, clip);
    }
    if (clock == nullptr) {
        return;
    }
    // An unforced request for the running clip is ignored, but a finished one-shot clip starts
    // again. Looping is tested separately because IsAnimationDone answers true for looping clips.
    if (!force && strcasecmp(previous.c_str(), clip.c_str()) == 0 &&
        (clock->isLooping() || !IsAnimationDone())) {
        return;
    }
    // The pose shown last stays on the first track while the second fades
    // in.
    if (vertix::scene::IPlaybackController* frozen = mPackage->getTimeline()) {
        const int32_t current = clock->getCurrentClip();
        if (current >= 0 && current < frozen->getClipCount()) {
            frozen->setClip(current);
        }
        frozen->setTime(clock->getTime());
        frozen->setSpeed(0.0f);
    }
    const int32_t index = clock->findClip(clip.c_str());
    // An unknown clip name falls back to clip 0; HasAnimation tells beforehand whether the name
    // exists.
    clock->setClip(index >= 0 ? index : 0);
    clock->setLooping(loop);
    clock->setSpeed(mSpeed);
    mBlendTimeMs = blend;
    mBlendElapsedMs = 0;
    mEvents->SetEventTable(mPlayer->getEventsHandler());
    // Limits event lookups to the clip just chosen, so it must follow setClip. For other owners
    // the window is left unchanged.
    if (owner->IsPlayer()) {
        mEvents->SetWindow(static_cast<int32_t>(clock->getCurrentClipStart()),
                           static_cast<int32_t>(clock->getCurrentClipEnd()));
    }
}

void CBlendAnimationComponent::Update(int32_t ms) {
    // Runs ahead of the animator check, so a temporary speed is updated even when there is nothing
    // to play.
    UpdateTemporarySpeed(ms);
    if (mSet == nullptr) {
        return;
    }
    // With a 200 ms blend and 50 ms steps, the new clip's weight goes 0.25, 0.5, 0.75, and the
    // fourth step lands here with full weight. A blend of 0 also ends here, which keeps it out of
    // the division below.
    if (mBlendTimeMs <= mBlendElapsedMs + ms) {
        setWeights(0.0f, 1.0f);
        return;
    }
    mBlendElapsedMs += ms;
    const float t = float(mBlendElapsedMs) / float(mBlendTimeMs);
    setWeights(1.0f - t, t);
}

bool CBlendAnimationComponent::IsAnimationDone() {
    vertix::scene::IPlaybackController* clock = timeline();
    if (clock == nullptr || clock->isLooping()) {
        return true;
    }
    // A one-shot clip stopped by speed 0 counts as done even before its end.
    return clock->getSpeed() == 0.0f || clock->getTime() >= clock->getCurrentClipEnd();
}

std::string CBlendAnimationComponent::GetCurrentAnimationName() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr ? std::string(clock->getClipName(clock->getCurrentClip()))
                            : std::string();
}

void CBlendAnimationComponent::ShowAnimationEnd(const std::string& clip) {
    vertix::scene::IPlaybackController* clock = timeline();
    if (clock == nullptr) {
        return;
    }
    const int32_t index = clock->findClip(clip.c_str());
    clock->setClip(index >= 0 ? index : 0);
    clock->setLooping(false);
    clock->setSpeed(mSpeed);
    // With no blend time left, the next Update gives the playing track full weight.
    mBlendTimeMs = 0;
    mBlendElapsedMs = 0;
}

bool CBlendAnimationComponent::HasAnimation(const std::string& clip) {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr && clock->findClip(clip.c_str()) != -1;
}

Ref<vertix::scene::IPlaybackController> CBlendAnimationComponent::GetTimeline() const {
    return Ref<vertix::scene::IPlaybackController>(timeline());
}

// The value is kept in mSpeed even without animators, because Play applies it to the clip it
// starts.
void CBlendAnimationComponent::SetSpeed(float value) {
    mSpeed = value;
    ApplySpeed();
}

void CBlendAnimationComponent::ApplySpeed() {
    if (vertix::scene::IPlaybackController* clock = timeline()) {
        clock->setSpeed(mSpeed);
    }
}

void CBlendAnimationComponent::SetTemporarySpeed(int32_t ms, float value) {
    // The normal speed is saved only when no temporary one is running. At speed 1, asking for 0.5
    // and then 2 before the first runs out still leaves 1 saved.
    if (mTemporarySpeedTime <= 0) {
        mSavedSpeed = mSpeed;
    }
    mTemporarySpeedTime = ms;
    mSpeed = value;
    ApplySpeed();
}

void CBlendAnimationComponent::ResetSpeed() {
    mSpeed = 1.0f;
    // The saved speed is reset too, so restoring from it also gives 1.
    mSavedSpeed = 1.0f;
    ApplySpeed();
}

// Clip start, clip end and current time share one timeline. For a clip from 1000 to 1800 at time
// 1200, this gives 600, GetCurrentTime 1200 and GetTimeInClip 200.
int32_t CBlendAnimationComponent::GetRemainingTime() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr ? static_cast<int32_t>(clock->getCurrentClipEnd() - clock->getTime())
                            : 0;
}

int32_t CBlendAnimationComponent::GetCurrentTime() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr ? static_cast<int32_t>(clock->getTime()) : 0;
}

int32_t CBlendAnimationComponent::GetTimeInClip() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr ? static_cast<int32_t>(clock->getTime() - clock->getCurrentClipStart())
                            : 0;
}

int32_t CBlendAnimationComponent::GetClipDuration() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr ? static_cast<int32_t>(clock->getCurrentClipLength()) : 0;
}

bool CBlendAnimationComponent::IsLooping() const {
    vertix::scene::IPlaybackController* clock = timeline();
    return clock != nullptr && clock->isLooping();
}

// Without a callback the answer is 0, while an event that is not found gives -1.
int32_t CBlendAnimationComponent::GetEventTime(const std::string& event) {
    return mEvents != nullptr ? mEvents->GetEventTime(event) : 0;
}
