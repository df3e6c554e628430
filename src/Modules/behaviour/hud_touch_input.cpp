/*
 * Turns one finger's movement into a per-frame camera drag, and reads a pad's deflection as a
 * direction. The first touch to begin claims the tracker; its moves add differences to running
 * sums, and other ids are refused until it ends. Ending frees the tracker but keeps the sums, so
 * the next Update still publishes them before zeroing.
 */
#include "hud_touch_input.h"

#include <algorithm>
#include <cmath>

#include "hud_controls.h"
#include "menu_service.h"

namespace {

int32_t ClampToInt16(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

}  // namespace

// --- The movement pad ---

void CHudPadReader::GetDirection(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    if (mPad != nullptr) {
        GetPadDeflection(*mPad, x, y);
    }
}

// --- The camera drag ---

bool CCameraDragTracker::TouchBegan(int64_t touchId, float x, float y) {
    if (mTouchId >= 0 || touchId < 0) {
        return false;
    }
    mTouchId = touchId;
    mLast[0] = x;
    mLast[1] = y;
    return true;
}

bool CCameraDragTracker::TouchMoved(int64_t touchId, float x, float y) {
    if (touchId != mTouchId || mTouchId < 0) {
        return false;
    }
    mPending[0] += double{x} - double{mLast[0]};
    mPending[1] += double{y} - double{mLast[1]};
    mLast[0] = x;
    mLast[1] = y;
    return true;
}

bool CCameraDragTracker::TouchEnded(int64_t touchId, float x, float y) {
    // Going through TouchMoved checks the id and counts the last stretch up to the release point.
    if (!TouchMoved(touchId, x, y)) {
        return false;
    }
    mTouchId = -1;
    return true;
}

void CCameraDragTracker::Update(HudTouchInput& input) {
    input.cameraDrag = HudTouchInput::Pack(ClampToInt16(mPending[0]), ClampToInt16(mPending[1]));
    mPending[0] = 0.0;
    mPending[1] = 0.0;
}
