#include "worlds/game_shop_world.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application.h"
#include "attribute_records.h"
#include "class_library.h"
#include "collection_manager.h"
#include "combat.h"
#include "economy.h"
#include "game.h"
#include "game_save_sections.h"
#include "game_trace.h"
#include "hud_panel_hooks.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "main_character.h"
#include "main_menu.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "platform/run_loop.h"
#include "offline_catalogue_loader.h"
#include "object/offline/iap_offline_store.h"
#include "offline_catalogue_loader.h"
#include "progression_hooks.h"
#include "save_game.h"
#include "session_utilities.h"
#include "shop_menu.h"
#include "skill_manager.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "store_delivery.h"
#include "system_popups.h"
#include "trophy_manager.h"
#include "tutorial_manager.h"
#include "ui/classlib/runtime.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// The coin sale's percentage off the regular price, whole percent down; 0
// without a regular price.
int32_t SalePercentOf(const ShopItem& item) {
    if (!(item.coinPrice > 0.0) || !std::isfinite(item.salePrice)) {
        return 0;
    }
    const double percent = (item.coinPrice - item.salePrice) * 100.0 / item.coinPrice;
    return percent > -2147483648.0 && percent < 2147483647.0 ? static_cast<int32_t>(percent) : 0;
}

int32_t ShopHeldToInt32(int64_t value) {
    return value > INT32_MAX   ? INT32_MAX
           : value < INT32_MIN ? INT32_MIN
                               : static_cast<int32_t>(value);
}

int32_t ShopPriceOf(const CShopItem& entry) {
    const double price = entry.m_onSale ? entry.m_salePrice : entry.m_price;
    if (!(price > 0.0)) {
        return 0;
    }
    return price >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(price);
}

// The suits are the hero's models, which the hero's class scales to the
// hero's size in the world (its placement record's scale). Before a level
// has loaded the class library (the shop opened from the main menu) the
// library file is read aside for it, so the suit is not drawn at a
// hundredth of its size; 1 without a library file or a hero class.
float PlayerScaleIn(const ClassLibrary& library, bool& found) {
    found = false;
    const auto entries = library.attributes.find(object_type::kPlayer);
    if (entries == library.attributes.end()) {
        return 1.0f;
    }
    for (const ClassAttributeEntry& entry : entries->second) {
        if (entry.attributeId == CPlacementRecord::kTypeId && entry.record != nullptr) {
            found = true;
            const float scale = static_cast<const CPlacementRecord&>(*entry.record).scale[2];
            return scale > 0.0f ? scale : 1.0f;
        }
    }
    return 1.0f;
}

float HeroModelScale() {
    bool found = false;
    if (const CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
        const float scale = PlayerScaleIn(objects->Library(), found);
        if (found) {
            return scale;
        }
    }
    std::shared_ptr<MemStream> stream = MemStream::OpenFile("gol.bin", true);
    if (stream == nullptr) {
        return 1.0f;
    }
    ClassLibrary library;
    if (!ReadClassLibrary(*stream, library).loaded) {
        return 1.0f;
    }
    const float scale = PlayerScaleIn(library, found);
    library.Clear();
    return scale;
}

