/*
 * Shows the arena and daily goals buttons with their countdowns and opens the screen behind the
 * one chosen. OnResume resets the reply counter, refreshes the arena button and asks for the
 * goals; the second refresh takes down the waiting indicator that OnEnter put up. A press goes
 * through Choose, which stores the action and plays the hide animation, then "FadeOut" makes it
 * pending and Update changes the screen. Goals notifications reach the menu through a global
 * pointer, and count only while that menu is the current state.
 */
#include "events_menu.h"

#include <climits>
#include <cstdio>

#include "ingame_menu_world.h"
#include "screen_factory.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

constexpr int32_t kArabic = 12;

// Button refreshes since the last resume: the second hides the waiting
// indicator shown on entry.
int32_t gEventsReplyCounter = 0;
// Set by OnEnter and cleared by the destructor; OnDailyGoalsChanged finds its menu through it.
CEventsMenu* gEventsMenu = nullptr;

bool IsArabic() {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr && texts->GetLanguage() == kArabic;
}

// Picks between the two sets of clips in the movie. The language is asked on each call, while the
// time fields are looked up just once, in Load.
const char* Variant(const char* plain, const char* arabic) {
    return IsArabic() ? arabic : plain;
}

// Beyond about 24.8 days the milliseconds stay at the largest value instead
// of wrapping to a negative time, which would read as no countdown.
int32_t SecondsToMs(int32_t seconds) {
    const int64_t ms = int64_t{seconds} * 1000;
    if (ms > INT32_MAX) {
        return INT32_MAX;
    }
    return ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

// Pads to two digits without cutting longer values: 5 gives "05", 12 gives "12" and 123 gives
// "123".
void AppendPart(std::string& out, int32_t value) {
    char part[16];
    std::snprintf(part, sizeof(part), value < 10 ? "0%d" : "%d", value);
    out += part;
}

void HideWaiting() {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->HideWaiting(0);
    }
}

// The reply counter's rule: the refresh that finds it at 1 is the second.
void CountReply() {
    // The old value is compared, so the first call sees 0 and the second sees 1 and hides the
    // indicator. Later calls go on counting but hide nothing until a resume starts again from 0.
    if (gEventsReplyCounter++ == 1) {
        HideWaiting();
    }
}

}  // namespace

// --- The screen ---

void CEventsScreen::Load() {
    LoadMovie("%s_Events.swf");
    if (CSwfMovie* movie = GetMovie()) {
        // Only the field of the current language is kept, and all later countdown text goes to
        // that handle.
        mGoalsTime = movie->FindCharacter(
            Variant("Events.btnGoals.txt.txt_Time", "Events.btnGoals_AR.txt.txt_Time"));
        mArenaTime = movie->FindCharacter(
            Variant("Events.btnArena.txt.txt_Time", "Events.btnArena_AR.txt.txt_Time"));
    }
    // The fields start with the placeholder, which stays until a countdown above zero is set.
    ShowNoTime(mGoalsTime);
    ShowNoTime(mArenaTime);
}

void CEventsScreen::ShowNoTime(swf::CharacterHandle& text) {
    if (text.isValid()) {
        text.setHtmlText(Variant("--:--:--:--", "<span dir='rtl'>--:--:--:--</span>"));
    }
}

// Days, hours, minutes and seconds, each at least two digits. For 93784 seconds: 1 day leaves
// 7384, 2 hours leave 184, 3 minutes leave 4, which gives "01:02:03:04".
std::string CEventsScreen::CountdownText(int32_t seconds) {
    std::string out;
    AppendPart(out, seconds / 86400);
    out += ':';
    AppendPart(out, seconds % 86400 / 3600);
    out += ':';
    AppendPart(out, seconds % 3600 / 60);
    out += ':';
    AppendPart(out, seconds % 60);
    return out;
}

void CEventsScreen::FormatCountdown(int32_t seconds, swf::CharacterHandle& text) {
    if (!text.isValid()) {
        return;
    }
    const std::string countdown = CountdownText(seconds);
    // Arabic text is wrapped in a right-to-left span, as the placeholder is, so the field keeps
    // its direction when the one replaces the other.
    if (IsArabic()) {
        text.setHtmlText(("<span dir='rtl'>" + countdown + "</span>").c_str());
    } else {
        text.setHtmlText(countdown.c_str());
    }
}

void CEventsScreen::RunDown(int32_t& countdown, int32_t& shown, int32_t deltaMs,
                            swf::CharacterHandle& text) {
    // A finished or unset countdown leaves the field alone, so the placeholder or the last text
    // stays.
    if (countdown <= 0) {
        return;
    }
    // Computed in 64 bits: a negative step adds time, and the sum could pass the 32-bit range
    // before it is clamped.
    const int64_t left = int64_t{countdown} - deltaMs;
    countdown = left < 0 ? 0 : static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left);
    // A step past the end shows the zero rather than a negative second.
    const int32_t seconds = countdown / 1000;
    // The text is rewritten only when the whole second changes. Going from 5000 to 4984 ms moves
    // from 5 to 4 and redraws; the next step to 4968 does not.
    if (seconds != shown) {
        shown = seconds;
        FormatCountdown(seconds, text);
    }
}

