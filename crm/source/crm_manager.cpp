// The CRM manager: configuration, pointcuts, the listener table and the
// dispatch of the actions campaigns chose.
#include "crm/crm_manager.h"

#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Guards gInstance itself, not the manager it points to. The weak pointer means this file does not
// keep the manager alive: once the last outside owner lets go, GetInstance returns null and
// CreateInstance can succeed again.
std::mutex gInstanceMutex;
std::weak_ptr<CrmManager> gInstance;

// The empty indentation makes the writer put the whole value on one line, so a record entry stays
// a single line whatever the arguments hold.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, value);
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The result of CrmAsText is not looked at; the text simply stays empty if it writes nothing.
// Callers therefore treat a missing field and an empty one alike.
std::string TextOf(const Json::Value& value) {
    std::string text;
    CrmAsText(value, &text);
    return text;
}

}  // namespace

CrmManager::CrmManager(std::weak_ptr<PopUpsLib> popups) : popups_(std::move(popups)) {}

// Saves before clearing, since the state to be written is held by the campaigns. After a Reset
// initialized_ is already false, so the state is not written a second time from an emptied list.
CrmManager::~CrmManager() {
    if (initialized_.load())
        (void)SerializeActions();
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        campaigns_.clear();
    }
    initialized_ = false;
}

std::shared_ptr<CrmManager> CrmManager::CreateInstance(std::weak_ptr<PopUpsLib> popups,
                                                       std::shared_ptr<CrmServices> services) {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    // One live manager at a time: a second call returns null while the first manager exists, and
    // the existing one has to be fetched with GetInstance.
    if (!gInstance.expired())
        return nullptr;
    auto manager = std::make_shared<CrmManager>(std::move(popups));
    // Written without campaignLock_, which is fine here because no other thread can reach the
    // manager until gInstance is set on the next line.
    manager->services_ = std::move(services);
    gInstance = manager;
    return manager;
}

std::shared_ptr<CrmManager> CrmManager::GetInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    return gInstance.lock();
}

void CrmManager::SetInstance(const std::shared_ptr<CrmManager>& manager) {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance = manager;
}

void CrmManager::SetServices(std::shared_ptr<CrmServices> services) {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    services_ = std::move(services);
}

// Hands out a shared copy, so callers can use the services after the lock is released even if
// SetServices swaps them meanwhile.
std::shared_ptr<CrmServices> CrmManager::Services() const {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    return services_;
}

// Appends to the record and then passes the same text to the hook. The hook is copied under
// mutex_, so SetRecordHook may replace it while a call is running. mutex_ is not recursive, so
// this must not be called with it held.
void CrmManager::Note(const std::string& text) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_.push_back(text);
        hook = hook_;
    }
    // Outside the lock: the hook may call back into the manager.
    if (hook)
        hook(text);
}

// --- Configuration ---

