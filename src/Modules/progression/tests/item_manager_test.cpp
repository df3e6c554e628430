/*
 * Checks the item manager from reading its XML catalogue to using items up. Fakes stand in for the
 * store and the stock, and hooks write to a log, so each test sees what was saved, tracked and
 * delivered. A use changes the stock inside UseItem, but its result waits in a queue until Update
 * runs the callback. Most tests therefore set the stock, call Use, check that the result is
 * pending, call Update and then look at the deliveries. The last test reads the demo's catalogue a
 * second time with Python and compares the two item by item.
 */
#include "item_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The store as the item manager sees it: products by name with their
// server index, storage kind and owned count; its two documents.
class FakeStore : public IItemStore {
public:
    struct Product {
        std::string index;
        int32_t storageKind = 1;
        int32_t owned = 0;
    };
    bool HasProduct(const std::string& name) override { return products.count(name) != 0; }
    // Indexing the map adds a name it does not have, and HasProduct would then say yes. The
    // manager therefore has to ask HasProduct before it asks for anything else about a product.
    std::string GetServerIndex(const std::string& name) override { return products[name].index; }
    int32_t GetOwnedCount(const std::string& name) override { return products[name].owned; }
    void SetOwnedCount(const std::string& name, int32_t count) override {
        products[name].owned = count;
    }
    // Searches in name order and takes the first product with that index. When none has it, name
    // and storageKind are left untouched.
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        for (const auto& [productName, product] : products) {
            if (product.index == index) {
                name = productName;
                storageKind = product.storageKind;
                return true;
            }
        }
        return false;
    }
    // Keeps the last document handed over. Both members start out null, so a test can tell that
    // the store was never given one.
    void SetNamedGoods(const Json::Value& goods) override { namedGoods = goods; }
    void SetGameObjects(const Json::Value& goods) override { gameObjects = goods; }
    std::map<std::string, Product> products;
    Json::Value namedGoods;
    Json::Value gameObjects;
};

// Holds the stock's key map and counts how often it is replaced, which is how the tests see
// whether a use was saved.
class FakeStock : public IItemStock {
public:
    // Hands out a copy, so a change made by the manager shows up here only once it comes back
    // through ReplaceKeyMap.
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& map) override {
        keyMap = map;
        ++saves;
    }
    Json::Value keyMap{Json::objectValue};
    int saves = 0;
};

// Battery's id matches the server index "3" its product gets in SetUp, while Shard has an id that
// is not a number and an effect without amounts, for the fallback checks.
const char kCatalogue[] = R"(<Items>
  <Item name="Nano_Structure"><category name="OffLine"/><id name="1"/>
    <effect name="Revive" num="1"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Battery"><category name="OffLine"/><id name="3"/>
    <effect name="IncreaseAbility" num="20" time="300"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Shard"><category name="DailyDrop"/><id name="x"/>
    <effect name="Collectable"/><ui icon="i" title="t" desc="d"/></Item>
</Items>)";

// One callback's arguments, copied so that they can be checked after the callback has returned.
struct Delivery {
    int32_t result;
    std::string item;
    int32_t amount;
};

// A manager with the small catalogue, both fakes and logging hooks already attached. In these
// tests Nano_Structure is counted as Iap_item under "_inventory", and Battery under "_go" by its
// index 3.
class ItemManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // The size leaves out the literal's closing zero byte, which is not part of the XML.
        items.LoadItemXml(kCatalogue, sizeof kCatalogue - 1);
        items.SetStore(&store);
        items.SetStock(&stock);
        CItemManager::SHooks hooks;
        hooks.trackItemUse = [this](const std::string& n) { log.push_back("use " + n); };
        hooks.trackResourceEmpty = [this](const std::string& n) { log.push_back("empty " + n); };
        hooks.setCoins = [this](int32_t c) { log.push_back("coins " + std::to_string(c)); };
        items.SetHooks(hooks);
        store.products["Nano_Structure"] = {"", 1, 0};
        store.products["Battery"] = {"3", 1, 0};
    }
    // Only starts the use; the result reaches deliveries when the test calls items.Update().
    void Use(const char* name, int32_t amount = 1) {
        items.UseItem(
            FixedString128(name), amount,
            [this](int32_t result, const FixedString128& item, int32_t n, void*) {
                deliveries.push_back({result, item.c_str(), n});
            },
            nullptr);
    }

    CItemManager items;
    FakeStore store;
    FakeStock stock;
    std::vector<std::string> log;
    std::vector<Delivery> deliveries;
};

