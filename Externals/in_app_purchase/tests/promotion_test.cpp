/*
 * Checks how a promotion object fills itself from JSON and what it keeps when it is read again.
 * Each table row reads a complete promotion first and then a second text into the same object, and
 * compares the code and the end date that remain.
 */
#include "object/crm/iap_promotion_crm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kBoth[] =
    R"({"promotion":{"end_date":"2027-01-31 23:59:59Z","description":"Winter sale"},"items":[]})";

struct PromotionCase {
    const char* name;
    const char* second;  // read after kBoth
    int32_t code;
    const char* endDate;  // null: no end date handed out
};

// A missing or null promotion, or text that gives no object, answers -11010. Any other value under
// "promotion" answers 0, even a number or a string. Only a text end_date replaces the stored one,
// and an empty text removes it, so the getter returns null.
const PromotionCase kPromotionCases[] = {
    {"Missing", R"({"items":[]})", -11010, "2027-01-31 23:59:59Z"},
    {"Null", R"({"promotion":null})", -11010, "2027-01-31 23:59:59Z"},
    {"EmptyText", "", -11010, "2027-01-31 23:59:59Z"},
    {"NotJson", "{\"promotion\":", -11010, "2027-01-31 23:59:59Z"},
    {"TopLevelArray", "[1]", -11010, "2027-01-31 23:59:59Z"},
    {"EmptyObject", R"({"promotion":{}})", 0, "2027-01-31 23:59:59Z"},
    {"TextPromotion", R"({"promotion":"soon"})", 0, "2027-01-31 23:59:59Z"},
    {"NumberPromotion", R"({"promotion":5})", 0, "2027-01-31 23:59:59Z"},
    {"NumberEndDate", R"({"promotion":{"end_date":20270131}})", 0, "2027-01-31 23:59:59Z"},
    {"EmptyEndDate", R"({"promotion":{"end_date":""}})", 0, nullptr},
    {"NewEndDate", R"({"promotion":{"end_date":"2027-02-01 00:00:00Z"}})", 0,
     "2027-02-01 00:00:00Z"},
};

class StorePromotion : public ::testing::TestWithParam<PromotionCase> {};

TEST_P(StorePromotion, LaterReadsKeepWhatTheyLack) {
    const PromotionCase& c = GetParam();
    iap::PromotionCRM promotion;
    ASSERT_EQ(promotion.FromJson(kBoth), 0);
    EXPECT_EQ(promotion.FromJson(c.second), c.code);
    if (c.endDate == nullptr)
        EXPECT_EQ(promotion.GetEndDate(), nullptr);
    else
        EXPECT_STREQ(promotion.GetEndDate(), c.endDate);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StorePromotion, ::testing::ValuesIn(kPromotionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StorePromotionState, UnsetUntilReadAndAfterClear) {
    iap::PromotionCRM promotion;
    EXPECT_EQ(promotion.GetEndDate(), nullptr);
    // Success does not promise an end date: a number is passed over and the getter still returns
    // null.
    EXPECT_EQ(promotion.FromJson(R"({"promotion":{"end_date":7}})"), 0);
    EXPECT_EQ(promotion.GetEndDate(), nullptr);
    ASSERT_EQ(promotion.FromJson(kBoth), 0);
    EXPECT_NE(promotion.GetEndDate(), nullptr);
    promotion.Clear();
    EXPECT_EQ(promotion.GetEndDate(), nullptr);
}

}  // namespace
