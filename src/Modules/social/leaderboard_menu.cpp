/*
 * Runs the ranking screen by passing online answers to script functions of its movie, and turning
 * the movie's commands into requests, scrolling and purchases. OnEnter loads the movie and asks
 * for the friend list or, if friends are cached, straight for the rankings; static callbacks
 * receive the answers and check that their menu is still alive before using it. mPendingRequests
 * counts the requests that hold up the Waiting popup, and Update shows queued reward boxes only
 * once it is 0. Commands and popups do not change the screen themselves: they leave a value in
 * mPendingAction, which the next Update carries out. Requests, store, sounds and textures go
 * through one shared world pointer, which may be null.
 */
#include "leaderboard_menu.h"

#include <cstring>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Nimbra/NimbraLog.h"
#include "leaderboard_util.h"
#include "shown_name.h"
#include "online_json.h"
#include "sns_server_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "ui/script_objects/as_value.h"

using namespace leaderboard;

namespace {

// Borrowed, not owned: whoever sets it must keep the object alive for as long as it is set.
// Methods that can run without a world test it for null first.
ILeaderboardWorld* gWorld = nullptr;
// Every menu alive: an answer or a popup names its menu by pointer, and a
// pointer to a menu already deleted must not be followed.
std::vector<CLeaderBoardMenu*> gLiveMenus;

// The spaces are part of the separator: OnCommand finds this text in an icon command and skips all
// five characters of it.
constexpr const char* kSeparator = " |:| ";
constexpr const char* kDefaultAvatar = "NA_Default_Avatar_Icon.png";
constexpr int32_t kArabic = 12;
constexpr int32_t kEnglish = 0;
// The popup manager is told a reason with each show and hide of Waiting; this one stands for the
// screen's own requests, the next for the log-in.
constexpr int32_t kReasonOwn = 0;
constexpr int32_t kReasonLogIn = 12;
// As the result of a ranking list request this means an empty list, which is shown as a text in
// the list and not as a failure.
constexpr int32_t kNoEntries = -21000;
// As the result of an invitation this is reported to the player as a success.
constexpr int32_t kInvitationExists = 409;

// Compares addresses and does not follow the pointer, so a pointer to a deleted menu may be passed
// in. It has to be the menu's own address, as given with `this` to Send or to the popup.
bool IsLive(const void* menu) {
    return menu != nullptr &&
           std::find(gLiveMenus.begin(), gLiveMenus.end(), menu) != gLiveMenus.end();
}

// The decimal value of the whole text, within 32 bits; false otherwise.
bool ParseInt(const char* text, int64_t low, int64_t high, int64_t& out) {
    // Null and empty text are refused here, and `out` is left as it was on every failure, so
    // callers can keep a default in it.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success; an old error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // `end == text` catches "x", `*end` catches "12a", errno catches what does not fit a long
    // long, and the bounds catch the rest: "2147483648" parses well but lies above an INT32_MAX
    // limit. Leading spaces pass, as strtoll skips them.
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// May give null, so each caller tests the result and shows or hides nothing without a manager.
CSystemPopupManager* Popups() {
    return CSystemPopupManager::GetInstance();
}

void HideWaiting(int32_t reason) {
    if (CSystemPopupManager* popups = Popups()) {
        popups->HideWaiting(reason);
    }
}

void ShowWaiting(int32_t reason) {
    if (CSystemPopupManager* popups = Popups()) {
        popups->ShowWaiting(reason);
    }
}

// Gives the box no callback, so pressing OK leaves the screen as it is; ShowMessage is the variant
// that can close it.
void ShowPlainMessage(const char* id) {
    if (CSystemPopupManager* popups = Popups()) {
        popups->ShowConfirmBox(UiText(id), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    }
}

// Cuts at the first colon: "facebook:1" gives "facebook" and "gamecenter:G:2" gives "gamecenter".
// Without a colon, find returns npos and the whole text comes back.
std::string CredentialType(const std::string& credential) {
    return credential.substr(0, credential.find(':'));
}

swf::ASValue Bool(bool value) {
    swf::ASValue out;
    out.setBool(value);
    return out;
}

}  // namespace

void SetLeaderboardWorld(ILeaderboardWorld* world) {
    gWorld = world;
}

ILeaderboardWorld* LeaderboardWorld() {
    return gWorld;
}

// --- The class ---

CLeaderBoardMenu::CLeaderBoardMenu(int32_t openedFrom) : mOpenedFrom(openedFrom) {
    // IsOnTop tests for this type.
    SetScreenType(kScreenType);
    gLiveMenus.push_back(this);
}

CLeaderBoardMenu::~CLeaderBoardMenu() {
    // The menu leaves the list before anything else is torn down, so a callback that comes from
    // here on finds no live menu and returns.
    gLiveMenus.erase(std::remove(gLiveMenus.begin(), gLiveMenus.end(), this), gLiveMenus.end());
    // The server counts a box as given once it sent it: one still waiting
    // to be shown would otherwise be lost with the screen.
    for (const RewardSet& set : mRewardQueue) {
        CreditSet(set, CreditList(set));
    }
    mRewardQueue.clear();
}

// The static cast holds because OnEnter installs a CLeaderBoardScreen. Callers still test for
// null, as commands and answers can come when no screen has been set.
CLeaderBoardScreen* CLeaderBoardMenu::GetLeaderBoardScreen() const {
    return static_cast<CLeaderBoardScreen*>(GetScreen());
}

// The comparison with `this` comes first and also covers a null top state: null never equals
// `this`, so IsType is not reached.
bool CLeaderBoardMenu::IsOnTop() const {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    return top == this && top->IsType(kScreenType);
}

// Without a movie this does nothing, so the answer handlers can run and update the menu's data
// before or without one.
void CLeaderBoardMenu::Call(const char* function, const swf::ASValue* args, int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args, count);
    }
}

