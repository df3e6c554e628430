// The game's shop world: entries made from the store manager's catalogue
// in the store's order, and coin purchases paid and delivered in one save
// write, so that neither a repeated purchase nor a crash around the write
// counts one twice or loses one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attribute_records.h"
#include "collection_manager.h"
#include "crm/crm_manager.h"
#include "economy.h"
#include "worlds/game_hud_world.h"
#include "worlds/game_menu_world.h"
#include "game_save_sections.h"
#include "game_shop_host.h"
#include "worlds/game_shop_world.h"
#include "worlds/game_social_world.h"
#include "hud_manager.h"
#include "ingame_hud_state.h"
#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "item_manager.h"
#include "object_manager.h"
#include "platform/run_loop.h"
#include "progression_hooks.h"
#include "save_game.h"
#include "section_packing.h"
#include "shop_host.h"
#include "shop_categories.h"
#include "shop_item.h"
#include "shop_menu.h"
#include "skill_manager.h"
#include "skill_tree_menu.h"
#include "social_world.h"
#include "state_machine.h"
#include "system_popups.h"
#include "tutorial_manager.h"

namespace {

// A coin item as the offline catalogue's import makes it.
ShopItem ShopWorldItem(const char* name, int32_t category, double price, bool onSale,
                       double salePrice) {
    ShopItem item;
    item.baseName = name;
    item.entryId = name;
    item.displayName = name;
    item.category = category;
    item.paymentKind = 1;
    item.quantity = 1;
    item.visible = true;
    item.coinPrice = price;
    item.salePrice = onSale ? salePrice : 0.0;
    item.onSale = onSale;
    return item;
}

// The store manager's priority file.
class PriorityFile final : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        out =
            name == "ShopItemPriority.json"
                ? R"({"Items": {"Health_Kit": "5", "Suit_Red": "2"}, "Suits": {"Classic_suit": 9}})"
            : name == "ServerIndexMap.json"
                ? R"({"1071": "Skill_Dash", "1072": "Skill_Dash_2", "2": "Tarrow_gene", "5": "Booster_Speed"})"
                                            : "";
        return !out.empty();
    }
};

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
        store.LoadCatalogueFiles();
        store.AddShopItem("Suit_Red", ShopWorldItem("Suit_Red", 0, 120, false, 0));
        store.AddShopItem("Health_Kit", ShopWorldItem("Health_Kit", 0, 50, true, 40));
        store.AddShopItem("Classic_suit", ShopWorldItem("Classic_suit", 2, 500, false, 0));
        // An App Store item is the store manager's tab, not the coin shop's.
        ShopItem pack = ShopWorldItem("Coins_500", 0, 0, false, 0);
        pack.paymentKind = 0;
        store.AddShopItem("Coins_500", pack);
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
    PriorityFile files;
    CIAPManager store{files};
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
    EXPECT_EQ(items[1]->m_discountPercent, -20);
    EXPECT_EQ(items[0]->m_discountPercent, 0);
    EXPECT_DOUBLE_EQ(items[0]->m_price, 120);
    EXPECT_EQ(items[1]->m_currency, 1);
    ASSERT_EQ(GameShopWorld().GetShopList(2).size(), 1u);
    // The same records stay behind the shop's pointers across lists.
    EXPECT_EQ(GameShopWorld().GetShopList(0)[0], items[0]);
}

