// The online start-up: brings the configuration-driven online features up
// and keeps them fresh. Run once per frame, its state machine starts the
// configuration service with the game's CRM action handler and the initial
// feed, downloads the configuration, refreshes the store from it (or builds
// the offline catalogue without a network), fires the CRM pointcut "launch"
// once the CRM manager is ready and sends the device information every
// 900 s. It also carries the CRM actions the campaigns hand to the game:
// open a link, give cash or an item, show a pop-up campaign.
//
// The game owns the one object; everything but the three result callbacks
// runs on the main thread, and those only set flags the next frame reads.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// What the start-up asks of the online-services client, the store manager,
// the CRM manager and the game.
class IOnlineBootstrapHost {
public:
    // (request type, result) of an online-services call.
    using Result = std::function<void(int32_t requestType, int32_t result)>;
    using CrmHandler = void (*)(int32_t actionType, const Json::Value& action, void* userData);
    struct ConfigStart {
        int32_t accountType = 0;
        std::string language;
        std::string initialFeed;
        CrmHandler handler = nullptr;
        void* userData = nullptr;
    };
    struct DeviceInfo {
        std::string model, carrier, country, firmware;
        int32_t width = 0, height = 0;
    };

    virtual ~IOnlineBootstrapHost() = default;
    virtual int64_t NowSeconds() = 0;
    virtual bool IsInternetReachable() = 0;
    virtual bool IsClientInitialised() = 0;
    virtual bool IsStoreInitialised() = 0;
    virtual std::string LanguageCode() = 0;
    virtual bool ReadGameFile(const std::string& name, std::string& bytes) = 0;
    virtual void Log(const std::string& line) = 0;

    // The configuration service; a null result callback when offline.
    virtual int32_t StartConfig(const ConfigStart& params, bool online, Result result) = 0;
    virtual int32_t DownloadConfig(Result result) = 0;
    virtual int32_t RefreshStoreWithCurrentConfig() = 0;
    virtual int32_t RefreshOfflineItems() = 0;
    virtual std::string OfflineStore(const std::string& language) = 0;
    virtual void AddConfigListeners(std::function<void()> first, std::function<void()> second) = 0;

    // The store manager.
    virtual bool IsStoreRequested() = 0;
    virtual void SetStoreRequested() = 0;
    virtual int32_t StoreState() = 0;
    virtual void SetOfflineItems(const std::string& json) = 0;
    virtual void HideStorePopups() = 0;
    virtual void StartCatalogueLoad(int32_t mode) = 0;
    virtual void RequestStoreRefresh(int32_t a, int32_t b, int32_t c) = 0;
    // A store product's kind (-1: no product of that name; 0 granted by the
    // store, 1 goods) and goods name (empty: none).
    virtual int32_t ProductKind(const std::string& name) = 0;
    virtual std::string ProductGoodsName(const std::string& name) = 0;
    // Grants a product of kind 0, with `sameSave`'s changes to the key
    // section in the grant's own write; the store's gift completion
    // follows. False when the store cannot grant it: nothing is written.
    using Amend = std::function<void(Json::Value& keySection)>;
    virtual bool GrantProduct(const std::string& name, int32_t quantity, const Amend& sameSave) = 0;
    // The store's completion of a goods gift: the reply holds "goods" and
    // "cash" as they were saved.
    virtual void OnGiftGranted(const std::string& name, int32_t quantity, int32_t result,
                               const Json::Value& reply) = 0;

    // Screens and popups.
    virtual bool HasTopState() = 0;
    virtual int32_t TopStateType() = 0;
    virtual void ShowWaiting(int32_t id) = 0;
    virtual void HideWaiting(int32_t id) = 0;
    virtual bool IsConfirmShowing() = 0;
    virtual void ShowConfirm(const std::string& text) = 0;
    virtual std::string Text(const std::string& section, const std::string& key) = 0;

    // The CRM manager and the launch.
    virtual bool IsCrmInitialised() = 0;
    virtual int32_t TriggerCrm(const std::string& pointcut, const Json::Value& argument,
                               bool flag) = 0;
    virtual void AddCrmActionHandler(int32_t actionType, CrmHandler handler, void* userData) = 0;
    virtual void UpdateCrm(int32_t deltaMs) = 0;
    virtual void LaunchCrmPopup(const Json::Value& action) = 0;
    virtual int64_t ServerTime() = 0;
    // The launch record the boot left for the CRM, taken once (false: none
    // or none still fresh).
    virtual bool TakeLaunchRecord(int64_t* serverTime, bool* firstTime, bool* resumed) {
        (void)serverTime;
        (void)firstTime;
        (void)resumed;
        return false;
    }
    virtual void TrackLaunch(bool firstTime, bool resumed) = 0;
    virtual void SetWelcomeScreenPAU(int32_t value) = 0;
    virtual bool IsWelcomeScreenShown() = 0;

