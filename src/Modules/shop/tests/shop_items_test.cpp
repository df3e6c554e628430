/*
 * Drives the shop manager from raw catalogue text to the items, counts and promotion times that
 * players see, checking results through lookups rather than internal state. Catalogue entries are
 * first sorted into groups, then turned into shop items keyed by base name; count documents later
 * fill in what the player owns. The fixture supplies a fake host, whose files, save data, server
 * time, events and trophies the tests set or read, and a fake store holding catalogue text. Host
 * files have to be in place before the catalogue files are loaded, because item priorities and the
 * name maps come from them.
 */
#include "shop_test_support.h"

namespace {

using ShopItems = ShopTest;

// The last underscore part goes, and where a tier part comes before it a second part goes too:
// "Suit_Fea_1" loses "1", while "Coins_Tier_500_2" loses "2" and then "500". A name without an
// underscore comes back unchanged, and "Tier_x" stops at "Tier" rather than becoming empty.
TEST(ShopItemNames, BaseNameDropsOneOrTwoParts) {
    const struct {
        const char* entry;
        const char* base;
    } rows[] = {
        {"Suit_Fea_1", "Suit_Fea"}, {"Coins_Tier_500_2", "Coins_Tier"}, {"Battery", "Battery"},
        {"Tier_x", "Tier"},         {"Iap_hp_Tier3_9", "Iap_hp"},       {"A_B_C_D", "A_B_C"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CIAPManager::GetItemBaseName(row.entry), row.base) << row.entry;
}

// The order of the checks matters: "buy_all_suit" contains "suit" yet must land in 3, not 1. Group
// 0 holds coins and also ids that match nothing more specific, so "com.veld2.revive" gives 0 while
// "com.veld2.item_revive" gives 2. The pair of x_suit_fea rows differs in case alone and must
// agree.
TEST(ShopItemNames, ContentGroupsAfterLowerCasing) {
    const struct {
        const char* id;
        int32_t group;
    } rows[] = {
        {"com.veld2.stim_booster3", 4}, {"com.veld2_buy_all_suit", 3}, {"com.veld2.x_suit_fea", 1},
        {"com.veld2.X_SUIT_FEA", 1},    {"com.veld2_Tarrow_Gene", 2},  {"com.veld2.revive", 0},
        {"com.veld2.item_revive", 2},   {"com.veld2.coins_500", 0},    {"a_tenacity_stimulants", 4},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CIAPManager::GetContentCategory(row.id), row.group) << row.id;
}

TEST_F(ShopItems, CatalogueBuildsGroupsAndItemsWithDiscountsAndPromotions) {
    // Priorities are stored as strings under a section and a base name, so "-1" has to come out as
    // the number -1 on Suit_Ult. Items not listed here end up with priority 0.
    host.files["ShopItemPriority.json"] =
        R"({"Tarrow_Points":{"Coins":"2"},"Suits":{"Suit_Ult":"-1"}})";
    CIAPManager& shop = Make();
    shop.LoadCatalogueFiles();
    // Eight entries go in and seven are kept by the groups (2 + 2 + 1 + 1 + 1). Lower_1 falls out
    // because its id "iap_lower" does not match the capitalised "Iap".
    const std::string text = CatalogueText(
        {
            {"Coins_500_1", "coins", 500, "com.veld2.coins_500", 7.0, 30, 0},
            {"Coins_1200_2", "coins", 1200, "com.veld2.coins_1200", 9.99, 0, 200},
            {"Suit_Ult_1", "Suit_Ult", 1, "com.veld2.x_suit_ult", 1.99},
            {"Booster_ATK_Tier_2_1", "Booster", 1, "com.veld2.atk_booster", 0.99},
            {"Package_BA_1", "Package_BA", 1, "com.veld2.buy_all_suit", 4.99},
            {"Key_1", "Iap_key", 1, "com.veld2.key", 0.99, 0, 0, true},
            {"Iap_Suit_1", "Iap_Suit", 1, "com.veld2.x_suit_iap", 0.99},
            {"Lower_1", "iap_lower", 1, "com.veld2.lower", 0.99},
        },
        "2030-01-02 03:04:05Z");
    shop.ApplyCatalogue(text);

    // These are static calls, so the groups are not tied to one manager object. Their index order
    // is coins, Suit, Iap_item, Package_BA, Booster.
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(0), 2);  // coins
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(1), 2);  // Suit: "Iap_Suit" too
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(2), 1);  // Iap_item: "Iap_key" only
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(3), 1);
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(4), 1);
    EXPECT_EQ(CIAPManager::FindCategoryItem(0, "coins_1200"), 1);  // by total quantity
    EXPECT_EQ(CIAPManager::FindCategoryItem(0, "nothing"), -1);
    EXPECT_EQ(CIAPManager::GetCategoryItemQuantity(0, 1), 1200);
    EXPECT_EQ(CIAPManager::GetCategoryItemKey(3, 0), "Package_BA");
    EXPECT_STREQ(CIAPManager::GetCoinsLocale(), "en_US=USD");
    EXPECT_EQ(shop.GetRefreshPromotionEndDate(), "2030-01-02 03:04:05Z");

    // The category here is the item's own number, which differs from the group index used above:
    // coins are group 0 but item category 3, and Package_BA is group 3 but item category 5. Mixing
    // up the two numberings would silently read the wrong group.
    struct Row {
        const char* name;
        int32_t category;
        int32_t quantity;
        int32_t promotionQuantity;
        int32_t discount;
        const char* price;
        const char* sale;
        int32_t priority;
        bool visible;
    };
    // A discounted item shows the old price as its price and the new one as its sale price;
    // without a discount the new price moves into the price field and the sale text stays empty.
    // For Coins_1200 the bonus of 200 is split off, giving 1000 as quantity and 1200 as promotion
    // quantity.
    const Row rows[] = {
        {"Coins_500", 3, 500, 0, -30, "$old", "$new", 0, true},
        {"Coins_1200", 3, 1000, 1200, 0, "$new", "", 0, true},
        {"Suit_Ult", 2, 1, 0, 0, "$new", "", -1, true},
        {"Booster_ATK_Tier", 1, 1, 0, 0, "$new", "", 0, true},
        {"Package_BA", 5, 1, 0, 0, "$new", "", 0, true},
        {"Key", 0, 1, 0, 0, "$new", "", 0, false},
    };
    for (const Row& row : rows) {
        const ShopItem* item = shop.FindShopItem(row.name);
        // Must be an ASSERT, since the checks below dereference the pointer.
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->category, row.category) << row.name;
        EXPECT_EQ(item->quantity, row.quantity) << row.name;
        EXPECT_EQ(item->promotionQuantity, row.promotionQuantity) << row.name;
        EXPECT_EQ(item->discountPercent, row.discount) << row.name;
        EXPECT_EQ(item->priceText, row.price) << row.name;
        EXPECT_EQ(item->salePriceText, row.sale) << row.name;
        EXPECT_EQ(item->priority, row.priority) << row.name;
        EXPECT_EQ(item->visible, row.visible) << row.name;
    }
    // The bonus is measured against the quantity without it: 200 / 1000 = 20 percent.
    EXPECT_EQ(shop.FindShopItem("Coins_1200")->bonusPercent, 20);
    // Takes item category numbers, so 3 means coins, which carry both a discount and a bonus in
    // this catalogue.
    EXPECT_TRUE(shop.HasCategoryPromotion(3));
    EXPECT_FALSE(shop.HasCategoryPromotion(2));
    EXPECT_FALSE(shop.HasCategoryPromotion(1));
}

