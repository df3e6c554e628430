/*
 * Playback controllers that pass calls on to another controller, target_, and keep no playback
 * state of their own in these methods. The holder part covers advancing and the range check, and
 * the forwarding class covers time, clips, looping, speed, range and callbacks.
 */
#include "vertix/scene/playback_controller.h"

namespace vertix::scene {

// target_ is used without a null check here and in the other methods, so it must be set before the
// first call.
void CPlaybackControllerHolder::advance(float delta) {
    target_->advance(delta);
}

bool CPlaybackControllerHolder::willLeaveRange(float delta) {
    return target_->willLeaveRange(delta);
}

void CForwardingPlaybackController::setTime(float t) {
    target_->setTime(t);
}

void CForwardingPlaybackController::setClip(int32_t index) {
    target_->setClip(index);
}

// The result is the target's own, including whatever it answers for an unknown name.
int32_t CForwardingPlaybackController::setClipByName(const char* name) {
    return target_->setClipByName(name);
}

int32_t CForwardingPlaybackController::findClip(const char* name) {
    return target_->findClip(name);
}

int32_t CForwardingPlaybackController::getClipCount() {
    return target_->getClipCount();
}

float CForwardingPlaybackController::getClipStart(int32_t index) {
    return target_->getClipStart(index);
}

float CForwardingPlaybackController::getClipEnd(int32_t index) {
    return target_->getClipEnd(index);
}

float CForwardingPlaybackController::getClipLength(int32_t index) {
    return target_->getClipLength(index);
}

float CForwardingPlaybackController::getCurrentClipStart() {
    return target_->getCurrentClipStart();
}

float CForwardingPlaybackController::getCurrentClipEnd() {
    return target_->getCurrentClipEnd();
}

float CForwardingPlaybackController::getCurrentClipLength() {
    return target_->getCurrentClipLength();
}

int32_t CForwardingPlaybackController::getCurrentClip() {
    return target_->getCurrentClip();
}

float CForwardingPlaybackController::getCurrentClipValue() {
    return target_->getCurrentClipValue();
}

const char* CForwardingPlaybackController::getClipName(int32_t index) {
    return target_->getClipName(index);
}

// Settings land in the target, so anyone else using the same target sees the change.
void CForwardingPlaybackController::setLooping(bool on) {
    target_->setLooping(on);
}

bool CForwardingPlaybackController::isLooping() const {
    return target_->isLooping();
}

void CForwardingPlaybackController::setSpeed(float speed) {
    target_->setSpeed(speed);
}

float CForwardingPlaybackController::getSpeed() const {
    return target_->getSpeed();
}

void CForwardingPlaybackController::setRange(float start, float end, bool apply) {
    target_->setRange(start, end, apply);
}

void CForwardingPlaybackController::setTimeListener(IPlaybackTimeListener* listener) {
    target_->setTimeListener(listener);
}

// The function and userData are handed on together and not kept here.
void CForwardingPlaybackController::setEndCallback(PlaybackEndCallback function, void* userData) {
    target_->setEndCallback(function, userData);
}

float CForwardingPlaybackController::getRangeEnd() const {
    const CRangePlaybackController* range = target_->asRangeController();
    return range != nullptr ? range->getRangeEnd() : 0.0f;
}

}  // namespace vertix::scene
