// The options screen's connectivity panel: the Facebook button, the
// messaging switch, code redeeming and the answers of their requests.
#include <cstdint>
#include <string>

#include "options_menu.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/player/player.h"

namespace {

std::string ConnectivityText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

std::string ConnectivityString(int32_t index) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
    return text != nullptr ? text : "";
}

// A member of the answer object, or null: the answer is outside input, and
// anything but an object has no members.
Json::Value AnswerMember(const Json::Value& response, const char* name) {
    if (!response.isObject() || !response.isMember(name)) {
        return Json::Value();
    }
    return response[name];
}

bool AnswerTrue(const Json::Value& value) {
    return value.isBool() && value.asBool();
}

// Credits a redeemed code's points (a whole number in 32 bits above 0; a
// fraction, a text or a larger value credits nothing) and its suit, in one
// grant with the code. True when anything was given, for the info panel:
// the panel says the reward was added, so a suit the device could not grant
// does not count.
bool CreditRedeemed(IOptionsWorld* world, const Json::Value& response, const std::string& code) {
    const Json::Value points = AnswerMember(response, "Tarrowpoint");
    const int32_t whole = (points.type() == Json::intValue || points.type() == Json::uintValue) &&
                                  points.isInt() && points.asInt() > 0
                              ? points.asInt()
                              : 0;
    const Json::Value suit = AnswerMember(response, "Suit");
    const std::string item = suit.isString() ? suit.asString() : std::string();
    if (whole == 0 && item.empty()) {
        return false;
    }
    return world != nullptr && world->GrantRedeemed(whole, item, code);
}

}  // namespace

std::string COptionsMenu::PictureName(const std::string& credential, const std::string& uid) {
    // The id becomes part of a file name: only plain ids may.
    if (uid.empty()) {
        return "";
    }
    for (char c : uid) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) {
            return "";
        }
    }
    std::string name = credential + ".jpg";
    for (char& c : name) {
        if (c == ':') {
            c = '_';
        }
    }
    return name;
}

void COptionsMenu::ShowPicture() {
    IOptionsWorld* world = World();
    if (world == nullptr || !world->IsFacebookLoggedIn()) {
        return;
    }
    const std::string name = PictureName(world->FacebookCredential(), world->FacebookUid());
    if (name.empty()) {
        return;
    }
    vertix::video::ITexture* texture = world->FindTexture(name.c_str());
    CSwfMovie* movie = GetMovie();
    if (texture != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
        movie->GetPlayer()->replaceBitmap("NA_FBhead.png", texture, nullptr);
    }
}

void COptionsMenu::ShowFacebookState(bool loggedIn) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle button = movie->FindCharacter("connectivity.Btfacebook");
    if (button.isValid()) {
        button.gotoAndStop(loggedIn ? 0 : 1);
    }
    SetVisible("connectivity.btnlogout", loggedIn);
    SetVisible("connectivity.Text.txt_Note", !loggedIn);
    if (loggedIn) {
        swf::CharacterHandle label =
            movie->FindCharacter("connectivity.btnlogout.txt.STR_UI_UI_Button_Log_out");
        if (label.isValid()) {
            label.setText(ConnectivityText("UI_Button_Log_out").c_str());
        }
        ShowPicture();
    } else {
        swf::CharacterHandle note = movie->FindCharacter("connectivity.Text.txt_Note");
        if (note.isValid()) {
            note.setText(ConnectivityText("UI_ConnectPage").c_str());
        }
    }
}

void COptionsMenu::OpenConnectivity() {
    IOptionsWorld* world = World();
    if (world != nullptr) {
        world->PlaySound("ev_sfx_menu_select");
    }
    ShowFacebookState(world != nullptr && world->IsFacebookLoggedIn());
    const bool messaging = world == nullptr || world->MessagingEnabled();
    SetButton(messaging ? "connectivity.Bar_0.btnON" : "connectivity.Bar_0.btnOff", "disabled",
              false);
    SetButton(messaging ? "connectivity.Bar_0.btnOff" : "connectivity.Bar_0.btnON", nullptr, true);
    if (m_rootClip.isValid()) {
        m_rootClip.setVisible(false);
    }
    if (m_connectivityPanel.isValid()) {
        m_connectivityPanel.setVisible(true);
    }
    const bool arena = world != nullptr && world->IsArenaRunning();
    SetVisible("connectivity.bg2", arena);
    SetVisible("connectivity.bg", !arena);
    SetVisible("connectivity.bg1", !arena);
    if (arena) {
        vertix::video::ITexture* texture = world->FindTexture("NA_QuillionusBG.png");
        CSwfMovie* movie = GetMovie();
        if (texture != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
            movie->GetPlayer()->replaceBitmap("NA_Skill_bg.png", texture, nullptr);
        }
    }
}