TEST_F(ShopItems, ARefreshKeepsAnOwnedCount) {
    CIAPManager& shop = Make();
    const std::string text = CatalogueText({{"Suit_Fea_1", "Suit_Fea", 1, "x_suit_fea", 1.99}});
    shop.ApplyCatalogue(text);
    ShopItem* suit = shop.FindShopItem("Suit_Fea");
    ASSERT_NE(suit, nullptr);
    suit->ownedCount = 5;
    // The reset and the second catalogue replace the quantity (1 becomes 2) but must carry the
    // owned count of 5 over, because the catalogue itself says nothing about ownership.
    shop.ResetCatalogue();
    shop.ApplyCatalogue(CatalogueText({{"Suit_Fea_1", "Suit_Fea", 2, "x_suit_fea", 2.99}}));
    EXPECT_EQ(shop.FindShopItem("Suit_Fea")->ownedCount, 5);
    EXPECT_EQ(shop.FindShopItem("Suit_Fea")->quantity, 2);
    // Writes through the pointer taken before the reset, and the next lookup depends on that
    // write. Shop items therefore have to stay at the same address across a refresh. A negative
    // count is raised to 0 when the catalogue is applied again.
    suit->ownedCount = -2;
    shop.ApplyCatalogue(text);
    EXPECT_EQ(shop.FindShopItem("Suit_Fea")->ownedCount, 0);
}

