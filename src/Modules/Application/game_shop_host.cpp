#include "game_shop_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraVardo.h"
#include "application.h"
#include "data_center.h"
#include "economy.h"
#include "game.h"
#include "game_online_session.h"
#include "game_save_sections.h"
#include "worlds/game_shop_world.h"
#include "game_state.h"
#include "game_trace.h"
#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "kqf/console.h"
#include "later_services.h"
#include "online_settings.h"
#include "online_store_menu.h"
#include "platform/settings.h"
#include "save_game.h"
#include "server_online_manager.h"
#include "shop_host.h"
#include "shop_menu.h"
#include "skill_tree_menu.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// The store's data files are a few kilobytes; anything past this is not one.
constexpr int64_t kMaxStoreDataFile = int64_t{4} << 20;

// The store run (--store): the store is on the services and the App Store
// stand-in, and its login follows the server session.
bool gStoreRun = false;
// The game's store login in the store run: 0 idle (waiting for the session
// to be online), 1 running, 5 finished, -1 failed.
int32_t gStoreLogin = 0;
// A coin store asked for the catalogue in the store run: it is shown the
// packs once it is the top screen and the store is ready.
bool gCoinOfferPending = false;

CSaveJsonSection* StoreSaveJson() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON)) : nullptr;
}

// The coin-purchase service's price of a free item.
constexpr int32_t kFreePrice = -201404;

Json::Value ObjectOrEmpty(const Json::Value& value) {
    return value.isObject() ? value : Json::Value(Json::objectValue);
}

// A held count kept to 32 bits, never below 0.
Json::Value HeldCount(int64_t count) {
    return static_cast<Json::Int>(count < 0 ? 0 : std::min<int64_t>(count, INT32_MAX));
}

// The player's answer to a store message, run once when the box closes.
std::function<void()> gConfirmClosed;

void OnStoreConfirmClosed(int32_t, void*) {
    std::function<void()> closed = std::move(gConfirmClosed);
    gConfirmClosed = nullptr;
    if (closed) {
        closed();
    }
}