int32_t CrmManager::Initialize(const Json::Value& config) {
    if (initialized_.load())
        return 0;
    std::srand(unsigned(CrmNow()));
    deferredLink_ = false;
    if (config.isObject() && config["game"].isObject() && config["game"]["facebook"].isObject() &&
        config["game"]["facebook"].isMember("send_idfa")) {
        const Json::Value& flag = config["game"]["facebook"]["send_idfa"];
        bool value = false;
        // The flag is read by truthiness: a string counts as true when it holds any text, even
        // "0", and an array or object when it has elements. Other kinds go through CrmAsBool, with
        // false as the starting value.
        if (flag.isString())
            value = !flag.asString().empty();
        else if (flag.isArray() || flag.isObject())
            value = !flag.empty();
        else
            CrmAsBool(flag, &value);
        deferredLink_ = value;
    }
    if (deferredLink_) {
        if (std::shared_ptr<CrmServices> services = Services())
            services->FetchDeferredAppLink();
    }
    {
        // The pop-up lists start afresh because LoadCampaigns only adds to popupDownloads_; ids
        // from an earlier configuration would otherwise stay in the download list.
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        popupDownloads_.clear();
        storedPopups_.clear();
    }
    if (!config.isObject()) {
        Note("CrmManager.Initialize -44");
        return -44;
    }
    const Json::Value& tags = config["tags"];
    // A missing or empty list leaves tags_ as it was. Entries that are not strings are skipped, so
    // ["beta", 5, "Alpha"] becomes "Alpha, beta".
    if (tags.isArray() && !tags.empty()) {
        std::vector<std::string> texts;
        for (const Json::Value& tag : tags) {
            if (tag.isString())
                texts.push_back(tag.asString());
        }
        // Compares upper-case copies, so the order ignores case while the joined text keeps the
        // original spelling.
        std::sort(texts.begin(), texts.end(),
                  [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
        std::string joined;
        for (const std::string& text : texts)
            joined += (joined.empty() ? "" : ", ") + text;
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        tags_ = joined;
    }
    // Groups have to be loaded before the campaigns, because LoadCampaigns looks each campaign's
    // group up by name and attaches it there.
    if (config["fatigue_groups"].isArray()) {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        (void)LoadFatigueGroups(config["fatigue_groups"]);
    }
    // Without this key the present campaigns stay. With it they are replaced, and a value that is
    // not an array ends the initialization with -34.
    if (!config["pointcut_actions"].isNull()) {
        {
            std::lock_guard<std::recursive_mutex> lock(campaignLock_);
            campaigns_.clear();
        }
        Actions::ClearUsedPriorityGroups();
        const int32_t loaded = LoadCampaigns(config["pointcut_actions"]);
        if (loaded != 0) {
            Note("CrmManager.Initialize " + std::to_string(loaded));
            return loaded;
        }
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        // EvaluateTrigger and DispatchPendingActions walk campaigns_ in stored order, so this sort
        // decides which campaign is asked first.
        std::sort(campaigns_.begin(), campaigns_.end(), CompareCampaignPriority);
    }
    (void)DeserializeActions();
    // Set before the notification so that a listener for kCrmConfigApplied can already call
    // Trigger; with the flag still false it would get -47.
    initialized_ = true;
    Note("CrmManager.Initialize");
    Json::Value event(Json::objectValue);
    event["crm_action_type"] = int32_t(kCrmConfigApplied);
    event["config_object"] = config;
    Notify(kCrmConfigApplied, 1, event);
    return 0;
}

// Stops at the first element that is neither object nor null, or that fails to parse, and returns
// -34. Groups read before it remain in fatigueGroups_. The caller must hold campaignLock_.
int32_t CrmManager::LoadFatigueGroups(const Json::Value& groups) {
    for (const Json::Value& element : groups) {
        if (!element.isObject() && !element.isNull())
            return -34;
        auto group = std::make_shared<FatigueGroup>();
        if (group->Parse(element) != 0)
            return -34;
        // The first definition of a name wins.
        fatigueGroups_.emplace(group->GetName(), group);
    }
    return 0;
}

// Builds one Actions object per array element, gathers the pop-ups they need, then starts the
// downloads. Elements that are not objects are skipped, but an object that fails to parse ends the
// load with its error code, before any pop-up list is written or download started.
int32_t CrmManager::LoadCampaigns(const Json::Value& campaigns) {
    if (!campaigns.isArray())
        return -34;
    for (const Json::Value& element : campaigns) {
        if (!element.isObject())
            continue;
        auto campaign = std::make_shared<Actions>(this);
        const int32_t parsed = campaign->Parse(element);
        {
            std::lock_guard<std::recursive_mutex> lock(campaignLock_);
            auto group = fatigueGroups_.find(campaign->GetFatigueGroupName());
            if (group != fatigueGroups_.end())
                campaign->AttachFatigueGroup(group->second);
        }
        if (parsed != 0)
            return parsed;
        const Json::Value& action = campaign->GetActionData();
        // Two kinds of campaign need a pop-up: one that shows it directly, and a notification icon
        // whose redirect_type is "popup", where the id is in redirect_content.
        if (campaign->GetActionType() == kCrmPopup)
            AddPopupToDownloadList(TextOf(action["popup_id"]));
        if (campaign->GetActionType() == kCrmNotificationIcon &&
            TextOf(action["redirect_type"]) == "popup")
            AddPopupToDownloadList(TextOf(action["redirect_content"]));
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        campaigns_.push_back(campaign);
    }
    std::vector<std::string> downloads;
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        (void)ReadPopupList();
        storedPopups_ = popupDownloads_;
        // A copy is taken so that DownloadPopupList runs without campaignLock_ and other threads
        // are not held up while the services are called.
        downloads = popupDownloads_;
    }
    (void)WritePopupList();
    (void)DownloadPopupList(downloads);
    return 0;
}

// Keeps the ids unique and in the order first seen: two campaigns sharing one pop-up cause a
// single download.
void CrmManager::AddPopupToDownloadList(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    if (std::find(popupDownloads_.begin(), popupDownloads_.end(), id) == popupDownloads_.end())
        popupDownloads_.push_back(id);
}

int32_t CrmManager::Reset() {
    Note("CrmManager.Reset");
    if (!initialized_.load())
        return 0;
    // Cleared first, so that from here on Trigger, Update and a running dispatch turn away new
    // work. The save must still come before the lists are emptied, or there would be no campaign
    // state left to write. Registered handlers stay in place.
    initialized_ = false;
    (void)SerializeActions();
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        campaigns_.clear();
        fatigueGroups_.clear();
        popupDownloads_.clear();
        storedPopups_.clear();
    }
    return 0;
}