void CEventsScreen::Update(int32_t deltaMs) {
    CSwfScreen::Update(deltaMs);
    RunDown(mGoalsMs, mGoalsShown, deltaMs, mGoalsTime);
    RunDown(mArenaMs, mArenaShown, deltaMs, mArenaTime);
}

// Common to both buttons. Disabled and locked look the same and both refuse presses; they differ
// in the time, as a disabled button still counts down and a locked one shows the placeholder.
void CEventsScreen::SetButton(const char* buttonPath, const char* descriptionPath,
                              swf::CharacterHandle& time, int32_t& countdown, int32_t seconds,
                              bool disabled, bool locked, const std::string& text) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle button = movie->FindCharacter(buttonPath);
    if (button.isValid()) {
        button.setEnabled(disabled || locked ? 0 : 1);
        button.gotoAndStop(disabled || locked ? "disabled" : "idle");
    }
    swf::CharacterHandle description = movie->FindCharacter(descriptionPath);
    if (description.isValid()) {
        description.setText(text.c_str());
    }
    if (locked) {
        ShowNoTime(time);
    } else {
        // Only the milliseconds are stored; the text changes with the next Update. A value of 0
        // starts no countdown.
        countdown = SecondsToMs(seconds);
    }
}

// A running arena disables the button but keeps its countdown.
void CEventsScreen::SetArenaButton(int32_t seconds, bool running, bool locked,
                                   const std::string& description) {
    SetButton(Variant("Events.btnArena", "Events.btnArena_AR"),
              Variant("Events.btnArena.txt.txt_Rank", "Events.btnArena_AR.txt.txt_Rank"),
              mArenaTime, mArenaMs, seconds, running, locked, description);
}

void CEventsScreen::SetGoalsButton(int32_t seconds, bool second, bool locked,
                                   const std::string& description) {
    SetButton(Variant("Events.btnGoals", "Events.btnGoals_AR"),
              Variant("Events.btnGoals.txt.txt_Rank", "Events.btnGoals_AR.txt.txt_Rank"),
              mGoalsTime, mGoalsMs, seconds, second, locked, description);
}

// --- The menu ---

CEventsMenu::CEventsMenu(int32_t returnType) : mReturnType(returnType) {
    SetScreenType(kScreenType);
}

CEventsMenu::~CEventsMenu() {
    // A newer menu may have registered itself before this one is destroyed, and its pointer must
    // survive.
    if (gEventsMenu == this) {
        gEventsMenu = nullptr;
    }
}

int32_t CEventsMenu::ReplyCount() {
    return gEventsReplyCounter;
}

// The cast relies on OnEnter having set a CEventsScreen. Before that there may be no screen, so
// callers check for null.
CEventsScreen* CEventsMenu::GetEventsScreen() const {
    return static_cast<CEventsScreen*>(GetScreen());
}

void CEventsMenu::SetPurchaseLocation() {
    IngameMenuWorld().SetPurchaseLocation(kPurchaseLocation);
}

int32_t CEventsMenu::OnEnter() {
    gEventsMenu = this;
    auto* screen = new CEventsScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    mPendingAction = 0;
    CSwfMovie* movie = GetMovie();
    if (movie != nullptr) {
        mEventsClip = movie->FindCharacter("Events");
        if (mEventsClip.isValid()) {
            mEventsClip.gotoAndPlay("show");
        }
    }
    // Puts the button into its idle state with an empty description until RefreshArena brings the
    // real values; 0 seconds leaves the placeholder from Load on show.
    screen->SetArenaButton(0, false, false, std::string());
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        // Taken down again by CountReply, on the second refresh after a resume.
        popups->ShowWaiting(0);
    }
    if (movie != nullptr) {
        const bool arabic = IsArabic();
        auto show = [movie](const char* path, bool visible) {
            swf::CharacterHandle clip = movie->FindCharacter(path);
            if (clip.isValid()) {
                clip.setVisible(visible);
            }
        };
        // Each button exists twice in the movie, plain and Arabic. One set is shown and the other
        // hidden, while both challenge buttons stay hidden in every language.
        show("Events.btnArena", !arabic);
        show("Events.btnGoals", !arabic);
        show("Events.btnChallenge", false);
        show("Events.btnChallenge_AR", false);
        show("Events.btnArena_AR", arabic);
        show("Events.btnGoals_AR", arabic);
        const char* const plain[] = {"Events.btnArena.txt.Red_", "Events.btnGoals.txt.Red_"};
        const char* const mirrored[] = {"Events.btnArena_AR.txt.Red_",
                                        "Events.btnGoals_AR.txt.Red_"};
        // Of each pair of "Red_" clips, the one ending in 0 belongs to the plain layout and the
        // one ending in 1 to the Arabic layout.
        for (const char* prefix : arabic ? mirrored : plain) {
            show((std::string(prefix) + "0").c_str(), !arabic);
            show((std::string(prefix) + "1").c_str(), arabic);
        }
    }
    SetPurchaseLocation();
    return 1;
}

