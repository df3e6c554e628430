// The two swipe quick-time panels of the HUD: one swipe in the direction an
// arrow shows (widget 27), and alternating left and right swipes that fill a
// bar (widget 33). Each takes the whole screen as its input, judges the
// swipe against the point where the finger landed, and leaves its outcome
// in the quick-time flags its starter polls. The HUD manager owns them;
// main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "control_btn.h"
#include "hud_widget.h"

// What the swipe panels need from above the HUD: the screen size their
// full-screen input covers, and the hero's behaviour-graph variable
// "LastQTEDir" that the chosen arrow is written to. Unset: the application's
// screen 0, and no hero to tell.
struct HudQteHooks {
    void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
    void (*storeLastQteDirection)(int32_t value) = nullptr;
};
void SetHudQteHooks(const HudQteHooks& hooks);
// The screen size the full-screen panels cover, through the hooks.
void HudQteScreenSize(int32_t& width, int32_t& height);

// Widget 27: one swipe in the shown direction before the time limit.
class CHudQteArrowWidget : public CHudQteWidget {
public:
    static constexpr int32_t kDefaultTimeLimitMs = 100000;

    CHudQteArrowWidget() : CHudQteWidget(14) {}

    void OnShow() override;
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void LayoutHitArea() override;
    void Reset() override;

    // Starters set these before Show. A forced direction of -1 chooses at
    // random; display only shows the arrow and never judges.
    int32_t timeLimit = 0;
    int32_t forcedDirection = -1;
    bool displayOnly = false;

    int32_t GetDirection() const { return mDirection; }
    CControlBtn* Button() { return mButton.get(); }

private:
    void ShowArrow();

    bool mClosed = false;
    int32_t mElapsed = 0;
    int32_t mDirection = 0;
    swf::CharacterHandle mArrow;
    std::unique_ptr<CControlBtn> mButton;
};

// Widget 33: after the first arrow, ten more swipes alternating left and
// right, each leg longer than 300 pixels, fill the bar.
class CHudQteSlotWidget : public CHudQteWidget {
public:
    static constexpr int32_t kRequiredSwipes = 10;
    static constexpr int32_t kMinimumLegPx = 300;

    CHudQteSlotWidget() : CHudQteWidget(18) {}

    void OnShow() override;
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void LayoutHitArea() override;
    void Reset() override;

    int32_t timeLimit = 0;

    int32_t GetDirection() const { return mDirection; }
    int32_t GetCount() const { return mCount; }
    int32_t GetBarTarget() const { return mBarTarget; }
    CControlBtn* Button() { return mButton.get(); }

private:
    void Advance();
    void ShowArrow();

    bool mClosed = false;
    int32_t mElapsed = 0;
    int32_t mDirection = 0;
    int32_t mAnchorX = 0;
    int32_t mAnchorY = 0;
    swf::CharacterHandle mArrow;
    swf::CharacterHandle mBar;
    std::unique_ptr<CControlBtn> mButton;
    int32_t mRequired = kRequiredSwipes;
    int32_t mCount = 0;
    int32_t mBarTarget = 0;
};
