#include "daily_quest_manager.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collection_manager.h"
#include "item_manager.h"
#include "lobby_session.h"

namespace {

const char kDailyCatalogue[] = R"(<Items>
  <Item name="Iron_Shard"><category name="OffLine"/><id name="12"/>
    <effect name="Collectable"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Battery"><category name="OffLine"/><id name="3"/>
    <effect name="IncreaseAbility"/><ui icon="i" title="t" desc="d"/></Item>
</Items>)";

const char kDailyConfig[] =
    "id,kind,panel,title,reward_title,progress\r\n"
    "e12,kill,Daily_Goals,UI_Daily_Goal_12,UI_Daily_Reward,UI_Daily_Progress\r\n"
    "e13,,Daily_Goals,UI_Skipped,UI_Daily_Reward,UI_Daily_Progress\r\n";

// Keeps what the save would hold: the daily fields and the stock's key map
// as they were last written, apart from the manager's working copies.
class CDailyDisk final : public IItemStock {
public:
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& map) override {
        keyMap = map;
        ++stockWrites;
    }
    int32_t Coins() const {
        const Json::Value& inventory = keyMap["_inventory"];
        return inventory.isObject() ? inventory.get("coins", 0).asInt() : 0;
    }
    Json::Value keyMap{Json::objectValue};
    DailySaveFields daily;
    int32_t stockWrites = 0;
    int32_t dailyWrites = 0;
};

class CDailyHostDouble : public IDailyQuestHost {
public:
    explicit CDailyHostDouble(CDailyDisk& disk) : mDisk(disk) {}
    int64_t GetServerTime() override { return now; }
    int32_t GetChapter() override { return 3; }
    void RefreshEventsButton() override { ++refreshes; }
    void RequestDailyGoals(int32_t chapter, Reply reply) override {
        requestedChapters.push_back(chapter);
        goalReplies.push_back(std::move(reply));
    }
    void ReportDailyGoalStage(Reply reply) override { stageReplies.push_back(std::move(reply)); }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        trophies.push_back({trophy, value, add ? 1 : 0});
    }
    std::string GetText(const std::string& section, const std::string& id) override {
        const auto found = texts.find(section + "/" + id);
        return found != texts.end() ? found->second : id;
    }
    void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) override {
        lines.push_back(text + "|" + std::to_string(durationMs) + "|" + std::to_string(style));
    }
    int32_t GetCurrentSuit() override { return suit; }
    void ShowRewardPanel(const DailyRewardNotice& notice) override { panels.push_back(notice); }
    void SaveDaily(const DailySaveFields& fields) override {
        if (crashBeforeSave) {
            return;
        }
        mDisk.daily = fields;
        ++mDisk.dailyWrites;
    }

    int64_t now = 19000LL * 86400 + 3600;
    int32_t suit = 0;
    bool crashBeforeSave = false;
    int32_t refreshes = 0;
    std::vector<int32_t> requestedChapters;
    std::vector<Reply> goalReplies;
    std::vector<Reply> stageReplies;
    std::vector<std::array<int32_t, 3>> trophies;
    std::map<std::string, std::string> texts;
    std::vector<std::string> lines;
    std::vector<DailyRewardNotice> panels;

private:
    CDailyDisk& mDisk;
};

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// An answer of request 40 with stages of these thresholds and rewards.
Json::Value GoalAnswer(const std::string& id, int32_t score,
                       const std::vector<std::pair<int32_t, std::string>>& stages) {
    Json::Value answer(Json::objectValue);
    answer["id"] = id;
    answer["score"] = score;
    answer["status"] = 1;
    Json::Value& goals = answer["dailyGoals"];
    goals["evt"]["rqi"] = 4;
    goals["evt"]["rrm"] = 3;
    goals["phs"] = Json::Value(Json::arrayValue);
    for (const auto& [threshold, rewards] : stages) {
        Json::Value phase;
        phase["con"] = threshold;
        phase["rws"] = ParseJson(rewards);
        goals["phs"].append(phase);
    }
    return answer;
}

