// Campaign reading, the condition language, and the evaluation of limits,
// frequency, fatigue and priority groups on an injected clock and draw.
#include "crm/crm_campaign.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"

namespace {

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a bad text the test goes on with whatever was parsed, and the message
// shows the text.
Json::Value ParseText(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseCrmJson(text.data(), text.data() + text.size(), value)) << text;
    return value;
}

// jsoncpp writes the members of an object sorted by name, so the expected record must list them in
// that order, not in the order of the campaign text.
struct ParseCase {
    const char* campaign;
    int32_t result;
    const char* record;  // the action record, compact JSON ("" when not checked)
};

class CampaignParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CampaignParse, ReadsTheRecordOrRefuses) {
    // Reading a campaign works without a manager, so none is created here.
    Actions campaign(nullptr);
    EXPECT_EQ(campaign.Parse(ParseText(GetParam().campaign)), GetParam().result);
    if (GetParam().record[0] != '\0') {
        Json::StreamWriterBuilder compact;
        // An empty indentation makes jsoncpp write a single line without spaces, the form of the
        // expected strings.
        compact["indentation"] = "";
        EXPECT_EQ(Json::writeString(compact, campaign.GetActionData()), GetParam().record);
    }
}

// The cases mark where a wrong type is converted, ignored or refused. An icon of 5 becomes "5",
// but a popup_id of 7 is refused. A quantity of 2.9 is cut to 2, while the text "2" is refused. A
// "limit" that is plain text is ignored, yet a limit entry without an interval refuses the
// campaign. A bundle is kept twice, as a value and as its JSON text.
INSTANTIATE_TEST_SUITE_P(
    Crm, CampaignParse,
    ::testing::Values(
        // The text form truncates reals; null counts as absent.
        ParseCase{R"({"id":3.5,"type":"launch_store","frequency":1})", 0,
                  R"({"campaign_id":"3","crm_action_type":12})"},
        ParseCase{R"({"id":null,"type":"launch_store","frequency":1})", -34, ""},
        // A positive priority without a group joins the default one, unsaid.
        ParseCase{R"({"id":"a","priority":3,"type":"log","frequency":1})", 0,
                  R"({"campaign_id":"a","crm_action_type":13,"priority":3})"},
        ParseCase{
            R"({"id":"a","priority":3,"priority_group":"no_prio_group","type":"log","frequency":1})",
            0, R"({"campaign_id":"a","crm_action_type":13,"priority":3,"priority_group":""})"},
        ParseCase{R"({"id":"a","offline":0,"type":"log","frequency":1})", 0,
                  R"({"campaign_id":"a","crm_action_type":13,"offline":false})"},
        ParseCase{R"({"id":"a","offline":"no","type":"log","frequency":1})", 0,
                  R"({"campaign_id":"a","crm_action_type":13})"},
        ParseCase{R"({"id":"a","type":"log"})", -34, ""},
        ParseCase{R"({"id":"a","type":"log","frequency":"often"})", -34, ""},
        ParseCase{R"({"id":"a","type":"dance","frequency":1})", -34, ""},
        ParseCase{R"({"id":"a","type":"log","frequency":1,"limit":[{"max":1}]})", -34, ""},
        ParseCase{R"({"id":"a","type":"log","frequency":1,"limit":"daily"})", 0, ""},
        ParseCase{R"({"id":"a","type":"popup","popup_id":7,"frequency":1})", -34, ""},
        ParseCase{R"({"id":"b","type":"give_bundle","bundle":{"x":[1,2]},"frequency":1})", 0,
                  R"({"bundle":{"x":[1,2]},"bundle_string":"{\"x\":[1,2]}\n","campaign_id":"b","crm_action_type":9,"description":""})"},
        ParseCase{
            R"({"id":"g","type":"give_object_secured","item":"gems","quantity":2.9,"frequency":1})",
            0,
            R"({"campaign_id":"g","crm_action_type":8,"description":"","item":"gems","quantity":2})"},
        ParseCase{R"({"id":"g","type":"give_object","item":"gems","quantity":"2","frequency":1})",
                  -34, ""},
        ParseCase{
            R"({"id":"n","type":"show_notification_icon","icon":5,"redirect_type":"popup","redirect_content":"p1","frequency":1})",
            0,
            R"({"campaign_id":"n","crm_action_type":16,"icon":"5","notification_end_date":"","notification_text":"","redirect_content":"p1","redirect_type":"popup"})"}));

