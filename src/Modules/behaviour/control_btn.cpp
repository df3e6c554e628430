/*
 * Touch callbacks track one finger and queue press and release edges, which Update publishes in
 * pressed and released for a single update. Update also ages the timers behind the hold and
 * recent-press queries, so it has to run once per frame after that frame's touches. Disabling
 * discards queued edges, while deactivating only lets go of the finger.
 */
#include "menu_service.h"

#include <cmath>

void CControlBtn::dropTouch() {
    mTouching = false;
    mTouchId = -1;
    isDown = 0;
}

void CControlBtn::SetEnabled(bool on) {
    enabled = on ? 1 : 0;
    if (!on) {
        dropTouch();
        pressed = 0;
        released = 0;
        longHold = 0;
        holdTimeMs = 0;
        mPendingPress = false;
        mPendingRelease = false;
    }
}

void CControlBtn::SetActive(bool on) {
    active = on ? 1 : 0;
    if (!on) {
        dropTouch();
    }
}

bool CControlBtn::TouchBegan(int64_t touchId, float x, float y) {
    if (active == 0 || enabled == 0 || mTouching || !Contains(x, y)) {
        return false;
    }
    mTouching = true;
    mTouchId = touchId;
    mStart[0] = mPoint[0] = x;
    mStart[1] = mPoint[1] = y;
    isDown = 1;
    dragged = 0;
    longHold = 0;
    holdTimeMs = 0;
    lastHoldTimeMs = 0;
    dragDirection = kDragUndetermined;
    mPendingPress = true;
    return true;
}

bool CControlBtn::TouchMoved(int64_t touchId, float x, float y) {
    if (!mTouching || touchId != mTouchId) {
        return false;
    }
    mPoint[0] = x;
    mPoint[1] = y;
    const double dx = static_cast<double>(x) - mStart[0];
    const double dy = static_cast<double>(y) - mStart[1];
    // Compares squared lengths, so no root is needed. Once set, dragged stays set until the next
    // press, even if the finger returns to its start.
    if (dx * dx + dy * dy > static_cast<double>(timing.dragCheckDistanceSquare)) {
        dragged = 1;
        if (std::fabs(dx) >= std::fabs(dy)) {
            dragDirection = dx > 0.0 ? 3 : 2;
        } else {
            dragDirection = dy > 0.0 ? 1 : 0;
        }
    }
    return true;
}

bool CControlBtn::TouchEnded(int64_t touchId, float x, float y) {
    // The lift point goes through the move path first, so a final jump still counts as a drag; a
    // finger that doesn't own the button is rejected there.
    if (!TouchMoved(touchId, x, y)) {
        return false;
    }
    dropTouch();
    lastHoldTimeMs = holdTimeMs;
    mPendingRelease = true;
    return true;
}

void CControlBtn::Update(int32_t dt) {
    const int32_t step = dt > 0 ? dt : 0;
    mSincePressMs += step;
    mSinceReleaseMs += step;
    // A press published by an earlier update has been held for this frame.
    if (isDown != 0 && !mPendingPress) {
        holdTimeMs += step;
        lastHoldTimeMs = holdTimeMs;
    }
    // A touch that begins and ends between two updates publishes both edges together, with a hold
    // time of 0.
    pressed = mPendingPress ? 1 : 0;
    released = mPendingRelease ? 1 : 0;
    if (mPendingPress) {
        mEverPressed = true;
        mSincePressMs = 0;
    }
    if (mPendingRelease) {
        mEverReleased = true;
        mSinceReleaseMs = 0;
    }
    mPendingPress = false;
    mPendingRelease = false;
    // The ever-released flag keeps a button that was never released from counting as recent while
    // its timer is still low.
    releasedRecently = mEverReleased && mSinceReleaseMs < timing.recentReleasedMs ? 1 : 0;
    if (isDown != 0) {
        longHold = holdTimeMs > timing.holdingCheckMs ? 1 : 0;
    }
}

bool CControlBtn::WasPressedRecently() const {
    return mEverPressed && mSincePressMs < timing.recentReleasedMs;
}

bool CControlBtn::WasTappedRecently() const {
    return isDown == 0 && mEverReleased && mSinceReleaseMs < timing.recentReleasedMs &&
           lastHoldTimeMs <= timing.holdingCheckMs && dragged == 0;
}

void CControlBtn::GetDeflection(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    if (isDown == 0 || size[0] <= 0.0f || size[1] <= 0.0f) {
        return;
    }
    x = (mPoint[0] - centre[0]) / (size[0] * 0.5f);
    // Y is flipped, so a point with a smaller y than the centre gives a positive value. A corner
    // touch of (1, 1) is scaled to about (0.71, 0.71).
    y = (centre[1] - mPoint[1]) / (size[1] * 0.5f);
    const float length = std::sqrt(x * x + y * y);
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
}
