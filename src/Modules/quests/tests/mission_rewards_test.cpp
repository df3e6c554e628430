// The mission protocol's bookings as the game makes them: the real CMission
// over one key section, the quest manager reporting into it, the daily goal
// paying its stage from inside the reply and the item manager using what was
// booked. A "kill" keeps the section and the daily fields as they were after
// one write and starts again from them.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "daily_quest_manager.h"
#include "item_manager.h"
#include "mission_protocol.h"
#include "quest_fixture.h"
#include "quest_manager.h"
#include "reward_grants.h"
#include "settings_manager.h"

namespace {

Json::Value Parse(const char* text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    Json::CharReaderBuilder builder;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// Chapter 0: random mission 3 pays 60 coins; the main mission pays 500, a
// revive item (kept by the store under "Iap_item"), two of item 4 (counted
// in "_go") and a shard. Chapter 1 has nothing to offer.
constexpr const char kChapter0[] = R"({"nc":"ch1",
    "mm":{"rwsp":500,"itm":{"1":1,"4":2,"10":1}},"sm":[],"prm":[],
    "rm":[{"rmid":3,"ia":1,"rqx":0,"rqm":[0],"replk":1,"repdlk":0,"cc":0,
           "rwx":0,"rwsp":60,"itm":{}}]})";
constexpr const char kChapter1[] = R"({"nc":"ch2","mm":{"rwsp":0},"sm":[],"prm":[],"rm":[]})";

constexpr const char kCatalogue[] =
    "<Items>"
    "<Item name=\"Nano_Structure\"><category name=\"OffLine\"/><id name=\"1\"/>"
    "<effect name=\"Revive\" num=\"1\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Sense_Amplifier\"><category name=\"OffLine\"/><id name=\"4\"/>"
    "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
    "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "</Items>";

// The save: its key section and the progress section's daily fields, with
// a copy taken after every write.
struct Save {
    Json::Value section{Json::objectValue};
    DailySaveFields daily;
    struct Point {
        const char* write;
        Json::Value section;
        DailySaveFields daily;
    };
    std::vector<Point> points;
    void Wrote(const char* what) { points.push_back({what, section, daily}); }
};

// The game's stock over the key section, as CGameItemStock; the store sells
// the revive item and item 4.
struct SectionShop final : IItemStock, IItemStore {
    explicit SectionShop(Save& s) : save(s) {}
    Json::Value GetKeyMap() override {
        Json::Value map(Json::objectValue);
        for (const char* d : {"_inventory", "_go", CDailyQuestManager::kReceiptDocument}) {
            if (save.section.isMember(d)) {
                map[d] = save.section[d];
            }
        }
        return map;
    }
    void ReplaceKeyMap(const Json::Value& map) override {
        for (const char* d : {"_inventory", "_go", CDailyQuestManager::kReceiptDocument}) {
            if (map.isMember(d) && map[d].isObject()) {
                save.section[d] = map[d];
            }
        }
        save.Wrote("stock");
    }
    bool HasProduct(const std::string& name) override {
        return name == "Nano_Structure" || name == "Sense_Amplifier";
    }
    std::string GetServerIndex(const std::string& name) override {
        return name == "Sense_Amplifier" ? "4" : name == "Nano_Structure" ? "1" : "";
    }
    int32_t GetOwnedCount(const std::string&) override { return 0; }
    void SetOwnedCount(const std::string&, int32_t) override {}
    bool GetProductNameForIndex(const std::string&, std::string&, int32_t&) override {
        return false;
    }
    void SetNamedGoods(const Json::Value&) override {}
    void SetGameObjects(const Json::Value&) override {}
    Save& save;
};

class DailyHost final : public IDailyQuestHost {
public:
    explicit DailyHost(Save& s) : save(s) {}
    int64_t GetServerTime() override { return 19000LL * 86400 + 3600; }
    int32_t GetChapter() override { return 0; }
    void RefreshEventsButton() override {}
    void RequestDailyGoals(int32_t, Reply) override {}
    void ReportDailyGoalStage(Reply) override {}
    void AddTrophyProgress(int32_t, int32_t, bool) override {}
    std::string GetText(const std::string&, const std::string& id) override { return id; }
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    int32_t GetCurrentSuit() override { return 0; }
    void ShowRewardPanel(const DailyRewardNotice& n) override { shown += n.amount; }
    void SaveDaily(const DailySaveFields& fields) override {
        save.daily = fields;
        save.Wrote("daily");
    }
    Save& save;
    int32_t shown = 0;
};