    // The device information (request type 2509).
    virtual DeviceInfo GetDeviceInfo() = 0;
    virtual int32_t SendDeviceInfo(const std::map<std::string, std::string>& params,
                                   Result result) = 0;

    // The game.
    virtual int32_t StoryChapter() = 0;
    virtual void OpenUrlInBrowser(const std::string& url) = 0;
    // The save game's key section as one document, and back (stored and
    // saved in one write).
    virtual Json::Value KeySection() = 0;
    virtual void StoreKeySection(const Json::Value& document) = 0;
    virtual void ResetUploadCooldown() = 0;
    // An item both the collection and the item manager know: its id and
    // the "SHOP" text key of its title.
    virtual bool FindGiftItem(const std::string& name, int32_t& id, std::string& titleKey) = 0;
};

class COnlineBootstrap {
public:
    static constexpr int32_t kAccountType = 20;
    static constexpr int32_t kLaunchWindowSeconds = 240;
    static constexpr int32_t kDeviceInfoSeconds = 900;
    static constexpr int32_t kCashLimit = 9999999;
    static constexpr int32_t kStateFailure = -1;
    static constexpr int32_t kStateRunning = 5;

    explicit COnlineBootstrap(IOnlineBootstrapHost* host);
    ~COnlineBootstrap();
    COnlineBootstrap(const COnlineBootstrap&) = delete;
    COnlineBootstrap& operator=(const COnlineBootstrap&) = delete;
    static COnlineBootstrap* GetInstance();

    void SetInitialFeedFile(const std::string& name) { mFeedFile = name; }
    void Update(int32_t deltaMs);
    void OnSessionOnline();
    void OnStoreScreenOnline();
    bool IsConfigReady() const { return mFlags->configOk.load(); }
    void AddConfigListeners(std::function<void()> first, std::function<void()> second);
    // The options screen asks for the device information to go out now.
    void ForceRefresh() { mForced = true; }
    // What the boot sequence leaves for the launch pointcut.
    void SetLaunchRecord(int64_t serverTime, bool firstTime, bool resumed);
    bool HasLaunchRecord() const { return mLaunchPending; }
    int32_t HandleCrmAction(const Json::Value& action);
    static void CrmActionEntry(int32_t actionType, const Json::Value& action, void* userData);

    // The result callbacks handed to the client (any thread).
    IOnlineBootstrapHost::Result OnConfigInitialized() const;
    IOnlineBootstrapHost::Result OnConfigDownloaded() const;
    IOnlineBootstrapHost::Result OnDeviceInfoSent() const;

    int32_t State() const { return mState; }
    bool IsOfflineMode() const { return mOffline; }
    const std::string& Language() const { return mLanguage; }

private:
    void Finish();
    void Running(int32_t deltaMs);
    void Gift(const std::string& item, int64_t quantity, const std::string& pendingId);
    void GiftNotice(int64_t quantity, const std::string& name);
    // The notice of coins a full wallet could not take.
    void CoinsTrimmedNotice(int64_t lost);

    IOnlineBootstrapHost* mHost;
    int32_t mState = 0;
    bool mOffline = false;
    std::string mLanguage = "en";
    std::string mInitialFeed;
    std::string mFeedFile;
    int64_t mLastRefresh = 0;
    bool mRedownload = false;
    bool mStoreScreen = false;
    bool mForced = false;
    bool mCrmReady = false;
    bool mLaunchPending = false;
    int64_t mLaunchTime = 0;
    bool mLaunchFirst = false;
    bool mLaunchResumed = false;
    bool mRefreshOk = false, mRefreshFailed = false;
    // The flags the client's threads set. Their callbacks hold them weakly,
    // so a result arriving after the start-up is gone writes nothing.
    struct Flags {
        std::atomic<bool> configOk{false}, configFailed{false};
        std::atomic<bool> downloadOk{false}, downloadFailed{false};
        std::atomic<bool> deviceOk{false}, deviceFailed{false};
    };
    std::shared_ptr<Flags> mFlags = std::make_shared<Flags>();
};
