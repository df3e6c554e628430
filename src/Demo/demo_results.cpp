#include "demo_results.h"

#include "game_online_session.h"
#include "game_state.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "platform/social/facebook_client.h"
#include "results_menu.h"
#include "server_online_manager.h"
#include "sns_server_manager.h"
#include "state_machine.h"

namespace {

bool gMadeSocialManager = false;

// In the server session's run the player logs in to Facebook for real once
// the session is online (the stand-in grants the scripted log-in, and the
// publishing permission the share asks for later); true once logged in.
bool SessionFacebookLoggedIn(CServerOnlineManager& online) {
    static bool loginAsked = false;
    const CSnsServerManager* sns = CSnsServerManager::GetInstance();
    if (online.GetSessionStep() != CServerOnlineManager::kOnline || sns == nullptr) {
        return false;
    }
    if (sns->IsLoggedIn(CSnsServerManager::kFacebook) &&
        !sns->GetUid(CSnsServerManager::kFacebook).empty()) {
        return true;
    }
    if (!loginAsked) {
        loginAsked = true;
        for (int i = 0; i < 2; ++i) {
            platform::social::FacebookClient::ScriptLogIn(
                platform::social::FacebookLoginOutcome::kGrant);
        }
        online.SnsLogin(CSnsServerManager::kFacebook, nullptr, nullptr, nullptr);
        kqf::Console::Println("[results] the player logs in to Facebook");
    }
    return false;
}

}  // namespace

bool PushDemoResults() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr || !top->IsType(kStateHud)) {
        return false;
    }
    // The plain run's offline manager is a server manager too: only the
    // server session's run logs in.
    if (CServerOnlineManager* online = GameServerOnlineManager()) {
        if (!SessionFacebookLoggedIn(*online)) {
            return false;
        }
    } else {
        if (CSnsServerManager::GetInstance() == nullptr) {
            new CSnsServerManager();
            gMadeSocialManager = true;
        }
        CSnsServerManager::GetInstance()->SetLoggedIn(4, true);
    }
    auto* results = new CResultsMenu(
        12345, 1, 3, 0, [] { kqf::Console::Println("[results] OK: back to the play"); },
        [] { kqf::Console::Println("[results] share on Facebook"); });
    static_cast<CMenuBase*>(top)->PushScreen(results);
    kqf::Console::Println("[results] the chapter result over the play");
    return true;
}

void StopDemoResults() {
    if (gMadeSocialManager) {
        gMadeSocialManager = false;
        DeleteGameGlobal<CSnsServerManager>();
    }
}
