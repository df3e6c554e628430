/*
 * Drives one quest manager against a recording world and checks what it files, offers, counts,
 * saves and asks of that world. Server replies are fed in as JSON text or produced by the
 * manager's own mission request over a key section held in the test; they change the manager at
 * once or wait on a quest until its Update has run long enough. The economy, save and object
 * managers are never passed in: a test constructs one locally, and the manager works with it while
 * it lives. Each test starts from a fresh fixture, but the disabled-missions switch and the
 * mission clock are static and have to be put back.
 */
#include "quest_manager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>

#include "economy.h"
#include "mem_stream.h"
#include "mission_protocol.h"
#include "object_manager.h"
#include "quest_fixture.h"
#include "quest_objects.h"
#include "save_game.h"

namespace {

// A text that does not parse fails the test but still returns a value, because the ASSERT macros
// cannot be used in a function that returns something.
Json::Value ParseReply(const char* text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// Members are destroyed in reverse order, so the manager goes before the world it points to; keep
// it declared last.
class QuestManagerTest : public ::testing::Test {
protected:
    QuestManagerTest() {
        // The ids sit on both sides of the two limits, 149/150 and 200/201. The table is adopted
        // and the world is set before Init runs.
        AdoptQuestSettings(settings, {{"MainMission001", 1},
                                      {"SideMission003", 3},
                                      {"Edge149", 149},
                                      {"Edge150", 150},
                                      {"Edge200", 200},
                                      {"Edge201", 201},
                                      {"RandomOne", 4}});
        manager.SetWorld(&world);
        manager.Init();
    }
    // Works only for kinds that AddQuest files: for kind 3 or an unknown one FindQuest returns
    // null and there is nothing to refer to. The reference ends when a quest of the same name is
    // added again, as that deletes the earlier one.
    CQuest& Add(const std::string& name, int32_t kind) {
        manager.AddQuest(MakeQuestRecord(name, kind, {MakeObjective(name + "_A", 1)}));
        return *manager.FindQuest(FixedString(name));
    }
    CSettingsManager settings;
    FakeQuestWorld world;
    CQuestManager manager;
};

}  // namespace

TEST_F(QuestManagerTest, AnUnknownNameFilesAnEmptyQuestAndHasServerIdZero) {
    // GetQuest files an empty quest of kind -1 when the name is unknown, so the second call finds
    // the same object. FindQuest, in contrast, returns null for a name that was not filed.
    CQuest* quest = manager.GetQuest(FixedString("Nobody"));
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->GetKind(), -1);
    EXPECT_EQ(manager.GetQuest(FixedString("Nobody")), quest);
    EXPECT_EQ(manager.GetQuestTargetId(FixedString("Another")), -1);
    // The empty quest filed above does not change this: the id comes from the settings table,
    // where "Nobody" has no entry.
    EXPECT_EQ(manager.GetServerId(FixedString("Nobody")), 0);
    EXPECT_FALSE(manager.IsRandomQuestByName(FixedString("Ghost")));
}

// Ids up to 200 name the quest; only 0..149 lead back to it, so only those
// quests are ever offered.
TEST_F(QuestManagerTest, ServerIdsAreRecordedBothWaysOnlyBelow150) {
    struct Case {
        const char* name;
        int32_t serverId;
        bool offered;
    };
    // "Edge201" does have an entry, 201, but that lies past the upper limit and so reads as 0,
    // just like a name with no entry.
    const Case cases[] = {
        {"Edge149", 149, true}, {"Edge150", 150, false}, {"Edge200", 200, false},
        {"Edge201", 0, false},  {"Missing", 0, false},
    };
    // The list names 150 and 200 too, so their quests are refused for want of a way back from the
    // id and not because the list lacks them. The 0 checks that a quest without a server id is not
    // matched by a 0 in the list.
    manager.StoreMissionLists({{"sm", {149, 150, 200, 201, 0}}});
    for (const Case& c : cases) {
        CQuest& quest = Add(c.name, 1);
        EXPECT_EQ(manager.GetServerId(FixedString(c.name)), c.serverId) << c.name;
        EXPECT_EQ(manager.IsMissionOffered(quest), c.offered) << c.name;
    }
    EXPECT_EQ(manager.NameOfServerId(149).c_str(), "Edge149");
    EXPECT_TRUE(manager.NameOfServerId(150).IsEmpty());
}