TEST_F(ItemManagerTest, TheCatalogueKeepsFirstChildrenAndSkipsIncompleteItems) {
    const char text[] = R"(<Items>
      <Item name="A"><category name="C"/><id name="7"/><effect name="E"/>
        <effect name="Later" num="9"/><ui icon="i" title="t" desc="d"/></Item>
      <Item name="NoUi"><category name="C"/><id name="8"/><effect name="E"/></Item>
      <Item name="NoDesc"><category name="C"/><id name="8"/><effect name="E"/>
        <ui icon="i" title="t"/></Item>
      <Item name="A"><category name="C2"/><id name="12"/><effect name="E2" num="4" time="5"/>
        <ui icon="i2" title="t2" desc="d2"/></Item>
    </Items>)";
    CItemManager fresh;
    fresh.LoadItemXml(text, sizeof text - 1);
    // Of four entries one item is left: the two without a full "ui" are dropped, and the second A
    // takes the place of the first, with its id, category and amounts.
    ASSERT_EQ(fresh.Items().size(), 1u);
    const CItemData* a = fresh.FindItem(FixedString128("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetId(), 12);
    EXPECT_EQ(a->GetCategory(), FixedString128("C2"));
    EXPECT_EQ(a->GetNum(), 4);
    EXPECT_EQ(a->GetTime(), 5);
    // Holds because the second A's id, 12, lies in the collection range 10 to 14.
    EXPECT_TRUE(a->IsCollectionItem());
    EXPECT_EQ(fresh.FindItem(FixedString128("NoUi")), nullptr);

    // The first "effect" counts; absent amounts are -1; no number is id 0.
    const CItemData* shard = items.FindItem(FixedString128("Shard"));
    ASSERT_NE(shard, nullptr);
    EXPECT_EQ(shard->GetId(), 0);
    EXPECT_EQ(shard->GetNum(), -1);
    EXPECT_EQ(shard->GetTime(), -1);
    // Both look-ups must give the same pointer, so neither hands out a copy of its own.
    EXPECT_EQ(items.FindItemById(3), items.FindItem(FixedString128("Battery")));
    EXPECT_EQ(items.FindItemById(99), nullptr);

    // Text that does not parse, or has no "Items", loads nothing.
    CItemManager broken;
    for (const char* bad : {"<Items><Item", "<Other/>", ""}) {
        // The elements are plain pointers, so sizeof would give the size of a pointer; the length
        // has to be counted.
        broken.LoadItemXml(bad, std::char_traits<char>::length(bad));
        EXPECT_TRUE(broken.Items().empty()) << bad;
    }
}

TEST_F(ItemManagerTest, CollectionIdsAndGrantsAreExactSets) {
    CItemData item;
    // Going through every id from 0 to 99 also pins the gaps, such as 83 between 82 and 84, and
    // the edges 9 and 15.
    for (int32_t id = 0; id < 100; ++id) {
        item.id = id;
        const bool expected = (id >= 10 && id <= 14) || id == 82 || id == 84 || id == 85;
        EXPECT_EQ(item.IsCollectionItem(), expected) << id;
    }
    EXPECT_TRUE(CItemData::CheckGrant(1, 9));
    EXPECT_FALSE(CItemData::CheckGrant(1, 10));
    EXPECT_FALSE(CItemData::CheckGrant(0, 5));
}

TEST_F(ItemManagerTest, NamedGoodsAreUsedOnTheNextUpdateAndTheStoreFollows) {
    stock.keyMap["_inventory"]["Iap_item"] = 1;
    stock.keyMap["_inventory"]["coins"] = 250;
    stock.keyMap["_inventory"]["Package_BA"] = 2;
    stock.keyMap["_inventory"]["Suit_Omb"] = 1;
    // Asks for 3 with 1 in stock. The use succeeds, the stock ends at 0 and not below, and the
    // callback gets the 3 that was asked for.
    Use("Nano_Structure", 3);
    EXPECT_TRUE(deliveries.empty());
    // The stock is already saved although no callback has run yet.
    EXPECT_EQ(stock.saves, 1);
    const Json::Value& goods = stock.keyMap["_inventory"];
    EXPECT_EQ(goods["Iap_item"].asInt(), 0);
    // Each use of named goods tops every suit entry up by the package.
    EXPECT_EQ(goods["Suit_Omb"].asInt(), 3);
    // Suit_Omb goes from 1 to 1 + 2 = 3. Suit_Ult had no entry, so it counts from 0 and ends at 2.
    EXPECT_EQ(goods["Suit_Ult"].asInt(), 2);

    items.Update();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].result, CItemManager::kUsed);
    EXPECT_EQ(deliveries[0].item, "Nano_Structure");
    EXPECT_EQ(deliveries[0].amount, 3);
    EXPECT_EQ(store.namedGoods["Iap_item"].asInt(), 0);
    // The coins come first, then the use, and "empty" follows because this use took the last one.
    EXPECT_EQ(
        log, (std::vector<std::string>{"coins 250", "use Nano_Structure", "empty Nano_Structure"}));

    // Nothing left: -20004, nothing saved, nothing tracked.
    log.clear();
    Use("Nano_Structure");
    items.Update();
    EXPECT_EQ(deliveries.back().result, CItemManager::kNoneLeft);
    EXPECT_EQ(stock.saves, 1);
    // The coins are passed on even when the use is refused.
    EXPECT_EQ(log, (std::vector<std::string>{"coins 250"}));
}

