// The CRM manager: the campaigns of the player's configuration and the
// handlers the game and the online services register for its actions. For
// now it keeps the configuration it was initialised with and a record of
// the calls it received (for the game's trace and the tests); the campaign
// engine grows here. The game owns it; everyone else reaches it through
// GetInstance, which hands out a shared pointer locked from a weak one.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PopUpsLib;

class CrmManager {
public:
    // An action's handler: the action's type, its JSON and the user data.
    using ActionHandler = void (*)(int32_t actionType, const Json::Value& action, void* userData);

    struct HandlerEntry {
        ActionHandler handler = nullptr;
        void* userData = nullptr;
        bool enabled = true;
    };

    explicit CrmManager(std::weak_ptr<PopUpsLib> popups = {});
    ~CrmManager();
    CrmManager(const CrmManager&) = delete;
    CrmManager& operator=(const CrmManager&) = delete;

    static std::shared_ptr<CrmManager> GetInstance();
    static void SetInstance(const std::shared_ptr<CrmManager>& manager);

    void OnPause();
    void OnResume();
    // Clears the campaigns and the configuration; handlers stay.
    void Reset();
    // 0 with the configuration kept; -22 for a value that is no object.
    int32_t Initialize(const Json::Value& config);
    bool IsInitialized() const;

    // A null handler registers nothing; a (handler, user data) pair already
    // listed for the type is enabled again instead of added twice.
    void AddActionHandler(int32_t actionType, ActionHandler handler, void* userData);
    // Disables every entry of the pair, for every action type.
    void DisableActionHandler(ActionHandler handler, void* userData);
    // The enabled entries' handlers are called in order; the count called.
    int32_t DispatchAction(int32_t actionType, const Json::Value& action);
    std::vector<HandlerEntry> HandlersOf(int32_t actionType) const;

    // A pointcut the game reports (its name, a flag and the JSON argument).
    // The campaigns are not evaluated yet: the call is recorded, and it goes
    // through (0) once the manager is initialised, else it is refused (-21).
    int32_t Trigger(const std::string& pointcut, bool flag, const Json::Value& argument);

    // Every call is told to the hook (the game traces them) and recorded.
    void SetRecordHook(std::function<void(const std::string&)> hook);
    std::vector<std::string> Record() const;

private:
    void Note(const std::string& text);

    std::weak_ptr<PopUpsLib> popups_;
    mutable std::mutex mutex_;
    std::map<int32_t, std::vector<HandlerEntry>> handlers_;
    Json::Value config_;
    bool initialized_ = false;
    std::function<void(const std::string&)> hook_;
    std::vector<std::string> record_;
};
