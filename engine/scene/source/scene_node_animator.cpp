#include "vertix/scene/scene_node_animator.h"

namespace vertix::scene {

void ISceneNodeAnimator::setClip(int32_t index) {
    controller_->setClip(index);
}

int32_t ISceneNodeAnimator::setClipByName(const char* name) {
    return controller_->setClipByName(name);
}

int32_t ISceneNodeAnimator::findClip(const char* name) {
    return controller_->findClip(name);
}

void ISceneNodeAnimator::setController(IPlaybackController* controller) {
    // Taking the new reference before dropping the old one keeps a controller
    // set twice alive.
    controller_ = controller;
}

}  // namespace vertix::scene