// Where the social screen credits a gift: by the shop item's payment kind
// (coin items count in the goods under their server id, App Store items in
// the inventory), a collection entry by its item name for server gifts and
// by its collection for mailbox rows, and the collected counts follow.
TEST_F(GameShop, AGiftsKindComesFromTheShopItemAndTheCollectionFromItsColumn) {
    store.AddShopItem("Tarrow_gene", ShopWorldItem("Tarrow_gene", 0, 40, false, 0));
    ISocialWorld& world = GameSocialWorld();
    const struct {
        const char* key;
        int32_t kind;
        const char* serverId;
    } rows[] = {
        {"Tarrow_gene", ISocialWorld::kGoodsItem, "2"},
        // A coin item the server index does not name is still a goods item.
        {"Health_Kit", ISocialWorld::kGoodsItem, ""},
        {"Coins_500", ISocialWorld::kInventoryItem, ""},
        {"Nothing_Here", ISocialWorld::kNoShopItem, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        std::string serverId;
        EXPECT_EQ(world.FindShopItem(row.key, &serverId), row.kind);
        EXPECT_EQ(serverId, row.serverId);
    }
    CItemManager items;
    const char xml[] =
        "<Items><Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
        "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"T\" desc=\"D\"/></Item></Items>";
    items.LoadItemXml(xml, sizeof(xml) - 1);
    CCollectionManager::DestroyInstance();
    CCollectionManager& shards = *CCollectionManager::GetInstance();
    shards.LoadShardListText("name,required,target\r\nShard_Red,30,Suit_Red\r\n");
    EXPECT_TRUE(world.IsCollectionEntry("Shard_Red", true));
    EXPECT_FALSE(world.IsCollectionEntry("Suit_Red", true));
    EXPECT_TRUE(world.IsCollectionEntry("Suit_Red", false));
    EXPECT_FALSE(world.IsCollectionEntry("Shard_Red", false));
    // A credited shard reaches the collection's count; a null "_go" counts
    // none.
    Json::Value go(Json::objectValue);
    go["10"] = 6;
    world.UpdateCollectionsFromGoods(go);
    EXPECT_EQ(shards.FindByName("Shard_Red")->GetCount(), 6);
    world.UpdateCollectionsFromGoods(Json::Value());
    EXPECT_EQ(shards.FindByName("Shard_Red")->GetCount(), 0);
    CCollectionManager::DestroyInstance();
}

// The social screen's friends import and Game Center read times are kept
// in the save and read back by the next start, and so are the Game Center
// friends the session lists.
TEST_F(GameShop, TheSocialImportTimesAndGameCenterFriendsAreSaved) {
    ISocialWorld& world = GameSocialWorld();
    {
        std::unique_ptr<CSaveManager> save = OpenSave();
        EXPECT_EQ(world.LastFacebookImport(), 0);
        EXPECT_EQ(world.LastGameCenterRead(), 0);
        world.SetLastFacebookImport(int64_t{1700003600});
        world.SetLastGameCenterRead(int64_t{1700001200});
        for (int32_t t : {0, 16, 16}) {
            save->Update(t);
        }
    }
    std::unique_ptr<CSaveManager> save = OpenSave();
    EXPECT_EQ(world.LastFacebookImport(), 1700003600);
    EXPECT_EQ(world.LastGameCenterRead(), 1700001200);
    // A log-out forgets the import.
    world.SetLastFacebookImport(0);
    EXPECT_EQ(world.LastFacebookImport(), 0);
    // The Game Center friends the session found, counted and cleared.
    SaveGameCenterFriends({"gamecenter:G:1", "gamecenter:G:2"});
    EXPECT_EQ(SavedGameCenterFriends(),
              (std::vector<std::string>{"gamecenter:G:1", "gamecenter:G:2"}));
    EXPECT_EQ(world.GameCenterFriendCount(), 2u);
    world.ClearGameCenterFriends();
    EXPECT_EQ(world.GameCenterFriendCount(), 0u);
}

// A social log-in that moved the player to another account: the next
// profile check takes that account's copy, and the save reads itself again;
// taking the copy ends the request.
TEST_F(GameShop, AnAccountSwitchTakesTheServersCopyAtTheNextSync) {
    std::unique_ptr<CSaveManager> save = OpenSave();
    ASSERT_TRUE(save->AllLoaded());
    EXPECT_FALSE(save->ServerCopyCheck());
    GameSocialWorld().TakeServerCopyAtNextSync();
    EXPECT_TRUE(save->ServerCopyCheck());
    EXPECT_FALSE(save->AllLoaded()) << "a synchronisation was asked for";
    save->SetPendingServerDocument(Json::Value(Json::objectValue));
    EXPECT_FALSE(save->ServerCopyCheck());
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

// The store's transactions wait while the server's copy of the save is
// pending: the save's next tick replaces the section, and a credit made
// before it would be gone with the record that it was made.
TEST_F(GameShop, TheStoreWaitsWhileTheServersCopyIsPendingInTheSave) {
    std::unique_ptr<CSaveManager> save = OpenSave();
    EXPECT_TRUE(GameShopHost().IsSaveSettled());
    Json::Value server(Json::objectValue);
    server["_inventory"]["coins"] = 300;
    save->SetPendingServerDocument(server);
    EXPECT_FALSE(GameShopHost().IsSaveSettled());
    save->Update(16);
    EXPECT_TRUE(GameShopHost().IsSaveSettled());
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 300);
}

// A store credit journalled through the game's host lands in the journal
// file beside the real save: the server's copy of another profile replaces
// the save, the store manager's replay brings the credit onto it once, and
// a restart (the journal read back from its file) replays nothing more.
TEST_F(GameShop, AStoreCreditOutlivesTheServersCopyReplacingTheSave) {
    CIAPManager manager(GameShopHost());
    {
        std::unique_ptr<CSaveManager> save = OpenSave();
        Json::Value inventory(Json::objectValue);
        inventory["coins"] = 100;
        Json(*save).SetValue("_inventory", inventory);
        ASSERT_TRUE(manager.CreditInventory(500, "coins", "t9"));
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 600);
        ASSERT_TRUE(std::filesystem::exists(save->CreditJournalPath()));
        Json::Value server(Json::objectValue);
        server["_inventory"]["coins"] = 300;
        save->SetPendingServerDocument(server);
        // The replacement, and the reload that follows it.
        for (int32_t tick = 0; tick < 4; ++tick) {
            save->Update(16);
        }
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 300);
        manager.ReplayCreditJournal();
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 800);
        manager.ReplayCreditJournal();
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 800);
        save->Update(16);
    }
    std::unique_ptr<CSaveManager> save = OpenSave();
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 800);
    ASSERT_EQ(save->CreditJournal().size(), 1u);
    manager.ReplayCreditJournal();
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 800);
    EXPECT_TRUE(manager.IsTransactionCredited("t9"));
    // The purchase's confirmation is the only box the credit showed.
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->CloseConfirmBox(0);
    }
}