TEST_F(ItemManagerTest, GameObjectsAreUsedByServerIndexAndNoStockIsRefused) {
    // One starting stock for Battery, with the result and the count expected after a single use.
    struct Case {
        const char* what;
        Json::Value member;  // null: no member
        int32_t result;
        int32_t left;
    };
    // Anything but a positive whole number counts as no stock: a missing member, a negative one
    // and the text "5", which is not converted.
    const Case cases[] = {
        {"two owned", Json::Value(2), CItemManager::kUsed, 1},
        {"none", Json::Value(0), CItemManager::kNoneLeft, 0},
        {"negative", Json::Value(-3), CItemManager::kNoneLeft, -3},
        {"missing", Json::Value(), CItemManager::kNoneLeft, 0},
        {"text", Json::Value("5"), CItemManager::kNoneLeft, 0},
    };
    for (const Case& c : cases) {
        // The stock is rebuilt for every case, so what an earlier use left behind cannot leak into
        // the next one.
        stock.keyMap = Json::Value(Json::objectValue);
        stock.keyMap["_go"] = Json::Value(Json::objectValue);
        if (!c.member.isNull()) {
            stock.keyMap["_go"]["3"] = c.member;
        }
        stock.saves = 0;
        deliveries.clear();
        // 77 is not the expected count in any case, so a match further down proves that the
        // store's count was really written.
        store.products["Battery"].owned = 77;
        Use("Battery");
        items.Update();
        ASSERT_EQ(deliveries.size(), 1u) << c.what;
        EXPECT_EQ(deliveries[0].result, c.result) << c.what;
        EXPECT_EQ(stock.saves, c.result == 0 ? 1 : 0) << c.what;
        // The missing and text cases hold no integer to compare. The refused cases 0 and -3 are
        // checked as well, so the store follows the stock even when nothing was used.
        if (c.member.isInt()) {
            EXPECT_EQ(stock.keyMap["_go"]["3"].asInt(), c.left) << c.what;
            // The store's count follows the stock.
            EXPECT_EQ(store.products["Battery"].owned, c.left) << c.what;
        }
    }
}

TEST_F(ItemManagerTest, AnItemTheStoreDoesNotSellFailsWithoutTouchingTheStock) {
    // The catalogue and the stock still have the item; only the store no longer does.
    store.products.erase("Battery");
    stock.keyMap["_go"]["3"] = 4;
    Use("Battery");
    // The failure waits in the queue like any other result and is not reported from inside
    // UseItem.
    EXPECT_EQ(items.PendingCount(), 1u);
    items.Update();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].result, CItemManager::kNotSold);
    EXPECT_EQ(stock.saves, 0);
    // Not even the coins hook has run, unlike a use refused for lack of stock.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(store.gameObjects.isNull());
}

