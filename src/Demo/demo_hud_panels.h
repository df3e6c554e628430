// The HUD panels run of the level demo (--hud-panels): the hero stands at
// the spawn point while the HUD's interactive panels come up one after
// another, each answered by the run's macro (hud_panels.macro): the arrow
// quick-time event, the rapid-tap panel, the mail notifier and its mail,
// the tutorial photo, the revive offer, the slot, circle and catapult
// quick-time events, and the potion vials of a fight, whose empty vial
// offers the potion for coins and drinks it once bought. Each outcome is
// printed as a "[hud]" line when the panel reports it. Owned by the demo
// level; main thread only.
#pragma once

#include <cstdint>

class CDemoHudPanels {
public:
    // Called once a level frame, after the HUD's update; `frame` counts the
    // level's frames from 1.
    void Update(int32_t frame);

private:
    void Start(int32_t step);
    void Watch();

    int32_t mStep = 0;
    bool mArrowReported = false;
    bool mTapReported = false;
    bool mMailReported = false;
    bool mSlotReported = false;
    bool mCirclesReported = false;
    bool mCatapultReported = false;
    bool mVialWatched = false;
    bool mPhotoShown = false;
    bool mVialShown = false;
    bool mPurchaseShown = false;
    float mHitPoints = 0.0f;
};
