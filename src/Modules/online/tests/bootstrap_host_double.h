// A scripted world for the online start-up: every call is written to
// `calls`; the answers are the fields a test sets. The CRM manager is a real
// one. Shared by the start-up's tests and its fuzz target.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crm/crm_manager.h"
#include "online_bootstrap.h"

// Calls that do work append a line in call order, so a test can compare whole sequences; plain
// queries such as NowSeconds or KeySection leave none. Nothing asynchronous runs by itself: the
// result callbacks are stored, and the test fires them when it wants the answer to arrive.
class ScriptedBootstrapHost final : public IOnlineBootstrapHost {
public:
    int64_t NowSeconds() override { return now; }
    bool IsInternetReachable() override { return reachable; }
    bool IsClientInitialised() override { return clientReady; }
    bool IsStoreInitialised() override { return storeReady; }
    std::string LanguageCode() override { return "fr"; }
    bool ReadGameFile(const std::string& name, std::string& bytes) override {
        calls.push_back("read " + name);
        // The bytes are filled in for every name; only the return value tells a found file from a
        // missing one.
        bytes = "FEED";
        return name == "InitialFeed.dat";
    }
    void Log(const std::string& line) override { logs.push_back(line); }
    int32_t StartConfig(const ConfigStart& params, bool online, Result result) override {
        // With language "fr", feed "FEED", account type 4 and online true the line reads "start fr
        // FEED 4 online".
        calls.push_back("start " + params.language + " " + params.initialFeed + " " +
                        std::to_string(params.accountType) + (online ? " online" : " offline"));
        // Handler and callback are kept even when startAnswer reports a failure, and a later start
        // replaces both.
        startHandler = params.handler;
        configResult = result;
        return startAnswer;
    }
    int32_t DownloadConfig(Result result) override {
        calls.push_back("download");
        downloadResult = result;
        return 0;
    }
    int32_t RefreshStoreWithCurrentConfig() override {
        calls.push_back("refresh store");
        return refreshAnswer;
    }
    int32_t RefreshOfflineItems() override {
        calls.push_back("refresh offline items");
        return offlineRefreshAnswer;
    }
    std::string OfflineStore(const std::string& language) override {
        calls.push_back("offline store " + language);
        return offlineStore;
    }
    // Both listeners are dropped, so a test cannot raise configuration events through this double.
    void AddConfigListeners(std::function<void()>, std::function<void()>) override {}
    bool IsStoreRequested() override { return storeRequested; }
    void SetStoreRequested() override { storeRequested = true; }
    int32_t StoreState() override { return storeState; }
    void SetOfflineItems(const std::string& json) override { calls.push_back("items " + json); }
    void HideStorePopups() override { calls.push_back("hide store popups"); }
    void StartCatalogueLoad(int32_t mode) override {
        calls.push_back("catalogue " + std::to_string(mode));
    }
    void RequestStoreRefresh(int32_t, int32_t, int32_t) override {
        calls.push_back("store refresh");
    }
    int32_t ProductKind(const std::string& name) override {
        // The names choose the branch under test: "pack" gives 1, "bundle" 0, "odd" 3 and any
        // other name -1.
        return name == "pack" ? 1 : name == "bundle" ? 0 : name == "odd" ? 3 : -1;
    }
    std::string ProductGoodsName(const std::string&) override { return "9"; }
    // The store's grant writes the key section once, with the caller's
    // changes.
    bool GrantProduct(const std::string& name, int32_t quantity, const Amend& sameSave) override {
        calls.push_back("grant " + name + " " + std::to_string(quantity));
        // The changes are made on a copy, so `section` moves only in StoreKeySection below: one
        // grant adds one to `saves` and runs afterStore once, even without a sameSave.
        Json::Value document = section;
        if (sameSave)
            sameSave(document);
        StoreKeySection(document);
        return true;
    }
    void OnGiftGranted(const std::string& name, int32_t quantity, int32_t result,
                       const Json::Value&) override {
        calls.push_back("granted " + name + " " + std::to_string(quantity) + " " +
                        std::to_string(result));
    }
    bool HasTopState() override { return true; }
    int32_t TopStateType() override { return topState; }
    void ShowWaiting(int32_t id) override { calls.push_back("wait " + std::to_string(id)); }
    void HideWaiting(int32_t id) override { calls.push_back("unwait " + std::to_string(id)); }
    bool IsConfirmShowing() override { return false; }
    void ShowConfirm(const std::string& text) override { prompts.push_back(text); }
    std::string Text(const std::string& section, const std::string& key) override {
        // This text has a "%s" to fill in; any other key comes back as section and key, so "UI"
        // and "OK" give "UI.OK". The parameter hides the member `section` here.
        if (key == "UI_MailBox_Gift_Tips")
            return "You got%s!";
        return section + "." + key;
    }
    bool IsCrmInitialised() override { return true; }
    int32_t TriggerCrm(const std::string& pointcut, const Json::Value& argument,
                       bool flag) override {
        // The real manager takes the flag before the argument, the reverse of this method's order.
        // Handlers added through AddCrmActionHandler go to the same manager.
        return crm.Trigger(pointcut, flag, argument);
    }
    void AddCrmActionHandler(int32_t type, CrmHandler handler, void* userData) override {
        crm.AddActionHandler(type, handler, userData);
    }
    // Only counted: the real manager is not updated from here.
    void UpdateCrm(int32_t) override { ++crmUpdates; }
    void LaunchCrmPopup(const Json::Value&) override { calls.push_back("crm popup"); }
    int64_t ServerTime() override { return serverTime; }
    bool TakeLaunchRecord(int64_t* time, bool* firstTime, bool* resumed) override {
        // Without a record the three outputs stay untouched.
        if (!leftLaunch)
            return false;
        *time = leftLaunch->serverTime;
        *firstTime = leftLaunch->firstTime;
        *resumed = leftLaunch->resumed;
        // Cleared after the copy, so a second call answers false until a test sets a new record.
        leftLaunch.reset();
        return true;
    }
    struct LeftLaunch {
        int64_t serverTime;
        bool firstTime;
        bool resumed;
    };
    // The launch record the game's boot left (taken once).
    std::optional<LeftLaunch> leftLaunch;
    void TrackLaunch(bool first, bool resumed) override {
        // The two flags are written as adjacent digits: first true and resumed false give "track
        // launch 10".
        calls.push_back(std::string("track launch ") + (first ? "1" : "0") + (resumed ? "1" : "0"));
    }
    void SetWelcomeScreenPAU(int32_t) override {}
    bool IsWelcomeScreenShown() override { return false; }
    DeviceInfo GetDeviceInfo() override { return device; }
    int32_t SendDeviceInfo(const std::map<std::string, std::string>& params,
                           Result result) override {
        sentDevice.push_back(params);
        deviceResult = result;
        return 0;
    }
    int32_t StoryChapter() override { return chapter; }
    void OpenUrlInBrowser(const std::string& url) override { calls.push_back("open " + url); }
    // Returned by value, so a caller's edits are lost unless it hands them to StoreKeySection.
    Json::Value KeySection() override { return section; }
    void StoreKeySection(const Json::Value& document) override {
        // The new section and the count are in place before the hook runs, so a hook that breaks
        // off the caller leaves the write already done, as a kill just after saving would.
        section = document;
        ++saves;
        if (afterStore)
            afterStore();
    }
    // Called after each write of the key section (a crash test's kill).
    std::function<void()> afterStore;
    void ResetUploadCooldown() override { ++cooldownResets; }
    bool FindGiftItem(const std::string& name, int32_t& id, std::string& titleKey) override {
        // "Battery" is the one known gift; for other names id and titleKey keep what the caller
        // had.
        if (name != "Battery")
            return false;
        id = 3;
        titleKey = "ITEM_Battery_Title";
        return true;
    }

    // The two clocks start far apart, 100000 against 5000, so a value taken from the wrong one
    // shows in a test.
    int64_t now = 100000;
    int64_t serverTime = 5000;
    bool reachable = true, clientReady = true, storeReady = true, storeRequested = false;
    int32_t startAnswer = 0, refreshAnswer = 0, offlineRefreshAnswer = 0;
    int32_t storeState = 7, topState = 3, chapter = 1, saves = 0, cooldownResets = 0;
    int32_t crmUpdates = 0;
    std::string offlineStore;
    DeviceInfo device;
    Result configResult, downloadResult, deviceResult;
    CrmHandler startHandler = nullptr;
    std::vector<std::string> calls, logs, prompts;
    std::vector<std::map<std::string, std::string>> sentDevice;
    // Starts as an empty object rather than JSON null, which would compare unequal to {}.
    Json::Value section = Json::Value(Json::objectValue);
    CrmManager crm;
};
