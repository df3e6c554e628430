// Two of the in-game screen's buttons with behaviour of their own: the
// counter-attack button (control 16), whose icon runs while a counter is
// possible and which plays a broken effect when a counter window ends, and
// the jump button (control 11), which hands a finger that drags away from
// it to the camera's drag area. The in-game screen owns them.
#pragma once

#include <cstdint>

#include "touch_button.h"

class CCounterButton : public CTouchButton {
public:
    // The hero's counter-window test; the game installs it, none is false.
    static void SetCounterWindowTest(bool (*test)());

    explicit CCounterButton(CSwfMovie* movie);
    int32_t GetType() const override { return 16; }
    // Binds the root at the path and the button on its ".Rbt_Counter".
    void BindClip(const char* path) override;
    void Update(int32_t ms) override;
    void SetActive(bool on) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;

    // A counter window is open: the hero's hurt reaction fires the broken
    // effect while it is.
    void SetBrokenPending(bool pending) { mBrokenPending = pending; }
    bool IsBrokenPending() const { return mBrokenPending; }
    void ShowBroken();
    bool IsIconPending() const { return mIconPending; }

    swf::CharacterHandle& Root() { return mRoot; }
    swf::CharacterHandle& Icon() { return mIcon; }
    swf::CharacterHandle& Broken() { return mBroken; }
    swf::CharacterHandle& Out() { return mOut; }

private:
    swf::CharacterHandle mRoot;
    swf::CharacterHandle mShutter;
    swf::CharacterHandle mIcon;
    swf::CharacterHandle mOut;
    swf::CharacterHandle mBroken;
    bool mIconPending = false;
    bool mBrokenPending = false;
};

class CJumpTouchButton : public CTouchButton {
public:
    // Squared pixels a finger may drag before the camera takes it.
    static constexpr int32_t kDragLimitSquare = 900;
    // Starts a press of the camera's drag area at a screen point; the
    // in-game screen installs it (and answers nothing without a hero).
    using HandOver = void (*)(TouchPoint screenPoint, int64_t id);
    static void SetHandOver(HandOver handOver);

    explicit CJumpTouchButton(CSwfMovie* movie);
    int32_t GetType() const override { return 11; }
    int32_t GetControlIndex() const { return 11; }
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
};
