// The game's one entry to its game-server operations. Screens and managers
// call a named operation; the facade builds the catalogue request of the
// server session and turns the finished request into the caller's
// callback. It also keeps the lobby game server logged in while the
// session is up (retrying with a growing delay, asking the player after
// repeated failures), warns when a screen that needs the network is
// offline, and answers purchases with in-game cash from the save game.
// The game owns the one facade; everything runs on the main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "online_request.h"

class CServerOnlineManager;

// What the facade asks of the game's screens, popups, save game and the
// session's other parts.
class IOnlineFacadeGame {
public:
    using Answer = std::function<void(int32_t button)>;
    virtual ~IOnlineFacadeGame() = default;
    virtual bool ScreenNeedsNetwork() = 0;
    virtual bool IsInternetReachable() = 0;
    // A text of the "UI" section.
    virtual std::string UiText(const std::string& key) = 0;
    virtual bool IsConfirmShowing() = 0;
    // A system confirm box; a null answer closes it without a callback.
    virtual void ShowConfirm(const std::string& text, Answer answer) = 0;
    virtual bool IsWaitingShown() = 0;
    virtual void ShowWaiting() = 0;
    virtual void HideWaiting() = 0;
    virtual int32_t TopStateType() = 0;
    virtual int32_t TopStateId() = 0;
    virtual bool IsArenaRunActive() = 0;
    // The store manager's store-requested mark and its once-per-run count
    // of no-internet prompts on the shop screens.
    virtual bool IsStoreRequested() = 0;
    virtual int32_t StoreNoInternetPrompts() = 0;
    virtual void CountStoreNoInternetPrompt() = 0;
    // "SUCCESS" or "FAIL", with the device identifiers.
    virtual void ReportConnectionStatus(const std::string& status) = 0;
    // The online start-up, when it runs in offline mode, hears that the
    // session is up.
    virtual void OnLobbyLoggedIn() = 0;
    virtual int32_t RestartAlertService() = 0;
    virtual bool RefetchProfileOnReconnect() = 0;
    virtual void DisconnectLobbyGame() = 0;
    virtual void DebugLog(const std::string& text) = 0;
    // The save game's key section as one document, and back (loaded and
    // saved).
    virtual Json::Value KeySection() = 0;
    virtual void StoreKeySection(const Json::Value& document) = 0;
};

class COnlineFacade {
public:
    // (result, reply, user data); opcode 38's callers get no reply.
    using Reply = std::function<void(int32_t result, const Json::Value& reply, void* userData)>;
    using ResultOnly = std::function<void(int32_t result, void* userData)>;
    using Goods = std::map<std::string, int32_t>;
    static constexpr int32_t kNotEnoughCash = -20003;
    static constexpr int32_t kFreePurchasePrice = -201404;
    static constexpr int32_t kNoInternetAfterMs = 2000;
    static constexpr int32_t kPromptHoldMs = 3000;
    static constexpr int32_t kLobbyLoggedIn = 2;
    static constexpr int32_t kLobbyLoggedOut = 0;

    COnlineFacade(CServerOnlineManager* manager, IOnlineFacadeGame* game);
    ~COnlineFacade();
    COnlineFacade(const COnlineFacade&) = delete;
    COnlineFacade& operator=(const COnlineFacade&) = delete;
    static COnlineFacade* GetInstance();

    // The forwarding operations: each returns the catalogue's result.
    int32_t SendBirthday(int32_t year, int32_t month, int32_t day, ResultOnly callback,
                         void* userData);
    int32_t RequestDailyGoals(int32_t chapter, Reply callback, void* userData);
    int32_t SendDailyGoalsPanel(Reply callback, void* userData);
    int32_t SendDailyGoalStep(Reply callback, void* userData);
    int32_t KeepAlive(Reply callback, void* userData);
    int32_t SendPlayTime(int32_t playTime, Reply callback, void* userData);
    int32_t ClaimMessageItem(const std::string& messageId,
                             const std::vector<std::pair<std::string, std::string>>& items,
                             Reply callback, void* userData);
    int32_t FetchProfile(Reply callback, void* userData);
    int32_t UploadProfile(const Json::Value& document, bool replace, Reply callback,
                          void* userData);
    int32_t RequestLeaderboardInfo(const std::string& area, Reply callback, void* userData);
    int32_t RetrieveMessages(bool deleteThem, Reply callback, void* userData);
    int32_t GetSocialUserInfo(const std::string& credential, Reply callback, void* userData);
    int32_t UnlockAchievement(const std::string& achievement, Reply callback, void* userData);
    int32_t RetrieveRequests(Reply callback, void* userData);

    // Accepted and never answered.
    int32_t ReportTrophy(const std::string&, Reply) { return 0; }
    int32_t RequestSaveSync(Reply) { return 0; }
    int32_t UploadSaveDocument(const std::string&, const std::string&) { return 0; }
    int32_t HandOverSaveRecords() { return 0; }
    int32_t ReportHudReward() { return 0; }

    // The connection keeper, once per frame.
    void Update(int32_t deltaMs);
    // The goods added to the save's "_go" counts for `price` cash (0: a
    // free grant; -201404, the coin-purchase service's mark of a free
    // purchase, counts as 0); -20003 and nothing changed when the cash
    // falls short or the price is otherwise negative. `sameSave`, when
    // given, adds the caller's own values to the document the goods are
    // stored in (a gift's proof of credit), so both reach the file in one
    // write.
    using Amend = std::function<void(Json::Value& keySection)>;
    int32_t BuyGoods(const Goods& goods, int32_t price, Reply callback, void* userData,
                     const Amend& sameSave = nullptr);

    void OnReply(const COnlineResponse& response, const Reply& reply, const ResultOnly& result);
    void OnLobbyLogin(int32_t result, const Json::Value& reply);
    void OnNoInternetClosed(int32_t button);
    void OnNetworkErrorClosed(int32_t button);

    int32_t LoginRetries() const { return loginRetries_; }
    bool IsLoginPending() const { return loginPending_ != 0; }
    int32_t OfflineMs() const { return offlineMs_; }
    int32_t PromptHoldMs() const { return promptHoldMs_; }

private:
    COnlineRequest::Callback Forward(Reply reply);
    void SendLobbyLogin();

    CServerOnlineManager* manager_;
    IOnlineFacadeGame* game_;
    int32_t loginRetries_ = 0;
    int32_t loginPending_ = 0;
    int32_t offlineMs_ = 0;
    int32_t promptHoldMs_ = 0;
    int32_t retryTimerMs_ = 0;
};
