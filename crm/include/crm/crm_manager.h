// The CRM manager: builds the server's campaigns from the game
// configuration, evaluates them whenever the game reports a pointcut, and
// announces the actions they choose to the handlers the game and the online
// services register (pop-ups, gifts, bundles, URLs, store pages, icons).
// Gifts marked secured go through the server first. Its bookkeeping (and
// every action counted but not yet announced) survives restarts in an
// enciphered file of the documents folder.
// The game owns it; everyone else reaches it through GetInstance, which
// hands out a shared pointer locked from a weak one. What it needs of the
// pop-up library, the online client and the device comes through
// CrmServices, so that the library knows neither.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crm/crm_campaign.h"

class PopUpsLib;

// What the manager asks of the rest of the game. Completions may arrive on
// any thread; the manager hands their results to the game's thread.
class CrmServices {
public:
    virtual ~CrmServices() = default;
    // The documents folder, ending in "/"; empty when there is none.
    virtual std::string DocumentsPath() = 0;
    virtual bool PopupsAlive() = 0;
    virtual bool DownloadPopup(const std::string& assetId) = 0;
    virtual int32_t ShowPopup(const std::string& popupId, const std::string& actionJson) = 0;
    // The server time (seconds since 1970, 0 when unknown), asked with a
    // time-out of `timeoutSeconds`.
    virtual void RequestServerTime(int32_t timeoutSeconds,
                                   std::function<void(int64_t serverTime)> done) = 0;
    // A secured gift (code 8) or bundle (code 10): the request's members.
    // Returns the service's immediate code (0 queued; -21 client not ready;
    // -22 a member refused); `done` follows only after 0, with the server's
    // response code and error text.
    virtual int32_t SendSecured(int32_t code, const Json::Value& request,
                                std::function<void(int32_t code, std::string error)> done) = 0;
    virtual void FetchDeferredAppLink() {}
};

class CrmManager : public std::enable_shared_from_this<CrmManager> {
public:
    // A handler of the game's kind: the action's code, its JSON, user data.
    using ActionHandler = void (*)(int32_t actionType, const Json::Value& action, void* userData);
    // A listener: user data, status (1 carried out, 0 a secured delivery
    // failed) and the action.
    using Listener = int (*)(void* userData, int32_t status, const Json::Value& action);

    struct HandlerEntry {
        ActionHandler handler = nullptr;
        void* userData = nullptr;
        bool enabled = true;
        Listener listener = nullptr;
    };

    explicit CrmManager(std::weak_ptr<PopUpsLib> popups = {});
    ~CrmManager();
    CrmManager(const CrmManager&) = delete;
    CrmManager& operator=(const CrmManager&) = delete;

    // The process's manager: an empty pointer while another one lives.
    static std::shared_ptr<CrmManager> CreateInstance(std::weak_ptr<PopUpsLib> popups,
                                                      std::shared_ptr<CrmServices> services = {});
    static std::shared_ptr<CrmManager> GetInstance();
    static void SetInstance(const std::shared_ptr<CrmManager>& manager);
    bool IsInitialized() const { return initialized_.load(); }

    void SetServices(std::shared_ptr<CrmServices> services);
    const std::weak_ptr<PopUpsLib>& GetPopups() const { return popups_; }

    int32_t OnPause();
    int32_t OnResume();
    int32_t Reset();
    int32_t Initialize(const Json::Value& config);
    // The game's frame: busy pointcuts, server answers, dispatch.
    void Update();

    // A pointcut: 0, -47 not initialised, -49 busy (evaluated at the next
    // Update all the same).
    int32_t Trigger(const std::string& pointcut, bool online, const Json::Value& arguments);
    bool IsOnline() const { return online_.load(); }

    int32_t DownloadPopups(const std::string& list);
    int32_t DownloadPopupList(const std::vector<std::string>& ids);
    int32_t LaunchPopup(const Json::Value& action);
    int32_t AddImpressionForCampaign(const std::string& campaignId);