// The shop's side of the game: its entries are made from the store
// manager's catalogue items (the offline catalogue sells for coins), the
// coins are the economy's, whose master copy is the save's
// "_inventory"."coins". An item is used through the item manager, which
// takes it from the save's stock; the tutorial is the tutorial manager's.
class CGameShopWorld final : public IShopWorld {
public:
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    void Track(const char* what, const std::string& detail) override {
        GameTrace("Shop.Track(%s, %s)", what, detail.c_str());
        const std::string kind = what != nullptr ? what : "";
        if (kind == "enter") {
            TrackEnterSection(detail);
        } else if (kind == "exit") {
            TrackExitSection(detail);
        } else if (kind == "not_enough_coins") {
            TrackNotEnoughResources("coins", detail);
        } else if (kind == "resource_empty") {
            TrackResourceEmpty(detail);
        } else if (kind == "item_use") {
            TrackItemUse(detail);
        }
    }
    void RequestCatalogue(CShopMenu& shop) override {
        CIAPManager* store = CIAPManager::GetInstance();
        if (store != nullptr && !store->GetShopItems().empty()) {
            shop.OnStoreRefreshed();
            return;
        }
        // A catalogue on its way fills the list when the store reports it
        // (the shop's refresh notification); marking it missing now would
        // end the store's loading.
        if (store != nullptr && store->IsCatalogueLoading()) {
            GameTrace("Shop.RequestCatalogue: waiting for the catalogue");
            if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
                popups->ShowWaiting(2);
            }
            return;
        }
        GameTrace("Shop.RequestCatalogue: no catalogue yet");
        SetCatalogueMissing();
    }
    // The items of the store's group (0 the coin packs).
    int32_t GetCategoryCount(int32_t category) override {
        return CIAPManager::GetInstance() != nullptr ? CIAPManager::GetCategoryItemCount(category)
                                                     : 0;
    }
    std::vector<CShopItem*> GetShopList(int32_t kind) override {
        Rebuild();
        std::vector<CShopItem*> out;
        // The map keeps the names in byte order.
        for (auto& [name, entry] : mEntries) {
            if (entry->m_kind == kind && entry->m_visible) {
                out.push_back(entry.get());
            }
        }
        if (kind >= 0 && kind <= 3) {
            std::sort(out.begin(), out.end(), [](const CShopItem* a, const CShopItem* b) {
                return a->m_priority < b->m_priority;
            });
        }
        return out;
    }
    bool IsPromotionActive(int32_t row) override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(row, true);
    }
    bool IsSaleActive(int32_t row, bool catalogueFirst) override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(row, catalogueFirst);
    }
    int64_t GetPromotionSecondsLeft(int32_t row) override {
        CIAPManager* store = CIAPManager::GetInstance();
        const int64_t left = store != nullptr ? store->GetPromotionSecondsLeft(row) : 0;
        return left > 0 ? left : 0;
    }
    bool HasOfflineSale() override { return HasActiveOfflineSale(); }
    void SetCatalogueMissing() override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetState(-3);
            store->SetResultPending(true);
        }
    }
    bool IsCatalogueRefreshPending() override { return false; }
    void RequestStoreRefresh() override { GameTrace("Shop.RequestStoreRefresh"); }
    void SyncInventory() override { GameTrace("Shop.SyncInventory"); }
    // The store manager restores (or says there is no connection).
    void RestorePurchases() override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->RestorePurchases();
        }
    }
    // A coin purchase completes here rather than in the store manager, so
    // it answers the tutorial waiting on a purchase as the store does. The
    // answer lands after the buy command has marked its press.
    int32_t Buy(const std::string& name) override {
        auto found = mEntries.find(name);
        if (found == mEntries.end()) {
            return -10000;
        }
        const int32_t result = BuyWithCoins(*found->second);
        if (ShopTutorialAtStep(39)) {
            platform::RunLoop::Main().Perform(
                [result] { SetShopTutorialPurchaseResult(result == 0 ? 3 : 2); });
        }
        return result;
    }
    std::string GetItemSaveKey(const CShopItem& entry) override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetServerItemId(entry.m_name) : std::string();
    }
    std::string GetProductSaveKey(const std::string& name) override { return name; }
    int32_t& TrackingCode() override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->EntryPointSlot() : mNoCode;
    }
    int32_t& PreviousTrackingCode() override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->PrevEntryPointSlot() : mNoPrevious;
    }
    void SetOpenedFromNotification(bool) override {}
    void SetCoinStoreRequested() override {}
    void OnStoreStateChange(int32_t, int32_t to) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetEntryPoint(to);
        }
    }
    bool NotificationLaunch() override { return false; }
    void ClearNotificationLaunch() override {}
    void SetItemCountDocuments(const Json::Value& go, const Json::Value* inventory) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            Json::Value documents(Json::objectValue);
            documents["goods"] = go;
            if (inventory != nullptr) {
                documents["inventory"] = *inventory;
            }
            store->ApplyCountDocuments(0, documents);
        }
    }
    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    bool IsClashMode() override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    }
    bool TutorialActive() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive();
    }
    bool TutorialFlags(uint32_t flags) override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->TestFlags(static_cast<int32_t>(flags));
    }
    int32_t TutorialStep() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr ? tutorial->GetStep() : -1;
    }
    void TutorialUpdate(int32_t step) override {
        GameTrace("Shop.TutorialUpdate(%d)", step);
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance(); tutorial != nullptr &&
                                                                          step >= 0) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
    bool IsSideMission67Done() override { return false; }
    bool GetHeroHealth(float& hitPoints, float& maxHitPoints) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        const auto* combat =
            hero != nullptr ? dynamic_cast<const CCharacterCombat*>(hero->combat.get()) : nullptr;
        if (combat == nullptr || !(combat->maxHp > 0.0f)) {
            return false;
        }
        hitPoints = combat->hp;
        maxHitPoints = combat->maxHp;
        return true;
    }
    // The hero takes the item's effect (a use from the shop counts no
    // quest amount).
    void UseConsumable(const ShopItemData& item) override {
        HudHeroUseConsumable(item.name.c_str(), 0);
    }
    // The hero wears the skill manager's current suit: its model, and with
    // `stats` its hit points (the suit's factor) too.
    void ApplySuit(bool stats) override {
        CMainCharacter* hero = CMainCharacter::Get();
        GameTrace("Shop.ApplySuit(%d, %s)", CurrentSuitIndex(), hero != nullptr ? "hero" : "no hero");
        if (hero == nullptr) {
            return;
        }
        hero->ReloadSuitModel();
        if (stats) {
            if (auto* combat = dynamic_cast<CCharacterCombat*>(hero->combat.get())) {
                combat->RecomputeMaxHp();
            }
        }
    }
    // The item manager's record of that name.
    bool FindItem(const std::string& name, ShopItemData& item) override {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* data =
            items != nullptr ? items->FindItem(FixedString128(name.c_str())) : nullptr;
        if (data == nullptr) {
            return false;
        }
        item.name = data->nameText.empty() ? std::string(data->GetName().c_str()) : data->nameText;
        item.titleId = data->GetTitle().c_str();
        item.descId = data->GetDesc().c_str();
        item.id = data->GetId();
        return true;
    }
    bool FindSuitInfo(const std::string& name, ShopSuitInfo& info) override {
        // The skill manager's record of that name, else its first.
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr || skills->suits.empty()) {
            return false;
        }
        const CMCSuitInfo& suit = skills->FindSuitInfoByName(name);
        info.suitId = suit.suitIndex;
        for (size_t i = 0; i < std::size(info.stats); ++i) {
            info.stats[i] = suit.factor[i];
        }
        return true;
    }
    bool GetSuitFiles(int32_t suitId, ShopSuitFiles& files) override {
        // The skill manager's suit table; a suit id it does not hold (its
        // lookup answers the first suit then) has no record. Every suit
        // wears the hero's clips.
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr || suitId < 0 || suitId >= CShopScreen::kSuits) {
            return false;
        }
        const CMCSuitInfo& suit = skills->FindSuitInfo(suitId);
        if (suit.suitIndex != suitId || suit.modelFile.empty()) {
            return false;
        }
        files = {suit.suitName, suit.modelFile, "hero.bdae", HeroModelScale()};
        return true;
    }
    int32_t GetCurrentSuit() override { return CurrentSuitIndex(); }
    // The worn suit is the skill manager's, which the skills section saves:
    // it is written at once, so the next start wears it.
    void SetCurrentSuit(int32_t suitId) override {
        CSkillManager* skills = CSkillManager::GetInstance();
        if (skills == nullptr) {
            return;
        }
        skills->SetCurrentSuit(suitId);
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->Section(SAVE_SKILLS).Save();
        }
        GameTrace("Shop.SetCurrentSuit(%d)", suitId);
        kqf::Console::Println("[shop] suit %d worn", suitId);
    }
    static int32_t CurrentSuitIndex() {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetCurrentSuit() : 0;
    }
    void LoadCollections() override { CCollectionManager::GetInstance()->LoadShardList(); }
    // The shards that unlock the suit, as the collection manager counts
    // them; the answer lives until the next question.
    ShopCollection* FindCollection(const std::string& suitName) override {
        const ShardInfo* shard = CCollectionManager::GetInstance()->FindCollection(suitName);
        if (shard == nullptr) {
            return nullptr;
        }
        mCollection.shardName = shard->GetName();
        mCollection.itemName = shard->GetName();
        mCollection.collected = shard->GetCount();
        mCollection.required = shard->GetRequired();
        mCollection.special = shard->IsSpecial();
        return &mCollection;
    }
    // One unit comes out of the save's stock through the item manager; its
    // answer comes at a later frame, when the shop that asked may have been
    // left: then only what needs no screen is done.
    void UseItem(const ShopItemData& item, CShopMenu& shop) override {
        CItemManager* items = CItemManager::GetInstance();
        if (items == nullptr) {
            shop.OnUseItemDone(CItemManager::kNotSold, item, 1);
            return;
        }
        CShopMenu* asking = &shop;
        items->UseItem(
            FixedString128(item.name.c_str()), 1,
            [this, asking, item](int32_t result, const FixedString128&, int32_t amount, void*) {
                GameTrace("Shop.OnUseItemDone(%s, %d)", item.name.c_str(), result);
                kqf::Console::Println("[shop] used %s: %d", item.name.c_str(), result);
                // The entries' counts follow the stock the use changed.
                Rebuild();
                if (IsStacked(asking)) {
                    asking->OnUseItemDone(result, item, amount);
                } else {
                    CShopMenu::ApplyUseAnswer(result, item, amount);
                }
            },
            nullptr);
    }
    CShopItem* FindStoreProduct(const ShopItemData& item) override {
        auto found = mEntries.find(item.name);
        return found != mEntries.end() ? found->second.get() : nullptr;
    }
    void AddTrophyProgress(int32_t trophy, int32_t amount) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, amount, true);
        }
    }
    Json::Value GetSaveValue(const char* key) override {
        CSaveJsonSection* json = Json();
        return json != nullptr ? json->GetValue(key) : Json::Value();
    }
    void SetSaveValue(const char* key, const Json::Value& value) override {
        if (CSaveJsonSection* json = Json()) {
            json->SetValue(key, value);
        }
        // The shards spent on a suit leave the game objects' document; the
        // counts follow it.
        if (std::string_view(key) == "_go" && value.isObject()) {
            CCollectionManager::GetInstance()->SetCountsFromDocument(value);
        }
    }
    // The unlock is written at once and uploaded without waiting out the
    // cool-down.
    void SaveJson() override {
        if (CSaveJsonSection* json = Json()) {
            json->Save();
            CSaveManager::GetInstance()->ResetUploadCooldown(false);
        }
    }
    vertix::video::ITexture* FindTexture(const char* name) override {
        vertix::video::IVideoDriver* driver = swf::runtimeConfig().render.driver;
        if (driver == nullptr || driver->getTextureManager() == nullptr) {
            return nullptr;
        }
        mTexture = driver->getTextureManager()->getTexture(name, nullptr);
        return mTexture.get();
    }
    CMenuBase* MakeMainMenu() override { return new CMainMenu(kStateShopMenu); }

    // A coin purchase: the price comes off the saved coins and the stock
    // goes into the saved "_go" in one write, so a crash before it leaves
    // both as they were and a crash after it has paid and delivered once.
    int32_t BuyWithCoins(CShopItem& entry) {
        if (entry.m_currency != 1) {
            GameTrace("Shop.Buy(%s) refused: no platform store", entry.m_name.c_str());
            return -1;
        }
        // A suit or a skill level is had once: one already owned is refused
        // before any coin is taken.
        const bool once = entry.m_kind == 2 || entry.m_kind == 4;
        if (once && (entry.m_ownedCount >= 1 || SkillLevelOwned(entry))) {
            GameTrace("Shop.Buy(%s) refused: owned", entry.m_name.c_str());
            kqf::Console::Println("[shop] %s refused: owned", entry.m_name.c_str());
            return -2;
        }
        CSaveJsonSection* json = Json();
        if (json == nullptr) {
            GameTrace("Shop.Buy(%s) refused: no save", entry.m_name.c_str());
            return -3;
        }
        Json::Value inventory = json->GetValue("_inventory");
        if (!inventory.isObject()) {
            inventory = Json::Value(Json::objectValue);
        }
        const Json::Value& saved = inventory["coins"];
        const int64_t coins = saved.isInt() ? saved.asInt() : 0;
        const int32_t price = ShopPriceOf(entry);
        if (price > coins) {
            GameTrace("Shop.Buy(%s) refused: %d coins, price %d", entry.m_name.c_str(),
                      static_cast<int32_t>(coins), price);
            return -4;
        }
        // The stock goes where the store counts it (an item of the item
        // table under its server index, a named good in "_inventory"), so
        // a bought potion is one the HUD and the hero can use.
        const StockSlot slot = StockSlotOf(entry);
        const bool named = slot.document == std::string("_inventory");
        Json::Value go = named ? inventory : json->GetValue(slot.document);
        if (!go.isObject()) {
            go = Json::Value(Json::objectValue);
        }
        const Json::Value& had = go[slot.key];
        const int64_t owned = had.isInt() ? had.asInt() : 0;
        const int32_t delivered = once ? 1 : std::max(entry.m_quantity, 1);
        go[slot.key] = ShopHeldToInt32(once ? 1 : owned + delivered);
        const int32_t left = ShopHeldToInt32(coins - price);
        if (named) {
            go["coins"] = left;
            json->SetValue("_inventory", go);
        } else {
            inventory["coins"] = left;
            json->SetValue("_inventory", inventory);
            json->SetValue(slot.document, go);
        }
        json->Save();
        entry.m_ownedCount = go[slot.key].asInt();
        if (CEconomy* economy = CEconomy::GetInstance()) {
            economy->SetCoins(left);
        }
        if (slot.counted) {
            RefreshShopItemCounts();
            // The store manager recounts a coin item from "_go" alone; a
            // named good's count is the one just saved.
            if (named) {
                if (CIAPManager* store = CIAPManager::GetInstance()) {
                    if (ShopItem* item = store->FindShopItem(entry.m_name))
                        item->ownedCount = entry.m_ownedCount;
                }
            }
        }
        GameTrace("Shop.Buy(%s) for %d coins: %d left, %d owned", entry.m_name.c_str(), price, left,
                  entry.m_ownedCount);
        kqf::Console::Println("[shop] bought %s for %d coins: %d left, %d owned",
                              entry.m_name.c_str(), price, left, entry.m_ownedCount);
        // Reported once the save holds the purchase, so a refusal reports
        // nothing.
        TrackPurchase(entry.m_name, delivered, false);
        TrackAcquire(entry.m_name);
        if (left == 0) {
            TrackResourceEmpty("Coins");
        }
        return 0;
    }

