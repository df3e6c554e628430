#include "hud_touch_input.h"

#include <algorithm>
#include <cmath>

#include "hud_controls.h"
#include "menu_service.h"

namespace {

CTouchTracker* gTouchTracker = nullptr;

int32_t ClampToInt16(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

}  // namespace

uint32_t HudTouchInput::Pack(int32_t x, int32_t y) {
    const auto lo = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(x, -32768, 32767)));
    const auto hi = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(y, -32768, 32767)));
    return uint32_t{lo} | (uint32_t{hi} << 16);
}

// --- The pinch tracker ---

CTouchTracker* CTouchTracker::GetInstance() {
    return gTouchTracker;
}

void CTouchTracker::SetInstance(CTouchTracker* tracker) {
    gTouchTracker = tracker;
}

CTouchTracker::Finger* CTouchTracker::Find(int64_t touchId) {
    for (Finger& finger : mFingers) {
        if (finger.id == touchId && touchId >= 0) {
            return &finger;
        }
    }
    return nullptr;
}

void CTouchTracker::TouchBegan(int64_t touchId, float x, float y) {
    if (touchId < 0) {
        return;
    }
    Finger* finger = Find(touchId);
    for (Finger& slot : mFingers) {
        if (finger == nullptr && slot.id < 0) {
            finger = &slot;
        }
    }
    if (finger == nullptr) {
        // More fingers than the tracker follows: the extra ones are ignored.
        return;
    }
    *finger = Finger{touchId, x, y};
    // A new finger starts a new gesture: no pinch is measured across it.
    mLastSpacing = -1.0f;
}

void CTouchTracker::TouchMoved(int64_t touchId, float x, float y) {
    if (Finger* finger = Find(touchId)) {
        finger->x = x;
        finger->y = y;
    }
}

void CTouchTracker::TouchEnded(int64_t touchId) {
    if (Finger* finger = Find(touchId)) {
        *finger = Finger{};
        mLastSpacing = -1.0f;
    }
}

float CTouchTracker::Spacing() const {
    const Finger* first = nullptr;
    for (const Finger& finger : mFingers) {
        if (finger.id < 0) {
            continue;
        }
        if (first == nullptr) {
            first = &finger;
            continue;
        }
        return std::hypot(finger.x - first->x, finger.y - first->y);
    }
    return -1.0f;
}

void CTouchTracker::Update() {
    const float spacing = Spacing();
    mPinch = 0;
    if (spacing >= 0.0f && mLastSpacing >= 0.0f) {
        const float change = spacing - mLastSpacing;
        if (change > kPinchThreshold) {
            mPinch = 1;
        } else if (change < -kPinchThreshold) {
            mPinch = -1;
        }
    }
    mLastSpacing = spacing;
}

void CTouchTracker::Reset() {
    mFingers.fill(Finger{});
    mLastSpacing = -1.0f;
    mPinch = 0;
}

int32_t CTouchTracker::TouchCount() const {
    return static_cast<int32_t>(
        std::count_if(mFingers.begin(), mFingers.end(), [](const Finger& f) { return f.id >= 0; }));
}

// --- The movement pad ---

void CVirtualPad::GetDirection(float& x, float& y) const {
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
