// The shop built from the demo's own four data files, as the game builds it
// in local-catalogue mode.
#include <fstream>
#include <sstream>

#include "shop_test_support.h"

namespace {

class ShopContent : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        for (const char* name : {"IapLocalData.json", "IapProfileMap.json", "ServerIndexMap.json",
                                 "ShopItemPriority.json"}) {
            std::ifstream in(std::string(SHOP_CONTENT_DIR) + "/" + name, std::ios::binary);
            ASSERT_TRUE(in) << name;
            std::stringstream text;
            text << in.rdbuf();
            host.files[name] = text.str();
        }
        host.localMode = true;
        host.online = false;
        store->dataStatus = iap::kStoreNoCatalogue;
        Make();
        manager->LoadCatalogueFiles();
        manager->StartStore(true);
        RunUntil(7);
        ASSERT_EQ(manager->GetState(), 7);
    }
};

TEST_F(ShopContent, TabsListTheDemoCatalogueInPriorityOrder) {
    const struct {
        int32_t tab;
        const char* names;
    } rows[] = {
        {0, "Nano_Structure,Tarrow_gene,Arena_portoal_key"},
        {1, "Booster_ATK_Tier,Booster_DEF_Tier"},
        {2, "Stealth_suit,Suit_Red"},
        {3, "Coins_500,Coins_1200,Coins_3000"},
        {4, ""},
        {5, "Package_BA"},
    };
    for (const auto& row : rows) {
        std::string names;
        for (const ShopItem* item : manager->ListTabItems(row.tab))
            names += (names.empty() ? "" : ",") + item->baseName;
        EXPECT_EQ(names, row.names) << row.tab;
    }
    const ShopItem* chest = manager->FindShopItem("Coins_3000");
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->discountPercent, -30);
    EXPECT_EQ(chest->priceText, "$19.99");
    EXPECT_EQ(chest->salePriceText, "$13.99");
    const ShopItem* pile = manager->FindShopItem("Coins_1200");
    ASSERT_NE(pile, nullptr);
    EXPECT_TRUE(pile->hasQuantityPromotion);
    EXPECT_EQ(pile->quantity, 1000);
    EXPECT_EQ(pile->promotionQuantity, 1200);
    EXPECT_EQ(manager->GetRefreshPromotionEndDate(), "2027-03-28 01:30:00Z");
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(0), 3);  // the coin packs
}

TEST_F(ShopContent, CountsLandWhereTheSaveBooksThem) {
    // A mission books an item into "_go" under its decimal item id; the
    // store's purchases land in "_inventory" under the profile map's keys.
    Json::Value document(Json::objectValue);
    document["goods"] = shopjson::Parse(R"({"3":5,"2":1,"85":2})");
    // The revive item's key is the item manager's own for it ("Iap_item").
    document["inventory"] = shopjson::Parse(R"({"Iap_item":4,"Suit_Stealth":1,"Iap_key":2})");
    manager->ApplyCountDocuments(0, document);
    EXPECT_EQ(manager->GetItemCount("Battery", false), 5);
    EXPECT_EQ(manager->GetItemCount("Tarrow_gene", false), 1);
    EXPECT_EQ(manager->GetItemCount("Suit_Part", false), 2);
    EXPECT_EQ(manager->FindShopItem("Nano_Structure")->ownedCount, 4);
    EXPECT_EQ(manager->FindShopItem("Stealth_suit")->ownedCount, 1);
    EXPECT_EQ(manager->FindShopItem("Arena_portoal_key")->ownedCount, 2);

    // Every catalogue item's key is one the crediting knows, so no demo
    // purchase is left uncredited.
    host.save["_inventory"] = shopjson::Parse(R"({"coins":0})");
    for (const auto& [name, item] : manager->GetShopItems()) {
        SCOPED_TRACE(name);
        const std::string key = item->category == 3 ? "coins" : manager->GetInventoryKey(name);
        if (item->category == 1)
            continue;  // boosters only set the arena's recommendation
        ASSERT_FALSE(key.empty());
        EXPECT_TRUE(manager->CreditPurchase(1, key, "demo-" + name));
    }
}

}  // namespace
