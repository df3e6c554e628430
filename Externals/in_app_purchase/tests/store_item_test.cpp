/*
 * Checks how StoreItemCRM reads one catalogue entry from JSON, which codes and log reports a bad
 * entry gives, and what it derives from a good one. The parameterised part feeds a table of
 * entries to read() and collects log messages through a listener, while the separate tests look at
 * generated ids, restore entries, quantity promotions, bundles and writing back. Entry() builds
 * the usual valid text, so each case changes just the member it is about.
 */
#include "object/crm/iap_storeitem_crm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"

namespace {

// Takes in each record whatever its source or level; the test then picks out the parse reports by
// their text.
class ItemMessages : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { messages.push_back(record.message); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<std::string> messages;
};

const char kMethod[] =
    R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":0.99,)"
    R"("display_price":"$0.99"})";

// A plain full-form entry with `extra` members spliced in before its end.
std::string Entry(const std::string& extra = "", const std::string& methods = "") {
    // `extra` lands right after the closing bracket of billing_methods, so it must begin with a
    // comma: `,"hidden":"yes"` gives `...],"hidden":"yes"}`. Empty `methods` means the standard
    // one, so an empty list cannot be asked for here; the EmptyBilling case puts in "x" and then
    // replaces "[x]" with "[]".
    return R"({"item":"coins","name":"Gems","description":"A bag","quantity":100,)"
           R"("billing_methods":[)" +
           (methods.empty() ? std::string(kMethod) : methods) + "]" + extra + "}";
}

struct ItemCase {
    const char* name;
    std::string json;
    int32_t code;
    const char* report;  // start of the reported statement, null for none
};

// A value of the right type that is not allowed, such as empty text or quantity 0, gives -10002
// without a report. A missing required member or a wrong type gives -100002, and a root that is no
// object -100003, both with a report naming the failed statement. Some optional members, such as
// `hidden` or `entry_id`, may have a wrong type and the entry still reads. Members are judged in
// order: ZeroQuantity has no billing_methods either, yet fails with -10002 for its quantity.
const ItemCase kItemCases[] = {
    {"Plain", Entry(), 0, nullptr},
    {"Locale", Entry(R"(,"locale":"en_US=USD")"), 0, nullptr},
    {"LocaleWithoutFields", Entry(R"(,"locale":"en-US")"), 0, nullptr},
    {"EmptyLocale", Entry(R"(,"locale":"")"), -10002, nullptr},
    {"NullLocale", Entry(R"(,"locale":null)"), -100002, "reader >> kqwebtools::ExcludeItems"},
    {"EmptyBilling", Entry("", "x").replace(Entry("", "x").find("[x]"), 3, "[]"), -10002, nullptr},
    {"MissingBilling", R"({"item":"coins","name":"n","description":"d","quantity":1})", -100002,
     "reader >> kqwebtools::JsonReader::ByName(\"billing_methods\""},
    {"ZeroQuantity", R"({"item":"coins","name":"n","description":"d","quantity":0})", -10002,
     nullptr},
    {"ZeroReplaced", Entry(R"(,"replaced_quantity":0)"), -10002, nullptr},
    {"RealQuantity", R"({"item":"coins","name":"n","description":"d","quantity":2.0})", -100002,
     "reader >> kqwebtools::JsonReader::ByName(\"quantity\""},
    {"EmptyDescription", R"({"item":"coins","name":"n","description":""})", -10002, nullptr},
    {"EmptyCampaignId", Entry(R"(,"_id":"")"), -10002, nullptr},
    {"NullCampaignId", Entry(R"(,"_id":null)"), 0, nullptr},
    {"NumberEntryId", Entry(R"(,"entry_id":5)"), 0, nullptr},
    {"EmptyEntryId", Entry(R"(,"entry_id":"")"), -10002, nullptr},
    {"TextHidden", Entry(R"(,"hidden":"yes")"), 0, nullptr},
    {"NotAnObject", "[1]", -100003, "reader >> kqwebtools::JsonReader::ByName(\"item\""},
    {"RestoreShort",
     R"({"subscription":false,"restore":true,"id":"r1","amount":5,"item_type":"coins"})", 0,
     nullptr},
    {"RestoreTextSubscription",
     R"({"subscription":"no","restore":true,"id":"r1","amount":5,"item_type":"coins"})", 0,
     nullptr},
    {"RestoreButSubscription",
     R"({"subscription":true,"restore":true,"id":"r1","amount":5,"item_type":"coins"})", -100002,
     "reader >> kqwebtools::JsonReader::ByName(\"item\""},
    {"RestoreWithoutSubscription", R"({"restore":true,"id":"r1","amount":5,"item_type":"coins"})",
     -100002, "reader >> kqwebtools::JsonReader::ByName(\"item\""},
    {"BadSubscriptionReward", Entry(R"(,"subscription_rewards":{"rewards":[]})"), -100002,
     "reader >> kqwebtools::JsonReader::ByName(\"subscription_rewards\""},
};

class StoreItemRead : public ::testing::TestWithParam<ItemCase> {
protected:
    void SetUp() override {
        // The dispatcher is shared by the whole process, so it is reset before and after each
        // case. Otherwise a listener left from one case could still be called in the next.
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<ItemMessages>();
        icp::testing::AddLogListener("item", collector);
    }
    void TearDown() override { icp::testing::ResetLogDispatcher(); }
    // Shared with the dispatcher; the fixture keeps its own reference so the messages can be read
    // after the item has logged them.
    std::shared_ptr<ItemMessages> collector;
};

TEST_P(StoreItemRead, CodesAndReports) {
    const ItemCase& c = GetParam();
    iap::StoreItemCRM item;
    EXPECT_EQ(item.read(kqwebtools::JsonReader(c.json)), c.code);
    std::vector<std::string> reports;
    for (const std::string& message : collector->messages) {
        if (message.find("StoreItemCRM parse failed") != std::string::npos)
            reports.push_back(message);
    }
    if (c.report == nullptr) {
        // The streamed reports[0] is evaluated only when the expectation fails, and then the list
        // has at least one element.
        EXPECT_TRUE(reports.empty()) << reports[0];
    } else {
        ASSERT_EQ(reports.size(), 1u);
        // The report carries the statement as escaped JSON text, so quotes in the expected text
        // must be escaped the same way before searching.
        EXPECT_NE(reports[0].find(iap::EscapeJsonText(c.report)), std::string::npos) << reports[0];
        EXPECT_EQ(item.GetEntryId(), nullptr);  // cleared
    }
}

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, StoreItemRead, ::testing::ValuesIn(kItemCases),
                         [](const auto& info) { return std::string(info.param.name); });