// A server's grant outside the store (the first log-in's reward) is credited
// once by its id and journalled: the player then loading the cloud's copy of
// another device, which never had it, keeps the coins, and neither a grant
// of the same id again nor a second replay adds more.
TEST_F(GameShop, AGrantOutlivesTheServersCopyReplacingTheSave) {
    CIAPManager manager(GameShopHost());
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 700;
    Json(*save).SetValue("_inventory", inventory);
    ASSERT_TRUE(manager.CreditGrant(1000, "coins", "first_login:fb1"));
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 1700);
    EXPECT_FALSE(manager.CreditGrant(1000, "coins", "first_login:fb1"));
    EXPECT_FALSE(manager.CreditGrant(5, "no_such_key", "grant:2"));
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 1700);
    Json::Value server(Json::objectValue);
    server["_inventory"]["coins"] = 900;
    save->SetPendingServerDocument(server);
    for (int32_t tick = 0; tick < 4; ++tick) {
        save->Update(16);
    }
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 900);
    manager.ReplayCreditJournal();
    manager.ReplayCreditJournal();
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 1900);
    EXPECT_FALSE(manager.CreditGrant(1000, "coins", "first_login:fb1"));
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 1900);
    save->Update(16);
}

// The store manager's coin purchases (boosters, goods) are paid from the
// saved coins and delivered into the saved "_go" in one write; a price above
// the coins, or goods without a key the save counts, change nothing.
TEST_F(GameShop, TheStoreManagersCoinPurchasesArePaidFromTheSave) {
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 100;
    Json(*save).SetValue("_inventory", inventory);
    Json::Value go(Json::objectValue);
    go["3"] = 1;
    Json(*save).SetValue("_go", go);
    const struct {
        const char* key;
        int32_t price;
        int32_t code;
        int32_t coinsAfter;
        int32_t heldAfter;
    } rows[] = {
        {"3", 30, 0, 70, 3},
        {"3", 200, -20003, 70, 3},
        {"3", -201404, 0, 70, 5},  // free
        {"", 10, -1, 70, 5},       // no goods key: not sold
        {"3", 70, 0, 0, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.price) + " " + row.key);
        int32_t code = 1;
        Json::Value answer;
        GameShopHost().BuyGoods({{row.key, 2}}, row.price,
                                [&](int32_t result, const Json::Value& document) {
                                    code = result;
                                    answer = document;
                                });
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), row.coinsAfter);
        EXPECT_EQ(Json(*save).GetValue("_go")["3"].asInt(), row.heldAfter);
        EXPECT_FALSE(Json(*save).GetValue("_go").isMember(""));
        if (row.code != -1) {
            EXPECT_EQ(answer["cash"].asInt(), row.coinsAfter);
        }
        if (row.code == 0) {
            EXPECT_EQ(answer["goods"]["3"].asInt(), row.heldAfter);
        }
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
    EXPECT_FLOAT_EQ(files.modelScale, 1.0f) << "no class library: the model's own size";
    ASSERT_TRUE(world.GetSuitFiles(5, files));
    EXPECT_EQ(files.name, "Red_suit");
    // The suits are the hero's models: the preview scales them as the
    // hero's class scales the hero.
    {
        CGameObjectManager objects;
        auto placement = std::make_unique<CPlacementRecord>();
        placement->scale = {64.0f, 64.0f, 64.0f};
        ClassAttributeEntry entry;
        entry.instanceData = true;
        entry.attributeId = CPlacementRecord::kTypeId;
        entry.record = std::move(placement);
        objects.Library().attributes[object_type::kPlayer].push_back(std::move(entry));
        ASSERT_TRUE(world.GetSuitFiles(1, files));
        EXPECT_FLOAT_EQ(files.modelScale, 64.0f);
    }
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