class DailyQuestTest : public testing::Test {
protected:
    void SetUp() override {
        items.LoadItemXml(kDailyCatalogue, sizeof kDailyCatalogue - 1);
        items.SetStock(&disk);
        Fresh();
    }
    void TearDown() override { items.SetStock(nullptr); }
    // A manager as a new process makes it: the save's fields and nothing else.
    void Fresh() {
        // The old process's requests die with it.
        host.goalReplies.clear();
        host.stageReplies.clear();
        daily = std::make_unique<CDailyQuestManager>();
        daily->SetHost(&host);
        daily->ParseConfig(kDailyConfig);
        daily->LoadFromSave(disk.daily);
    }
    void Accept(const std::vector<std::pair<int32_t, std::string>>& stages, int32_t score = 0) {
        daily->OnDailyGoalsAnswer(0, GoalAnswer("e12", score, stages));
        daily->SetAccepted(true);
    }

    CItemManager items;
    CDailyDisk disk;
    CDailyHostDouble host{disk};
    std::unique_ptr<CDailyQuestManager> daily;
};

TEST_F(DailyQuestTest, AnswersGiveStagesOfTheFirstRewardInTextOrder) {
    Json::Value answer = GoalAnswer("e12", 7,
                                    {{5, R"({"12": 1, "81": 50})"},
                                     {10, R"({"81": 30})"},
                                     {15, R"({})"},
                                     {20, R"({"99": 2})"},
                                     {25, R"({"x3": 2})"}});
    answer["dailyGoals"]["phs"].append("not a stage");
    daily->OnDailyGoalsAnswer(0, answer);
    const DailyGoal& goal = daily->Goal();
    EXPECT_TRUE(daily->IsAnswered());
    EXPECT_EQ(goal.id, "e12");
    EXPECT_EQ(goal.progress, 7);
    EXPECT_EQ(daily->GetRqi(), 4);
    EXPECT_EQ(daily->GetRrm(), 3);
    const std::vector<DailyGoalStage> expected = {
        {5, "Iron_Shard", 1}, {10, "cash", 30}, {20, "", 2}, {25, "", 2}};
    EXPECT_EQ(goal.stages, expected);
}

TEST_F(DailyQuestTest, AnswersWithoutGoalsOrWithTheSameIdKeepTheGoal) {
    Accept({{5, R"({"81": 1})"}, {10, R"({"81": 2})"}});
    daily->AddProgress(3);
    const int32_t refreshes = host.refreshes;

    Json::Value numeric = GoalAnswer("", 0, {{1, R"({"81": 1})"}});
    numeric["id"] = 12;
    numeric["score"] = true;
    Json::Value empty = GoalAnswer("e40", 0, {});
    empty["dailyGoals"] = Json::Value(Json::objectValue);
    Json::Value missing = GoalAnswer("e40", 0, {});
    missing.removeMember("dailyGoals");
    struct Case {
        int32_t code;
        Json::Value answer;
    } const cases[] = {
        {kDailyResultNoGoals, GoalAnswer("e40", 0, {{1, R"({"81": 1})"}})},
        {0, empty},
        {0, missing},
        {0, Json::Value("garbage")},
        // The same goal: only rqi, rrm and the answered flag change.
        {0, GoalAnswer("e12", 0, {{1, R"({"81": 1})"}})},
    };
    for (const Case& c : cases) {
        daily->OnDailyGoalsAnswer(c.code, c.answer);
        EXPECT_EQ(daily->GetGoalId(), "e12");
        EXPECT_EQ(daily->Goal().progress, 3);
        EXPECT_EQ(daily->Goal().stages.size(), 2u);
        EXPECT_EQ(daily->GetCount(), 1);
    }
    EXPECT_EQ(host.refreshes, refreshes + 5);

    // A new goal (its id a number) replaces the old one and is not accepted.
    daily->OnDailyGoalsAnswer(0, numeric);
    EXPECT_EQ(daily->GetGoalId(), "12");
    EXPECT_EQ(daily->Goal().progress, 1);
    EXPECT_EQ(daily->GetCount(), 0);
}