// One start of the game over the save: the quest manager with the real
// protocol, the item manager on the section and the daily goal of the day.
class Game {
public:
    // The daily fields come from the save; the server's answer of the day
    // (request 40, asked at every start) follows, and a fresh save's goal
    // is accepted.
    explicit Game(Save& s, const char* dailyAnswer = nullptr, bool accept = false)
        : save(s), shop(s), host(s) {
        AdoptQuestSettings(settings, {{"SideMission003", 3}, {"MainMission001", 1}});
        quests.SetWorld(&world);
        quests.Init();
        mission = quests.MissionRequest();
        mission->SetFileReader([](const std::string& name, std::string& bytes) {
            if (name == "ch0.json") {
                bytes = kChapter0;
            } else if (name == "ch1.json") {
                bytes = kChapter1;
            } else if (name == CMission::kControlFileName) {
                bytes = R"({"ban":7,"recover_hp":100})";
            } else {
                return false;
            }
            return true;
        });
        mission->LoadMissionFiles();
        mission->SetKeyStore({[this] { return save.section; },
                              [this](const Json::Value& v) {
                                  save.section = v;
                                  save.Wrote("mission");
                              }});
        items.LoadItemXml(kCatalogue, sizeof kCatalogue - 1);
        items.SetStock(&shop);
        items.SetStore(&shop);
        CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
        daily.SetHost(&host);
        daily.LoadFromSave(save.daily);
        if (dailyAnswer != nullptr) {
            daily.OnDailyGoalsAnswer(0, Parse(dailyAnswer));
        }
        if (accept) {
            daily.SetAccepted(true);
        }
        InstallDailySource();
        // Only the writes of what is played count as kill points.
        save.points.clear();
    }
    ~Game() {
        CDailyQuestManager::GetInstance().SetHost(nullptr);
        items.SetStock(nullptr);
        items.SetStore(nullptr);
    }
    void InstallDailySource() {
        mission->SetDailyGoalSource([] {
            const CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
            MissionDailyGoal goal;
            goal.count = daily.GetCount();
            goal.itemId = daily.GetRqi();
            goal.missionId = daily.GetRrm();
            goal.progress = daily.GetProgress().first;
            return goal;
        });
        quests.dailyProgress = [](int32_t n) { CDailyQuestManager::GetInstance().AddProgress(n); };
    }
    void Report(const char* name, int32_t kind, const char* list) {
        if (quests.FindQuest(FixedString(name)) == nullptr) {
            quests.AddQuest(MakeQuestRecord(name, kind, {MakeObjective(std::string(name) + "_A", 1)}));
        }
        CQuest* quest = quests.FindQuest(FixedString(name));
        ASSERT_NE(quest, nullptr);
        quests.ReportMissionEnd(*quest, list, 1);
    }
    int32_t Coins() const { return save.section["_inventory"]["coins"].asInt(); }

    Save& save;
    CSettingsManager settings;
    FakeQuestWorld world;
    CQuestManager quests;
    CMission* mission = nullptr;
    CItemManager items;
    SectionShop shop;
    DailyHost host;
};

// The day's goal: stage 0 at one count pays 50 coins; random mission 3 counts.
constexpr const char kDailyAnswer[] = R"({"id":"e12","score":0,"status":1,
    "dailyGoals":{"evt":{"rqi":4,"rrm":3},
      "phs":[{"con":1,"rws":{"81":50}},{"con":5,"rws":{"81":100}}]}})";

Save FreshSave() {
    Save save;
    save.section["_ca"] = "ch0";
    save.section["xp"] = 0;
    save.section["_inventory"]["coins"] = 700;
    return save;
}

}  // namespace

// The random mission's reply reaches the daily stage, which pays inside the
// reply's callback: the protocol's own booking must not be stored over it.
// A game killed after any of the writes and played on (a second random
// mission) ends with both missions' coins and the stage's 50 once.
TEST(MissionRewards, ADailyStagePaidInsideTheReplyIsKeptAcrossAKillAtEachWrite) {
    Save save = FreshSave();
    {
        Game game(save, kDailyAnswer, true);
        game.Report("SideMission003", 1, "rm");
        EXPECT_EQ(game.host.shown, 50);
        EXPECT_EQ(game.Coins(), 700 + 60 + 50);
        EXPECT_TRUE(save.section.isMember(CDailyQuestManager::kReceiptDocument));
        EXPECT_EQ(CDailyQuestManager::GetInstance().GetProgress().first, 1);
    }
    const std::vector<Save::Point> points = save.points;
    ASSERT_GE(points.size(), 3u);
    // The booking goes first, then the stage with its receipt, then the
    // daily fields.
    EXPECT_STREQ(points.front().write, "mission");
    for (size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(std::string("killed after write ") + std::to_string(k) + " (" +
                     points[k].write + ")");
        Save after;
        after.section = points[k].section;
        after.daily = points[k].daily;
        const int32_t held = after.section["_inventory"]["coins"].asInt();
        EXPECT_TRUE(held == 760 || held == 810) << held;
        Game game(after, kDailyAnswer);
        game.Report("SideMission003", 1, "rm");
        EXPECT_EQ(game.Coins(), 700 + 60 + 60 + 50);
    }
}

