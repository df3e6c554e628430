#include "game_online_session.h"

#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraServices.h"
#include "application.h"
#include "crm/crm_manager.h"
#include "fed_server_manager.h"
#include "game.h"
#include "game_delegate_host.h"
#include "worlds/game_social_world.h"
#include "game_state.h"
#include "economy.h"
#include "economy_hooks.h"
#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "loading_screen.h"
#include "push_endpoint.h"
#include "kqf/console.h"
#include "later_services.h"
#include "main_menu.h"
#include "online_bootstrap.h"
#include "online_facade.h"
#include "quest_manager.h"
#include "platform/locale.h"
#include "save_game.h"
#include "sns_server_manager.h"
#include "social_screen.h"
#include "server_online_manager.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

bool gServerSessionRun = false;

// The credentials whose first-login reward the save has credited.
constexpr const char* kRewardedAccountsKey = "_first_login_rewarded";

// The frames' "[online]" lines of the session: a line when the login state
// or the session step changes, so a run's log shows the walk.
void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int32_t TopType() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr)
        return -1;
    for (int32_t type = 0; type < 64; ++type) {
        if (top->IsType(type))
            return type;
    }
    return -1;
}

// A language file's text with its "%s" replaced by `values` in order; only
// "%s" (and "%%") are read, so a translation cannot make the box read what
// was never given. A "%s" past the values is left empty.
std::string FillTexts(const std::string& format, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t at = 0; at < format.size(); ++at) {
        if (format[at] == '%' && at + 1 < format.size() && format[at + 1] == '%') {
            out += '%';
            ++at;
        } else if (format[at] == '%' && at + 1 < format.size() && format[at + 1] == 's') {
            if (next < values.size())
                out += values[next++];
            ++at;
        } else {
            out += format[at];
        }
    }
    return out;
}

std::string UiString(const std::string& key) {
    CTextManager* text = CTextManager::GetInstance();
    const char* found = text != nullptr ? text->GetString("UI", key.c_str()) : nullptr;
    return found != nullptr ? std::string(found) : key;
}

CSaveJsonSection* KeyValues() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &save->JsonSection() : nullptr;
}

// The store's product of a catalogue name, or null (also without a store).
ShopItem* StoreProduct(const std::string& name) {
    CIAPManager* store = CIAPManager::GetInstance();
    return store != nullptr ? store->FindShopItem(name) : nullptr;
}

