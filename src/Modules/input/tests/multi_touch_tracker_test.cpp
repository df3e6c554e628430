// The pinch tracker: spread and pinch of the first two live fingers between
// frames, the fifth finger, a release that stops counting at once, touches
// that began before Init, fingers on one pixel, and the current tracker.
#include <gtest/gtest.h>

#include "kqf/event.h"
#include "multi_touch_tracker.h"

namespace {

class PinchTracker : public ::testing::Test {
protected:
    void SetUp() override { tracker.Init(); }
    bool Send(kqf::CoreEventType type, int64_t id, int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.type = type;
        event.position = kqf::PackPosition(x, y);
        event.touchId = id;
        return tracker.OnEvent(event);
    }
    // Spread and pinch as the camera asks them, after the frame's update.
    std::pair<bool, bool> Frame() {
        tracker.Update();
        return {tracker.IsSpreading(), tracker.IsPinching()};
    }

    CMultiTouchTracker tracker;
};

using Answers = std::pair<bool, bool>;

TEST_F(PinchTracker, OnePixelApartSpreadsForOneFrame) {
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 100, 100);
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 200, 100);
    EXPECT_EQ(Frame(), Answers(false, false));  // arrivals are no movement
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 201, 100);
    EXPECT_EQ(Frame(), Answers(true, false));
    EXPECT_EQ(Frame(), Answers(false, false));  // still: nothing next frame
    // Several moves in a frame compare with where the frame began.
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 150, 100);
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 90, 100);
    Send(kqf::IET_TOUCHPAD_MOVED, 1, 120, 100);
    EXPECT_EQ(Frame(), Answers(false, true));
    // Asked before the update (as the skill tree does) the same answer.
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 300, 100);
    EXPECT_TRUE(tracker.IsSpreading());
    EXPECT_FALSE(tracker.IsPinching());
}

TEST_F(PinchTracker, AFifthFingerIsIgnored) {
    for (int64_t id = 0; id < 4; ++id) {
        EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_BEGAN, id, static_cast<int16_t>(10 * id), 0));
    }
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_BEGAN, 9, 500, 500));
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_MOVED, 9, 510, 500));
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_ENDED, 9, 510, 500));
    for (int32_t i = 0; i < CMultiTouchTracker::kSlotCount; ++i) {
        EXPECT_EQ(tracker.GetSlot(i).key, i + 1);
    }
}

TEST_F(PinchTracker, AReleasedFingerStopsCountingAtOnceAndIsFreedTwoUpdatesLater) {
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 0, 0);
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 100, 0);
    Send(kqf::IET_TOUCHPAD_BEGAN, 3, 300, 0);
    Frame();
    EXPECT_TRUE(Send(kqf::IET_TOUCHPAD_ENDED, 1, 0, 0));
    EXPECT_FALSE(Send(kqf::IET_TOUCHPAD_ENDED, 1, 0, 0));  // ended once
    // Fingers 2 and 3 are paired now: 3 closing on 2 is a pinch.
    Send(kqf::IET_TOUCHPAD_MOVED, 3, 250, 0);
    EXPECT_TRUE(tracker.IsPinching());
    tracker.Update();
    EXPECT_EQ(tracker.GetSlot(0).key, 2);
    tracker.Update();
    EXPECT_EQ(tracker.GetSlot(0).key, 0);
    // The freed slot takes the next finger.
    Send(kqf::IET_TOUCHPAD_BEGAN, 7, 5, 5);
    EXPECT_EQ(tracker.GetSlot(0).key, 8);
}

TEST_F(PinchTracker, FingersOnOnePixelAndTouchesBeforeInitAnswerNothing) {
    Send(kqf::IET_TOUCHPAD_BEGAN, 1, 50, 50);
    Send(kqf::IET_TOUCHPAD_BEGAN, 2, 50, 50);
    Send(kqf::IET_TOUCHPAD_MOVED, 2, 80, 50);
    // The previous spacing is nil.
    EXPECT_EQ(Frame(), Answers(false, false));

    CMultiTouchTracker late;
    EXPECT_EQ(CMultiTouchTracker::GetCurrent(), &late);
    kqf::TouchEvent began{};
    began.type = kqf::IET_TOUCHPAD_BEGAN;
    began.touchId = 4;
    EXPECT_FALSE(late.OnEvent(began));
    late.Init();
    kqf::TouchEvent moved = began;
    moved.type = kqf::IET_TOUCHPAD_MOVED;
    EXPECT_FALSE(late.OnEvent(moved));  // its began came before Init
    EXPECT_EQ(late.GetSlot(0).key, 0);
    late.Reset();
    EXPECT_TRUE(late.IsInitialised());
}

TEST(PinchTrackerLifetime, AnyTrackersDestructorClearsTheCurrentOne) {
    CMultiTouchTracker first;
    {
        CMultiTouchTracker second;
        EXPECT_EQ(CMultiTouchTracker::GetCurrent(), &second);
    }
    EXPECT_EQ(CMultiTouchTracker::GetCurrent(), nullptr);
}

}  // namespace
