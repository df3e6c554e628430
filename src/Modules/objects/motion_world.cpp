/*
 * Keeps one unowned world pointer, null until SetInstance stores one.
 */
#include "motion_world.h"

namespace {

IMotionWorld* gMotionWorld = nullptr;

}  // namespace

IMotionWorld* IMotionWorld::GetInstance() {
    return gMotionWorld;
}

void IMotionWorld::SetInstance(IMotionWorld* world) {
    gMotionWorld = world;
}