TEST_F(QuestManagerTest, ABannedChapterClosesMainAndSideMissionsButNotRandomOnes) {
    CQuest& main = Add("MainMission001", 0);
    CQuest& side = Add("SideMission003", 1);
    // AddQuest makes nothing of kind 3, so the random quest is set up directly and lives outside
    // the manager's maps.
    CQuest random;
    CLevelQuestRecord record = MakeQuestRecord("RandomOne", 3);
    random.Setup(record);
    manager.StoreMissionLists({{"mm", {1}}, {"sm", {3}}, {"rm", {4}}});
    EXPECT_TRUE(manager.IsMissionOffered(main));
    EXPECT_TRUE(manager.IsMissionOffered(side));
    // The ban bites when the current chapter equals the banned one, here 7 and 7; all three quests
    // stay in their lists throughout.
    manager.chapter = 7;
    manager.bannedChapter = 7;
    EXPECT_FALSE(manager.IsMissionOffered(main));
    EXPECT_FALSE(manager.IsMissionOffered(side));
    EXPECT_TRUE(manager.IsMissionOffered(random));
    // Lifting the ban first makes the static switch the only thing that can close the main mission
    // below.
    manager.bannedChapter = -1;
    CQuestManager::missionsDisabled = true;
    EXPECT_FALSE(manager.IsMissionOffered(main));
    EXPECT_TRUE(manager.IsMissionOffered(random));
    // The switch is static and would stay set for the managers of later tests; Shutdown clears it.
    manager.Shutdown();
    EXPECT_FALSE(CQuestManager::missionsDisabled) << "a shutdown opens them again";
}

TEST_F(QuestManagerTest, ApprovalIsClampedFromLikesAndDislikes) {
    struct Case {
        int32_t likes, dislikes, percent;
    };
    // The rows fit (500 + likes - dislikes) / 10, cut to a whole number and held within 0 to 100:
    // 481 dislikes give 19 / 10 = 1, 491 give 9 / 10 = 0, and 505 likes give 100.
    for (const Case c : {Case{0, 0, 50}, Case{505, 0, 100}, Case{0, 505, 0}, Case{0, 509, 0},
                         Case{0, 500, 0}, Case{0, 491, 0}, Case{0, 481, 1}, Case{1, 0, 50}}) {
        manager.blueCount = c.likes;
        manager.redCount = c.dislikes;
        EXPECT_EQ(manager.GetApprovalPercent(), c.percent) << c.likes << " " << c.dislikes;
    }
    // The index is one less than the finished main missions and does not go below 0, so 0 gives 0
    // and 3 gives 2.
    manager.mainFinished = 0;
    EXPECT_EQ(manager.GetMissionIndex(), 0);
    manager.mainFinished = 3;
    EXPECT_EQ(manager.GetMissionIndex(), 2);
}

TEST_F(QuestManagerTest, ChapterGatesOpenByChapterAndFinishedSideMissions) {
    CEconomy economy;
    manager.chapter = 2;
    // Side mission 67 is looked up in the finished list, where it need not come first; taking it
    // out below closes the gate again.
    manager.finishedSideMissions = {12, 67};
    EXPECT_TRUE(manager.IsSideMission67Done());
    manager.finishedSideMissions = {12};
    EXPECT_FALSE(manager.IsSideMission67Done());
    // In chapter 2 the gate for 75 is open although the list holds only 12. In chapter 1 it takes
    // 75 in the list, and in chapter 0 even that is not enough.
    EXPECT_TRUE(manager.IsSideMission75Done());
    manager.chapter = 1;
    EXPECT_FALSE(manager.IsSideMission75Done());
    manager.finishedSideMissions = {75};
    EXPECT_TRUE(manager.IsSideMission75Done());
    EXPECT_FALSE(manager.IsChapterGateOpen()) << "no experience yet";
    manager.chapter = 0;
    EXPECT_FALSE(manager.IsSideMission75Done());
    EXPECT_FALSE(manager.IsChapterGateOpen());
}

