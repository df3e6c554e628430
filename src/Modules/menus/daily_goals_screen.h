// The daily-goals menu's movie: the time left until the goals reset, the
// goal's title and task, a portrait, four reward icons along the progress
// bar, the bar with its travelling value label, and the claim button. When
// the reset countdown runs out on screen it starts a new day once and sends
// the player back. Owned by the daily-goals menu; main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "swf_screen.h"

class CDailyGoalsScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;

    // "<device class>_DailyGoals.swf".
    void Load() override;
    void Update(int32_t deltaMs) override;

    // Arms the countdown with the seconds until the goals reset.
    void SetCountdown(int32_t seconds);
    void SetPortrait(const char* label);
    // Texts of the section by identifier; one not found leaves its field empty.
    void SetTitles(const char* section, const char* titleId, const char* taskId);
    void SetProgressIcon(int32_t index, int32_t number, const char* itemLabel, int32_t count,
                         bool selected);
    // The bar parked on frame `percent`, the value label moved along the
    // bar's light: x + (percent - 50) / 100 of its width.
    void SetProgress(int32_t percent, int32_t value);
    void SetButton(bool claimed);
    // A day without a goal (offline, or none answered): the task line says
    // so and the stages, whose points and rewards are unknown, and the
    // countdown are hidden.
    void ShowNoGoal(bool none);
    void FormatCountdown(int32_t seconds);

    int32_t CountdownMs() const { return mCountdownMs; }
    bool Armed() const { return mArmed; }

    // What an expired countdown does: the daily-quest manager's new day,
    // then the daily-goals menu's return to the screen it came from.
    static void SetNewDayHandler(std::function<void()> handler);

private:
    int32_t mCountdownMs = 0;
    int32_t mSecondsShown = 0;
    bool mArmed = false;
};
