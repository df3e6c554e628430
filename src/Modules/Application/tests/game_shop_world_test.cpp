// The game's shop world: entries made from the store manager's catalogue
// in the store's order, and coin purchases paid and delivered in one save
// write, so that neither a repeated purchase nor a crash around the write
// counts one twice or loses one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "collection_manager.h"
#include "crm/crm_manager.h"
#include "economy.h"
#include "game_hud_world.h"
#include "game_menu_world.h"
#include "game_save_sections.h"
#include "game_shop_world.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "save_game.h"
#include "section_packing.h"
#include "shop_menu.h"
#include "skill_manager.h"

namespace {

std::unique_ptr<CIAPItem> ShopWorldItem(const char* name, int32_t classCode, double price,
                                        bool onSale, double salePrice) {
    auto item = std::make_unique<CIAPItem>();
    item->itemName = name;
    item->shopName = name;
    item->classCode = classCode;
    // As the catalogue loader fills them: the regular price is set only
    // beside a sale; otherwise the current price is the price.
    item->regularPrice = onSale ? price : 0.0;
    item->currentPrice = onSale ? salePrice : price;
    item->onSale = onSale;
    return item;
}

class GameShop : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp != nullptr ? tmp : ".") / "game_shop_world";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The JSON section is bound to the device.
        const uint8_t identity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        SetSaveDeviceIdentity(identity);
        InstallGameMenus();
        store.AddCatalogueItem("Suit_Red", ShopWorldItem("Suit_Red", 0, 120, false, 0));
        store.AddCatalogueItem("Health_Kit", ShopWorldItem("Health_Kit", 0, 50, true, 40));
        store.AddCatalogueItem("Classic_suit", ShopWorldItem("Classic_suit", 2, 500, false, 0));
        ASSERT_TRUE(store.SetPriorityDocument(
            R"({"Items": {"Health_Kit": "5", "Suit_Red": "2"}, "Suits": {"Classic_suit": 9}})"));
    }
    void TearDown() override {
        UninstallGameMenus();
        ClearSaveDeviceIdentity();
        std::filesystem::remove_all(folder);
    }
    // A save manager that has loaded every section, as after start-up.
    std::unique_ptr<CSaveManager> OpenSave() {
        auto save = std::make_unique<CSaveManager>(folder.string());
        InstallGameSections(*save);
        save->SetClock([] { return int64_t{1700000000}; });
        save->SetDecisionTaken(true);
        save->ReloadOwnFiles();
        for (int32_t t : {0, 0, 16}) {
            save->Update(t);
        }
        return save;
    }
    static CSaveJsonSection& Json(CSaveManager& save) {
        return static_cast<CSaveJsonSection&>(save.Section(SAVE_JSON));
    }
    std::filesystem::path folder;
    CIAPManager store;
    CEconomy economy;
};

TEST_F(GameShop, EntriesFollowTheCatalogueInPriorityOrder) {
    std::vector<CShopItem*> items = GameShopWorld().GetShopList(0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->m_name, "Suit_Red");
    EXPECT_EQ(items[0]->m_priority, 2);
    EXPECT_EQ(items[1]->m_name, "Health_Kit");
    EXPECT_TRUE(items[1]->m_onSale);
    EXPECT_DOUBLE_EQ(items[1]->m_salePrice, 40);
    EXPECT_DOUBLE_EQ(items[1]->m_price, 50);
    EXPECT_DOUBLE_EQ(items[0]->m_price, 120);
    EXPECT_EQ(items[1]->m_currency, 1);
    ASSERT_EQ(GameShopWorld().GetShopList(2).size(), 1u);
    // The same records stay behind the shop's pointers across lists.
    EXPECT_EQ(GameShopWorld().GetShopList(0)[0], items[0]);
}