TEST_F(ShopItems, AnUnreadableGroupEndsTheRefreshWithoutAStore) {
    CIAPManager& shop = Make();
    // An empty object list counts as unreadable: the refresh ends in state -3 with a result
    // waiting to be collected, and the group stays empty.
    shop.BuildCategory(R"({"game_object":[]})", "coins");
    EXPECT_EQ(shop.GetState(), -3);
    EXPECT_TRUE(shop.IsResultPending());
    EXPECT_EQ(CIAPManager::GetCategoryItemCount(0), 0);
}

// "Iap_Suit" matches both the Suit and the Iap rule, and Suit has to win. The other groups compare
// the whole id, so "Booster" is accepted but "Booster_ATK" is not.
TEST(ShopCategories, SuitBeforeIapCaseSensitiveElseExactId) {
    const struct {
        const char* id;
        const char* accepted;  // the group that keeps it, or "" for none
    } rows[] = {
        {"Iap_Suit", "Suit"},   {"Suit_Fea", "Suit"}, {"Iap_hp", "Iap_item"},
        {"iap_hp", ""},         {"Coins", ""},        {"coins", "coins"},
        {"Booster", "Booster"}, {"Booster_ATK", ""},  {"Package_BA", "Package_BA"},
    };
    for (const auto& row : rows) {
        iap::StoreItemCRM item;
        const std::string text =
            shopjson::Compact(CatalogueItemJson({std::string(row.id) + "_1", row.id, 1, "c"}));
        ASSERT_EQ(item.read(kqwebtools::JsonReader(text)), 0) << row.id;
        // Collects the name of each group that accepts the item. Acceptance by two groups would
        // join their names and fail the comparison, so this also proves that the groups don't
        // overlap for these ids.
        std::string accepted;
        for (const char* group : kShopCategoryNames) {
            CShopCategoryArray category;
            category.SetCategory(group);
            if (category.IsItemAccepted(item))
                accepted += group;
        }
        EXPECT_EQ(accepted, row.accepted) << row.id;
    }
    // A category that was never given a name must not accept a blank item, even though both ids
    // are unset.
    EXPECT_FALSE(CShopCategoryArray().IsItemAccepted(iap::StoreItemCRM()));
}

// A null value is turned into an object holding the package and Suit_Fea. In an existing inventory
// the suit entries at 0 are raised to 1, the package is added and coins keep their 7. The expected
// text lists keys in byte order, which is why "coins" follows the capitalised names.
TEST(ShopCategories, SuitPackageGrant) {
    Json::Value none;
    CIAPManager::GrantSuitPackage(none);
    EXPECT_EQ(shopjson::Compact(none), R"({"Package_BA":1,"Suit_Fea":1})");
    Json::Value some = shopjson::Parse(R"({"Suit_Fea":0,"Suit_End":0,"coins":7})");
    CIAPManager::GrantSuitPackage(some);
    EXPECT_EQ(shopjson::Compact(some), R"({"Package_BA":1,"Suit_End":1,"Suit_Fea":1,"coins":7})");
}

