#include "demo_social.h"

#include "kqf/console.h"
#include "menu_base.h"
#include "platform/social/facebook_client.h"
#include "server_online_manager.h"
#include "sns_server_manager.h"
#include "social_screen.h"
#include "state_machine.h"
#include "swf_host.h"

namespace {

void PrintSocialTrace(const char* line, void*) {
    kqf::Console::Println("[social] movie: %s", line);
}

}  // namespace

bool PushDemoSocial() {
    auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
    if (online == nullptr || online->GetSessionStep() != CServerOnlineManager::kOnline) {
        return false;
    }
    // The player logs in to Facebook first (the stand-in grants the one
    // scripted log-in), so that the Facebook friends' rows ask for their
    // pictures.
    const CSnsServerManager* sns = CSnsServerManager::GetInstance();
    if (sns == nullptr) {
        return false;
    }
    static bool loginAsked = false;
    // The player's own profile (its name, then its picture) comes last.
    if (!sns->IsLoggedIn(CSnsServerManager::kFacebook) ||
        sns->GetUid(CSnsServerManager::kFacebook).empty() ||
        sns->GetDisplayName(CSnsServerManager::kFacebook).empty()) {
        if (!loginAsked) {
            loginAsked = true;
            platform::social::FacebookClient::ScriptLogIn(
                platform::social::FacebookLoginOutcome::kGrant);
            online->SnsLogin(CSnsServerManager::kFacebook, nullptr, nullptr, nullptr);
            kqf::Console::Println("[social] the player logs in to Facebook");
        }
        return false;
    }
    auto* top = dynamic_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState());
    if (top == nullptr) {
        return false;
    }
    CSwfHost::SetTraceSink(PrintSocialTrace, nullptr);
    kqf::Console::Println("[social] the social screen opens over screen type %d",
                          top->GetScreenType());
    top->PushScreen(new GS_Social(3));
    return true;
}

void UpdateDemoSocial() {
    static bool asked = false;
    auto* screen = dynamic_cast<GS_Social*>(CStateMachine::GetGlobal().GetCurrentState());
    if (asked || screen == nullptr || screen->Friends().size() < GS_Social::kPageSize) {
        return;
    }
    asked = true;
    kqf::Console::Println("[social] the list scrolled to its end asks for more friends");
    screen->OnCommand("", "MoreFriendEvent");
}

void StopDemoSocial() {
    CSwfHost::SetTraceSink(nullptr, nullptr);
}