TEST_F(GameShop, ACoinPurchaseIsPaidAndDeliveredOnceInOneWrite) {
    {
        std::unique_ptr<CSaveManager> save = OpenSave();
        Json::Value inventory(Json::objectValue);
        inventory["coins"] = 540;
        Json(*save).SetValue("_inventory", inventory);
        Json(*save).Save();
        save->Update(16);
        GameShopWorld().GetShopList(0);
        GameShopWorld().GetShopList(2);
        // The sale price is paid; each purchase is one delivery.
        EXPECT_EQ(GameShopBuy("Health_Kit"), 0);
        EXPECT_EQ(GameShopBuy("Classic_suit"), 0);
        // A suit bought is not bought again, and a price above the coins
        // left is refused without a write.
        EXPECT_EQ(GameShopBuy("Classic_suit"), -2);
        EXPECT_EQ(GameShopBuy("Suit_Red"), -4);
        EXPECT_EQ(GameShopBuy("Nothing"), -10000);
        EXPECT_EQ(economy.GetCoins(), 0);
        // The save's next tick writes the section; the process ends there.
        save->Update(16);
    }
    std::unique_ptr<CSaveManager> save = OpenSave();
    const Json::Value inventory = Json(*save).GetValue("_inventory");
    const Json::Value go = Json(*save).GetValue("_go");
    EXPECT_EQ(inventory["coins"].asInt(), 0);
    EXPECT_EQ(go["Health_Kit"].asInt(), 1);
    EXPECT_EQ(go["Classic_suit"].asInt(), 1);
    EXPECT_FALSE(go.isMember("Suit_Red"));
    // After the restart the suit is still owned and the kit counts once.
    std::vector<CShopItem*> suits = GameShopWorld().GetShopList(2);
    ASSERT_EQ(suits.size(), 1u);
    EXPECT_EQ(suits[0]->m_ownedCount, 1);
    EXPECT_EQ(GameShopBuy("Classic_suit"), -2);
}

// A potion the store counts (the item table's item, under its server index)
// is delivered where the store and the item manager count it, in the same
// write as the coins: in "_go" for a game object, in "_inventory" beside
// the coins for a named good. Stored under its shop name it was paid for
// and never counted.
TEST_F(GameShop, ACoinPurchaseOfACountedItemIsDeliveredWhereTheStoreCountsIt) {
    struct Case {
        int32_t storageKind;
        const char* document;
        const char* key;
    };
    for (const Case& c : {Case{1, "_go", "2"}, Case{0, "_inventory", "gene"}}) {
        SCOPED_TRACE(c.document);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto gene = ShopWorldItem("Tarrow_gene", 0, 40, false, 0);
        gene->storageKind = c.storageKind;
        gene->serverIndex = c.key;
        store.AddCatalogueItem("Tarrow_gene", std::move(gene));
        {
            std::unique_ptr<CSaveManager> save = OpenSave();
            Json::Value inventory(Json::objectValue);
            inventory["coins"] = 100;
            Json(*save).SetValue("_inventory", inventory);
            Json(*save).Save();
            save->Update(16);
            // The HUD's copy of the catalogue: the store's whole list in
            // coins, the sale's price as the discounted one.
            CGameHudStateWorld hud;
            std::vector<hud::SHudCatalogueItem> items = hud.CatalogueItems();
            ASSERT_EQ(items.size(), 4u);
            EXPECT_EQ(items[1].name, "Health_Kit");
            EXPECT_TRUE(items[1].discounted);
            EXPECT_EQ(items[1].price, 50);
            EXPECT_EQ(items[1].discountedPrice, 40);
            EXPECT_EQ(items[3].name, "Tarrow_gene");
            EXPECT_EQ(items[3].price, 40);
            EXPECT_FALSE(items[3].discounted);
            hud.Buy("Tarrow_gene");
            EXPECT_EQ(economy.GetCoins(), 60);
            EXPECT_EQ(store.FindProduct("Tarrow_gene")->ownedCount, 1);
            save->Update(16);
        }
        std::unique_ptr<CSaveManager> save = OpenSave();
        const Json::Value stock = Json(*save).GetValue(c.document);
        EXPECT_EQ(stock[c.key].asInt(), 1);
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 60);
        EXPECT_FALSE(Json(*save).GetValue("_go").isMember("Tarrow_gene"));
    }
}

TEST_F(GameShop, PurchasesAndTheScreensReportsReachTheCrmPointcuts) {
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    ASSERT_EQ(crm->Initialize(Json::Value(Json::objectValue)), 0);
    {
        std::unique_ptr<CSaveManager> save = OpenSave();
        Json::Value inventory(Json::objectValue);
        inventory["coins"] = 540;
        Json(*save).SetValue("_inventory", inventory);
        Json(*save).Save();
        save->Update(16);
        GameShopWorld().GetShopList(0);
        GameShopWorld().GetShopList(2);
        GameShopWorld().Track("enter", "offline_store");
        EXPECT_EQ(GameShopBuy("Health_Kit"), 0);
        EXPECT_EQ(GameShopBuy("Classic_suit"), 0);  // the last coins
        EXPECT_EQ(GameShopBuy("Suit_Red"), -4);     // refused: nothing reported
        GameShopWorld().Track("not_enough_coins", "Suit_Red");
        GameShopWorld().Track("resource_empty", "Health_Kit");
        GameShopWorld().Track("item_use", "Health_Kit");
        GameShopWorld().Track("exit", "offline_store");
        CGameHudStateWorld hud;
        hud.TrackPause();
        hud.TrackNotEnoughResources("coins", "revive");
    }
    std::vector<std::string> triggers;
    for (const std::string& call : crm->Record())
        if (call.rfind("CrmManager.Trigger ", 0) == 0)
            triggers.push_back(call.substr(19));
    CrmManager::SetInstance(nullptr);
    EXPECT_EQ(triggers, (std::vector<std::string>{
                            R"(enter_section {"section":"offline_store"})",
                            R"(purchase {"item":"Health_Kit","quantity":1,"store":"offline"})",
                            R"(acquire {"item":"Health_Kit"})",
                            R"(purchase {"item":"Classic_suit","quantity":1,"store":"offline"})",
                            R"(acquire {"item":"Classic_suit"})",
                            R"(resource_empty {"item":"Coins"})",
                            R"(not_enough_resources {"item":"coins","tobuy":"Suit_Red"})",
                            R"(resource_empty {"item":"Health_Kit"})",
                            R"(use {"item":"Health_Kit"})",
                            R"(exit_section {"section":"offline_store"})",
                            "pause null",
                            R"(not_enough_resources {"item":"coins","tobuy":"revive"})",
                        }));
}