TEST(ShopCategories, TotalQuantityOrderWrapsIn32Bits) {
    iap::StoreItemCRM big;
    iap::StoreItemCRM small;
    // 2147483647 + 1 wraps to -2147483648, which is below 5, so the larger pack sorts first by
    // total. The comparison by id looks at the plain quantity instead, where 5 comes before
    // 2147483647.
    CatalogueEntry a{"A_1", "coins", 2147483647, "a"};
    a.bonus = 1;  // quantity + bonus is 2^31
    ASSERT_EQ(big.read(kqwebtools::JsonReader(shopjson::Compact(CatalogueItemJson(a)))), 0);
    ASSERT_EQ(small.read(kqwebtools::JsonReader(
                  shopjson::Compact(CatalogueItemJson({"B_1", "coins", 5, "b"})))),
              0);
    const ItemTotalQuantityLess total;
    EXPECT_TRUE(total(big, small));  // the sum wraps negative
    const ItemIdQuantityLess byId;
    EXPECT_TRUE(byId(small, big));  // equal item ids: by quantity
}

// --- Counts and tabs ---

struct TabFixture : ShopTest {
    // Loads the maps first and adds items afterwards, because the priority of each item is looked
    // up while it is built. Some mapped names, such as Tarrow_Serum, get no shop item on purpose
    // of the data: they exist as goods counts alone.
    void Fill(CIAPManager& shop) {
        host.files["ServerIndexMap.json"] =
            R"({"1001":"Battery","1002":"Hyper_Potion","1003":"Arena_portoal_key",
                "1004":"Tarrow_Serum","1073":"Suit_Goods","2001":"Skill_Dash"})";
        // Links an inventory key to the item's base name, so a count stored under "Iap_hp" reaches
        // Nano_Structure.
        host.files["IapProfileMap.json"] =
            R"({"Iap_hp":"Nano_Structure","Iap_item":"Tarrow_gene","Suit_Iro":"Suit_Iro"})";
        host.files["ShopItemPriority.json"] =
            R"({"Items":{"Battery":"2","Nano_Structure":"1"},"Suits":{"Suit_Iro":"x"}})";
        shop.LoadCatalogueFiles();
        const struct {
            const char* name;
            int32_t category;
            int32_t kind;
            bool visible;
        } items[] = {
            {"Battery", 0, 1, true},      {"Nano_Structure", 0, 0, true},
            {"Tarrow_gene", 0, 0, false}, {"Hyper_Potion", 1, 1, true},
            {"Suit_Iro", 2, 0, true},     {"Coins_500", 3, 0, true},
            {"Skill_Zap", 4, 1, true},    {"Skill_Dash", 4, 1, true},
        };
        for (const auto& row : items) {
            ShopItem item;
            item.baseName = row.name;
            item.category = row.category;
            item.paymentKind = row.kind;
            item.visible = row.visible;
            item.priority = shop.GetItemPriority(row.name, row.category);
            // A starting count that differs from the refreshed values, so a test can tell an
            // untouched count from one that was set.
            item.ownedCount = 9;
            shop.AddShopItem(row.name, item);
        }
    }
};