// The game's side of the session's interfaces. One object serves them all:
// where two interfaces ask the same question (the network, the key-value
// section, the waiting popup) the game has one answer.
class CGameServerSession final : public IOnlineSessionHost,
                                 public IOnlineSessionGame,
                                 public IOnlineSocialGame,
                                 public IFedSession,
                                 public IOnlineFacadeGame,
                                 public IOnlineBootstrapHost {
public:
    // The three interfaces' answers are one type.
    using Answer = std::function<void(int32_t button)>;

    CGameServerSession(CGame& game, bool offline) : game_(game), offline_(offline) {
        listing_.list = &game.dataCenterList;
        listing_.listReady = &game.dataCenterListReceived;
        listing_.listing = &game.dataCenterRequestRunning;
        listing_.currentName = &game.currentDataCenter;
    }

    void Create() {
        if (offline_) {
            // A run without a server: the manager alone, with no session
            // steps, never goes online, and the facade over it forwards
            // the game's operations to be answered -10007. The start-up
            // hears the network is unreachable, so it takes its offline
            // mode (the initial feed, the offline catalogue) and never asks
            // the service locator.
            manager_ = new CServerOnlineManager(nullptr, CServerOnlineManager::BackEnds{});
            facade_ = std::make_unique<COnlineFacade>(manager_, this);
            bootstrap_ = std::make_unique<COnlineBootstrap>(this);
            bootstrap_->SetInitialFeedFile("InitialFeed.dat");
            return;
        }
        CServerOnlineManager::BackEnds backEnds;
        backEnds.federationSession = this;
        manager_ = new CServerOnlineManager(this, std::move(backEnds));
        manager_->SetSessionGame(this);
        manager_->SetSocialGame(this);
        // The friends' pictures go where the game's file system finds them.
        if (CSnsServerManager* sns = CSnsServerManager::GetInstance()) {
            sns->SetCacheFolder(GetCacheFolder());
            sns->SetOpenedUrlHandOver(&HandOpenedUrlsTo);
        }
        facade_ = std::make_unique<COnlineFacade>(manager_, this);
        bootstrap_ = std::make_unique<COnlineBootstrap>(this);
        bootstrap_->SetInitialFeedFile("InitialFeed.dat");
        Log("[online] server session: manager, facade and start-up made");
    }

    bool IsOffline() const { return offline_; }
    bool IsOnline() const {
        return !offline_ && manager_ != nullptr && COnlineManager::GetInstance() == manager_ &&
               manager_->GetSessionStep() == CServerOnlineManager::kOnline;
    }

    void Update(int32_t deltaMs) {
        // The facade works on the manager only while it is the one in use:
        // whoever replaced it may have deleted it.
        if (facade_ && COnlineManager::GetInstance() == manager_)
            facade_->Update(deltaMs);
        if (bootstrap_)
            bootstrap_->Update(deltaMs);
        if (offline_)
            return;
        if (manager_ != nullptr && COnlineManager::GetInstance() == manager_) {
            const int32_t state = manager_->GetSessionLoginState();
            const int32_t step = manager_->GetSessionStep();
            if (state != loggedState_ || step != loggedStep_) {
                loggedState_ = state;
                loggedStep_ = step;
                Log("[online] session step " + std::to_string(step) + ", login state " +
                    std::to_string(state));
            }
            if (step == CServerOnlineManager::kOnline && !socialPagesAsked_) {
                socialPagesAsked_ = true;
                AskSocialPages();
            }
            if (manager_->GetSessionStatus() != loggedStatus_) {
                loggedStatus_ = manager_->GetSessionStatus();
                Log("[online] session status: " + loggedStatus_);
            }
        }
        if (bootstrap_ && bootstrap_->State() != loggedBootstrap_) {
            loggedBootstrap_ = bootstrap_->State();
            Log("[online] start-up state " + std::to_string(loggedBootstrap_) +
                (bootstrap_->IsOfflineMode() ? " (offline)" : ""));
        }
    }

    void Destroy() {
        bootstrap_.reset();
        facade_.reset();
    }

    // --- IOnlineSessionHost ---
    bool IsTerminating() override { return false; }
    // A run without a server has no network to reach.
    bool IsInternetReachable() override { return !offline_ && ::IsInternetReachable(); }

    // --- IOnlineSessionGame ---
    DataCenterListing* DataCenters() override {
        listing_.fileFound = game_.dataCenterFileFound;
        return &listing_;
    }
    std::string Country() override { return platform::CurrentLocale().countryCode; }
    void EnsureOnlineClient() override { game_.CreateOnlineClient(); }
    void OnFirstSession() override { Log("[online] the first session of the run is up"); }
    bool SaveFileExistedAtStart() override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->KeyFileExisted();
    }
    bool CloudDecisionApplied() override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->DecisionTaken();
    }
    bool HardResetMade() override { return false; }
    // The save's request, set by the screens when a social log-in moved the
    // player to another account.
    bool LoadAccountProfileRequested() override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->ServerCopyCheck();
    }
    void ClearLoadAccountProfileRequest() override {
        if (CSaveManager* save = CSaveManager::GetInstance())
            save->SetServerCopyCheck(false);
    }
    bool UploadsHeld() override {
        CSaveJsonSection* json = KeyValues();
        return json != nullptr && json->UploadHold;
    }
    void SetUploadsHeld(bool held) override {
        if (CSaveJsonSection* json = KeyValues())
            json->UploadHold = held;
    }
    void MarkJsonSectionChanged() override {
        if (CSaveJsonSection* json = KeyValues())
            json->ForceUpload = true;
    }
    void SaveJsonSection() override {
        if (CSaveJsonSection* json = KeyValues())
            json->Save();
    }
    Json::Value LocalStamp() override {
        CSaveJsonSection* json = KeyValues();
        const Json::Value stamp = json != nullptr ? json->GetValue("_tz") : Json::Value();
        return stamp.isNull() ? Json::Value(0) : stamp;
    }
    void SetLocalStamp(const Json::Value& stamp) override {
        if (CSaveJsonSection* json = KeyValues())
            json->SetValue("_tz", stamp);
    }
    // The local copy is still the untouched default of a new game: no
    // "_tz", the prologue and only the starting inventory.
    bool IsFreshProfile() override {
        CSaveManager* save = CSaveManager::GetInstance();
        CSaveJsonSection* json = KeyValues();
        return save == nullptr || json == nullptr || CSaveManager::IsFreshDocument(json->ToJson());
    }
    // Each side's mission, coins and trophy points as the conflict chooser
    // shows them; "behind" is the save's own order of progress (chapter,
    // then experience, then trophy points).
    void CompareProfiles(const Json::Value& server, SummaryTexts* local, SummaryTexts* remote,
                         bool* localBehind, bool* serverBehind) override {
        CSaveManager* save = CSaveManager::GetInstance();
        CSaveJsonSection* json = KeyValues();
        SProgressSummary mine;
        SProgressSummary theirs;
        if (save != nullptr && json != nullptr) {
            save->DescribeDocument(json->ToJson(), mine);
            save->DescribeDocument(server.isObject() ? server : Json::Value(Json::objectValue),
                                   theirs);
        }
        const auto texts = [](const SProgressSummary& summary) {
            const auto shown = [](const std::string& text) {
                return text.empty() ? std::string("0") : text;
            };
            return SummaryTexts{shown(summary.progressText), shown(summary.coinsText),
                                shown(summary.trophyPointsText)};
        };
        *local = texts(mine);
        *remote = texts(theirs);
        *localBehind = CSaveManager::IsProgressLess(mine, theirs);
        *serverBehind = CSaveManager::IsProgressLess(theirs, mine);
        Log("[online] save conflict: this device " + (*local)[0] + ", " + (*local)[1] +
            " coins, " + (*local)[2] + " trophy points; cloud " + (*remote)[0] + ", " +
            (*remote)[1] + " coins, " + (*remote)[2] + " trophy points");
    }
    // The save game applies the server's copy on its next running tick, in
    // one write.
    void SetPendingServerProfile(const Json::Value& profile) override {
        if (CSaveManager* save = CSaveManager::GetInstance())
            save->SetPendingServerDocument(profile);
        Log("[online] the server's profile is loaded");
    }
    void KeepLocalProfile(const Json::Value* shownStamp) override {
        if (CSaveManager* save = CSaveManager::GetInstance())
            save->KeepLocalCopy(shownStamp);
        Log("[online] this device's game is kept");
    }
    int32_t CheckLocalChoice(const Json::Value* serverStamp) override {
        CSaveManager* save = CSaveManager::GetInstance();
        if (save == nullptr)
            return 0;
        switch (save->CheckLocalChoice(serverStamp)) {
            case CSaveManager::LocalChoice::kStands:
                return 1;
            case CSaveManager::LocalChoice::kDropped:
                return 2;
            case CSaveManager::LocalChoice::kNone:
                break;
        }
        return 0;
    }
    bool ServerCopyAhead(const Json::Value& server) override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->ServerCopyAhead(server);
    }
    bool DiffersOnlyInStamp(const Json::Value& server) override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->DiffersOnlyInStamp(server);
    }
    void OnServerCopyRead(const Json::Value& server) override {
        if (CSaveManager* save = CSaveManager::GetInstance())
            save->NoteServerCopy(server);
    }
    bool ReadyForProfileCheck() override {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups == nullptr || !popups->IsShowing();
    }
    void ShowSystemConfirm(const std::string& textKey, std::vector<Button> buttons,
                           Answer answer) override {
        if (CSystemPopupManager::GetInstance() == nullptr) {
            KeepLocalUnasked(textKey);
            return;
        }
        std::vector<PopupButton> shown;
        for (const Button& button : buttons)
            shown.push_back({UiString(button.label), button.id, button.flag});
        Ask(UiString(textKey), shown, std::move(answer));
    }
    void ShowProfileQuestion(const std::string& textKey, const SummaryTexts& local,
                             const SummaryTexts& remote, std::vector<Button> buttons,
                             Answer answer) override {
        if (CSystemPopupManager::GetInstance() == nullptr) {
            KeepLocalUnasked(textKey);
            return;
        }
        std::vector<std::string> values;
        for (const SummaryTexts* texts : {&local, &remote}) {
            for (size_t i = 0; i < 3; ++i)
                values.push_back(i < texts->size() ? (*texts)[i] : std::string("0"));
        }
        std::vector<PopupButton> shown;
        for (const Button& button : buttons)
            shown.push_back({UiString(button.label), button.id, button.flag});
        Ask(FillTexts(UiString(textKey), values), shown, std::move(answer));
    }
    // The two-sided chooser: its answer is 0 for the cloud's copy and 1 for
    // this device's.
    void ShowSaveConflict(const SummaryTexts& local, const SummaryTexts& remote,
                          Answer answer) override {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            KeepLocalUnasked("the save conflict");
            return;
        }
        const auto text = [](const SummaryTexts& texts, size_t index) {
            return index < texts.size() ? texts[index] : std::string("0");
        };
        const std::string localMission = text(local, 0), localCoins = text(local, 1),
                          localTrophies = text(local, 2), cloudMission = text(remote, 0),
                          cloudCoins = text(remote, 1), cloudTrophies = text(remote, 2);
        answer_ = std::move(answer);
        popups->ShowSaveConflict(localMission.c_str(), localCoins.c_str(), localTrophies.c_str(),
                                 cloudMission.c_str(), cloudCoins.c_str(), cloudTrophies.c_str(),
                                 &CGameServerSession::OnPopupAnswer, this);
    }
    void HideWaiting(int32_t kind) override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance())
            popups->HideWaiting(kind);
    }
    void ShowPopText(const std::string& textKey) override {
        Log("[online] notice " + textKey);
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance())
            popups->ShowPopText(UiString(textKey).c_str());
    }

    // --- IOnlineSocialGame ---
    // The social network's own state: logged in, its user id and token.
    SnsIdentity Identity(int32_t network) override {
        SnsIdentity identity;
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        if (sns == nullptr)
            return identity;
        identity.loggedIn = sns->IsLoggedIn(network);
        if (identity.loggedIn) {
            identity.uid = sns->GetUid(network);
            identity.token = sns->GetToken(network);
        }
        return identity;
    }
    // The anonymous account the online client signed in with on this
    // device.
    void AnonymousAccount(std::string* userName, std::string* password,
                          std::string* credential) override {
        userName->clear();
        password->clear();
        credential->clear();
        std::shared_ptr<Nimbra> client = game_.GetOnlineClient();
        if (!client)
            return;
        client->GetCredentialDetails(CServerOnlineManager::kAnonymousAccount, 0, userName);
        client->GetCredentialDetails(CServerOnlineManager::kAnonymousAccount, 1, password);
        client->GetCredentialDetails(CServerOnlineManager::kAnonymousAccount, 2, credential);
    }
    void ShowConfirm(const std::string& text, Answer answer) override {
        Ask(UiString(text), CSystemPopupManager::ButtonsYesNo, std::move(answer));
    }
    void ShowWaiting(int32_t kind) override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance())
            popups->ShowWaiting(kind);
    }
    int32_t RestartAlertService() override {
        return manager_ != nullptr ? manager_->RestartFederationAlerts() : -1;
    }
    void RegisterPushEndpoint(int32_t) override {
        if (CPushEndpointRegistrar* push = CPushEndpointRegistrar::GetInstance())
            push->Register();
    }
    // Another account's game takes over: the friends of the one left go.
    void ForgetAnonymousAccount() override {
        SaveGameCenterFriends({});
        SaveFriends({}, 0);
        if (CSaveManager* save = CSaveManager::GetInstance())
            save->ForgetAccountLeft();
    }
    void SetStoreCredential(const std::string& credential) override {
        const std::shared_ptr<iap::Store> store = iap::Store::GetInstance();
        if (store && store->IsInitialized())
            store->UpdateSettings("federation_credential", credential);
    }
    void DisconnectLobbyGame() override {}
    // The first-login reward goes into the save's coins once per account:
    // the account's credential is kept beside the coins in the same write,
    // so a notice answered again credits nothing more.
    void AddRewardCoins(int32_t coins) override {
        CSaveJsonSection* json = KeyValues();
        CSaveManager* save = CSaveManager::GetInstance();
        if (json == nullptr || save == nullptr || coins <= 0)
            return;
        const std::string credential =
            manager_ != nullptr ? manager_->GetCurrentCredential() : std::string();
        Json::Value rewarded = json->GetValue(kRewardedAccountsKey);
        if (!rewarded.isArray())
            rewarded = Json::Value(Json::arrayValue);
        for (const Json::Value& done : rewarded) {
            if (done.isString() && done.asString() == credential) {
                Log("[online] first-login reward of " + credential + " was credited before");
                return;
            }
        }
        // Credited as the store credits a purchase, by its id and journalled:
        // should the player then load a copy from elsewhere (the cloud's
        // game of another device) before an upload carries the reward, the
        // journal brings the coins onto it, once, as the server grants them
        // once.
        const std::string grant = "first_login:" + credential;
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            if (store->IsTransactionCredited(grant)) {
                Log("[online] first-login reward of " + credential + " was credited before");
                return;
            }
            const auto savedCoins = [json] {
                const Json::Value inventory = json->GetValue("_inventory");
                int64_t count = 0;
                if (inventory.isObject())
                    CSaveManager::ReadCoinCount(inventory["coins"], count);
                return count;
            };
            const int64_t before = savedCoins();
            if (store->CreditGrant(coins, "coins", grant)) {
                // What the wallet took (beyond its cap the store holds the
                // rest); the credit's own notices may add more after it.
                const int64_t after = std::min<int64_t>(before + coins, kWalletCoinCap);
                rewarded.append(credential);
                json->SetValue(kRewardedAccountsKey, rewarded);
                json->ForceUpload = true;
                json->Save();
                json->WriteDocument();
                save->ResetUploadCooldown(false);
                Log("[online] first-login reward " + std::to_string(coins) + " coins: " +
                    std::to_string(before) + " -> " + std::to_string(after));
                return;
            }
        }
        Json::Value inventory = json->GetValue("_inventory");
        if (!inventory.isObject())
            inventory = Json::Value(Json::objectValue);
        int64_t read = 0;
        CSaveManager::ReadCoinCount(inventory["coins"], read);
        const int64_t before = std::clamp<int64_t>(read, 0, kWalletCoinCap);
        const int64_t after = std::min<int64_t>(before + coins, kWalletCoinCap);
        NoteCoinsTrimmed(before + coins - after, "the first log-in reward");
        inventory["coins"] = static_cast<Json::Int>(after);
        rewarded.append(credential);
        Json::Value document = json->ToJson();
        document["_inventory"] = inventory;
        document[kRewardedAccountsKey] = rewarded;
        json->LoadFromJson(document);
        json->ForceUpload = true;
        json->Save();
        json->WriteDocument();
        if (CEconomy* economy = CEconomy::GetInstance())
            economy->SetCoins(static_cast<int32_t>(after));
        save->ResetUploadCooldown(false);
        Log("[online] first-login reward " + std::to_string(coins) + " coins: " +
            std::to_string(before) + " -> " + std::to_string(after));
    }
    // The player logs in to a social network only by choice in this run.
    bool CanStartAutoLogin() override { return false; }
    bool IsSocialManagerInitialised() override { return true; }
    void StartSnsLogin(int32_t) override {}
    // The Game Center friends the social screen lists, kept in the save.
    std::vector<std::string> SocialFriends() override { return SavedGameCenterFriends(); }
    std::vector<std::string> GameFriends() override {
        std::vector<std::string> friends;
        int64_t refresh = 0;
        LoadFriends(&friends, &refresh);
        return friends;
    }
    void SaveSocialFriends(const std::vector<std::string>& credentials) override {
        SaveGameCenterFriends(credentials);
    }
    CServerOnlineManager* Manager() const { return manager_; }
    bool FriendsEmpty() {
        std::lock_guard<std::mutex> locked(friendsLock_);
        return friends_.empty();
    }

    // --- IFedSession ---
    std::string GetDataCenterName() override { return game_.currentDataCenter; }
    int32_t GetCurrentAccountType() override {
        return manager_ != nullptr ? manager_->GetCurrentAccountType()
                                   : CServerOnlineManager::kAnonymousAccount;
    }
    int64_t GetServerTime() override { return game_.GetServerTime(); }
    // The friends live in the key-value section; the back end calls these on
    // its own threads, so they keep to this object's copy under its lock.
    void LoadFriends(std::vector<std::string>* credentials, int64_t* refreshTime) override {
        std::lock_guard<std::mutex> locked(friendsLock_);
        *credentials = friends_;
        *refreshTime = friendsRefresh_;
    }
    void SaveFriends(const std::vector<std::string>& credentials, int64_t refreshTime) override {
        std::lock_guard<std::mutex> locked(friendsLock_);
        friends_ = credentials;
        friendsRefresh_ = refreshTime;
    }
    void AddTrophyProgress(int32_t, int32_t) override {}
    void UpdateInGameBrowserBaseUrl() override {}

    // --- IOnlineFacadeGame ---
    bool ScreenNeedsNetwork() override { return false; }
    std::string UiText(const std::string& key) override { return UiString(key); }
    bool IsConfirmShowing() override {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && (popups->IsSystemConfirmShown() || popups->IsConfirmBoxShown());
    }
    bool IsWaitingShown() override {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsWaitingShown();
    }
    void ShowWaiting() override { ShowWaiting(0); }
    void HideWaiting() override { HideWaiting(0); }
    int32_t TopStateType() override { return TopType(); }
    int32_t TopStateId() override {
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        return top != nullptr ? top->GetScreenId() : -1;
    }
    bool IsArenaRunActive() override { return false; }
    bool IsStoreRequested() override { return storeRequested_; }
    int32_t StoreNoInternetPrompts() override { return storePrompts_; }
    void CountStoreNoInternetPrompt() override { ++storePrompts_; }
    void ReportConnectionStatus(const std::string& status) override {
        Log("[online] connection status " + status);
    }
    void OnLobbyLoggedIn() override {
        Log("[online] the lobby is logged in");
        if (bootstrap_)
            bootstrap_->OnSessionOnline();
    }
    bool RefetchProfileOnReconnect() override { return false; }
    void DebugLog(const std::string& text) override { Log("[online] " + text); }
    Json::Value KeySection() override {
        CSaveJsonSection* json = KeyValues();
        return json != nullptr ? json->ToJson() : Json::Value(Json::objectValue);
    }
    // Written at once: a gift and the id that proves it must reach the file
    // before the CRM manager drops the gift from its own.
    void StoreKeySection(const Json::Value& document) override {
        if (CSaveJsonSection* json = KeyValues()) {
            json->LoadFromJson(document);
            json->Save();
            const CSaveManager* save = CSaveManager::GetInstance();
            if (save->AllLoaded() && !save->ResetInProgress() && !save->ResetRequested())
                json->WriteDocument();
        }
    }

    // --- IOnlineBootstrapHost ---
    int64_t NowSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    bool IsClientInitialised() override { return Nimbra::IsInitialized(); }
    bool IsStoreInitialised() override { return true; }
    std::string LanguageCode() override { return platform::CurrentLocale().languageCode; }
    // The game's data files are in its archives, read through the engine's
    // file system; a file larger than the feed can sensibly be is refused.
    bool ReadGameFile(const std::string& name, std::string& bytes) override {
        constexpr int64_t kMaxBytes = int64_t{1} << 24;
        bytes.clear();
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(name.c_str()) : nullptr;
        if (!file)
            return false;
        const int64_t size = file->getSize();
        if (size < 0 || size > kMaxBytes)
            return false;
        bytes.resize(static_cast<size_t>(size));
        if (size > 0 && file->read(bytes.data(), static_cast<uint32_t>(size)) != size) {
            bytes.clear();
            return false;
        }
        return true;
    }
    void Log(const std::string& line) override { ::Log(line); }
    // The configuration service of the online-services client: the start,
    // the download and the refreshes run on its worker, and only the
    // completion's request type and status reach the start-up.
    int32_t StartConfig(const ConfigStart& params, bool online, Result result) override {
        Nimbra_Ambrol* configs = Configs();
        if (configs == nullptr)
            return -1;
        ConfigInitParams start;
        start.accountType = params.accountType;
        start.language = params.language;
        start.defaultConfig.assign(params.initialFeed.begin(), params.initialFeed.end());
        start.crmHandler = params.handler;
        start.crmUserData = params.userData;
        return configs->Initialize(
            start, [](const ConfigInitResult&) {}, online, Completion(std::move(result)), nullptr);
    }
    int32_t DownloadConfig(Result result) override {
        Nimbra_Ambrol* configs = Configs();
        return configs != nullptr ? configs->DownloadConfigs(
                                        1, [](const ConfigDownloadResult&) {}, true,
                                        Completion(std::move(result)), nullptr)
                                  : -1;
    }
    int32_t RefreshStoreWithCurrentConfig() override {
        Nimbra_Ambrol* configs = Configs();
        return configs != nullptr ? configs->RefreshWithCurrentConfig(
                                        [](const ConfigRefreshResult&) {}, true, nullptr, nullptr)
                                  : -1;
    }
    int32_t RefreshOfflineItems() override {
        Nimbra_Ambrol* configs = Configs();
        return configs != nullptr ? configs->RefreshWithDefaultConfig(
                                        [](const ConfigRefreshResult&) {}, true, nullptr, nullptr)
                                  : -1;
    }
    std::string OfflineStore(const std::string&) override {
        Nimbra_Ambrol* configs = Configs();
        return configs != nullptr ? configs->DefaultOfflineItems() : std::string();
    }
    void AddConfigListeners(std::function<void()>, std::function<void()>) override {}
    void SetStoreRequested() override { storeRequested_ = true; }
    // The store manager's state: its 7 (ready) is what lets the start-up
    // fire "launch" and step the CRM manager, which dispatches the actions
    // campaigns chose (pop-ups and gifts among them).
    int32_t StoreState() override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetState() : 0;
    }
    void SetOfflineItems(const std::string&) override {}
    void HideStorePopups() override {}
    void StartCatalogueLoad(int32_t) override {}
    void RequestStoreRefresh(int32_t, int32_t, int32_t) override {}
    // A gift names a product of the store's catalogue: one paid in coins
    // is goods, granted under its goods key through the coin-purchase
    // service; one bought from the App Store is granted by the store into
    // the inventory. The store's gift completion tells the player and
    // brings its counts up to date.
    int32_t ProductKind(const std::string& name) override {
        const ShopItem* item = StoreProduct(name);
        return item != nullptr ? item->paymentKind : -1;
    }
    std::string ProductGoodsName(const std::string& name) override {
        const ShopItem* item = StoreProduct(name);
        std::vector<std::string> keys;
        if (item != nullptr)
            CIAPManager::GetInstance()->CollectGoodsKeys(keys, *item);
        return keys.empty() ? std::string() : keys.front();
    }
    bool GrantProduct(const std::string& name, int32_t quantity, const Amend& sameSave) override {
        CIAPManager* store = CIAPManager::GetInstance();
        const ShopItem* item = StoreProduct(name);
        CSaveJsonSection* json = KeyValues();
        if (item == nullptr || json == nullptr || store->GetInventoryKey(item->baseName).empty())
            return false;
        // The caller's changes wait in the section for the store's save,
        // which writes the file at once with the grant.
        if (sameSave) {
            Json::Value document = json->ToJson();
            sameSave(document);
            json->LoadFromJson(document);
        }
        store->GrantInventoryItem(
            *item, quantity,
            [store](int32_t code, const Json::Value& reply, void* record) {
                store->OnGiftDelivered(code, reply, static_cast<CIAPManager::GiftContext*>(record));
            },
            new CIAPManager::GiftContext{*item, quantity});
        return true;
    }
    void OnGiftGranted(const std::string& name, int32_t quantity, int32_t result,
                       const Json::Value& reply) override {
        CIAPManager* store = CIAPManager::GetInstance();
        if (const ShopItem* item = StoreProduct(name))
            store->OnGiftDelivered(result, reply, new CIAPManager::GiftContext{*item, quantity});
    }
    bool HasTopState() override { return CStateMachine::GetGlobal().GetCurrentState() != nullptr; }
    void ShowConfirm(const std::string& text) override {
        Ask(text, CSystemPopupManager::ButtonsOk, nullptr);
    }
    std::string Text(const std::string& section, const std::string& key) override {
        CTextManager* text = CTextManager::GetInstance();
        const char* found =
            text != nullptr ? text->GetString(section.c_str(), key.c_str()) : nullptr;
        return found != nullptr ? std::string(found) : key;
    }
    bool IsCrmInitialised() override {
        std::shared_ptr<CrmManager> crm = CrmManager::GetInstance();
        return crm && crm->IsInitialized();
    }
    int32_t TriggerCrm(const std::string& pointcut, const Json::Value& argument,
                       bool flag) override {
        std::shared_ptr<CrmManager> crm = CrmManager::GetInstance();
        if (!crm)
            return -21;
        Log("[online] CRM pointcut " + pointcut);
        return crm->Trigger(pointcut, flag, argument);
    }
    void AddCrmActionHandler(int32_t actionType, CrmHandler handler, void* userData) override {
        if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance())
            crm->AddActionHandler(actionType, handler, userData);
    }
    void UpdateCrm(int32_t) override {
        if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance())
            crm->Update();
    }
    void LaunchCrmPopup(const Json::Value& action) override {
        Log("[online] CRM pop-up campaign");
        if (std::shared_ptr<CrmManager> crm = CrmManager::GetInstance())
            (void)crm->LaunchPopup(action);
    }
    int64_t ServerTime() override { return game_.GetServerTime(); }
    bool TakeLaunchRecord(int64_t* serverTime, bool* firstTime, bool* resumed) override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr)
            return false;
        const std::optional<COnlineManager::LaunchRecord> record =
            online->TakePendingLaunchRecord(game_.GetServerTime());
        if (!record)
            return false;
        *serverTime = record->serverTime;
        *firstTime = record->firstTime;
        *resumed = record->resumed;
        return true;
    }
    void TrackLaunch(bool firstTime, bool resumed) override {
        if (COnlineManager* online = COnlineManager::GetInstance())
            online->TrackLaunch(firstTime, resumed);
    }
    void SetWelcomeScreenPAU(int32_t) override {}
    bool IsWelcomeScreenShown() override { return false; }
    DeviceInfo GetDeviceInfo() override {
        DeviceInfo info;
        if (std::shared_ptr<Nimbra> client = game_.GetOnlineClient()) {
            const NimbraDeviceInfo device = client->GetDeviceInfo();
            info.model = device.model;
            info.carrier = device.carrier;
            info.country = device.country;
            info.firmware = device.firmware;
        }
        return info;
    }
    int32_t SendDeviceInfo(const std::map<std::string, std::string>&, Result result) override {
        if (result)
            result(2509, 0);
        return 0;
    }
    // The story's chapter: a pop-up campaign shows only once the story has
    // begun (a player still in the prologue sees none).
    int32_t StoryChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->GetChapter() : 0;
    }
    void OpenUrlInBrowser(const std::string& url) override { Log("[online] open " + url); }
    void ResetUploadCooldown() override {}
    bool FindGiftItem(const std::string&, int32_t&, std::string&) override { return false; }