// The sync's singles become one-element lists and every list is replaced;
// a value of another type reads as 0 and never aborts.
TEST_F(QuestManagerTest, TheProgressSyncReplacesEveryListAndClampsTheRecovery) {
    // A list that no reply mentions is put in first, to show that the sync drops old lists and
    // does not merge into them.
    manager.StoreMissionLists({{"old", {9}}});
    manager.OnProgressReply(
        ParseReply(R"({"retcode":0,"mm":1,"sm":[3,4],"ban_ch7":7,"recover_hp":150,"finish_ch8":2,)"
                   R"("finishSm":[12,67],"rm":"junk"})"));
    const auto& lists = manager.MissionLists();
    EXPECT_EQ(lists.count("old"), 0u);
    // The return code is a plain number like "mm" but must not turn into a mission list.
    EXPECT_EQ(lists.count("retcode"), 0u);
    EXPECT_EQ(lists.at("mm"), std::vector<int32_t>{1});
    EXPECT_EQ(lists.at("sm"), (std::vector<int32_t>{3, 4}));
    // A text under "rm" gives an empty list, whereas a text under "mm" gives a list holding 0, as
    // the second reply shows.
    EXPECT_TRUE(lists.at("rm").empty());
    EXPECT_EQ(manager.bannedChapter, 7);
    // 150 is held to 100 and the -5 of the second reply to 0, so a recovery share stays within 0
    // to 100.
    EXPECT_EQ(manager.recoverPercent, 100);
    EXPECT_EQ(manager.storyFinished, 2);
    EXPECT_EQ(manager.finishedSideMissions, (std::vector<int32_t>{12, 67}));
    manager.OnProgressReply(ParseReply(R"({"recover_hp":-5,"mm":"x"})"));
    EXPECT_EQ(manager.recoverPercent, 0);
    EXPECT_EQ(manager.MissionLists().at("mm"), std::vector<int32_t>{0});
    // The second reply has no "sm", so the list 3, 4 from the first one is gone.
    EXPECT_EQ(manager.MissionLists().count("sm"), 0u);
}

TEST_F(QuestManagerTest, AFinishReplyIsStoredForAFinishedQuestOnly) {
    int32_t daily = 0;
    // The callback captures a local by reference and adds up, so a reply handled twice would show
    // as 4 and not 2.
    manager.dailyProgress = [&daily](int32_t n) { daily += n; };
    CQuest& quest = Add("MainMission001", 0);
    const Json::Value reply =
        ParseReply(R"({"itm":{"4":2},"xp":150,"dailyCount":3,"missionCount":[2,1,4],)"
                   R"("mainMissionFinishedNum":9,"chapter":"ch4","disAbout":0,)"
                   R"("nextMission":{"mm":2,"sm":[5],"retcode":0,"finish_ch8":1}})");
    manager.OnMissionReply(reply, &quest);
    EXPECT_FALSE(quest.HasPendingReply()) << "neither finished nor failed: dropped";
    // The quest has to be finished or failed before the reply arrives; the same reply sent a
    // moment earlier was dropped and has not been kept for later.
    quest.SetFinished(true);
    manager.OnMissionReply(reply, &quest);
    ASSERT_TRUE(quest.HasPendingReply());
    EXPECT_EQ(daily, 2);
    EXPECT_EQ(quest.RewardXp(), 150);
    EXPECT_EQ(quest.RewardMap().at("4"), 2);
    // The chapter arrives as the text "ch4" and is stored as the number 4.
    EXPECT_EQ(quest.RewardMap().at("chapter"), 4);
    EXPECT_EQ(quest.RewardMap().at("dailyCount"), 1);
    // Members are walked in key order: the reply's own
    // "mainMissionFinishedNum" comes before "missionCount" and stays.
    EXPECT_EQ(quest.RewardMap().at("mainMissionFinishedNum"), 9);
    // This count comes from the second entry of "missionCount", [2,1,4], as the reply has no side
    // count of its own.
    EXPECT_EQ(quest.RewardMap().at("sideMissionFinishedNum"), 1);
    // The story end inside "nextMission" takes effect at once, before any Update, while the
    // chapter and the finished counts are checked only after the reply has been applied.
    EXPECT_EQ(manager.storyFinished, 1);
    // The times add up: after 1000 the reply still waits, and at 1000 + 500 = 1500 it has been
    // applied and cleared.
    quest.Update(1000);
    EXPECT_TRUE(quest.HasPendingReply());
    quest.Update(500);
    EXPECT_FALSE(quest.HasPendingReply());
    EXPECT_EQ(manager.chapter, 4);
    EXPECT_EQ(manager.mainFinished, 9);
    // 9 + 1 + 4 = 14: the reply's own main count, then the side count and the third entry of
    // "missionCount". Had the first entry, 2, replaced the 9, the sum would be 7.
    EXPECT_EQ(manager.missionsFinished, 14);
    EXPECT_EQ(manager.MissionLists().at("mm"), std::vector<int32_t>{2});
}

TEST_F(QuestManagerTest, AChapterTextWithoutADigitReadsAsChapterZero) {
    CQuest& quest = Add("MainMission001", 0);
    // A failed quest takes replies as well as a finished one.
    quest.SetFailed(true);
    // The third text carries a number and not a string; it reads as chapter 0 too, not as 7.
    for (const char* chapter : {R"({"chapter":"c"})", R"({"chapter":"chx"})", R"({"chapter":7})"}) {
        manager.OnMissionReply(ParseReply(chapter), &quest);
        EXPECT_EQ(quest.RewardMap().at("chapter"), 0) << chapter;
    }
    // All three replies are applied without an Update in between, unlike the reply to a finished
    // quest, which waits.
    EXPECT_EQ(quest.FailRepliesApplied(), 3);
}