class CGameShopHost final : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        out.clear();
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        const vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(name.c_str()) : nullptr;
        if (!file) {
            return false;
        }
        const int64_t size = static_cast<int64_t>(file->getSize());
        if (size < 0 || size > kMaxStoreDataFile) {
            kqf::Console::Println("[store] %s is %lld bytes: not read", name.c_str(),
                                  static_cast<long long>(size));
            return false;
        }
        out.assign(static_cast<size_t>(size), '\0');
        if (size > 0 &&
            file->read(out.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
            kqf::Console::Println("[store] %s could not be read whole", name.c_str());
            out.clear();
            return false;
        }
        return true;
    }
    bool IsTablet() override { return IsTabletIdiom(); }
    std::string GetBundleId() override { return platform::InfoString("CFBundleIdentifier"); }
    std::string GetClientId() override { return OnlineClientId(); }
    std::string GetSelectedDataCenter() override { return ::GetSelectedDataCenter(); }
    std::string GetDocumentsPath() override { return GetDocumentsPathFor(); }
    // Outside the store run no store server exists: the store is never
    // reachable, so its refresh skips the access token and takes the
    // bundled catalogue.
    bool IsInternetReachable() override { return gStoreRun; }
    int64_t GetGameMilliseconds() override {
        const CGame* game = CGame::GetInstance();
        return game != nullptr ? game->NowMs() - game->createdAt : 0;
    }
    int64_t GetCurrentTime() override { return static_cast<int64_t>(std::time(nullptr)); }
    int64_t GetServerTime() override {
        const CGame* game = CGame::GetInstance();
        return game != nullptr ? game->GetServerTime() : 0;
    }

    // Outside the store run the store login has nothing to sign in to:
    // finished, local catalogue.
    int32_t GetStoreLoginState() override { return gStoreRun ? gStoreLogin : 5; }
    bool IsStoreLoginLocalMode() override { return !gStoreRun; }
    void RequestStoreRelogin() override {
        if (gStoreRun && gStoreLogin == 5) {
            gStoreLogin = 0;
        }
    }

    bool IsOnlineClientInitialized() override { return gStoreRun && Nimbra::IsInitialized(); }
    // The token comes from the services fake on the loopback: asked for on
    // the frame, so the answer never crosses a thread.
    void AuthorizeExclusive(const std::string& scope, int32_t accountType, int32_t requestCode,
                            std::string* token, std::function<void(int32_t, bool)> done) override {
        const std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        const int32_t status = client != nullptr && token != nullptr
                                   ? client->Vardo().AuthorizeExclusive(token, scope, accountType,
                                                                        false, nullptr, nullptr)
                                   : -1;
        if (status != 0) {
            kqf::Console::Println("[store] the store's access token was refused (%d)", status);
        }
        if (done) {
            done(requestCode, status == 0);
        }
    }

    int32_t GetCurrentScreenType() override {
        const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        if (top == nullptr) {
            return -1;
        }
        for (int32_t type = kStateLoadingScreen; type <= kStateBirthDateEntry; ++type) {
            if (top->IsType(type)) {
                return type;
            }
        }
        return -1;
    }
    bool IsTutorialAtStep(int32_t step) override { return ShopTutorialAtStep(step); }
    void SetTutorialPurchaseResult(int32_t result) override {
        SetShopTutorialPurchaseResult(result);
    }
    void NotifyScreen(const char* operation) override {
        GameTrace("CIAPManager.NotifyScreen(%s)", operation != nullptr ? operation : "");
        // The coin store opened before the catalogue came shows it now; the
        // shop and the skill tree fill their lists from the catalogue or the
        // purchase that came.
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        const std::string what = operation != nullptr ? operation : "";
        if (top == nullptr) {
            return;
        }
        if (what == "store.refresh" && top->IsType(COnlineStoreMenu::kScreenType)) {
            static_cast<COnlineStoreMenu*>(top)->ShowCoinOffer();
        } else if ((what == "shop.storeRefresh" || what == "shop.refresh" ||
                    what == "shop.purchaseRefresh") &&
                   top->IsType(CShopMenu::kScreenType)) {
            static_cast<CShopMenu*>(top)->OnStoreRefreshed();
        } else if (what == "skills.refresh" && top->IsType(CSkillTreeMenu::kScreenType)) {
            static_cast<CSkillTreeMenu*>(top)->OnStoreRefreshed();
        }
    }
    void ShowWaiting(int32_t reason) override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowWaiting(reason);
        }
    }
    void HideWaiting(int32_t reason) override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->HideWaiting(reason);
        }
    }
    bool IsWaitingShown() override {
        const CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsWaitingShown();
    }
    bool IsSystemConfirmShown() override {
        const CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsSystemConfirmShown();
    }
    void ShowConfirmBox(const std::string& text, std::function<void()> onClosed) override {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            return;
        }
        gConfirmClosed = std::move(onClosed);
        popups->ShowConfirmBox(text.c_str(), CSystemPopupManager::ButtonsOk, &OnStoreConfirmClosed,
                               nullptr);
    }
    std::string GetText(const char* section, const std::string& id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetString(section, id.c_str()) : nullptr;
        return text != nullptr && *text != '\0' ? std::string(text) : id;
    }

    Json::Value GetSaveValue(const std::string& key) override {
        CSaveJsonSection* json = StoreSaveJson();
        return json != nullptr ? json->GetValue(key.c_str()) : Json::Value();
    }
    void SetSaveValue(const std::string& key, const Json::Value& value) override {
        if (CSaveJsonSection* json = StoreSaveJson()) {
            json->SetValue(key.c_str(), value);
        }
    }
    // A credit and the transaction key that proves it reach the file before
    // the store is told to close the transaction: the next tick's write
    // could come after a crash that the App Store survives.
    void SaveSection() override {
        CSaveManager* save = CSaveManager::GetInstance();
        CSaveJsonSection* json = StoreSaveJson();
        if (json == nullptr) {
            return;
        }
        json->Save();
        if (save->AllLoaded() && !save->ResetInProgress() && !save->ResetRequested()) {
            json->WriteDocument();
        }
    }
    void ResetUploadCooldown(bool keep) override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->ResetUploadCooldown(keep);
        }
    }

    // The server's profile replaces the save on the save's next tick after
    // the session's check: until both are over a credit could be lost.
    bool IsSaveSettled() override {
        const CSaveManager* save = CSaveManager::GetInstance();
        if (save != nullptr && save->HasPendingServerDocument()) {
            return false;
        }
        return IsGameServerProfileSettled();
    }
    bool StoreCreditJournal(const Json::Value& credits) override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->StoreCreditJournal(credits);
    }
    Json::Value CreditJournal() override {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr ? save->CreditJournal() : Json::Value(Json::arrayValue);
    }
    std::string AccountName() override {
        CServerOnlineManager* manager = GameServerOnlineManager();
        return manager != nullptr ? manager->GetCurrentCredential() : std::string();
    }

    void SetCurrency(int32_t balance) override {
        if (CEconomy* economy = CEconomy::GetInstance()) {
            economy->SetCoins(balance);
        }
    }
    void AddTrophyProgress(int32_t trophy, int32_t amount) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, amount, true);
        }
    }
    void SetTrophyProgress(int32_t trophy, int32_t value) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, value, false);
        }
    }

    // The offline offers are the bundle's offline catalogue, imported again
    // into the manager's items at each refresh.
    void RestartOfflineOffers() override { RestartGameCatalogueImport(); }
    bool AreOfflineOffersBuilt() override { return IsGameCatalogueImportDone(); }
    bool IsOfflineSaleActive(int32_t row) override { return row == 0 && HasActiveOfflineSale(); }
    std::string GetOfflineEndDate(int32_t row) override {
        return row == 0 ? GameCatalogueSaleEndDate() : std::string();
    }

    // The coin-purchase service is the game's own until a store server
    // exists: the coins leave the save's "_inventory" and the goods enter
    // its "_go" in one write, and the answer comes at once.
    void BuyGoods(const std::vector<std::pair<std::string, int32_t>>& goods, int32_t price,
                  std::function<void(int32_t, const Json::Value&)> done) override {
        if (!done) {
            return;
        }
        CSaveJsonSection* json = StoreSaveJson();
        bool known = false;
        for (const auto& entry : goods) {
            known = known || !entry.first.empty();
        }
        // Without a save, or with no goods key the save could count them
        // under, nothing is sold (and nothing is paid).
        if (json == nullptr || !known) {
            done(-1, Json::Value());
            return;
        }
        Json::Value inventory = ObjectOrEmpty(json->GetValue("_inventory"));
        const Json::Value& held = inventory["coins"];
        const int64_t balance = held.isInt() ? held.asInt() : 0;
        const int64_t cost = price == kFreePrice ? 0 : price;
        if (cost < 0 || cost > balance) {
            Json::Value answer(Json::objectValue);
            answer["cash"] = static_cast<Json::Int>(balance);
            done(-20003, answer);
            return;
        }
        Json::Value go = ObjectOrEmpty(json->GetValue("_go"));
        for (const auto& [key, amount] : goods) {
            if (key.empty()) {
                continue;
            }
            const Json::Value& had = go[key];
            go[key] = HeldCount(static_cast<int64_t>(had.isInt() ? had.asInt() : 0) + amount);
        }
        inventory["coins"] = static_cast<Json::Int>(balance - cost);
        json->SetValue("_inventory", inventory);
        json->SetValue("_go", go);
        json->Save();
        Json::Value answer(Json::objectValue);
        answer["goods"] = go;
        answer["cash"] = static_cast<Json::Int>(balance - cost);
        done(0, answer);
    }

    void Log(const std::string& line) override { kqf::Console::Println("%s", line.c_str()); }
    void Detail(const std::string& line) override { kqf::Console::Detail("%s", line.c_str()); }
};

