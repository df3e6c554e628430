/*
 * Checks the billing, bundle and reward records: what each read returns, what it logs, what it
 * leaves in the record and what is written back. A listener on the log dispatcher collects the
 * messages, so the tests can tell a value refused in silence from a read failure that is reported.
 * Tables cover the single records, and separate tests cover lists, unmodelled members and repeated
 * reads into one record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"
#include "object/common/iap_billing_methods.h"
#include "object/common/iap_bundle_item.h"
#include "object/common/iap_subscription_reward.h"

namespace {

// Takes every record but keeps the message text alone, in the order of arrival.
class MessageCollector : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { messages.push_back(record.message); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<std::string> messages;
};

// Collects the console's dispatched messages for one test.
class StoreRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, so listeners and state left by an earlier test are gone before
        // this test's collector is added.
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<MessageCollector>();
        icp::testing::AddLogListener("records", collector);
    }
    void TearDown() override { icp::testing::ResetLogDispatcher(); }
    // A wrong count fails the test but does not stop it, so an empty list gives empty text instead
    // of an access past its end.
    std::string OnlyMessage() const {
        EXPECT_EQ(collector->messages.size(), 1u);
        return collector->messages.empty() ? std::string() : collector->messages[0];
    }
    std::shared_ptr<MessageCollector> collector;
};

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. Text that
// does not parse fails the test here, before a record sees it.
kqwebtools::JsonReader Json(const std::string& text) {
    kqwebtools::JsonReader reader;
    EXPECT_EQ(reader.Parse(text), 0) << text;
    return reader;
}

template <typename Record>
std::string JsonOf(const Record& record) {
    std::string text;
    record.ToJson(text);
    return text;
}

// The closing brace is left off on purpose: a case adds further members, or just "}", to complete
// the object.
const char kUsd[] =
    R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":0.99,)"
    R"("display_price":"$0.99")";

struct BillingCase {
    const char* name;
    std::string json;
    int32_t code;
    const char* statement;  // the reported statement, null for no report
    const char* iso;
    bool discount;
    double percent;
};

// Three kinds of failure appear. A value that reads but is not acceptable, such as price 0, gives
// -10002 with no report. A required member that is missing or of the wrong type gives -100002, and
// a null one, or a record that is not an object, gives -100003; both are reported. The ISO text
// swaps the first currency symbol for the code, so "$1 or $2" becomes "USD1 or $2". A discount
// needs the replaced price and its text: 4 down to 3 is (4 - 3) / 4 = 25 percent.
const BillingCase kBillingCases[] = {
    {"Plain", std::string(kUsd) + "}", 0, nullptr, "USD0.99", false, 0.0},
    {"EuroSymbolAfter",
     R"({"type":"ios","name":"ios","currency":"EUR","currency_symbol":"€","price":0.99,)"
     R"("display_price":"0,99 €"})",
     0, nullptr, "0,99 EUR", false, 0.0},
    {"SymbolAbsent",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,)"
     R"("display_price":"1 dollar"})",
     0, nullptr, "1 dollar", false, 0.0},
    {"FirstSymbolOnly",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,)"
     R"("display_price":"$1 or $2"})",
     0, nullptr, "USD1 or $2", false, 0.0},
    {"Discount",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":3,)"
     R"("display_price":"$3.00","replaced_price":4,"replaced_display_price":"$4.00"})",
     0, nullptr, "USD3.00", true, 25.0},
    {"ReplacedPriceWithoutText",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":3,)"
     R"("display_price":"$3.00","replaced_price":4})",
     0, nullptr, "USD3.00", false, 0.0},
    {"ReplacedEqualsPrice",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":3,)"
     R"("display_price":"$3.00","replaced_price":3,"replaced_display_price":"$3.00"})",
     0, nullptr, "USD3.00", false, 0.0},
    {"ZeroPriceRefused",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":0,)"
     R"("display_price":"$0"})",
     -10002, nullptr, "", false, 0.0},
    {"EmptyReplacedTextRefused", std::string(kUsd) + R"(,"replaced_display_price":""})", -10002,
     nullptr, "", false, 0.0},
    {"PriceAsText",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":"0.99",)"
     R"("display_price":"$0.99"})",
     -100002, "reader >> kqwebtools::JsonReader::ByName(\"price\", m_price)", "", false, 0.0},
    {"MissingDisplayPrice",
     R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1})", -100002,
     "reader >> kqwebtools::JsonReader::ByName(\"display_price\", m_display_price)", "", false,
     0.0},
    {"NullRecord", "null", -100003, "reader >> kqwebtools::JsonReader::ByName(\"type\", m_type)",
     "", false, 0.0},
    {"ArrayRecord", "[1]", -100003, "reader >> kqwebtools::JsonReader::ByName(\"type\", m_type)",
     "", false, 0.0},
    {"NullTypeMember", R"({"type":null})", -100003,
     "reader >> kqwebtools::JsonReader::ByName(\"type\", m_type)", "", false, 0.0},
    {"UnmodelledNull", std::string(kUsd) + R"(,"extra":null})", -100002,
     "reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)", "", false, 0.0},
    {"ReplacedNullIsAbsent", std::string(kUsd) + R"(,"replaced_price":null})", 0, nullptr,
     "USD0.99", false, 0.0},
};

// StoreRecords is already a gtest Test, so the parameter comes from the plain interface;
// TestWithParam would bring in a second Test base.
class StoreBillingRead : public StoreRecords, public ::testing::WithParamInterface<BillingCase> {};

TEST_P(StoreBillingRead, ReadsReportsAndDerives) {
    const BillingCase& c = GetParam();
    iap::BillingMethod method;
    EXPECT_EQ(method.read(Json(c.json)), c.code);
    if (c.statement != nullptr) {
        // The part after the last colon is copied from the message itself, so the expectation does
        // not depend on the source line that logged it. The statement is escaped because the
        // message holds it as JSON text.
        EXPECT_EQ(
            OnlyMessage(),
            std::string("\"Details\":\"BillingMethod parse failed [") + std::to_string(c.code) +
                "] on : " + iap::EscapeJsonText(c.statement) +
                "\\n (iap_billing_methods:" + OnlyMessage().substr(OnlyMessage().rfind(':') + 1));
        EXPECT_EQ(method.GetType(), nullptr);  // cleared
        EXPECT_EQ(method.GetPrice(), 0.0);
    } else {
        EXPECT_TRUE(collector->messages.empty());
    }
    // These checks also run for refused and failed reads, where nothing may be derived: the ISO
    // text stays empty and the discount is false and 0.
    EXPECT_EQ(method.GetDisplayPriceIso(), c.iso);
    EXPECT_EQ(method.HasDiscount(), c.discount);
    EXPECT_DOUBLE_EQ(method.GetDiscountPercent(), c.percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreBillingRead, ::testing::ValuesIn(kBillingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreRecords, BillingAccessorsAndWriteBack) {
    iap::BillingMethod method;
    // The two members added here are not modelled by the record, so they go to its extended
    // fields.
    ASSERT_EQ(method.read(Json(std::string(kUsd) + R"(,"content_id":"c.gold","n":2})")), 0);
    EXPECT_STREQ(method.GetType(), "ios");
    // An absent replaced text reads as empty, not as null, unlike the display price of a cleared
    // record further down.
    EXPECT_STREQ(method.GetReplacedDisplayPrice(), "");
    EXPECT_DOUBLE_EQ(method.GetPrice(), 0.99);
    const kqwebtools::Variant content = method.LookupExtendedField("content_id");
    EXPECT_EQ(content.GetTag(), 6);
    EXPECT_EQ(content.GetText(), "c.gold");
    // A null name is allowed and finds nothing, which shows as tag 0, the same as an empty
    // variant.
    EXPECT_EQ(method.LookupExtendedField(nullptr).GetTag(), 0);
    EXPECT_EQ(method.LookupExtendedField("absent").GetText(), "");
    // Neither replaced member is written back; the derived texts never are.
    EXPECT_EQ(
        JsonOf(method),
        R"({"content_id":"c.gold","currency":"USD","currency_symbol":"$","display_price":"$0.99","n":2,"name":"ios","price":0.98999999999999999,"type":"ios"})"
        "\n");
    // Clearing drops the modelled members but keeps both extended fields, so a record that is used
    // again still carries them.
    method.Clear();
    EXPECT_EQ(method.GetExtendedFields().size(), 2u);
    EXPECT_EQ(method.GetDisplayPrice(), nullptr);
    EXPECT_EQ(method.GetDisplayPriceIso(), "");
}

TEST_F(StoreRecords, ExtendedFieldsKeepTheirKindsAndNeverOverwrite) {
    iap::BillingMethod method;
    ASSERT_EQ(method.read(Json(std::string(kUsd) +
                               R"(,"i":1,"s":"x","a":[1,2],"b":true,"r":0.125,"u":4000000000})")),
              0);
    // The tag follows the JSON kind: 1 and 2 are integers, 4 a real, 5 a boolean, 6 text and 7 an
    // array. 4000000000 gets tag 2 because it is above 2147483647, the signed 32-bit limit. The
    // text of a real has two decimals, so 0.125 becomes "0.12".
    const struct {
        const char* name;
        int32_t tag;
        const char* text;
    } expected[] = {{"i", 1, "1"},    {"s", 6, "x"},    {"a", 7, "[1,2]\n"},
                    {"b", 5, "true"}, {"r", 4, "0.12"}, {"u", 2, "4000000000"}};
    for (const auto& e : expected) {
        EXPECT_EQ(method.LookupExtendedField(e.name).GetTag(), e.tag) << e.name;
        EXPECT_EQ(method.LookupExtendedField(e.name).GetText(), e.text) << e.name;
    }
    // Kinds survive the writing: arrays, booleans and numbers go out without quotes. An extended
    // real goes out with its two decimals, while the modelled price is written with 17 digits.
    const std::string text = JsonOf(method);
    EXPECT_NE(text.find(R"("a":[1,2],"b":true,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("i":1,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("r":0.12,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("u":4000000000})"), std::string::npos) << text;
    // A second read adds new names and keeps the first value of a shared one.
    ASSERT_EQ(method.read(Json(std::string(kUsd) + R"(,"s":"y","t":"z"})")), 0);
    // The incoming "y" is ignored because the name is already held. Since Clear keeps extended
    // fields as well, fresh values need a new record.
    EXPECT_EQ(method.LookupExtendedField("s").GetText(), "x");
    EXPECT_EQ(method.LookupExtendedField("t").GetText(), "z");
}

TEST_F(StoreRecords, ExtendedNameWithNulStaysWhole) {
    iap::BillingMethod method;
    // In the raw literal the escape reaches the JSON parser untouched, which turns it into a NUL
    // byte inside the name.
    ASSERT_EQ(method.read(Json(std::string(kUsd) + R"(,"price\u0000x":"EUR"})")), 0);
    iap::BillingMethod again;
    // Were the name cut at the NUL, the written text would hold "price" with the value "EUR", and
    // this read would fail as in the PriceAsText case.
    EXPECT_EQ(again.read(Json(JsonOf(method))), 0);
    EXPECT_DOUBLE_EQ(again.GetPrice(), 0.99);
    // The lookup takes a C string, which ends at the NUL and so asks for "price", a modelled
    // member and not an extended field. The map is searched with all 7 bytes and finds the entry.
    EXPECT_EQ(again.LookupExtendedField(std::string("price\0x", 7).c_str()).GetTag(), 0);
    EXPECT_EQ(again.GetExtendedFields().count(std::string("price\0x", 7)), 1u);
}

TEST_F(StoreRecords, BillingArrayKeepsTheGoodElements) {
    iap::BillingMethodArray methods;
    const std::string good = std::string(kUsd) + "}";
    // The middle element lacks its required members. It is reported and dropped, the read still
    // returns 0, and the third element moves up to index 1.
    ASSERT_EQ(methods.read(Json("[" + good + R"(,{"type":"ios"},)" + good + "]")), 0);
    EXPECT_EQ(methods.Size(), 2u);
    EXPECT_EQ(methods.At(2), nullptr);
    ASSERT_NE(methods.At(1), nullptr);
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"BillingMethod parse failed [-100002]"), 0u);
    kqwebtools::JsonWriter writer;
    methods.write(writer);
    EXPECT_EQ(writer.GetCurrent()->size(), 2u);

    // Emptied so that OnlyMessage counts just the next report.
    collector->messages.clear();
    // An object in place of the array fails the read and also empties the list, so the two earlier
    // elements are gone.
    EXPECT_EQ(methods.read(Json("{}")), -100002);
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"BillingMethods expected a json array ("), 0u);
    EXPECT_EQ(methods.Size(), 0u);
    // Null is accepted as an empty list, and an empty list is written as null below, so the two
    // forms match.
    EXPECT_EQ(methods.read(Json("null")), 0);
    EXPECT_EQ(methods.FromJson("["), -100002);
    EXPECT_EQ(methods.Size(), 0u);
    kqwebtools::JsonWriter empty;
    methods.write(empty);
    EXPECT_TRUE(empty.GetCurrent()->isNull());
}

struct BundleCase {
    const char* name;
    const char* json;
    int32_t code;
    bool reported;
    bool promotion;
    const char* written;  // null: not checked
};

// Quantities must be JSON integers: 2.0 is refused just like 2.5 and "2", with -100002 and a
// report. Integers of 0 or less, and an empty item, give -10002 in silence. 120 in place of 100 is
// a promotion, 100 in place of 100 is not. A null replaced quantity counts as absent and is not
// written back.
const BundleCase kBundleCases[] = {
    {"Plain", R"({"item":"coins","quantity":100})", 0, false, false,
     R"({"item":"coins","quantity":100})"},
    {"Promotion", R"({"item":"coins","quantity":120,"replaced_quantity":100,"tag":"x"})", 0, false,
     true, R"({"item":"coins","quantity":120,"replaced_quantity":100,"tag":"x"})"},
    {"EqualQuantities", R"({"item":"coins","quantity":100,"replaced_quantity":100})", 0, false,
     false, nullptr},
    {"EmptyItem", R"({"item":"","quantity":1})", -10002, false, false, nullptr},
    {"ZeroQuantity", R"({"item":"coins","quantity":0})", -10002, false, false, nullptr},
    {"NegativeQuantity", R"({"item":"coins","quantity":-5})", -10002, false, false, nullptr},
    {"ZeroReplaced", R"({"item":"coins","quantity":5,"replaced_quantity":0})", -10002, false, false,
     nullptr},
    {"MissingQuantity", R"({"item":"coins"})", -100002, true, false, nullptr},
    {"RealQuantity", R"({"item":"coins","quantity":2.5})", -100002, true, false, nullptr},
    {"WholeRealQuantity", R"({"item":"coins","quantity":2.0})", -100002, true, false, nullptr},
    {"TextQuantity", R"({"item":"coins","quantity":"2"})", -100002, true, false, nullptr},
    {"NullReplaced", R"({"item":"coins","quantity":2,"replaced_quantity":null})", 0, false, false,
     R"({"item":"coins","quantity":2})"},
    {"NumberElement", "7", -100003, true, false, nullptr},
};

class StoreBundleRead : public StoreRecords, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(StoreBundleRead, ReadsAndWritesBack) {
    const BundleCase& c = GetParam();
    iap::BundleItem item;
    EXPECT_EQ(item.read(Json(c.json)), c.code);
    EXPECT_EQ(collector->messages.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_EQ(collector->messages[0].find("\"Details\":\"BundleItem parse failed"), 0u);
        // Both the item text and the quantity have to be back at their empty values, so nothing
        // half read remains.
        EXPECT_FALSE(item.GetItem().size() || item.GetQuantity());  // cleared
    }
    // Checked for failed reads too, where no promotion may show.
    EXPECT_EQ(item.HasQuantityPromotion(), c.promotion);
    if (c.written != nullptr)
        EXPECT_EQ(JsonOf(item), std::string(c.written) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreBundleRead, ::testing::ValuesIn(kBundleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreRecords, BundleListDropsBadItemsSilentlyOrWithTheirReport) {
    iap::BundleItemArray items;
    // Two of the four elements are dropped but just one message comes: quantity 0 is refused in
    // silence, while the 7 is not an object and is reported.
    EXPECT_EQ(items.read(Json(R"([{"item":"a","quantity":1},{"item":"b","quantity":0},7,)"
                              R"({"item":"c","quantity":3}])")),
              0);
    ASSERT_EQ(items.Size(), 2u);
    EXPECT_EQ(items.At(1)->GetItem(), "c");
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"BundleItem parse failed [-100003]"), 0u);
    collector->messages.clear();
    EXPECT_EQ(items.read(Json("{}")), -100002);
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"BundleItems expected a json array"), 0u);
    EXPECT_EQ(items.Size(), 0u);
}

TEST_F(StoreRecords, SubscriptionRewardKeepsItsListAndRecurrence) {
    iap::SubscriptionReward reward;
    // The second reward has quantity 0 and is dropped without a message, so the list holds one
    // element and the read still succeeds.
    ASSERT_EQ(reward.read(Json(R"({"recurrence":7,"rewards":[{"item":"gem","quantity":5,)"
                               R"("replaced_quantity":3,"k":1},{"item":"x","quantity":0}]})")),
              0);
    ASSERT_EQ(reward.GetRewards().Size(), 1u);
    EXPECT_EQ(reward.GetRewards().At(0)->GetExtendedFields().size(), 1u);
    // Members come out in alphabetical order, with the extended one sorted in among the modelled
    // ones.
    EXPECT_EQ(
        JsonOf(reward),
        R"({"recurrence":7,"rewards":[{"item":"gem","k":1,"quantity":5,"replaced_quantity":3}]})"
        "\n");
    EXPECT_TRUE(collector->messages.empty());

    // A null or missing list keeps the one held; a failed recurrence sets -1.
    EXPECT_EQ(reward.read(Json(R"({"recurrence":0,"rewards":null})")), 0);
    EXPECT_EQ(reward.GetRewards().Size(), 1u);
    // The recurrence is read before the list, so its absence ends the read early and the empty
    // "rewards" is not applied; the one held reward survives.
    EXPECT_EQ(reward.read(Json(R"({"rewards":[]})")), -100002);
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"SubscriptionReward parse failed [-100002] on : "
                                 "reader >> kqwebtools::JsonReader::ByName(\\\"recurrence\\\""),
              0u);
    // The failed read stores -1, and that counts as set. Code that needs a usable recurrence has
    // to look at the value or at the result of the read.
    EXPECT_TRUE(reward.IsRecurrenceSet());
    EXPECT_EQ(reward.GetRecurrence(), -1);
    EXPECT_EQ(reward.GetRewards().Size(), 1u);

    iap::SubscriptionReward bare;
    EXPECT_EQ(bare.read(Json(R"({"recurrence":0})")), 0);
    // A reward list that was not read is left out of the text altogether, not written as null.
    EXPECT_EQ(JsonOf(bare), "{\"recurrence\":0}\n");

    collector->messages.clear();
    // A list of the wrong kind is reported but does not fail the record, so the 0 returned here
    // says nothing about the rewards.
    EXPECT_EQ(bare.read(Json(R"({"recurrence":1,"rewards":{}})")), 0);
    EXPECT_EQ(OnlyMessage().find("\"Details\":\"RewardItems expected a json array"), 0u);
    EXPECT_EQ(bare.GetRewards().Size(), 0u);
}

}  // namespace