TEST_F(DailyQuestTest, ProgressReportsEveryStagePassedButNeverTheLast) {
    const std::vector<std::pair<int32_t, std::string>> stages = {
        {5, R"({"81": 1})"}, {10, R"({"81": 2})"}, {20, R"({"81": 3})"}};
    struct Case {
        int32_t from;
        int32_t by;
        std::vector<int32_t> reported;
    } const cases[] = {
        {9, 1, {1}}, {19, 6, {}}, {0, 25, {0, 1}}, {4, 1, {0}}, {10, 5, {}},
    };
    for (const Case& c : cases) {
        disk.keyMap = Json::Value(Json::objectValue);
        host.panels.clear();
        host.stageReplies.clear();
        daily->OnDailyGoalsAnswer(0, GoalAnswer("e40", 0, {}));
        Accept(stages, c.from);
        daily->AddProgress(c.by);
        std::vector<int32_t> paid;
        for (const DailyRewardNotice& notice : host.panels) {
            paid.push_back(notice.threshold == 5 ? 0 : notice.threshold == 10 ? 1 : 2);
        }
        EXPECT_EQ(paid, c.reported) << c.from << " + " << c.by;
        EXPECT_EQ(host.stageReplies.size(), c.reported.size());
        EXPECT_EQ(disk.daily.progress, c.from + c.by);
    }
}

TEST_F(DailyQuestTest, ProgressCountsOnlyWhileAcceptedAndShowsItsLine) {
    host.texts["UI/UI_Daily_Progress"] = "%d enemies down";
    host.texts["UI/UI_Daily_Progress_Single"] = "First enemy down (%d)";
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e12", 0, {{5, R"({"81": 1})"}}));
    const int32_t writes = disk.dailyWrites;
    daily->AddProgress(1);
    EXPECT_EQ(daily->Goal().progress, 0);
    EXPECT_EQ(disk.dailyWrites, writes);
    EXPECT_TRUE(host.trophies.empty());

    daily->SetAccepted(true);
    daily->AddProgress(1);
    daily->AddProgress(1);
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"First enemy down (1)|3000|4", "2 enemies down|3000|4"}));
    // Trophy 8 counts the goal's first count only.
    EXPECT_EQ(host.trophies, (std::vector<std::array<int32_t, 3>>{{8, 1, 1}}));
    EXPECT_TRUE(disk.daily.accepted);
    EXPECT_EQ(disk.daily.progress, 2);

    // Without the "_Single" text the first count shows the base text; a
    // format asking for more than the one number is shown as it is.
    host.texts.erase("UI/UI_Daily_Progress_Single");
    host.texts["UI/UI_Daily_Progress"] = "%d of %s";
    host.lines.clear();
    daily->Reset();
    daily->SetAccepted(true);
    daily->AddProgress(1);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"%d of %s|3000|4"}));
}

TEST_F(DailyQuestTest, SaveRoundTripsTheGoalAndItsStages) {
    Accept({{5, R"({"81": 10})"}, {8, R"({"12": 2})"}, {9, R"({"3": 1})"}, {12, R"({"77": 4})"}});
    daily->AddProgress(2);
    EXPECT_EQ(disk.daily.goalNumber, 12);
    EXPECT_EQ(disk.daily.rqi, 4);
    EXPECT_EQ(disk.daily.rrm, 3);
    EXPECT_EQ(
        (std::vector<int32_t>(disk.daily.thresholds.begin(), disk.daily.thresholds.begin() + 5)),
        (std::vector<int32_t>{5, 8, 9, 12, 0}));
    EXPECT_EQ(
        (std::vector<int32_t>(disk.daily.rewardIds.begin(), disk.daily.rewardIds.begin() + 4)),
        (std::vector<int32_t>{81, 12, 3, 0}));
    Fresh();
    EXPECT_EQ(daily->GetGoalId(), "e12");
    EXPECT_EQ(daily->Goal().progress, 2);
    EXPECT_EQ(daily->GetCount(), 1);
    EXPECT_FALSE(daily->IsAnswered());
    EXPECT_EQ(daily->GetRqi(), 0);
    const std::vector<DailyGoalStage> expected = {
        {5, "cash", 10}, {8, "Iron_Shard", 2}, {9, "Battery", 1}, {12, "", 4}};
    EXPECT_EQ(daily->Goal().stages, expected);

    // No goal saves -1 and reloads as none; more than eight stages keep eight.
    daily->OnDailyGoalsAnswer(0, GoalAnswer("", 0, {}));
    daily->Reset();
    EXPECT_EQ(disk.daily.goalNumber, -1);
    Fresh();
    EXPECT_FALSE(daily->HasGoal());
    std::vector<std::pair<int32_t, std::string>> many;
    for (int32_t i = 1; i <= 10; ++i) {
        many.push_back({i, R"({"81": 1})"});
    }
    Accept(many);
    Fresh();
    EXPECT_EQ(daily->Goal().stages.size(), 8u);
}