// Any grant made while a reply is handled survives the protocol's store:
// here coins paid from the callback as a trophy tier pays them.
TEST(MissionRewards, CoinsGrantedDuringAReplyCallbackAreNotStoredOver) {
    Save save = FreshSave();
    Game game(save);
    CMission& mission = *game.mission;
    mission.SetOpcode(CMission::kOpcodeMissionResult);
    Json::Value params(Json::objectValue);
    params["id"] = 3;
    params["finish"] = 1;
    params["mission"] = "rm";
    Json::Value reply;
    mission.HandleRequest(
        params,
        [&](const Json::Value& r, void*) {
            reply = r;
            save.section["_inventory"]["coins"] = save.section["_inventory"]["coins"].asInt() + 25;
            save.section["_trr"]["30:1"] = 1;
        },
        nullptr);
    EXPECT_EQ(reply["cash"].asInt(), 760);
    EXPECT_EQ(game.Coins(), 785);
    EXPECT_TRUE(save.section["_trr"].isMember("30:1"));
}

// The main mission's revive item is booked where the item manager uses it,
// item 4 and the shard in "_go"; the reward is usable, and neither a reply
// delivered again nor a restart books it a second time.
TEST(MissionRewards, AMainMissionsStoreItemsAreBookedWhereTheyAreUsedAndOnlyOnce) {
    Save save = FreshSave();
    {
        Game game(save);
        game.Report("MainMission001", 0, "mm");
        EXPECT_EQ(game.Coins(), 1200);
        EXPECT_EQ(save.section["_inventory"]["Iap_item"].asInt(), 1);
        EXPECT_FALSE(save.section["_go"].isMember("1"));
        EXPECT_EQ(save.section["_go"]["4"].asInt(), 2);
        EXPECT_EQ(save.section["_go"]["10"].asInt(), 1);
        EXPECT_EQ(save.section["_ca"].asString(), "ch1");
        // The same completion again: the chapter has moved on, nothing is
        // booked.
        game.Report("MainMission001", 0, "mm");
        EXPECT_EQ(game.Coins(), 1200);
        EXPECT_EQ(save.section["_inventory"]["Iap_item"].asInt(), 1);

        int32_t result = 1;
        game.items.UseItem(FixedString128("Nano_Structure"), 1,
                           [&result](int32_t r, const FixedString128&, int32_t, void*) { result = r; },
                           nullptr);
        game.items.Update();
        EXPECT_EQ(result, 0) << "the rewarded revive item is used";
        EXPECT_EQ(save.section["_inventory"]["Iap_item"].asInt(), 0);
    }
    // Killed after the booking: a new start delivers the completion again.
    ASSERT_FALSE(save.points.empty());
    Save after;
    after.section = save.points.front().section;
    Game game(after);
    game.Report("MainMission001", 0, "mm");
    EXPECT_EQ(game.Coins(), 1200);
    EXPECT_EQ(after.section["_inventory"]["Iap_item"].asInt(), 1);
    EXPECT_EQ(after.section["_go"]["4"].asInt(), 2);
}

// Stage rewards of 0 or less from the server pay nothing; the next stage
// with a real reward still pays.
TEST(MissionRewards, ADailyStageRewardOfZeroOrLessGrantsNothing) {
    struct Case {
        const char* rewards;
        int32_t coins;
    };
    const Case cases[] = {
        {R"({"81":-2147483648})", 700},
        {R"({"81":-5})", 700},
        {R"({"81":0})", 700},
        {R"({"4":-3})", 700},
        {R"({"81":40})", 740},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rewards);
        Save save = FreshSave();
        save.section["_go"]["4"] = 2;
        const std::string answer =
            std::string(R"({"id":"e12","score":0,"status":1,"dailyGoals":{"evt":{"rqi":4,"rrm":3},"phs":[{"con":1,"rws":)") +
            c.rewards + R"(},{"con":5,"rws":{"81":100}}]}})";
        Game game(save, answer.c_str(), true);
        CDailyQuestManager::GetInstance().AddProgress(1);
        EXPECT_EQ(game.Coins(), c.coins);
        EXPECT_EQ(save.section["_go"]["4"].asInt(), 2);
    }
}
