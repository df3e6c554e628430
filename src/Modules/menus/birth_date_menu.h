// The screen that asks the player for a birth date and sends it to the game
// server; pushed over the main menu, it pops itself once the server took
// the date. The client applies no age rule of its own. Main thread only.
#pragma once

#include <cstdint>

#include "menu_base.h"
#include "online_retry.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

// The birth-date movie, "<device class>_BrithDate.swf" (the file's name is
// spelt so).
class CBirthDateScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;
    void Load() override;
};

class CBirthDateMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 17;
    // The pending action that pops the screen on the next update.
    static constexpr int32_t kActionPop = 21;
    // The picker's starting date.
    static constexpr int32_t kPickerYear = 2014;
    static constexpr int32_t kPickerMonth = 3;
    static constexpr int32_t kPickerDay = 6;

    CBirthDateMenu() { SetScreenType(kScreenType); }
    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void OnCommand(const char* command, const char* argument) override;
    bool OnFirstUpdate() override { return false; }

    // "year-month-day": the first three "-"-separated parts as decimal
    // numbers; a missing or unreadable part is 0, a number past the int
    // range is held at its edge.
    static void ParseBirthDay(const char* text, int32_t& year, int32_t& month, int32_t& day);
    void ShowDatePicker();
    // The server's answer to the date: 0 took it.
    void OnBirthdaySent(int32_t result);

    int32_t Year() const { return mYear; }
    int32_t Month() const { return mMonth; }
    int32_t Day() const { return mDay; }
    int32_t PendingAction() const { return mPendingAction; }
    int32_t ChosenAction() const { return mChosenAction; }
    const CRetriedRequest& Request() const { return mRequest; }

private:
    void Show(swf::CharacterHandle& clip, bool shown, const char* label = nullptr);

    int32_t mPendingAction = 0;
    int32_t mChosenAction = 0;
    int32_t mYear = 0;
    int32_t mMonth = 0;
    int32_t mDay = 0;
    // The screen's own clock (the sum of its update times) paces the resends.
    int64_t mClockMs = 0;
    CRetriedRequest mRequest;
    swf::CharacterHandle mDialog;
    swf::CharacterHandle mBar;
    swf::CharacterHandle mPlayNow;
    swf::CharacterHandle mHelp;
};
