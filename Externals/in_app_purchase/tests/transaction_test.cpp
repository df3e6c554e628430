/*
 * Checks how transaction records are read from JSON, written back and aged. Most tests fill a
 * fresh record through FromJson, then look at its fields, its extra members or the text ToJson
 * makes of it. The last one works on the time stamp, which is kept as text and turned into an age
 * in seconds. Each test builds its own records, so they can run in any order.
 */
#include "object/transaction/iap_transaction_info.h"

#include <gtest/gtest.h>

#include <string>

#include "kqwebtools/scrambled_data.h"

namespace {

TEST(StoreTransaction, FreshRecordWritesItsFifteenMembers) {
    const iap::PendingTransactionInfo record;
    // The whole text is compared, so member order (by name), the defaults and the closing line
    // break are all fixed here. Both states start at -1 and the error at -10000, not at 0.
    EXPECT_EQ(record.ToJson(),
              R"({"billing_name":"","billing_type":"","error":-10000,"error_message":"",)"
              R"("error_string":"","payment_state":-1,"process_count":0,"redeem":false,)"
              R"("restore":false,"seconds_before_transaction":0,"subscription":false,)"
              R"("timestamp":"","transaction_id":"","transaction_state":-1,"transaction_time":""})"
              "\n");
}

TEST(StoreTransaction, ExtraMembersKeptAndWrittenBack) {
    iap::PendingTransactionInfo record;
    ASSERT_EQ(record.FromJson(R"({"payment_state":1,"transaction_state":3,"process_count":2,)"
                              R"("item_id":"p1","quantity":5,"info":{"x":1}})"),
              0);
    EXPECT_EQ(record.m_paymentState, 1);
    EXPECT_EQ(record.m_transactionState, 3);
    EXPECT_EQ(record.m_processCount, 2u);
    // An unknown member is kept as JSON text with a line break at its end, so a string keeps its
    // quotes: p1 becomes "p1" plus the break. The list is in name order, although the input names
    // item_id before info.
    const kqwebtools::StringPairList expected = {
        {"info", "{\"x\":1}\n"}, {"item_id", "\"p1\"\n"}, {"quantity", "5\n"}};
    EXPECT_EQ(record.GetExtraMembers(), expected);
    const std::string text = record.ToJson();
    // On writing, the kept line breaks are gone and the extras are sorted in among the known
    // members.
    EXPECT_NE(text.find(R"("info":{"x":1},"item_id":"p1",)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("quantity":5,)"), std::string::npos) << text;
}

// A JSON text and the field values expected after reading it into a fresh record.
struct KindCase {
    const char* json;
    int32_t paymentState;
    bool restore;
    const char* timestamp;
    uint32_t processCount;
};

TEST(StoreTransaction, MembersOfTheWrongKindKeepTheirValues) {
    // A member of the wrong kind is passed over and the read still answers 0. 2.0 counts as a real
    // number, not an integer, so the state stays -1. A negative process_count is taken and wraps
    // in 32 bits: -1 becomes 2^32 - 1 = 4294967295. The last row shows matching kinds being
    // stored.
    const KindCase cases[] = {
        {R"({"payment_state":"1"})", -1, false, "", 0},
        {R"({"payment_state":1.5})", -1, false, "", 0},
        {R"({"payment_state":2.0})", -1, false, "", 0},
        {R"({"payment_state":null,"restore":1})", -1, false, "", 0},
        {R"({"timestamp":12})", -1, false, "", 0},
        {R"({"process_count":-1})", -1, false, "", 4294967295u},
        {R"({"restore":true,"timestamp":"12"})", -1, true, "12", 0},
    };
    for (const KindCase& c : cases) {
        iap::PendingTransactionInfo record;
        EXPECT_EQ(record.FromJson(c.json), 0) << c.json;
        EXPECT_EQ(record.m_paymentState, c.paymentState) << c.json;
        EXPECT_EQ(record.m_restore, c.restore) << c.json;
        EXPECT_EQ(record.m_timestamp, c.timestamp) << c.json;
        EXPECT_EQ(record.m_processCount, c.processCount) << c.json;
    }
    iap::PendingTransactionInfo unsignedCount;
    unsignedCount.FromJson(R"({"process_count":-1})");
    EXPECT_NE(unsignedCount.ToJson().find(R"("process_count":4294967295,)"), std::string::npos);
}

TEST(StoreTransaction, CertificateAndSignature) {
    iap::PendingTransactionInfo record;
    ASSERT_EQ(record.FromJson(R"({"store_certificate":"","store_signature":"sig"})"), 0);
    const std::string text = record.ToJson();
    EXPECT_NE(text.find(R"("store_certificate":"",)"), std::string::npos) << text;
    // The first and last find agree only if the name occurs once, so the signature is not written
    // both as a field and as an extra member.
    EXPECT_EQ(text.find("store_signature"), text.rfind("store_signature")) << text;
    EXPECT_NE(text.find(R"("store_signature":"sig")"), std::string::npos) << text;
    EXPECT_EQ(record.GetExtraMembers().size(), 1u);
}

TEST(StoreTransaction, TextsWithoutValueFailAndChangeNothing) {
    // The 7 is no default, so its survival shows that a failed read neither sets nor resets the
    // field.
    for (const char* text : {"", "null", "abc"}) {
        iap::PendingTransactionInfo record;
        record.m_paymentState = 7;
        EXPECT_EQ(record.FromJson(text), -100003) << text;
        EXPECT_EQ(record.m_paymentState, 7);
    }
    iap::PendingTransactionInfo record;
    // An array is a value, so the read succeeds, but it has no named members to keep.
    EXPECT_EQ(record.FromJson("[1,2]"), 0);
    EXPECT_TRUE(record.GetExtraMembers().empty());
}

TEST(StoreTransaction, StampsAndAges) {
    iap::TransactionInfo record;
    const int64_t now = kqwebtools::CurrentTime();
    // A fresh record has an empty stamp, which counts as 0, so its age is the current time itself.
    // The tolerance of 2 covers seconds that pass between the two clock reads.
    EXPECT_NEAR(record.GetTimestamp(), static_cast<int32_t>(now), 2);
    record.SetTimestampNow();
    EXPECT_EQ(record.m_timestamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LE(record.GetTimestamp(), 2);
    // Leading digits are used and the rest is ignored, giving an age of 90.
    record.m_timestamp = std::to_string(now - 90) + "xyz";
    EXPECT_NEAR(record.GetTimestamp(), 90, 2);
    record.m_timestamp = "abc";
    EXPECT_NEAR(record.GetTimestamp(), static_cast<int32_t>(now), 2);
    // Past the 64-bit range the stream stops at its limit; the age wraps
    // in 32 bits without overflowing on the way.
    record.m_timestamp = "-99999999999999999999999";
    // The stamp stops at -2^63. Taking that away from the current time adds 2^63, whose low 32
    // bits are zero, so the 32-bit age equals the current time again.
    EXPECT_NEAR(record.GetTimestamp(), static_cast<int32_t>(now), 2);
    record.SetError(-11005, "limit", -1);
    EXPECT_EQ(record.m_error, -11005);
    EXPECT_EQ(record.m_errorString, "limit");
    EXPECT_EQ(record.m_transactionState, -1);
    EXPECT_EQ(record.m_paymentState, -1);
}

}  // namespace