// A skill level bought on the tree: the coins are paid once, the level is
// the save's, and the skill manager gets the level back from the store's
// server index (the level's goods key, "1071" in the map), so no purchase is paid for nothing.
TEST_F(GameShop, ASkillLevelBoughtOnTheTreeIsPaidOnceAndReachesTheSkill) {
    store.AddShopItem("Skill_Dash", ShopWorldItem("Skill_Dash", 4, 100, false, 0));
    store.AddShopItem("Skill_Dash_2", ShopWorldItem("Skill_Dash_2", 4, 100, false, 0));
    CSkillManager skills;
    CMCSkill& dash = skills.heroSkills[7];
    dash.levelCount = 2;
    dash.levelNames[0] = "Skill_Dash";
    dash.levelNames[1] = "Skill_Dash_2";
    dash.level = 0;
    InstallProgressionHooks();
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 350;
    Json(*save).SetValue("_inventory", inventory);
    Json(*save).Save();
    save->Update(16);
    ISkillTreeWorld* tree = CSkillTreeMenu::World();
    ASSERT_NE(tree, nullptr);
    const std::vector<CShopItem*> entries = tree->GetSkillEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(tree->Buy("Skill_Dash"), 0);
    EXPECT_EQ(skills.heroSkills[7].level, 1);
    EXPECT_TRUE(skills.heroSkills[7].owned);
    EXPECT_EQ(economy.GetCoins(), 250);
    // The owned level again, with coins enough: refused before a coin is
    // taken, the level as it was.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tree->Buy("Skill_Dash"), -2);
    }
    EXPECT_EQ(economy.GetCoins(), 250);
    EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 250);
    EXPECT_EQ(Json(*save).GetValue("_go")["1071"].asInt(), 1);
    // The next level is bought, once.
    EXPECT_EQ(tree->Buy("Skill_Dash_2"), 0);
    EXPECT_EQ(skills.heroSkills[7].level, 2);
    EXPECT_EQ(tree->Buy("Skill_Dash_2"), -2);
    EXPECT_EQ(economy.GetCoins(), 150);
    // A level the skill manager holds (applied from the save) while its
    // entry's count says none is refused too.
    for (CShopItem* entry : tree->GetSkillEntries()) {
        entry->m_ownedCount = 0;
    }
    EXPECT_EQ(tree->Buy("Skill_Dash"), -2);
    EXPECT_EQ(economy.GetCoins(), 150);
    skills.SetWorld(nullptr);
}

