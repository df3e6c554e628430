// How far the hero's experience has come towards the chapter's boss: the
// animated gauge (widget 8) that a finished mission runs from the old to
// the new percentage and that hides itself 5 s later, in one of eight
// chapter styles; the static banner (widget 9) on the same root clip; and
// the gauge's still copy on the in-game menu's map page, which the map page
// owns. The HUD manager owns the two widgets.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudBossComingGaugeWidget : public CHudWidget {
public:
    static constexpr int32_t kAutoHideMs = 5000;
    static constexpr int32_t kArabic = 12;
    static constexpr float kArabicTextX = 410.0f;
    static constexpr int32_t kFrozenTutorialStep = 31;
    static constexpr int32_t kGaugeTutorialFlag = 4096;

    void OnHide() override;
    void Init() override;
    void Update(int32_t ms) override;

    void AddProgress(int32_t amount);
    void SetMarker(int32_t value);
    void SetStyle(int32_t style);
    void SetPercent(int32_t percent);

    int32_t GetMarkerValue() const { return mMarkerValue; }
    int32_t GetStyle() const { return mStyle; }
    bool IsMarkerVisible() const { return mMarkerVisible; }
    int32_t GetTargetFrame() const { return mTargetFrame; }

    // The style's root clip ("BossComing" for values outside 1..8).
    static const char* RootName(int32_t style);

private:
    void BindStyle(const char* root);
    void HideNow() { SetVisible(false, false); }

    swf::CharacterHandle mFire;
    swf::CharacterHandle mAni;
    swf::CharacterHandle mLight;
    swf::CharacterHandle mPic;
    swf::CharacterHandle mTextAni;
    swf::CharacterHandle mBar;
    swf::CharacterHandle mText0;
    swf::CharacterHandle mText1;
    swf::CharacterHandle mNonius;
    swf::CharacterHandle mBossPercent;
    bool mAutoHide = true;
    bool mAnimating = false;
    int32_t mXp = 0;
    int32_t mMaxXp = 0;
    int32_t mMarkerValue = 0;
    int32_t mGained = 0;
    int32_t mStartPercent = 0;
    int32_t mMarkerPercent = 0;
    int32_t mTargetFrame = 0;
    int32_t mNewXp = 0;
    int32_t mElapsed = 0;
    int32_t mStyle = 0;
    bool mMarkerShowPending = false;
    bool mMarkerVisible = false;
};

class CHudBossComingWidget : public CHudWidget {
public:
    void OnShow() override;
    void Init() override;

private:
    swf::CharacterHandle mBar;
    swf::CharacterHandle mAni;
    swf::CharacterHandle mTextAni;
    swf::CharacterHandle mText0;
    swf::CharacterHandle mText1;
    swf::CharacterHandle mNonius;
    swf::CharacterHandle mFire;
    swf::CharacterHandle mPic;
    swf::CharacterHandle mBossPercent;
};

class CSwfMovie;

// The gauge drawn still on the in-game menu's map page, under "igm." roots
// whose own frames carry the percentage. It reads the HUD gauge's style and
// marker every frame.
class CIgmBossComingGauge {
public:
    explicit CIgmBossComingGauge(CSwfMovie* menuMovie) : mMovie(menuMovie) {}

    void SetShown(bool shown);
    void HideAll();
    void Show(int32_t percent, int32_t style);
    void SetMarker(bool visible, int32_t percent);
    void Refresh();

    static const char* RootName(int32_t style);

private:
    swf::CharacterHandle Find(const char* root, const char* suffix) const;

    CSwfMovie* mMovie;
    swf::CharacterHandle mRoot;
    swf::CharacterHandle mLight;
    swf::CharacterHandle mNonius;
    swf::CharacterHandle mBossPercent;
    const char* mRootName = nullptr;
    int32_t mXp = 0;
    int32_t mMaxXp = 0;
    int32_t mMarkerValue = 0;
};

// value × 100 / maximum, 0 for a maximum of 0; the product is taken in 64
// bits so that a large experience cannot overflow it.
int32_t BossComingPercent(int32_t value, int32_t maximum);