TEST_F(QuestManagerTest, ARatingReplySetsTheFlagButNeverClearsIt) {
    manager.OnRatingReply(ParseReply(R"({"like":10,"dlike":3,"result":1})"));
    EXPECT_EQ(manager.blueCount, 10);
    EXPECT_EQ(manager.redCount, 3);
    EXPECT_TRUE(manager.dailyAwardDue);
    // A result of 0 still brings in the new counts but leaves the flag from the first reply
    // standing.
    manager.OnRatingReply(ParseReply(R"({"like":11,"dlike":3,"result":0})"));
    EXPECT_TRUE(manager.dailyAwardDue);
    EXPECT_EQ(manager.blueCount, 11);
}

// "cash" is the total after the claim; the popup shows the difference, and
// a translation with a conversion it was not given is shown unformatted.
TEST_F(QuestManagerTest, TheDailyRewardSetsTheCashTotalAndShowsTheGain) {
    // Constructing the economy is enough: it is not passed to the manager, yet the reply below
    // sets the coins of this very object.
    CEconomy economy;
    economy.SetCoins(1200);
    world.texts["UI/UI_Daily_POPUP"] = "You got %s coins";
    // The popup shows 1500 - 1200 = 300, so the old total must be read before the new one is
    // stored.
    EXPECT_EQ(manager.OnDailyRewardReply(ParseReply(R"({"cash":1500})")), "You got 300 coins");
    EXPECT_EQ(economy.GetCoins(), 1500);
    // The gain is supplied for a %s; a %d in the translation would read it as the wrong type, so
    // the text comes back as it is. The coins are set all the same.
    world.texts["UI/UI_Daily_POPUP"] = "You got %d %s";
    EXPECT_EQ(manager.OnDailyRewardReply(ParseReply(R"({"cash":1600})")), "You got %d %s");
    // A reply without "cash" gives an empty text and leaves the coins at 1600.
    EXPECT_EQ(manager.OnDailyRewardReply(ParseReply(R"({"retcode":1})")), "");
    EXPECT_EQ(economy.GetCoins(), 1600);
}

// A mission request made without a clock reads the game's (the server
// clock the daily goals use), never the device's: the daily approval reward
// is due 24 hours after the last claim by that clock, once, however far the
// device clock has run ahead.
TEST_F(QuestManagerTest, TheDailyRewardIsDueByTheGamesClockNotTheDevices) {
    int64_t seconds = int64_t{400000} * 3600;  // 1915: long before any device clock
    CQuestManager::SetMissionClock([&seconds] { return seconds; });
    Json::Value section;
    section["_inventory"]["coins"] = 700;
    section["_pr"]["_rk"] = 510;
    // The last claim is kept in whole hours: 400000 - 23 = 399977. One hour later the difference
    // is 400001 - 399977 = 24 and the reward falls due.
    section["_pr"]["_prh"] = static_cast<Json::Int64>(seconds / 3600 - 23);
    MissionKeyStore store;
    // The lambda returns a copy, so changes to it reach the section only through store or edit.
    store.load = [&] { return section; };
    store.store = [&](Json::Value value) { section = std::move(value); };
    store.edit = [&](const MissionKeyStore::Change& change) { change(section); };
    auto mission = std::make_unique<CMission>();
    mission->SetKeyStore(store);
    manager.SetMissionRequest(std::move(mission));
    // The clock function refers to a local of this test, so the static one is withdrawn here. That
    // must come after the request was made: the request goes on reading seconds, as the jump of an
    // hour below shows.
    CQuestManager::SetMissionClock(nullptr);
    manager.RequestDailyReward();
    EXPECT_EQ(section["_inventory"]["coins"].asInt64(), 700) << "23 hours by the game's clock";
    seconds += 3600;
    manager.RequestDailyReward();
    // The claim pays 300 on top of 700. It also stamps the current hour, which is why the next
    // request, made at the same time, adds nothing.
    EXPECT_EQ(section["_inventory"]["coins"].asInt64(), 1000);
    manager.RequestDailyReward();
    EXPECT_EQ(section["_inventory"]["coins"].asInt64(), 1000) << "once a day";
    EXPECT_EQ(section["_pr"]["_prh"].asInt64(), seconds / 3600);
}