// One condition, the pointcut arguments it is tested on, and whether it should hold. The arguments
// are JSON text, so "null" stands for a trigger without any.
struct ConditionCase {
    const char* condition;
    const char* arguments;
    bool holds;
};

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, CompareByTheArgumentsType) {
    // A list with a single element, so that the verdict is that of the one condition.
    Json::Value list(Json::arrayValue);
    list.append(GetParam().condition);
    EXPECT_EQ(EvaluateConditions(list, ParseText(GetParam().arguments)), GetParam().holds)
        << GetParam().condition << " on " << GetParam().arguments;
}

// Numbers are compared as integers where the threshold is one: 5.7 == 5 holds. With equal operands
// >= is expected not to hold, so it cannot be used to mean "at least". The value is the whole rest
// of the condition, so "Main Street" matches with its space and "Main" alone does not. Null,
// absent and list arguments and incomplete conditions give false.
INSTANTIATE_TEST_SUITE_P(
    Crm, Conditions,
    ::testing::Values(ConditionCase{"quantity > 5", R"({"quantity":6})", true},
                      ConditionCase{"quantity > 5", R"({"quantity":5})", false},
                      ConditionCase{"quantity > 3.5", R"({"quantity":4})", true},
                      // Negative and long thresholds compare as written.
                      ConditionCase{"quantity > -1", R"({"quantity":0})", true},
                      ConditionCase{"quantity < -1", R"({"quantity":0})", false},
                      ConditionCase{"quantity < 10000000000", R"({"quantity":5})", true},
                      ConditionCase{"quantity == 5", R"({"quantity":5.7})", true},
                      ConditionCase{"quantity >= 5", R"({"quantity":5})", false},
                      ConditionCase{"store == online", R"({"store":"online"})", true},
                      ConditionCase{"store > online", R"({"store":"online"})", false},
                      ConditionCase{"store != online", R"({"store":"offline"})", true},
                      ConditionCase{"first_time == true", R"({"first_time":true})", true},
                      ConditionCase{"first_time == yes", R"({"first_time":false})", true},
                      ConditionCase{"section == Main Street", R"({"section":"Main Street"})", true},
                      ConditionCase{"section == Main", R"({"section":"Main Street"})", false},
                      ConditionCase{"item == x", R"({"item":null})", false},
                      ConditionCase{"item == x", "null", false},
                      ConditionCase{"item ==", R"({"item":"x"})", false},
                      ConditionCase{"item", R"({"item":"x"})", false},
                      ConditionCase{"", R"({"item":"x"})", false},
                      ConditionCase{"list == x", R"({"list":["x"]})", false}));

// Two entries share the name "purchase": the first fails on "coins", so the second is tried and
// its conditions decide.
TEST(CrmPointcut, TheFirstEntryWhoseConditionsHoldWins) {
    Actions campaign(nullptr);
    ASSERT_EQ(campaign.Parse(ParseText(R"({"id":"a","type":"log","frequency":1,"pointcuts":[
        {"name":"purchase","conditions":["item == gems"]},
        {"name":"purchase","conditions":["quantity > 1", "store == online"]},
        {"name":"launch","conditions":[]}]})")),
              0);
    EXPECT_EQ(campaign.MatchPointcut("purchase", ParseText(R"({"item":"coins","quantity":2,
        "store":"online"})")),
              0);
    // The conditions of the matching entry are kept as one text joined by ", ". PendingEntries
    // passes it on as "pointcut_arguments".
    EXPECT_EQ(campaign.MatchedConditions(), "quantity > 1, store == online");
    // An entry without conditions holds even without arguments, and its match replaces the earlier
    // text with an empty one.
    EXPECT_EQ(campaign.MatchPointcut("launch", Json::Value()), 0);
    EXPECT_EQ(campaign.MatchedConditions(), "");
    // Pointcut names are compared with regard to case.
    EXPECT_EQ(campaign.MatchPointcut("Launch", Json::Value()), -35);
    // Neither purchase entry holds: the item is not "gems", and the quantity and store that the
    // second entry needs are absent.
    EXPECT_EQ(campaign.MatchPointcut("purchase", ParseText(R"({"item":"coins"})")), -35);
}

