#include "demo_social.h"

#include "economy.h"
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

// What the player does once the friends are listed, one step whenever the
// screen has no request out: the mailbox, Ada's gift accepted (the server
// then accepts it a second time), the server's gift claimed, and the gift
// box of a friend's row opened and closed. The coins follow each credit.
namespace {

enum class DemoStep { MoreFriends, Mailbox, Accept, AcceptAgain, Claim, GiftBox, CloseGiftBox, Done };

DemoStep gStep = DemoStep::MoreFriends;
int32_t gCalm = 0;

// The player's coins as the economy holds them after the save's credit.
int64_t Coins() {
    const CEconomy* economy = CEconomy::GetInstance();
    return economy != nullptr ? economy->GetCoins() : -1;
}

bool Settled(const GS_Social& screen) {
    if (screen.PendingRequests() > 0 || screen.PendingServiceRequests() > 0 ||
        screen.ListsBusy()) {
        gCalm = 0;
        return false;
    }
    // A few quiet frames, so that an answer's follow-ups have run.
    return ++gCalm > 10;
}

void Next(DemoStep step) {
    gStep = step;
    gCalm = 0;
}

}  // namespace

void UpdateDemoSocial() {
    auto* screen = dynamic_cast<GS_Social*>(CStateMachine::GetGlobal().GetCurrentState());
    if (screen == nullptr) {
        return;
    }
    switch (gStep) {
        case DemoStep::MoreFriends:
            if (screen->Friends().size() >= GS_Social::kPageSize) {
                kqf::Console::Println("[social] the list scrolled to its end asks for more friends");
                screen->OnCommand("", "MoreFriendEvent");
                Next(DemoStep::Mailbox);
            }
            return;
        case DemoStep::Mailbox:
            if (Settled(*screen) && screen->Friends().size() > GS_Social::kPageSize &&
                !screen->Mailbox().empty()) {
                kqf::Console::Println("[social] the player opens the mailbox (coins %lld)",
                                      static_cast<long long>(Coins()));
                screen->OnCommand("btnMailPressed", "LeaderBoard");
                Next(DemoStep::Accept);
            }
            return;
        case DemoStep::Accept:
            if (Settled(*screen)) {
                kqf::Console::Println("[social] the player accepts Ada's gift");
                screen->OnCommand("m-ada |:| 0", "MailAcceptEvent");
                Next(DemoStep::AcceptAgain);
            }
            return;
        case DemoStep::AcceptAgain:
            if (Settled(*screen)) {
                kqf::Console::Println(
                    "[social] the server accepts Ada's gift a second time (coins %lld)",
                    static_cast<long long>(Coins()));
                screen->OnCommand("m-ada |:| 0", "MailAcceptEvent");
                Next(DemoStep::Claim);
            }
            return;
        case DemoStep::Claim:
            if (Settled(*screen) && screen->GiftPresenting()) {
                kqf::Console::Println("[social] the player claims the server's gift (coins %lld)",
                                      static_cast<long long>(Coins()));
                screen->OnCommand("btnClaimPressed", "Reward");
                Next(DemoStep::GiftBox);
            }
            return;
        case DemoStep::GiftBox:
            if (Settled(*screen)) {
                kqf::Console::Println("[social] the player opens Dan's gift box (coins %lld)",
                                      static_cast<long long>(Coins()));
                screen->OnCommand("btnGift_1Pressed", "Item_0");
                Next(DemoStep::CloseGiftBox);
            }
            return;
        case DemoStep::CloseGiftBox:
            if (Settled(*screen)) {
                kqf::Console::Println("[social] the player closes the gift box");
                screen->OnCommand("btnXPressed", "Gift");
                Next(DemoStep::Done);
            }
            return;
        case DemoStep::Done:
            return;
    }
}

void StopDemoSocial() {
    CSwfHost::SetTraceSink(nullptr, nullptr);
}
