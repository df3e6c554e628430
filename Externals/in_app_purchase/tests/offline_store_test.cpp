/*
 * Feeds JSON texts to the offline store and to its item and price records, and checks the codes,
 * the parsed values and the log lines. Item and WithMethod build one item, and Catalogue wraps
 * items in a "prices" list. The store is a singleton, so the fixture resets it around each test;
 * the record tests use local objects and need no fixture. CapturedLog takes over the library's log
 * sink while it lives, so a test creates it after the steps whose lines it does not want.
 */
#include "object/offline/iap_offline_store.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kqwebtools/result.h"

// Named, not anonymous: the test files share one unity batch.
namespace offline_store_test {

// Every line the HTTP library's log is handed, as "<level> <text>".
class CapturedLog : public kqwebtools::LogSink {
public:
    // The sink is global, and the destructor sets it to null rather than back to the one before,
    // so two captures must not overlap.
    CapturedLog() { kqwebtools::SetLogSink(this); }
    ~CapturedLog() override { kqwebtools::SetLogSink(nullptr); }
    void Write(int level, const char* format, va_list arguments) override {
        // A message is cut at 1023 characters. Newlines in it are kept, which is why some expected
        // lines end in one.
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        lines.push_back(std::to_string(level) + " " + text);
    }
    std::vector<std::string> lines;
};

// It has no "replaced_price" and so no discount; the tests that expect no promotion rely on that.
const char kMethod[] = R"({"type":"iap","name":"kit","price":[{"currency":"USD","price":1.5}]})";

// A comma is written before members, so they cannot be empty. The name goes in unescaped, which
// lets a test pass a JSON escape through it.
std::string Item(const std::string& name, const std::string& members) {
    return R"({"item":")" + name + R"(","quantity":1,)" + members + "}";
}
std::string WithMethod(const std::string& name) {
    return Item(name, std::string(R"("billing_methods":[)") + kMethod + "]");
}
// The rest follows the closing bracket directly and so has to bring its own leading comma.
std::string Catalogue(const std::string& items, const std::string& rest = "") {
    return R"({"prices":[)" + items + "]" + rest + "}";
}

class OfflineStoreTest : public ::testing::Test {
protected:
    // An Initialize that succeeds is final until Reset, so without this a test would meet the list
    // of the one before.
    void SetUp() override { store.Reset(); }
    void TearDown() override { store.Reset(); }
    iap::OfflineStore& store = iap::OfflineStore::GetInstance();
};

struct InitialCase {
    const char* name;
    std::string text;
    int32_t code;
    std::vector<std::string> log;
};

const char kItemsFailed[] = "2 Offline Store failed to parse the items buffer.";
const char kInitialFailed[] = "2 Offline Store failed to parse the initial buffer.";

TEST_F(OfflineStoreTest, InitialBuffersGiveTheirCodesAndMessages) {
    // Failures are logged from the inside out, and one bad item spoils the whole list: in
    // SecondOfThreeWithoutBillingMethods "a" and "c" are good, yet the list ends empty. The hex
    // number in a line is the code as 32 unsigned bits: 0xfffe795e is 2^32 - 100002, so -100002.
    // The 100000 nested lists of TooDeep must give a code and not exhaust the stack.
    const InitialCase cases[] = {
        {"EmptyList", R"({"prices":[]})", 0, {}},
        {"NoPrices",
         R"({"promotion":{}})",
         iap::kOfflinePricesMissing,
         {kItemsFailed, kInitialFailed}},
        {"NullPrices",
         R"({"prices":null})",
         iap::kOfflinePricesMissing,
         {kItemsFailed, kInitialFailed}},
        {"TopLevelArray", "[1]", iap::kOfflinePricesMissing, {kItemsFailed, kInitialFailed}},
        {"NotJson",
         R"({"prices":[)",
         kqwebtools::kResultInvalidArgument,
         {kItemsFailed, kInitialFailed}},
        {"SecondOfThreeWithoutBillingMethods",
         Catalogue(WithMethod("a") + "," + Item("b", R"("category":[])") + "," + WithMethod("c")),
         kqwebtools::kResultInvalidArgument,
         {"3 StoreOfflineItem parse failed [0xfffe795e] on : reader >> "
          "kqwebtools::JsonReader::ByName(\"billing_methods\", m_billingMethodArray)\n",
          "3 StoreOfflineItem parse failed [0xfffe795e] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"QuantityZero",
         Catalogue(R"({"item":"a","quantity":0})"),
         iap::kOfflineInvalid,
         {"3 StoreOfflineItem parse failed [0x80000002] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"NullItem",
         Catalogue("null"),
         kqwebtools::kResultWrongState,
         {"3 StoreOfflineItem parse failed [0xfffe795d] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"OnlyPriceWithEmptyCurrency",
         Catalogue(Item("a", R"("billing_methods":[{"type":"t","name":"n",)"
                             R"("price":[{"currency":"","price":1}]}])")),
         iap::kOfflineInvalid,
         {"3 StoreOfflineItem parse failed [0x80000002] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"CategoryNotText",
         Catalogue(Item("a", R"("category":[7],"billing_methods":[])")),
         kqwebtools::kResultInvalidArgument,
         {"3 StoreOfflineItem parse failed [0xfffe795e] on : sub_reader >> "
          "kqwebtools::JsonReader::ByIndex(it.index(), str)\n",
          "3 StoreOfflineItem parse failed [0xfffe795e] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"BillingMethodsNotAList",
         Catalogue(Item("a", R"("billing_methods":7)")),
         kqwebtools::kResultInvalidArgument,
         {"3 BillingMethods expected a json array",
          "3 StoreOfflineItem parse failed [0xfffe795e] on : reader >> "
          "kqwebtools::JsonReader::ByName(\"billing_methods\", m_billingMethodArray)\n",
          "3 StoreOfflineItem parse failed [0xfffe795e] on : (*it) >> item\n", kItemsFailed,
          kInitialFailed}},
        {"TooDeep",
         "{\"prices\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         kqwebtools::kResultInvalidArgument,
         {kItemsFailed, kInitialFailed}},
        {"PastTheSizeCap",
         std::string(iap::kOfflineMaxTextBytes + 1, ' '),
         kqwebtools::kResultInvalidArgument,
         {kItemsFailed, kInitialFailed}},
    };
    for (const InitialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed inside the loop as well: once EmptyList has succeeded, the next Initialize would
        // return kOfflineAlreadyInitialized.
        store.Reset();
        CapturedLog log;
        EXPECT_EQ(store.Initialize(c.text), c.code);
        EXPECT_EQ(log.lines, c.log);
        EXPECT_EQ(store.IsInitialized(), c.code == 0);
        // A failed Initialize still leaves a list behind, an empty one, whereas before the first
        // attempt GetItems gives null.
        ASSERT_NE(store.GetItems(), nullptr);
        EXPECT_EQ(store.GetItems()->Size(), 0u);
        EXPECT_FALSE(store.GetItems()->HasPromotion());
        EXPECT_EQ(store.GetPromotionEndDate(), nullptr);
    }
}

// After a failure the store stays open to another Initialize; after a success it refuses one and
// keeps the list it has. Later changes go through ParseItems.
TEST_F(OfflineStoreTest, FailedInitializeCanBeRetriedAndSuccessIsFinal) {
    ASSERT_EQ(store.Initialize(R"({"promotion":{}})"), iap::kOfflinePricesMissing);
    EXPECT_FALSE(store.IsInitialized());
    ASSERT_EQ(store.Initialize(Catalogue(WithMethod("a"))), 0);
    EXPECT_TRUE(store.IsInitialized());
    EXPECT_TRUE(store.AreItemsLoaded());
    CapturedLog log;
    EXPECT_EQ(store.Initialize(Catalogue(WithMethod("b"))), iap::kOfflineAlreadyInitialized);
    EXPECT_EQ(log.lines, std::vector<std::string>{"2 Offline Store is already initialized."});
    ASSERT_NE(store.GetItems()->FindByName("a"), nullptr);
    EXPECT_EQ(store.GetItems()->FindByName(std::string("b")), nullptr);
}

TEST_F(OfflineStoreTest, RefreshesReplaceTheListAndKeepOrClearThePromotion) {
    // Before the first Initialize there is no list to refill.
    EXPECT_EQ(store.ParseItems(Catalogue(WithMethod("a"))), iap::kOfflinePricesMissing);
    EXPECT_EQ(store.GetItems(), nullptr);
    EXPECT_EQ(store.GetPromotionEndDate(), nullptr);

    ASSERT_EQ(store.Initialize(Catalogue(WithMethod("a"),
                                         R"(,"promotion":{"end_date":"2027-01-04 00:00:00Z"})")),
              0);
    EXPECT_STREQ(store.GetPromotionEndDate(), "2027-01-04 00:00:00Z");

    // "promotion" is present but has no "end_date", so the old date stays. Leaving the member out
    // altogether, as the refresh to "d" does, clears the date.
    ASSERT_EQ(store.ParseItems(Catalogue(WithMethod("b") + "," + WithMethod("c"),
                                         R"(,"promotion":{"description":"x"})")),
              0);
    EXPECT_EQ(store.GetItems()->Size(), 2u);
    EXPECT_STREQ(store.GetItems()->At(1)->GetName(), "c");
    EXPECT_EQ(store.GetItems()->At(2), nullptr);
    EXPECT_STREQ(store.GetPromotionEndDate(), "2027-01-04 00:00:00Z");

    {
        CapturedLog log;
        // Text that is not JSON leaves the list as it was and logs nothing. Compare the bad
        // quantity further down: that text is valid JSON, and the failed refresh empties the list,
        // dropping even the good item "e".
        EXPECT_EQ(store.ParseItems(R"({"prices":[)"), kqwebtools::kResultInvalidArgument);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(store.GetItems()->Size(), 2u);
    }

    ASSERT_EQ(store.ParseItems(Catalogue(WithMethod("d"))), 0);
    EXPECT_EQ(store.GetPromotionEndDate(), nullptr);

    CapturedLog log;
    EXPECT_EQ(store.ParseItems(Catalogue(WithMethod("e") + R"(,{"item":"f","quantity":-3})")),
              iap::kOfflineBufferFailed);
    EXPECT_EQ(store.GetItems()->Size(), 0u);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "2 Offline Store failed to parse the buffer.");
    EXPECT_TRUE(store.IsInitialized());
}

// "price" holds what is asked now and "replaced_price" the regular price; percent is the part
// taken off the regular one.
struct PriceCase {
    const char* name;
    const char* method;  // one billing-method object
    bool discount;
    double percent;
    double firstPrice;  // GetPrice(0) of the current list
};

// The discount of the first billing method, as the shop import reads it.
TEST(OfflineStoreItem, DiscountsFollowOnePriceInEachListInOneCurrency) {
    // The percentage is 100 * (regular - current) / regular: 2.5 against 5 gives 50. In
    // BadPriceSkipped the -1 is dropped and 3 against 4 gives 25, while a list whose only price is
    // bad fails the item, as the Initialize cases show. For HugeRegularPrice the division has to
    // come before the factor of 100, or the result would be infinite.
    const PriceCase cases[] = {
        {"HalfPrice",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":2.5}],)"
         R"("replaced_price":[{"currency":"USD","price":5}]})",
         true, 50.0, 2.5},
        // Below one whole unit is still a price, so this is about half off.
        {"BelowOneUnit",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":0.99}],)"
         R"("replaced_price":[{"currency":"USD","price":1.99}]})",
         true, 100.0 * (1.99 - 0.99) / 1.99, 0.99},
        {"OtherCurrency",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":1}],)"
         R"("replaced_price":[{"currency":"EUR","price":2}]})",
         false, 0.0, 1.0},
        {"NotLower",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":2}],)"
         R"("replaced_price":[{"currency":"USD","price":2}]})",
         false, 0.0, 2.0},
        {"TwoCurrentPrices",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":1},)"
         R"({"currency":"EUR","price":1}],"replaced_price":[{"currency":"USD","price":2}]})",
         false, 0.0, 1.0},
        {"BadPriceSkipped",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":-1},)"
         R"({"currency":"USD","price":3}],"replaced_price":[{"currency":"USD","price":4}]})",
         true, 25.0, 3.0},
        // 100 times the difference is past the largest double.
        {"HugeRegularPrice",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":1}],)"
         R"("replaced_price":[{"currency":"USD","price":1.7e308}]})",
         true, 100.0, 1.0},
        {"FreeItem",
         R"({"type":"t","name":"n","price":[{"currency":"USD","price":0}],)"
         R"("replaced_price":[{"currency":"USD","price":4}]})",
         true, 100.0, 0.0},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        iap::StoreOfflineItem item;
        ASSERT_EQ(item.read(kqwebtools::JsonReader(
                      Item("x", std::string(R"("billing_methods":[)") + c.method + "]"))),
                  0);
        const iap::OfflineBillingMethod* method = item.GetBillingMethod(0);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(item.GetBillingMethod(1), nullptr);
        EXPECT_EQ(iap::StoreOfflineItem::HasDiscount(*method), c.discount);
        EXPECT_DOUBLE_EQ(iap::StoreOfflineItem::GetDiscountPercent(*method), c.percent);
        EXPECT_DOUBLE_EQ(iap::StoreOfflineItem::GetItemPrices(*method).GetPrice(0), c.firstPrice);
        // An index past the end gives 0.0, the same as the real price of FreeItem; the null
        // currency is what marks it as missing.
        EXPECT_EQ(iap::StoreOfflineItem::GetItemPrices(*method).GetPrice(9), 0.0);
        EXPECT_EQ(iap::StoreOfflineItem::GetItemPrices(*method).GetCurrency(9), nullptr);
    }
}

// "replaced_price" is a string where a list is expected. That costs a log line and the regular
// prices, but the read succeeds, whereas a "billing_methods" of the wrong kind fails the whole
// item.
TEST(OfflineStoreItem, ReplacedPriceOfAnotherKindKeepsTheMethodWithoutRegularPrices) {
    CapturedLog log;
    iap::StoreOfflineItem item;
    ASSERT_EQ(item.read(kqwebtools::JsonReader(
                  Item("x", R"("billing_methods":[{"type":"t","name":"n",)"
                            R"("price":[{"currency":"USD","price":1}],"replaced_price":"2"}])"))),
              0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"3 ItemPrice expected a json array"});
    ASSERT_EQ(item.GetBillingMethodCount(), 1u);
    EXPECT_EQ(iap::StoreOfflineItem::GetReplacedItemPrices(*item.GetBillingMethod(0)).Size(), 0u);
}

TEST(OfflineStoreItem, QuantityPromotionsAndTheGamesCoinPrices) {
    // The bonus is the extra over the replaced quantity: 150 against 100 gives 50 percent, 120
    // gives 20. The sale percentage is what comes off the regular price: 150 against 200 gives 25.
    // A negative or textual regular price means no sale but does not fail the read, and 1.7e308
    // must still come out as 100 without overflow.
    struct Case {
        const char* members;
        bool promotion;
        double bonus;
        double replaced;
        bool onSale;
        int32_t salePercent;
    } cases[] = {
        {R"("quantity":150,"replaced_quantity":100)", true, 50.0, 100.0, false, 0},
        {R"("quantity":120,"replaced_quantity":100)", true, 20.0, 100.0, false, 0},
        {R"("quantity":100,"replaced_quantity":150)", false, 0.0, 150.0, false, 0},
        {R"("quantity":3,"regular_price":200,"sale_price":150)", false, 0.0, 0.0, true, 25},
        {R"("quantity":3,"regular_price":200,"sale_price":200)", false, 0.0, 0.0, false, 0},
        {R"("quantity":3,"regular_price":-5,"sale_price":1)", false, 0.0, 0.0, false, 0},
        {R"("quantity":3,"regular_price":"200","sale_price":1)", false, 0.0, 0.0, false, 0},
        {R"("quantity":3,"regular_price":1.7e308,"sale_price":1)", false, 0.0, 0.0, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        iap::StoreOfflineItem item;
        // Built by hand because Item writes a quantity of 1 itself, and here the members bring
        // their own.
        ASSERT_EQ(item.read(kqwebtools::JsonReader(R"({"item":"x",)" + std::string(c.members) +
                                                   R"(,"billing_methods":[)" + kMethod + "]}")),
                  0);
        EXPECT_EQ(item.HasQuantityPromotion(), c.promotion);
        EXPECT_DOUBLE_EQ(item.GetBonusPercent(), c.bonus);
        EXPECT_DOUBLE_EQ(item.GetReplacedQuantity(), c.replaced);
        EXPECT_EQ(item.IsOnSale(), c.onSale);
        EXPECT_EQ(item.GetSalePercent(), c.salePercent);
    }
}

TEST(OfflineStoreItems, PromotionWhenAnyItemHasAQuantityBonusOrADiscount) {
    iap::StoreOfflineItemArray list;
    ASSERT_EQ(list.FromJson(Catalogue(WithMethod("a"))), 0);
    EXPECT_FALSE(list.HasPromotion());
    ASSERT_EQ(list.FromJson(Catalogue(
                  WithMethod("a") + "," +
                  R"({"item":"b","quantity":2,"replaced_quantity":1,"billing_methods":[)" +
                  kMethod + "]}")),
              0);
    EXPECT_TRUE(list.HasPromotion());
    // The item has no replaced quantity and its first method no replaced price. The discount, 1
    // against 2, sits in the second method, so HasPromotion has to look past the first.
    ASSERT_EQ(list.FromJson(Catalogue(
                  Item("c", R"("billing_methods":[)" + std::string(kMethod) +
                                R"(,{"type":"t","name":"n","price":[{"currency":"USD","price":1}],)"
                                R"("replaced_price":[{"currency":"USD","price":2}]}])"))),
              0);
    EXPECT_TRUE(list.HasPromotion());
}

TEST(OfflineStoreItems, NamesAreFoundByTheirWholeText) {
    iap::StoreOfflineItemArray list;
    ASSERT_EQ(list.FromJson(Catalogue(WithMethod("a") + "," + WithMethod("a\\u0000b"))), 0);
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.FindByName("a"), list.At(0));
    // The length is given because a std::string made from the literal alone would stop at the
    // zero.
    EXPECT_EQ(list.FindByName(std::string("a\0b", 3)), list.At(1));
    EXPECT_EQ(list.FindByName(std::string("b")), nullptr);
    EXPECT_EQ(list.FindByName(static_cast<const char*>(nullptr)), nullptr);
}

TEST(OfflineStoreItems, DumpListsEveryItemMethodAndPrice) {
    iap::StoreOfflineItemArray list;
    ASSERT_EQ(list.FromJson(Catalogue(
                  R"({"item":"Coins","quantity":120,"replaced_quantity":100,"category":["a","b"],)"
                  R"("billing_methods":[{"type":"iap","name":"coins",)"
                  R"("price":[{"currency":"USD","price":0.99}],)"
                  R"("replaced_price":[{"currency":"USD","price":1.5}]}]},)"
                  R"({"item":"Kit","quantity":1,"billing_methods":[)" +
                  std::string(kMethod) + "]}")),
              0);
    CapturedLog log;
    list.Print();
    // Read row by row, left to right. A line of "======" opens an item, a method and a price list;
    // "Kit" has no replaced prices and so one separator fewer than "Coins". A replaced quantity
    // that was not given prints as 0, and 1.5 prints with two decimals.
    const std::vector<std::string> expected = {
        "4 ======",           "4 item : Coins",
        "4 m_quantity : 120", "4 replaced_quantity : 100",
        "4 category : a",     "4 category : b",
        "4 ======",           "4 type : iap",
        "4 name : coins",     "4 ======",
        "4 currency : USD",   "4 ======",
        "4 currency : USD",   "4 price : 1.50",
        "4 ======",           "4 item : Kit",
        "4 m_quantity : 1",   "4 replaced_quantity : 0",
        "4 ======",           "4 type : iap",
        "4 name : kit",       "4 ======",
        "4 currency : USD",   "4 price : 1.50",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(OfflineStoreRecords, PricesAndMethodsWriteTheirSetMembers) {
    iap::OfflineBillingMethod method;
    ASSERT_EQ(method.read(kqwebtools::JsonReader(std::string(kMethod))), 0);
    std::string text;
    EXPECT_EQ(method.ToJson(text), 0);
    // Members come out in alphabetical order with a newline at the end, and a list that was not in
    // the input is written as null.
    EXPECT_EQ(text, R"({"name":"kit","price":[{"currency":"USD","price":1.5}],)"
                    R"("replaced_price":null,"type":"iap"})"
                    "\n");
    iap::ItemPrice price;
    EXPECT_EQ(price.read(kqwebtools::JsonReader(std::string(R"({"currency":"EUR"})"))),
              kqwebtools::kResultInvalidArgument);
    // The string still holds the method's JSON; the exact match below shows that ToJson replaces
    // the text rather than adding to it.
    EXPECT_EQ(price.ToJson(text), 0);
    // A failed read clears the record, which then writes nothing.
    EXPECT_EQ(text, "null\n");
}

}  // namespace offline_store_test