// A path that the movie does not have is passed over in silence, as is a missing movie; SetText
// follows the same rule.
void CLeaderBoardMenu::SetVisible(const char* path, bool visible) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.setVisible(visible);
        }
    }
}

void CLeaderBoardMenu::SetText(const char* path, const char* text) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.setText(text);
        }
    }
}

// With `closes` set the popup gets this menu as its callback data, and its button leads to
// OnFailurePopup, which decides whether to leave. Otherwise the box is not tied to the menu.
void CLeaderBoardMenu::ShowMessage(const char* id, bool closes) {
    if (CSystemPopupManager* popups = Popups()) {
        popups->ShowConfirmBox(UiText(id), CSystemPopupManager::ButtonsOk,
                               closes ? &CLeaderBoardMenu::OnFailurePopup : nullptr,
                               closes ? this : nullptr);
    }
}

// The popup can outlast the menu that opened it, so the pointer is checked before the cast. Which
// button was pressed makes no difference.
void CLeaderBoardMenu::OnFailurePopup(int32_t button, void* menu) {
    (void)button;
    if (!IsLive(menu)) {
        return;
    }
    auto* self = static_cast<CLeaderBoardMenu*>(menu);
    // Daily scores and invitations are extras: when the last failure was one of them, the player
    // stays on the screen. Other failures make the next Update leave.
    if (self->mLastFailure.opcode != ILeaderboardWorld::kOpDailyScores &&
        self->mLastFailure.opcode != ILeaderboardWorld::kOpInvite) {
        self->mPendingAction = kActionLeave;
    }
}

// Each request sent here must be matched by one OnReply, which lowers the count again through
// LowerPending. The count is raised after Send, so the answer is expected later and not from
// within the Send call.
void CLeaderBoardMenu::SendCounted(int32_t opcode, const Json::Value& params) {
    if (gWorld == nullptr) {
        return;
    }
    gWorld->Send(opcode, params, &CLeaderBoardMenu::OnReply, this);
    ShowWaiting(kReasonOwn);
    ++mPendingRequests;
}

// Called on entry and again on resume, since a screen pushed over this one may have set another
// entry point.
void CLeaderBoardMenu::MarkStoreEntryPoint() {
    if (gWorld != nullptr && gWorld->StoreEntryPoint() != kStoreEntryPoint) {
        gWorld->SetStoreEntryPoint(kStoreEntryPoint);
    }
}

// Leaving takes several steps: the action is stored here, the clip plays its "hide" frames, the
// movie then sends "FadeOut", OnCommand copies the stored action to mPendingAction, and Update
// performs it.
void CLeaderBoardMenu::Hide(int32_t deferred) {
    mDeferredAction = deferred;
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter("LeaderBoard");
        if (clip.isValid()) {
            clip.gotoAndPlay("hide");
        }
    }
}

// --- Entry, frames, leaving ---

