// The HUD's result panels: the rating panel (widget 7, "Rate_All") with its
// praise, fight-score and hit-or-miss banners, which hides itself when its
// banner's timeline ends and hands a fight score to the economy exactly
// then; and the reward panel (widget 60, "Reward"), which shows a reward's
// description, icon and counts and holds the HUD's touch controls until it
// is claimed. The HUD manager owns them.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudRatingWidget : public CHudWidget {
public:
    static constexpr int32_t kFightScoreReward = 5;

    void Init() override;
    void Update(int32_t ms) override;

    void ShowPraise();
    void ShowFightScore(int32_t score);
    void ShowMissResult(int32_t result);

    int32_t GetPendingScore() const { return mPendingScore; }

private:
    void BeginShow();
    void HideBanners();

    int32_t mPendingScore = 0;
    swf::CharacterHandle mRateBar;
    swf::CharacterHandle mRatebg;
    swf::CharacterHandle mRatebg1;
    swf::CharacterHandle mRateFight;
    swf::CharacterHandle mMissBar;
    bool mEnglish = true;
};

class CHudRewardWidget : public CHudWidget {
public:
    void OnShow() override;
    void OnHide() override;
    void Init() override;

    using CHudWidget::Show;
    // The text (section, id) is a format of `value`; `total` 0 leaves the
    // item animation parked.
    void Show(const char* section, const char* textId, const char* iconLabel, int32_t amount,
              int32_t value, int32_t total);
    // The claim: away at once, without the hide animation.
    void Close();

private:
    swf::CharacterHandle mDescription;
    swf::CharacterHandle mIcon;
    swf::CharacterHandle mCount;
};
