// The events hub (state type 15): the arena button, which leads to the
// leaderboard and arena screen, and the daily-goals button, each with its
// description and a countdown to the end of its event, or dashes when the
// event cannot be entered. Arabic uses a mirrored set of buttons ("_AR")
// and wraps the countdowns in a right-to-left span. Opened by the pause
// menu (return type 4), the main menu (2) and the screen factory; goes back
// to the screen it came from. Owns its CEventsScreen. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "menu_base.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

class CEventsScreen final : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;

    // Loads "<device class>_Events.swf", binds the two time texts of the
    // language and shows the dashes on both.
    void Load() override;
    // Runs the countdowns down; a whole second less rewrites its text.
    void Update(int32_t deltaMs) override;

    void SetArenaButton(int32_t seconds, bool running, bool locked, const std::string& description);
    void SetGoalsButton(int32_t seconds, bool second, bool locked, const std::string& description);
    static void ShowNoTime(swf::CharacterHandle& text);
    static void FormatCountdown(int32_t seconds, swf::CharacterHandle& text);
    // The countdown's text without its span.
    static std::string CountdownText(int32_t seconds);

    int32_t GoalsMsLeft() const { return mGoalsMs; }
    int32_t ArenaMsLeft() const { return mArenaMs; }

private:
    void SetButton(const char* button, const char* description, swf::CharacterHandle& time,
                   int32_t& countdown, int32_t seconds, bool disabled, bool locked,
                   const std::string& text);
    static void RunDown(int32_t& countdown, int32_t& shown, int32_t deltaMs,
                        swf::CharacterHandle& text);

    int32_t mGoalsMs = 0;
    int32_t mGoalsShown = 0;
    int32_t mArenaMs = 0;
    int32_t mArenaShown = 0;
    swf::CharacterHandle mGoalsTime;
    swf::CharacterHandle mArenaTime;
};

class CEventsMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 15;
    static constexpr int32_t kPurchaseLocation = 123358;
    static constexpr int32_t kActionArena = 11;
    static constexpr int32_t kActionGoals = 14;
    static constexpr int32_t kActionBack = 21;

    explicit CEventsMenu(int32_t returnType);
    ~CEventsMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    void RefreshArena();
    // The daily-quest manager's goals are up to date; ignored unless the
    // events menu is the state on top.
    static void OnDailyGoalsChanged();

    CEventsScreen* GetEventsScreen() const;
    int32_t ReturnType() const { return mReturnType; }
    int32_t PendingAction() const { return mPendingAction; }
    int32_t ChosenAction() const { return mChosenAction; }
    int32_t ArenaSeconds() const { return mArenaSeconds; }
    static int32_t ReplyCount();

private:
    void Choose(int32_t action);
    void SetPurchaseLocation();

    int32_t mPendingAction = 0;
    int32_t mChosenAction = 0;
    int32_t mReturnType;
    swf::CharacterHandle mEventsClip;
    int32_t mArenaSeconds = 0;
};