int32_t CLeaderBoardMenu::OnEnter() {
    ILeaderboardWorld* world = gWorld;
    if (world != nullptr) {
        world->TrackEnterSection("multiplayer");
    }
    auto* screen = new CLeaderBoardScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (CSwfMovie* movie = GetMovie()) {
        // Kept so that the X button of the matchmaking box can hide it later without another
        // search.
        mMatchmakingClip = movie->FindCharacter("LeaderBoard.Matchmaking");
    }
    // The first check that fails picks the message, and entry then ends with no request sent. A
    // missing world counts as no internet; that is what lets the code after the early return use
    // `world` without testing it.
    const char* message = nullptr;
    if (world == nullptr || !world->IsInternetReachable()) {
        message = "UI_No_Internet";
    } else if (!world->IsConnected()) {
        message = "UI_Request_TimeOut";
    } else {
        mLeaderboardConfig = world->GetLeaderboardConfig();
        if (mLeaderboardConfig.isNull()) {
            message = "UI_LeaderboardEmpty";
        }
    }
    if (message != nullptr) {
        ShowMessage(message, true);
        return 1;
    }
    ReadRewardTiers();
    Json::Value pending;
    // Popping takes the gift out of the world's keeping, so from here the reward queue holds it:
    // it is shown later or credited by the destructor.
    if (world->PopPendingGift(pending)) {
        QueuePendingDocument(pending);
    }
    ShowCoins(world->Coins());
    const int64_t seconds = world->GetLeaderboardTimeLeft();
    // A time left of 0 is read as no known end, not as an end right now: a countdown of 0 would
    // make Update hide the screen in its first frame.
    mCountdownMs = seconds == 0 ? kNoEventEndMs : leaderboard::CountdownMs(seconds);
    world->SetLeaderboardRefreshDelay(mCountdownMs);
    screen->SetCountdown(seconds);
    ShowTopRewards();
    mBoosterNames = {"ATK_Booster", "DEF_Booster", "Tenacity_Stimulants"};
    world->OpenStore();
    // The movie holds two versions of these labels. Exactly one of each pair is made visible:
    // Red_1 and Red_3 for Arabic, Red_0 and Red_2 for every other language.
    const bool arabic = Language() == kArabic;
    SetVisible("LeaderBoard.Mystery_man.Red_1", arabic);
    SetVisible("LeaderBoard.Top_Items.Red_3", arabic);
    SetVisible("LeaderBoard.Mystery_man.Red_0", !arabic);
    SetVisible("LeaderBoard.Top_Items.Red_2", !arabic);
    // Only English moves these three texts; in other languages they keep the position that the
    // movie gives them.
    if (Language() == kEnglish) {
        if (CSwfMovie* movie = GetMovie()) {
            for (const char* path :
                 {"LeaderBoard.Top_Items.ItemBar_0._txt", "LeaderBoard.Top_Items.ItemBar_1._txt",
                  "LeaderBoard.Top_Items.ItemBar_2._txt"}) {
                swf::CharacterHandle clip = movie->FindCharacter(path);
                if (clip.isValid()) {
                    clip.setMember("x", swf::ASValue::number(-204));
                }
            }
        }
    }
    MarkStoreEntryPoint();
    // With no friends cached, the rankings wait: only the friend list is requested, and
    // OnFriendList asks for the rankings once it is answered.
    if (world->IsFriendCacheEmpty()) {
        Json::Value params(Json::objectValue);
        params["offset"] = 0;
        params["limit"] = 0;
        // Sent directly because the answer goes to OnFriendList and not to OnReply; the Waiting
        // popup and the count are therefore raised by hand, as SendCounted would do.
        world->Send(ILeaderboardWorld::kOpFriendList, params, &CLeaderBoardMenu::OnFriendList,
                    this);
        ShowWaiting(kReasonOwn);
        ++mPendingRequests;
    } else {
        RequestRankings();
    }
    // A box the entry shows over "Waiting" must not let the touches reach
    // the screen while its requests are out.
    if (CSystemPopupManager* popups = Popups(); popups != nullptr && popups->IsWaitingShown()) {
        popups->SetWaitingKept(true);
    }
    return 1;
}

void CLeaderBoardMenu::OnExit() {
    if (gWorld != nullptr) {
        gWorld->TrackExitSection("multiplayer");
    }
    CMenuBase::OnExit();
    // The log-in wait has its own reason, so hiding the wait for the screen's requests would not
    // take it down.
    HideWaiting(kReasonLogIn);
}

void CLeaderBoardMenu::OnResume() {
    // The machine resumes every state right after its entry too; only a
    // return from a screen pushed over this one stops the event-end close.
    if (IsPaused()) {
        mCountdownMs = kCountdownFired;
    }
    // A finger that was down when another screen covered this one may have been lifted there;
    // releasing it keeps a button from staying pressed.
    if (CSwfMovie* movie = GetMovie()) {
        if (swf::Player* player = movie->GetPlayer()) {
            player->releaseTouch(0);
        }
    }
    if (CLeaderBoardScreen* screen = GetLeaderBoardScreen()) {
        screen->RefreshTexts();
    }
    // An action still waiting from before the pause must not run after the return.
    mPendingAction = 0;
    CMenuBase::OnResume();
    MarkStoreEntryPoint();
}

// Items in category 0 are the sign that the store has arrived; without them the store error is
// reported and no tab is listed.
void CLeaderBoardMenu::OnStoreReady() {
    if (gWorld == nullptr) {
        return;
    }
    if (gWorld->StoreCategoryItemCount(0) > 0) {
        gWorld->ListStoreTab(1);
    } else {
        gWorld->ReportStoreError();
    }
}