// A shop or skill tree opened while the store's catalogue is on its way
// waits for it: marking the catalogue missing then ended the store's
// loading, and the player read that the coin packs cannot be shown.
TEST_F(GameShop, AShopOpenedWhileTheCatalogueLoadsWaitsForIt) {
    CIAPManager loading{files};
    ASSERT_EQ(CIAPManager::GetInstance(), &loading);
    loading.StartStore(true);
    ASSERT_TRUE(loading.IsCatalogueLoading());
    InstallProgressionHooks();
    CStateMachine& states = CStateMachine::GetGlobal();
    states.PushState(new CShopMenu(2, 2, ""));
    states.Update(0);
    states.PushState(new CSkillTreeMenu(0, 0, 0));
    states.Update(0);
    EXPECT_TRUE(loading.IsCatalogueLoading());
    EXPECT_FALSE(loading.IsResultPending());
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    ASSERT_NE(popups, nullptr);
    EXPECT_TRUE(popups->IsWaitingShown());
    popups->HideWaiting(2);
    states.PopAll();
    states.Update(0);
    RemoveProgressionHooks();
}

// A skill tree opened before the catalogue came lists nothing; the store's
// notification once the catalogue (or a purchase) is there fills it.
TEST_F(GameShop, ASkillTreeOpenedBeforeTheCatalogueFillsWhenTheStoreNotifiesIt) {
    InstallProgressionHooks();
    auto* tree = new CSkillTreeMenu(0, 0, 0);
    CStateMachine& states = CStateMachine::GetGlobal();
    states.PushState(tree);
    states.Update(0);
    ASSERT_EQ(states.GetCurrentState(), tree);
    EXPECT_EQ(tree->EntryCount(), 0u);
    store.AddShopItem("Skill_Dash", ShopWorldItem("Skill_Dash", 4, 100, false, 0));
    store.AddShopItem("Skill_Dash_2", ShopWorldItem("Skill_Dash_2", 4, 100, false, 0));
    GameShopHost().NotifyScreen("shop.storeRefresh");
    EXPECT_EQ(tree->EntryCount(), 0u);
    GameShopHost().NotifyScreen("skills.refresh");
    EXPECT_EQ(tree->EntryCount(), 2u);
    states.PopAll();
    states.Update(0);
    RemoveProgressionHooks();
}

// Equipping a suit makes it the skill manager's current suit, which the
// hero's model and combat read, and writes the skills section: the next
// start wears it.
TEST_F(GameShop, AnEquippedSuitIsTheHerosAndIsWornAfterARestart) {
    CSkillManager skills;
    for (int32_t i = 0; i < 3; ++i) {
        CMCSuitInfo suit;
        suit.suitIndex = i;
        suit.suitName = i == 1 ? "Stealth_suit" : "Classic_suit";
        suit.modelFile = i == 1 ? "suit_stealth.bdae" : "suit_classic.bdae";
        suit.factor[2] = i == 1 ? 1.25f : 1.0f;  // the hit points
        skills.suits.push_back(suit);
    }
    IShopWorld& world = GameShopWorld();
    // What the hero's model and hits read: the normal suit keeps the hero's
    // own model and plain hit points.
    ICombatSkills& hero = *GameCombatSkills();
    std::string clips, model;
    EXPECT_FALSE(hero.GetCurrentSuitFiles(clips, model));
    EXPECT_FLOAT_EQ(hero.SuitHitPointFactor(), 1.0f);
    // A start: the skills section gives the skill manager its worn suit as
    // it loads.
    const auto start = [this] {
        auto save = std::make_unique<CSaveManager>(folder.string());
        InstallGameSections(*save);
        InstallProgressionSave(*save);
        save->SetClock([] { return int64_t{1700000000}; });
        save->SetDecisionTaken(true);
        save->ReloadOwnFiles();
        for (int32_t t : {0, 0, 16}) {
            save->Update(t);
        }
        return save;
    };
    {
        std::unique_ptr<CSaveManager> save = start();
        world.SetCurrentSuit(1);
        world.ApplySuit(true);  // no hero: nothing to dress
        EXPECT_EQ(skills.GetCurrentSuit(), 1);
        EXPECT_EQ(world.GetCurrentSuit(), 1);
        EXPECT_EQ(hero.CurrentSuitId(), 1);
        ASSERT_TRUE(hero.GetCurrentSuitFiles(clips, model));
        EXPECT_EQ(model, "suit_stealth.bdae");
        EXPECT_EQ(clips, "hero.bdae");
        EXPECT_FLOAT_EQ(hero.SuitHitPointFactor(), 1.25f);
        save->Update(16);
    }
    skills.SetCurrentSuit(0);
    {
        std::unique_ptr<CSaveManager> save = start();
        EXPECT_EQ(skills.GetCurrentSuit(), 1) << "the worn suit came back from the save";
        EXPECT_EQ(world.GetCurrentSuit(), 1);
        // Back to the normal suit: saved as well, and the hero, who wore
        // another, takes the normal suit's model again.
        world.SetCurrentSuit(0);
        ASSERT_TRUE(hero.GetCurrentSuitFiles(clips, model));
        EXPECT_EQ(model, "suit_classic.bdae");
        save->Update(16);
    }
    skills.SetCurrentSuit(2);
    std::unique_ptr<CSaveManager> save = start();
    EXPECT_EQ(skills.GetCurrentSuit(), 0);
}