CGameShopHost gShopHost;
bool gStoreTabsPrinted = false;

const char* const kTabNames[] = {"items", "boosters", "suits", "coins", "skills", "package"};

}  // namespace

IShopHost& GameShopHost() {
    return gShopHost;
}

void SetGameStoreRun(bool on) {
    gStoreRun = on;
    gStoreLogin = 0;
    gCoinOfferPending = false;
}

void RequestGameCoinOffer() {
    gCoinOfferPending = true;
}

bool IsGameStoreRun() {
    return gStoreRun;
}

void CreateGameStore() {
    if (CIAPManager::GetInstance() != nullptr) {
        return;
    }
    GameTrace("CIAPManager.Create");
    // In the store run the store reaches the services through the game's
    // online client, which the game makes before the store's start-up: a
    // manager asked for before it (the application delegate's at launch)
    // waits for that start-up. The store is held here until the manager
    // holds it too.
    if (gStoreRun && Nimbra::GetInstance().expired()) {
        return;
    }
    std::shared_ptr<iap::Store> store;
    if (gStoreRun && !iap::Store::GetInstance()) {
        store = iap::Store::CreateSingleInstance(Nimbra::GetInstance());
    }
    new CIAPManager(gShopHost);
}

void StartGameStore() {
    gStoreTabsPrinted = false;
    CreateGameStore();
    CIAPManager* store = CIAPManager::GetInstance();
    GameTrace("CIAPManager.LoadCatalogue");
    store->LoadCatalogueFiles();
    // In the store run the store login starts the refresh once the session
    // is online.
    if (gStoreRun) {
        return;
    }
    // What the store login does when it finishes.
    store->OpenStore(true, false, true);
}

