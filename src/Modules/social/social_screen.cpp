/*
 * Drives the social screen: it turns movie events into online requests and the answers back into
 * list, mailbox, gift and log-in updates. Button events arrive in OnCommand, requests go out
 * through QueueCommon, and answers come back to OnOnlineResponse, which passes failures to
 * OnRequestFailed. A count of open requests ties these together and decides when the waiting popup
 * may go. Leaving is done in two steps: handlers only set pendingAction, and Update changes the
 * screen on a later frame. Callbacks hold raw screen pointers, so each is checked against a list
 * of live screens before use.
 */
#include "social_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "game_state.h"
#include "screen_factory.h"
#include "social_internal.h"
#include "social_world.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

// Held as a plain pointer and not deleted here, so whoever sets it must keep it alive while it is
// set. While it is null, QueueCommon queues nothing and returns false.
ISocialRequests* gSocialRequests = nullptr;
ISocialWorld gDefaultSocialWorld;
ISocialWorld* gSocialWorld = nullptr;
// Screens alive now: an answer whose request named a screen since deleted
// must not reach it.
std::vector<GS_Social*> gSocialLive;

// A null override selects the built-in world, so callers get a usable reference without a check.
// Look it up anew for each use, since SetWorld can swap the target between calls.
ISocialWorld& SocialWorld() {
    return gSocialWorld != nullptr ? *gSocialWorld : gDefaultSocialWorld;
}

// Compares addresses and never follows the pointer, so it can be asked about a screen that is
// already deleted. The pointer must have started as a GS_Social*, because a base-class address
// could differ from the one stored.
bool IsLiveSocialScreen(const void* screen) {
    return std::find(gSocialLive.begin(), gSocialLive.end(), screen) != gSocialLive.end();
}

// Falls back to the id itself, so a box shows "UI_No_Internet" rather than receiving a null string
// when the text manager or the entry is missing.
const char* SocialUiText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

CSystemPopupManager* SocialPopups() {
    return CSystemPopupManager::GetInstance();
}