kqwebtools::JsonReader Reader(const std::string& text) {
    return kqwebtools::JsonReader(text);
}

TEST(StoreItem, PlainEntryDefaultsAndGeneratedIds) {
    // Generated ids are the item's name plus a running number shared by all items. Without this
    // reset, "Gems_0" would depend on which tests ran before.
    iap::StoreItemCRM::ResetGeneratedIdsForTesting();
    iap::StoreItemCRM first;
    ASSERT_EQ(first.read(Reader(Entry())), 0);
    EXPECT_STREQ(first.GetEntryId(), "Gems_0");
    EXPECT_FALSE(first.IsHidden());
    EXPECT_STREQ(first.GetDisplayPrice(), "$0.99");
    EXPECT_FALSE(first.HasQuantityPromotion());
    iap::StoreItemCRM second;
    ASSERT_EQ(second.read(Reader(Entry(R"(,"hidden":"yes")"))), 0);
    EXPECT_STREQ(second.GetEntryId(), "Gems_1");
    // The generated id is written and survives the next read.
    std::string text;
    first.ToJson(text);
    iap::StoreItemCRM again;
    // `again` takes the written id instead of drawing a new one, which would have been Gems_2, so
    // writing it once more gives identical text.
    ASSERT_EQ(again.read(Reader(text)), 0);
    EXPECT_STREQ(again.GetEntryId(), "Gems_0");
    std::string back;
    again.ToJson(back);
    EXPECT_EQ(back, text);
}