// Kind 0 files a main mission, 1, 2, 4 and 5 story quests (2 and 4 also
// their own maps); 3 and unknown kinds make nothing. A repeated name
// deletes the earlier quest from every map.
TEST_F(QuestManagerTest, RegistrationFilesQuestsByKindAndARepeatReplacesEverywhere) {
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 9}) {
        manager.AddQuest(MakeQuestRecord("K" + std::to_string(kind), kind));
    }
    EXPECT_EQ(manager.GetMainMissions().size(), 1u);
    // Kinds 1, 2, 4 and 5; the quests of kinds 2 and 4 are in this map as well as in their own.
    EXPECT_EQ(manager.GetStoryQuests().size(), 4u);
    EXPECT_EQ(manager.KindTwoQuests().size(), 1u);
    EXPECT_EQ(manager.KindFourQuests().size(), 1u);
    EXPECT_EQ(manager.FindQuest(FixedString("K3")), nullptr);
    EXPECT_EQ(manager.FindQuest(FixedString("K9")), nullptr);

    CQuest& first = Add("K4", 4);
    // Activation puts the quest into one more map, so replacing it has to clear the active quests
    // as well as the story and kind maps.
    manager.ActivateQuest(first);
    CQuest& second = Add("K4", 2);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(manager.FindActiveQuest(FixedString("K4")), nullptr);
    // The repeat has kind 2 where the first had kind 4, so the old entry would not simply be
    // overwritten and has to be taken out of the kind 4 map.
    EXPECT_EQ(manager.KindFourQuests().count(FixedString("K4")), 0u);
    EXPECT_EQ(manager.KindTwoQuests().at(FixedString("K4")), &second);
    EXPECT_EQ(manager.GetStoryQuests().at(FixedString("K4")), &second);
    // Walking every map touches only live quests (the sanitizer checks).
    for (const auto* map : {&manager.GetStoryQuests(), &manager.KindTwoQuests()}) {
        for (const auto& [name, quest] : *map) {
            EXPECT_GE(quest->GetKind(), 0);
        }
    }
}

TEST_F(QuestManagerTest, ItemUseCountsByTypeAndNameOnTheManagerAndTheRunningQuest) {
    struct Case {
        int32_t type;
        const char* name;
        int32_t c1, c2, c3;
    };
    // Types 1, 2 and 7 raise the first counter, 3, 5 and 6 the second, 4 the third and 8 none. A
    // name counts in addition to the type: "Battery" of type 4 raises both the second and the
    // third.
    const Case cases[] = {
        {1, "", 1, 0, 0},        {2, "", 1, 0, 0},
        {7, "", 1, 0, 0},        {3, "", 0, 1, 0},
        {5, "", 0, 1, 0},        {6, "", 0, 1, 0},
        {4, "", 0, 0, 1},        {8, "", 0, 0, 0},
        {4, "Battery", 0, 1, 1}, {9, "Arena_portoal_key", 1, 0, 0},
    };
    CQuest& quest = Add("Running", 1);
    manager.ActivateQuest(quest);
    quest.running = true;
    for (const Case& c : cases) {
        // Counters add up from call to call on the manager and on the quest alike, so both are
        // cleared before each case.
        manager.itemCounters[0] = manager.itemCounters[1] = manager.itemCounters[2] = 0;
        quest.itemCounters[0] = quest.itemCounters[1] = quest.itemCounters[2] = 0;
        manager.CountItemUse(c.type, 1, c.name);
        EXPECT_EQ(manager.itemCounters[0], c.c1) << c.type << c.name;
        EXPECT_EQ(manager.itemCounters[1], c.c2) << c.type << c.name;
        EXPECT_EQ(manager.itemCounters[2], c.c3) << c.type << c.name;
        EXPECT_EQ(quest.itemCounters[1], c.c2) << c.type << c.name;
    }
    manager.arenaActive = [] { return true; };
    manager.CountItemUse(1, 5, "");
    // The 1 is left over from the last case, the arena key; the five uses of type 1 would have
    // raised it to 6.
    EXPECT_EQ(manager.itemCounters[0], 1) << "the arena counts nothing";
    // The amount goes to the manager and to the running quest; ResetPlayTimer below clears the
    // manager's count.
    manager.AddCollected(2);
    EXPECT_EQ(quest.collected, 2);
    manager.ResetPlayTimer();
    EXPECT_EQ(manager.collected, 0);
}