TEST_F(GameShop, SuitRecordsAreTheSkillManagersSuitTable) {
    IShopWorld& world = GameShopWorld();
    ShopSuitFiles files;
    ShopSuitInfo info;
    EXPECT_FALSE(world.GetSuitFiles(0, files)) << "no skill manager";
    EXPECT_FALSE(world.FindSuitInfo("Classic_suit", info));
    CSkillManager skills;
    EXPECT_FALSE(world.GetSuitFiles(0, files)) << "no suits";
    EXPECT_FALSE(world.FindSuitInfo("Classic_suit", info));
    const char* const names[] = {"Classic_suit", "Stealth_suit", "Red_suit"};
    for (int32_t i = 0; i < 3; ++i) {
        CMCSuitInfo suit;
        suit.suitIndex = i == 2 ? 5 : i;
        suit.suitName = names[i];
        suit.modelFile = i == 1 ? "suit_stealth.bdae" : "suit_classic.bdae";
        suit.factor[0] = 1.0f + 0.1f * static_cast<float>(i);
        skills.suits.push_back(suit);
    }
    ASSERT_TRUE(world.GetSuitFiles(1, files));
    EXPECT_EQ(files.name, "Stealth_suit");
    EXPECT_EQ(files.modelFile, "suit_stealth.bdae");
    EXPECT_EQ(files.animationFile, "hero.bdae");
    ASSERT_TRUE(world.GetSuitFiles(5, files));
    EXPECT_EQ(files.name, "Red_suit");
    // An id the table does not hold is no record, not its first suit.
    for (int32_t id : {2, 7, 8, -1}) {
        EXPECT_FALSE(world.GetSuitFiles(id, files)) << id;
    }
    ASSERT_TRUE(world.FindSuitInfo("Stealth_suit", info));
    EXPECT_EQ(info.suitId, 1);
    EXPECT_FLOAT_EQ(info.stats[0], 1.1f);
    ASSERT_TRUE(world.FindSuitInfo("No_suit", info));
    EXPECT_EQ(info.suitId, 0);
}

// The shop asks the collection manager for a suit's shards, and a changed
// game-objects document (the shards spent on a suit) gives the shards their
// new counts.
TEST_F(GameShop, ASuitsShardsComeFromTheCollectionsAndFollowTheGameObjects) {
    CItemManager items;
    const char xml[] =
        "<Items><Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
        "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"T\" desc=\"D\"/></Item></Items>";
    items.LoadItemXml(xml, sizeof(xml) - 1);
    CCollectionManager::DestroyInstance();
    CCollectionManager& shards = *CCollectionManager::GetInstance();
    shards.LoadShardListText("name,required,target\r\nShard_Red,30,Suit_Red\r\n");
    shards.AddShards(*shards.FindByName("Shard_Red"), 34);
    std::unique_ptr<CSaveManager> save = OpenSave();
    IShopWorld& world = GameShopWorld();
    world.LoadCollections();
    const ShopCollection* collection = world.FindCollection("Suit_Red");
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->itemName, "Shard_Red");
    EXPECT_EQ(collection->collected, 34);
    EXPECT_EQ(collection->required, 30);
    EXPECT_FALSE(collection->special);
    EXPECT_EQ(world.FindCollection("Classic_suit"), nullptr);

    Json::Value go(Json::objectValue);
    go["10"] = 4;
    world.SetSaveValue("_go", go);
    EXPECT_EQ(shards.FindByName("Shard_Red")->GetCount(), 4);
    EXPECT_EQ(Json(*save).GetValue("_go")["10"].asInt(), 4);
    CCollectionManager::DestroyInstance();
}

}  // namespace
