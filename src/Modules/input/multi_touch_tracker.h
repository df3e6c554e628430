// Follows up to four fingers and answers once a frame whether the first
// two moved apart (spread) or together (pinch) since the previous frame.
// One process-wide current tracker, the one constructed last, which the
// camera and the skill tree read; its owning screen feeds it every event
// before its own input handling, updates it once a frame after the
// frame's events and deletes it. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kqf {
struct CoreEvent;
}

class CMultiTouchTracker {
public:
    static constexpr int32_t kSlotCount = 4;

    struct Slot {
        int16_t x = 0;
        int16_t y = 0;
        int16_t previousX = 0;
        int16_t previousY = 0;
        bool ended = false;
        // Latched by the first move of a frame (and the touch's arrival), so
        // several moves keep the position the frame started with.
        bool movedThisFrame = false;
        bool live = false;
        // The framework's touch id plus 1; 0 is a free slot.
        int32_t key = 0;
    };

    // The new tracker becomes the current one.
    CMultiTouchTracker();
    // Clears the current tracker, whichever it is.
    ~CMultiTouchTracker();
    CMultiTouchTracker(const CMultiTouchTracker&) = delete;
    CMultiTouchTracker& operator=(const CMultiTouchTracker&) = delete;

    // Null when no tracker exists.
    static CMultiTouchTracker* GetCurrent();

    // The first call starts tracking; later calls change nothing.
    void Init();
    // Forgets every finger and both answers.
    void Reset();
    // Touch began, moved and ended (216 to 218) once initialised; true when
    // a slot changed. Never consumes the event for the caller.
    bool OnEvent(const kqf::CoreEvent& event);
    // Once a frame after the frame's events.
    void Update();
    bool IsSpreading();
    bool IsPinching();

    const Slot& GetSlot(int32_t index) const { return mSlots[static_cast<size_t>(index)]; }
    bool IsInitialised() const { return mInitialised; }

private:
    void MoveTouch(Slot& slot, int16_t x, int16_t y);
    // The squared previous and current spacing of the first two live
    // fingers; false with fewer or when either spacing is nil.
    bool Spacings(int64_t& before, int64_t& now) const;

    bool mSpread = false;
    bool mPinch = false;
    std::array<Slot, kSlotCount> mSlots{};
    bool mInitialised = false;
};
