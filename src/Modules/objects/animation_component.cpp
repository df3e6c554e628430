#include "animation_component.h"

#include <strings.h>

#include <cmath>

#include "game_object.h"
#include "mem_stream.h"
#include "settings_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

using vertix::Ref;
using vertix::core::vector3df;

// ---- AnimationRecord ----

void AnimationRecord::Read(MemStream& stream) {
    stream.ReadString(modelFile);
    stream.ReadString(clipName);
    kind = stream.ReadInt32();
}

// ---- Frame skipping ----

namespace {

CAnimFrameSkipper::SSettings sSkipSettings;
bool sSkipSettingsRead = false;

// The camera the scene draws with, found through the node the object's
// visible nodes hang under (or the object's own node).
vertix::scene::ICameraSceneNode* activeCameraFor(const CGameObject& owner) {
    vertix::scene::ISceneNode* anchor = CGameObject::Services().sceneRoot;
    if (anchor == nullptr || anchor->getSceneManager() == nullptr) {
        anchor = owner.sceneNode.get();
    }
    vertix::scene::CSceneManager* manager = anchor != nullptr ? anchor->getSceneManager() : nullptr;
    return manager != nullptr ? manager->getActiveCamera() : nullptr;
}

}  // namespace

int32_t FrameSkipCountdown(float distanceSquared, float skipDistance, int32_t skip) {
    float ratio = distanceSquared / (skipDistance * skipDistance);
    if (std::isnan(ratio) || ratio > 1.0f) {
        ratio = 1.0f;
    }
    return static_cast<int32_t>(static_cast<float>(skip) * ratio);
}

const CAnimFrameSkipper::SSettings& CAnimFrameSkipper::Settings() {
    if (!sSkipSettingsRead) {
        ReadSettings();
    }
    return sSkipSettings;
}

void CAnimFrameSkipper::ReadSettings() {
    sSkipSettings.inSightSkip = GetDeviceProfileInt(FixedString128("Anim_FrameSkip_InSight"), 0);
    sSkipSettings.outOfSightSkip = GetDeviceProfileInt(FixedString128("Anim_FrameSkip_OutSight"), 0);
    sSkipSettings.distance = static_cast<float>(GetDeviceProfileInt(FixedString128("Anim_FrameSkip_Distance"), 0));
    sSkipSettingsRead = true;
}

CAnimFrameSkipper::CAnimFrameSkipper(CGameObject* owner) : mOwner(owner) {
    (void)Settings();
}

bool CAnimFrameSkipper::ShouldUpdate(float /*frameStep*/) {
    // The owner's own step: its time scale already applied.
    const float frameStep = static_cast<float>(mOwner->scaledFrameTime);
    if (!mOwner->IsPedestrian() && !mOwner->IsVehicle()) {
        mStep = frameStep;
        return true;
    }
    mAccumulated += frameStep;
    --mCountdown;
    vertix::scene::ICameraSceneNode* camera = activeCameraFor(*mOwner);
    const bool visible = mOwner->IsVisible();
    const uint8_t inSight = visible && camera != nullptr &&
                                    camera->getFrustum().boundingBox.isPointInside(mOwner->position)
                                ? 1
                                : 0;
    if (mCountdown >= 0 && inSight == mInSight) {
        return false;
    }
    const SSettings& settings = Settings();
    const int32_t skip = visible ? settings.inSightSkip : settings.outOfSightSkip;
    if (camera != nullptr) {
        const vector3df at = camera->getSortPosition();
        const float d2 = static_cast<float>(at.getDistanceFromSQ(mOwner->position));
        mCountdown = FrameSkipCountdown(d2, settings.distance, skip);
    } else {
        // No camera to measure from: as far as can be.
        mCountdown = skip;
    }
    mInSight = inSight;
    mStep = mAccumulated;
    mAccumulated = 0.0f;
    return true;
}

CFrameSkipAnimator::CFrameSkipAnimator(vertix::scene::ISceneNodeAnimator* inner,
                                       CGameObject* owner)
    : mInner(inner), mSkipper(std::make_shared<CAnimFrameSkipper>(owner)) {}

CFrameSkipAnimator::CFrameSkipAnimator(vertix::scene::ISceneNodeAnimator* inner,
                                       std::shared_ptr<CAnimFrameSkipper> skipper)
    : mInner(inner), mSkipper(std::move(skipper)) {}

void CFrameSkipAnimator::applyAnimation(vertix::scene::ISceneNode* node, float timeMs) {
    if (mSkipper->ShouldUpdate(timeMs)) {
        mInner->applyAnimation(node, mSkipper->GetStep());
    }
}

vertix::Ref<vertix::scene::ISceneNodeAnimator> CFrameSkipAnimator::clone() {
    vertix::Ref<vertix::scene::ISceneNodeAnimator> inner = mInner->clone();
    if (inner == nullptr) {
        return {};
    }
    return vertix::Ref<vertix::scene::ISceneNodeAnimator>(
        new CFrameSkipAnimator(inner.get(), mSkipper->Clone()));
}

// ---- CAnimationComponent ----