TEST_F(DailyQuestTest, TheDayChangeAndTheMidnightWindowClearTheDay) {
    // 01:00 UTC of a day: the first check stores the day and asks once.
    daily->CheckDay();
    daily->CheckDay();
    ASSERT_EQ(host.goalReplies.size(), 1u);
    EXPECT_EQ(host.requestedChapters, (std::vector<int32_t>{3}));
    // A request left unanswered a minute no longer holds the next one back.
    host.now += CDailyQuestManager::kRequestWaitSeconds;
    daily->CheckDay();
    ASSERT_EQ(host.goalReplies.size(), 2u);
    host.now -= CDailyQuestManager::kRequestWaitSeconds;
    host.goalReplies[0](0, GoalAnswer("e12", 0, {{5, R"({"81": 1})"}}));
    daily->SetAccepted(true);
    daily->AddProgress(2);
    daily->CheckDay();
    EXPECT_EQ(host.goalReplies.size(), 2u);
    EXPECT_EQ(daily->Goal().progress, 2);

    struct Case {
        int32_t hour, minute, second;
        bool clears;
    } const cases[] = {{0, 2, 5, true},   {0, 2, 10, false}, {0, 2, 0, true},
                       {0, 1, 59, false}, {0, 2, 9, true},   {1, 2, 5, false}};
    for (const Case& c : cases) {
        daily->SetAccepted(true);
        daily->AddProgress(2 - daily->Goal().progress);
        host.now = 19000LL * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
        daily->CheckMidnightReset();
        EXPECT_EQ(daily->GetCount(), c.clears ? 0 : 1)
            << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(daily->Goal().progress, c.clears ? 0 : 2);
        EXPECT_EQ(disk.daily.progress, c.clears ? 0 : 2);
    }
    // Later frames of the window find nothing to clear and write nothing.
    host.now = 19000LL * 86400 + 125;
    daily->CheckMidnightReset();
    const int32_t writes = disk.dailyWrites;
    daily->CheckMidnightReset();
    EXPECT_EQ(disk.dailyWrites, writes);
    // The next day clears the day and asks again; the goal's id stays.
    host.now = 19001LL * 86400 + 60;
    daily->SetAccepted(true);
    daily->CheckDay();
    EXPECT_EQ(daily->GetCount(), 0);
    EXPECT_EQ(daily->GetGoalId(), "e12");
    EXPECT_EQ(host.goalReplies.size(), 3u);
    EXPECT_EQ(disk.daily.dayOfYear, CDailyQuestManager::DayOfYear(host.now));
}