private:
    static bool IsStacked(const CGameState* state) {
        const CStateMachine& machine = CStateMachine::GetGlobal();
        for (int32_t i = 0; i < machine.GetDepth(); ++i) {
            if (machine.GetStateAt(i) == state) {
                return true;
            }
        }
        return false;
    }
    // A skill level the skill manager holds as bought (its store entry's
    // count may lag behind a level applied from the save).
    static bool SkillLevelOwned(const CShopItem& entry) {
        const CSkillManager* skills = CSkillManager::GetInstance();
        if (entry.m_kind != 4 || skills == nullptr) {
            return false;
        }
        int32_t index = -1;
        int32_t level = -1;
        skills->FindLevelByName(entry.m_name, index, level);
        return index >= 0 && index < static_cast<int32_t>(skills->heroSkills.size()) &&
               level >= 1 && skills->heroSkills[static_cast<size_t>(index)].level >= level;
    }
    // Where a coin purchase's stock is saved: where the item manager takes
    // it from when the item is used (a named good in "_inventory" under its
    // inventory key, an item of the item table in "_go" under its goods
    // key), else in "_go" under the shop name.
    struct StockSlot {
        const char* document = "_go";
        std::string key;
        bool counted = false;
    };
    static StockSlot StockSlotOf(const CShopItem& entry) {
        StockSlot slot;
        slot.key = entry.m_name;
        const CIAPManager* store = CIAPManager::GetInstance();
        if (store == nullptr)
            return slot;
        const std::string named = store->GetInventoryKey(entry.m_name);
        const std::string goods = store->GetServerItemId(entry.m_name);
        if (!named.empty() && named != "coins") {
            slot.document = "_inventory";
            slot.key = named;
            slot.counted = true;
        } else if (!goods.empty() && goods != "coins") {
            slot.key = goods;
            slot.counted = true;
        }
        return slot;
    }
    static CSaveJsonSection* Json() {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr ? &static_cast<CSaveJsonSection&>(save->Section(SAVE_JSON))
                               : nullptr;
    }
    // The entries follow the catalogue: made once per item name and
    // refreshed in place, so the shop's pointers stay good across lists; an
    // entry whose item left the catalogue stays, hidden.
    void Rebuild() {
        CIAPManager* store = CIAPManager::GetInstance();
        if (store == nullptr) {
            mEntries.clear();
            return;
        }
        for (auto& [name, entry] : mEntries) {
            entry->m_visible = false;
        }
        CSaveJsonSection* json = Json();
        const Json::Value go = json != nullptr ? json->GetValue("_go") : Json::Value();
        const Json::Value inventory =
            json != nullptr ? json->GetValue("_inventory") : Json::Value();
        // The shop sells for coins; the App Store's packs, boosters and
        // suits are the store manager's own tabs.
        for (const auto& [name, item] : store->GetShopItems()) {
            if (item == nullptr || item->paymentKind != 1) {
                continue;
            }
            std::unique_ptr<CShopItem>& slot = mEntries[name];
            if (slot == nullptr) {
                slot = std::make_unique<CShopItem>();
            }
            CShopItem& e = *slot;
            e.m_name = name;
            e.m_storeName = item->displayName;
            e.m_description = item->description;
            e.m_kind = item->category == 2 ? 2 : item->category == 4 ? 4 : 0;
            e.m_currency = 1;
            e.m_onSale = item->onSale;
            e.m_price = item->coinPrice;
            e.m_salePrice = item->onSale ? item->salePrice : 0.0;
            e.m_discountPercent = item->onSale ? -SalePercentOf(*item) : 0;
            e.m_quantity = std::max(item->quantity, 1);
            e.m_priority = store->GetItemPriority(name, e.m_kind);
            e.m_visible = item->visible;
            const StockSlot stock = StockSlotOf(e);
            const Json::Value& held =
                stock.document == std::string("_inventory") ? inventory : go;
            const Json::Value& count =
                held.isObject() ? held[stock.key] : Json::Value::nullSingleton();
            e.m_ownedCount = count.isInt() ? count.asInt() : 0;
        }
    }

    std::map<std::string, std::unique_ptr<CShopItem>> mEntries;
    ShopCollection mCollection;
    vertix::Ref<vertix::video::ITexture> mTexture;
    int32_t mNoCode = -1;
    int32_t mNoPrevious = -1;
};

