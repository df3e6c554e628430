/*
 * Keeps each finger's position at the start of the frame beside its latest one, and compares the
 * spacing of two fingers at both moments. Events fill and move the slots, Update closes the frame,
 * and the two queries measure anew on each call. The start positions survive the Update that
 * closes their frame, so the queries belong between Update and the next frame's events.
 */
#include "multi_touch_tracker.h"

#include <cmath>

#include "kqf/event.h"

namespace {

CMultiTouchTracker* gCurrent = nullptr;

// Id 0 becomes key 1, which leaves 0 to mark a free slot. The unsigned sum wraps where a signed
// one would overflow.
int32_t KeyOf(int64_t touchId) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(touchId)) + 1u);
}

// Needs 64 bits: 16-bit coordinates can differ by 65535 on each axis, and the sum of the squares
// exceeds 32 bits.
int64_t SquaredDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int64_t dx = ax - bx;
    const int64_t dy = ay - by;
    return dx * dx + dy * dy;
}

}  // namespace

CMultiTouchTracker::CMultiTouchTracker() {
    gCurrent = this;
}

CMultiTouchTracker::~CMultiTouchTracker() {
    gCurrent = nullptr;
}

CMultiTouchTracker* CMultiTouchTracker::GetCurrent() {
    return gCurrent;
}

void CMultiTouchTracker::Init() {
    if (mInitialised) {
        return;
    }
    mInitialised = true;
    mSlots.fill(Slot{});
    mSpread = false;
    mPinch = false;
}

// Leaves mInitialised alone, so tracking goes on with the next finger that lands.
void CMultiTouchTracker::Reset() {
    mSlots.fill(Slot{});
    mSpread = false;
    mPinch = false;
}

bool CMultiTouchTracker::OnEvent(const kqf::CoreEvent& event) {
    if (!mInitialised ||
        (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
         event.type != kqf::IET_TOUCHPAD_ENDED)) {
        return false;
    }
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const int32_t key = KeyOf(touch.touchId);
    const int16_t x = kqf::PositionX(touch.position);
    const int16_t y = kqf::PositionY(touch.position);
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        for (Slot& slot : mSlots) {
            if (slot.key == 0) {
                // Previous and current position start equal, so a landing finger brings no motion
                // of its own. Its latch is already set, so a move in the same frame keeps the
                // landing point as the start.
                slot = Slot{x, y, x, y, false, true, true, key};
                return true;
            }
        }
        // A fifth finger is not followed.
        return false;
    }
    for (Slot& slot : mSlots) {
        if (slot.key != key) {
            continue;
        }
        if (event.type == kqf::IET_TOUCHPAD_MOVED) {
            MoveTouch(slot, x, y);
            return true;
        }
        // A slot that has already ended is passed over and the search goes on, as a newer touch
        // may hold the same key.
        if (!slot.ended) {
            slot.ended = true;
            // The finger leaves the spacing at once, while the latch set next keeps its slot
            // through one more update.
            slot.live = false;
            slot.movedThisFrame = true;
            return true;
        }
    }
    return false;
}

void CMultiTouchTracker::MoveTouch(Slot& slot, int16_t x, int16_t y) {
    // With moves from 100 to 105 and 112 in one frame, only the first stores the start, giving
    // previous 100 and current 112.
    if (!slot.movedThisFrame) {
        slot.previousX = slot.x;
        slot.previousY = slot.y;
        slot.movedThisFrame = true;
    }
    slot.x = x;
    slot.y = y;
}

void CMultiTouchTracker::Update() {
    if (!mInitialised) {
        return;
    }
    // A released finger is freed at the second update after its release:
    // the first only ends the frame it was released in.
    for (Slot& slot : mSlots) {
        if (slot.key == 0) {
            continue;
        }
        // Only the latch is dropped here and the start position stays for the queries. If the
        // finger then rests, the next update sets previous to current and the motion reads as
        // zero.
        if (slot.movedThisFrame) {
            slot.movedThisFrame = false;
        } else if (slot.ended) {
            slot = Slot{};
        } else {
            slot.previousX = slot.x;
            slot.previousY = slot.y;
        }
    }
}

bool CMultiTouchTracker::Spacings(int64_t& before, int64_t& now) const {
    const Slot* a = nullptr;
    const Slot* b = nullptr;
    // Takes the first two live fingers in slot order, which need not be the order of landing once
    // a freed slot has been filled again.
    for (const Slot& slot : mSlots) {
        if (!slot.live) {
            continue;
        }
        if (a == nullptr) {
            a = &slot;
        } else {
            b = &slot;
            break;
        }
    }
    if (b == nullptr) {
        return false;
    }
    before = SquaredDistance(a->previousX, a->previousY, b->previousX, b->previousY);
    now = SquaredDistance(a->x, a->y, b->x, b->y);
    // Two fingers on one pixel have no spacing to compare.
    const float dBefore = static_cast<float>(std::sqrt(static_cast<double>(before)));
    const float dNow = static_cast<float>(std::sqrt(static_cast<double>(now)));
    return std::fabs(dBefore) > 0.000001f && std::fabs(dNow) > 0.000001f;
}

bool CMultiTouchTracker::IsSpreading() {
    mSpread = false;
    int64_t before = 0;
    int64_t now = 0;
    // The squares order as the distances do, so they are compared directly. Fingers 100 and then
    // 110 pixels apart give 10000 < 12100, a spread; equal spacing is neither spread nor pinch.
    if (!Spacings(before, now) || before >= now) {
        return false;
    }
    mSpread = true;
    return true;
}

bool CMultiTouchTracker::IsPinching() {
    mPinch = false;
    int64_t before = 0;
    int64_t now = 0;
    if (!Spacings(before, now) || before <= now) {
        return false;
    }
    mPinch = true;
    return true;
}