TEST_F(DailyQuestTest, PanelWindowsFollowTheProgress) {
    std::vector<std::pair<int32_t, std::string>> tens;
    for (int32_t i = 1; i <= 10; ++i) {
        tens.push_back({10 * i, R"({"81": )" + std::to_string(i) + "}"});
    }
    struct Case {
        int32_t progress;
        int32_t first;
        int32_t fill;
        std::array<bool, 4> reached;
    } const cases[] = {
        {33, 10, 74, {true, true, true, false}},   {35, 40, 4, {false, false, false, false}},
        {100, 70, 100, {true, true, true, false}}, {250, 70, 100, {true, true, true, false}},
        {0, 10, 0, {false, false, false, false}},  {5, 10, 4, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        daily->OnDailyGoalsAnswer(0, GoalAnswer("e40", 0, {}));
        daily->OnDailyGoalsAnswer(0, GoalAnswer("e12", c.progress, tens));
        daily->SetBarMarks(8, 32, 64);
        EXPECT_EQ(daily->Goal().barWidths, (std::array<int32_t, 4>{8, 24, 32, 36}));
        const DailyGoalPanel panel = daily->GetPanel();
        EXPECT_EQ(panel.thresholds[0], c.first) << c.progress;
        EXPECT_EQ(panel.fill, c.fill) << c.progress;
        EXPECT_EQ(panel.reached, c.reached) << c.progress;
        EXPECT_EQ(panel.progress, c.progress);
        EXPECT_EQ(panel.header, "jobHead");
        EXPECT_EQ(panel.headerSection, "UI");
        EXPECT_EQ(panel.title, "UI_Daily_Goal_12");
        EXPECT_EQ(panel.text2, "Daily_Goals");
        EXPECT_EQ(panel.rewardNames[0], "cash");
    }
    // Three stages give empty strings only.
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e7", 1, {tens[0], tens[1], tens[2]}));
    const DailyGoalPanel few = daily->GetPanel();
    EXPECT_TRUE(few.header.empty() && few.title.empty() && few.headerSection.empty());
    EXPECT_EQ(few.fill, 0);

    // Equal thresholds give a zero divisor, and marks past 80 % ask for a
    // segment before the bar's first: both stay inside the bar.
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e8", 10,
                                            {{10, R"({"81": 1})"},
                                             {10, R"({"81": 1})"},
                                             {20, R"({"81": 1})"},
                                             {20, R"({"81": 1})"},
                                             {30, R"({"81": 1})"},
                                             {40, R"({"81": 1})"},
                                             {50, R"({"81": 1})"},
                                             {60, R"({"81": 1})"}}));
    daily->SetBarMarks(90, 95, 99);
    const DailyGoalPanel odd = daily->GetPanel();
    EXPECT_EQ(odd.thresholds[0], 20);
    EXPECT_EQ(odd.fill, 0);
    // Thresholds out of order can ask for a window past the list's end: the
    // last four stages are the last window.
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e11", 50,
                                            {{100, R"({"81": 1})"},
                                             {10, R"({"81": 1})"},
                                             {20, R"({"81": 1})"},
                                             {30, R"({"81": 1})"},
                                             {40, R"({"81": 1})"}}));
    EXPECT_EQ(daily->GetPanel().thresholds, (std::array<int32_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(daily->GetPanel().fill, 100);
    // A negative score from the server keeps the fill on the bar.
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e10", -20,
                                            {{10, R"({"81": 1})"},
                                             {20, R"({"81": 1})"},
                                             {30, R"({"81": 1})"},
                                             {40, R"({"81": 1})"}}));
    EXPECT_EQ(daily->GetPanel().fill, 0);
    // A first threshold of 0 below a negative score divides by nothing.
    daily->SetBarMarks(8, 32, 64);
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e9", -5,
                                            {{0, R"({"81": 1})"},
                                             {10, R"({"81": 1})"},
                                             {20, R"({"81": 1})"},
                                             {30, R"({"81": 1})"}}));
    EXPECT_EQ(daily->GetPanel().fill, 0);
}

TEST_F(DailyQuestTest, ProgressAndClockQueries) {
    EXPECT_EQ(daily->GetProgress(), (std::pair<int32_t, int32_t>{0, 999999}));
    daily->OnDailyGoalsAnswer(
        0,
        GoalAnswer("e12", 12, {{5, R"({"81": 1})"}, {10, R"({"81": 1})"}, {20, R"({"81": 1})"}}));
    EXPECT_EQ(daily->GetProgress(), (std::pair<int32_t, int32_t>{12, 20}));
    daily->OnDailyGoalsAnswer(0,
                              GoalAnswer("e13", 25, {{5, R"({"81": 1})"}, {20, R"({"81": 1})"}}));
    EXPECT_EQ(daily->GetProgress(), (std::pair<int32_t, int32_t>{25, 20}));
    host.now = 19000LL * 86400 + 23 * 3600 + 59 * 60 + 30;
    EXPECT_EQ(daily->GetSecondsToMidnight(), 30);
    host.now = 19000LL * 86400;
    EXPECT_EQ(daily->GetSecondsToMidnight(), 86400);
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e12", 0, {}));
    host.texts["UI/UI_Daily_Goal_12"] = "Defeat enforcers";
    EXPECT_EQ(daily->GetTitle(), "Defeat enforcers");
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e99", 0, {}));
    EXPECT_EQ(daily->GetTitle(), "");
}

