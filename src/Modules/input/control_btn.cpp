/*
 * The touch handlers record where the finger is and whether it is held, and Update compares that
 * with the state of the previous update to make the edges, the drag and the long hold.
 * previousHeld links the two halves: it normally changes at the end of Update, and a release off
 * the button clears it early so that no release edge follows. Recent-press and recent-tap queries
 * then compare the times stamped by Update with the same clock. The owner must therefore deliver a
 * frame's touches before calling Update, and read the results after it.
 */
#include "control_btn.h"

#include <cmath>

#include "kqf/event.h"
#include "settings_manager.h"
#include "vertix/timer.h"

namespace {

constexpr const char* kTable = "MCCombatSettings";
constexpr const char* kGroup = "ControlBtn";

CControlBtn::Clock gClock = nullptr;

// Gives the fallback both without a settings manager and without the key, so callers need no check
// of their own.
int32_t ReadSetting(const char* key, int32_t fallback) {
    int32_t value = fallback;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr ||
        !settings->GetInt(kGroup, FixedString128(key), value, FixedString128(kTable))) {
        WarnMissingKeyOnce(kTable, kGroup, FixedString128(key));
        return fallback;
    }
    return value;
}

// Casts without clamping, unlike ToTouchPoint, so callers must pass values that fit 16 bits.
int16_t Narrow(int32_t v) {
    return static_cast<int16_t>(v);
}

}  // namespace

void CControlBtn::SetClock(Clock clock) {
    gClock = clock;
}

uint64_t CControlBtn::Now() {
    const uint64_t now = gClock != nullptr ? gClock() : vertix::CTimer::getRealTime();
    // Both clocks start at 0 with the program, and a time of 0 means never.
    return now != 0 ? now : 1;
}

CControlBtn::CControlBtn(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Integer halves with inclusive bounds: a width of 41 or of 40 around x = 100 both give 80 to
    // 120.
    left = Narrow(x - w / 2);
    top = Narrow(y - h / 2);
    right = Narrow(x + w / 2);
    bottom = Narrow(y + h / 2);
    centre = {Narrow(x), Narrow(y)};
}

int32_t CControlBtn::ReadHoldThreshold() const {
    holdThreshold = ReadSetting("BtnHoldingCheckTimer", kDefaultHoldMs);
    return holdThreshold;
}

int32_t CControlBtn::ReadDragThreshold() const {
    dragThreshold = ReadSetting("BtnDragCheckDisSquare", kDefaultDragSquare);
    return dragThreshold;
}

int32_t CControlBtn::ReadRecentWindow() const {
    recentWindow = ReadSetting("BtnRecentReleasedCheckTimer", kDefaultRecentMs);
    return recentWindow;
}

bool CControlBtn::OnTouchEvent(const kqf::CoreEvent& event) {
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return false;
    }
    // The cast is valid only because the type check above has let touch events alone through.
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const TouchPoint p{kqf::PositionX(touch.position), kqf::PositionY(touch.position)};
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        return OnTouchBegan(p, touch.touchId);
    }
    if (event.type == kqf::IET_TOUCHPAD_MOVED) {
        return OnTouchMoved(p, touch.touchId);
    }
    return OnTouchEnded(p, touch.touchId);
}

bool CControlBtn::OnTouchBegan(TouchPoint p, int64_t id) {
    // One finger per button: a second one landing on it is refused.
    if (!enabled || !Contains(p) || held) {
        return false;
    }
    held = true;
    longHold = false;
    touchId = id;
    // All three points start equal, so the first frame's delta and drag distance are zero until
    // the finger moves.
    current = start = previous = p;
    holdTime = 0;
    pressDuration = 0;
    return true;
}

bool CControlBtn::OnTouchMoved(TouchPoint p, int64_t id) {
    if (!enabled || !held || id != touchId) {
        return false;
    }
    // No hit test: the touch is followed anywhere on the screen.
    current = p;
    // Adds the step measured by the last Update, not the distance of this move. The sum is
    // truncated at each move, so a step of (1, 1) adds 1, not 1.41.
    if (pathTracking) {
        const float dx = frameDelta.x;
        const float dy = frameDelta.y;
        pathLength =
            static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + static_cast<float>(pathLength));
    }
    return true;
}

bool CControlBtn::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!enabled || !held || id != touchId) {
        return false;
    }
    if (!Contains(p)) {
        // Lifted outside: a cancelled press, so the next update sees no
        // release edge. Its drag ends with it; left standing, the next
        // press would be dragging from its first frame with no direction.
        previousHeld = false;
        dragging = false;
        swipeDirection = kSwipeNone;
    }
    held = false;
    longHold = false;
    frameDelta = {};
    current = previous = start = {};
    // pressDuration is kept, because the tap test needs the length of the press after the finger
    // has gone.
    holdTime = 0;
    return true;
}

bool CControlBtn::Contains(TouchPoint p) const {
    // The circle goes by centre and radius and ignores the rectangle. Its rim counts: with radius
    // 20 around (100, 100), (100, 120) hits while (80, 80), about 28.3 away, misses.
    if (circle != 0) {
        const float dx = static_cast<float>(p.x - centre.x);
        const float dy = static_cast<float>(p.y - centre.y);
        return std::sqrt(dx * dx + dy * dy) <= static_cast<float>(radius);
    }
    return IsInside(p);
}

