// What the in-game HUD's touches give the camera: the camera drag of the
// frame (fingers that began on no control) and the movement pad's
// direction. The HUD's controls feed them from the touch
// events a device or the macro player posts; used on the main thread only.
#pragma once

#include <cstdint>

#include "menu_service.h"

class CControlBtn;

// The stand-in movement pad read as a direction, each axis −1..1 with y
// growing upward, until the HUD movie's pad drives the hero;
// (0, 0) without a pad or while it is up.
class CHudPadReader {
public:
    explicit CHudPadReader(const CControlBtn* pad) : mPad(pad) {}
    void GetDirection(float& x, float& y) const;

private:
    const CControlBtn* mPad;
};

// The camera drag: the first finger that begins on no control turns the
// camera; its moves add up until the frame publishes them.
class CCameraDragTracker {
public:
    // A touch that began on no control; false when another already drags.
    bool TouchBegan(int64_t touchId, float x, float y);
    bool TouchMoved(int64_t touchId, float x, float y);
    bool TouchEnded(int64_t touchId, float x, float y);
    // Publishes the frame's drag into `input` and starts the next.
    void Update(HudTouchInput& input);

private:
    int64_t mTouchId = -1;
    float mLast[2] = {0.0f, 0.0f};
    double mPending[2] = {0.0, 0.0};
};