TEST_F(DailyQuestTest, StageRewardsPayCoinsItemsOrNothing) {
    Accept({{1, R"({"81": 100})"}, {2, R"({"77": 5})"}, {3, R"({"81": 1})"}});
    daily->AddProgress(1);
    EXPECT_EQ(disk.Coins(), 100);
    ASSERT_EQ(host.panels.size(), 1u);
    EXPECT_EQ(host.panels[0].titleId, "UI_Daily_Reward");
    EXPECT_EQ(host.panels[0].section, "UI");
    EXPECT_EQ(host.panels[0].rewardName, "cash");
    EXPECT_EQ(host.panels[0].amount, 100);
    EXPECT_EQ(host.panels[0].threshold, 1);
    EXPECT_EQ(host.panels[0].bonus, 0);
    // A name the catalogue does not know shows its panel and grants nothing.
    daily->AddProgress(1);
    ASSERT_EQ(host.panels.size(), 2u);
    EXPECT_EQ(host.panels[1].rewardName, "");
    EXPECT_EQ(host.panels[1].amount, 5);
    EXPECT_EQ(disk.Coins(), 100);
    EXPECT_EQ(disk.keyMap["_go"].size(), 0u);
}

TEST_F(DailyQuestTest, TheSuitOfTheDailyDropBoostsTheCoins) {
    CCollectionManager shards;
    shards.LoadShardListText("name,required,target\r\n");
    host.suit = 6;
    Accept({{1, R"({"81": 100})"}, {3, R"({"81": 1})"}});
    daily->AddProgress(1);
    ASSERT_EQ(host.panels.size(), 1u);
    const RewardList boosted = CCollectionManager::ApplyDailyDropBonus(
        CCollectionManager::GetDropTuning(), RewardList{{81, 100, ""}});
    EXPECT_EQ(host.panels[0].amount, 100);
    EXPECT_EQ(host.panels[0].bonus, boosted[0].count);
    EXPECT_EQ(disk.Coins(), boosted[0].count);
}

// A stage pays once whatever happens after it was reached: the game ended
// before its progress was stored, the stage reached again, the report's
// answer twice, the day's answer again.
TEST_F(DailyQuestTest, AStageRewardIsPaidExactlyOnce) {
    Accept({{2, R"({"81": 50})"}, {4, R"({"81": 70})"}, {9, R"({"81": 1})"}});
    daily->AddProgress(1);
    EXPECT_EQ(disk.daily.progress, 1);

    // The game ends between the reward's write and the progress's.
    host.crashBeforeSave = true;
    daily->AddProgress(1);
    EXPECT_EQ(disk.Coins(), 50);
    host.crashBeforeSave = false;
    Fresh();
    EXPECT_EQ(daily->Goal().progress, 1);
    daily->AddProgress(1);
    EXPECT_EQ(disk.Coins(), 50);
    EXPECT_EQ(disk.daily.progress, 2);

    // The reports' answers, failed or repeated, pay nothing more.
    for (const IDailyQuestHost::Reply& reply : host.stageReplies) {
        reply(0, Json::Value(Json::objectValue));
        reply(-1, Json::Value());
    }
    daily->OnDailyGoalsAnswer(0, GoalAnswer("e12", 0, {{2, R"({"81": 50})"}}));
    daily->AddProgress(2);
    EXPECT_EQ(disk.Coins(), 120);
    for (const IDailyQuestHost::Reply& reply : host.stageReplies) {
        reply(0, Json::Value(Json::objectValue));
    }
    EXPECT_EQ(disk.Coins(), 120);

    // The midnight window clears the progress of the same day: the stages
    // reached again that day are not paid again.
    host.now = 19000LL * 86400 + 125;
    daily->CheckMidnightReset();
    host.now = 19000LL * 86400 + 3600;
    daily->SetAccepted(true);
    daily->AddProgress(5);
    EXPECT_EQ(disk.Coins(), 120);
    // A new day pays its stages.
    host.now = 19001LL * 86400 + 3600;
    daily->CheckDay();
    daily->SetAccepted(true);
    daily->AddProgress(5);
    EXPECT_EQ(disk.Coins(), 240);
}

