// The HUD's tappable markers over the 3D world: the grapple sight (widget
// 17) over the dock point the hero aims at, the plain "Sight" or the
// vehicle's "Mutual_1", and the target sight (widget 19, "Sight_L") that
// follows one object a behaviour graph picked, with its arrow, background
// and finger hint. Each owns a button whose rectangle follows its clip and
// reports a tap for one update. The HUD manager owns them.
#pragma once

#include <cstdint>
#include <memory>

#include "control_btn.h"
#include "hud_widget.h"

class CHudSightWidget : public CHudWidget {
public:
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    // Frames 0 and 1 of the four arrow clips; other values do nothing.
    void SetArrowFrame(int32_t frame);
    bool IsTapped() const { return mButton.pressed; }
    bool IsSightShown() const { return mSightShown; }
    bool IsVehicleShown() const { return mVehicleShown; }
    const CControlBtn& Button() const { return mButton; }

private:
    swf::CharacterHandle mSight;
    swf::CharacterHandle mVehicleSight;
    swf::CharacterHandle mVehicleIcon2;
    swf::CharacterHandle mVehicleIcon1;
    bool mSightShown = false;
    bool mVehicleShown = false;
    CControlBtn mButton;
};

class CHudTargetSightWidget : public CHudWidget {
public:
    static constexpr int32_t kAbove = 50;
    static constexpr int32_t kRectLeft = 50;
    static constexpr int32_t kRectBelow = 170;

    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void OnShow() override { mButton.Reset(); }
    void OnHide() override { mButton.Reset(); }

    void SetArrowVisible(bool visible);
    void SetFingerWanted(bool wanted);
    bool IsTapped() const { return mButton.pressed; }
    // The graph's mark: the object followed and whether an off-screen
    // target hides the arrow.
    void SetTarget(int32_t id, bool borderMode) {
        mTarget = id;
        mBorderMode = borderMode;
    }
    int32_t GetTarget() const { return mTarget; }
    bool IsBorderMode() const { return mBorderMode; }
    const CControlBtn& Button() const { return mButton; }

private:
    void Place(int32_t x, int32_t y);

    CControlBtn mButton;
    int32_t mTarget = -1;
    bool mBorderMode = false;
    swf::CharacterHandle mFinger;
    bool mFingerWanted = false;
};
