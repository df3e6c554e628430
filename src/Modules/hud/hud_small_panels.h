// The HUD's small panels: the coin flyout (widget 68, "CoinChange") that
// flies in an amount earned in one of two styles for its display time; the
// HUD's own confirm box (39, "ConfirmBox") that its OK and cancel close; the
// recommend marker (41), the collection figure (57) and the cut-scene skip
// button (66), which only bind their clips; the virtual pad's finger hint
// (42), which plays while shown; and the calorie panel (58) with its
// minutes-and-seconds countdown. The HUD manager owns them; graphs and the
// in-game screen show and hide them.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudCoinChangeWidget : public CHudWidget {
public:
    static constexpr int32_t kServerStyle = 8;
    static constexpr int32_t kDailyStyle = 7;

    void Init() override;
    void Update(int32_t ms) override;
    void ShowAmount(int32_t amount, int32_t style, int32_t displayMs);
    int32_t GetDisplayTime() const { return mDisplayTime; }

private:
    int32_t mDisplayTime = 0;
    swf::CharacterHandle mPanel7;
    swf::CharacterHandle mPanel8;
};

class CHudConfirmBoxWidget : public CHudWidget {
public:
    void OnShow() override {}
    void Init() override;
    void OnOk() { Hide(); }
    void OnCancel() { Hide(); }

private:
    swf::CharacterHandle mText;
};

class CHudRecommendWidget : public CHudWidget {
public:
    void Init() override { mClip = Find("Recommend"); }
};

class CHudCollectionWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override {}

private:
    swf::CharacterHandle mText1;
    swf::CharacterHandle mText2;
};

class CHudSkipWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override {}
    void OnHide() override {}
};

class CHudVpadMoveWidget : public CHudWidget {
public:
    void OnShow() override;
    void OnHide() override;
    void Init() override;

private:
    swf::CharacterHandle mFinger;
};

class CHudCalorieWidget : public CHudWidget {
public:
    void Init() override;
    void Update(int32_t ms) override;
    void WriteTime(int32_t ms);
    // Nothing in the game starts the countdown; the panel shows its
    // movie's text unless something does.
    void SetCountdown(int32_t ms) { mCountdown = ms; }
    int32_t GetCountdown() const { return mCountdown; }

private:
    swf::CharacterHandle mTimeText;
    int32_t mCountdown = 0;
};