// A use started from a callback is delivered the frame after, and the lock
// is free while callbacks run (a use inside one would otherwise wait on it).
TEST_F(ItemManagerTest, AUseStartedInACallbackIsDeliveredNextUpdateInArrivalOrder) {
    stock.keyMap["_go"]["3"] = 5;
    // The callbacks hold references to this local, so every pending use has to be delivered before
    // the test ends; the second Update sees to that.
    std::vector<int> order;
    items.UseItem(
        FixedString128("Battery"), 1,
        [&](int32_t, const FixedString128&, int32_t, void*) {
            order.push_back(1);
            items.UseItem(
                FixedString128("Battery"), 1,
                [&](int32_t, const FixedString128&, int32_t, void*) { order.push_back(3); },
                nullptr);
        },
        nullptr);
    items.UseItem(
        FixedString128("Battery"), 1,
        [&](int32_t, const FixedString128&, int32_t, void*) { order.push_back(2); }, nullptr);
    items.Update();
    // The nested use is queued while the first callback runs, yet the second use, queued earlier,
    // is delivered and 3 is held back.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(items.PendingCount(), 1u);
    items.Update();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // All three uses took one each: 5 - 3 = 2.
    EXPECT_EQ(stock.keyMap["_go"]["3"].asInt(), 2);
}

// The demo's catalogue against an independent reading of the same file
// (Python's xml.etree).
TEST(ItemCatalogue, TheDemoCatalogueMatchesAnIndependentReading) {
    std::ifstream in(KQ_DEMO_ITEM_DATA, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so the test stops here and not in a
    // confusing comparison later.
    ASSERT_FALSE(text.empty());
    CItemManager items;
    items.LoadItemXml(text.data(), text.size());

    // The path macro has to be a string literal, because it is joined to the script at compile
    // time; Python gets it as sys.argv[1]. The script prints -1 for an absent num or time, the
    // loader's own value for them, and find() takes the first child just as the loader does.
    const std::string script =
        "python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "for i in E.parse(sys.argv[1]).getroot().findall('Item'):\n"
        "  e = i.find('effect'); u = i.find('ui')\n"
        "  print(i.get('name'), i.find('category').get('name'), i.find('id').get('name'),\n"
        "        e.get('name'), e.get('num', '-1'), e.get('time', '-1'), u.get('icon'),\n"
        "        u.get('title'), u.get('desc'))\" " KQ_DEMO_ITEM_DATA;
    FILE* pipe = popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string expected;
    char buffer[512];
    // A line longer than the buffer arrives in pieces, and appending them puts it back together.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        expected += buffer;
    }
    // A nonzero status means the script failed, for instance because python3 is not installed, and
    // its output cannot be compared.
    ASSERT_EQ(pclose(pipe), 0);

    std::istringstream lines(expected);
    std::string name, category, id, effect, num, time, icon, title, desc;
    size_t count = 0;
    // Nine fields per item, split at white space. A name or id with a space in it would shift
    // every field after it, so the catalogue must not contain one.
    while (lines >> name >> category >> id >> effect >> num >> time >> icon >> title >> desc) {
        ++count;
        const CItemData* item = items.FindItem(FixedString128(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->GetCategory(), FixedString128(category)) << name;
        // atoi gives 0 for text that does not start with a number, the same id the loader gives
        // such an item.
        EXPECT_EQ(item->GetId(), std::atoi(id.c_str())) << name;
        EXPECT_EQ(item->GetEffect(), FixedString128(effect)) << name;
        EXPECT_EQ(item->GetNum(), std::atoi(num.c_str())) << name;
        EXPECT_EQ(item->GetTime(), std::atoi(time.c_str())) << name;
        EXPECT_EQ(item->icon, FixedString128(icon)) << name;
        EXPECT_EQ(item->GetTitle(), FixedString128(title)) << name;
        EXPECT_EQ(item->GetDesc(), FixedString128(desc)) << name;
    }
    // The loop only proves that Python's items are in the manager; equal counts prove that the
    // manager has no others.
    EXPECT_EQ(count, items.Items().size());
    // Guards against passing with few or no items to compare.
    EXPECT_GE(count, 15u);
    int dailyDrops = 0;
    for (const auto& [key, item] : items.Items()) {
        dailyDrops += item.GetCategory() == FixedString128("DailyDrop") ? 1 : 0;
    }
    EXPECT_EQ(dailyDrops, 1);
}

}  // namespace