// strcmp needs two non-null strings; OnCommand returns early on a null command or argument for
// that reason.
bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The failures whose box leaves the screen open: a gift send, a mailbox row
// action, the social log-out and log-in.
bool KeepsScreenOpen(int32_t opcode) {
    switch (opcode) {
        case 22:
        case 23:
        case 30:
        case 64:
        case 68:
        case 70:
        case 77:
        case 96:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace social_detail {
ISocialWorld& World() {
    return ::SocialWorld();
}
ISocialRequests* Requests() {
    return gSocialRequests;
}
bool IsLive(const void* screen) {
    return ::IsLiveSocialScreen(screen);
}
}  // namespace social_detail

void CSocialScreen::Load() {
    LoadMovie("%s_Social.swf");
}

// Cuts at the first separator only, so any later one stays inside second. Without a separator the
// whole text goes to first and second is emptied. Neither output may be the same string as text,
// because text is read again after first is written.
void SplitEvent(const std::string& text, std::string& first, std::string& second) {
    const size_t at = text.find(GS_Social::kSeparator);
    if (at == std::string::npos) {
        first = text;
        second.clear();
        return;
    }
    first = text.substr(0, at);
    second = text.substr(at + std::strlen(GS_Social::kSeparator));
}

// Registers the screen before any request can name it; the destructor takes it out again, and from
// then on late answers and popup callbacks are dropped.
GS_Social::GS_Social(int32_t from) : openedFrom(from) {
    SetScreenType(kScreenType);
    gSocialLive.push_back(this);
}

GS_Social::~GS_Social() {
    gSocialLive.erase(std::remove(gSocialLive.begin(), gSocialLive.end(), this), gSocialLive.end());
}

void GS_Social::SetRequests(ISocialRequests* requests) {
    gSocialRequests = requests;
}

// Passing null brings back the default world. The pointer is kept, not owned, so the object must
// outlive its use here.
void GS_Social::SetWorld(ISocialWorld* world) {
    gSocialWorld = world;
}

int32_t GS_Social::OnEnter() {
    SocialWorld().TrackSection("enter_section", "social");
    auto* screen = new CSocialScreen(this);
    SetScreen(screen);
    // The movie has to be loaded before the steps below that look up its characters.
    screen->Load();
    CMenuBase::OnEnter();
    SetFBLoginState();
    // Online, the lists are fetched and the wifi mark is hidden. Offline, nothing is requested,
    // the mark stays as the movie has it, and the box reports its closing to OnErrorBoxClosed.
    if (SocialWorld().IsInternetReachable()) {
        RefreshSocialData();
        // The waiting popup takes the touches from now, not from its next
        // update: a tap in between would reach the list being fetched.
        if (CSystemPopupManager* popups = SocialPopups();
            popups != nullptr && popups->IsWaitingShown()) {
            popups->SetBlocking(true);
        }
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle wifi = movie->FindCharacter("LeaderBoard.SocialWifi");
            if (wifi.isValid()) {
                wifi.setVisible(false);
            }
        }
    } else if (CSystemPopupManager* popups = SocialPopups()) {
        popups->ShowConfirmBox(SocialUiText("UI_No_Internet"), CSystemPopupManager::ButtonsOk,
                               &GS_Social::OnErrorBoxClosed, this);
    }
    return 1;
}

void GS_Social::OnExit() {
    SocialWorld().TrackSection("exit_section", "social");
    CMenuBase::OnExit();
}

void GS_Social::Update(int32_t deltaMs) {
    CMenuBase::Update(deltaMs);
    // The action is cleared before it is carried out, so it runs once. If no loading screen can be
    // made, the restart is dropped and not tried again. Either way the rest of the frame is
    // skipped.
    if (pendingAction == kActionRestart) {
        pendingAction = 0;
        if (CMenuBase* loading = SocialWorld().MakeLoadingScreen()) {
            ChangeScreen(loading, true);
        }
        return;
    }
    if (pendingAction == kActionLeave) {
        pendingAction = 0;
        LeaveScreen();
        return;
    }
    if (GetNavTarget() >= 0) {
        SetNavTarget(-1);
    }
    PresentNextGift();
    UpdateMailBadge();
    // Cleared before the fetch is queued, so several requests for a refresh within one frame cost
    // one fetch, and a refresh asked for during the call survives to the next frame.
    if (mailboxRefreshDue) {
        mailboxRefreshDue = false;
        QueueMailboxFetch();
    }
}

// Drops an action left from before the screen was covered, then catches up on what happened
// meanwhile. giftRowsStale is set when a gift send succeeded under another state, where the movie
// was not updated.
void GS_Social::OnResume() {
    pendingAction = 0;
    CMenuBase::OnResume();
    if (giftRowsStale) {
        giftRowsStale = false;
        Call("QJ_HideGiftBox");
        Call("QJ_ResetGiftList");
        RefreshFriendRows();
    }
    if (SocialWorld().TakeGiftReceivedFlag()) {
        // The answer to 94 is parsed into mail rows that are put in front of those already held.
        QueueCommon(94, Json::Value(Json::objectValue));
    }
}

// The way out depends on who opened the screen: 2 and 4 are built anew and replace this one, 3 is
// still below and only needs a pop. For other values, or when the factory returns null, the screen
// stays and the action is just cleared.
void GS_Social::LeaveScreen() {
    switch (openedFrom) {
        case 2:
        case 4:
            if (CMenuBase* next = CreateScreen(openedFrom, {})) {
                ChangeScreen(next, true);
            }
            break;
        case 3:
            PopScreen();
            break;
        default:
            break;
    }
    pendingAction = 0;
}

// Does nothing without a movie. An empty argument list is passed as null with a count of 0.
void GS_Social::Call(const char* function, const std::vector<swf::ASValue>& args) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args.empty() ? nullptr : args.data(),
                        static_cast<int32_t>(args.size()));
    }
}