TEST(StoreItem, RestoreEntryReadsTheShortForm) {
    iap::StoreItemCRM item;
    // This form is chosen when `restore` is true and `subscription` is present but not true; even
    // the text "no" will do. Without `subscription`, or with it true, the full form is expected
    // and reading fails at the missing `item`. Here `id` becomes the entry id, `item_type` the
    // item and `amount` the quantity.
    ASSERT_EQ(item.read(Reader(R"({"subscription":false,"restore":true,"id":"r1","amount":5,)"
                               R"("item_type":"coins"})")),
              0);
    EXPECT_STREQ(item.GetEntryId(), "r1");
    EXPECT_STREQ(item.GetItem(), "coins");
    EXPECT_EQ(item.GetQuantity(), 5);
    EXPECT_EQ(item.GetName(), nullptr);
    EXPECT_EQ(item.GetDisplayPrice(), nullptr);
    EXPECT_FALSE(item.HasDiscount());
    ASSERT_EQ(item.GetExtendedFields().size(), 1u);
    EXPECT_EQ(item.GetExtendedFields().begin()->first, "restore");
}

struct QuantityCase {
    const char* extra;
    bool promotion;
    int32_t bonus;
    double percent;
};

TEST(StoreItem, QuantityPromotions) {
    // With quantity 100 replacing 80, the bonus is 100 - 80 = 20 and the percentage 20 / 80 = 25.
    // A replaced quantity equal to or above the present one is no promotion, so 150 gives 0 and
    // not -50.
    const QuantityCase cases[] = {
        {R"(,"replaced_quantity":80)", true, 20, 25.0},
        {R"(,"replaced_quantity":100)", false, 0, 0.0},
        {R"(,"replaced_quantity":150)", false, 0, 0.0},
        {"", false, 0, 0.0},
    };
    for (const QuantityCase& c : cases) {
        iap::StoreItemCRM item;
        ASSERT_EQ(item.read(Reader(Entry(c.extra))), 0) << c.extra;
        EXPECT_EQ(item.HasQuantityPromotion(), c.promotion) << c.extra;
        EXPECT_EQ(item.GetBonusQuantity(), c.bonus) << c.extra;
        EXPECT_DOUBLE_EQ(item.GetBonusPercent(), c.percent) << c.extra;
    }
}

TEST(StoreItem, BundlesTakeTheirGroupAndTheirItemsPromotions) {
    const std::string bundle =
        R"(,"bundle":[{"item":"a","quantity":1},{"item":"b","quantity":5,"replaced_quantity":3},)"
        R"({"item":"c","quantity":2}])";
    // Left without its closing brace so each case can append members. It has no `item` or
    // `quantity`: a bundle takes its item from `group`, or "bundle" without one, and counts as
    // quantity 1.
    const std::string base =
        R"({"name":"Pack","description":"d","billing_methods":[)" + std::string(kMethod) + "]";
    iap::StoreItemCRM plain;
    ASSERT_EQ(plain.read(Reader(base + bundle + "}")), 0);
    EXPECT_STREQ(plain.GetItem(), "bundle");
    EXPECT_EQ(plain.GetQuantity(), 1);
    // Part "b" went from 3 to 5, which marks the whole entry as promoted. The bonus stays 0
    // because the entry's own quantity replaced nothing.
    EXPECT_TRUE(plain.HasQuantityPromotion());
    EXPECT_EQ(plain.GetBonusQuantity(), 0);
    EXPECT_EQ(plain.GetBonusPercent(), 0.0);
    iap::StoreItemCRM grouped;
    ASSERT_EQ(grouped.read(Reader(base + bundle + R"(,"group":"pack"})")), 0);
    EXPECT_STREQ(grouped.GetItem(), "pack");
    EXPECT_EQ(grouped.GetExtendedFields().count("group"), 1u);
    iap::StoreItemCRM empty;
    ASSERT_EQ(empty.read(Reader(base + bundle + R"(,"group":""})")), 0);
    // An empty group is not treated as a missing one: the entry still reads, but has no item
    // instead of falling back to "bundle".
    EXPECT_EQ(empty.GetItem(), nullptr);
}

TEST(StoreItem, PromotionKeepsOnlyItsEndDate) {
    iap::StoreItemCRM item;
    ASSERT_EQ(item.read(Reader(Entry(R"(,"entry_id":"e","promotion":{"end_date":"2027-01-01 )"
                                     R"(00:00:00Z","description":"x"})"))),
              0);
    EXPECT_STREQ(item.GetPromotionEndDate(), "2027-01-01 00:00:00Z");
    std::string text;
    item.ToJson(text);
    // The closing brace straight after the date shows that the promotion's description was
    // dropped.
    EXPECT_NE(text.find(R"("promotion":{"end_date":"2027-01-01 00:00:00Z"})"), std::string::npos)
        << text;
}

}  // namespace
