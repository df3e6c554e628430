// The store manager run as the game runs it, over a scripted store: the shop
// built from the demo's four data files in local-catalogue mode, an App
// Store purchase of 500 coins, the same transaction delivered again after a
// restart (not credited twice), a skill bought with coins and a gift. The
// save game's key/value section is kept in a file written atomically and
// printed before and after each step; the trace is compared with a golden
// text.
//   store_probe STORE_DIR --golden FILE | --write-golden FILE
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "../tests/scripted_store.h"
#include "iap_manager.h"
#include "shop_categories.h"

namespace {

// Everything the run reports is gathered here, and main takes it as one string, so the order of
// Print calls is itself part of what the golden text checks.
std::string gTrace;

void Print(const std::string& line) {
    gTrace += line;
    gTrace += '\n';
}

// Binary mode keeps the bytes unchanged, which matters for the exact comparison in main. On
// failure out is left untouched, so the caller's earlier value survives.
bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The game's side as far as the store needs it: the data files, a device
// without connection in local-catalogue mode on the shop screen, the save
// game's section in a file, and every message a player would see.
class ProbeHost : public IShopHost {
public:
    ProbeHost(std::string storeDir, std::string savePath)
        : m_StoreDir(std::move(storeDir)), m_SavePath(std::move(savePath)) {}

    // A file that cannot be opened goes into the trace as well as into the flag. main searches the
    // trace for this wording, so the two texts must change together.
    bool ReadFile(const std::string& name, std::string& out) override {
        if (ReadWhole(m_StoreDir + "/" + name, out))
            return true;
        Print("Cannot open file " + name);
        missing = true;
        return false;
    }
    bool IsInternetReachable() override { return online; }
    bool IsStoreLoginLocalMode() override { return true; }
    int32_t GetStoreLoginState() override { return 5; }
    int32_t GetCurrentScreenType() override { return 6; }
    // The callback is dropped, so whatever the manager hangs on the closing of the popup does not
    // run in this probe.
    void ShowConfirmBox(const std::string& text, std::function<void()> onClosed) override {
        (void)onClosed;
        Print("  popup: " + text);
    }
    void ShowSystemConfirm(const std::string& text) override { Print("  confirm: " + text); }
    std::string GetText(const char* section, const std::string& id) override {
        (void)section;
        static const std::map<std::string, std::string> texts = {
            {"UI_pop_purchase_succeed", "Purchase succeeded."},
            {"UI_MailBox_Gift_Tips", "You received%sas a gift."},
            {"ITEM_Nano_Title", "Nano structure"},
        };
        auto found = texts.find(id);
        // An unknown id comes back as itself, so a text the table lacks shows up in the trace by
        // its id.
        return found != texts.end() ? found->second : id;
    }
    bool FindItemTitle(const std::string& name, std::string& titleId) override {
        if (name != "Nano_Structure")
            return false;
        titleId = "ITEM_Nano_Title";
        return true;
    }
    void SetCurrency(int32_t balance) override { Print("  balance: " + std::to_string(balance)); }
    // The set iterates in sorted order, so the printed list does not depend on the order in which
    // skills were bought.
    void ApplyPurchasedSkills(const std::set<std::string>& skills, int32_t balance,
                              const ShopItem& item) override {
        std::string owned;
        for (const std::string& skill : skills)
            owned += " " + skill;
        Print("  skills owned:" + owned + " (" + item.baseName + " bought, " +
              std::to_string(balance) + " coins left)");
        HideWaiting(9);
    }
    void Log(const std::string& line) override { Print("  log: " + line); }