CAnimationComponent::CAnimationComponent(CGameObject* owner, AnimationRecord* defaultRecord)
    : CObjectComponent(owner), mDefaultRecord(defaultRecord), mListener(owner) {}

CAnimationComponent::~CAnimationComponent() {
    if (mOwnsRecord != 0) {
        delete mRecord;
    }
}

void CAnimationComponent::ReadRecord(MemStream* stream) {
    if (mOwnsRecord != 0) {
        delete mRecord;
    }
    if (stream != nullptr) {
        auto* record = new AnimationRecord();
        record->Read(*stream);
        mRecord = record;
        mOwnsRecord = 1;
    } else {
        mRecord = mDefaultRecord;
        mOwnsRecord = 0;
    }
}

void CAnimationComponent::AdoptRecord(std::unique_ptr<AnimationRecord> record) {
    if (mOwnsRecord != 0) {
        delete mRecord;
    }
    mRecord = record.release();
    mOwnsRecord = mRecord != nullptr ? 1 : 0;
}

void CAnimationComponent::SetTemporarySpeed(int32_t ms, float value) {
    // A second temporary speed while one runs keeps the speed from before
    // the first as the one to return to.
    if (mTemporarySpeedTime < 1) {
        mSavedSpeed = mSpeed;
    }
    mTemporarySpeedTime = ms;
    mSpeed = value;
    ApplySpeed();
}

void CAnimationComponent::UpdateTemporarySpeed(int32_t ms) {
    if (mTemporarySpeedTime <= 0) {
        return;
    }
    mTemporarySpeedTime -= ms;
    if (mTemporarySpeedTime < 1) {
        mSpeed = mSavedSpeed;
        ApplySpeed();
        mTemporarySpeedTime = 0;
        mSavedSpeed = 1.0f;
    }
}

void CAnimationComponent::Update(int32_t ms) {
    UpdateTemporarySpeed(ms);
}

void CAnimationComponent::Play(const std::string& clip, bool loop, bool /*restart*/,
                               int32_t /*value*/) {
    mCurrentClip = clip;
    mLoop = loop;
}

bool CAnimationComponent::IsAnimationDone() {
    return !mLoop;
}

std::string CAnimationComponent::GetCurrentAnimationName() const {
    return mCurrentClip;
}

void CAnimationComponent::ShowAnimationEnd(const std::string& clip) {
    mCurrentClip = clip;
    mLoop = false;
}

bool CAnimationComponent::HasAnimation(const std::string& /*clip*/) {
    return false;
}

Ref<vertix::scene::IPlaybackController> CAnimationComponent::GetTimeline() const {
    return nullptr;
}

void CAnimationComponent::SetSpeed(float value) {
    mSpeed = value;
    ApplySpeed();
}

int32_t CAnimationComponent::GetEventTime(const std::string& /*event*/) {
    return 0;
}

void CAnimationComponent::SetModelName(const std::string& path) {
    if (mRecord != nullptr) {
        mRecord->modelFile = path;
    }
}

std::string CAnimationComponent::GetModelName() const {
    return mRecord != nullptr ? mRecord->modelFile : std::string();
}

void CAnimationComponent::ResetSpeed() {
    mSpeed = 1.0f;
    mSavedSpeed = 1.0f;
    ApplySpeed();
}

// ---- CClipAnimationComponent ----

namespace {

// Counts IsAnimationDone calls of the one object that gets a forced "done".
int32_t sForcedDoneCalls = 0;

}  // namespace

CClipAnimationComponent::~CClipAnimationComponent() {
    detachAnimator();
}

void CClipAnimationComponent::detachAnimator() {
    if (mAnimator != nullptr) {
        // The animator may outlive the component (another holder): it must
        // not call back into it.
        mAnimator->setEventsCallback(nullptr, nullptr);
    }
    if (mNode != nullptr && mNodeAnimator != nullptr) {
        mNode->removeAnimator(mNodeAnimator.get());
    }
    mNodeAnimator = nullptr;
    mAnimator = nullptr;
    mTimeline = nullptr;
    mNode = nullptr;
}

void CClipAnimationComponent::Init() {
    Ref<vertix::collada::CSceneNodeAnimator> animator;
    if (mRecord != nullptr && !mRecord->modelFile.empty()) {
        vertix::collada::CColladaDatabase database(mRecord->modelFile.c_str());
        Ref<vertix::scene::ISceneNodeAnimator> made = database.constructAnimator();
        animator = Ref<vertix::collada::CSceneNodeAnimator>(
            dynamic_cast<vertix::collada::CSceneNodeAnimator*>(made.get()));
    }
    InitWithAnimator(animator);
}