void CControlBtn::Update(int32_t ms) {
    if (!enabled) {
        return;
    }
    // Read even while the button is idle, which keeps the stored holdThreshold fresh for
    // WasTappedRecently.
    const int32_t holdLimit = ReadHoldThreshold();
    if (!previousHeld && held) {
        pressed = true;
        // dragEnded outlives the release and is cleared only by the next press edge or a Reset.
        dragEnded = false;
        swipeDirection = kSwipeNone;
        pressTime = Now();
    } else {
        pressed = false;
    }
    // Tested only until the drag starts, so its direction stays fixed however the finger turns
    // afterwards.
    if (held && !dragging) {
        const int32_t limit = ReadDragThreshold();
        const int32_t dx = current.x - start.x;
        const int32_t dy = current.y - start.y;
        // Squared in 64 bits, since two 16-bit coordinates can differ by 65535. The limit itself
        // is no drag: at 400, a move of 20 pixels gives 400 and fails, 21 gives 441 and passes.
        if (int64_t{dx} * dx + int64_t{dy} * dy > limit) {
            dragging = true;
            // Later tests override earlier ones, so on an exact diagonal the
            // vertical direction wins.
            int32_t direction = kSwipeNoAxis;
            // Any displacement passes at least one test below, as the longer axis matches.
            // kSwipeNoAxis survives only for (0, 0), which takes a negative limit to get here.
            const int32_t ax = dx < 0 ? -dx : dx;
            const int32_t ay = dy < 0 ? -dy : dy;
            if (dx < 0 && -dx >= ay) {
                direction = kSwipeLeft;
            }
            if (dx > 0 && dx >= ay) {
                direction = kSwipeRight;
            }
            if (dy < 0 && -dy >= ax) {
                direction = kSwipeUp;
            }
            if (dy > 0 && dy >= ax) {
                direction = kSwipeDown;
            }
            swipeDirection = direction;
        }
    }
    if (previousHeld && !held) {
        released = true;
        // The drag flag is still set here for a release on the button, and is turned into
        // dragEnded for the tap test.
        if (dragging) {
            dragEnded = true;
            dragging = false;
            swipeDirection = kSwipeNone;
        }
        releaseTime = Now();
    } else {
        released = false;
    }
    if (!previousHeld && !held) {
        previousHeld = false;
        return;
    }
    if (previousHeld && !held) {
        longHold = false;
    } else if (holdTime > holdLimit) {
        longHold = true;
    }
    // Must come after both edge tests, which need the old value; set earlier, neither edge would
    // appear.
    previousHeld = held;
    if (!held) {
        return;
    }
    // Added after the long hold test, so the flag comes one update late: with a limit of 350 and
    // 16 ms frames, the time reaches 352 in the 22nd update and longHold is set in the 23rd.
    holdTime += ms;
    pressDuration += ms;
    frameDelta = {Narrow(current.x - previous.x), Narrow(current.y - previous.y)};
    previous = current;
}

// Keeps the geometry, the enabled and active flags and the path length. With previousHeld cleared
// too, dropping a held touch makes no release edge.
void CControlBtn::Reset() {
    longHold = dragging = dragEnded = previousHeld = held = released = pressed = false;
    swipeDirection = kSwipeNone;
    start = frameDelta = current = previous = {};
    touchId = -1;
    pressTime = releaseTime = 0;
    holdTime = pressDuration = 0;
}

void CControlBtn::SetEnabled(bool on) {
    // Only a change resets, so enabling an enabled button leaves the touch on it alone.
    if (on != enabled) {
        Reset();
    }
    enabled = on;
}

void CControlBtn::SetActive(bool on) {
    if (on != active) {
        active = on;
        held = false;
        longHold = false;
        if (!on) {
            Reset();
        }
    }
    // Called even when active is unchanged, so SetActive(true) also re-enables a button that
    // SetEnabled(false) had switched off.
    SetEnabled(on);
}

// A time of 0 is "never" (construction and Reset clear them): on a clock
// that starts with the program a button never pressed would otherwise be
// recent for the first window after start.
bool CControlBtn::WasPressedRecently() const {
    const int32_t window = ReadRecentWindow();
    return pressTime != 0 &&
           Now() - pressTime < static_cast<uint64_t>(static_cast<int64_t>(window));
}

bool CControlBtn::WasTappedRecently() const {
    const int32_t window = ReadRecentWindow();
    // Uses the threshold stored by the last Update instead of reading it again.
    if (pressDuration > holdThreshold || dragEnded || releaseTime == 0) {
        return false;
    }
    return static_cast<int64_t>(Now() - releaseTime) < window;
}

// Takes the size from radius, which must be set first; the constructor's width and height are
// lost, and radius 0 leaves a single pixel.
void CControlBtn::SetCenter(int32_t x, int32_t y) {
    centre = {Narrow(x), Narrow(y)};
    left = Narrow(x - radius);
    right = Narrow(x + radius);
    top = Narrow(y - radius);
    bottom = Narrow(y + radius);
}

void CControlBtn::SetPathTracking(bool on) {
    // Repeating the current state keeps the length; a new measurement needs tracking switched off
    // and on again.
    if (on != pathTracking) {
        pathTracking = on;
        pathLength = 0;
    }
}
