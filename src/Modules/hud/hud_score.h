// The HUD's two counters: the coin balance (widget 10, "HudScore"), which
// pops up with every addition, plays the added amount with a sound, writes
// the new balance with a flash and hides 10 s after the last addition; and
// the arena's plain score (widget 50, "Hud_score2"), up for 2 s unless
// told to stay. The HUD manager owns them; the economy and the arena mode
// feed them.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudScoreWidget : public CHudWidget {
public:
    static constexpr int32_t kShownMs = 10000;

    void Init() override;
    void Update(int32_t ms) override;
    // After every change of the coin wallet, with the amount added.
    void AddCoins(int32_t amount);
    void SetCoinText(int32_t number);
    // The last addition has finished all its animations.
    bool IsDone() const { return mDone; }
    int32_t GetShownTime() const { return mShownTime; }

private:
    swf::CharacterHandle mPanel;
    swf::CharacterHandle mPop;
    swf::CharacterHandle mBalanceText;
    swf::CharacterHandle mPopText1;
    swf::CharacterHandle mPopText2;
    int32_t mBalance = 0;
    bool mPending = false;
    bool mStarted = false;
    bool mDone = false;
    int32_t mShownTime = 0;
};

class CHudArenaScoreWidget : public CHudWidget {
public:
    static constexpr int32_t kHoldMs = 2000;

    void OnShow() override { mRemaining = mHold; }
    void Init() override;
    void Update(int32_t ms) override;
    void SetValue(int32_t value, bool sticky);

private:
    int32_t mRemaining = 0;
    int32_t mHold = 0;
    bool mSticky = false;
};