int32_t CrmManager::OnPause() {
    Note("CrmManager.OnPause");
    // Before initialization there is nothing to save, and 0 is returned; otherwise the caller gets
    // the result of the save.
    return initialized_.load() ? SerializeActions() : 0;
}

int32_t CrmManager::OnResume() {
    Note("CrmManager.OnResume");
    if (!initialized_.load())
        return 0;
    std::vector<std::string> downloads;
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        // Asks again for the full list of pop-ups, not just those that failed earlier; this code
        // does not track which ones arrived.
        downloads = popupDownloads_;
    }
    (void)DownloadPopupList(downloads);
    return DeserializeActions();
}

// --- Pointcuts ---

int32_t CrmManager::Trigger(const std::string& pointcut, bool online,
                            const Json::Value& arguments) {
    online_ = online;
    if (!initialized_.load())
        return -47;
    Note("CrmManager.Trigger " + pointcut + (online ? " " : " quiet ") + Compact(arguments));
    // try_to_lock keeps the calling thread from waiting behind a load or save. The mutex is
    // recursive, so a thread that already holds it gets through and evaluates at once.
    std::unique_lock<std::recursive_mutex> lock(campaignLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Another thread loads, saves or dispatches: the pointcut waits for
        // the next frame rather than being lost.
        std::lock_guard<std::mutex> deferred(deferredMutex_);
        deferredTriggers_.emplace_back(pointcut, arguments);
        return -49;
    }
    return EvaluateTrigger(pointcut, arguments);
}

// Offers the pointcut to each campaign in list order; the results are dropped, so one campaign's
// refusal does not stop the others. Chosen actions are not run here but picked up later by
// DispatchPendingActions.
int32_t CrmManager::EvaluateTrigger(const std::string& pointcut, const Json::Value& arguments) {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    for (const std::shared_ptr<Actions>& campaign : campaigns_)
        (void)campaign->Trigger(pointcut, arguments, 0);
    // The used priority groups count for one pointcut only. Left in place, they would carry over
    // into the next evaluation.
    Actions::ClearUsedPriorityGroups();
    return 0;
}