CGameShopWorld gShopWorld;

}  // namespace

namespace {

std::unique_ptr<COfflineCatalogueLoader> gCatalogueLoader;
// The first import is reported; the store's refreshes import it again.
bool gCatalogueReported = false;

}  // namespace

bool HasActiveOfflineSale() {
    return gCatalogueLoader != nullptr && gCatalogueLoader->IsImported() &&
           gCatalogueLoader->HasSale(0);
}

IShopWorld& GameShopWorld() {
    return gShopWorld;
}

bool ShopTutorialAtStep(int32_t step) {
    const CTutorialManager* tutorial = CTutorialManager::GetInstance();
    return tutorial != nullptr && tutorial->IsActive() && tutorial->GetStep() == step;
}

void SetShopTutorialPurchaseResult(int32_t result) {
    if (auto* shop = dynamic_cast<CShopMenu*>(CStateMachine::GetGlobal().GetCurrentState())) {
        shop->SetTutorialState(result);
    }
}

int32_t GameShopBuy(const std::string& name) {
    return gShopWorld.Buy(name);
}

namespace {

// A store file of the game's archives, at most 1 MiB; false when it is
// missing, empty or larger.
bool ReadStoreFile(const char* name, std::string& text) {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    const vertix::Ref<vertix::io::IReadFile> file =
        files != nullptr ? files->createAndOpenFile(name) : nullptr;
    constexpr int64_t kMaxStoreFile = int64_t{1} << 20;
    const int64_t size = file ? static_cast<int64_t>(file->getSize()) : 0;
    if (!file || size <= 0 || size > kMaxStoreFile) {
        kqf::Console::Println("[shop] cannot read the store file %s", name);
        return false;
    }
    text.assign(static_cast<size_t>(size), '\0');
    return file->read(text.data(), static_cast<uint32_t>(size)) == static_cast<int32_t>(size);
}

}  // namespace