private:
    // Once the session is first online the game fetches what its social
    // screens open with: the first friend page and the leaderboard.
    void AskSocialPages() {
        manager_->GetFriendPage(
            0, 10,
            [](const COnlineResponse& answer) {
                const Json::Value& friends =
                    answer.response.isObject() ? answer.response["FriendList"] : Json::Value();
                ::Log("[online] friend page (" + std::to_string(answer.opcode) + "): result " +
                      std::to_string(answer.result) + ", " + std::to_string(friends.size()) +
                      " friends");
            },
            nullptr, nullptr);
        manager_->GetLeaderboard(
            [](const COnlineResponse& answer) {
                const Json::Value& entries =
                    answer.response.isObject() ? answer.response["LeaderBordList"] : Json::Value();
                ::Log("[online] leaderboard (" + std::to_string(answer.opcode) + "): result " +
                      std::to_string(answer.result) + ", " + std::to_string(entries.size()) +
                      " entries");
            },
            nullptr, nullptr);
    }

    Nimbra_Ambrol* Configs() {
        std::shared_ptr<Nimbra> client = game_.GetOnlineClient();
        return client ? client->Configs() : nullptr;
    }
    // The client's completion carries the request type and its status; the
    // client's thread only hands them on to the start-up's flags.
    static NimbraArgumentCallback Completion(Result result) {
        return
            [result = std::move(result)](int32_t type, const std::string&, int32_t status, void*) {
                if (result)
                    result(type, status);
            };
    }

    static void OnPopupAnswer(int32_t result, void* user) {
        auto* self = static_cast<CGameServerSession*>(user);
        Answer answer = std::move(self->answer_);
        self->answer_ = nullptr;
        if (answer)
            answer(result);
    }

    // One question at a time: the popup's answer reaches the asker once.
    void Ask(const std::string& text, const std::vector<PopupButton>& buttons, Answer answer) {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            // Nobody can say yes: the question is declined (1), so the
            // asker goes on rather than waiting for ever.
            Log("[online] no popups to ask \"" + text + "\": declined");
            if (answer)
                answer(1);
            return;
        }
        answer_ = std::move(answer);
        popups->ShowSystemConfirm(text.c_str(), buttons, &CGameServerSession::OnPopupAnswer, this);
    }

    // A profile question with nobody to ask: the device's data stays and
    // the cloud uploads are held, as the keep-local answer does, so the
    // session goes on without replacing either copy.
    void KeepLocalUnasked(const std::string& question) {
        Log("[online] no popups to ask " + question +
            ": this device's game is kept and its cloud uploads held");
        if (manager_ != nullptr)
            manager_->KeepLocalUnasked();
    }

    CGame& game_;
    const bool offline_;
    DataCenterListing listing_;
    CServerOnlineManager* manager_ = nullptr;
    std::unique_ptr<COnlineFacade> facade_;
    std::unique_ptr<COnlineBootstrap> bootstrap_;
    Answer answer_;
    bool storeRequested_ = false;
    int32_t storePrompts_ = 0;
    int32_t loggedState_ = -1;
    int32_t loggedStep_ = -1;
    int32_t loggedBootstrap_ = -2;
    std::string loggedStatus_;
    bool socialPagesAsked_ = false;
    std::mutex friendsLock_;
    std::vector<std::string> friends_;
    int64_t friendsRefresh_ = 0;
};

