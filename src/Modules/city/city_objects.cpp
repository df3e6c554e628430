#include "city_objects.h"

#include <cmath>

#include "city_manager.h"
#include "object_manager.h"

CPedestrian::CPedestrian(int32_t typeId) : CGameObject(typeId) {}

void CPedestrian::ApplyPedestrianSpawnRecord(const PedestrianSpawnPart& values) {
    if (spawning == nullptr) {
        spawning = std::make_unique<PedestrianSpawnPart>();
    }
    *spawning = values;
}
