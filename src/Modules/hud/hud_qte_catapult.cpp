/*
 * Runs a two-button tapping game in which both bars must be full at the same time. OnTouch feeds
 * the buttons; Update then advances the bars, tests for the win and only after that takes new
 * taps, so a tap moves its bar from the next update on. A side's value is the frame its bar is
 * heading for, not the frame shown. Once the run is finished, Update plays the burst, waits for it
 * to end and hides the panel.
 */
#include "hud_qte_catapult.h"

#include <algorithm>

#include "hud_countdown.h"

void CHudQteCatapultWidget::Init() {
    mClip = Find("QTE.QTE_13");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    const char* clips[2] = {"QTE.QTE_13.UpClick", "QTE.QTE_13.UpClick1"};
    const char* bars[2] = {"QTE.QTE_13.Green1.greenBar1", "QTE.QTE_13.Green1.greenBar"};
    const char* sounds[2] = {"ev_sfx_catapult_minigame_increment_left",
                             "ev_sfx_catapult_minigame_increment_right"};
    // One index ties a side's button clip, bar and sound together, so the three arrays must keep
    // the same order.
    for (int32_t i = 0; i < 2; ++i) {
        Side& side = mSides[i];
        side.button = std::make_unique<CTouchButton>(mMovie);
        side.button->BindClip(clips[i]);
        side.button->SetActive(true);
        side.bar = Find(bars[i]);
        side.tapSound = sounds[i];
    }
    mBurst = Find("QTE.QTE_13.Green1.UpBom");
}

void CHudQteCatapultWidget::Reset() {
    CHudQteWidget::Reset();
    mElapsed = 0;
    for (Side& side : mSides) {
        side.value = 0;
        side.rising = false;
        side.draining = false;
        side.full = false;
        side.idle = 0;
        if (side.bar.isValid()) {
            // The end of a run hides the bars, so they have to be shown again here.
            side.bar.setVisible(true);
            side.bar.gotoAndStop(0);
        }
        if (side.button != nullptr) {
            side.button->Reset();
        }
    }
    if (mBurst.isValid()) {
        mBurst.setVisible(false);
    }
}

void CHudQteCatapultWidget::OnShow() {
    PlayHudSound("ev_sfx_ui_catapult_minigame_menu_intro");
    Reset();
}

// A rising bar plays until it reaches the frame in value, and idle time counts from there.
// Draining takes one step per update, whatever ms is: with 33 ms updates a bar at 20 starts to
// drain once idle reaches 1518 and is empty 20 updates later.
void CHudQteCatapultWidget::UpdateBar(Side& side, int32_t ms) {
    if (side.rising) {
        if (side.bar.isValid() && side.bar.getCurrentFrame() == side.value) {
            // At 100 the clip plays on, because Update calls a bar full only at its last frame.
            if (side.value != 100) {
                side.bar.stop();
            }
            side.rising = false;
        }
        side.draining = false;
        side.idle = ms;
    } else {
        side.idle += ms;
    }
    if (!side.rising && side.idle > kDrainAfterMs && side.value >= 1) {
        side.draining = true;
    }
    if (side.draining) {
        // A full bar that drains no longer counts, so the other side has to fill before this one's
        // idle time runs out.
        side.full = false;
        side.value -= 1;
        if (side.bar.isValid()) {
            side.bar.gotoAndStop(side.value);
        }
        if (side.value == 0) {
            side.draining = false;
            side.idle = 0;
        }
    }
}

void CHudQteCatapultWidget::Update(int32_t ms) {
    if (mFinished) {
        // The visibility test starts the burst just once. A run that ended on an empty bar gets
        // the burst too, but not the success sound; without a burst clip the panel hides at once.
        if (mBurst.isValid() && !mBurst.isVisible()) {
            mBurst.setVisible(true);
            mBurst.gotoAndPlay(0);
            for (Side& side : mSides) {
                if (side.bar.isValid()) {
                    side.bar.setVisible(false);
                }
            }
        }
        if (!(mBurst.isValid() && mBurst.isPlaying())) {
            if (mSucceeded) {
                PlayHudSound("sfx_ui_catapult_minigame_succeed");
            }
            Hide();
        }
        return;
    }
    mElapsed += ms;
    for (Side& side : mSides) {
        if (side.button != nullptr) {
            side.button->Update(ms);
        }
    }
    for (Side& side : mSides) {
        UpdateBar(side, ms);
    }
    for (Side& side : mSides) {
        if (side.bar.isValid() && side.bar.getCurrentFrame() == side.bar.getFrameCount() - 1) {
            side.full = true;
            side.bar.stop();
        }
    }
    if (mSides[0].full && mSides[1].full) {
        mFinished = true;
        mSucceeded = true;
        return;
    }
    for (Side& side : mSides) {
        // A tap during a rise jumps the bar to the old value before adding the step, so the
        // picture stays at most one step behind. A value of 95 goes to 100, not 105, and at 100
        // taps do nothing.
        if (side.button != nullptr && side.button->pressed && side.value <= 99) {
            PlayHudSound(side.tapSound);
            side.rising = true;
            if (side.bar.isValid()) {
                side.bar.gotoAndPlay(side.value);
            }
            side.value = std::min(side.value + kStep, 100);
        }
    }
    // Tested after the taps, so a tap in this same update still saves an empty bar.
    if (mElapsed >= kGraceMs && (mSides[0].value == 0 || mSides[1].value == 0)) {
        mFinished = true;
    }
}

bool CHudQteCatapultWidget::OnTouch(const kqf::CoreEvent& event) {
    for (Side& side : mSides) {
        if (side.button != nullptr && side.button->OnTouchEvent(event)) {
            return true;
        }
    }
    return false;
}
