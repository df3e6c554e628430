/*
 * Passes the game's online requests on to the server manager, keeps the lobby login alive and
 * handles purchases paid in coins. Replies to the forwarded requests and the lobby login come back
 * through OnReply, which picks the kind of callback by opcode. Update runs the connection keeper:
 * it prompts while a screen lacks its network, otherwise it sends lobby logins with growing
 * pauses, and the popup and login handlers reset the counters it reads. BuyGoods needs no
 * connection, since it changes the save's key section and stores it in one write.
 */
#include "online_facade.h"

#include <algorithm>
#include <limits>

#include "online_manager.h"
#include "server_online_manager.h"

namespace {

COnlineFacade* gFacade = nullptr;

// A count or balance of the save; anything that is no 64-bit integer
// (a saved text, a real, an unsigned beyond the range) counts 0.
int64_t Count(const Json::Value& value) {
    return value.isInt64() ? value.asInt64() : 0;
}

int64_t SaturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    // A sum can only overflow when both numbers have the same sign, so the sign of b tells which
    // end was passed: the largest value plus 1 stays the largest value.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace

COnlineFacade::COnlineFacade(CServerOnlineManager* manager, IOnlineFacadeGame* game)
    : manager_(manager), game_(game) {
    gFacade = this;
}

COnlineFacade::~COnlineFacade() {
    // A newer facade may have taken the global pointer over, so only the one still registered
    // clears it.
    if (gFacade == this)
        gFacade = nullptr;
}

COnlineFacade* COnlineFacade::GetInstance() {
    return gFacade;
}

// --- Forwarding ---

void COnlineFacade::OnReply(const COnlineResponse& response, const Reply& reply,
                            const ResultOnly& result) {
    // Opcode 38 carries no body for the caller: only the result callback is called and a reply
    // callback is ignored. Requests made through Forward give no result callback, so for them such
    // a response ends here.
    if (response.opcode == 38) {
        if (result)
            result(response.result, response.userData);
        return;
    }
    if (reply) {
        // The callback gets its own copy of the body, so what it reads does not depend on the
        // response object.
        const Json::Value copy = response.response;
        reply(response.result, copy, response.userData);
    }
}

COnlineRequest::Callback COnlineFacade::Forward(Reply reply) {
    // The wrapper calls back into this facade, so the facade has to outlive the requests it has
    // sent.
    return [this, reply = std::move(reply)](const COnlineResponse& response) {
        OnReply(response, reply, nullptr);
    };
}

// Returns from the calling method, so without a manager the caller gets the offline code as the
// return value and its callback is never called.
#define KQ_FACADE_NEEDS_MANAGER \
    if (manager_ == nullptr)    \
        return ONLINE_RESULT_OFFLINE;

int32_t COnlineFacade::SendBirthday(int32_t year, int32_t month, int32_t day, ResultOnly callback,
                                    void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SetBirthday(
        year, month, day,
        [this, callback = std::move(callback)](const COnlineResponse& response) {
            // This callback takes no body, so it goes into the result slot, which OnReply uses for
            // opcode 38 alone.
            OnReply(response, nullptr, callback);
        },
        userData, nullptr);
}

int32_t COnlineFacade::RequestDailyGoals(int32_t chapter, Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->RequestDailyGoals(chapter, Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::SendDailyGoalsPanel(Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SendDailyGoalsPanel(Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::SendDailyGoalStep(Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SendDailyGoalStep(Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::KeepAlive(Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SendKeepAliveRequest(Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::SendPlayTime(int32_t playTime, Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->ReportPlayTime(playTime, Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::ClaimMessageItem(
    const std::string& messageId, const std::vector<std::pair<std::string, std::string>>& items,
    Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->ClaimMessageItem(messageId, items, Forward(std::move(callback)), userData,
                                      nullptr);
}

int32_t COnlineFacade::FetchProfile(Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->FetchCloudProfile(Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::UploadProfile(const Json::Value& document, bool replace, Reply callback,
                                     void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->UploadCloudProfile(document, replace, Forward(std::move(callback)), userData,
                                        nullptr);
}

int32_t COnlineFacade::RequestLeaderboardInfo(const std::string& area, Reply callback,
                                              void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->RequestKeyValue(area, Forward(std::move(callback)), userData, nullptr);
}

int32_t COnlineFacade::RetrieveMessages(bool deleteThem, Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->GetSecuredMessages(deleteThem, Forward(std::move(callback)), userData,
                                        nullptr);
}

int32_t COnlineFacade::GetSocialUserInfo(const std::string& credential, Reply callback,
                                         void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SnsGetUserDataByCredential(credential, Forward(std::move(callback)), userData,
                                                nullptr);
}

int32_t COnlineFacade::UnlockAchievement(const std::string& achievement, Reply callback,
                                         void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->SnsUnlockAchievement(achievement, Forward(std::move(callback)), userData,
                                          nullptr);
}

int32_t COnlineFacade::RetrieveRequests(Reply callback, void* userData) {
    KQ_FACADE_NEEDS_MANAGER
    return manager_->GetInboxAndRequests(Forward(std::move(callback)), userData, nullptr);
}

#undef KQ_FACADE_NEEDS_MANAGER

// --- The connection keeper ---

void COnlineFacade::Update(int32_t deltaMs) {
    if (game_ == nullptr)
        return;
    // Offline time counts only while the current screen needs the network. A prompt needs both the
    // time without a connection to exceed its limit and the hold from the last closed prompt to
    // have run down to exactly 0, which is why the hold is clamped there.
    if (game_->ScreenNeedsNetwork() && !game_->IsInternetReachable()) {
        offlineMs_ += deltaMs;
        if (promptHoldMs_ > 0)
            promptHoldMs_ = std::max(0, promptHoldMs_ - deltaMs);
        if (offlineMs_ <= kNoInternetAfterMs || promptHoldMs_ != 0)
            return;
        if (game_->IsConfirmShowing())
            return;
        std::string text = game_->UiText("UI_No_Internet");
        const int32_t state = game_->TopStateType();
        // In these two states, unless the store was requested, the waiting sign is taken down
        // first and the prompt is shown only while the store's prompt count is 0.
        if ((state == 6 || state == 10) && !game_->IsStoreRequested()) {
            game_->HideWaiting();
            if (game_->StoreNoInternetPrompts() != 0)
                return;
            game_->CountStoreNoInternetPrompt();
        }
        // The connection is asked for again because it may have returned since the first check;
        // the popup then offers to reconnect.
        if (game_->IsInternetReachable())
            text = game_->UiText("UI_Reconnect");
        game_->ShowConfirm(text, [this](int32_t button) { OnNoInternetClosed(button); });
        return;
    }
    offlineMs_ = 0;
    promptHoldMs_ = 0;
    if (manager_ == nullptr || !manager_->IsSessionReady())
        return;
    const int32_t lobby = manager_->GetLobbyStateForSteps();
    if (lobby == kLobbyLoggedIn) {
        loginRetries_ = 0;
        return;
    }
    // A lobby that is neither logged in nor logged out is left alone, and the retry timer stands
    // still meanwhile.
    if (lobby != kLobbyLoggedOut)
        return;
    // Once four logins have been sent without reaching the logged-in state, a screen that needs
    // the network gets the error popup, and automatic retries stop until it is closed. Other
    // screens keep retrying silently.
    if (loginRetries_ > 3 && game_->ScreenNeedsNetwork()) {
        if (!game_->IsConfirmShowing())
            game_->ShowConfirm(game_->UiText("UI_Network_Error"),
                               [this](int32_t button) { OnNetworkErrorClosed(button); });
        return;
    }
    // The timer saturates: a long pause in the background must not wrap it.
    retryTimerMs_ = static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(retryTimerMs_) + deltaMs, std::numeric_limits<int32_t>::max()));
    // The pause grows with the logins sent: 0 or 1 gives 5000 ms, 3 gives 15000 ms, 6 gives 30000
    // ms, and it stays at 30000 ms from there on.
    const int32_t delay = loginRetries_ < 7 ? 5000 * std::max(loginRetries_, 1) : 30000;
    if (retryTimerMs_ < delay)
        return;
    // The timer restarts even when a login is still pending, so the next attempt is then
    // considered after another full delay.
    retryTimerMs_ = 0;
    if (loginPending_ == 0)
        SendLobbyLogin();
}

// Needs a manager; both callers check for one first. Attempts are counted when sent, not when they
// fail, and the count returns to 0 when Update sees the lobby logged in or the error popup is
// closed.
void COnlineFacade::SendLobbyLogin() {
    manager_->InitLobbyProfile(
        [this](const COnlineResponse& response) {
            OnReply(
                response,
                [this](int32_t result, const Json::Value& reply, void*) {
                    OnLobbyLogin(result, reply);
                },
                nullptr);
        },
        this, nullptr);
    ++loginRetries_;
    loginPending_ = 1;
    if (game_->ScreenNeedsNetwork())
        game_->ShowWaiting();
}

void COnlineFacade::OnNoInternetClosed(int32_t) {
    if (game_->IsWaitingShown())
        game_->HideWaiting();
    // During an active arena run the offline time is kept and the hold dropped, so the prompt
    // comes back on the next update that is still offline. Elsewhere both are restarted, which
    // gives the player a pause.
    if (game_->TopStateId() == 3 && game_->IsArenaRunActive()) {
        promptHoldMs_ = 0;
        return;
    }
    offlineMs_ = 0;
    promptHoldMs_ = kPromptHoldMs;
}

void COnlineFacade::OnNetworkErrorClosed(int32_t) {
    // Clearing the count before sending gives the player a fresh series of attempts, with this
    // login as the first.
    loginRetries_ = 0;
    if (manager_ != nullptr)
        SendLobbyLogin();
}

void COnlineFacade::OnLobbyLogin(int32_t result, const Json::Value&) {
    loginPending_ = 0;
    if (game_->IsWaitingShown())
        game_->HideWaiting();
    if (result != 0) {
        game_->ReportConnectionStatus("FAIL");
        return;
    }
    // The session is marked up before the game hears of the login and before the session step is
    // read below.
    manager_->MarkSessionUp();
    game_->OnLobbyLoggedIn();
    if (game_->RestartAlertService() == 0) {
        // The profile is fetched again only if the game wants it and the session has reached its
        // online step.
        if (game_->RefetchProfileOnReconnect() &&
            manager_->GetSessionStep() == CServerOnlineManager::kOnline)
            manager_->RefetchProfile();
        game_->ReportConnectionStatus("SUCCESS");
        return;
    }
    game_->DebugLog("RestartAlertService failed! ");
    game_->DisconnectLobbyGame();
    // No handler is passed, so closing this popup sends no login itself; a new one has to come
    // from Update.
    game_->ShowConfirm(game_->UiText("UI_Network_Error"), nullptr);
}

// --- Cash purchases ---

int32_t COnlineFacade::BuyGoods(const Goods& goods, int32_t price, Reply callback, void* userData,
                                const Amend& sameSave) {
    // The free marker becomes 0 before the checks below, so it is never compared with the balance
    // as a real price.
    if (price == kFreePurchasePrice)
        price = 0;
    Json::Value document = game_->KeySection();
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    // Lookups through the const reference give null for a missing member, where the non-const
    // operator would insert it. The reply therefore leaves the document unchanged, and as it reads
    // at call time, it shows the old values on a refusal and the new ones after a purchase.
    const Json::Value& read = document;
    const auto reply = [&read]() {
        Json::Value answer(Json::objectValue);
        answer["goods"] = read["_go"];
        const Json::Value& inventory = read["_inventory"];
        answer["cash"] = inventory.isObject() && inventory.isMember("coins") ? inventory["coins"]
                                                                             : Json::Value(0);
        return answer;
    };
    const Json::Value& inventory = read["_inventory"];
    const int64_t cash = inventory.isObject() ? Count(inventory["coins"]) : 0;
    // A negative price is refused too, as it would add coins. With 500 coins a price of 120 leaves
    // 380, while 600 is refused: the callback gets the unchanged balance and nothing is stored.
    if (price < 0 || cash < price) {
        if (callback)
            callback(kNotEnoughCash, reply(), userData);
        return kNotEnoughCash;
    }
    if (!document["_inventory"].isObject())
        document["_inventory"] = Json::Value(Json::objectValue);
    document["_inventory"]["coins"] = static_cast<Json::Int64>(cash - price);
    Json::Value& owned = document["_go"];
    if (!owned.isObject())
        owned = Json::Value(Json::objectValue);
    // Counts add to what is owned and stop at the 64-bit limits: 3 owned and 2 bought give 5, and
    // a missing or unreadable count starts at 0.
    for (const auto& [name, count] : goods)
        owned[name] = static_cast<Json::Int64>(SaturatedSum(Count(owned[name]), count));
    // The caller's changes come after the coins and goods but before the store call, so all of
    // them land in one write and the reply includes them.
    if (sameSave)
        sameSave(document);
    game_->StoreKeySection(document);
    if (callback)
        callback(0, reply(), userData);
    return 0;
}