// The once-per-frame step, and its order matters. Put-off pointcuts come first so their actions go
// out in this same frame. Completions come before the dispatch so that a delivery answered with
// -21 is marked unsent and sent again straight away.
void CrmManager::Update() {
    if (!initialized_.load())
        return;
    std::vector<std::pair<std::string, Json::Value>> deferred;
    {
        std::lock_guard<std::mutex> lock(deferredMutex_);
        // Swapping empties the queue in one step and frees deferredMutex_ before evaluation;
        // pointcuts put off meanwhile land in the new queue and wait for the next call.
        deferred.swap(deferredTriggers_);
    }
    for (const auto& [pointcut, arguments] : deferred)
        (void)EvaluateTrigger(pointcut, arguments);
    ProcessCompletions();
    DispatchPendingActions();
}

// --- Pop-ups ---

int32_t CrmManager::DownloadPopups(const std::string& list) {
    Note("CrmManager.DownloadPopups " + list);
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits at commas without trimming. "a,,b" gives "a", "" and "b", while "a,b," gives just "a"
    // and "b", since the loop ends when start reaches the end of the text.
    while (start < list.size()) {
        const size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(list.substr(start));
            break;
        }
        pieces.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    std::shared_ptr<CrmServices> services = Services();
    for (const std::string& piece : pieces) {
        // Checked again before each piece, because the pop-up side may go away between two
        // downloads; the remaining pieces are then dropped.
        if (!services || !services->PopupsAlive())
            break;
        (void)services->DownloadPopup(piece);
    }
    return 0;
}

// Joins the ids into the comma-separated form DownloadPopups takes, so an id containing a comma
// would be split into two. An empty list makes no call and leaves no record entry.
int32_t CrmManager::DownloadPopupList(const std::vector<std::string>& ids) {
    std::string joined;
    for (const std::string& id : ids) {
        if (!joined.empty())
            joined += ",";
        joined += id;
    }
    if (!joined.empty())
        (void)DownloadPopups(joined);
    return 0;
}

int32_t CrmManager::LaunchPopup(const Json::Value& action) {
    if (!action.isObject())
        return -1;  // no action record: nothing names a pop-up
    std::shared_ptr<CrmServices> services = Services();
    if (!services || !services->PopupsAlive())
        return -39;
    Json::FastWriter writer;
    const int32_t shown = services->ShowPopup(TextOf(action["popup_id"]), writer.write(action));
    Note("CrmManager.LaunchPopup " + TextOf(action["popup_id"]) + " " + std::to_string(shown));
    // An impression counts only when the pop-up was really shown; any other result is passed back
    // with the campaign's counters untouched.
    if (shown == 0)
        (void)AddImpressionForCampaign(TextOf(action["campaign_id"]));
    return shown;
}

// Updates the first campaign with this id and saves at once, so the count is not lost if the game
// stops. Returns -50 when no campaign matches. The save runs with campaignLock_ held.
int32_t CrmManager::AddImpressionForCampaign(const std::string& campaignId) {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    for (const std::shared_ptr<Actions>& campaign : campaigns_) {
        if (campaign->GetId() != campaignId)
            continue;
        const int32_t result = campaign->AddImpressionsAndFatigueGroups();
        (void)SerializeActions();
        return result;
    }
    return -50;
}

// --- Listeners ---

void CrmManager::AddActionHandler(int32_t actionType, ActionHandler handler, void* userData) {
    if (handler == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Handlers and listeners share one table keyed by code. An entry has either handler or
        // listener set, and Notify uses that to choose the call signature.
        std::vector<HandlerEntry>& list = handlers_[actionType];
        bool found = false;
        for (HandlerEntry& entry : list) {
            // The pair of function and userData identifies an entry. Adding the same pair again
            // only re-enables it, so a handler is not called twice for one action.
            if (entry.handler == handler && entry.userData == userData) {
                entry.enabled = true;
                found = true;
            }
        }
        if (!found)
            list.push_back({handler, userData, true, nullptr});
    }
    Note("CrmManager.AddActionHandler " + std::to_string(actionType));
}