// Has no callback, so closing this box leaves the screen open, unlike the box OnEnter shows.
void GS_Social::ShowNoInternet() {
    if (CSystemPopupManager* popups = SocialPopups()) {
        popups->ShowConfirmBox(SocialUiText("UI_No_Internet"), CSystemPopupManager::ButtonsOk,
                               nullptr, nullptr);
    }
}

// With the callback, closing the box goes to OnErrorBoxClosed, which may leave the screen; without
// it the box only informs. The raw this is acceptable there because that function checks the live
// list first.
void GS_Social::ShowBox(const char* text, bool withCallback) {
    if (CSystemPopupManager* popups = SocialPopups()) {
        popups->ShowConfirmBox(text, CSystemPopupManager::ButtonsOk,
                               withCallback ? &GS_Social::OnErrorBoxClosed : nullptr,
                               withCallback ? this : nullptr);
    }
}

void GS_Social::HideWaiting() {
    if (CSystemPopupManager* popups = SocialPopups()) {
        popups->HideWaiting(0);
    }
}

// Returns true only when the queue took the request, which a result of 0 means. Each accepted
// request adds one to pendingRequests and owes one answer, which OnOnlineResponse counts off. With
// two queued, the first answer leaves 1 and the popup stays; the second reaches 0 and hides it.
bool GS_Social::QueueCommon(int32_t opcode, const Json::Value& params) {
    if (gSocialRequests == nullptr) {
        return false;
    }
    GS_Social* self = this;
    const int32_t result = gSocialRequests->Queue(
        opcode, params,
        [self](const COnlineResponse& response) {
            // The lambda may outlive the screen: check before touching it.
            if (IsLiveSocialScreen(self)) {
                self->OnOnlineResponse(response);
            }
        },
        this);
    if (result != 0) {
        return false;
    }
    ++pendingRequests;
    if (CSystemPopupManager* popups = SocialPopups()) {
        popups->ShowWaiting(0);
    }
    return true;
}

