/*
 * Counts a mission time down on six digit clips, hides the clip at zero and plays a held warning
 * for the last ten seconds. Start sets the time and parks a bonus; Update lets the bonus animation
 * end, pours the bonus into the time and then goes back to counting. The sound hooks are one
 * shared set, reached through small wrappers that cope with a missing hook. A separate control at
 * the end keeps a bare countdown without any display.
 */
#include "hud_countdown.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hud_manager.h"
#include "swf_movie.h"
#include "system_popups.h"

namespace {

HudSoundHooks gHudSounds;

}  // namespace

void SetHudSoundHooks(const HudSoundHooks& hooks) {
    gHudSounds = hooks;
}

void PlayHudSound(const char* name) {
    if (gHudSounds.play != nullptr) {
        gHudSounds.play(name);
    }
}

// Whoever calls this has to keep the number, since StopHeldHudSound needs it to end the sound.
int64_t PlayHeldHudSound(const char* name) {
    return gHudSounds.playHeld != nullptr ? gHudSounds.playHeld(name) : 0;
}

void StopHeldHudSound(int64_t sound) {
    if (gHudSounds.stopHeld != nullptr && sound != 0) {
        gHudSounds.stopHeld(sound);
    }
}

// A held sound outlives the widget unless it is stopped here, because the number needed to stop it
// goes with the object.
CHudCountdown::~CHudCountdown() {
    StopWarning();
}

void CHudCountdown::Init() {
    mClip = Find("timebar");
    mBonus = Find("timebar.AddTime");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    if (mBonus.isValid()) {
        mBonus.setVisible(false);
    }
}

void CHudCountdown::SetDigit(const char* path, int32_t digit) {
    swf::CharacterHandle clip = Find(path);
    if (clip.isValid()) {
        clip.gotoAndStop(digit);
    }
}

// 75430 ms is written as 01 15 43: the last millisecond digit is dropped, not rounded. From 100
// minutes on the minutes stay at 99 while seconds and hundredths keep running.
void CHudCountdown::WriteClock(int32_t t) {
    // A negative time cannot reach here (the clock stops at 0), but the
    // digits must stay 0..9 whatever the caller passed.
    t = std::max(t, 0);
    const int32_t minutes = t >= 100 * 60000 ? kMaxMinutes : t / 60000;
    const int32_t seconds = (t / 1000) % 60;
    const int32_t millis = t % 1000;
    SetDigit("timebar.score_0", minutes / 10);
    SetDigit("timebar.score_1", minutes % 10);
    SetDigit("timebar.score_2", seconds / 10);
    SetDigit("timebar.score_3", seconds % 10);
    SetDigit("timebar.score_4", millis / 100);
    SetDigit("timebar.score_5", (millis / 10) % 10);
}

void CHudCountdown::WriteBonus(int32_t seconds) {
    seconds = std::clamp(seconds, 0, 99);
    for (const char* anim : {"timebar.AddTime.Anim_2", "timebar.AddTime.Anim_3"}) {
        SetDigit((std::string(anim) + ".score_0").c_str(), seconds / 10);
        SetDigit((std::string(anim) + ".score_1").c_str(), seconds % 10);
    }
}

void CHudCountdown::Start(int32_t timeMs, int32_t bonusMs) {
    mRemaining = timeMs;
    WriteClock(mRemaining);
    ShowAnimated(true);
    if (bonusMs != 0) {
        mBonusPlaying = true;
        WriteBonus(bonusMs / 1000);
        if (mBonus.isValid()) {
            mBonus.setVisible(true);
            mBonus.gotoAndPlay("_start");
        }
        // Only parked here: Update adds it to the time once mBonusPlaying has dropped, and until
        // then the clock counts down as usual.
        mPendingBonus = bonusMs;
        if (!IsVisible()) {
            ShowAnimated(true);
        }
    } else {
        // A bonus still pending from an earlier start is poured into this
        // time at the next update.
        mBonusPlaying = false;
        if (mBonus.isValid()) {
            mBonus.setVisible(false);
        }
    }
    PlayHudSound("sfx_ui_countdown_start");
}

void CHudCountdown::StopWarning() {
    if (gHudSounds.stopHeld != nullptr && mWarning != 0) {
        gHudSounds.stopHeld(mWarning);
    }
    // Clearing the number makes a second call harmless, so Hide, the expiry and the destructor can
    // each call this.
    mWarning = 0;
}

void CHudCountdown::Hide() {
    HideAnimated(true);
    StopWarning();
}

void CHudCountdown::Update(int32_t ms) {
    // Frames count from 0, so the last one is the frame count minus 1.
    if (mBonusPlaying && mBonus.isValid() &&
        mBonus.getCurrentFrame() == mBonus.getFrameCount() - 1) {
        mBonusPlaying = false;
    } else if (mBonusPlaying && !mBonus.isValid()) {
        // Without the animation there is nothing to wait for.
        mBonusPlaying = false;
    }
    if (mPendingBonus != 0 && !mBonusPlaying) {
        // With 16 ms updates a step is 480 ms, so a 5000 ms bonus takes ten full steps and an
        // eleventh for the remaining 200. A negative bonus is poured the same way, downwards.
        const int64_t step = int64_t{ms} * kPourSpeed;
        const int64_t pending = mPendingBonus;
        if ((pending < 0 ? -pending : pending) > step) {
            const int64_t signedStep = pending < 0 ? -step : step;
            mRemaining = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{mRemaining} + signedStep, INT32_MIN, INT32_MAX));
            mPendingBonus = static_cast<int32_t>(pending - signedStep);
        } else {
            mRemaining = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{mRemaining} + pending, INT32_MIN, INT32_MAX));
            mPendingBonus = 0;
        }
        WriteClock(mRemaining);
        // No time is counted down in an update that pours.
        return;
    }
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    mPaused = popups != nullptr && popups->IsDialogOpen();
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        const CHudWidget* purchase = widgets->GetWidget(72);
        if (purchase != nullptr && purchase->IsVisible()) {
            mPaused = true;
        }
    }
    if (mRemaining < 1) {
        return;
    }
    // Arming above the limit makes the warning sound once per crossing. A clock first started at
    // 8000 ms stays silent, and a bonus that lifts the time above 10000 arms it again.
    if (mRemaining >= kWarningMs + 1) {
        mWarningArmed = true;
    }
    if (!mPaused) {
        mRemaining -= ms;
    }
    if (mRemaining <= 0) {
        mRemaining = 0;
        HideAnimated(true);
        StopWarning();
        return;
    }
    if (mRemaining <= kWarningMs && mWarningArmed) {
        if (gHudSounds.playHeld != nullptr) {
            mWarning = gHudSounds.playHeld("sfx_ui_countdown_10seconds");
        }
        mWarningArmed = false;
    }
    WriteClock(mRemaining);
}

void CTimerControlBtn::Start(int32_t timeMs) {
    SetEnabled(true);
    mRemaining = timeMs;
}

void CTimerControlBtn::Update(int32_t ms) {
    if (mRemaining < 1) {
        return;
    }
    // Stops at 0 without disabling the control; a new Start sets the next time.
    mRemaining = std::max(0, mRemaining - ms);
}
