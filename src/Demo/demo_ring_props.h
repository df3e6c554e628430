// The props the rings run wakes once the hero has flown the ring course: the
// limit zone around the landing north of the last ring, which closes its
// walls once the hero is wholly inside, the damage volume on his way north
// within it, which hits him again while the zone's walls hold him in it, and
// the electrical box beside it, which its scripted prop explodes into its
// wreck as the hero lands. Their changes are printed as "[props]" lines.
#pragma once

#include <cstdint>

class CGameObjectManager;

class CDemoRingProps {
public:
    // After the last ring's pass (frame 276 of the run).
    static constexpr int32_t kWakeFrame = 280;
    static constexpr int32_t kZoneId = 312301;
    static constexpr int32_t kVolumeId = 312302;
    static constexpr int32_t kBoxId = 312303;
    static constexpr int32_t kBoxPropId = 312304;
    // The hero has landed beside the box.
    static constexpr int32_t kExplodeFrame = 330;
    // The traversal's run north would have taken the hero far past the
    // zone's north side by now; its walls hold him in.
    static constexpr int32_t kHeldFrame = 410;

    void Update(CGameObjectManager& objects, int32_t frame);

private:
    bool mZoneClosed = false;
    int32_t mHeroHitPoints = -1;
};