void StartGameCatalogue() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr || gCatalogueLoader != nullptr) {
        return;
    }
    gCatalogueLoader = std::make_unique<COfflineCatalogueLoader>();
    gCatalogueReported = false;
    gCatalogueLoader->Init(store);
    std::string items;
    if (ReadStoreFile("items.json", items) && DeliverInitialStoreBuffer(items) != 0) {
        kqf::Console::Println("[shop] items.json is damaged: the store stays empty");
    }
}

void UpdateGameCatalogue() {
    if (gCatalogueLoader == nullptr) {
        return;
    }
    gCatalogueLoader->Update();
    if (!gCatalogueReported && gCatalogueLoader->IsImported()) {
        gCatalogueReported = true;
        kqf::Console::Println("[shop] the store's catalogue: %zu items",
                              gCatalogueLoader->GetImportedCount());
    }
}

void RestartGameCatalogueImport() {
    if (gCatalogueLoader != nullptr) {
        gCatalogueLoader->RequestReimport();
    }
}

bool IsGameCatalogueImportDone() {
    // Without a delivered catalogue there is nothing to wait for.
    return gCatalogueLoader == nullptr || !IsStoreDataReady() ||
           gCatalogueLoader->GetState() == COfflineCatalogueLoader::kImported;
}

std::string GameCatalogueSaleEndDate() {
    const char* date = gCatalogueLoader != nullptr ? gCatalogueLoader->GetSaleEndDate() : nullptr;
    return date != nullptr ? std::string(date) : std::string();
}

void StopGameCatalogue() {
    gCatalogueLoader.reset();
    iap::OfflineStore::GetInstance().Reset();
    ResetStoreDelivery();
}

void InstallGameShop() {
    CShopMenu::SetWorld(&gShopWorld);
}

void UninstallGameShop() {
    CShopMenu::SetWorld(nullptr);
}