void CLeaderBoardMenu::Update(int32_t deltaMs) {
    ILeaderboardWorld* world = gWorld;
    // A pending action is handled before the normal frame work, and each case returns at once,
    // since changing or popping the screen may end this menu. The action is cleared first so that
    // it runs once, and is dropped if there is no world.
    switch (mPendingAction) {
        case kActionStartRun:
            mPendingAction = 0;
            if (world == nullptr) {
                return;
            }
            // mOpenedFrom decides how the run starts: for 3 and 4 this screen is popped and the
            // run starts in place, for 2 the level loading screen replaces it. Other values do
            // nothing. After PopScreen only the local `world` is used, not a member.
            if (mOpenedFrom == 3 || mOpenedFrom == 4) {
                PopScreen();
                world->StartRunInGame();
            } else if (mOpenedFrom == 2) {
                world->SetStartPending();
                if (CMenuBase* next = world->MakeScreen(ILeaderboardWorld::Screen::LevelLoading)) {
                    ChangeScreen(next, true);
                }
            }
            return;
        case kActionLeave: {
            mPendingAction = 0;
            if (world == nullptr) {
                return;
            }
            // Each origin has its own way back: 4 changes to the in-game menu, 3 ends the run and
            // then pops, 2 changes to the main menu.
            if (mOpenedFrom == 4) {
                if (CMenuBase* next = world->MakeScreen(ILeaderboardWorld::Screen::IngameMenu)) {
                    ChangeScreen(next, true);
                }
            } else if (mOpenedFrom == 3) {
                world->EndRunInGame();
                PopScreen();
            } else if (mOpenedFrom == 2) {
                if (CMenuBase* next = world->MakeScreen(ILeaderboardWorld::Screen::MainMenu)) {
                    ChangeScreen(next, true);
                }
            }
            return;
        }
        // The store is pushed on top and does not replace this screen, so the menu stays alive and
        // gets OnResume when the store closes.
        case kActionStore:
            mPendingAction = 0;
            if (world != nullptr) {
                if (CMenuBase* next = world->MakeScreen(ILeaderboardWorld::Screen::OnlineStore)) {
                    PushScreen(next);
                }
            }
            return;
        default:
            break;
    }
    CMenuBase::Update(deltaMs);
    // Boxes wait until every counted answer is in, and come one at a time: mRewardShown stays set
    // until the player accepts the box.
    if (mPendingRequests == 0 && !mRewardShown) {
        TryShowRewardBox();
    }
    // The step may overshoot: with 10 ms left and a frame of 16 ms the value becomes -6, and the
    // next Update takes the other branch and starts the close.
    if (mCountdownMs > 0) {
        mCountdownMs -= deltaMs;
    } else {
        // Overwriting the countdown keeps Hide from restarting the animation in every following
        // frame; this needs kCountdownFired to be above 0.
        mCountdownMs = kCountdownFired;
        Hide(kActionLeave);
    }
    AnimateBoosterBar();
}

// --- Commands ---

void CLeaderBoardMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string name = command;
    // The argument has two uses: for many commands it names the clip that sent them, for others it
    // carries data, such as a scroll offset or a slot name. Senders with their own small set of
    // buttons are dealt with first and return, so a btnOkPressed from a popup does not reach the
    // general steps.
    const std::string from = argument != nullptr ? argument : "";
    ILeaderboardWorld* world = gWorld;
    auto sound = [world](const char* id) {
        if (world != nullptr) {
            world->PlaySound(id);
        }
    };
    if (from == "PurchasePop") {
        if (name == "btnYesPressed" || name == "btnNoPressed") {
            SetVisible("PurchasePop", false);
        }
        if (name == "btnYesPressed") {
            BuyWithCoins(kKeyItem);
        }
        return;
    }
    // The same btnAddPressed means two things: from "Add" it opens the store, while with a slot
    // name such as "Item_8" it reaches InviteSlot further down.
    if (from == "Add") {
        if (name == "btnAddPressed") {
            mPendingAction = kActionStore;
        }
        return;
    }
    if (from == "ConfirmBox") {
        if (name == "btnOkPressed" && GetLeaderBoardScreen() != nullptr) {
            GetLeaderBoardScreen()->HideConfirmBox();
        }
        return;
    }
    if (from == "Message") {
        if ((name == "btnOkPressed" || name == "btnCancelPressed") &&
            GetLeaderBoardScreen() != nullptr) {
            GetLeaderBoardScreen()->HideMessage();
        }
        return;
    }
    // Step one.
    if (name == "FadeOut") {
        // The hide animation has ended, so the action that Hide stored is now handed to Update.
        mPendingAction = mDeferredAction;
    } else if (name == "_btnXPressed") {
        // For the X, play and add buttons the name with a leading underscore only plays the sound;
        // the name without it does the work.
        sound("ev_sfx_menu_back");
    } else if (name == "btnXPressed") {
        if (from == "Rewards_bar") {
            Call("QJ_HideRewardList", nullptr, 0);
        } else if (from == "LeaderBoard") {
            Hide(kActionLeave);
        } else if (from == "Matchmaking1" && mMatchmakingClip.isValid()) {
            mMatchmakingClip.setVisible(false);
        }
    }
    // Step two.
    if (from == "iconEvent") {
        // For "cash |:| icon.png" the separator is found at 4, so the kind is "cash" and the
        // bitmap name starts at 4 + 5 = 9, giving "icon.png". A name without the separator is
        // ignored, as is any kind other than "cash".
        const size_t at = name.find(kSeparator);
        if (at == std::string::npos || world == nullptr) {
            return;
        }
        const std::string kind = name.substr(0, at);
        const std::string bitmap = name.substr(at + std::char_traits<char>::length(kSeparator));
        if (kind.empty() || bitmap.empty() || kind != "cash") {
            return;
        }
        ShowPicture("NA_Shop_ItemIcon18.png", bitmap);
        return;
    }
    if (name == "_btnPlayPressed" || name == "_btnAddPressed") {
        sound("ev_sfx_menu_back");
    } else if (name == "btnPlayPressed") {
        PlayRequest();
    } else if (name == "btnGoPressed") {
        EnterRequest(false);
    } else if (name == "btnAddPressed") {
        // The raw argument is passed on, as InviteSlot handles null itself; the same goes for
        // ScrollBy.
        InviteSlot(argument);
    } else if (name == "LBItemIndexChange") {
        ScrollBy(argument);
    } else if (name == "btnMorePressed") {
        sound("ev_sfx_menu_select");
        ShowRewardTables();
    } else if (name == "btnAcceptPressed") {
        Call("QJ_HideReward", nullptr, 0);
        // Lets the next Update show the following box in the queue.
        mRewardShown = false;
    } else if (name == "btnDay_1Pressed") {
        sound("ev_sfx_menu_select");
        SendCounted(ILeaderboardWorld::kOpDailyScores, Json::Value(Json::objectValue));
    } else if (name == "btnRecommendPressed") {
        BuyBoosterSlot(argument);
    }
}

