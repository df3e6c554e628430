/*
 * The panels bind their clips by path in Init and leave most showing and hiding to the base class.
 * Two of them run a clock in Update: the flyout's is set by ShowAmount and the calorie panel's by
 * SetCountdown. In both, zero or less means idle, and running out hides the panel once.
 */
#include "hud_small_panels.h"

#include <cstdio>
#include <string>

namespace {

void ShowPanelClip(swf::CharacterHandle clip, bool shown) {
    if (clip.isValid()) {
        clip.setVisible(shown);
    }
}

}  // namespace

// ---- coin flyout ----

void CHudCoinChangeWidget::Init() {
    mPanel7 = Find("CoinChange.Satisfaction");
    mPanel8 = Find("CoinChange.Satisfaction1");
    ShowPanelClip(mPanel7, false);
    ShowPanelClip(mPanel8, false);
    mClip = mPanel8;
}

void CHudCoinChangeWidget::ShowAmount(int32_t amount, int32_t style, int32_t displayMs) {
    mDisplayTime = displayMs;
    swf::CharacterHandle text1;
    swf::CharacterHandle text2;
    const char* panel = style == kServerStyle  ? "CoinChange.Satisfaction1"
                        : style == kDailyStyle ? "CoinChange.Satisfaction"
                                               : nullptr;
    // Any other style picks no panel: the amount is written nowhere, but the clip used last still
    // plays and the display clock still runs.
    if (panel != nullptr) {
        const std::string root = panel;
        mClip = style == kServerStyle ? mPanel8 : mPanel7;
        text1 = Find((root + ".AddScore._txt").c_str());
        text2 = Find((root + ".AddScore1._txt").c_str());
        for (const char* part : {".red", ".AddScore", ".AddScore1"}) {
            ShowPanelClip(Find((root + part).c_str()), false);
        }
        ShowPanelClip(mPanel7, style == kDailyStyle);
        ShowPanelClip(mPanel8, style == kServerStyle);
    }
    const std::string number = std::to_string(amount);
    for (swf::CharacterHandle* text : {&text1, &text2}) {
        if (text->isValid()) {
            text->setText(number.c_str());
        }
    }
    // Jumping to "_start" replays the fly-in from its beginning when a new amount comes while an
    // old one is up.
    if (mClip.isValid()) {
        mClip.gotoAndPlay("_start");
    }
    // Update hides this parent clip when the time is up, so it has to be shown again for every
    // amount.
    ShowPanelClip(Find("CoinChange"), true);
    ShowAnimated(false);
}

void CHudCoinChangeWidget::Update(int32_t ms) {
    // A display time of zero or less starts no clock, so the flyout then stays until something
    // else hides it.
    if (mDisplayTime < 1) {
        return;
    }
    mDisplayTime -= ms;
    if (mDisplayTime <= 0) {
        ShowPanelClip(Find("CoinChange"), false);
        HideAnimated(false);
    }
}

// ---- confirm box ----

void CHudConfirmBoxWidget::Init() {
    mClip = Find("ConfirmBox");
    mText = Find("ConfirmBox.bar._txt");
}

// ---- collection and skip ----

void CHudCollectionWidget::Init() {
    mClip = Find("Collection");
    mText1 = Find("Collection.Figure._txt1");
    mText2 = Find("Collection.Figure._txt2");
}

void CHudSkipWidget::Init() {
    mClip = Find("Skip");
    ShowPanelClip(mClip, false);
}

// ---- virtual-pad hint ----

void CHudVpadMoveWidget::Init() {
    mClip = Find("Vpadmove");
    mFinger = Find("Vpadmove.Finger");
}

void CHudVpadMoveWidget::OnShow() {
    if (mFinger.isValid()) {
        // The hint starts from its first frame whenever it is shown; OnHide stops it so that it
        // doesn't run on unseen.
        mFinger.gotoAndPlay(0);
    }
}

void CHudVpadMoveWidget::OnHide() {
    if (mFinger.isValid()) {
        mFinger.stop();
    }
}

// ---- calorie timer ----

void CHudCalorieWidget::Init() {
    mClip = Find("Calorie");
    mTimeText = Find("Calorie.time._txt");
    // Bound as the panel has them; the widget never changes them.
    (void)Find("Calorie.bud._txt1");
    (void)Find("Calorie.icon");
}

void CHudCalorieWidget::Update(int32_t ms) {
    if (mCountdown <= 0) {
        return;
    }
    mCountdown -= ms;
    // The text is written while time is left; at the end the panel hides without writing 00:00.
    if (mCountdown > 0) {
        WriteTime(mCountdown);
    } else {
        mCountdown = 0;
        Hide();
    }
}

// For 3725000 ms the minutes are 62 - 60 = 2 and the seconds 3725 - 3720 = 5, written digit by
// digit as "02:05".
void CHudCalorieWidget::WriteTime(int32_t t) {
    // The minutes within the hour: the hours are dropped.
    const int32_t minutes = t / 60000 - (t / 3600000) * 60;
    const int32_t seconds = t / 1000 - (t / 60000) * 60;
    char text[32];
    std::snprintf(text, sizeof text, "%d%d:%d%d", minutes / 10, minutes % 10, seconds / 10,
                  seconds % 10);
    if (mTimeText.isValid()) {
        mTimeText.setText(text);
    }
}
