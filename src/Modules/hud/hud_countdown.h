// The mission clock of the in-game HUD (widget 22, clip "timebar"): minutes,
// seconds and hundredths on six digit clips, counting down while no dialog
// is open, a warning sound at ten seconds, and a bonus poured in at thirty
// times real speed after its animation. Beside it the timer control of the
// in-game screen (control 17), which only holds a countdown a behaviour
// graph started. The HUD manager owns the clock, the screen the control.
#pragma once

#include <cstdint>

#include "control_btn.h"
#include "hud_widget.h"

// How the HUD's widgets play sounds: a sound that plays on, and one that is
// held (a number, 0 for none) so that it can be stopped. The game installs
// its sound manager here; without hooks nothing plays.
struct HudSoundHooks {
    void (*play)(const char* name) = nullptr;
    int64_t (*playHeld)(const char* name) = nullptr;
    void (*stopHeld)(int64_t sound) = nullptr;
};
void SetHudSoundHooks(const HudSoundHooks& hooks);
void PlayHudSound(const char* name);
// A held sound's number (0 without hooks) and its stop (0 stops nothing).
int64_t PlayHeldHudSound(const char* name);
void StopHeldHudSound(int64_t sound);

class CHudCountdown : public CHudWidget {
public:
    // The clock shows at most this many minutes.
    static constexpr int32_t kMaxMinutes = 99;
    static constexpr int32_t kPourSpeed = 30;
    static constexpr int32_t kWarningMs = 10000;

    ~CHudCountdown() override;
    void Init() override;
    void Update(int32_t ms) override;
    void Start(int32_t timeMs, int32_t bonusMs);
    void Hide();
    bool IsExpired() const { return mRemaining == 0; }

    int32_t GetRemaining() const { return mRemaining; }
    int32_t GetPendingBonus() const { return mPendingBonus; }
    bool IsPaused() const { return mPaused; }
    bool IsBonusPlaying() const { return mBonusPlaying; }

private:
    void WriteClock(int32_t timeMs);
    void WriteBonus(int32_t seconds);
    void SetDigit(const char* path, int32_t digit);
    void StopWarning();

    int32_t mRemaining = 0;
    int32_t mPendingBonus = 0;
    bool mPaused = false;
    bool mWarningArmed = false;
    int64_t mWarning = 0;
    swf::CharacterHandle mBonus;
    bool mBonusPlaying = false;
};

class CTimerControlBtn : public CControlBtn {
public:
    CTimerControlBtn() : CControlBtn(0, 0, 10, 10) {}
    int32_t GetType() const override { return 17; }
    void Start(int32_t timeMs);
    void Update(int32_t ms) override;
    int32_t GetRemaining() const { return mRemaining; }

private:
    int32_t mRemaining = 0;
};
