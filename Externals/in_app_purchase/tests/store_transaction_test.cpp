#include "object/crm/iap_storetransaction_crm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"

namespace {

class TransactionMessages : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { messages.push_back(record.message); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<std::string> messages;
};

std::string Method(const std::string& extra) {
    return R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":0.99,)"
           R"("display_price":"$0.99")" +
           extra + "}";
}

std::string FullItem(const std::string& methodExtra) {
    return R"({"entry_id":"e1","item":"coins","name":"n","description":"d","quantity":5,)"
           R"("locale":"en_US=USD","billing_methods":[)" +
           Method(methodExtra) + "]}";
}

struct TransactionCase {
    const char* name;
    std::string json;
    int32_t code;
    const char* statement;  // this record's report, null for none
    const char* contentId;
    bool hasItem;
};

const TransactionCase kTransactionCases[] = {
    {"ContentIdFromItem", R"({"payment_state":1,"item":)" + FullItem(R"(,"content_id":"c1")") + "}",
     0, nullptr, "c1", true},
    {"ItemIdFallback", R"({"payment_state":1,"item_id":"p1","item":)" + FullItem("") + "}", 0,
     nullptr, "p1", true},
    {"NoContentId", R"({"payment_state":1,"error":5,"item":)" + FullItem("") + "}", -100002,
     "ByName(\\\"item_id\\\", m_contentId)", "", false},
    {"NoItem", R"({"item_id":"p1"})", 0, nullptr, "p1", false},
    {"BadItem", R"({"item_id":"p1","item":{"item":7}})", -100002, "ByName(\\\"item\\\", m_item)",
     "", false},
    {"RestoredShortItem",
     R"({"error":-201,"restore":true,"item_id":"p1","item":{"id":"r1","amount":2,"item_type":"coins"}})",
     0, nullptr, "p1", true},
    {"RestoredWithoutItem", R"({"error":-201,"item_id":"p1"})", 0, nullptr, "p1", true},
    {"NullErrorMessage", R"({"item_id":"p1","error_message":null})", -100002,
     "ExcludeItems(excludedField, m_extendedFields)", "", false},
    {"NullError", R"({"item_id":"p1","error":null})", 0, nullptr, "p1", false},
    {"NotAnObject", "[1]", -100003, "ExcludeItems(excludedField, m_extendedFields)", "", false},
};

class StoreTransactionRead : public ::testing::TestWithParam<TransactionCase> {
protected:
    void SetUp() override {
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<TransactionMessages>();
        icp::testing::AddLogListener("transaction", collector);
    }
    void TearDown() override { icp::testing::ResetLogDispatcher(); }
    std::shared_ptr<TransactionMessages> collector;
};

TEST_P(StoreTransactionRead, ReadsItemAndContentId) {
    const TransactionCase& c = GetParam();
    iap::StoreTransactionInfoCRM record;
    EXPECT_EQ(record.read(kqwebtools::JsonReader(c.json)), c.code);
    int reports = 0;
    for (const std::string& message : collector->messages) {
        if (message.find("StoreTransactionInfoCRM parse failed") == std::string::npos)
            continue;
        ++reports;
        ASSERT_NE(c.statement, nullptr) << message;
        EXPECT_NE(message.find(c.statement), std::string::npos) << message;
    }
    EXPECT_EQ(reports, c.statement ? 1 : 0);
    if (c.code == 0)
        EXPECT_EQ(record.GetContentId(), c.contentId);
    else
        EXPECT_EQ(record.GetError(), 0);  // the partial reset
    EXPECT_EQ(record.GetItem() != nullptr, c.hasItem);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreTransactionRead, ::testing::ValuesIn(kTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreTransactionFields, ReceiptNeverHandedOutAndKeptMembersWin) {
    iap::StoreTransactionInfoCRM record;
    ASSERT_EQ(record.read(kqwebtools::JsonReader(
                  R"({"payment_state":"1","item_id":"p1","quantity":5,"transaction_receipt":"R",)"
                  R"("seconds_before_transaction":2.5,"store_certificate":""})")),
              0);
    EXPECT_EQ(record.GetExtendedField("item_id").GetTag(), 6);
    EXPECT_EQ(record.GetExtendedField("quantity").GetText(), "5");
    EXPECT_EQ(record.GetExtendedField("quantity").GetTag(), 1);
    EXPECT_EQ(record.GetExtendedField("payment_state").GetTag(), 0);
    EXPECT_EQ(record.GetExtendedField("transaction_receipt").GetTag(), 0);
    EXPECT_EQ(record.GetExtendedField(nullptr).GetTag(), 0);
    EXPECT_STREQ(record.GetStoreCertificate(), "");
    EXPECT_EQ(record.GetSecondsBeforeTransaction(), 0);
    const std::string text = record.ToJsonText();
    EXPECT_NE(text.find(R"("seconds_before_transaction":2.5)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("payment_state":-1)"), std::string::npos) << text;

    iap::StoreTransactionInfoCRM restored;
    ASSERT_EQ(
        restored.read(kqwebtools::JsonReader(
            R"({"error":-201,"item_id":"p1","item":{"id":"r1","amount":2,"item_type":"coins"}})")),
        0);
    EXPECT_NE(restored.ToJsonText().find(
                  R"("item":{"billing_methods":null,"entry_id":"r1","item":"coins","quantity":2})"),
              std::string::npos)
        << restored.ToJsonText();
    iap::StoreTransactionInfoCRM bare;
    ASSERT_EQ(bare.read(kqwebtools::JsonReader(R"({"item_id":"p1"})")), 0);
    EXPECT_EQ(bare.GetStoreCertificate(), nullptr);
}

}  // namespace
