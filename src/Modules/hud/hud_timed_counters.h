// The countdowns of timed objectives: the gang-war kill counter (widget 51,
// "KillBud") with its defeated count and minutes and seconds, the save
// countdown (widget 34, "Save"), a bar that fills as the time runs out, at
// the world's slow-motion rate, with an alarm in its last part, and the
// graphs' progress bar (widget 23, "Save" or "wrapping"), whose value runs
// down while it shows and can be topped up. They hide themselves at the
// end; their owners ask. The HUD manager owns them.
#pragma once

#include <cstdint>
#include <string>

#include "hud_widget.h"

// The world's time scale in percent, 100 when normal. The game installs
// it; without one time runs normally.
void SetHudTimeScaleQuery(int32_t (*percent)());

class CHudKillCounterWidget : public CHudWidget {
public:
    void Init() override;
    void Update(int32_t ms) override;
    void Start(int32_t timeMs, int32_t kills, int32_t target);
    void SetKills(int32_t kills);
    void HideNow();
    bool IsTimeUp() const { return mTimeLeft == 0; }
    void Refresh(int32_t ms);

private:
    int32_t mTimeLeft = 0;
    int32_t mKills = 0;
    int32_t mTarget = 0;
    swf::CharacterHandle mKillText;
    swf::CharacterHandle mTimeText;
    std::string mDefeatLabel;
    std::string mTimeLabel;
};

class CHudSaveCountdownWidget : public CHudWidget {
public:
    static constexpr int32_t kFullFrame = 2000;
    static constexpr int32_t kAlarmAfterFrame = 1380;

    ~CHudSaveCountdownWidget() override;
    void Init() override;
    void Update(int32_t ms) override;
    void Start(int32_t timeMs);
    void Stop();
    void SetFailed(bool failed);

    int32_t GetTimeLeft() const { return mTimeLeft; }
    bool IsAlarmHeld() const { return mAlarm != 0; }

private:
    void DrawBar(int32_t left);
    void StopAlarm();

    int32_t mTotal = 0;
    int32_t mTimeLeft = 0;
    swf::CharacterHandle mFailedMark;
    swf::CharacterHandle mBar;
    int64_t mAlarm = 0;
};

class CHudSaveWrapBarWidget : public CHudWidget {
public:
    static constexpr int32_t kFullFrame = 2000;

    void Init() override;
    // Its time is cleared by every hide, so a hidden bar is an empty one.
    void OnHide() override { mRemaining = 0; }
    void Update(int32_t ms) override;

    // Maximum and value both become `maximum`; the bar is redrawn.
    void Reset(int32_t maximum);
    // Shown (the normal look) with its "_start" clip played.
    void Start();
    // The value grows by `amount` up to the maximum.
    void Add(int32_t amount);
    // The "wrapping" clips in place of "Save"'s; a bar on screen moves
    // to the new clips.
    void SetLabel(bool wrapping);
    void SetFailedLook(bool failed);

    int32_t GetTotal() const { return mTotal; }
    int32_t GetRemaining() const { return mRemaining; }
    bool IsWrapping() const { return mWrapping; }
    // The bar clip's frame for the value: 0 full, 2000 empty.
    int32_t BarFrame() const;

private:
    void Redraw();

    int32_t mTotal = 0;
    int32_t mRemaining = 0;
    bool mWrapping = false;
    swf::CharacterHandle mFailed;
    swf::CharacterHandle mBar;
};