TEST_F(QuestManagerTest, FlagWordsAreRecomputedOnlyAfterAQuestMarksThem) {
    CQuest& a = Add("A", 1);
    CQuest& b = Add("B", 1);
    a.AddFlags(1);
    manager.ActivateQuest(a);
    manager.ActivateQuest(b);
    // This flag is added after both quests were activated, so the combined word has to be worked
    // out again: 1 | 4 = 5.
    b.AddFlags(4);
    EXPECT_EQ(manager.GetActiveQuestFlags2(), 5);
    // AddFlags shows in the second word and leaves this one untouched, with all bits set.
    EXPECT_EQ(manager.GetActiveQuestFlags(), -1) << "the first set starts full";
    // Resetting one quest takes away only its own 4; the 1 of the other quest has to survive.
    b.ResetFlags2();
    EXPECT_EQ(manager.GetActiveQuestFlags2(), 1);
    EXPECT_FALSE(manager.HasActiveQuestHudFlag(8));
    a.SetHudFlags(8);
    // The check just before has already worked out the HUD word as empty, so setting the flag must
    // mark it for another pass.
    EXPECT_TRUE(manager.HasActiveQuestHudFlag(8));
    a.ClearHudFlagsAll();
    EXPECT_FALSE(manager.HasActiveQuestHudFlag(8));
}

// Version 3 holds two int32; the older versions are read by their tables;
// a short section and an unknown version change nothing.
TEST_F(QuestManagerTest, TheSaveSectionReadsEveryVersionAndWritesTheLast) {
    MemStream out(64);
    manager.savedStartPoint = 4;
    manager.lastRandomPlace = 9;
    manager.SaveQuestState(out);
    // Two values of four bytes each: the start point, then the last random place.
    ASSERT_EQ(out.Size(), 8u);

    auto load = [](std::vector<uint8_t> bytes, int32_t version, CQuestManager& into) {
        MemStream in(bytes);
        into.LoadQuestState(in, version);
    };
    // Builds section bytes by hand, four per value with the lowest byte first, and puts tail after
    // them.
    auto ints = [](std::initializer_list<int32_t> values, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> bytes;
        for (int32_t v : values) {
            for (int i = 0; i < 4; ++i) {
                // The cast to unsigned makes the shift act on the plain bit pattern, so negative
                // values come out right too.
                bytes.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
            }
        }
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The start point is changed before loading, so the 4 checked below can only come from the
    // bytes.
    manager.savedStartPoint = -1;
    load(std::vector<uint8_t>(out.Data(), out.Data() + out.Size()), 3, manager);
    EXPECT_EQ(manager.savedStartPoint, 4);
    EXPECT_EQ(manager.lastRandomPlace, 9);

    // Version 1: likes, dislikes, start, chapter, two bools, main, second,
    // finished.
    std::vector<uint8_t> v1 = ints({10, 2, 6, 3});
    // Each bool takes a single byte, so the three values after them start at offset 18 and the
    // section is 4 * 4 + 2 + 3 * 4 = 30 bytes long.
    v1.push_back(1);
    v1.push_back(0);
    const std::vector<uint8_t> rest = ints({5, 1, 8});
    v1.insert(v1.end(), rest.begin(), rest.end());
    load(v1, 1, manager);
    EXPECT_EQ(manager.blueCount, 10);
    EXPECT_EQ(manager.redCount, 2);
    EXPECT_EQ(manager.savedStartPoint, 6);
    EXPECT_EQ(manager.chapter, 3);
    EXPECT_TRUE(manager.mainMissionDone);
    EXPECT_FALSE(manager.randomQuestsEnabled);
    EXPECT_EQ(manager.mainFinished, 5);
    EXPECT_EQ(manager.missionsFinished, 8);

    // Version 2 starts with the start point and has no approval counts.
    std::vector<uint8_t> v2 = ints({11});
    // One bool here, where version 1 has two, which makes the section 4 + 1 + 3 * 4 = 17 bytes.
    v2.push_back(1);
    const std::vector<uint8_t> v2rest = ints({7, 0, 9});
    v2.insert(v2.end(), v2rest.begin(), v2rest.end());
    load(v2, 2, manager);
    EXPECT_EQ(manager.savedStartPoint, 11);
    // This is the count left by the version 1 load; loading version 2 does not reset what it does
    // not hold.
    EXPECT_EQ(manager.blueCount, 10);
    EXPECT_EQ(manager.mainFinished, 7);
    EXPECT_EQ(manager.missionsFinished, 9);

    load(std::vector<uint8_t>(v2.begin(), v2.end() - 1), 2, manager);
    // The values 99 would show up in the start point if an unknown version were read like version
    // 3.
    load(ints({99, 99}), 4, manager);
    EXPECT_EQ(manager.savedStartPoint, 11) << "short or unknown: nothing read";
}

TEST_F(QuestManagerTest, TheUserDataListenerSetsChapterStoryEndAndCounts) {
    // The first entry of "_mic" is the main count and the total is the sum of all entries, 2 + 3 +
    // 4 = 9; "coins" is there as a member to be passed over.
    manager.OnUserData(ParseReply(R"({"_ca":"ch3","_mfc":1,"_mic":[2,3,4],"coins":5})"));
    EXPECT_EQ(manager.chapter, 3);
    EXPECT_TRUE(manager.HasChapter());
    EXPECT_EQ(manager.storyFinished, 1);
    EXPECT_EQ(manager.mainFinished, 2);
    EXPECT_EQ(manager.missionsFinished, 9);
    // A "_mic" that is not a list leaves the counts alone, while a "_ca" that is not a text resets
    // the chapter to 0.
    manager.OnUserData(ParseReply(R"({"_mic":"bad"})"));
    EXPECT_EQ(manager.mainFinished, 2);
    // A list shorter than three entries is still summed: 5 is both the main count and the total.
    manager.OnUserData(ParseReply(R"({"_ca":3,"_mic":[5]})"));
    EXPECT_EQ(manager.chapter, 0) << "only a text names a chapter";
    EXPECT_EQ(manager.mainFinished, 5);
    EXPECT_EQ(manager.missionsFinished, 5);
}

// The owned mission request answers the sync from its chapter files inside
// the call; the demo save's chapter offers main mission 1.
TEST_F(QuestManagerTest, TheSyncThroughTheMissionRequestOffersTheFirstMainMission) {
    Json::Value key(Json::objectValue);
    key["_ca"] = "ch0";
    // Reading hands out a copy of the key section and writing replaces it whole. The store and the
    // file reader are both in place before the mission files are loaded through them.
    manager.MissionRequest()->SetKeyStore(
        {[&key] { return key; }, [&key](const Json::Value& v) { key = v; }});
    manager.MissionRequest()->SetFileReader([](const std::string& name, std::string& bytes) {
        // Any name other than the control file gets the same chapter text. It has no "mm" member,
        // yet the sync still offers main mission 1 for "ch0".
        bytes = name == "mission_controlling_file.json" ? R"({"ban": 7, "recover_hp": 100})"
                                                        : R"({"nc": "ch1", "sm": []})";
        return true;
    });
    manager.LoadMissionFiles();
    // Stops here if a file was refused, since the offers checked below would then fail for a less
    // obvious reason.
    ASSERT_TRUE(manager.MissionRequest()->Errors().empty());
    CQuest& main = Add("MainMission001", 0);
    // Loading the files offers nothing by itself; the lists are filled by the sync.
    EXPECT_FALSE(manager.IsMissionOffered(main));
    manager.SendProgressSync(Json::Value(Json::objectValue));
    EXPECT_EQ(manager.MissionLists().at("mm"), std::vector<int32_t>{1});
    EXPECT_TRUE(manager.IsMissionOffered(main));
}

// A quest's progress goes through the published save game's record and comes back
// from a new manager (a new run), and a shutdown writes it first.
TEST_F(QuestManagerTest, AQuestsProgressIsStoredAndRestoredThroughItsRecord) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
        "quest_manager_records";
    // The folder name is fixed, so records of an earlier run are removed first; otherwise the file
    // check and the restore could pass on old data.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The block ends the first save manager before the second one is made on the same folder,
        // so the progress can only come back through the file.
        CSaveManager save(folder.string());
        CQuest& quest = Add("MainMission001", 0);
        quest.SetFinished(true);
        quest.Objectives()[0]->SetCount(1);
        manager.RequestSaveQuest(FixedString("MainMission001"));
        // Must run while the save manager is still alive, because the requested record is written
        // during the shutdown.
        manager.Shutdown();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "ud_q_MainMission001.sav"));
    CSaveManager save(folder.string());
    CQuest& quest = Add("MainMission001", 0);
    EXPECT_TRUE(save.HasQuestRecord("MainMission001")) << "registration opens the record";
    // Adding the quest again gives a fresh one; its finished state and its count of 1 come back
    // with this call.
    manager.RestoreQuestProgress(FixedString("MainMission001"));
    EXPECT_TRUE(quest.IsFinished());
    EXPECT_EQ(quest.Objectives()[0]->GetCount(), 1);
}

