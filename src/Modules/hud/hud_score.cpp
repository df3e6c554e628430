/*
 * The coin counter runs each addition through three flags: AddCoins sets mPending and clears
 * mStarted and mDone, and Update then starts the pop-up, waits for it, writes the balance and
 * waits for the flash. A separate clock, mShownTime, decides when the panel hides. The arena score
 * has no such steps: SetValue writes the number and Update counts mRemaining down from the hold
 * time that OnShow copies in.
 */
#include "hud_score.h"

#include <cstdio>
#include <string>

#include "hud_combat_world.h"
#include "hud_countdown.h"

namespace {

void StopScoreClipAtStart(swf::CharacterHandle& clip) {
    if (clip.isValid()) {
        clip.gotoAndStop(0);
        clip.setVisible(false);
    }
}

}  // namespace

// ---- coin balance ----

void CHudScoreWidget::Init() {
    mClip = Find("HudScore");
    if (!mClip.isValid()) {
        return;
    }
    mPop = Find("HudScore.Hud_score.AddScore");
    StopScoreClipAtStart(mPop);
    // mPop serves here as a passing handle for both clips and ends on "reduce"; AddCoins binds it
    // to "AddScore" before it is played.
    mPop = Find("HudScore.Hud_score.reduce");
    StopScoreClipAtStart(mPop);
    mPanel = Find("HudScore.Hud_score");
    mBalanceText = Find("HudScore.Hud_score.scoreBar.Score_txt.Score_txt._txt");
    if (mBalanceText.isValid()) {
        mBalanceText.setText("0");
    }
    mShownTime = 0;
}

void CHudScoreWidget::SetCoinText(int32_t number) {
    if (mBalanceText.isValid()) {
        mBalanceText.setText(HudFormatNumber(number).c_str());
    }
}

// The balance is read from the wallet, not summed here, so the wallet must already hold the new
// amount when this is called.
void CHudScoreWidget::AddCoins(int32_t amount) {
    if (!mVisible) {
        Show();
    }
    mBalance = HudCombatWorld().GetCoins();
    if (amount <= 0) {
        // A spend only rewrites the balance; its clock and flags stay.
        SetCoinText(mBalance);
        return;
    }
    swf::CharacterHandle reduce = Find("HudScore.Hud_score.reduce");
    if (reduce.isValid()) {
        reduce.setVisible(false);
    }
    mPop = Find("HudScore.Hud_score.AddScore");
    char text[40];
    std::snprintf(text, sizeof text, "+%s", HudFormatNumber(amount).c_str());
    if (mPop.isValid()) {
        mPop.gotoAndStop(0);
    }
    mPopText1 = Find("HudScore.Hud_score.AddScore.Anim_2._txt");
    mPopText2 = Find("HudScore.Hud_score.AddScore.Anim_3._txt");
    if (mPopText1.isValid() && mPopText2.isValid()) {
        mPopText1.setText(text);
        mPopText2.setText(text);
    }
    // An addition during a running animation starts the sequence over; the balance written at its
    // end then covers both.
    mPending = true;
    mStarted = false;
    mDone = false;
    mShownTime = 0;
    if (mVisible) {
        // Starts the sound and the pop-up at once, adding no time to the clock.
        Update(0);
    }
}

void CHudScoreWidget::Update(int32_t ms) {
    mShownTime += ms;
    if (mShownTime >= kShownMs) {
        Hide();
    }
    if (mDone) {
        return;
    }
    if (!mStarted) {
        if (mPending) {
            PlayHudSound("sfx_ui_score_awarded");
            if (mPop.isValid()) {
                mPop.setVisible(true);
                mPop.gotoAndPlay("_start");
            }
            mStarted = true;
        }
        return;
    }
    // Two parents up from the text field is the outer "Score_txt", the clip with the "light"
    // label.
    swf::CharacterHandle flash =
        mBalanceText.isValid() ? mBalanceText.getParent().getParent() : swf::CharacterHandle();
    if (mPending) {
        // A missing pop-up clip counts as finished, so the balance is still written.
        if (mPop.isValid() && mPop.isPlaying()) {
            return;
        }
        StopScoreClipAtStart(mPop);
        SetCoinText(mBalance);
        if (flash.isValid()) {
            flash.gotoAndPlay("light");
        }
        if (mPanel.isValid()) {
            mPanel.gotoAndPlay("show");
        }
        mPending = false;
        return;
    }
    if ((flash.isValid() && flash.isPlaying()) || (mPanel.isValid() && mPanel.isPlaying())) {
        return;
    }
    mStarted = false;
    mDone = true;
}

// ---- arena score ----

void CHudArenaScoreWidget::Init() {
    mClip = Find("Hud_score2");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mHold = kHoldMs;
}

void CHudArenaScoreWidget::SetValue(int32_t value, bool sticky) {
    mSticky = sticky;
    swf::CharacterHandle text = Find("Hud_score2.Hudscore2._txt");
    if (text.isValid()) {
        text.setText(std::to_string(value).c_str());
    }
    Show();
}

void CHudArenaScoreWidget::Update(int32_t ms) {
    if (mSticky || mRemaining < 1) {
        return;
    }
    mRemaining -= ms;
    if (mRemaining <= 0) {
        mRemaining = 0;
        Hide();
    }
}