void CrmManager::AddListener(int32_t code, Listener listener, void* userData) {
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HandlerEntry>& list = handlers_[code];
    for (HandlerEntry& entry : list) {
        if (entry.listener == listener && entry.userData == userData) {
            entry.enabled = true;
            return;
        }
    }
    list.push_back({nullptr, userData, true, listener});
}

// Switches the pair off under every action type it was added for. The entry stays in its list, and
// AddActionHandler can turn it on again in its old position.
void CrmManager::DisableActionHandler(ActionHandler handler, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [type, list] : handlers_) {
        for (HandlerEntry& entry : list) {
            if (entry.handler == handler && entry.userData == userData)
                entry.enabled = false;
        }
    }
}

void CrmManager::Notify(int32_t code, int32_t status, const Json::Value& value) {
    std::vector<HandlerEntry> copied;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Works on a copy so that a listener may add or disable handlers without deadlocking on
        // mutex_ or upsetting the loop. Changes made during the loop take effect from the next
        // notification.
        copied = handlers_[code];
    }
    for (const HandlerEntry& entry : copied) {
        if (!entry.enabled)
            continue;
        // Each listener gets its own copy, so what one does with the value cannot reach the next.
        const Json::Value copy = value;
        if (entry.listener != nullptr)
            (void)entry.listener(entry.userData, status, copy);
        else if (entry.handler != nullptr)
            entry.handler(code, copy, entry.userData);
    }
}

// Returns how many enabled handlers there were when counted, 0 meaning nobody listens. Counting
// happens in its own locked block because Notify takes mutex_ itself.
int32_t CrmManager::DispatchAction(int32_t actionType, const Json::Value& action) {
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handlers_.find(actionType);
        if (found == handlers_.end())
            return 0;
        for (const HandlerEntry& entry : found->second)
            count += entry.enabled ? 1 : 0;
    }
    Notify(actionType, 1, action);
    return count;
}

std::vector<CrmManager::HandlerEntry> CrmManager::HandlersOf(int32_t actionType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handlers_.find(actionType);
    return found == handlers_.end() ? std::vector<HandlerEntry>() : found->second;
}

// --- Dispatch ---

std::string CrmManager::NewPendingId(const Json::Value& action) {
    std::string id;
    do {
        id = TextOf(action["campaign_id"]) + "#" + std::to_string(CrmNow()) + "#" +
             std::to_string(++pendingSerial_);
    } while (secured_.count(id) != 0);
    return id;
}

// Collects the chosen actions under the lock, sorts them into secured deliveries and plain ones,
// then announces, saves and sends with the lock released. Listeners and services can therefore
// call back into the manager, or answer from another thread, without blocking on it.
void CrmManager::DispatchPendingActions() {
    std::vector<CrmPendingAction> collected;
    std::vector<std::string> toSend;
    bool save = false;
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        // Actions left in carried_ go ahead of the newly collected ones. Having any is reason
        // enough to save, since the file has to stop listing them.
        collected.swap(carried_);
        save = !collected.empty();
        for (const std::shared_ptr<Actions>& campaign : campaigns_) {
            if (!initialized_.load())
                break;
            (void)campaign->CollectPendingAction(collected);
        }
        // Secured deliveries move into the list that is saved with the
        // file before they are sent, so a crash cannot lose one.
        std::vector<CrmPendingAction> plain;
        for (CrmPendingAction& entry : collected) {
            if (entry.type == kCrmGiveObjectSecured || entry.type == kCrmGiveBundleSecured) {
                std::string id = TextOf(entry.action["pending_id"]);
                // An action that already has an id keeps it unless that id is taken. Reusing a
                // taken one would overwrite another delivery in secured_.
                if (id.empty() || secured_.count(id) != 0) {
                    id = NewPendingId(entry.action);
                    entry.action["pending_id"] = id;
                }
                secured_[id] = {entry.type, entry.action, false};
                save = true;
            } else {
                if (entry.type == kCrmGiveObject || entry.type == kCrmGiveBundle ||
                    entry.type == kCrmLaunchUrl || entry.type == kCrmLaunchStore ||
                    entry.type == kCrmNotificationIcon)
                    save = true;  // it was saved as pending when counted
                plain.push_back(std::move(entry));
            }
        }
        collected.swap(plain);
        // Covers all unsent entries, not just those added in this frame, so deliveries put back
        // after -21 or for lack of services are tried again here.
        for (const auto& [id, entry] : secured_) {
            if (!entry.sent)
                toSend.push_back(id);
        }
    }
    for (const CrmPendingAction& entry : collected)
        Announce(entry);
    // The announced actions leave the file, the secured ones enter it.
    if (save)
        (void)SerializeActions();
    for (const std::string& id : toSend)
        SendSecured(id);
}