namespace {

// The store login of the store run: once the server session is online the
// store gets the account's credential and a token, its catalogue refresh
// starts ("get_product_list") and the manager's refresh follows it.
void RunStoreLogin(CIAPManager& manager) {
    if (gStoreLogin != 0 || !IsGameServerSessionOnline()) {
        return;
    }
    const std::shared_ptr<iap::Store> store = iap::Store::GetInstance();
    const std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!store || !store->IsInitialized() || client == nullptr) {
        return;
    }
    gStoreLogin = 1;
    // The configuration's "iap" part reaches the store ("confirm_products")
    // through the client's refresh hook.
    store->RegisterConfigCallback();
    std::string credential;
    client->GetCredentialDetails(20, 2, &credential);
    store->UpdateSettings("federation_credential", credential);
    store->UpdateSettings("anonymous_credential", credential);
    store->UpdateSettings("federation_dc", ::GetSelectedDataCenter());
    std::string token;
    if (client->Vardo().AuthorizeExclusive(&token, "config storage", 20, false, nullptr, nullptr) !=
            0 ||
        token.empty() || store->UpdateSettings("access_token", token) != 0) {
        kqf::Console::Println("[store] store login failed: no access token");
        gStoreLogin = -1;
        return;
    }
    const int32_t refresh = store->RefreshCRMStore();
    kqf::Console::Println("[store] store login finished; catalogue refresh started (%d)", refresh);
    gStoreLogin = 5;
    manager.StartStore(true);
}

}  // namespace

std::string DescribeGameStoreTabs() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return std::string();
    }
    std::string out;
    for (int32_t tab = 0; tab < static_cast<int32_t>(std::size(kTabNames)); ++tab) {
        out += "[store] tab " + std::to_string(tab) + " (" + kTabNames[tab] + "):";
        for (const ShopItem* item : store->ListTabItems(tab)) {
            out += " " + item->baseName + "(" + std::to_string(item->priority) + ")";
        }
        out += "\n";
    }
    const CEconomy* economy = CEconomy::GetInstance();
    out += "[store] coins: " + std::to_string(economy != nullptr ? economy->GetCoins() : 0) + "\n";
    return out;
}

void UpdateGameStore() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return;
    }
    GameTrace("CIAPManager.Update");
    if (gStoreRun) {
        RunStoreLogin(*store);
    }
    store->Update();
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (gCoinOfferPending && store->IsStoreReady() && top != nullptr &&
        top->IsType(COnlineStoreMenu::kScreenType)) {
        gCoinOfferPending = false;
        static_cast<COnlineStoreMenu*>(top)->ShowCoinOffer();
    }
    // A macro waits for the catalogue ("wait 96 store.ready") before it
    // opens the coin store: the refresh comes on the servers' clock.
    if (store->IsStoreReady())
        SendTestNotification(kStoreReadyNotification);
    if (!gStoreTabsPrinted && store->IsStoreReady()) {
        gStoreTabsPrinted = true;
        const std::string tabs = DescribeGameStoreTabs();
        size_t at = 0;
        while (at < tabs.size()) {
            const size_t end = tabs.find('\n', at);
            kqf::Console::Println("%s", tabs.substr(at, end - at).c_str());
            at = end == std::string::npos ? tabs.size() : end + 1;
        }
    }
}
