/*
 * Checks how rule sets are read from JSON, looked up and copied, together with the exact console
 * lines printed on failure. The fixture keeps a console instance alive around each test, and its
 * Read helper returns the code while handing back the printed lines. Describe flattens a set into
 * one string, so a table row can state the whole expected content, including what remains after a
 * failed read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "controller/iap_rule.h"
#include "controller/iap_ruleset.h"
#include "internal/Console.h"
#include "support/capture.h"

namespace {

class StoreRules : public ::testing::Test {
protected:
    // The console is one shared instance, created before anything is read and destroyed
    // afterwards, so each test starts with a new one.
    void SetUp() override { iap::Console::CreateInstance(); }
    void TearDown() override { iap::Console::DestroyInstance(); }

    // Reads `text` and answers the code; `lines` receives the console lines.
    int32_t Read(const std::string& text, iap::RuleSet& out, std::string& lines) {
        int32_t code = 0;
        // The capture returns the printed text, so the code has to leave the lambda through a
        // reference.
        lines = iap::testing::WithoutSuffixes(iap::testing::CaptureStdout(
            [&] { code = iap::ReadRuleSet(text.data(), text.size(), out); }));
        return code;
    }
};

// The rule set's text is one object; these are the ways reading it ends.
struct ReadCase {
    const char* name;
    const char* text;
    int32_t code;
    // The console output in full; an empty string demands that nothing was printed.
    const char* lines;
    // Compared after failed reads as well, since rules accepted before the failure stay in the
    // set.
    const char* rules;  // "rule:service/request,...;" in stored order
    bool valid;
};

// Macros rather than functions, because the pieces must join into one literal at compile time to
// fit the table's const char* fields.
#define SET_LINE(code, member)                                                                \
    "[IAP_MINOR] RuleSet parse failed [" code "] on : reader >> kqwebtools::ByName(\"" member \
    "\", m_" member ")\n"
#define RULE_LINE(code, member)                                                            \
    "[IAP_MINOR] Rule parse failed [" code "] on : reader >> kqwebtools::ByName(\"" member \
    "\", m_" member ")\n"

// A failure is reported once per level, innermost first: an action's line, then its rule's, then
// the set's. A null rule element prints only the set's line, and text that doesn't parse prints
// none. The code and IsValid are independent: a rule without a name fails the read, yet the set
// "s" stays valid with no rules, while an empty service name reads with 0 and is invalid. Sorting
// by unsigned bytes puts Z (5A) before z (7A) before a name starting with C3, which signed bytes
// would put first.
const ReadCase kReadCases[] = {
    {"EmptyLists", R"({"name":"s","rules":[{"name":"r","actions":[]}]})", 0, "", "r:;", true},
    {"ScalarRulesIsEmpty", R"({"name":"s","rules":5})", 0, "", "", true},
    {"NullActionsIsEmpty", R"({"name":"s","rules":[{"name":"r","actions":null}]})", 0, "", "r:;",
     true},
    {"StringActionsIsEmpty", R"({"name":"s","rules":[{"name":"r","actions":"x"}]})", 0, "", "r:;",
     true},
    {"RulesObjectInMemberNameOrder",
     R"({"name":"s","rules":{"z":{"name":"a","actions":[]},"b":{"name":"c","actions":[)"
     R"({"service":"S","request":"q"}]}}})",
     0, "", "a:;c:S/q,;", true},
    {"FirstRuleOfANameWins",
     R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A","request":"1"}]},)"
     R"({"name":"r","actions":[]}]})",
     0, "", "r:A/1,;", true},
    {"RulesSortByUnsignedBytes",
     "{\"name\":\"s\",\"rules\":[{\"name\":\"\xc3\xa9\",\"actions\":[]},"
     "{\"name\":\"z\",\"actions\":[]},{\"name\":\"Z\",\"actions\":[]}]}",
     0, "", "Z:;z:;\xc3\xa9:;", true},
    {"EmptyNamesReadButInvalid",
     R"({"name":"s","rules":[{"name":"r","actions":[{"service":"","request":"q"}]}]})", 0, "",
     "r:/q,;", false},
    {"EmptySetName", R"({"name":"","rules":[]})", 0, "", "", false},
    {"RuleWithoutName", R"({"name":"s","rules":[{"actions":[]}]})", -100002,
     RULE_LINE("-100002", "name") SET_LINE("-100002", "rules"), "", true},
    {"NumberName", R"({"name":1,"rules":[]})", -100002, SET_LINE("-100002", "name"), "", false},
    {"NullName", R"({"name":null,"rules":[]})", -100003, SET_LINE("-100003", "name"), "", false},
    {"MissingRules", R"({"name":"s"})", -100002, SET_LINE("-100002", "rules"), "", true},
    {"NullRuleElement", R"({"name":"s","rules":[{"name":"a","actions":[]},null]})", -100003,
     SET_LINE("-100003", "rules"), "a:;", true},
    {"NullActionElement", R"({"name":"s","rules":[{"name":"r","actions":[null]}]})", -100003,
     RULE_LINE("-100003", "actions") SET_LINE("-100003", "rules"), "", true},
    {"StringActionElement", R"({"name":"s","rules":[{"name":"r","actions":["x"]}]})", -100003,
     "[IAP_MINOR] Rule::Action parse failed [-100003] on : reader >> "
     "kqwebtools::ByName(\"service\", m_serviceName)\n" RULE_LINE("-100003", "actions")
         SET_LINE("-100003", "rules"),
     "", true},
    {"ActionWithoutRequest",
     R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A","request":"1"},)"
     R"({"service":"B"}]}]})",
     -100002,
     "[IAP_MINOR] Rule::Action parse failed [-100002] on : reader >> "
     "kqwebtools::ByName(\"request\", m_requestName)\n" RULE_LINE("-100002", "actions")
         SET_LINE("-100002", "rules"),
     "", true},
    {"TopIsArray", "[]", -100003, SET_LINE("-100003", "name"), "", false},
    {"TopIsNull", "null", -100003, "", "", false},
    {"DoesNotParse", "{\"name\":", -100003, "", "", false},
    {"TooDeep",
     "{\"name\":\"s\",\"rules\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
     "[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
     "]]]]]]]]]]]]]]]]]]]]]]]}",
     -100003, "", "", false},
};

// Every action ends with a comma and every rule with a semicolon, so a rule without actions gives
// "r:;" and a set without rules gives "".
std::string Describe(const iap::RuleSet& set) {
    std::string text;
    for (const iap::Rule& rule : set) {
        text += rule.m_name + ":";
        for (const iap::Rule::Action& action : rule)
            text += action.m_serviceName + "/" + action.m_requestName + ",";
        text += ";";
    }
    return text;
}

// Takes the parameter from WithParamInterface because StoreRules already derives from Test;
// TestWithParam would bring in a second Test base.
class StoreRuleSetRead : public StoreRules, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StoreRuleSetRead, ReadsOrFailsWithOneLinePerLevel) {
    const ReadCase& c = GetParam();
    iap::RuleSet set;
    std::string lines;
    // The code is compared first but doesn't stop the test, so a wrong code still shows the lines
    // and rules that came with it.
    EXPECT_EQ(Read(c.text, set, lines), c.code);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Describe(set), c.rules);
    EXPECT_EQ(set.IsValid(), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreRuleSetRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreRules, DemoSetFromFile) {
    std::ifstream file(IAP_TEST_DATA "/rulesets/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    iap::RuleSet set;
    std::string lines;
    ASSERT_EQ(Read(text.str(), set, lines), 0);
    EXPECT_EQ(lines, "");
    EXPECT_TRUE(set.IsValid());
    EXPECT_STREQ(set.GetName(), "demo");
    // Rules come out sorted by name, but the actions inside a rule keep the order of the file:
    // verify_transaction stays between the two IOSBilling steps.
    EXPECT_EQ(Describe(set),
              "buy:IOSBilling/buy_product,KQEcommCRMService/verify_transaction,IOSBilling/"
              "finish_transaction,;empty:;icons:AssetsCRMService/download_icons,"
              "FederationCRMService/get_game_object,;restore:KQEcommCRMService/"
              "restore_transactions,;");

    // Shared by all the lookups below. A miss must leave it empty, which the action count checks
    // after each one.
    iap::Rule rule;
    // Lookups are exact: case and a trailing blank count.
    for (const char* miss : {"Buy", "buy ", ""}) {
        const std::string printed = iap::testing::WithoutSuffixes(
            iap::testing::CaptureStdout([&] { EXPECT_EQ(set.GetRule(miss, rule), -10002); }));
        EXPECT_EQ(printed,
                  std::string("[IAP_MINOR] Cannot find Rule [") + miss + "] in RuleSet [demo]\n");
        EXPECT_EQ(rule.GetActionCount(), 0u);
    }
    ASSERT_EQ(set.GetRule("buy", rule), 0);
    iap::Rule::Action action;
    // Indexes start at 0, so 2 is the last of the three actions and 3 is the first one out of
    // range. That miss answers -10002, prints a line and leaves `action` as it was.
    ASSERT_EQ(rule.GetAction(2, action), 0);
    EXPECT_EQ(action.m_requestName, "finish_transaction");
    const std::string printed = iap::testing::WithoutSuffixes(
        iap::testing::CaptureStdout([&] { EXPECT_EQ(rule.GetAction(3, action), -10002); }));
    EXPECT_EQ(printed, "[IAP_MINOR] Cannot find Action with index [3] in Rule [buy]\n");
    EXPECT_EQ(action.m_requestName, "finish_transaction");

    // Copies own their contents: clearing one leaves the set's rule whole.
    iap::RuleSet copy(set);
    // Clears only the rule handed out by the lookup; fetching "buy" again from the copied set must
    // still give three actions.
    rule.Clear();
    EXPECT_EQ(rule.GetActionCount(), 0u);
    ASSERT_EQ(copy.GetRule("buy", rule), 0);
    EXPECT_EQ(rule.GetActionCount(), 3u);
}

TEST_F(StoreRules, NullNamesLog) {
    // A null name becomes an empty one and costs one console line for each object. The names are
    // compared within the statement that creates the temporary, while the object behind the
    // pointer still exists.
    const std::string printed = iap::testing::WithoutSuffixes(iap::testing::CaptureStdout([] {
        EXPECT_STREQ(iap::Rule(nullptr).GetName(), "");
        EXPECT_STREQ(iap::RuleSet(nullptr).GetName(), "");
    }));
    EXPECT_EQ(printed, "[IAP_MINOR] Invalid name for Rule\n[IAP_MINOR] Invalid name for RuleSet\n");
}

}  // namespace