    // The listener table. A pair already listed for the code is enabled
    // again instead of added twice; a null handler registers nothing.
    void AddActionHandler(int32_t actionType, ActionHandler handler, void* userData);
    void AddListener(int32_t code, Listener listener, void* userData);
    // Disables every entry of the pair, for every code.
    void DisableActionHandler(ActionHandler handler, void* userData);
    void Notify(int32_t code, int32_t status, const Json::Value& value);
    // Notify with status 1; the number of handlers called.
    int32_t DispatchAction(int32_t actionType, const Json::Value& action);
    std::vector<HandlerEntry> HandlersOf(int32_t actionType) const;

    // Saving and restoring ("CRMActionData.dat", "CRMPopup.dat").
    int32_t SerializeActions();
    int32_t DeserializeActions();
    int32_t WritePopupList();
    int32_t ReadPopupList();
    std::string GetDataFilePath(const std::string& fileName);
    void OnServerTime(int64_t serverTime);

    // Views for the game's trace and the tests.
    std::string Tags() const;
    std::vector<std::shared_ptr<Actions>> Campaigns() const;
    std::vector<std::string> PopupDownloadList() const;
    size_t SavedStateCount() const;
    size_t SecuredInFlight() const;

    // Every call is told to the hook (the game traces them) and recorded.
    void SetRecordHook(std::function<void(const std::string&)> hook);
    std::vector<std::string> Record() const;

private:
    struct Secured {
        int32_t code = 0;
        Json::Value action;
        bool sent = false;
    };
    struct Completion {
        std::string pendingId;
        int32_t code = 0;
        std::string error;
    };

    void Note(const std::string& text);
    int32_t LoadFatigueGroups(const Json::Value& groups);
    int32_t LoadCampaigns(const Json::Value& campaigns);
    void AddPopupToDownloadList(const std::string& id);
    int32_t EvaluateTrigger(const std::string& pointcut, const Json::Value& arguments);
    void DispatchPendingActions();
    void Announce(const CrmPendingAction& action);
    void SendSecured(const std::string& pendingId);
    void ProcessCompletions();
    std::string NewPendingId(const Json::Value& action);
    void MergeCampaignStates();
    void RestoreSavedStates(const Json::Value& data);
    void RestorePending(const Json::Value& list);
    Json::Value PendingToJson() const;
    std::shared_ptr<CrmServices> Services() const;

    std::weak_ptr<PopUpsLib> popups_;
    std::shared_ptr<CrmServices> services_;

    mutable std::recursive_mutex campaignLock_;
    std::vector<std::shared_ptr<Actions>> campaigns_;
    std::map<std::string, std::shared_ptr<FatigueGroup>> fatigueGroups_;
    mutable std::recursive_mutex savedLock_;
    std::vector<std::shared_ptr<Actions>> savedStates_;
    // Actions counted and restored from the file, not announced yet, and
    // the secured deliveries the server has not answered; both saved with
    // the file. Guarded by the campaign-list lock.
    std::vector<CrmPendingAction> carried_;
    std::map<std::string, Secured> secured_;
    bool pendingRestored_ = false;
    uint64_t pendingSerial_ = 0;

    std::vector<std::string> popupDownloads_;
    std::vector<std::string> storedPopups_;
    std::string tags_;
    std::atomic<bool> online_{true};
    std::atomic<bool> initialized_{false};
    int32_t deliveryMode_ = 1;
    bool deferredLink_ = false;

    std::mutex deferredMutex_;
    std::vector<std::pair<std::string, Json::Value>> deferredTriggers_;
    std::vector<Completion> completions_;

    mutable std::mutex mutex_;  // the listener table, the record and its hook
    std::map<int32_t, std::vector<HandlerEntry>> handlers_;
    std::function<void(const std::string&)> hook_;
    std::vector<std::string> record_;
};