// A potion the store counts (the item table's item, under its goods key)
// is delivered where the store and the item manager count it, in "_go" in
// the same write as the coins. Stored under its shop name it was paid for
// and never counted.
TEST_F(GameShop, ACoinPurchaseOfACountedItemIsDeliveredWhereTheStoreCountsIt) {
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        store.AddShopItem("Tarrow_gene", ShopWorldItem("Tarrow_gene", 0, 40, false, 0));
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
            bool listed = false;
            for (const hud::SHudCatalogueItem& item : items)
                listed = listed || (item.name == "Tarrow_gene" && item.price == 40);
            EXPECT_TRUE(listed);
            hud.Buy("Tarrow_gene");
            EXPECT_EQ(economy.GetCoins(), 60);
            EXPECT_EQ(store.FindShopItem("Tarrow_gene")->ownedCount, 1);
            save->Update(16);
        }
        std::unique_ptr<CSaveManager> save = OpenSave();
        const Json::Value stock = Json(*save).GetValue("_go");
        EXPECT_EQ(stock["2"].asInt(), 1);
        EXPECT_EQ(Json(*save).GetValue("_inventory")["coins"].asInt(), 60);
        EXPECT_FALSE(Json(*save).GetValue("_go").isMember("Tarrow_gene"));
    }
}

// The gene vial's purchase through the HUD: the store's coin potion is
// offered for coins on the prompt, and its yes pays and delivers once even
// when pressed twice; an App Store item is not offered for coins.
TEST_F(GameShop, AVialsPotionBoughtOnTheHudPromptIsPaidAndCountedOnce) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    store.AddShopItem("Tarrow_gene", ShopWorldItem("Tarrow_gene", 0, 40, false, 0));
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 100;
    Json(*save).SetValue("_inventory", inventory);
    Json(*save).Save();
    save->Update(16);
    // The wallet as the game's load leaves it, in step with the save.
    economy.SetCoins(100);

    InstallGameHud();
    CHudManager widgets;
    widgets.CreateWidgets(nullptr);
    auto state = std::make_unique<hud::CIngameHudMenu>();
    // The store's list arrived after play began: the play's next frame
    // gives the HUD its copy.
    EXPECT_FALSE(state->IsCatalogueLoaded());
    CGameHudStateWorld().UpdatePlay(16);
    EXPECT_TRUE(state->IsCatalogueLoaded());
    CHudWidget* prompt = widgets.GetWidget(72);
    ASSERT_NE(prompt, nullptr);
    // The HUD's copy of the catalogue sells only the store's coin items for
    // coins: the App Store's coin pack is real money (it has no coin price).
    for (const hud::SHudCatalogueItem& item : CGameHudStateWorld().CatalogueItems()) {
        if (item.name == "Coins_500" || item.name == "Tarrow_gene") {
            EXPECT_EQ(item.currency, item.name == "Tarrow_gene" ? 1 : 0) << item.name;
        }
    }
    state->PromptItemPurchase("Tarrow_gene");
    EXPECT_TRUE(prompt->IsVisible());
    EXPECT_EQ(state->PurchaseItem(), "Tarrow_gene");
    state->OnCommand("btnYesPressed", "PurchasePop");
    state->OnCommand("btnYesPressed", "PurchasePop");
    EXPECT_FALSE(prompt->IsVisible());
    EXPECT_EQ(economy.GetCoins(), 60);
    EXPECT_EQ(store.FindShopItem("Tarrow_gene")->ownedCount, 1);
    save->Update(16);
    state.reset();
    widgets.DestroyWidgets();
    UninstallGameHud();

    std::unique_ptr<CSaveManager> reopened = OpenSave();
    EXPECT_EQ(Json(*reopened).GetValue("_go")["2"].asInt(), 1);
    EXPECT_EQ(Json(*reopened).GetValue("_inventory")["coins"].asInt(), 60);
}

