// The shop tests' host: a save section kept in memory (and, for the crash
// tests, in a file written atomically), scripted device and login facts,
// and every call the manager makes recorded as one line.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "iap_manager.h"
#include "kqwebtools/scrambled_data.h"
#include "scripted_store.h"
#include "shop_categories.h"
#include "shop_host.h"

// Facts are plain public fields that a test may change between calls, and callbacks are stored
// rather than run, so the test decides when an answer arrives. Tests reset everything by assigning
// a fresh RecordingHost; the manager's reference stays valid because the object itself is the
// same. Keep the class assignable.
class RecordingHost : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        auto found = files.find(name);
        if (found == files.end()) {
            // Clearing on a miss keeps a caller that reuses one string from seeing the previous
            // file's text.
            out.clear();
            return false;
        }
        out = found->second;
        return true;
    }
    bool IsTablet() override { return tablet; }
    std::string GetBundleId() override { return "com.veld2.game"; }
    std::string GetClientId() override { return clientId; }
    std::string GetSelectedDataCenter() override { return "mdc"; }
    std::string GetDocumentsPath() override { return "/docs"; }
    bool IsInternetReachable() override { return online; }
    // Time stands still until a test moves clockMs, so timeouts can be tested to the exact
    // millisecond.
    int64_t GetGameMilliseconds() override { return clockMs; }
    int64_t GetCurrentTime() override { return 1700000000; }
    int64_t GetServerTime() override { return serverTime; }
    int32_t GetStoreLoginState() override { return loginState; }
    bool IsStoreLoginLocalMode() override { return localMode; }
    void RequestStoreRelogin() override { Record("relogin"); }
    bool IsOnlineClientInitialized() override { return clientReady; }
    // Records the request, for example "authorize config storage 20 2503", and leaves it pending
    // until AnswerToken. A newer request overwrites the stored pointer and callback, so a test
    // that wants to answer the older one late must copy them first.
    void AuthorizeExclusive(const std::string& scope, int32_t accountType, int32_t requestCode,
                            std::string* token, std::function<void(int32_t, bool)> done) override {
        Record("authorize " + scope + " " + std::to_string(accountType) + " " +
               std::to_string(requestCode));
        tokenOut = token;
        tokenCode = requestCode;
        tokenDone = std::move(done);
    }
    // Answers the pending token request.
    void AnswerToken(const std::string& token, bool ok) {
        // The text is written before the callback runs, so the callback can already read it. The
        // pending request is not cleared afterwards, and the pointer must still be valid whenever
        // the answer is given, even after the manager has gone.
        if (tokenOut != nullptr)
            *tokenOut = token;
        if (tokenDone)
            tokenDone(tokenCode, ok);
    }
    int32_t GetCurrentScreenType() override { return screen; }
    void NotifyScreen(const char* operation) override {
        Record(std::string("screen ") + operation);
    }
    void ShowCoinBalance(int32_t balance) override { Record("balance " + std::to_string(balance)); }
    bool IsTutorialAtStep(int32_t step) override { return tutorialStep == step; }
    void SetTutorialPurchaseResult(int32_t result) override {
        Record("tutorial " + std::to_string(result));
    }
    // Reasons are bit positions and must lie in 0 to 31. Showing 2 and 3 gives 4 | 8 = 12, and
    // hiding 2 leaves 8. Showing a reason twice still takes one hide to clear it.
    void ShowWaiting(int32_t reason) override { waiting |= 1u << reason; }
    void HideWaiting(int32_t reason) override { waiting &= ~(1u << reason); }
    bool IsWaitingShown() override { return waiting != 0; }
    bool IsSystemConfirmShown() override { return false; }
    void ShowConfirmBox(const std::string& text, std::function<void()> onClosed) override {
        // The suffix lets a test tell a box with a close handler from one without. It has to be
        // worked out before the handler is moved away on the next line.
        Record("popup " + text + (onClosed ? " (callback)" : ""));
        lastClosed = std::move(onClosed);
    }
    // The brackets keep an empty text visible in the recorded line.
    void ShowSystemConfirm(const std::string& text) override { Record("confirm [" + text + "]"); }
    std::string GetText(const char* section, const std::string& id) override {
        auto found = texts.find(id);
        (void)section;
        // An id without a scripted text comes back as itself, so popups can be compared by id, as
        // in "popup UI_No_Internet".
        return found != texts.end() ? found->second : id;
    }
    Json::Value GetSaveValue(const std::string& key) override {
        auto found = save.find(key);
        // A missing key reads as a null value and is not added to the save.
        return found != save.end() ? found->second : Json::Value();
    }
    void SetSaveValue(const std::string& key, const Json::Value& value) override {
        // Counted before the write, so a crash at this step leaves the old value in place. The
        // write itself reaches memory only; the file changes in SaveSection.
        Step("set " + key);
        save[key] = value;
    }
    void SaveSection() override {
        // Stopping here leaves the previous save file, and values set since then are lost with the
        // process.
        Step("save");
        ++saves;
        if (!savePath.empty())
            WriteSaveFile();
    }
    void ResetUploadCooldown(bool keep) override {
        Record(std::string("cooldown ") + (keep ? "keep" : "restart"));
    }
    bool IsSaveSettled() override { return settled; }
    // Unlike save values, the journal goes to its file at once, without waiting for SaveSection. A
    // crash at its step happens before either the memory copy or the file changes.
    bool StoreCreditJournal(const Json::Value& credits) override {
        Step("journal");
        journal = credits;
        if (!journalPath.empty())
            WriteJsonFile(journalPath, journal);
        return true;
    }
    Json::Value CreditJournal() override { return journal; }
    std::string AccountName() override { return account; }
    void SetCurrency(int32_t balance) override {
        currency = balance;
        Record("currency " + std::to_string(balance));
    }
    // An unseen trophy starts from 0, so the first addition stores the amount itself.
    void AddTrophyProgress(int32_t trophy, int32_t amount) override { trophies[trophy] += amount; }
    void SetTrophyProgress(int32_t trophy, int32_t value) override { trophies[trophy] = value; }
    void SetBoosterRecommended(int32_t kind) override { Record("booster " + std::to_string(kind)); }
    void NotifyRevivePurchase(const char* event) override { Record(event); }
    void SetWelcomeScreenPAU(bool paying) override { payingUser = paying; }
    void UpdateCollectionsFromGoods(const Json::Value& goods) override {
        (void)goods;
        Record("collections");
    }
    // A miss leaves titleId untouched, whereas ReadFile clears its output.
    bool FindItemTitle(const std::string& name, std::string& titleId) override {
        auto found = titles.find(name);
        if (found == titles.end())
            return false;
        titleId = found->second;
        return true;
    }
    void RestartOfflineOffers() override { Record("offers restart"); }
    bool AreOfflineOffersBuilt() override { return offersBuilt; }
    // A row is on sale when it has an entry in the map, even if its end date is empty.
    bool IsOfflineSaleActive(int32_t row) override { return offlineSale.count(row) > 0; }
    std::string GetOfflineEndDate(int32_t row) override {
        auto found = offlineSale.find(row);
        return found != offlineSale.end() ? found->second : std::string();
    }
    // Two of "Battery" at a price of 30 are recorded as "buygoods 30 Batteryx2". The purchase
    // stays open until the test calls goodsDone.
    void BuyGoods(const std::vector<std::pair<std::string, int32_t>>& goods, int32_t price,
                  std::function<void(int32_t, const Json::Value&)> done) override {
        std::string line = "buygoods " + std::to_string(price);
        for (const auto& [key, count] : goods)
            line += " " + key + "x" + std::to_string(count);
        Record(line);
        goodsDone = std::move(done);
    }
    void TrackPurchase(const std::string& item, int32_t quantity, const char* store) override {
        Record("track " + item + " " + std::to_string(quantity) + " " + store);
    }
    void TrackResourceEmpty(const char* resource) override {
        Record(std::string("empty ") + resource);
    }
    void TrackAcquire(const std::string& entryId) override { Record("acquire " + entryId); }
    void Log(const std::string& line) override { logs.push_back(line); }
    void Detail(const std::string& line) override { details.push_back(line); }

    void Record(const std::string& line) { events.push_back(line); }
    // A crash test ends the process at its chosen step.
    void Step(const std::string& name) {
        // Steps are counted even with no crash chosen, so a complete run tells how many crash
        // points there are.
        ++steps;
        // Counting starts at 1: a value of 3 ends the process on entering the third step, before
        // that step's write. _exit runs no destructors and flushes no stdio buffers, which is what
        // makes it resemble a crash.
        if (crashAtStep != 0 && steps == crashAtStep)
            _exit(0);
        (void)name;
    }
    static void WriteJsonFile(const std::string& path, const Json::Value& value) {
        const std::string temp = path + ".tmp";
        {
            // The inner scope closes the stream, and so flushes it, before the rename.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << shopjson::Compact(value);
        }
        // On POSIX the rename replaces the target in one go, so a reader finds the old document or
        // the new one, not half of one.
        std::rename(temp.c_str(), path.c_str());
    }
    // A file that cannot be opened reads as empty text, so callers must check the type of what
    // Parse returns, as ReadSaveFile does.
    static Json::Value ReadJsonFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return shopjson::Parse(text.str());
    }
    void WriteSaveFile() {
        // Starting from an object makes an empty save come out as {} and not null.
        Json::Value all(Json::objectValue);
        for (const auto& [key, value] : save)
            all[key] = value;
        WriteJsonFile(savePath, all);
    }
    void ReadSaveFile() {
        const Json::Value all = ReadJsonFile(savePath);
        // The memory copy is dropped even when the file holds no object, so an absent or damaged
        // file leaves an empty save.
        save.clear();
        if (all.isObject()) {
            for (const std::string& key : all.getMemberNames())
                save[key] = all[key];
        }
    }
    // Needs the whole line to match; CountEvents takes a prefix, so "popup " counts popups of
    // every text.
    bool HasEvent(const std::string& line) const {
        for (const std::string& event : events) {
            if (event == line)
                return true;
        }
        return false;
    }
    int32_t CountEvents(const std::string& prefix) const {
        int32_t count = 0;
        for (const std::string& event : events) {
            // An event shorter than the prefix compares unequal, so it needs no length check.
            if (event.compare(0, prefix.size(), prefix) == 0)
                ++count;
        }
        return count;
    }

    std::map<std::string, std::string> files;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> titles;
    std::map<std::string, Json::Value> save;
    std::map<int32_t, int32_t> trophies;
    std::map<int32_t, std::string> offlineSale;
    std::vector<std::string> events;
    std::vector<std::string> logs;
    std::vector<std::string> details;
    // The account the session is signed in to ("" for none).
    std::string account;
    std::string clientId = "0069:96154:5.0.8b:arr:hkaroxdp";
    std::string savePath;
    // Starts as an empty array, so reading the journal before a credit gives a list and not null.
    Json::Value journal = Json::Value(Json::arrayValue);
    std::string journalPath;
    bool tablet = false;
    bool online = true;
    bool settled = true;
    bool localMode = false;
    bool clientReady = true;
    bool offersBuilt = true;
    bool payingUser = false;
    int64_t clockMs = 0;
    int64_t serverTime = 0;
    // With the defaults around it, this describes an online device on the shop screen whose login
    // is not idle, so most tests set only what differs.
    int32_t loginState = 5;
    int32_t screen = 6;
    // Equals no real step, so IsTutorialAtStep answers false until a test sets one.
    int32_t tutorialStep = -1;
    // Lets a test tell a balance that was never set from one set to 0.
    int32_t currency = -1;
    int32_t saves = 0;
    int32_t steps = 0;
    int32_t crashAtStep = 0;
    uint32_t waiting = 0;
    // Borrowed from whoever asked for the token; the host never frees it.
    std::string* tokenOut = nullptr;
    int32_t tokenCode = 0;
    std::function<void(int32_t, bool)> tokenDone;
    std::function<void(int32_t, const Json::Value&)> goodsDone;
    std::function<void()> lastClosed;
};