void CrmManager::Announce(const CrmPendingAction& entry) {
    if (!initialized_.load())
        return;
    // A copy, because the entry is const and the notification icon case adds action_id to it.
    Json::Value action = entry.action;
    static const std::map<int32_t, const char*> kNames = {
        {kCrmPopup, "DispatchPopup"},
        {kCrmGiveObject, "DispatchGift"},
        {kCrmGiveBundle, "DispatchBundle"},
        {kCrmLaunchUrl, "DispatcLaunchURL"},
        {kCrmLaunchStore, "DispatchLaunchStoreItem"},
        {kCrmNotificationIcon, "DispatchNotificationIcon"},
    };
    auto name = kNames.find(entry.type);
    if (name == kNames.end())
        return;  // the log kinds and unknown codes announce nothing
    if (entry.type == kCrmNotificationIcon && action["campaign_id"].isString())
        action["action_id"] = action["campaign_id"].asString();
    Note(std::string("CrmManager.") + name->second + " " + TextOf(action["campaign_id"]));
    Notify(entry.type, 1, action);
}

// Sends one secured delivery by id and does nothing if it is gone or already under way. The entry
// stays in secured_ until ProcessCompletions has its answer.
void CrmManager::SendSecured(const std::string& pendingId) {
    std::shared_ptr<CrmServices> services = Services();
    Json::Value request(Json::objectValue);
    int32_t code = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        auto found = secured_.find(pendingId);
        if (found == secured_.end() || found->second.sent)
            return;
        const Json::Value& action = found->second.action;
        code = found->second.code;
        request["accountType"] = 20;
        if (code == kCrmGiveObjectSecured) {
            request["item"] = TextOf(action["item"]);
            int32_t quantity = 0;
            CrmAsInt(action["quantity"], &quantity);
            request["quantity"] = quantity;
        } else {
            request["bundle"] = action["bundle_string"];
        }
        request["pointcut_action_id"] = TextOf(action["campaign_id"]);
        // Any other mode leaves delivery_type out of the request altogether.
        if (deliveryMode_ == 0)
            request["delivery_type"] = "pending_transactions";
        else if (deliveryMode_ == 1)
            request["delivery_type"] = "profile_inventory";
        request["data"] = action;
        // Marked before the call to the services, because the answer may come from another thread
        // before SendSecured returns, and ProcessCompletions ignores answers for entries not
        // marked as sent.
        found->second.sent = true;
    }
    Note(std::string("CrmManager.") +
         (code == kCrmGiveObjectSecured ? "SecureGiftTessinRequest " : "SecureBundleTessinRequest ") +
         TextOf(request["pointcut_action_id"]));
    // Without services the mark is taken back, so the next DispatchPendingActions finds the entry
    // unsent and tries again. The lookup is repeated because the lock was released in between.
    if (!services) {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        if (auto found = secured_.find(pendingId); found != secured_.end())
            found->second.sent = false;
        return;
    }
    // The callback holds only a weak pointer: a pending request does not prolong the manager's
    // life, and an answer arriving after its end is dropped.
    std::weak_ptr<CrmManager> self = weak_from_this();
    const int32_t queued = services->SendSecured(
        code, request, [self, pendingId](int32_t answer, std::string error) {
            // Any thread: the result waits for the game's next frame.
            if (std::shared_ptr<CrmManager> manager = self.lock()) {
                std::lock_guard<std::mutex> lock(manager->deferredMutex_);
                manager->completions_.push_back({pendingId, answer, std::move(error)});
            }
        });
    if (queued == 0)
        return;
    if (queued == -21) {
        // The client is not ready: the delivery stays and is sent again.
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        if (auto found = secured_.find(pendingId); found != secured_.end())
            found->second.sent = false;
        return;
    }
    std::lock_guard<std::mutex> lock(deferredMutex_);
    // A refused request is queued as if it had been answered with an error. The listeners thus
    // hear of it through the same path as a failed delivery, in the next Update.
    completions_.push_back({pendingId, queued, "request refused"});
}