namespace {

// A store facade that counts the restores it is asked for.
class RestoreCountingStore final : public iap::Store {
public:
    bool IsInitialized() const override { return true; }
    int32_t RestorePurchases() override {
        ++restores;
        return 0;
    }
    int32_t restores = 0;
};

// The store manager's side of the device: its connection and the boxes it
// shows.
class RestoreHost final : public IShopHost {
public:
    bool IsInternetReachable() override { return online; }
    void ShowConfirmBox(const std::string& text, std::function<void()> onClosed) override {
        (void)onClosed;
        boxes.push_back(text);
    }
    bool online = true;
    std::vector<std::string> boxes;
};

}  // namespace

// The shop's restore button restores the player's App Store purchases
// through the store manager: online it asks the store, offline it says so,
// and never claims a missing connection while there is one.
TEST_F(GameShop, TheRestoreButtonRestoresThroughTheStoreManager) {
    auto counting = std::make_shared<RestoreCountingStore>();
    iap::Store::SetInstanceForTest(counting);
    {
        RestoreHost host;
        CIAPManager manager(host);
        GameShopWorld().RestorePurchases();
        GameShopWorld().RestorePurchases();
        EXPECT_EQ(counting->restores, 2);
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(manager.GetNoInternetCount(), 0);
        host.online = false;
        GameShopWorld().RestorePurchases();
        EXPECT_EQ(counting->restores, 2);
        EXPECT_EQ(host.boxes, std::vector<std::string>{"UI_No_Internet"});
        EXPECT_EQ(manager.GetNoInternetCount(), 1);
    }
    iap::Store::ReleaseInstance();
}