// A catalogue text as the store hands it: items with billing methods and
// content ids, optional discounts and quantity promotions, and a promotion.
struct CatalogueEntry {
    std::string entryId;
    std::string item;
    int32_t quantity = 1;
    std::string contentId;
    double price = 0.99;
    int32_t discountPercent = 0;  // 0: no discount
    int32_t bonus = 0;            // 0: no quantity promotion
    bool hidden = false;
};

// Optional members are written only when they apply, so the parser also meets items that lack
// them.
inline Json::Value CatalogueItemJson(const CatalogueEntry& entry) {
    Json::Value item(Json::objectValue);
    item["entry_id"] = entry.entryId;
    item["name"] = entry.entryId + " name";
    item["description"] = entry.entryId + " text";
    item["item"] = entry.item;
    item["quantity"] = entry.quantity;
    item["category"] = "shop";
    if (entry.hidden)
        item["hidden"] = true;
    item["locale"] = "en_US=USD";
    Json::Value billing(Json::objectValue);
    billing["type"] = "ios";
    billing["name"] = "ios";
    billing["currency"] = "USD";
    billing["currency_symbol"] = "$";
    billing["price"] = entry.price;
    billing["display_price"] = "$new";
    billing["content_id"] = entry.contentId;
    if (entry.discountPercent > 0) {
        // Works back from the sale price to the old one: 0.99 at 50 percent gives 0.99 * 100 / 50
        // = 1.98. The percentage must stay below 100, or the divisor reaches zero.
        billing["replaced_price"] = entry.price * 100.0 / (100 - entry.discountPercent);
        billing["replaced_display_price"] = "$old";
    }
    // Appending to a member that does not exist yet turns it into an array, here with one billing
    // method.
    item["billing_methods"].append(billing);
    // The quantity already includes the bonus: 550 with a bonus of 50 writes 500 as the replaced
    // quantity.
    if (entry.bonus > 0)
        item["replaced_quantity"] = entry.quantity - entry.bonus;
    return item;
}

