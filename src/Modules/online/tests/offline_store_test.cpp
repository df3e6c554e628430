/*
 * Checks the reader of the offline store's catalogue, the discount rules of a single item and the
 * bookkeeping of the in-game shop. OfflineStore is one shared instance: Initialize takes the first
 * catalogue text, ParseItems refills the list from later ones, and Reset, called around each
 * fixture test, returns it to its empty state. StoreOfflineItem is read straight from a JSON value
 * without the store. CIAPManager is built anew in its tests, keeps items by name and takes their
 * owned counts from two JSON documents that have to be set before a refresh.
 */
#include "offline_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "iap_manager.h"
#include "online_json.h"

namespace {

// A catalogue of one item around the given item members.
std::string catalogueOf(const std::string& itemMembers) {
    // The argument is pasted in after a comma, so it has to be one or more complete members
    // without surrounding braces.
    return "{\"prices\":[{\"item\":\"Kit\",\"quantity\":1," + itemMembers + "}]}";
}

// A bare member for use inside an item object. It has one price and no `replaced_price`, so it
// gives no billing discount.
const char* const kOneMethod =
    "\"billing_methods\":[{\"type\":\"iap\",\"name\":\"kit\","
    "\"price\":[{\"currency\":\"USD\",\"price\":1.5}]}]";

class OfflineStoreTest : public ::testing::Test {
protected:
    // The instance outlives each test, so it is cleared before, in case something else used it,
    // and again afterwards for whatever runs next.
    void SetUp() override { store.Reset(); }
    void TearDown() override { store.Reset(); }
    OfflineStore& store = OfflineStore::GetInstance();
};

// Before Initialize the list is null rather than empty. A second Initialize is refused even with a
// good text, so newer content has to go through ParseItems.
TEST_F(OfflineStoreTest, InitializesOnceAndRefillsTheListFromNewerBuffers) {
    EXPECT_EQ(store.GetItems(), nullptr);
    ASSERT_EQ(store.Initialize(catalogueOf(kOneMethod)), offline_store::kOk);
    EXPECT_TRUE(store.IsInitialized());
    ASSERT_NE(store.GetItems(), nullptr);
    EXPECT_TRUE(store.GetItems()->IsReady());
    EXPECT_EQ(store.Initialize(catalogueOf(kOneMethod)), offline_store::kAlreadyInitialized);

    const std::string newer =
        "{\"prices\":[{\"item\":\"A\",\"quantity\":2,%s},{\"item\":\"B\",\"quantity\":1,%s}],"
        "\"promotion\":{\"end_date\":\"2027-01-04\"}}";
    std::string text = newer;
    // Each pass fills the first %s still left. Two passes serve items A and B, as kOneMethod
    // contains no %s of its own.
    for (int i = 0; i < 2; ++i) {
        text.replace(text.find("%s"), 2, kOneMethod);
    }
    ASSERT_EQ(store.ParseItems(text), offline_store::kOk);
    // Two items and not three: the refill replaced the Kit of the first catalogue instead of
    // adding to it.
    EXPECT_EQ(store.GetItems()->Size(), 2u);
    ASSERT_NE(store.GetItems()->FindByName("B"), nullptr);
    EXPECT_STREQ(store.GetPromotionEndDate(), "2027-01-04");
}

TEST_F(OfflineStoreTest, ParseItemsBeforeInitializeIsRefused) {
    EXPECT_EQ(store.ParseItems(catalogueOf(kOneMethod)), offline_store::kBufferFailed);
    // The refused call does not create a list either.
    EXPECT_EQ(store.GetItems(), nullptr);
}

// Bad buffers take the reader's error path and never leave a half list.
struct BadBuffer {
    const char* name;
    std::string text;
    int32_t code;
};

TEST_F(OfflineStoreTest, BadBuffersAreRefusedWithTheirCodes) {
    // The rows also fix the order of checks. The "empty name" and "quantity 0" items have no
    // `billing_methods`, which alone would give kParseError as in "no billing", so their
    // kInvalidMember shows that name and quantity are judged first. The deeply nested and
    // oversized texts must come back as an ordinary error code.
    const BadBuffer cases[] = {
        {"not json", "{\"prices\":[", offline_store::kParseError},
        {"no prices", "{\"promotion\":{}}", offline_store::kPricesMissing},
        {"null item", "{\"prices\":[null]}", offline_store::kNullMember},
        {"empty name", "{\"prices\":[{\"item\":\"\",\"quantity\":1}]}",
         offline_store::kInvalidMember},
        {"quantity 0", "{\"prices\":[{\"item\":\"x\",\"quantity\":0}]}",
         offline_store::kInvalidMember},
        {"no billing", catalogueOf("\"category\":[]"), offline_store::kParseError},
        {"null billing", catalogueOf("\"billing_methods\":null"), offline_store::kNullMember},
        {"billing not a list", catalogueOf("\"billing_methods\":7"), offline_store::kParseError},
        {"only unreadable prices",
         catalogueOf("\"billing_methods\":[{\"type\":\"a\",\"name\":\"b\","
                     "\"price\":[{\"currency\":\"USD\",\"price\":-1}]}]"),
         offline_store::kInvalidMember},
        {"deep nesting", "{\"prices\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         offline_store::kParseError},
        {"past the size cap", std::string(offline_store::kMaxBufferBytes + 1, ' '),
         offline_store::kParseError},
    };
    for (const BadBuffer& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Keeps the rows apart: if one were accepted by mistake, the next would otherwise get
        // kAlreadyInitialized instead of its own code.
        store.Reset();
        EXPECT_EQ(store.Initialize(bad.text), bad.code);
        EXPECT_FALSE(store.IsInitialized());
    }
    // One broken item after a good one empties a list that held items.
    store.Reset();
    ASSERT_EQ(store.Initialize(catalogueOf(kOneMethod)), offline_store::kOk);
    const std::string mixed = "{\"prices\":[{\"item\":\"ok\",\"quantity\":1," +
                              std::string(kOneMethod) + "},{\"item\":\"bad\",\"quantity\":-3}]}";
    // A broken item gives a specific code from Initialize but kBufferFailed from ParseItems. Both
    // the old Kit and the good first item are gone, yet GetItems still returns a list, now of size
    // 0.
    EXPECT_EQ(store.ParseItems(mixed), offline_store::kBufferFailed);
    EXPECT_EQ(store.GetItems()->Size(), 0u);
}

// A sale from 200 to 150 is (200 - 150) / 200 = 25 percent, held as a whole number. Equal prices,
// a negative regular price or a sale price of 0 mean no sale and a percentage of 0.
TEST(OfflineItem, SaleAndBillingDiscountFollowThePrices) {
    struct Case {
        const char* members;
        bool onSale;
        int32_t salePercent;
        bool discount;
        double discountPercent;
    };
    const Case cases[] = {
        // Sale price above 0 and below the regular price.
        {"\"regular_price\":200,\"sale_price\":150", true, 25, false, 0.0},
        {"\"regular_price\":200,\"sale_price\":200", false, 0, false, 0.0},
        {"\"regular_price\":-5,\"sale_price\":1", false, 0, false, 0.0},
        {"\"sale_price\":0", false, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        Json::Value value;
        ASSERT_TRUE(ParseOnlineJson(
            std::string("{\"item\":\"x\",\"quantity\":1,") + c.members + "," + kOneMethod + "}",
            value, false));
        StoreOfflineItem item;
        ASSERT_EQ(item.Read(value), offline_store::kOk);
        EXPECT_EQ(item.IsOnSale(), c.onSale);
        EXPECT_EQ(item.GetSalePercent(), c.salePercent);
        EXPECT_EQ(item.HasBillingDiscount(), c.discount);
    }
    // The billing discount needs one price in each list, same currency,
    // the current one lower.
    const struct {
        const char* current;
        const char* former;
        bool discount;
    } billing[] = {
        {"{\"currency\":\"USD\",\"price\":151}", "{\"currency\":\"USD\",\"price\":200}", true},
        {"{\"currency\":\"USD\",\"price\":151}", "{\"currency\":\"EUR\",\"price\":200}", false},
        {"{\"currency\":\"USD\",\"price\":200}", "{\"currency\":\"USD\",\"price\":200}", false},
        {"{\"currency\":\"USD\",\"price\":1},{\"currency\":\"EUR\",\"price\":1}",
         "{\"currency\":\"USD\",\"price\":2}", false},
    };
    // In the last row the USD price did fall from 2 to 1, but two current prices are listed, so
    // there is no discount.
    for (const auto& b : billing) {
        SCOPED_TRACE(b.current);
        Json::Value value;
        ASSERT_TRUE(ParseOnlineJson(
            std::string("{\"item\":\"x\",\"quantity\":1,\"billing_methods\":[{\"type\":\"t\","
                        "\"name\":\"n\",\"price\":[") +
                b.current + "],\"replaced_price\":[" + b.former + "]}]}",
            value, false));
        StoreOfflineItem item;
        ASSERT_EQ(item.Read(value), offline_store::kOk);
        EXPECT_EQ(item.HasBillingDiscount(), b.discount);
        if (b.discount) {
            // (200 - 151) / 200 is 24.5 percent. Unlike the sale percentage, this one keeps its
            // fraction.
            EXPECT_DOUBLE_EQ(item.GetBillingDiscountPercent(), 24.5);
        }
    }
}

TEST(IAPManager, PrioritiesByCategoryAndItemsReplacedByName) {
    CIAPManager shop;
    ASSERT_TRUE(shop.SetPriorityDocument(
        "{\"Items\":{\"Kit\":3},\"Suits\":{\"Red\":7},\"Tarrow_Points\":{\"Kit\":1}}"));
    // Category 0 reads "Items", 2 reads "Suits" and 3 reads "Tarrow_Points", so the same name can
    // have a different priority in each. Categories 1, 4 and -1 find nothing in this document and
    // give 0.
    EXPECT_EQ(shop.GetItemPriority("Kit", 0), 3);
    EXPECT_EQ(shop.GetItemPriority("Red", 2), 7);
    EXPECT_EQ(shop.GetItemPriority("Kit", 3), 1);
    EXPECT_EQ(shop.GetItemPriority("Kit", 1), 0);
    EXPECT_EQ(shop.GetItemPriority("Kit", 4), 0);
    EXPECT_EQ(shop.GetItemPriority("Kit", -1), 0);
    // An array is refused, and the refusal also drops the document set before: the priority of Kit
    // falls from 3 to 0.
    EXPECT_FALSE(shop.SetPriorityDocument("[1,2]"));
    EXPECT_EQ(shop.GetItemPriority("Kit", 0), 0);

    auto first = std::make_unique<CIAPItem>();
    first->currentPrice = 1.0;
    shop.AddCatalogueItem("Kit", std::move(first));
    auto second = std::make_unique<CIAPItem>();
    second->currentPrice = 2.0;
    shop.AddCatalogueItem("Kit", std::move(second));
    // The second add under the same name leaves one entry, the later one.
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
        // Starts at a count that no row expects, so a 0 after the refresh shows that it was
        // written and not just left alone.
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
    // A string is not a count, even when it spells a number, so Text ends at 0.
    objects["13"] = "7";
    // 2^40 does not fit an int32_t, and neither does the -5000000000 above. Such counts end at the
    // nearest limit of the type instead of wrapping round.
    objects["14"] = Json::UInt64(1) << 40;
    objects["Iap_item"] = 9;
    shop.namedGoods = goods;
    shop.gameObjects = objects;

    // The return value concerns the items of class code 2. Of the indexes 40, 41 and 42 just the
    // first has a count above 0; Battery has 3 but class code 0, so it is left out.
    EXPECT_EQ(shop.RefreshItemCounts(), 1);  // Only the red suit is owned.
    const struct {
        const char* name;
        int32_t owned;
    } rows[] = {{"Nano_Structure", 4}, {"Battery", 3},      {"Suit_Red", 1},
                {"Suit_Blue", 0},      {"Suit_Grey", 0},    {"Booster", 0},
                {"Text", 0},           {"Huge", INT32_MAX}, {"Low", INT32_MIN}};
    // The zeros have different causes: Suit_Blue is stored as 0, Suit_Grey has no member "42",
    // Booster has no index and Text holds a string.
    for (const auto& row : rows) {
        EXPECT_EQ(shop.FindItem(row.name)->ownedCount, row.owned) << row.name;
    }

    std::string name;
    int32_t kind = -1;
    EXPECT_TRUE(shop.GetProductNameForIndex("12", name, kind));
    EXPECT_EQ(name, "Battery");
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(shop.GetProductNameForIndex("Iap_item", name, kind));  // Named goods.
    // Booster has an empty index, yet an empty query must not find it.
    EXPECT_FALSE(shop.GetProductNameForIndex("", name, kind));
    EXPECT_EQ(shop.GetServerIndex("Battery"), "12");
    EXPECT_EQ(shop.GetServerIndex("Missing"), "");
    // The count goes into `gameObjects` under the item's server index, here "12", and the refresh
    // below brings it into `ownedCount`.
    shop.SetGameObjectCount("Battery", 5);
    shop.SetGameObjectCount("Booster", 5);  // No index: nothing written.
    EXPECT_EQ(shop.gameObjects["12"].asInt(), 5);
    EXPECT_FALSE(shop.gameObjects.isMember(""));
    // Still 1, because the new Battery count does not touch the items of class code 2.
    EXPECT_EQ(shop.RefreshItemCounts(), 1);
    EXPECT_EQ(shop.FindProduct("Battery")->ownedCount, 5);
    EXPECT_EQ(shop.FindProduct("Missing"), nullptr);
}

}  // namespace