std::unique_ptr<CGameServerSession> gSession;
bool gBootHandedOver = false;

void SendNotification(const char* name) {
    CApplication* app = CApplication::PeekInstance();
    kqf::EventManager* events = app != nullptr ? app->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    kqf::NotificationEvent note{};
    note.type = kqf::NOTIFICATION;
    std::snprintf(note.name, sizeof note.name, "%s", name);
    events->SendEvent(note);
}

void SendMacroNotifications() {
    if (!kqf::IsFunctionalTest())
        return;
    CServerOnlineManager* manager = GameServerOnlineManager();
    if (manager != nullptr && COnlineManager::GetInstance() != manager)
        manager = nullptr;
    const int32_t step = manager != nullptr ? manager->GetSessionStep() : 0;
    if (manager == nullptr || (step >= CServerOnlineManager::kProfileCheck &&
                               step <= CServerOnlineManager::kOnline))
        SendNotification(kSessionProfileNotification);
    CSaveManager* save = CSaveManager::GetInstance();
    const bool settled = IsGameServerProfileSettled() &&
                         (save == nullptr || !save->HasPendingServerDocument());
    if (settled)
        SendNotification(kSessionSettledNotification);
    if (gBootHandedOver)
        SendNotification(kBootHandoverNotification);
    if (gBootHandedOver && CMainMenu::PanelShown()) {
        const CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr || !popups->IsWaitingShown())
            SendNotification(kMenuClearNotification);
    }
    if (gBootHandedOver && settled)
        SendNotification(kBootSettledNotification);
    if (settled) {
        const int32_t notice = CLoadingScreen::NoticeUp();
        if (notice == 1)
            SendNotification(kBootAgeNoticeNotification);
        else if (notice == 2)
            SendNotification(kBootVersionNotesNotification);
    }
    // The cooldown is set anew once an upload went up, and is zero while
    // one is due.
    if (save != nullptr && !save->UploadInFlight() && save->UploadRetryMs() == 0 &&
        save->UploadCooldownMs() > 0 && !save->HasPendingServerDocument())
        SendNotification(kSaveIdleNotification);
    if (save != nullptr && save->UploadInFlight() && save->UploadRetryMs() == 0)
        SendNotification(kSaveUploadingNotification);
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (popups != nullptr && popups->IsConfirmBoxShown() && !popups->IsWaitingShown())
        SendNotification(kConfirmBoxNotification);
    if (popups != nullptr && popups->IsSystemConfirmShown())
        SendNotification(kQuestionNotification);
    if (popups != nullptr && popups->IsSaveConflictShown() && !popups->IsWaitingShown())
        SendNotification(kSaveConflictNotification);
    const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top->IsType(GS_Social::kScreenType)) {
        const GS_Social& social = *static_cast<const GS_Social*>(top);
        const bool covered =
            popups != nullptr && (popups->IsConfirmBoxShown() || popups->IsWaitingShown());
        if (social.GiftPresenting() && !covered)
            SendNotification(kSocialGiftNotification);
        if (social.ClaimsAnswered() > 0 && !covered)
            SendNotification(kSocialClaimedNotification);
        if (!social.ListsBusy() && !social.GiftPresenting() && !covered)
            SendNotification(kSocialIdleNotification);
    }
}

}  // namespace