// No entries still gives an empty "items" array, and the promotion appears only with an end date.
inline std::string CatalogueText(const std::vector<CatalogueEntry>& entries,
                                 const std::string& endDate = std::string()) {
    Json::Value items(Json::arrayValue);
    for (const CatalogueEntry& entry : entries)
        items.append(CatalogueItemJson(entry));
    Json::Value root(Json::objectValue);
    root["items"] = items;
    if (!endDate.empty()) {
        root["promotion"]["end_date"] = endDate;
        root["promotion"]["description"] = "sale";
    }
    return shopjson::Compact(root);
}

// A store transaction record.
struct TransactionSpec {
    // The defaults describe a record that is credited on sight: 500 coins for the fixture's usual
    // pack.
    int32_t state = 1;
    int32_t payment = 0;
    int32_t error = 0;
    uint32_t processCount = 0;
    // Seconds before now; a larger age makes an older record, which is what the retry schedule is
    // tested with.
    int64_t age = 0;
    std::string itemKey = "coins";  // empty: no catalogue item
    int32_t quantity = 500;
    std::string contentId = "com.veld2.coins_500";
    std::string transactionId = "t1";
    std::string identifier;  // "transaction_identifier"
    std::string errorMessage;
};

inline std::string TransactionText(const TransactionSpec& spec) {
    Json::Value record(Json::objectValue);
    record["transaction_state"] = spec.state;
    record["payment_state"] = spec.payment;
    record["error"] = spec.error;
    record["process_count"] = spec.processCount;
    // Written as a string and taken from the kqwebtools clock, not from the host's scripted times,
    // so ages close to a limit need a margin for a tick.
    record["timestamp"] = std::to_string(kqwebtools::CurrentTime() - spec.age);
    record["error_message"] = spec.errorMessage;
    if (!spec.transactionId.empty())
        record["transaction_id"] = spec.transactionId;
    if (!spec.identifier.empty())
        record["transaction_identifier"] = spec.identifier;
    // With an item, the content id sits in its billing method and the entry id is built from the
    // key, as in "Entry_coins_1". Without one, the content id and the quantity move to the record
    // itself, the quantity as a string such as "500".
    if (!spec.itemKey.empty()) {
        CatalogueEntry entry;
        entry.entryId = "Entry_" + spec.itemKey + "_1";
        entry.item = spec.itemKey;
        entry.quantity = spec.quantity;
        entry.contentId = spec.contentId;
        record["item"] = CatalogueItemJson(entry);
    } else {
        record["item_id"] = spec.contentId;
        record["quantity"] = std::to_string(spec.quantity);
    }
    return shopjson::Compact(record);
}