// The lobby's answers of the demo's daily script (content/demo/online/
// daily.game_server.json): the day's goal (api 35) and its stage (37). Its
// first request of the goal is refused as a day without goals is.
std::string DailyLobbyScript() {
    std::ifstream in(KQ_DEMO_ONLINE "/daily.game_server.json");
    std::stringstream text;
    text << in.rdbuf();
    Json::Value demo;
    if (!Json::Reader().parse(text.str(), demo) || !demo["replies"].isObject()) {
        ADD_FAILURE() << "daily.game_server.json is not the daily script";
        return "{}";
    }
    Json::Value script(Json::objectValue);
    for (const char* api : {"35", "37"}) {
        script["replies"][api] = demo["replies"][api];
    }
    script["modes"] = demo["no_goal_modes"];
    return Json::writeString(Json::StreamWriterBuilder(), script);
}

// The host's requests go to the game's server session, as the game's do.
class CSessionDailyHost final : public CDailyHostDouble {
public:
    CSessionDailyHost(CDailyDisk& disk, COnlineManager& session)
        : CDailyHostDouble(disk), mSession(session) {}
    void RequestDailyGoals(int32_t chapter, Reply reply) override {
        mSession.RequestDailyGoals(chapter, std::move(reply));
    }
    void ReportDailyGoalStage(Reply reply) override {
        mSession.ReportDailyGoalStage(std::move(reply));
    }

private:
    COnlineManager& mSession;
};

// One walk on one session (the lobby rooms client is made once per
// process): a day without goals asks again at the next check; the goal is
// then requested and each stage reached is reported, over the lobby.
TEST(DailyQuestServer, RequestsTheGoalAndReportsStagesOverTheLobby) {
    online_testing::LobbySession lobby("daily_lobby", DailyLobbyScript());
    CItemManager items;
    items.LoadItemXml(kDailyCatalogue, sizeof kDailyCatalogue - 1);
    CDailyDisk disk;
    items.SetStock(&disk);
    CSessionDailyHost host(disk, lobby.Session());
    CDailyQuestManager daily;
    daily.SetHost(&host);

    // The day's first check comes while the session still logs in (as the
    // game's first frames do): its request waits for the log-in and goes
    // with the log-in's token.
    daily.CheckDay();
    const int32_t refreshes = host.refreshes;
    ASSERT_TRUE(lobby.LogIn());
    ASSERT_TRUE(lobby.Pump([&] { return host.refreshes > refreshes; }));
    EXPECT_FALSE(daily.IsAnswered());
    EXPECT_FALSE(daily.HasGoal());

    daily.CheckDay();
    ASSERT_TRUE(lobby.Pump([&] { return daily.IsAnswered(); }));
    EXPECT_EQ(daily.GetGoalId(), "e12");
    ASSERT_EQ(daily.Goal().stages.size(), 10u);
    EXPECT_EQ(daily.Goal().stages[1], (DailyGoalStage{2, "Iron_Shard", 1}));
    EXPECT_EQ(daily.GetRqi(), 4);
    daily.SetAccepted(true);
    daily.AddProgress(1);
    daily.AddProgress(1);
    EXPECT_EQ(disk.Coins(), 50);
    ASSERT_TRUE(lobby.Pump([&] {
        int32_t reports = 0;
        for (const Json::Value& request : lobby.Requests()) {
            reports += request["api"].asInt() == 37 ? 1 : 0;
        }
        return reports == 2;
    }));
    items.SetStock(nullptr);

    std::vector<Json::Value> bodies;
    for (const Json::Value& request : lobby.Requests()) {
        const int api = request["api"].asInt();
        if (api == 35 || api == 37) {
            Json::Value body = ParseJson(request["body"].asString());
            body["api"] = api;
            bodies.push_back(body);
        }
    }
    ASSERT_EQ(bodies.size(), 4u);
    // The token is the log-in's (the demo's authorization answers it).
    EXPECT_EQ(lobby.Session().GetAccessToken(), "demo-token");
    const Json::Value goals = ParseJson(R"({"api": 35, "token": "demo-token", "chapter": 3})");
    const Json::Value stage = ParseJson(R"({"api": 37, "token": "demo-token"})");
    EXPECT_EQ(bodies[0], goals);
    EXPECT_EQ(bodies[1], goals);
    EXPECT_EQ(bodies[2], stage);
    EXPECT_EQ(bodies[3], stage);
}

}  // namespace