void CEventsMenu::OnResume() {
    // Must come before RefreshArena, which makes the first count. The goals notification makes the
    // second: 0, 1, 2, and the indicator goes.
    gEventsReplyCounter = 0;
    RefreshArena();
    // Without a daily-quest manager its local state is all there is: one
    // notification, as the manager's first would be.
    if (!IngameMenuWorld().RequestDailyGoals()) {
        // Without this direct call the counter would stop at 1 and the waiting indicator would
        // stay up.
        OnDailyGoalsChanged();
    }
    CMenuBase::OnResume();
    SetPurchaseLocation();
}

void CEventsMenu::RefreshArena() {
    IIngameMenuWorld& world = IngameMenuWorld();
    mArenaSeconds = world.GetLeaderboardTimeLeft();
    const CTextManager* texts = CTextManager::GetInstance();
    const std::string description =
        texts != nullptr ? texts->GetString("UI", "UI_EVENTS_WA_Desc") : "";
    if (CEventsScreen* screen = GetEventsScreen()) {
        screen->SetArenaButton(mArenaSeconds, world.IsArenaRunning(), world.IsArenaLocked(),
                               description);
    }
    // Counted even when there is no screen to fill, as the indicator does not depend on it.
    CountReply();
}

void CEventsMenu::OnDailyGoalsChanged() {
    CEventsMenu* menu = gEventsMenu;
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    // A notification that comes while another state is on top is dropped before it is counted; the
    // next resume asks for the goals again.
    if (menu == nullptr || top != menu) {
        return;
    }
    CountReply();
    IIngameMenuWorld& world = IngameMenuWorld();
    if (CEventsScreen* screen = menu->GetEventsScreen()) {
        // The time shown is what is left until midnight UTC, and having no current goal locks the
        // button.
        screen->SetGoalsButton(world.SecondsToUtcMidnight(), false, !world.HasCurrentDailyGoal(),
                               world.GetCurrentDailyGoalTitle());
    }
}

// Does not leave by itself: the action waits until the movie reports "FadeOut" at the end of the
// hide animation.
void CEventsMenu::Choose(int32_t action) {
    mChosenAction = action;
    if (mEventsClip.isValid()) {
        mEventsClip.gotoAndPlay("hide");
    }
}

void CEventsMenu::OnCommand(const char* command, const char* argument) {
    (void)argument;
    if (command == nullptr) {
        return;
    }
    const std::string name = command;
    IIngameMenuWorld& world = IngameMenuWorld();
    if (name == "FadeOut") {
        mPendingAction = mChosenAction;
        // Cleared once handed over, so another "FadeOut" without a new choice makes nothing
        // pending.
        mChosenAction = 0;
    } else if (name == "btnXPressed") {
        Choose(kActionBack);
    } else if (name == "_btnXPressed") {
        // Underscore commands only play sounds; the choice comes with the name without the
        // underscore.
        world.PlaySound("ev_sfx_menu_back");
    } else if (name == "btnArenaPressed") {
        Choose(kActionArena);
    } else if (name == "btnGoalsPressed") {
        Choose(kActionGoals);
    } else if (name == "_btnArenaPressed" || name == "_btnGoalsPressed") {
        world.PlaySound("ev_sfx_ui_menu_play");
    }
}

void CEventsMenu::Update(int32_t deltaMs) {
    CMenuBase::Update(deltaMs);
    // Only return types 4 and 2 lead to a new screen, both for going back and for going on.
    const bool known = mReturnType == 4 || mReturnType == 2;
    const int32_t action = mPendingAction;
    CMenuBase* next = nullptr;
    if (action == kActionArena || action == kActionGoals) {
        mPendingAction = 0;
        IngameMenuWorld().EnableAmbience(false);
        // The return type travels on as the argument. Opened with type 4, the goals choice creates
        // screen 11 with 4, and the daily goals menu later uses that value to pick where it
        // returns.
        if (known) {
            // The leaderboard and arena screen is state 8, the daily goals 11.
            next =
                CreateScreen(action == kActionArena ? 8 : 11, {ScreenArgument::Int(mReturnType)});
        }
    } else if (action == kActionBack) {
        mPendingAction = 0;
        if (known) {
            next = CreateScreen(mReturnType, {});
        }
    }
    if (next != nullptr) {
        ChangeScreen(next, true);
        // Once the screen has been changed, this menu must not handle a navigation target as well.
        return;
    }
    // A navigation target acts like a press: 7 chooses the goals and 6 the arena, hide animation
    // included.
    const int32_t link = GetNavTarget();
    if (link == 7) {
        Choose(kActionGoals);
    } else if (link == 6) {
        Choose(kActionArena);
    }
    // Any target from 0 up is used up here, even one that matches neither button; otherwise 6 or 7
    // would restart the hide animation on each update.
    if (link >= 0) {
        SetNavTarget(-1);
    }
}
