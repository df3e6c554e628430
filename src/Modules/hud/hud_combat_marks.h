// What marks a fight on the HUD: the red hurt flash (widget 2, "Hurt"),
// 1500 ms a hit and held while the hero's health is low; the reticle
// (widget 32, "Aim") over a world object, white or red with a range test,
// or at a fixed screen point, with a button over it; the arrow floating
// over a world object (widget 20, "Arrow_down"); and the distance label
// (widget 3, "Distance_all") drawn by the movie's script. The HUD manager
// owns them; the hero, the guide marker, the bosses and the graphs drive
// them.
#pragma once

#include <cstdint>
#include <string>

#include "control_btn.h"
#include "hud_widget.h"

class CHudHurtWidget : public CHudWidget {
public:
    static constexpr int32_t kFlashMs = 1500;
    static constexpr int32_t kColourEffect = 11;

    void OnShow() override;
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    void SetLowHealth(bool on);

    bool IsHeld() const { return mHold; }
    int32_t GetTimeLeft() const { return mTimeLeft; }

private:
    int32_t mTimeLeft = 0;
    bool mHold = false;
    swf::CharacterHandle mLight;
};

class CHudAimWidget : public CHudWidget {
public:
    static constexpr int32_t kRedRange = 151;

    void OnShow() override;
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    void SetTarget(int32_t objectId, int32_t mode);
    void SetFixedPosition(bool on, int32_t x, int32_t y);

    int32_t GetTarget() const { return mTarget; }
    int32_t GetMode() const { return mMode; }
    const CControlBtn& Button() const { return mButton; }

private:
    void ShowMode();

    int32_t mTarget = -1;
    CControlBtn mButton{0, 0, 10, 10};
    bool mFixed = false;
    int32_t mFixedX = 0;
    int32_t mFixedY = 0;
    swf::CharacterHandle mWhite;
    swf::CharacterHandle mRed;
    int32_t mMode = 0;
};

class CHudDownArrowWidget : public CHudWidget {
public:
    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;
    void SetTarget(int32_t objectId) { mTarget = objectId; }
    int32_t GetTarget() const { return mTarget; }

private:
    swf::CharacterHandle mArrow;
    int32_t mTarget = -1;
};

class CHudDistanceWidget : public CHudWidget {
public:
    void Init() override;
    // The root clip alone; the widget's visible flag stays.
    void ShowLabel();
    void HideLabel();
    // Hands the label's pixel position (in movie units), text and value to
    // the movie's "SetConditionDistance".
    void SetConditionDistance(int32_t x, int32_t y, const std::string& text, float value);
    // "<metres> <unit>" of a distance in world units (centimetres).
    static std::string DistanceText(float distance);
};
