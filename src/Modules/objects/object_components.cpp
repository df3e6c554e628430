#include "object_components.h"

#include <algorithm>

void CMotionComponent::DropCarried(int32_t id) {
    carriedIds.erase(std::remove(carriedIds.begin(), carriedIds.end(), id), carriedIds.end());
}

void CMotionComponent::SetMaxSpeed(float speed) {
    maxSpeed = speed;
    currentSpeed = std::min(currentSpeed, speed);
}