// A defeat during a quest offers the revive (6 s, with the revive items the
// hero owns); turning it down fails the quest with the death hint. Without
// a running quest the hero respawns with 30 % of the hit points.
TEST_F(QuestManagerTest, ADefeatOffersAReviveDuringAQuestAndRespawnsOtherwise) {
    world.revives = 4;
    world.texts["UI/UI_tarrixdead_hint"] = "Tarrix fell";
    // No quest is active yet, so this defeat goes straight to the respawn and opens no popup,
    // although the hero owns four revive items.
    manager.OnHeroDefeated();
    ASSERT_EQ(world.respawns.size(), 1u);
    EXPECT_EQ(world.respawns[0], (std::pair<int32_t, float>{4000, 0.3f}));
    EXPECT_TRUE(world.popups.empty());

    CQuest& quest = Add("SideMission003", 1);
    manager.ActivateQuest(quest);
    quest.running = true;
    manager.OnHeroDefeated();
    ASSERT_EQ(world.popups.size(), 1u);
    EXPECT_EQ(world.popups[0], (std::pair<int32_t, int32_t>{6000, 4}));
    // Heals by the full share, 1.0, where the plain respawn gives 0.3. The quest is failed by the
    // popup closing in the next step.
    manager.OnRevived();
    EXPECT_EQ(world.heals, std::vector<float>{1.0f});
    manager.OnReviveClosed();
    EXPECT_TRUE(quest.IsFailed());
    EXPECT_TRUE(manager.heroDied);
    ASSERT_EQ(world.lines.size(), 1u);
    EXPECT_EQ(world.lines[0].text, "Tarrix fell");
    EXPECT_EQ(world.lines[0].mode, 2);
    EXPECT_EQ(world.lines[0].ms, 2500);
    // The one entry is from the first defeat, before any quest was running.
    EXPECT_EQ(world.respawns.size(), 1u) << "a running quest fails, nobody respawns";
}

