#include "animation_component.h"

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

void CAnimationComponent::SetSpeed(float value) {
    mSpeed = value;
}

int32_t CAnimationComponent::GetTimeInClip() const {
    return 0;
}

int32_t CAnimationComponent::GetClipDuration() const {
    return 0;
}

bool CAnimationComponent::IsLooping() const {
    return mLoop;
}

std::string CAnimationComponent::GetModelName() const {
    return std::string();
}