// Takes a command and the panel or event it belongs to. Most tests are separate ifs, not one
// chain, so an event can pass through several; a branch that must end the handling returns itself.
// Keep that in mind when adding or moving a test.
void GS_Social::OnCommand(const char* command, const char* argument) {
    if (command == nullptr || argument == nullptr) {
        return;
    }
    const auto back = [] { SocialWorld().PlaySound("ev_sfx_menu_back"); };
    // Closing is held in deferredAction until the movie reports FadeOut, so the hide animation can
    // play. Only then does Update see the action and leave.
    if (Is(command, "FadeOut")) {
        pendingAction = deferredAction;
    }
    if (Is(argument, "AvatarEvent")) {
        std::string credential;
        std::string bitmap;
        SplitEvent(command, credential, bitmap);
        if (FillAvatar(credential, bitmap)) {
            return;
        }
    }
    if (Is(argument, "FriendInfoEvent")) {
        std::string credential;
        std::string row;
        SplitEvent(command, credential, row);
        Json::Value params(Json::objectValue);
        params["credential"] = credential;
        if (gSocialRequests != nullptr) {
            const std::string board = gSocialRequests->LeaderboardName();
            if (!board.empty()) {
                params["leaderboardname"] = board;
            }
        }
        QueueCommon(15, params);
    }
    if (Is(argument, "MoreFriendEvent") && !moreFriendsRequested) {
        RequestFriendPages();
        // With nothing pending no page is on its way, so the flag stays false and the next event
        // can ask again.
        if (pendingRequests > 0) {
            moreFriendsRequested = true;
        }
    }
    if (Is(argument, "MailAcceptEvent") || Is(argument, "MailDeleteEvent")) {
        std::string id;
        std::string type;
        SplitEvent(command, id, type);
        // A missing or non-numeric type becomes 0, as atoi returns 0 for text without leading
        // digits.
        MailAction(id, std::atoi(type.c_str()), Is(argument, "MailAcceptEvent"));
    }
    if (Is(argument, "friendInfo") && Is(command, "btnXPressed")) {
        Call("QJ_HideUserInfobox");
    }
    if (Is(command, "btnClaimPressed")) {
        ClaimGift();
    }
    if (Is(argument, "LeaderBoard")) {
        if (Is(command, "btnXPressed") || Is(command, "_btnXPressed")) {
            // Closing is refused while the lists are busy or a gift is being presented; no action
            // is stored, so the player has to press again.
            if (listsBusy || giftPresenting) {
                return;
            }
            if (Is(command, "_btnXPressed")) {
                back();
            } else if (CSwfMovie* movie = GetMovie()) {
                swf::CharacterHandle panel = movie->FindCharacter("LeaderBoard");
                if (panel.isValid()) {
                    panel.gotoAndPlay("hide");
                }
            }
            deferredAction = kActionLeave;
        } else if (Is(command, "btnAddFriendPressed") || Is(command, "btnMailPressed") ||
                   Is(command, "btnFacebookPressed") || Is(command, "btnlogoutPressed")) {
            if (Is(command, "btnFacebookPressed")) {
                SocialWorld().PlaySound("ev_sfx_menu_select");
            }
            if (!SocialWorld().IsInternetReachable()) {
                ShowNoInternet();
                return;
            }
            if (Is(command, "btnMailPressed")) {
                OpenMailbox();
            } else if (Is(command, "btnFacebookPressed") || Is(command, "btnlogoutPressed")) {
                // The same button serves both ways: btnFacebookPressed logs out when already
                // logged in and logs in otherwise, while btnlogoutPressed always logs out.
                const bool out = Is(command, "btnlogoutPressed") ||
                                 SocialWorld().IsSnsLoggedIn(ISocialWorld::kFacebook);
                StartFacebook(out);
            } else if (Is(command, "btnAddFriendPressed")) {
                if (SocialWorld().IsSnsLoggedIn(ISocialWorld::kFacebook)) {
                    QueueCommon(84, Json::Value(Json::objectValue));
                } else if (CSystemPopupManager* popups = SocialPopups()) {
                    // Without a log-in the friend request is not queued; the popup offers the
                    // log-in instead, and its button 0 starts it.
                    popups->ShowLogIn(&GS_Social::OnLogInPopupClosed, this);
                }
            }
        } else if (command[0] == '_') {
            back();
        }
    }
    if (Is(argument, "MailBox") && Is(command, "btnXPressed")) {
        back();
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle box = movie->FindCharacter("ConfirmBox_1");
            if (box.isValid()) {
                box.setVisible(false);
            }
        }
        mailbox.clear();
        Call("QJ_ResetMailBox");
        Call("QJ_HideMailBox");
        // Closes the screen as its own close button does.
        OnCommand("btnXPressed", "LeaderBoard");
    }
    if (Is(argument, "Message") &&
        (Is(command, "btnAcceptPressed") || Is(command, "btnDeletePressed"))) {
        const bool accept = Is(command, "btnAcceptPressed");
        if (!accept) {
            Call("QJ_HideMessage");
        }
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle message = movie->FindCharacter("Message");
            if (message.isValid()) {
                const swf::ASValue id = message.getMember(swf::SwfString("mailId"));
                const swf::ASValue type = message.getMember(swf::SwfString("mailType"));
                // The movie's number may be anything, and casting NaN or an out-of-range double to
                // int32_t is undefined. NaN fails number == number, and the bounds stop the rest:
                // 3.7 becomes 3, while 3000000000 and NaN become 0.
                const double number = type.toNumber();
                const int32_t kind =
                    number == number && number > -2147483648.0 && number < 2147483648.0
                        ? static_cast<int32_t>(number)
                        : 0;
                MailAction(id.isUndefined() ? "" : id.toString().c_str(), kind, accept);
            }
        }
    }
    if (Is(argument, "bar") && Is(command, "btnXPressed")) {
        Call("QJ_HideUserInfobox");
        Call("QJ_HideMessage");
    }
    if (Is(argument, "ConfirmBox_1") && Is(command, "btnOkPressed")) {
        SocialWorld().PlaySound("ev_sfx_menu_select");
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle box = movie->FindCharacter("ConfirmBox_1");
            if (box.isValid()) {
                box.setVisible(false);
            }
        }
    }
    if (Is(argument, "Info") && Is(command, "btnNoPressed")) {
        Call("QJ_HideConfirmBox");
        return;
    }
    if (Is(argument, "Info") && Is(command, "btnYesPressed")) {
        Call("QJ_HideConfirmBox");
    }
    if (!Is(argument, "Gift") && Is(command, "btnGift_1Pressed")) {
        OpenGiftBox(argument);
        return;
    }
    if (!Is(argument, "Gift") && Is(command, "_btnGift_1Pressed")) {
        back();
        return;
    }
    if (Is(argument, "Gift") && Is(command, "btnXPressed")) {
        Call("QJ_HideGiftBox");
        Call("QJ_ResetGiftList");
    }
    if (Is(argument, "Gift") && Is(command, "btnSendPressed")) {
        SendSelectedGift();
        return;
    }
    if (Is(argument, "Gift") && Is(command, "_btnSendPressed")) {
        back();
        return;
    }
    // The remaining touch-downs only sound.
    static const char* const kTouchDowns[] = {"_btnAcceptPressed", "_btnDeletePressed",
                                              "_btnBackPressed", "_btnNoPressed", "_btnYesPressed"};
    for (const char* down : kTouchDowns) {
        if (Is(command, down)) {
            back();
        }
    }
    // Limited to these two panels because the LeaderBoard branch above has already played the
    // sound for its own _btnXPressed.
    if (Is(command, "_btnXPressed") && (Is(argument, "bar") || Is(argument, "Gift"))) {
        back();
    }
}

