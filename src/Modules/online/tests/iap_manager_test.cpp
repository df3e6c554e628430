#include "iap_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online_json.h"

namespace {

TEST(IAPManager, PrioritiesByCategoryAndItemsReplacedByName) {
    CIAPManager shop;
    ASSERT_TRUE(shop.SetPriorityDocument(
        "{\"Items\":{\"Kit\":3},\"Suits\":{\"Red\":7},\"Tarrow_Points\":{\"Kit\":1}}"));
    EXPECT_EQ(shop.GetItemPriority("Kit", 0), 3);
    EXPECT_EQ(shop.GetItemPriority("Red", 2), 7);
    EXPECT_EQ(shop.GetItemPriority("Kit", 3), 1);
    EXPECT_EQ(shop.GetItemPriority("Kit", 1), 0);
    EXPECT_EQ(shop.GetItemPriority("Kit", 4), 0);
    EXPECT_EQ(shop.GetItemPriority("Kit", -1), 0);
    EXPECT_FALSE(shop.SetPriorityDocument("[1,2]"));
    EXPECT_EQ(shop.GetItemPriority("Kit", 0), 0);

    auto first = std::make_unique<CIAPItem>();
    first->currentPrice = 1.0;
    shop.AddCatalogueItem("Kit", std::move(first));
    auto second = std::make_unique<CIAPItem>();
    second->currentPrice = 2.0;
    shop.AddCatalogueItem("Kit", std::move(second));
    ASSERT_EQ(shop.ItemCount(), 1u);
    EXPECT_EQ(shop.FindItem("Kit")->currentPrice, 2.0);
}

// The owned counts come from the stock document each product's storage kind
// names, under its server index; what is not a whole count there is none.
TEST(IAPManager, OwnedCountsComeFromTheStockDocumentOfTheirStorageKind) {
    CIAPManager shop;
    auto add = [&shop](const char* name, int32_t kind, const char* index, int32_t classCode) {
        auto item = std::make_unique<CIAPItem>();
        item->storageKind = kind;
        item->serverIndex = index;
        item->classCode = classCode;
        item->ownedCount = 99;
        shop.AddCatalogueItem(name, std::move(item));
    };
    add("Nano_Structure", 0, "Iap_item", 0);
    add("Battery", 1, "12", 0);
    add("Suit_Red", 1, "40", 2);
    add("Suit_Blue", 1, "41", 2);
    add("Suit_Grey", 1, "42", 2);
    add("Booster", 1, "", 0);
    add("Text", 1, "13", 0);
    add("Huge", 1, "14", 0);
    add("Low", 0, "Iap_low", 0);
    Json::Value goods(Json::objectValue);
    goods["Iap_item"] = 4;
    goods["12"] = 77;  // A named-goods member does not count a game object.
    goods["Iap_low"] = Json::Int64(-5000000000);
    Json::Value objects(Json::objectValue);
    objects["12"] = 3;
    objects["40"] = 1;
    objects["41"] = 0;
    objects["13"] = "7";
    objects["14"] = Json::UInt64(1) << 40;
    objects["Iap_item"] = 9;
    shop.namedGoods = goods;
    shop.gameObjects = objects;

    EXPECT_EQ(shop.RefreshItemCounts(), 1);  // Only the red suit is owned.
    const struct {
        const char* name;
        int32_t owned;
    } rows[] = {{"Nano_Structure", 4}, {"Battery", 3},      {"Suit_Red", 1},
                {"Suit_Blue", 0},      {"Suit_Grey", 0},    {"Booster", 0},
                {"Text", 0},           {"Huge", INT32_MAX}, {"Low", INT32_MIN}};
    for (const auto& row : rows) {
        EXPECT_EQ(shop.FindItem(row.name)->ownedCount, row.owned) << row.name;
    }

    std::string name;
    int32_t kind = -1;
    EXPECT_TRUE(shop.GetProductNameForIndex("12", name, kind));
    EXPECT_EQ(name, "Battery");
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(shop.GetProductNameForIndex("Iap_item", name, kind));  // Named goods.
    EXPECT_FALSE(shop.GetProductNameForIndex("", name, kind));
    EXPECT_EQ(shop.GetServerIndex("Battery"), "12");
    EXPECT_EQ(shop.GetServerIndex("Missing"), "");
    shop.SetGameObjectCount("Battery", 5);
    shop.SetGameObjectCount("Booster", 5);  // No index: nothing written.
    EXPECT_EQ(shop.gameObjects["12"].asInt(), 5);
    EXPECT_FALSE(shop.gameObjects.isMember(""));
    EXPECT_EQ(shop.RefreshItemCounts(), 1);
    EXPECT_EQ(shop.FindProduct("Battery")->ownedCount, 5);
    EXPECT_EQ(shop.FindProduct("Missing"), nullptr);
}

}  // namespace