    Json::Value GetSaveValue(const std::string& key) override {
        return shopjson::Member(m_Save, key);
    }
    // Only the copy in memory changes here. A value reaches the next Session only if SaveSection
    // runs afterwards, because LoadSave replaces m_Save with the file's content.
    void SetSaveValue(const std::string& key, const Json::Value& value) override {
        m_Save[key] = value;
    }
    void SaveSection() override {
        // The temporary file sits beside the real one, so the rename stays within one file system
        // and replaces the old save in a single step.
        const std::string temp = m_SavePath + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << shopjson::Compact(m_Save);
            if (!out) {
                Print("the save cannot be written");
                // Leaving before the rename keeps the previous save in place.
                return;
            }
        }
        // The inner block has ended by now, so the stream is flushed and closed. Renaming while it
        // was still open could expose a file without its buffered text.
        std::rename(temp.c_str(), m_SavePath.c_str());
    }
    // A save that is absent or is not a JSON object becomes an empty object, since SetSaveValue
    // and PrintSave work on named members.
    void LoadSave() {
        std::string text;
        m_Save = ReadWhole(m_SavePath, text) ? shopjson::Parse(text) : Json::Value();
        if (!m_Save.isObject())
            m_Save = Json::Value(Json::objectValue);
    }
    // One line per key of the section, in key order.
    void PrintSave() {
        Print("  save:");
        for (const std::string& key : m_Save.getMemberNames())
            Print("    " + key + " = " + shopjson::Compact(m_Save[key]));
    }
    // The seed has to be written out at once: each Session begins with LoadSave, which would
    // discard a value held only in memory.
    void StartSave(const Json::Value& save) {
        m_Save = save;
        SaveSection();
    }

    bool missing = false;
    // The refresh runs offline; the purchases need a connection.
    bool online = false;

private:
    std::string m_StoreDir;
    std::string m_SavePath;
    Json::Value m_Save{Json::objectValue};
};

// One start of the game: a store, a manager and the local refresh.
struct Session {
    // The order matters: the save is read and the scripted store installed before the manager is
    // built, and the global categories are emptied so that nothing from an earlier session
    // remains.
    explicit Session(ProbeHost& host) {
        host.LoadSave();
        store = std::make_shared<ScriptedStore>();
        iap::Store::SetInstanceForTest(store);
        g_ShopCategories.clear();
        manager = std::make_unique<CIAPManager>(host);
        manager->LoadCatalogueFiles();
        // The store's own catalogue is the local one: an App Store purchase
        // finds its entry there.
        manager->StartStore(true);
        // The refresh advances one step per Update. The limit of 20 frames ends the loop even if
        // state 7 is not reached, and the state printed by Run then shows it.
        for (int32_t frame = 0; frame < 20 && manager->GetState() != 7; ++frame)
            manager->Update();
        std::string text;
        host.ReadFile("IapLocalData.json", text);
        store->catalogue = text;
    }
    ~Session() {
        // The manager is destroyed explicitly because members are otherwise destroyed only after
        // this body, when the store instance would already be released and the categories cleared.
        manager.reset();
        iap::Store::ReleaseInstance();
        g_ShopCategories.clear();
    }
    std::shared_ptr<ScriptedStore> store;
    std::unique_ptr<CIAPManager> manager;
};