void CClipAnimationComponent::InitWithAnimator(Ref<vertix::collada::CSceneNodeAnimator> animator) {
    detachAnimator();
    mNode = owner->sceneNode;
    if (animator == nullptr) {
        return;
    }
    mAnimator = animator;
    mNodeAnimator =
        Ref<vertix::scene::ISceneNodeAnimator>(new CFrameSkipAnimator(mAnimator.get(), owner));
    if (mNode != nullptr) {
        mNode->addAnimator(mNodeAnimator.get());
    }
    mTimeline = mAnimator->getController();
    if (mTimeline != nullptr && mRecord != nullptr && !mRecord->clipName.empty()) {
        const int32_t clip = mTimeline->findClip(mRecord->clipName.c_str());
        if (clip != -1) {
            mTimeline->setClip(clip);
        }
    }
    // The animator hands the callback on to its events handler, now and
    // whenever a clip with events makes one.
    mAnimator->setEventsCallback(&CClipAnimationComponent::onAnimationEvent, this);
}

vertix::collada::CAnimationEventTrack* CClipAnimationComponent::enemyEvents() const {
    return mAnimator != nullptr && owner->IsEnemy() ? mAnimator->getEventsHandler() : nullptr;
}

void CClipAnimationComponent::onAnimationEvent(const vertix::collada::SAnimationEvent* event,
                                               void* userData, float /*timeOffset*/) {
    auto* self = static_cast<CClipAnimationComponent*>(userData);
    if (self != nullptr && self->mListener != nullptr && event != nullptr &&
        event->name != nullptr) {
        self->mListener->OnAnimationEvent(event->name);
    }
}

void CClipAnimationComponent::Update(int32_t ms) {
    UpdateTemporarySpeed(ms);
}

void CClipAnimationComponent::selectClip(const std::string& clip) {
    const int32_t index = mTimeline->findClip(clip.c_str());
    mTimeline->setClip(index >= 0 ? index : 0);
}

void CClipAnimationComponent::Play(const std::string& clip, bool loop, bool restart,
                                   int32_t /*value*/) {
    if (mPendingMove != 0) {
        mPendingMove = 0;
        owner->MoveTo(mPendingPosition);
        owner->SyncSceneNode(false);
    }
    if (mTimeline == nullptr) {
        return;
    }
    if (!restart &&
        strcasecmp(mTimeline->getClipName(mTimeline->getCurrentClip()), clip.c_str()) == 0) {
        if (mTimeline->isLooping() || !IsAnimationDone()) {
            return;
        }
    }
    selectClip(clip);
    mTimeline->setLooping(loop);
    mTimeline->setSpeed(mSpeed);
    if (enemyEvents() != nullptr) {
        mEventRangeStart = static_cast<int32_t>(mTimeline->getCurrentClipStart());
        mEventRangeEnd = static_cast<int32_t>(mTimeline->getCurrentClipEnd());
    }
    if (mListener != nullptr) {
        mListener->OnHurtAnimation(clip);
    }
}

bool CClipAnimationComponent::IsAnimationDone() {
    if (mTimeline == nullptr || mTimeline->isLooping()) {
        return true;
    }
    const float end = mTimeline->getCurrentClipEnd();
    bool done = mTimeline->getSpeed() == 0.0f || mTimeline->getTime() >= end - 1.0f;
    if (owner->id == kForcedDoneObjectId && ++sForcedDoneCalls >= kForcedDonePeriod) {
        sForcedDoneCalls = 0;
        mTimeline->setTime(end);
        done = true;
    }
    return done;
}

std::string CClipAnimationComponent::GetCurrentAnimationName() const {
    return mTimeline != nullptr ? std::string(mTimeline->getClipName(mTimeline->getCurrentClip()))
                                : std::string();
}

void CClipAnimationComponent::ShowAnimationEnd(const std::string& clip) {
    if (mTimeline == nullptr) {
        return;
    }
    selectClip(clip);
    mTimeline->setTime(mTimeline->getCurrentClipEnd() - 1.0f);
    mTimeline->setLooping(false);
}

bool CClipAnimationComponent::HasAnimation(const std::string& clip) {
    return mTimeline != nullptr && mTimeline->findClip(clip.c_str()) != -1;
}

void CClipAnimationComponent::SetSpeed(float value) {
    mSpeed = value;
    ApplySpeed();
}

int32_t CClipAnimationComponent::GetTimeInClip() const {
    return mTimeline != nullptr
               ? static_cast<int32_t>(mTimeline->getTime() - mTimeline->getCurrentClipStart())
               : 0;
}

int32_t CClipAnimationComponent::GetClipDuration() const {
    return mTimeline != nullptr ? static_cast<int32_t>(mTimeline->getCurrentClipLength()) : 0;
}

bool CClipAnimationComponent::IsNotLooping() const {
    return mTimeline == nullptr || !mTimeline->isLooping();
}

bool CClipAnimationComponent::IsLooping() const {
    return mTimeline != nullptr && mTimeline->isLooping();
}

void CClipAnimationComponent::ApplySpeed() {
    if (mTimeline != nullptr) {
        mTimeline->setSpeed(mSpeed);
    }
}

int32_t CClipAnimationComponent::GetEventTime(const std::string& event) {
    vertix::collada::CAnimationEventTrack* events = enemyEvents();
    if (events == nullptr) {
        return 0;
    }
    const int32_t time = events->findEventTime(event.c_str());
    if (time == -1 || time < mEventRangeStart || time > mEventRangeEnd) {
        return -1;
    }
    return time;
}
