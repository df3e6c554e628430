// The CRM manager's registrations and its recorded calls.
#include "crm/crm_manager.h"

#include <json/writer.h>

namespace {

std::mutex gInstanceMutex;
std::weak_ptr<CrmManager> gInstance;

}  // namespace

CrmManager::CrmManager(std::weak_ptr<PopUpsLib> popups) : popups_(std::move(popups)) {}

CrmManager::~CrmManager() = default;

std::shared_ptr<CrmManager> CrmManager::GetInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    return gInstance.lock();
}

void CrmManager::SetInstance(const std::shared_ptr<CrmManager>& manager) {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance = manager;
}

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

void CrmManager::OnPause() {
    Note("CrmManager.OnPause");
}

void CrmManager::OnResume() {
    Note("CrmManager.OnResume");
}

void CrmManager::Reset() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = Json::Value();
        initialized_ = false;
    }
    Note("CrmManager.Reset");
}

int32_t CrmManager::Initialize(const Json::Value& config) {
    if (!config.isObject()) {
        Note("CrmManager.Initialize -22");
        return -22;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
        initialized_ = true;
    }
    Note("CrmManager.Initialize");
    return 0;
}

int32_t CrmManager::Trigger(const std::string& pointcut, bool flag, const Json::Value& argument) {
    if (!IsInitialized())
        return -21;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    Note("CrmManager.Trigger " + pointcut + (flag ? " " : " quiet ") +
         Json::writeString(compact, argument));
    return 0;
}

bool CrmManager::IsInitialized() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}

void CrmManager::AddActionHandler(int32_t actionType, ActionHandler handler, void* userData) {
    if (handler == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<HandlerEntry>& list = handlers_[actionType];
        bool found = false;
        for (HandlerEntry& entry : list) {
            if (entry.handler == handler && entry.userData == userData) {
                entry.enabled = true;
                found = true;
            }
        }
        if (!found)
            list.push_back({handler, userData, true});
    }
    Note("CrmManager.AddActionHandler " + std::to_string(actionType));
}

void CrmManager::DisableActionHandler(ActionHandler handler, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [type, list] : handlers_) {
        for (HandlerEntry& entry : list) {
            if (entry.handler == handler && entry.userData == userData)
                entry.enabled = false;
        }
    }
}

int32_t CrmManager::DispatchAction(int32_t actionType, const Json::Value& action) {
    std::vector<HandlerEntry> enabled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handlers_.find(actionType);
        if (found == handlers_.end())
            return 0;
        for (const HandlerEntry& entry : found->second) {
            if (entry.enabled)
                enabled.push_back(entry);
        }
    }
    for (const HandlerEntry& entry : enabled)
        entry.handler(actionType, action, entry.userData);
    return static_cast<int32_t>(enabled.size());
}

std::vector<CrmManager::HandlerEntry> CrmManager::HandlersOf(int32_t actionType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handlers_.find(actionType);
    return found == handlers_.end() ? std::vector<HandlerEntry>() : found->second;
}

void CrmManager::SetRecordHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> CrmManager::Record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}