// --- Replies ---

void CLeaderBoardMenu::OnReply(const COnlineResponse& response) {
    // `extra` is the menu given to Send. The screen may have closed while the request was out, and
    // its answer is then dropped.
    if (!IsLive(response.extra)) {
        return;
    }
    static_cast<CLeaderBoardMenu*>(response.extra)->HandleReply(response);
}

// With three requests out the count goes 3, 2, 1, 0, and the Waiting popup is hidden by the last
// answer only. A surplus answer leaves it at 0 and cannot make it negative, which would stop
// reward boxes from being shown.
void CLeaderBoardMenu::LowerPending() {
    if (mPendingRequests <= 1) {
        mPendingRequests = 0;
        HideWaiting(kReasonOwn);
    } else {
        --mPendingRequests;
    }
}

void CLeaderBoardMenu::HandleReply(const COnlineResponse& response) {
    const bool onTop = IsOnTop();
    // An answer for a covered screen still counts as answered: the Waiting
    // popup would otherwise stay up for ever once the screen returns. Reward
    // boxes the server sent are kept too (they are credited with the queue).
    LowerPending();
    // Ranking lists, scores and failures for a covered screen are dropped, since they would only
    // change what is drawn or open a popup over another screen.
    if (!onTop) {
        if (response.result == 0 && response.opcode == ILeaderboardWorld::kOpArenaGifts) {
            QueueGiftReply(response.response);
        }
        return;
    }
    HandleAnswer(response);
}