// Each test starts with an empty category map and no store.
class ShopTest : public ::testing::Test {
protected:
    // A derived fixture must call this first: the store has to be installed before Make builds a
    // manager on it. The category map is global and would otherwise carry items over from an
    // earlier test.
    void SetUp() override {
        g_ShopCategories.clear();
        store = std::make_shared<ScriptedStore>();
        iap::Store::SetInstanceForTest(store);
    }
    void TearDown() override {
        // The manager goes first because its destructor terminates the store, which must still be
        // there.
        manager.reset();
        iap::Store::ReleaseInstance();
        g_ShopCategories.clear();
    }
    // A manager made again replaces the last one, which goes first: its
    // shutdown terminates the shared store.
    CIAPManager& Make() {
        // Assigning the new manager directly would build it before the old one is destroyed, and
        // the old one's shutdown would then terminate the store the new one had just initialised.
        // References from an earlier call dangle after this.
        manager.reset();
        manager = std::make_unique<CIAPManager>(host);
        return *manager;
    }
    // Runs frames until the state is `state` (at most `frames`).
    void RunUntil(int32_t state, int32_t frames = 20) {
        // The state is checked before each frame, so nothing runs if it already matches. Running
        // out of frames is not reported, so callers check the state themselves.
        for (int32_t i = 0; i < frames && manager->GetState() != state; ++i)
            manager->Update();
    }

    // Declared before the manager, so it is destroyed after it; the manager keeps using this host
    // until its own end.
    RecordingHost host;
    std::shared_ptr<ScriptedStore> store;
    std::unique_ptr<CIAPManager> manager;
};
