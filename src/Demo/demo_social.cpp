#include "demo_social.h"

#include <algorithm>
#include <string>

#include "economy.h"
#include "kqf/console.h"
#include "menu_base.h"
#include "platform/social/facebook_client.h"
#include "server_online_manager.h"
#include "sns_server_manager.h"
#include "social_screen.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

void PrintSocialTrace(const char* line, void*) {
    kqf::Console::Println("[social] movie: %s", line);
}

}  // namespace

bool DemoFacebookLoggedIn(CServerOnlineManager& online, bool& asked, const char* tag) {
    const CSnsServerManager* sns = CSnsServerManager::GetInstance();
    if (sns == nullptr) {
        return false;
    }
    if (sns->IsLoggedIn(CSnsServerManager::kFacebook) &&
        !sns->GetUid(CSnsServerManager::kFacebook).empty() &&
        !sns->GetDisplayName(CSnsServerManager::kFacebook).empty()) {
        return true;
    }
    if (!asked) {
        asked = true;
        platform::social::FacebookClient::ScriptLogIn(platform::social::FacebookLoginOutcome::kGrant);
        online.SnsLogin(CSnsServerManager::kFacebook, nullptr, nullptr, nullptr);
        kqf::Console::Println("%s the player logs in to Facebook", tag);
    }
    return false;
}

bool PushDemoSocial() {
    auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
    if (online == nullptr || online->GetSessionStep() != CServerOnlineManager::kOnline) {
        return false;
    }
    // The player logs in to Facebook first (the stand-in grants the one
    // scripted log-in), so that the Facebook friends' rows ask for their
    // pictures.
    // The player's own profile (its name, then its picture) comes last.
    static bool loginAsked = false;
    if (!DemoFacebookLoggedIn(*online, loginAsked, "[social]")) {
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
// then accepts it a second time), Lea's friend request accepted, the
// server's gift claimed, and a gift sent to Dan from his row's gift box with
// the send button tapped twice. The coins follow each credit.
namespace {

enum class DemoStep {
    MoreFriends,
    Mailbox,
    Accept,
    AcceptAgain,
    AcceptRequest,
    Claim,
    GiftBox,
    SendGift,
    GiftSent,
    Done
};

DemoStep gSocialStep = DemoStep::MoreFriends;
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

void ChooseGift(GS_Social& screen, const char* name) {
    CSwfMovie* movie = screen.GetMovie();
    if (movie == nullptr || movie->GetPlayer() == nullptr) {
        return;
    }
    swf::ASValue manager =
        movie->GetPlayer()->getRootHandle().getMember(swf::SwfString("global_giftManager"));
    if (manager.getObject() != nullptr) {
        manager.getObject()->setMemberByName(swf::SwfString("selectGift"),
                                             swf::ASValue::string(name));
    }
    manager.dropRefs();
}

void Next(DemoStep step) {
    gSocialStep = step;
    gCalm = 0;
}

}  // namespace

void UpdateDemoSocial() {
    auto* screen = dynamic_cast<GS_Social*>(CStateMachine::GetGlobal().GetCurrentState());
    if (screen == nullptr) {
        return;
    }
    switch (gSocialStep) {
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
                Next(DemoStep::AcceptRequest);
            }
            return;
        case DemoStep::AcceptRequest:
            if (Settled(*screen)) {
                kqf::Console::Println("[social] the player accepts Lea's friend request");
                screen->OnCommand("r-lea |:| 1", "MailAcceptEvent");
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
                Next(DemoStep::SendGift);
            }
            return;
        case DemoStep::SendGift:
            if (Settled(*screen)) {
                // The gift list's tap on a gift names it in the movie's gift
                // manager; the send button is then tapped twice.
                kqf::Console::Println("[social] the player sends Dan a Shard, tapping twice");
                ChooseGift(*screen, "Shard_Gold");
                screen->OnCommand("btnSendPressed", "Gift");
                screen->OnCommand("btnSendPressed", "Gift");
                Next(DemoStep::GiftSent);
            }
            return;
        case DemoStep::GiftSent:
            if (Settled(*screen)) {
                const auto& gifted = screen->GiftedUsers();
                kqf::Console::Println(
                    "[social] Dan's gift was sent %lld time(s)",
                    static_cast<long long>(std::count(gifted.begin(), gifted.end(),
                                                      std::string("facebook:100004"))));
                Next(DemoStep::Done);
            }
            return;
        case DemoStep::Done:
            return;
    }
}

bool DemoSocialDone() {
    return gSocialStep == DemoStep::Done;
}

void StopDemoSocial() {
    CSwfHost::SetTraceSink(nullptr, nullptr);
}