void CLeaderBoardMenu::HandleAnswer(const COnlineResponse& response) {
    const Json::Value& reply = response.response;
    // Failures are sorted out first: those with a milder meaning return early, and what remains is
    // recorded and shown as a timeout.
    if (response.result != 0) {
        switch (response.opcode) {
            // Having no own entry is no reason to close the screen, so the movie gets dashes in
            // place of rank and points.
            case ILeaderboardWorld::kOpMyEntry: {
                const swf::ASValue args[2] = {swf::ASValue::string("--"),
                                              swf::ASValue::string("--")};
                Call("QJ_ShowMyPoint", args, 2);
                return;
            }
            // A failed reward request stays silent; the rest of the screen works without it.
            case ILeaderboardWorld::kOpArenaGifts:
                return;
            default:
                break;
        }
        if (response.opcode == ILeaderboardWorld::kOpInvite &&
            response.result == kInvitationExists) {
            ShowPlainMessage("UI_Invite_Success");
            return;
        }
        if (response.opcode == ILeaderboardWorld::kOpLeaderboard && response.result == kNoEntries) {
            ShowEmptyText(UiText("UI_LeaderboardEmpty"));
            return;
        }
        HideWaiting(kReasonOwn);
        // Stored before the message is shown, because OnFailurePopup reads the opcode from it to
        // choose between leaving and staying.
        mLastFailure = response;
        ShowMessage("UI_Request_TimeOut", true);
        return;
    }
    switch (response.opcode) {
        case ILeaderboardWorld::kOpMyEntry: {
            const Json::Value& user = JsonMember(reply, "User");
            // The test for empty is needed as well: names.back() below would be undefined on an
            // empty list.
            if (!user.isObject() || user.empty()) {
                const swf::ASValue args[2] = {swf::ASValue::string("--"),
                                              swf::ASValue::string("--")};
                Call("QJ_ShowMyPoint", args, 2);
                return;
            }
            // "User" is an object keyed by credential, as in {"iphone:me": {"RuckvaneIndex": 4}}.
            // The key is not known here, so the entry is taken by the last member name.
            const std::vector<std::string> names = user.getMemberNames();
            const Json::Value& entry = user[names.back()];
            const swf::ASValue args[2] = {
                swf::ASValue::number(IntOf(JsonMember(entry, "RuckvaneIndex"))),
                swf::ASValue::number(IntOf(JsonMember(entry, "RuckvanePoint")))};
            Call("QJ_ShowMyPoint", args, 2);
            return;
        }
        case ILeaderboardWorld::kOpDailyScores: {
            const Json::Value& score = JsonMember(reply, "score");
            // The strings are kept beside the values until after the call, so the pointers from
            // c_str() stay valid for as long as the movie may read them.
            std::string texts[7];
            swf::ASValue args[7];
            for (Json::ArrayIndex i = 0; i < 7; ++i) {
                const Json::Value& value = ElementOf(score, i);
                // The movie always gets seven texts. An answer with five scores gives five numbers
                // and two "--", entries past the seventh are ignored, and an answer that is no
                // array gives seven "--".
                texts[i] = score.isArray() && i < score.size() ? std::to_string(IntOf(value))
                                                               : std::string("--");
                args[i] = swf::ASValue::string(texts[i].c_str());
            }
            Call("QJ_ShowDaily", args, 7);
            return;
        }
        case ILeaderboardWorld::kOpArenaGifts:
            QueueGiftReply(reply);
            return;
        case ILeaderboardWorld::kOpInvite:
            HideWaiting(kReasonOwn);
            ShowPlainMessage("UI_Invite_Success");
            return;
        case ILeaderboardWorld::kOpLeaderboard:
            ShowList(reply);
            return;
        default:
            return;
    }
}

// The result is not looked at: the rankings are requested even if the friend list failed. Waiting
// is hidden before the menu is checked, as the popup is shared and would otherwise remain after
// the menu is gone.
void CLeaderBoardMenu::OnFriendList(const COnlineResponse& response) {
    HideWaiting(kReasonOwn);
    if (!IsLive(response.extra)) {
        return;
    }
    auto* self = static_cast<CLeaderBoardMenu*>(response.extra);
    // The friend list was the only request that the entry had counted, so the count starts afresh
    // before RequestRankings raises it.
    self->mPendingRequests = 0;
    if (self->IsOnTop()) {
        self->RequestRankings();
    }
}

// Sends two or three counted requests, the reward boxes only when no sync is pending. The answers
// may come in any order, since each is told apart by its opcode.
void CLeaderBoardMenu::RequestRankings() {
    if (gWorld == nullptr) {
        return;
    }
    const Json::Value none(Json::objectValue);
    SendCounted(ILeaderboardWorld::kOpLeaderboard, none);
    SendCounted(ILeaderboardWorld::kOpMyEntry, none);
    if (!gWorld->IsSyncPending()) {
        SendCounted(ILeaderboardWorld::kOpArenaGifts, none);
    }
}

// --- The ranking list ---

void CLeaderBoardMenu::ShowList(const Json::Value& reply) {
    mRows.clear();
    // Undoes ShowEmptyText, which may have covered the list after an earlier answer.
    SetVisible("LeaderBoard.ItemBar.Dark", false);
    SetVisible("LeaderBoard.ItemBar.ScorllBar", true);
    mTabType = IntOf(JsonMember(reply, "Type"));
    const swf::ASValue tab = swf::ASValue::number(mTabType);
    Call("QJ_SetTapBtn", &tab, 1);
    // The total is the server's figure and may differ from the number of rows it sent. Scrolling
    // is limited by the total, while reading a row is checked against mRows.
    mTotalRows = IntOf(JsonMember(reply, "TotalNumber"));
    const Json::Value& list = JsonMember(reply, "LeaderBordList");
    if (list.isArray()) {
        for (const Json::Value& element : list) {
            LeaderboardRow row;
            row.credential = TextOf(JsonMember(element, "Credential"));
            row.userName = social_detail::ShownName(TextOf(JsonMember(element, "Username")));
            row.rank = IntOf(JsonMember(element, "RuckvaneIndex"));
            row.points = IntOf(JsonMember(element, "RuckvanePoint"));
            const Json::Value& isFriend = JsonMember(element, "IsFriend");
            // Accepts a JSON bool as well as a number, where any value but 0 means a friend.
            row.isFriend = isFriend.isBool() ? isFriend.asBool() : IntOf(isFriend) != 0;
            mRows.push_back(std::move(row));
        }
    }
    // The slots and the invitation buttons find rows by their index in this order, so mRows must
    // not be reordered without a RefreshSlots. Rows of equal rank may end up in any order among
    // themselves.
    std::sort(mRows.begin(), mRows.end(),
              [](const LeaderboardRow& a, const LeaderboardRow& b) { return a.rank < b.rank; });
    mFirstVisibleRow = 0;
    const swf::ASValue one = swf::ASValue::number(1);
    Call("QJ_InitPosition", &one, 1);
    RefreshSlots();
}

