#include "demo_leaderboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_online_session.h"
#include "game_state.h"
#include "demo_social.h"
#include "leaderboard_menu.h"
#include "menu_base.h"
#include "kqf/console.h"
#include "online_manager.h"
#include "platform/social/facebook_client.h"
#include "server_online_manager.h"
#include "sns_server_manager.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"

namespace {

constexpr int64_t kOpenAtSeconds = 90062;
// Frames the screen stays up once everything it asked for has come: a call
// or a picture that would follow still shows in the run.
constexpr int32_t kFramesAfterShown = 60;
CLeaderBoardMenu* gMenu = nullptr;
int32_t gFramesShown = 0;
// The frames since the screen last had every answer and picture it asked
// for, and whether it ever asked for a picture.
int32_t gFramesComplete = 0;
bool gAvatarsAsked = false;
// Printed at the end of the run, after the answers, which come in their
// own time.
std::string gCountdown;

void PrintCall(const char* line, void*) {
    // Only the screen's own calls: other movies trace as well.
    if (line != nullptr && std::string(line).rfind("QJ_", 0) == 0) {
        std::printf("[leaderboard] %s\n", line);
        std::fflush(stdout);
    }
}

}  // namespace

bool PushDemoLeaderboard() {
    CServerOnlineManager* server = GameServerOnlineManager();
    if (server == nullptr || COnlineManager::GetInstance() != server ||
        server->GetSessionStep() != CServerOnlineManager::kOnline) {
        return false;
    }
    // The player logs in to Facebook as well as to Game Center (the
    // stand-in grants the one scripted log-in), so that the Facebook
    // player's row asks for its picture.
    static bool loginAsked = false;
    if (!DemoFacebookLoggedIn(*server, loginAsked, "[online]")) {
        return false;
    }
    Json::Value config;
    if (!server->GetLeaderboardInfo(config)) {
        return false;
    }
    // The lobby fake's event ends on its own clock; the screen opens when a
    // day, an hour, a minute and two seconds are left, so that its second
    // frame, which the trace reads, shows the countdown 01:01:01:01 of the
    // event's sixth day. The run's last frame, its screenshot, comes once
    // the answers have: its countdown is that many seconds lower.
    if (server->GetLeaderboardTimeLeftSeconds() > kOpenAtSeconds) {
        return false;
    }
    CStateMachine& machine = CStateMachine::GetGlobal();
    if (machine.GetCurrentState() == nullptr) {
        return false;
    }
    CSwfHost::SetTraceSink(PrintCall, nullptr);
    // A loaded machine may reach this frame a second or two after the
    // opening time: the trace names the minute, which the run cannot miss.
    const int64_t left = server->GetLeaderboardTimeLeftSeconds();
    std::printf("[leaderboard] opened, %lld d %lld h %lld min left\n",
                static_cast<long long>(left / 86400), static_cast<long long>(left / 3600 % 24),
                static_cast<long long>(left / 60 % 60));
    gMenu = new CLeaderBoardMenu(kStateMainMenu);
    machine.PushState(gMenu);
    CMenuBase::ScreenTrail().push_back(gMenu);
    return true;
}

void UpdateDemoLeaderboard() {
    if (gMenu == nullptr || CStateMachine::GetGlobal().GetCurrentState() != gMenu) {
        return;
    }
    ++gFramesShown;
    // The screen has shown all it fetches once the rankings, the reward box
    // and the rows' pictures (the Facebook and Game Center players') have
    // come, the countdown being read on its second frame. A later start on
    // the same sandbox may have no box left to show, once every answer is
    // in, and finds the pictures in its avatar cache: it is complete then
    // too, rather than drawing on until its last frame.
    gAvatarsAsked = gAvatarsAsked || gMenu->AvatarRequests() > 0 || gMenu->CachedAvatars() > 0;
    const bool answered = gMenu->PendingRequests() == 0;
    const bool rewardSettled =
        gMenu->RewardShown() || (answered && gMenu->RewardQueue().empty());
    const bool complete = gFramesShown > 2 && rewardSettled && answered && gAvatarsAsked &&
                          gMenu->AvatarRequests() == 0;
    gFramesComplete = complete ? gFramesComplete + 1 : 0;
    // The countdown as the screen's second frame shows it (its first is the
    // entry's).
    if (gFramesShown != 2 || gMenu->GetMovie() == nullptr) {
        return;
    }
    swf::CharacterHandle ends =
        gMenu->GetMovie()->FindCharacter("LeaderBoard.ItemBar.title.txt_Ends");
    swf::CharacterHandle day =
        gMenu->GetMovie()->FindCharacter("LeaderBoard.ItemBar.btnDay_1.txt.STR_UI_UI_Button_DAY");
    std::string text = ends.isValid() ? ends.getText().c_str() : "";
    // The seconds follow the clock, which a loaded machine lets run on
    // between frames: they must be within a second of the event's own
    // seconds (the screen and this read round apart and a frame apart), and
    // the trace shows them as "ss".
    CServerOnlineManager* server = GameServerOnlineManager();
    const int64_t left = server != nullptr ? server->GetLeaderboardTimeLeftSeconds() : -1;
    if (text.size() >= 2 && left >= 0) {
        const int shown = std::atoi(text.substr(text.size() - 2).c_str());
        const int clock = static_cast<int>(left % 60);
        const int apart = (shown - clock + 60) % 60;
        if (apart <= 1 || apart == 59) {
            text.replace(text.size() - 2, 2, "ss");
        }
    }
    gCountdown = "\"" + text + "\", \"" + (day.isValid() ? day.getText().c_str() : "") + "\"";
}

bool DemoLeaderboardShown() {
    return gFramesComplete > kFramesAfterShown;
}

void StopDemoLeaderboard() {
    if (!gCountdown.empty()) {
        std::printf("[leaderboard] countdown %s\n", gCountdown.c_str());
        std::fflush(stdout);
    }
    gMenu = nullptr;
    CSwfHost::SetTraceSink(nullptr, nullptr);
}