void SetServerSessionRun(bool on) {
    gServerSessionRun = on;
}

bool IsServerSessionRun() {
    return gServerSessionRun;
}

bool CreateGameServerSession(CGame& game) {
    if (!gServerSessionRun || gSession)
        return false;
    gSession = std::make_unique<CGameServerSession>(game, false);
    gSession->Create();
    return true;
}

void CreateOfflineGameSession(CGame& game) {
    if (gSession)
        return;
    gSession = std::make_unique<CGameServerSession>(game, true);
    gSession->Create();
}

void UpdateGameServerSession(int32_t deltaMs) {
    if (gSession)
        gSession->Update(deltaMs);
    SendMacroNotifications();
}

void SendTestNotification(const char* name) {
    if (kqf::IsFunctionalTest())
        SendNotification(name);
}

void SetBootHandedOver(bool handedOver) {
    gBootHandedOver = handedOver;
}

bool IsGameServerSessionOnline() {
    return gSession && gSession->IsOnline();
}

bool IsGameServerProfileSettled() {
    CServerOnlineManager* manager =
        gSession && !gSession->IsOffline() ? gSession->Manager() : nullptr;
    return manager == nullptr || COnlineManager::GetInstance() != manager ||
           manager->GetSessionStep() == CServerOnlineManager::kOnline;
}

void DestroyGameServerSession() {
    if (gSession)
        gSession->Destroy();
}

void FreeGameServerSession() {
    gSession.reset();
}

CServerOnlineManager* GameServerOnlineManager() {
    return gSession && !gSession->IsOffline() ? gSession->Manager() : nullptr;
}

bool GameFriendCacheEmpty() {
    return !gSession || gSession->FriendsEmpty();
}