void COptionsMenu::FacebookButton() {
    IOptionsWorld* world = World();
    if (world == nullptr) {
        return;
    }
    world->PlaySound("ev_sfx_menu_select");
    if (!world->IsInternetReachable()) {
        ShowMessage("UI_No_Internet");
        return;
    }
    // Counted before it is sent, so an answer that comes at once finds it.
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowWaiting(0);
    }
    ++m_waitingCount;
    if (world->IsFacebookLoggedIn()) {
        world->QueueFacebookLogout();
    } else {
        world->SetSocialRequestInProgress(true);
        world->ClearConnected();
        world->QueueFacebookLogin();
    }
}

void COptionsMenu::SetMessaging(bool on) {
    IOptionsWorld* world = World();
    if (world == nullptr) {
        return;
    }
    world->PlaySound("ev_sfx_menu_select");
    SetButton(on ? "connectivity.Bar_0.btnON" : "connectivity.Bar_0.btnOff", "disabled", false);
    SetButton(on ? "connectivity.Bar_0.btnOff" : "connectivity.Bar_0.btnON", nullptr, true);
    world->SetMessagingEnabled(on);
}

void COptionsMenu::Redeem() {
    IOptionsWorld* world = World();
    COptionsScreen* screen = GetOptionsScreen();
    if (world == nullptr || screen == nullptr) {
        return;
    }
    world->PlaySound("ev_sfx_menu_back");
    const std::string code = screen->GetEnteredCode();
    screen->HideCodeEntry();
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowWaiting(0);
    }
    ++m_waitingCount;
    world->QueueRedeem(code);
}

void COptionsMenu::OnSocialRequestDone(const OptionsSocialAnswer& answer) {
    // The waiting popup belongs to the request: it goes once the last
    // request is answered whatever is on top; the rest only while the
    // options screen is.
    CStateMachine& machine = CStateMachine::GetGlobal();
    auto* options = dynamic_cast<COptionsMenu*>(machine.FindState(kScreenType));
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    bool lastAnswer = true;
    if (options != nullptr) {
        --options->m_waitingCount;
        if (options->m_waitingCount <= 0) {
            options->m_waitingCount = 0;
        } else {
            lastAnswer = false;
        }
    }
    if (lastAnswer && popups != nullptr) {
        popups->HideWaiting(0);
    }
    if (COptionsMenu::World() != nullptr) {
        COptionsMenu::World()->SetSocialRequestInProgress(false);
    }
    CGameState* top = machine.GetCurrentState();
    if (options == nullptr || top != options) {
        // The server has consumed a redeemed code: its points are credited
        // whatever is on top; only the info panel waits for the options
        // screen.
        if (answer.result == 0 && answer.opcode == OptionsSocialAnswer::kRedeem &&
            CreditRedeemed(COptionsMenu::World(), answer.response, answer.code) &&
            options != nullptr) {
            options->m_infoPending = true;
        }
        return;
    }
    options->OnAnswer(answer);
}

const char* RedeemFailureText(int32_t result) {
    // The server spends a code on its first ask and the redemption is never
    // sent twice, so a lost answer (a cut transfer, a server error, an
    // unreadable answer) may hide a code that is spent: the player is told
    // so, not that the request merely timed out.
    if (result == 410) {
        return "UI_Redeem_Used";
    }
    if (result >= 400 && result < 500 && result != 408) {
        return "UI_Redeem_Refused";
    }
    return "UI_Redeem_Unsure";
}

void COptionsMenu::OnAnswer(const OptionsSocialAnswer& answer) {
    IOptionsWorld* world = World();
    if (answer.result != 0) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->HideWaiting(0);
        }
        ShowMessage(answer.opcode == OptionsSocialAnswer::kRedeem ? RedeemFailureText(answer.result)
                                                                  : "UI_Request_TimeOut");
        return;
    }
    if (world == nullptr) {
        return;
    }
    const Json::Value& response = answer.response;
    switch (answer.opcode) {
        case OptionsSocialAnswer::kLogin:
            ShowFacebookState(true);
            if (AnswerTrue(AnswerMember(response, "isFirst")) &&
                AnswerTrue(AnswerMember(response, "isReward"))) {
                ShowMessage("UI_FB_Login_Bnous");
            } else if (AnswerTrue(AnswerMember(response, "isNeedReload"))) {
                if (m_openedFrom == 3 || m_openedFrom == 4) {
                    world->LogOutForReload();
                    world->RestartFromLoadingScreen();
                } else if (m_openedFrom == 2) {
                    world->LogOutForReload();
                    m_pendingAction = kActionRestart;
                }
            }
            break;
        case OptionsSocialAnswer::kLogout:
            ShowFacebookState(false);
            world->ResetFriendsRefreshTime();
            break;
        case OptionsSocialAnswer::kRedeem: {
            if (CreditRedeemed(world, response, answer.code)) {
                ShowPendingInfo(true);
            }
            break;
        }
        default:
            break;
    }
}

void COptionsMenu::ShowPendingInfo(bool given) {
    if (given) {
        m_infoPending = true;
    }
    if (!m_infoPending) {
        return;
    }
    COptionsScreen* screen = GetOptionsScreen();
    if (screen == nullptr || CStateMachine::GetGlobal().GetCurrentState() != this) {
        return;
    }
    m_infoPending = false;
    const std::string info = ConnectivityString(3876);
    screen->ShowInfo(info.c_str());
}
