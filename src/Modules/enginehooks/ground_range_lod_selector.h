// The level-of-detail selector of the streamed city's LOD groups. It picks a
// level by distance ranges with hysteresis like the engine's range selector,
// but measures the distance on the ground plane (x and y; z is height), gives
// level 0 to a camera standing over the model's footprint, can send a camera
// far above or below the model to a fixed level, and caps how coarse the
// choice may become.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/scene/lod_selector.h"

class CGroundRangeLodSelector : public vertix::scene::CDistanceLODSelector {
public:
    // A camera this far (or farther) above or below the box takes HeightLevel - 1.
    static constexpr float kHeightRuleDistance = 10000.0f;

    // The engine's checks: the lists are kept only when they have the same
    // length and every range is greater than 0 and than its hysteresis.
    CGroundRangeLodSelector(const std::vector<float>& ranges, const std::vector<float>& hysteresis);

    // `maxDistance` < 0: no maximum distance.
    uint32_t selectLOD(vertix::scene::ICameraSceneNode* camera, const vertix::core::aabbox3df& box,
                       uint32_t currentLevel, float maxDistance) override;
    // The reference point is not used: the camera node gives the position.
    uint32_t selectLOD(vertix::scene::ICameraSceneNode* camera,
                       const vertix::core::vector3df& point, const vertix::core::aabbox3df& box,
                       uint32_t currentLevel, float maxDistanceSquared) override;
    // Reads the selector's record and applies the constructor's checks: a
    // record whose counts differ, or whose ranges are not positive or not
    // above their hysteresis, leaves the selector without ranges (false).
    // A short stream also answers false with no ranges.
    bool read(vertix::io::IReadFile* stream) override;

    // The level for a camera at `camera` (null: none), by the rules above;
    // `maxDistanceSquared` < 0: no maximum distance.
    uint32_t chooseLevel(const vertix::core::vector3df* camera, const vertix::core::aabbox3df& box,
                         uint32_t currentLevel, float maxDistanceSquared) const;

    int32_t LevelCap = 0;
    uint32_t HeightLevel = 0;
};