// A manager registered as the instance, with the clock and draw in hand.
class CrmEvaluation : public ::testing::Test {
protected:
    // The manager must be registered because Trigger ends with -44 without an instance. Clock and
    // draw read the fixture's members through this, so a test moves time simply by changing now_.
    void SetUp() override {
        manager_ = std::make_shared<CrmManager>();
        CrmManager::SetInstance(manager_);
        SetCrmClock([this] { return now_; });
        SetCrmRandom([this] { return draw_; });
    }
    // Instance, clock, draw and used groups are global to the process. The two functions point
    // into this fixture and must be gone before it is; a group left in use would block campaigns
    // in the next test.
    void TearDown() override {
        CrmManager::SetInstance(nullptr);
        SetCrmClock(nullptr);
        SetCrmRandom(nullptr);
        Actions::ClearUsedPriorityGroups();
    }
    // The campaign gets a bare pointer to the manager, so it must not outlive manager_. Campaigns
    // held in a test's local variables are gone before the fixture is.
    std::shared_ptr<Actions> Campaign(const std::string& text) {
        auto campaign = std::make_shared<Actions>(manager_.get());
        EXPECT_EQ(campaign->Parse(ParseText(text)), 0) << text;
        return campaign;
    }

    std::shared_ptr<CrmManager> manager_;
    // Well above zero, since a trigger time of 0 means that none is waiting, and far enough from
    // it for a test to set the clock back.
    uint32_t now_ = 1000000;
    // A draw of 0 passes any frequency from 0 up, so chance plays no part unless a test changes
    // it.
    int draw_ = 0;
};

// Triggers and results belong together by position: results[i] is what the trigger at triggers[i]
// should return.
struct LimitCase {
    const char* limits;
    std::vector<uint32_t> triggers;  // seconds after the start
    std::vector<int32_t> results;
};

class CrmLimits : public CrmEvaluation, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CrmLimits, AllowAtMostMaxImpressionsPerInterval) {
    auto campaign = Campaign(std::string(R"({"id":"l","type":"launch_store","frequency":1,
        "pointcuts":[{"name":"launch"}],"limit":)") +
                             GetParam().limits + "}");
    const uint32_t start = now_;
    std::vector<int32_t> results;
    for (uint32_t at : GetParam().triggers) {
        // Offsets count from the start, not from the trigger before.
        now_ = start + at;
        results.push_back(campaign->Trigger("launch", Json::Value(), 0));
        Actions::ClearUsedPriorityGroups();
    }
    EXPECT_EQ(results, GetParam().results);
}

// In the 86400 case the triggers at 0, 10 and 20 use up the three impressions. 86399 is still
// within a day of the first; 86400 is not, and at 86410 the one made at 10 has expired as well. In
// the last case 120 satisfies the 60-second limit but is the third within 600 seconds of 0, so the
// second limit blocks it.
INSTANTIATE_TEST_SUITE_P(
    Crm, CrmLimits,
    ::testing::Values(
        LimitCase{R"([{"max":1,"interval":3600}])", {0, 100, 3600}, {0, -35, 0}},
        LimitCase{R"([{"max":3,"interval":86400}])",
                  {0, 10, 20, 30, 86399, 86400, 86410},
                  {0, 0, 0, -35, -35, 0, 0}},
        // No impression allowed at all: every trigger is blocked.
        LimitCase{R"([{"max":0,"interval":60}])", {0, 1000}, {-35, -35}},
        // A negative max reads as a huge one and never blocks.
        LimitCase{R"([{"max":-1,"interval":60}])", {0, 1, 2}, {0, 0, 0}},
        // A negative interval, once reached, blocks for good.
        LimitCase{R"([{"max":1,"interval":-1}])", {0, 100000000}, {0, -35}},
        LimitCase{R"([{"max":1,"interval":60},{"max":2,"interval":600}])",
                  {0, 60, 120, 600, 660},
                  {0, 0, -35, 0, 0}}));

// The campaigns have no "limit", which shows that the draw does not depend on there being one.
TEST_F(CrmEvaluation, TheFrequencyDrawRunsEvenWithoutLimits) {
    struct Case {
        double frequency;
        int draw;
        int32_t result;
    } cases[] = {{0.5, 50, 0}, {0.5, 51, -35}, {0.0, 0, 0}, {0.0, 1, -35}, {1.0, 99, 0}};
    for (const Case& c : cases) {
        // A new campaign for each case, so no trigger time or other state carries over from the
        // case before.
        auto campaign = Campaign(R"({"id":"f","type":"log","pointcuts":[{"name":"launch"}],
            "frequency":)" + std::to_string(c.frequency) + "}");
        // The draw handed out is 700 higher than the one in the table: 51 becomes 751, whose
        // remainder by 100 is 51 again. Dividing 50 by 100 gives exactly the frequency 0.5, which
        // still passes.
        draw_ = c.draw + 100 * 7;  // only the remainder by 100 counts
        EXPECT_EQ(campaign->Trigger("launch", Json::Value(), 0), c.result)
            << c.frequency << " " << c.draw;
    }
}

