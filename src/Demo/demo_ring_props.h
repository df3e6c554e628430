// The props the rings run wakes once the hero has flown the ring course: the
// limit zone around the landing north of the last ring, which closes its
// walls once the hero is wholly inside, the damage volume on his way north
// within it, which hits him again while the zone's walls hold him in it, and
// the electrical box beside it, which its scripted prop explodes into its
// wreck as the hero lands. With them wake the action box on his way into
// the zone, whose list the run runs as he crosses it (no graph drives the
// box): it wakes and shows the no-swing volume beside the landing; and the
// camera focus trigger across the way in, which frames the electrical box
// once as he passes through it and then expires. Their changes are printed
// as "[props]" lines.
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
    static constexpr int32_t kActionBoxId = 312501;
    static constexpr int32_t kNoSwingVolumeId = 312502;
    static constexpr int32_t kFocusTriggerId = 312504;
    // The hero has landed beside the box.
    static constexpr int32_t kExplodeFrame = 330;
    // The traversal's run north would have taken the hero far past the
    // zone's north side by now; its walls hold him in.
    static constexpr int32_t kHeldFrame = 410;

    void Update(CGameObjectManager& objects, int32_t frame);

private:
    void UpdateActionBox(CGameObjectManager& objects, int32_t frame);
    void UpdateFocusTrigger(CGameObjectManager& objects, int32_t frame);

    bool mActionBoxRun = false;
    // The trigger's count as last seen, -1 once it has expired; its target,
    // and the target the camera frames for it until the framing ends.
    int32_t mFocusCount = 0;
    int32_t mFocusTarget = -1;
    int32_t mFramedTarget = -1;
    bool mZoneClosed = false;
    int32_t mHeroHitPoints = -1;
};