namespace {

// The demo's speed booster: item 5 of the item table, kept among the game
// objects under server index 5.
constexpr char kBoosterItemXml[] =
    "<Items><Item name=\"Booster_Speed\"><category name=\"OffLine\"/><id name=\"5\"/>"
    "<effect name=\"Booster\" num=\"30\" time=\"20000\"/>"
    "<ui icon=\"i\" title=\"ITEM_BoostSpeed_Title\" desc=\"ITEM_BoostSpeed_Desc\"/></Item>"
    "</Items>";

void RunMainLoop() {
    while (platform::RunLoop::Main().RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
}

}  // namespace

// An item used from the shop comes out of the save's stock through the item
// manager, once per use; its answer comes a frame later and reaches the
// shop that asked only while that shop is still on the stack: one left (and
// freed) before the answer still has its unit spent and its effect given.
TEST_F(GameShop, AnItemUsedFromTheShopIsSpentOnceAndAnswersOnlyAShopStillThere) {
    store.AddShopItem("Booster_Speed", ShopWorldItem("Booster_Speed", 0, 60, false, 0));
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value go(Json::objectValue);
    go["5"] = 2;
    Json(*save).SetValue("_go", go);
    Json(*save).Save();
    CItemManager items;
    items.LoadItemXml(kBoosterItemXml, sizeof(kBoosterItemXml) - 1);
    InstallProgressionHooks();
    IShopWorld& world = GameShopWorld();

    ShopItemData item;
    EXPECT_FALSE(world.FindItem("Nothing_Here", item));
    ASSERT_TRUE(world.FindItem("Booster_Speed", item));
    EXPECT_EQ(item.name, "Booster_Speed");
    EXPECT_EQ(item.titleId, "ITEM_BoostSpeed_Title");
    EXPECT_EQ(item.descId, "ITEM_BoostSpeed_Desc");
    EXPECT_EQ(item.id, 5);
    CShopItem* entry = nullptr;
    for (CShopItem* listed : world.GetShopList(0)) {
        entry = listed->m_name == "Booster_Speed" ? listed : entry;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_ownedCount, 2);

    // A shop on the stack under another screen: the answer reaches it.
    auto* shop = new CShopMenu(2, 0, "");
    CStateMachine& states = CStateMachine::GetGlobal();
    states.PushState(shop);
    states.Update(0);
    ASSERT_EQ(states.GetCurrentState(), shop);
    states.PushState(new CShopMenu(2, 0, ""));
    states.Update(0);
    world.UseItem(item, *shop);
    EXPECT_EQ(entry->m_ownedCount, 2);  // not before the answer's frame
    items.Update();
    EXPECT_EQ(entry->m_ownedCount, 1);
    EXPECT_EQ(Json(*save).GetValue("_go")["5"].asInt(), 1);

    // A shop left and freed before the answer: the unit is spent all the same.
    auto leaving = std::make_unique<CShopMenu>(2, 0, "");
    world.UseItem(item, *leaving);
    leaving.reset();
    items.Update();
    EXPECT_EQ(entry->m_ownedCount, 0);
    EXPECT_EQ(items.PendingCount(), 0u);

    // None left: the stock stays at 0 and nothing more is spent.
    world.UseItem(item, *shop);
    items.Update();
    EXPECT_EQ(entry->m_ownedCount, 0);
    states.PopAll();
    states.Update(0);
    save->Update(16);
    RemoveProgressionHooks();
    save.reset();
    EXPECT_EQ(Json(*OpenSave()).GetValue("_go")["5"].asInt(), 0);
}

// The shop follows the game's tutorial: at step 38 (which entering through
// the manager would end, so the test sets it) a store refresh hands over to
// step 39, the first tip, on the items tab; a coin purchase's answer reaches
// the shop on top after the buy press and moves the tutorial to its second
// tip (41); closing the shop ends the tutorial with its done flag.
TEST_F(GameShop, TheShopTutorialRunsOnTheTutorialManager) {
    std::unique_ptr<CSaveManager> save = OpenSave();
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 500;
    Json(*save).SetValue("_inventory", inventory);
    Json(*save).Save();
    economy.SetCoins(500);
    // The store's coin packs are there: the shop lists its entries.
    store.BuildCategory(
        R"({"items":[{"entry_id":"Coins_500_1","name":"n","description":"d","item":"coins",)"
        R"("quantity":500,"category":"shop","locale":"en_US=USD","billing_methods":[{"type":)"
        R"("ios","name":"ios","currency":"USD","currency_symbol":"$","price":4.99,)"
        R"("display_price":"$4.99","content_id":"com.veld2.coins_500"}]}]})",
        "coins");
    ASSERT_EQ(CIAPManager::GetCategoryItemCount(0), 1);
    CTutorialManager tutorial;
    InstallProgressionHooks();
    IShopWorld& world = GameShopWorld();
    EXPECT_FALSE(world.TutorialActive());
    EXPECT_EQ(world.TutorialStep(), -1);
    tutorial.active = true;
    tutorial.step = 38;
    EXPECT_TRUE(world.TutorialActive());
    EXPECT_FALSE(world.TutorialFlags(0x4000));

    auto* shop = new CShopMenu(2, 2, "");
    CStateMachine& states = CStateMachine::GetGlobal();
    states.PushState(shop);
    states.Update(0);
    ASSERT_EQ(states.GetCurrentState(), shop);
    shop->OnStoreRefreshed();
    EXPECT_EQ(tutorial.GetStep(), 39);
    EXPECT_EQ(world.TutorialStep(), 39);
    EXPECT_EQ(shop->Tab(), 0);
    shop->ResetList(0);

    shop->OnCommand("btnBuyPressed", "Health_Kit");
    EXPECT_EQ(shop->TutorialState(), 1);
    EXPECT_EQ(economy.GetCoins(), 460);
    RunMainLoop();
    EXPECT_EQ(shop->TutorialState(), 3);
    states.Update(16);
    EXPECT_EQ(tutorial.GetStep(), 41);
    EXPECT_EQ(shop->TutorialState(), 0);

    shop->OnCommand("btnXPressed", "Shop");
    EXPECT_EQ(tutorial.GetStep(), 42);
    EXPECT_TRUE(tutorial.TestFlags(0x4000));
    EXPECT_FALSE(world.TutorialActive());
    states.PopAll();
    states.Update(0);
    RunMainLoop();
    RemoveProgressionHooks();
    g_ShopCategories.clear();
}
