// The game's on-screen touch control: a rectangle (or circle) that follows
// one touch at a time and turns the framework's touch events into the facts
// gameplay polls every frame (held, pressed and released edges, long hold,
// drag with its swipe direction, press duration, recent press and tap).
// Touch events only move the touch; the edges are made by Update, so a
// reader sees each press and release for exactly one update. The screen (or
// the hero, for its full-screen area) that owns a button feeds it; main
// thread only.
#pragma once

#include <cstdint>

namespace kqf {
struct CoreEvent;
}

// A point in integer screen pixels, y growing downward.
struct TouchPoint {
    int16_t x = 0;
    int16_t y = 0;
};

// A position computed in floating point, truncated toward zero and held to
// the 16 bits a touch event carries.
inline TouchPoint ToTouchPoint(double x, double y) {
    auto narrow = [](double v) {
        return static_cast<int16_t>(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v));
    };
    return {narrow(x), narrow(y)};
}

// A screen rectangle with touch hooks; the bounds are inclusive.
class CTouchZone {
public:
    virtual ~CTouchZone() = default;
    virtual void Update(int32_t /*ms*/) {}
    virtual bool OnTouchBegan(TouchPoint /*p*/, int64_t /*id*/) { return false; }
    virtual bool OnTouchMoved(TouchPoint /*p*/, int64_t /*id*/) { return false; }
    virtual bool OnTouchEnded(TouchPoint /*p*/, int64_t /*id*/) { return false; }
    bool IsInside(TouchPoint p) const {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }

    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

class CControlBtn : public CTouchZone {
public:
    static constexpr int32_t kSwipeDown = 0;
    static constexpr int32_t kSwipeUp = 1;
    static constexpr int32_t kSwipeRight = 2;
    static constexpr int32_t kSwipeLeft = 3;
    static constexpr int32_t kSwipeNone = 4;
    // Dragged, but the displacement had no dominant axis.
    static constexpr int32_t kSwipeNoAxis = 5;
    // The thresholds' defaults while "MCCombatSettings"/"ControlBtn" lacks
    // a key.
    static constexpr int32_t kDefaultHoldMs = 350;
    static constexpr int32_t kDefaultDragSquare = 400;
    static constexpr int32_t kDefaultRecentMs = 200;

    // The clock of the recent-press and recent-tap windows, in ms. The
    // application installs its own frame clock so that runs with a fixed
    // frame time repeat exactly; null restores the engine's real time.
    using Clock = uint64_t (*)();
    static void SetClock(Clock clock);
    static uint64_t Now();

    // Centre and size in pixels; the halves round toward zero. Disabled and
    // inactive until the owner calls SetActive(true).
    CControlBtn(int32_t x, int32_t y, int32_t w, int32_t h);
    CControlBtn() : CControlBtn(0, 0, 0, 0) {}

    void Update(int32_t ms) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;
    virtual void Layout() {}
    virtual void BindClip(const char* /*path*/) {}
    // The key of the button's saved position.
    virtual int32_t GetType() const { return 20; }
    // Held and dragged beyond the drag threshold.
    virtual bool IsDragging() const { return held && dragging; }
    // Touch began, moved and ended (216 to 218) to the handlers above;
    // false for any other event.
    virtual bool OnTouchEvent(const kqf::CoreEvent& event);
    // Back to idle: no touch, no edges, no drag, times cleared.
    virtual void Reset();
    // The hit test of a new touch: the circle when set, else the rectangle.
    virtual bool Contains(TouchPoint p) const;
    virtual void SetEnabled(bool on);
    virtual void SetActive(bool on);
    virtual bool WasPressedRecently() const;
    // Released within the recent window after a press no longer than the
    // hold threshold that did not drag.
    virtual bool WasTappedRecently() const;
    // Recentres the button with a square of the radius on each side.
    virtual void SetCenter(int32_t x, int32_t y);
    // A movement stick's direction as the hero steers by it: x right, y up,
    // each axis -1..1. False for a control that is no stick.
    virtual bool GetStickDirection(float& x, float& y) const {
        x = 0.0f;
        y = 0.0f;
        return false;
    }
    void SetPathTracking(bool on);
    // Draws the player's eye to the control (the behaviour graphs ask for
    // it); each call starts the highlight again.
    void SetHighlight(bool on) {
        highlight = on ? 1 : 0;
        highlightTime = 0;
    }

    // Re-read at every use from the settings, so a changed table acts at
    // once; a missing key keeps its default and is reported once.
    int32_t ReadHoldThreshold() const;
    int32_t ReadDragThreshold() const;
    int32_t ReadRecentWindow() const;

    bool previousHeld = false;
    bool held = false;
    bool released = false;
    bool pressed = false;
    bool enabled = false;
    bool active = false;
    bool longHold = false;
    int64_t touchId = -1;
    TouchPoint current;
    TouchPoint previous;
    TouchPoint frameDelta;
    TouchPoint centre;
    TouchPoint home;
    TouchPoint start;
    int32_t holdTime = 0;
    int32_t pressDuration = 0;
    uint64_t releaseTime = 0;
    uint64_t pressTime = 0;
    int16_t radius = 0;
    bool dragging = false;
    bool dragEnded = false;
    int32_t swipeDirection = kSwipeNone;
    int32_t circle = 0;
    // The last values read (a query reads them again), hence mutable.
    mutable int32_t holdThreshold = 0;
    mutable int32_t recentWindow = 0;
    mutable int32_t dragThreshold = 0;
    int32_t pathLength = 0;
    bool pathTracking = false;
    // Set by clip-bound buttons, whose events arrive in movie units.
    bool movieCoordinates = false;
    uint8_t highlight = 0;
    int32_t highlightTime = 0;
    // A number the in-game screen hangs on the control for the behaviour
    // graphs to read.
    int32_t buttonValue = 0;

    // Marks of the in-game screen's controls that have no class of their
    // own yet (the counter's shutter and the times it was shown again, the
    // shown mark of the catapult, avoid and swipe controls, the swipe
    // area's lock), set and read by the hero while the stand-in HUD
    // controls serve it.
    void SetShutter(bool on) { shutter = on ? 1 : 0; }
    void ShowButton() { ++shownCount; }
    uint8_t shutter = 0;
    int32_t shownCount = 0;
    uint8_t shown = 1;
    uint8_t locked = 0;
};