void CLeaderBoardMenu::RefreshSlots() {
    Call("QJ_UpdateLBItemBegin", nullptr, 0);
    // Worked out in 64 bits because the total comes from the server: a large negative one minus
    // the first row could overflow 32 bits. With a total of 12 and a first row of 9, n is 3 and at
    // most slots 0 to 2 are filled.
    const int64_t n = int64_t{mTotalRows} - mFirstVisibleRow;
    for (int32_t s = 0; s < n && s < kSlots; ++s) {
        const int64_t index = int64_t{mFirstVisibleRow} + s;
        // A row that the total counts but the server did not send is left out.
        if (index >= 0 && index < static_cast<int64_t>(mRows.size())) {
            ShowRow(s, mRows[static_cast<size_t>(index)]);
        }
    }
    // The two flags tell the movie whether there are rows above and below the visible ones. With
    // as many rows as slots and the first row at 0, the last test is 0 < 0, so both are false.
    const swf::ASValue args[4] = {swf::ASValue::number(mFirstVisibleRow),
                                  swf::ASValue::number(mTotalRows), Bool(mFirstVisibleRow > 0),
                                  Bool(int64_t{mFirstVisibleRow} < int64_t{mTotalRows} - kSlots)};
    Call("QJ_UpdateLBItemEnd", args, 4);
}

void CLeaderBoardMenu::ShowPicture(const std::string& file, const std::string& bitmap) {
    if (gWorld == nullptr || file.empty()) {
        return;
    }
    // Every texture found here is given back with DropTexture, even without a movie to draw it,
    // and only after replaceBitmap has used it. A file that is not found leaves the bitmap
    // unchanged.
    vertix::video::ITexture* texture = gWorld->FindTexture(file);
    if (texture == nullptr) {
        return;
    }
    CSwfMovie* movie = GetMovie();
    if (movie != nullptr && movie->GetPlayer() != nullptr) {
        movie->GetPlayer()->replaceBitmap(bitmap.c_str(), texture, nullptr);
    }
    gWorld->DropTexture(texture);
}

void CLeaderBoardMenu::ShowRow(int32_t slot, const LeaderboardRow& row) {
    const swf::ASValue args[6] = {swf::ASValue::number(slot),
                                  swf::ASValue::string(row.credential.c_str()),
                                  swf::ASValue::string(row.userName.c_str()),
                                  swf::ASValue::number(row.rank),
                                  swf::ASValue::number(row.points),
                                  Bool(row.isFriend)};
    Call("QJ_UpdateItemData", args, 6);
    if (gWorld == nullptr) {
        return;
    }
    // Only Facebook and Game Center credentials whose network is logged in get a file name; for
    // all others `file` stays empty, which leads to the default picture and no download.
    const std::string type = CredentialType(row.credential);
    std::string file;
    if (type == CredentialTypeToString(0) && gWorld->IsSnsLoggedIn(CSnsServerManager::kFacebook)) {
        file = CSnsServerManager::AvatarPath(gWorld->AvatarFolder(), row.credential,
                                             CSnsServerManager::kFacebook);
    } else if (type == CredentialTypeToString(14) &&
               gWorld->IsSnsLoggedIn(CSnsServerManager::kGameCenter)) {
        file = CSnsServerManager::AvatarPath(gWorld->AvatarFolder(), row.credential,
                                             CSnsServerManager::kGameCenter);
    }
    // The bitmap belongs to the slot and not to the row: slot 3 is "NA_Avatar_Icon_3.png"
    // whichever row it shows. Even an 11-character number needs only 15 + 11 + 4 characters and
    // the final zero, which fits in 40.
    char bitmap[40];
    std::snprintf(bitmap, sizeof(bitmap), "NA_Avatar_Icon_%d.png", slot);
    vertix::video::ITexture* texture = file.empty() ? nullptr : gWorld->FindTexture(file);
    if (texture != nullptr) {
        if (CSwfMovie* movie = GetMovie(); movie != nullptr && movie->GetPlayer() != nullptr) {
            movie->GetPlayer()->replaceBitmap(bitmap, texture, nullptr);
        }
        gWorld->DropTexture(texture);
        ++mCachedAvatars;
        return;
    }
    // Set before the download is requested, so that the slot does not go on showing the avatar of
    // the row it held before scrolling.
    ShowPicture(kDefaultAvatar, bitmap);
    // A name the cache cannot hold ("." or "..") gets the default picture
    // and no download.
    if (!file.empty()) {
        RequestAvatar(row.credential, bitmap);
    }
}