void GS_Social::StartFacebook(bool logOut) {
    if (!logOut) {
        SocialWorld().BeginSocialLogin();
    }
    Json::Value params(Json::objectValue);
    params["network"] = ISocialWorld::kFacebook;
    // Counted whatever the queue call answers: the log-in's answer always
    // comes back.
    if (!QueueCommon(logOut ? 77 : 96, params)) {
        ++pendingRequests;
        if (CSystemPopupManager* popups = SocialPopups()) {
            popups->ShowWaiting(0);
        }
    }
}

// The popup can outlast the screen, so the pointer is cast only after the live check.
void GS_Social::OnLogInPopupClosed(int32_t button, void* screen) {
    if (button == 0 && IsLiveSocialScreen(screen)) {
        static_cast<GS_Social*>(screen)->StartFacebook(false);
    }
}

void GS_Social::OnOnlineResponse(const COnlineResponse& response) {
    CGameState* top = SocialWorld().TopState();
    // An answer tagged for another object is ignored before it can change this screen's count.
    if (response.extra != this) {
        return;
    }
    // A gift send that ends anywhere but in OnGiftSent lets the next one go.
    if (response.opcode == 22 && response.result != 0) {
        giftReceiver.clear();
    }
    if (top != this || !IsType(kScreenType)) {
        // Covered by another state: the screen below still owes the
        // answer's count, or the waiting popup would stay up for good.
        if (pendingRequests > 0) {
            --pendingRequests;
        }
        if (pendingRequests <= 0) {
            pendingRequests = 0;
            HideWaiting();
        }
        // The server has given an accepted gift mail: credit it now, or it
        // would be lost with the row.
        if (response.result == 0 && response.opcode == 23) {
            CreditMailRow(response);
            // operator[] with a key is only valid on an object or null value, hence the isObject
            // test first. A missing or non-string msgid is passed on as an empty string.
            RemoveMailRows(response.params.isObject() && response.params["msgid"].isString()
                               ? response.params["msgid"].asString()
                               : std::string());
        }
        if (response.result == 0 && response.opcode == 22) {
            RecordGiftSent(response);
            giftRowsStale = true;
        }
        return;
    }
    // Counted off before success or failure is looked at, so both give back their share. The clamp
    // keeps an extra answer from pushing the count below 0, which would hide the popup too early
    // for later requests.
    --pendingRequests;
    if (pendingRequests <= 0) {
        pendingRequests = 0;
        HideWaiting();
    }
    if (gSocialRequests != nullptr) {
        gSocialRequests->EndSocialLogin();
    }
    if (response.result != 0) {
        OnRequestFailed(response);
        return;
    }
    switch (response.opcode) {
        case 15:
            OnFriendInfo(response, false);
            break;
        case 21:
            OnGiftList(response);
            break;
        case 22:
            OnGiftSent(response);
            break;
        case 23:
        case 64:
        case 68:
        case 70:
            OnMailActionAnswer(response);
            break;
        case 94: {
            std::vector<MailRecord> rows = ParseMailbox(response.response);
            // New rows go in front of the old ones in their own order; moving them avoids copying,
            // and rows is not used afterwards.
            mailbox.insert(mailbox.begin(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
            ShowMailbox();
            break;
        }
        case 73:
        case 90:
            OnImportDone(response.opcode, false);
            break;
        case 77:
            OnLogOutAnswer();
            break;
        case 91:
        case 93:
            OnFriendPage(response);
            break;
        case 96:
            OnLogInAnswer(response);
            break;
        default:
            break;
    }
}

// Codes with a meaning for one opcode are handled first and return; what breaks out of the switch
// gets the general treatment below. The failure is recorded before its box opens, since closing
// the box looks at lastFailure.
void GS_Social::OnRequestFailed(const COnlineResponse& response) {
    const int32_t result = response.result;
    switch (response.opcode) {
        case 15:
            // For this opcode -21000 still goes to the friend info handler, with its flag set,
            // instead of raising an error box.
            if (result == -21000) {
                OnFriendInfo(response, true);
                return;
            }
            break;
        case 22:
            if (result == -23000) {
                HideWaiting();
                RecordFailure(response);
                // No callback here, so the screen stays open after this notice.
                ShowBox("You have sent gift to this user", false);
                return;
            }
            break;
        case 73:
        case 90:
            OnImportDone(response.opcode, true);
            return;
        case 93:
        case 94:
            RecordFailure(response);
            // Neither 93 nor 94 is listed in KeepsScreenOpen, so closing this box leaves the
            // screen, whatever the result code was.
            ShowBox(SocialUiText("UI_Request_TimeOut"), true);
            HideWaiting();
            return;
        case 96:
            // A log-in ending in -40004 is passed over: no box, and no failure recorded.
            if (result == -40004) {
                return;
            }
            break;
        default:
            break;
    }
    // Both ends count: -10007 to -10011 show the time-out text, while -10012 falls through to the
    // server error.
    if (result >= -10011 && result <= -10007) {
        RecordFailure(response);
        ShowBox(SocialUiText("UI_Request_TimeOut"), true);
        HideWaiting();
        return;
    }
    HideWaiting();
    RecordFailure(response);
    // For the other opcodes -40004 is recorded but shows no box, so nothing triggers a leave.
    if (result != -40004) {
        ShowBox(SocialUiText("UI_ServerError"), true);
    }
}

void GS_Social::OnErrorBoxClosed(int32_t button, void* screen) {
    (void)button;
    if (!IsLiveSocialScreen(screen)) {
        return;
    }
    auto* self = static_cast<GS_Social*>(screen);
    // Only marks the leave; Update performs it, so the screen is not changed from inside the
    // popup's callback.
    if (!KeepsScreenOpen(self->lastFailure.opcode)) {
        self->pendingAction = kActionLeave;
    }
}