// Lower priority numbers come first: Nano_Structure (1) precedes Battery (2), although it was
// added later. The two skills have no priority entry and fall back to name order, reversing the
// order they were added in. Tarrow_gene is hidden and must be absent from tab 0.
TEST_F(TabFixture, TabsListVisibleItemsByPriorityOrByName) {
    CIAPManager& shop = Make();
    Fill(shop);
    const struct {
        int32_t tab;
        const char* names;
    } rows[] = {{0, "Nano_Structure,Battery"},
                {1, "Hyper_Potion"},
                {2, "Suit_Iro"},
                {3, "Coins_500"},
                {4, "Skill_Dash,Skill_Zap"},
                {5, ""}};
    for (const auto& row : rows) {
        std::string names;
        for (const ShopItem* item : shop.ListTabItems(row.tab))
            names += (names.empty() ? "" : ",") + item->baseName;
        EXPECT_EQ(names, row.names) << row.tab;
    }
}

TEST_F(TabFixture, CountsLiveWherePaymentKindSays) {
    CIAPManager& shop = Make();
    Fill(shop);
    // Payment kind 1 while no goods document: the old count stays.
    shop.RefreshItemCounts(Json::Value(), shopjson::Parse(R"({"Iap_hp":4})"));
    EXPECT_EQ(shop.FindShopItem("Battery")->ownedCount, 9);
    EXPECT_EQ(shop.FindShopItem("Nano_Structure")->ownedCount, 4);
    EXPECT_EQ(shop.FindShopItem("Coins_500")->ownedCount, 9);  // coins have no count
    EXPECT_EQ(host.trophies[37], 0);                           // no suits bought
    EXPECT_EQ(host.trophies[41], 0);

    Json::Value document(Json::objectValue);
    // Goods are keyed by server index and inventory by name. Battery has payment kind 1, so its 3
    // comes from goods entry "1001".
    document["goods"] = shopjson::Parse(R"({"1001":3,"1003":2,"1004":1,"1073":2,"2001":1})");
    document["inventory"] = shopjson::Parse(R"({"Iap_hp":4,"Iap_item":5,"Suit_Iro":1})");
    shop.ApplyCountDocuments(0, document);
    EXPECT_EQ(shop.FindShopItem("Battery")->ownedCount, 3);
    EXPECT_EQ(shop.FindShopItem("Iap_hp")->baseName, "Nano_Structure");  // by inventory key
    EXPECT_EQ(shop.CountTabItems(2), 3);                                 // 1 + "Suit_Iro" + "1073"
    EXPECT_EQ(host.trophies[37], 2);
    EXPECT_EQ(host.trophies[40], 2);
    // Arena_portoal_key 2, Tarrow_Serum 1, Iap_hp 4 and Iap_item 5 make 12: a group adds up both
    // documents, including goods that have no shop item.
    EXPECT_EQ(shop.GetGroupItemCount("Potion"), 2 + 1 + 4 + 5);
    EXPECT_EQ(shop.GetGroupItemCount("Special"), 3);
    EXPECT_EQ(shop.GetGroupItemCount("Other"), 0);
    EXPECT_EQ(shop.GetItemCount("All", false), 5);
    EXPECT_EQ(shop.GetItemCount("NoSuchItem", false), 0);
    EXPECT_EQ(shop.CountTabItems(4), 2);
    EXPECT_TRUE(shop.IsReady());
}

TEST_F(TabFixture, CreditedReviveTellsTheReviveFlowOnce) {
    CIAPManager& shop = Make();
    Fill(shop);
    host.save["_inventory"] = shopjson::Parse(R"({"Iap_item":0,"coins":0})");
    shop.CreditPurchase(1, "Iap_item");
    EXPECT_EQ(host.CountEvents("BuyRevive_Success"), 1);
    // The credited kind reads 0 again once the event is out, and the refresh that follows must not
    // send a second one.
    EXPECT_EQ(shop.GetCreditedKind(), 0);
    shop.RefreshItemCounts(Json::Value(), Json::Value());
    EXPECT_EQ(host.CountEvents("BuyRevive_Success"), 1);
}

// --- End dates ---

