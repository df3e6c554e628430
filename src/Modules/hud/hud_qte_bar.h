// The timing-bar quick-time panel of the HUD (widget 24): a marker slides
// back and forth along a bar, and one tap anywhere on the screen decides the
// run by whether the marker stands over the target zone. It has no time
// limit and shows its result until its starter hides it. The HUD manager
// owns it; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "control_btn.h"
#include "hud_widget.h"

class CHudQteBarWidget : public CHudQteWidget {
public:
    CHudQteBarWidget() : CHudQteWidget(11) {}

    void OnShow() override;
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void LayoutHitArea() override;
    void Reset() override;

    // Speed mode 1, 0 or -1 (20, 10 or 4 pixels an update) and target
    // choice 1 ("blue0") or 0 ("blue1"); other values count as 0.
    void Configure(int32_t speedMode, int32_t targetChoice);
    // Places the target and the marker at random and may turn the marker.
    void Randomize();

    int32_t GetSpeed() const { return mSpeed; }
    int32_t GetTargetLeft() const { return mTargetLeft; }
    int32_t GetTargetRight() const { return mTargetRight; }
    int32_t GetBarWidth() const { return mBarWidth; }
    CControlBtn* Button() { return mButton.get(); }

private:
    bool mClosed = false;
    swf::CharacterHandle mBarLine;
    swf::CharacterHandle mMarker;
    swf::CharacterHandle mTarget;
    swf::CharacterHandle mResult;
    swf::CharacterHandle mResultText;
    int32_t mSpeed = 0;
    int32_t mBarWidth = 0;
    int32_t mTargetWidth = 0;
    int32_t mTargetLeft = 0;
    int32_t mTargetRight = 0;
    bool mInside = false;
    std::unique_ptr<CControlBtn> mButton;
};