std::string Run(const std::string& storeDir, const std::string& savePath) {
    ProbeHost host(storeDir, savePath);
    host.StartSave(shopjson::Parse(
        R"({"_inventory":{"coins":250,"Suit_Stealth":0},"_go":{"3":1},"_sk":{"100":1}})"));
    // Declared outside both blocks so that the second session can deliver exactly the string the
    // first one queued, with the same transaction ids.
    std::string record;
    {
        Session session(host);
        CIAPManager& shop = *session.manager;
        Print("== the shop, state " + std::to_string(shop.GetState()));
        for (int32_t tab = 0; tab < 6; ++tab) {
            std::string line = "  tab " + std::to_string(tab) + ":";
            for (const ShopItem* item : shop.ListTabItems(tab))
                line += " " + item->baseName + "(" + std::to_string(item->priority) + ")";
            Print(line);
        }
        Print("  coins: " +
              std::to_string(shopjson::ToInt(host.GetSaveValue("_inventory")["coins"])));
        host.PrintSave();

        Print("== App Store purchase of 500 coins");
        // Switched on only after the Session constructor has finished its refresh, and switched
        // off again before the next Session is built.
        host.online = true;
        Print("  buy: " + std::to_string(shop.BuyItem("Coins_500")) + ", waiting for " +
              shop.GetPendingContentId());
        // The finished transaction is built from boughtItems[0], so there must be a request to
        // read. Returning early gives a shortened trace.
        if (session.store->boughtItems.size() != 1) {
            Print("the store was not asked to sell");
            return gTrace;
        }
        Json::Value finished(Json::objectValue);
        finished["transaction_state"] = 1;
        finished["payment_state"] = 0;
        finished["error"] = 0;
        finished["process_count"] = 1;
        finished["timestamp"] = "0";
        finished["transaction_id"] = "probe-1";
        finished["transaction_identifier"] = "1000000001";
        // The bought item is parsed first so that it is nested as JSON inside the transaction, not
        // as a quoted string.
        finished["item"] = shopjson::Parse(session.store->boughtItems[0]);
        record = shopjson::Compact(finished);
        session.store->queue.push_back(record);
        shop.Update();
        Print("  store calls: " + std::to_string(session.store->completed.size()) + " completed");
        host.PrintSave();
    }
    {
        Print("== restart: the billing layer delivers the same purchase again");
        host.online = false;
        // The first session's block has closed, so its manager is gone and this one knows only
        // what was saved to the file.
        Session session(host);
        host.online = true;
        session.store->queue.push_back(record);
        session.manager->Update();
        Print("  store calls: " + std::to_string(session.store->completed.size()) + " completed");
        host.PrintSave();

        Print("== the skill Dash for 300 coins");
        // This entry is made by hand and not read from the data files. Its price also tests the
        // credit: the seed of 250 coins cannot pay 300, while one credit of 500 gives 750 before
        // and 450 after. A second credit would leave 950.
        ShopItem dash;
        dash.baseName = "Skill_Dash";
        dash.entryId = "Skill_Dash_1";
        dash.category = 4;
        dash.paymentKind = 1;
        dash.coinPrice = 300;
        session.manager->AddShopItem("Skill_Dash", dash);
        session.manager->BuyItem("Skill_Dash");
        host.PrintSave();

        Print("== a gift of 3 Nano_Structure");
        const ShopItem* nano = session.manager->FindShopItem("Nano_Structure");
        if (nano == nullptr) {
            Print("the catalogue has no Nano_Structure");
            return gTrace;
        }
        CIAPManager& shop = *session.manager;
        shop.GrantInventoryItem(
            *nano, 3,
            [&shop](int32_t code, const Json::Value& document, void* context) {
                shop.OnGiftDelivered(code, document,
                                     static_cast<CIAPManager::GiftContext*>(context));
            },
            new CIAPManager::GiftContext{*nano, 3});
        host.PrintSave();
    }
    if (host.missing)
        Print("a data file is missing");
    return gTrace;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 ||
        (std::strcmp(argv[2], "--golden") != 0 && std::strcmp(argv[2], "--write-golden") != 0)) {
        std::fprintf(stderr, "usage: %s STORE_DIR --golden FILE | --write-golden FILE\n", argv[0]);
        return 2;
    }
    const char* temp = std::getenv("TMPDIR");
    // The process id keeps simultaneous runs from sharing a save file. An empty TMPDIR counts as
    // unset, since it would otherwise place the file in the root directory.
    const std::string savePath = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                                 "/store_probe_" + std::to_string(getpid()) + ".json";
    const std::string trace = Run(argv[1], savePath);
    std::remove(savePath.c_str());
    std::fputs(trace.c_str(), stdout);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "--write-golden") == 0) {
        std::ofstream(argv[3], std::ios::binary) << trace;
        return 0;
    }
    std::string golden;
    if (!ReadWhole(argv[3], golden) || golden != trace) {
        std::fprintf(stderr, "the trace differs from %s\n", argv[3]);
        return 1;
    }
    // A golden text recorded while a data file was missing would match a run with the same gap, so
    // a match alone is not enough for exit code 0.
    return trace.find("Cannot open file") == std::string::npos ? 0 : 1;
}