// Sends nothing for credential type 20, nor for a Facebook or Game Center credential while that
// network is logged out.
void CLeaderBoardMenu::RequestAvatar(const std::string& credential, const std::string& bitmap) {
    const std::string type = CredentialType(credential);
    if (gWorld == nullptr || type == CredentialTypeToString(20) ||
        (type == CredentialTypeToString(0) &&
         !gWorld->IsSnsLoggedIn(CSnsServerManager::kFacebook)) ||
        (type == CredentialTypeToString(14) &&
         !gWorld->IsSnsLoggedIn(CSnsServerManager::kGameCenter))) {
        return;
    }
    // Counted apart from mPendingRequests, so avatars loading in the background neither show
    // Waiting nor hold back reward boxes.
    ++mAvatarRequests;
    // Remembers where the picture belongs, since the answer names only the credential. A later
    // request for the same credential replaces the entry, so the picture goes to the slot that
    // asked last.
    mAvatarTargets[credential] = bitmap;
    Json::Value params(Json::objectValue);
    params["credential"] = credential;
    gWorld->Send(ILeaderboardWorld::kOpAvatar, params, &CLeaderBoardMenu::OnAvatar, this);
}

void CLeaderBoardMenu::OnAvatar(const COnlineResponse& response) {
    if (!IsLive(response.extra)) {
        return;
    }
    auto* self = static_cast<CLeaderBoardMenu*>(response.extra);
    if (!self->IsOnTop() || gWorld == nullptr) {
        return;
    }
    if (self->mAvatarRequests < 1) {
        self->mAvatarRequests = 0;
        return;
    }
    --self->mAvatarRequests;
    if (response.result != 0) {
        return;
    }
    const Json::Value& user = JsonMember(response.response, "User");
    if (!user.isObject()) {
        return;
    }
    for (const std::string& credential : user.getMemberNames()) {
        // Credentials that this screen did not ask for have no target and are skipped.
        const Json::Value& target = JsonMember(self->mAvatarTargets, credential.c_str());
        if (!target.isString()) {
            continue;
        }
        const int32_t network = CredentialType(credential) == CredentialTypeToString(14)
                                    ? CSnsServerManager::kGameCenter
                                    : CSnsServerManager::kFacebook;
        // The answer brings no picture to this code: the file is looked up under the avatar
        // folder, and if it is not found the default picture stays.
        self->ShowPicture(
            CSnsServerManager::AvatarPath(gWorld->AvatarFolder(), credential, network),
            target.asString());
    }
}

// Puts a text in place of the list and hides the scroll bar; ShowList reverses both when a list
// arrives.
void CLeaderBoardMenu::ShowEmptyText(const char* text) {
    SetVisible("LeaderBoard.ItemBar.Dark", true);
    SetText("LeaderBoard.ItemBar.Dark._txt", text);
    SetVisible("LeaderBoard.ItemBar.ScorllBar", false);
}

void CLeaderBoardMenu::Invite(const std::string& credential) {
    Json::Value params(Json::objectValue);
    params["target_credential"] = credential;
    // The answer comes back through HandleAnswer, where a failed invitation does not close the
    // screen.
    SendCounted(ILeaderboardWorld::kOpInvite, params);
}

void CLeaderBoardMenu::ScrollBy(const char* argument) {
    int64_t offset = 0;
    // Text that is no 32-bit number counts as an offset of 0, which just redraws the slots.
    if (!ParseInt(argument, INT32_MIN, INT32_MAX, offset)) {
        offset = 0;
    }
    // A first row before the list or past its end would show nothing and
    // point the invitation buttons at rows that do not exist.
    const int64_t first = int64_t{mFirstVisibleRow} + offset;
    // A move out of range is ignored as a whole and not cut down to the nearest end. A negative
    // total from the server counts as 0, so row 0 stays valid.
    if (first < 0 || first > std::max<int64_t>(mTotalRows, 0)) {
        return;
    }
    mFirstVisibleRow = static_cast<int32_t>(first);
    RefreshSlots();
}

void CLeaderBoardMenu::InviteSlot(const char* argument) {
    if (argument == nullptr) {
        return;
    }
    // The slot number follows the last underscore, so "Item_8" gives 8; text without an underscore
    // is read as the number itself.
    const char* last = std::strrchr(argument, '_');
    int64_t slot = 0;
    if (!ParseInt(last != nullptr ? last + 1 : argument, 0, kSlots - 1, slot)) {
        return;
    }
    const int64_t index = int64_t{mFirstVisibleRow} + slot;
    // The slot may be one that no row fills: with 4 rows received, first row 3 and slot 2 give
    // index 5, and nothing is sent.
    if (index < 0 || index >= static_cast<int64_t>(mRows.size())) {
        return;
    }
    Invite(mRows[static_cast<size_t>(index)].credential);
}