// Only the objects of the active quest's current step are treated: the first
// of each objective for SetQuestObjectsActive, every one of the given value
// for SetQuestObjectsMode; a later step's object and an inactive quest's are
// left alone.
TEST_F(QuestManagerTest, StepObjectsAreThoseOfTheActiveQuestsCurrentStep) {
    // Created before any object is placed; the manager is not given it but finds the quest objects
    // registered here.
    CGameObjectManager objects;
    CLevelQuestRecord record = MakeQuestRecord(
        "Step", 1,
        {MakeObjective("Done", 1), MakeObjective("A", 1, 4), MakeObjective("B", 1, 4),
         MakeObjective("Later", 1)});
    manager.AddQuest(record);
    CQuest& quest = *manager.FindQuest(FixedString("Step"));
    // One of one finishes "Done", which moves the step on to group 4, that is "A" and "B"
    // together.
    quest.Objectives()[0]->SetCount(1);
    const auto place = [&](int32_t id, const char* objective, int32_t value) {
        auto object = std::make_unique<CQuestObject>(130005);
        object->id = id;
        QuestObjectValues values;
        values.questName = "Step";
        values.secondName = objective;
        values.last = value;
        object->ApplyQuestObjectRecord(values);
        // Hidden again after the record is applied, so an object seen later was shown by the
        // manager. Ownership then passes to the object manager, and the test keeps plain pointers.
        object->flags &= ~object_flags::kVisible;
        return static_cast<CQuestObject*>(objects.RegisterObject(std::move(object)));
    };
    // The last argument is the value the mode call filters on: 6 for the second "A", "B" and
    // "Later", but 5 for the first "A".
    CQuestObject* done = place(1, "Done", 0);
    CQuestObject* firstA = place(2, "A", 5);
    CQuestObject* secondA = place(3, "A", 6);
    CQuestObject* b = place(4, "B", 6);
    CQuestObject* later = place(5, "Later", 6);
    for (CQuestObject* object : {done, firstA, secondA, b, later}) {
        ASSERT_NE(object, nullptr);
    }
    const auto shown = [](const CGameObject* object) {
        return object->HasFlags(object_flags::kVisible);
    };

    manager.SetQuestObjectsActive(FixedString("Step"), 1);
    EXPECT_FALSE(shown(firstA)) << "the quest is not active yet";

    manager.ActivateQuest(quest);
    manager.SetQuestObjectsActive(FixedString("Step"), 1);
    // Which of the two A objects comes first is the lookup's order: one.
    EXPECT_NE(shown(firstA), shown(secondA));
    EXPECT_EQ((shown(firstA) ? firstA : secondA)->stateId, 1);
    EXPECT_TRUE(shown(b));
    EXPECT_EQ(b->stateId, 1);
    EXPECT_FALSE(shown(done)) << "a finished objective is no longer the step";
    EXPECT_FALSE(shown(later)) << "a later step waits";

    // Hides the step's objects once more, so that what is seen below comes from the mode call
    // alone.
    for (CQuestObject* object : {firstA, secondA, b}) {
        object->flags &= ~object_flags::kVisible;
    }
    // Picks by value and not the first of each objective: the first "A" has 5 and stays hidden,
    // while "Later" has 6 but is outside the current step.
    manager.SetQuestObjectsMode(FixedString("Step"), 1, 6);
    EXPECT_FALSE(shown(firstA));
    EXPECT_TRUE(shown(secondA));
    EXPECT_TRUE(shown(b));
    EXPECT_FALSE(shown(later));
}