// Two campaigns without limits of their own share one group that allows a single impression in 600
// seconds, so only the group can block them.
TEST_F(CrmEvaluation, CampaignsOfAFatigueGroupShareItsLimits) {
    auto group = std::make_shared<FatigueGroup>();
    ASSERT_EQ(group->Parse(ParseText(R"({"name":"fg","limit":[{"max":1,"interval":600}]})")), 0);
    const char* text = R"({"id":"ID","type":"launch_store","frequency":1,"fatigue_group":"fg",
        "pointcuts":[{"name":"launch"}]})";
    std::string first = text;
    std::string second = text;
    // The search respects case, so it finds the capital ID and not the "id" key before it.
    first.replace(first.find("ID"), 2, "one");
    second.replace(second.find("ID"), 2, "two");
    auto one = Campaign(first);
    auto two = Campaign(second);
    ASSERT_TRUE(one->AttachFatigueGroup(group));
    ASSERT_TRUE(two->AttachFatigueGroup(group));
    EXPECT_EQ(one->Trigger("launch", Json::Value(), 0), 0);
    // No limits of its own: no impression stored, but the group counted it.
    EXPECT_TRUE(one->impressions.empty());
    EXPECT_EQ(group->Impressions().size(), 1u);
    // At 599 seconds the first campaign's impression still blocks the second one. The refused
    // trigger adds nothing to the group, so one more second is enough.
    now_ += 599;
    EXPECT_EQ(two->Trigger("launch", Json::Value(), 0), -35);
    now_ += 1;
    EXPECT_EQ(two->Trigger("launch", Json::Value(), 0), 0);
    // Pruned past the retention.
    now_ += 601;
    // The second impression was made at 600 and is now 601 seconds old, one more than the group
    // keeps. The list is emptied by IsAllowed itself, which prunes before it looks at the limits.
    EXPECT_TRUE(group->IsAllowed(now_));
    EXPECT_TRUE(group->Impressions().empty());
}

// "high" and "low" name no group, but their positive priorities put both into the default one.
// "free" has no priority and so no group to wait for.
TEST_F(CrmEvaluation, APriorityGroupFiresItsFirstCampaignOnly) {
    auto high = Campaign(R"({"id":"high","priority":1,"type":"launch_store","frequency":1,
        "limit":[{"max":1,"interval":3600}],"pointcuts":[{"name":"launch"}]})");
    auto low = Campaign(R"({"id":"low","priority":2,"type":"launch_store","frequency":1,
        "pointcuts":[{"name":"launch"}]})");
    auto free = Campaign(R"({"id":"free","type":"launch_store","frequency":1,
        "pointcuts":[{"name":"launch"}]})");
    // Plays one round as a dispatcher would: the campaigns in order of precedence, then the used
    // groups cleared. Nothing here sorts, so the order of the list decides who may claim the group
    // first.
    auto round = [&] {
        std::vector<int32_t> results;
        for (auto& campaign : {high, low, free})
            results.push_back(campaign->Trigger("launch", Json::Value(), 0));
        Actions::ClearUsedPriorityGroups();
        return results;
    };
    // "high" claims the group, "low" finds it taken, and "free" fires regardless.
    EXPECT_EQ(round(), (std::vector<int32_t>{0, -35, 0}));
    now_ += 10;  // the higher one's own limit blocks it: the lower one fires
    EXPECT_EQ(round(), (std::vector<int32_t>{-35, 0, 0}));
}

// Three ways a missing connection can matter, with frequency 1 and no limits so that nothing else
// blocks.
TEST_F(CrmEvaluation, OfflineRulesAndSecuredGifts) {
    auto secured = Campaign(R"({"id":"s","type":"give_object_secured","item":"i","quantity":1,
        "frequency":1,"pointcuts":[{"name":"launch"}]})");
    auto bundle = Campaign(R"({"id":"b","type":"give_bundle_secured","bundle":[1],
        "frequency":1,"pointcuts":[{"name":"launch"}]})");
    auto online = Campaign(R"({"id":"o","offline":false,"type":"log","frequency":1,
        "pointcuts":[{"name":"launch"}]})");
    // The second argument takes the manager offline, which the three triggers below depend on.
    EXPECT_EQ(manager_->Trigger("launch", false, Json::Value()), -47);  // flag kept all the same
    // The secured object is refused although its campaign sets no "offline" rule, because its type
    // needs a connection. The secured bundle below fires without one, and the log campaign is
    // refused for its "offline":false.
    EXPECT_EQ(secured->Trigger("launch", Json::Value(), 0), -39);
    EXPECT_EQ(bundle->Trigger("launch", Json::Value(), 0), 0);
    EXPECT_EQ(online->Trigger("launch", Json::Value(), 0), -39);
}

