/*
 * Feeds JSON text to the App Store billing method and item types, then checks return codes, the
 * fields left after reading, the log records and the JSON written back. The parameterised suite
 * runs a table of inputs through one read, with a listener collecting what the failing statements
 * report. The plain tests follow a billing method that has been read into its uses: appending it
 * to an item's "billing_methods", matching items by content id, and writing confirmed items. They
 * share an unclosed JSON prefix that each input completes.
 */
#include "object/crm/iap_storeitem_crm.h"
#include "object/ios/iap_billing_method_ios.h"
#include "object/ios/iap_store_item_ios.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"

namespace {

// Accepts returns true for every record, so the collected count also exposes a report that a case
// does not expect.
class IosMessages : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { messages.push_back(record.message); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<std::string> messages;
};

// The object is left open on purpose: each use appends its own price and content id fields and the
// closing brace. Used alone it is not valid JSON.
const char kBase[] =
    R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","display_price":"$1")";

struct IosCase {
    const char* name;
    std::string json;
    int32_t code;
    std::vector<std::string> reports;  // statement texts, in order
    const char* written;               // null: not checked
};

// A failure deep in a read is reported once per level, innermost first: the null
// replaced_content_id fails in the extended fields, then again in the BillingMethod::read around
// them. An empty content_id is accepted and written back, while a missing one gives -100002. The
// escapes in the expected text leave a backslash before each quote, as it stands in the log
// message.
const IosCase kIosCases[] = {
    {"WithContentId",
     std::string(kBase) + R"(,"price":1,"content_id":"com.x.gold"})",
     0,
     {},
     nullptr},
    {"MissingContentId",
     std::string(kBase) + R"(,"price":1})",
     -100002,
     {"reader >> kqwebtools::JsonReader::ByName(\\\"content_id\\\", m_content_id)"},
     nullptr},
    {"ZeroPrice",
     std::string(kBase) + R"(,"price":0,"content_id":"c"})",
     -10002,
     {"BillingMethod::read(reader)"},
     nullptr},
    {"EmptyContentId",
     std::string(kBase) + R"(,"price":1,"content_id":""})",
     0,
     {},
     R"("content_id":"")"},
    {"NullReplacedContentId",
     std::string(kBase) + R"(,"price":1,"content_id":"c","replaced_content_id":null})",
     -100002,
     {"reader >> kqwebtools::ExcludeItems(excludeMembers, m_extendedFields)",
      "BillingMethod::read(reader)"},
     nullptr},
};

class StoreIosBilling : public ::testing::TestWithParam<IosCase> {
protected:
    void SetUp() override {
        // The dispatcher is global, so listeners and settings from an earlier test are dropped
        // before this test's collector is added.
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<IosMessages>();
        icp::testing::AddLogListener("ios", collector);
    }
    void TearDown() override { icp::testing::ResetLogDispatcher(); }
    std::shared_ptr<IosMessages> collector;
};

TEST_P(StoreIosBilling, ReadsReportsTwiceAndClears) {
    const IosCase& c = GetParam();
    iap::IOSBillingMethod method;
    EXPECT_EQ(method.read(kqwebtools::JsonReader(c.json)), c.code);
    // An assertion rather than an expectation, because the loop below indexes messages by the
    // length of the expected list.
    ASSERT_EQ(collector->messages.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); ++i)
        EXPECT_NE(collector->messages[i].find(c.reports[i]), std::string::npos)
            << collector->messages[i];
    // A failed read must leave no half-filled object: the type is null again and the content id
    // unset, even where the input supplied both.
    if (c.code != 0) {
        EXPECT_EQ(method.GetType(), nullptr);
        EXPECT_FALSE(method.m_content_id.IsSet());
    }
    if (c.written != nullptr) {
        std::string text;
        method.ToJson(text);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreIosBilling, ::testing::ValuesIn(kIosCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreIosBillingValues, ContentIdAlsoAnExtendedField) {
    iap::IOSBillingMethod method;
    ASSERT_EQ(method.read(kqwebtools::JsonReader(std::string(kBase) +
                                                 R"(,"price":1,"content_id":"com.x.gold"})")),
              0);
    EXPECT_EQ(method.m_content_id.Get(), "com.x.gold");
    // Reading content_id into its member does not take it out of the extended fields, so both
    // lookups give the same text.
    EXPECT_EQ(method.LookupExtendedField("content_id").GetText(), "com.x.gold");
}

// The App Store method goes last into "billing_methods", after whatever the
// input item brought; a member that is no array becomes one.
TEST(StoreIosBillingValues, AppendsTheAppStoreMethodAndMatchesByContentId) {
    iap::IOSBillingMethod method;
    ASSERT_EQ(method.read(kqwebtools::JsonReader(std::string(kBase) +
                                                 R"(,"price":1,"content_id":"com.x.gold"})")),
              0);
    // The size counts the App Store method: an empty object gives 1, one existing method gives 2,
    // and the text value is replaced, which gives 1.
    const struct {
        const char* before;
        size_t size;
    } cases[] = {{"{}", 1},
                 {R"({"billing_methods":[{"type":"kq"}]})", 2},
                 {R"({"billing_methods":"text"})", 1}};
    for (const auto& c : cases) {
        kqwebtools::JsonWriter writer;
        ASSERT_EQ(writer.Parse(c.before), 0) << c.before;
        EXPECT_EQ(iap::WriteBillingMethodArray(writer["billing_methods"], method), 0);
        const Json::Value& array = (*writer.GetCurrent())["billing_methods"];
        ASSERT_TRUE(array.isArray()) << c.before;
        ASSERT_EQ(array.size(), c.size) << c.before;
        EXPECT_EQ(array[static_cast<Json::ArrayIndex>(c.size - 1)]["content_id"].asString(),
                  "com.x.gold");
    }

    const auto item = [](const std::string& methods) {
        iap::StoreItemCRM entry;
        // The lambda returns a value, and ASSERT macros work only in functions returning void, so
        // a failed read is reported with EXPECT.
        EXPECT_EQ(entry.read(kqwebtools::JsonReader(
                      R"({"entry_id":"e","item":"coins","name":"n","description":"d",)"
                      R"("quantity":1,"billing_methods":[)" +
                      methods + "]}")),
                  0)
            << methods;
        return entry;
    };
    const std::string price = std::string(kBase) + R"(,"price":1)";
    const iap::StoreItemCRM gold = item(price + R"(,"content_id":"com.x.gold"})");
    // This item is read with code 0 although its method has no content id, which
    // IOSBillingMethod::read refuses with -100002. Matching therefore has to cope with the missing
    // field.
    const iap::StoreItemCRM plain = item(price + "}");
    EXPECT_TRUE(iap::MatchesContentId("com.x.gold", gold));
    EXPECT_FALSE(iap::MatchesContentId("com.x.Gold", gold));
    EXPECT_FALSE(iap::MatchesContentId("", gold));
    EXPECT_TRUE(iap::MatchesContentId("", plain)) << "a missing content id reads as empty";
    EXPECT_FALSE(iap::MatchesContentId("", iap::StoreItemCRM())) << "no billing method";

    iap::AppleItemInfo info;
    EXPECT_EQ(info.m_price, 0);
    EXPECT_TRUE(info.m_title.empty() && info.m_locale.empty());
}

// Named members win over the entry's own of the same name; the item's own
// "billing_methods" gets the App Store method appended.
TEST(StoreIosBillingValues, ConfirmedItemsWriteTheirMembersOverTheEntrys) {
    iap::IOSStoreItem item;
    ASSERT_EQ(item.m_billingMethod.read(kqwebtools::JsonReader(
                  std::string(kBase) + R"(,"price":1,"content_id":"com.x.gold"})")),
              0);
    item.m_title = "Gold";
    // Extended field values are raw JSON text, so a string carries its own quotes inside the raw
    // literal.
    item.m_extendedFields = {
        {"entry_id", R"("e1")"}, {"title", R"("old")"}, {"billing_methods", R"([{"type":"kq"}])"}};
    kqwebtools::JsonWriter writer;
    ASSERT_EQ(writer.Parse(R"({"stale":1})"), 0);
    EXPECT_EQ(item.write(writer), 0);
    const Json::Value& out = *writer.GetCurrent();
    EXPECT_FALSE(out.isMember("stale")) << "the writer starts afresh";
    EXPECT_EQ(out["entry_id"].asString(), "e1");
    EXPECT_EQ(out["title"].asString(), "Gold");
    // Neither member was set here, yet both are written as strings instead of being left out.
    EXPECT_TRUE(out["description"].isString() && out["locale"].isString());
    ASSERT_EQ(out["billing_methods"].size(), 2u);
    EXPECT_EQ(out["billing_methods"][1]["content_id"].asString(), "com.x.gold");

    iap::IOSStoreItemCRM crm;
    crm.m_billingMethod = item.m_billingMethod;
    crm.m_extendedFields = {{"entry_id", R"("e2")"}};
    kqwebtools::JsonWriter crmWriter;
    EXPECT_EQ(crm.write(crmWriter), 0);
    const Json::Value& crmOut = *crmWriter.GetCurrent();
    EXPECT_FALSE(crmOut.isMember("title") || crmOut.isMember("description"));
    // The entry brought no "billing_methods", so the array is created with the App Store method as
    // its single element.
    EXPECT_EQ(crmOut["billing_methods"].size(), 1u);
    EXPECT_EQ(crmOut["entry_id"].asString(), "e2");
}

}  // namespace