void CrmManager::ProcessCompletions() {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(deferredMutex_);
        done.swap(completions_);
    }
    bool save = false;
    for (Completion& completion : done) {
        Secured entry;
        {
            std::lock_guard<std::recursive_mutex> lock(campaignLock_);
            auto found = secured_.find(completion.pendingId);
            // A repeated answer, or one for a delivery restored as unsent
            // and asked again: only the first answer counts.
            if (found == secured_.end() || !found->second.sent)
                continue;
            // -21 means the client was not ready, so the entry is kept and marked unsent. Any
            // other code is final and removes it, errors included.
            if (completion.code == -21) {
                found->second.sent = false;
                continue;
            }
            // Moved out and erased under the lock before anyone is told, so listeners run without
            // campaignLock_ and a second answer for the same id finds nothing.
            entry = std::move(found->second);
            secured_.erase(found);
        }
        save = true;
        Json::Value data = entry.action;
        const char* name = entry.code == kCrmGiveObjectSecured ? "SecureGiftTessinRequestCallback"
                                                                : "SecureBundleTessinRequestCallback";
        if (completion.code != 0) {
            data["error_code"] = completion.code;
            data["error_message"] = completion.error;
            Note(std::string("CrmManager.") + name + " ERROR: " + completion.error);
            // Status 0 tells listeners the delivery failed, with code and message added to the
            // action's data. No impression is counted on this path.
            Notify(entry.code, 0, data);
        } else {
            Note(std::string("CrmManager.") + name + " OPERATION_SUCCESSFULL");
            (void)AddImpressionForCampaign(TextOf(data["campaign_id"]));
            data["error_code"] = 0;
            Notify(entry.code, 1, data);
        }
    }
    if (save)
        (void)SerializeActions();
}

// --- Views ---

std::string CrmManager::Tags() const {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    return tags_;
}

// The list is a copy but its elements are shared: the caller can loop without the lock, yet works
// on the very campaigns the manager uses.
std::vector<std::shared_ptr<Actions>> CrmManager::Campaigns() const {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    return campaigns_;
}

std::vector<std::string> CrmManager::PopupDownloadList() const {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    return popupDownloads_;
}

size_t CrmManager::SavedStateCount() const {
    // savedStates_ has its own lock, so this count does not wait for campaignLock_.
    std::lock_guard<std::recursive_mutex> lock(savedLock_);
    return savedStates_.size();
}

// Counts every secured delivery not yet settled, including those still waiting to be sent or sent
// again.
size_t CrmManager::SecuredInFlight() const {
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    return secured_.size();
}

// An empty function turns the hook off. A Note already running may still call the old hook once,
// since it works on its own copy.
void CrmManager::SetRecordHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> CrmManager::Record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}