TEST_F(CrmEvaluation, TheGameClockNeverGoesBackAndImpressionsAreDatedFromIt) {
    auto popup = Campaign(R"({"id":"p","type":"popup","popup_id":"offer","frequency":1,
        "limit":[{"max":5,"interval":3600}],"pointcuts":[{"name":"launch"}]})");
    EXPECT_EQ(popup->AddImpressionsAndFatigueGroups(), -51);  // idle: dated at the game time 0
    // The call above stored an impression at time 0 in spite of its -51. It is removed so that the
    // checks below see only what the trigger does.
    popup->impressions.clear();
    EXPECT_EQ(popup->Trigger("launch", Json::Value(), 0), 0);
    EXPECT_TRUE(popup->actionPending);
    EXPECT_TRUE(popup->toBeSerialize);
    // A pop-up is not counted when it is triggered. That happens in the next call, which stands
    // for the moment it is shown.
    EXPECT_TRUE(popup->impressions.empty());
    const uint32_t fired = now_;
    now_ += 30;
    EXPECT_EQ(popup->AddImpressionsAndFatigueGroups(), 0);
    // The trigger left both the game and the local time at 1000000. Shown 30 seconds later, the
    // pop-up is dated 1000000 + (1000030 - 1000000) = 1000030.
    EXPECT_EQ(popup->impressions.back(), fired + 30);
    now_ = fired - 500;  // the device clock set back
    EXPECT_EQ(popup->Trigger("launch", Json::Value(), 0), 0);
    // The clock reads 999500, yet the campaign keeps its later game time.
    EXPECT_EQ(popup->gameTriggerTimestamp, fired);
    // Times wrap modulo 2^32.
    popup->gameTriggerTimestamp = 0xFFFFFFF0u;
    // Starts the wait at the present clock, so that moving it on by 0x20 makes the wait exactly
    // that long. 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10.
    popup->localTriggerTimestamp = now_;
    now_ += 0x20;
    EXPECT_EQ(popup->AddImpressionsAndFatigueGroups(), 0);
    EXPECT_EQ(popup->impressions.back(), 0x10u);
}

// Checks Serialize and Deserialize against each other on two campaigns with the same id, then
// alters the record to see what is refused.
TEST_F(CrmEvaluation, StateRecordsRoundTripAndRefuseOtherCampaigns) {
    auto campaign = Campaign(R"({"id":"r","type":"launch_store","frequency":1,
        "limit":[{"max":5,"interval":100},{"max":9,"interval":700}],"pointcuts":[{"name":"x"}]})");
    // Nothing has been counted and no trigger is waiting, so there is no record to save.
    EXPECT_TRUE(campaign->Serialize().isNull());
    ASSERT_EQ(campaign->Trigger("x", Json::Value(), 0), 0);
    const Json::Value record = campaign->Serialize();
    // The longer interval decides, 700 and not 100, because the impression still counts against
    // that limit after the shorter one has let it go.
    EXPECT_EQ(record["expiry"].asUInt(), now_ + 700);
    // Only the id has to agree: this campaign has no limits and still takes over the impressions.
    auto other = Campaign(R"({"id":"r","type":"launch_store","frequency":1})");
    EXPECT_EQ(other->Deserialize(record), 0);
    EXPECT_EQ(other->impressions, campaign->impressions);
    Json::Value foreign = record;
    // Everything but the id stays the same, so the refusal can only come from the id.
    foreign["id"] = "q";
    EXPECT_EQ(other->Deserialize(foreign), -33);
    // Times past 2038 are times.
    Json::Value late = record;
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so reading it as a signed
    // number would fail.
    late["impressions"][0] = Json::UInt(3000000000u);
    EXPECT_EQ(other->Deserialize(late), 0);
    EXPECT_EQ(other->impressions.front(), 3000000000u);
    // A time that is not a number refuses the record with -33, the same code as for another
    // campaign's id.
    late["impressions"][0] = "soon";
    EXPECT_EQ(other->Deserialize(late), -33);
}

}  // namespace