TEST(ShopEndDates, ReadAsUtcWhateverTheLocalZone) {
    // The dates around both daylight-saving changes of 2026 in Berlin, which
    // a local-time conversion would shift by an hour; Python's datetime
    // gives the expected instants.
    const char* dates[] = {"2026-03-29 00:30:00Z", "2026-03-29 01:30:00Z", "2026-10-25 00:30:00Z",
                           "2026-10-25 01:30:00Z", "2030-01-02 03:04:05Z"};
    // tzset makes the C library pick up the new zone. The setting is process-wide, so it is
    // cleared again after the loop.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::string expected;
    std::string got;
    // Both changes happen at 01:00 UTC, so 00:30 and 01:30 fall on either side of each. Despite
    // its name, expected gathers the date lines that Python will read; the values to compare with
    // come from its output.
    for (const char* date : dates) {
        int64_t seconds = 0;
        ASSERT_TRUE(ParseEndDate(date, seconds));
        got += std::to_string(seconds) + "\n";
        expected += std::string(date) + "\n";
    }
    unsetenv("TZ");
    tzset();
    const std::string dir = ::testing::TempDir();
    {
        // The unnamed streams are destroyed at the end of their statements, which flushes and
        // closes both files before the script runs.
        std::ofstream(dir + "/shop_dates.txt") << expected;
        std::ofstream(dir + "/shop_dates.py")
            << "import datetime,sys\n"
               "for line in open(sys.argv[1]):\n"
               "    d=datetime.datetime.strptime(line.strip(),'%Y-%m-%d %H:%M:%SZ')\n"
               "    print(int(d.replace(tzinfo=datetime.timezone.utc).timestamp()))\n";
    }
    const std::string command =
        "TZ=Europe/Berlin python3 " + dir + "/shop_dates.py " + dir + "/shop_dates.txt";
    FILE* pipe = popen(command.c_str(), "r");
    // The pipe opens to a shell, so it is non-null even when python3 can't be started. In that
    // case the output is empty and the comparison below fails.
    ASSERT_NE(pipe, nullptr);
    std::string python;
    char buffer[64];
    // A line longer than the buffer would arrive in pieces, which appending joins again.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        python += buffer;
    pclose(pipe);
    EXPECT_EQ(got, python);
    int64_t unused = 0;
    EXPECT_FALSE(ParseEndDate("", unused));
    EXPECT_FALSE(ParseEndDate("soon", unused));
}

TEST_F(ShopItems, PromotionSecondsLeftTakesTheLaterEnd) {
    store->catalogue = CatalogueText({}, "2030-01-01 01:00:00Z");
    CIAPManager& shop = Make();
    int64_t end = 0;
    ASSERT_TRUE(ParseEndDate("2030-01-01 00:00:00Z", end));
    // The server clock stands at midnight and the catalogue promotion ends at 01:00, hence 3600
    // seconds. The offline sale for row 2 ends at 02:00, which is later and gives 7200.
    host.serverTime = end;
    EXPECT_EQ(shop.GetPromotionSecondsLeft(3), 3600);
    host.offlineSale[2] = "2030-01-01 02:00:00Z";
    EXPECT_EQ(shop.GetPromotionSecondsLeft(2), 7200);
    host.offlineSale[3] = "2030-01-01 02:00:00Z";
    EXPECT_EQ(shop.GetPromotionSecondsLeft(3), 3600);  // only rows 0 and 2 use it
    // A negative server time gives no time left instead of a huge remainder.
    host.serverTime = -1;
    EXPECT_EQ(shop.GetPromotionSecondsLeft(3), 0);
    // 4000 seconds in is 400 past the end, and the result stops at 0 instead of going negative.
    host.serverTime = end + 4000;
    EXPECT_EQ(shop.GetPromotionSecondsLeft(3), 0);
    store->catalogue = CatalogueText({});
    host.serverTime = end;
    EXPECT_EQ(shop.GetPromotionSecondsLeft(1), 3600);  // the old date is kept
}

}  // namespace
