#include "random_quest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game_random.h"
#include "mem_stream.h"
#include "mission_world.h"
#include "quest_fixture.h"
#include "random_quest_generator.h"
#include "session_utilities.h"

namespace {

// A record written byte by byte here, apart from table_compile, so that the
// reader and the tool cannot share a misreading of the layout.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    void Int(int32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
    }
    void Text(const std::string& t) {
        Int(static_cast<int32_t>(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
};

struct RqDef {
    RqDef(std::string n, int32_t k = 1, std::string p = "1",
          std::vector<std::string> o = {"DefeatEnemy"}, int32_t c = 1, std::string s = "",
          std::string pre = "")
        : name(std::move(n)),
          kind(k),
          places(std::move(p)),
          objectives(std::move(o)),
          count(c),
          secondary(std::move(s)),
          prerequisite(std::move(pre)) {}
    std::string name;
    int32_t kind;
    std::string places;
    std::vector<std::string> objectives;
    int32_t count;
    std::string secondary;
    std::string prerequisite;
    int32_t flag = 1;
};

void RqAppend(RecordBytes& out, const RqDef& d) {
    for (size_t i = 0; i < 3; ++i) {
        out.Text(i < d.objectives.size() ? d.objectives[i] : "");
    }
    out.Int(d.count);
    out.Text("t3");
    out.Int(0);  // countdown
    out.Int(d.flag);
    out.Int(3);  // count parameter
    out.Text("fail");
    out.Text("label");
    out.Int(45000);  // time limit
    out.Int(2);      // second count
    out.Text(d.places);
    out.Text(d.secondary);
    out.Text(d.name);
    out.Int(7);  // marker value
    out.Int(d.kind);
    out.Int(9);  // spare
    out.Text(d.prerequisite);
    out.Int(0);
    out.Int(0);
    out.Int(0);
    out.Text("RANDOM_QUEST");
    out.Text("done");
    out.Text("t2");
    out.Text("level.lvc");
}

std::vector<uint8_t> RqFile(const std::vector<RqDef>& defs) {
    RecordBytes out;
    out.Int(static_cast<int32_t>(defs.size()));
    for (const RqDef& d : defs) {
        RqAppend(out, d);
    }
    return out.bytes;
}

std::vector<uint8_t> RqDemoTable(const char* name) {
    std::ifstream in(std::string(KQ_DEMO_TABLE_DIR "/") + name + ".bin", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// What the generator asked of the game, in order.
struct RqWorld : IRandomQuestWorld {
    int32_t CreateObject(int32_t type) override {
        created.push_back(type);
        return 900 + static_cast<int32_t>(created.size());
    }
    bool HasCityRoute() override { return cityRoute; }
    int32_t HeroExperience() override { return xp; }
    void LightMiniMap() override { calls.push_back("light"); }
    void PlaySound2D(const std::string& e) override { calls.push_back("sound " + e); }
    void PlayHeroVoice(const std::string& e) override { calls.push_back("voice " + e); }
    void KeepOnlySpeaker(int32_t s) override { calls.push_back("keep " + std::to_string(s)); }
    void AddDialogueLine(int32_t speaker, const std::string& section, const std::string& id,
                         int32_t show, int32_t pause) override {
        calls.push_back("line " + std::to_string(speaker) + " " + section + " " + id + " " +
                        std::to_string(show) + " " + std::to_string(pause));
    }
    void ShowDialogue() override { calls.push_back("show"); }
    void HideSearchArea() override { calls.push_back("hide-search"); }
    void HideKillCounter() override { calls.push_back("hide-kills"); }
    int32_t TextIdRow(const std::string& name) override {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == name) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }
    std::string TextIdName(int32_t row) override {
        return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)]
                                                                  : "";
    }
    std::vector<int32_t> TextIdRowsBetween(int32_t first, int32_t last) override {
        std::vector<int32_t> between;
        for (int32_t row = first + 1; row < last && static_cast<size_t>(row) < rows.size(); ++row) {
            between.push_back(row);
        }
        return between;
    }
    void Trace(const std::string& line) override { trace.push_back(line); }
    void TrackUnlockMission(const std::string& quest) override { unlocked.push_back(quest); }
    void PlayCutscene(const std::string& name) override { calls.push_back("cutscene " + name); }
    bool IsCutsceneDone(const std::string&) override { return cutsceneDone; }
    bool cutsceneDone = false;
    uint32_t ClockSeconds() override { return 33; }

    bool cityRoute = false;
    int32_t xp = 100;
    std::vector<int32_t> created;
    std::vector<std::string> calls;
    std::vector<std::string> rows;
    std::vector<std::string> trace;
    std::vector<std::string> unlocked;
};

class RandomQuestPool : public ::testing::Test {
protected:
    RandomQuestPool() {
        AdoptQuestSettings(
            settings,
            {{"RQ_A", 11}, {"RQ_B", 12}, {"RQ_C", 13}, {"RQ_D", 14}, {"RQ_E", 15}, {"RQ_F", 16}});
        auto random = std::make_unique<CParamGroupSet>();
        CParamBlock& group = random->GetOrCreateGroup("RamdonQuest");
        group.SetInt(FixedString128("RepeatNeedFinishRandomQuestNumber"), 2);
        group.SetInt(FixedString128("QuestActiveMinRadius"), 1000);
        group.SetInt(FixedString128("RandomQuestNocontrolDialogDis"), 500);
        group.SetInt(FixedString128("ActiveGangWarWaitTime"), 1);
        group.SetInt(FixedString128("QuestCountActiveGangWar"), 1);
        group.SetInt(FixedString128("LimitTimeCorrectionValue"), 30);
        group.SetInt(FixedString128("QuestActiveMaxRadius"), 20000);
        settings.AdoptTable("RandomQuestConfig", std::move(random));
        manager.SetWorld(&world);
        generator().SetWorld(&rq);
        generator().ReadSettings();
        manager.chapter = 2;
        SetGangWarRequested(0);
    }
    CRandomQuestGenerator& generator() { return manager.RandomQuests(); }
    void Load(const std::vector<RqDef>& defs) {
        const std::vector<uint8_t> bytes = RqFile(defs);
        MemStream in(bytes);
        ASSERT_TRUE(generator().LoadRandomQuests(in, "test"));
    }
    void Offer(std::vector<int32_t> ids) { manager.StoreMissionLists({{"rm", std::move(ids)}}); }
    CRandomQuest& Quest(const char* name) {
        CRandomQuest* quest = generator().FindRandomQuest(std::string(name));
        EXPECT_NE(quest, nullptr) << name;
        return *quest;
    }
    void Place(int32_t id, float x, float y) { world.objects[id] = {x, y, 0}; }
    // Six missions of six kinds, each at its own place and on the server's
    // list, before the first pass.
    void LoadSixOnOffer() {
        Load({{"RQ_A", 1, "1"},
              {"RQ_B", 2, "2"},
              {"RQ_C", 5, "3"},
              {"RQ_D", 6, "4"},
              {"RQ_E", 7, "5"},
              {"RQ_F", 10, "6"}});
        for (int32_t id = 1; id <= 6; ++id) {
            Place(id, 2000.0f * id, 0);
        }
        Offer({11, 12, 13, 14, 15, 16});
        manager.firstPass = true;
    }

    CSettingsManager settings;
    FakeQuestWorld world;
    RqWorld rq;
    CQuestManager manager;
};

}  // namespace

TEST(RandomQuestLists, IdsEndAtTheFirstZero) {
    const struct {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"12,0,15", {12}}, {"12,15", {12, 15}},          {"", {}}, {"x,3", {}}, {" 7,-2", {7, -2}},
        {"5,", {5}},       {"99999999999", {INT32_MAX}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIdList(c.text), c.ids) << c.text;
    }
}

TEST(RandomQuestLists, DialogueLineIdsGiveTheirTimesOrNoLine) {
    const struct {
        const char* id;
        bool ok;
        const char* text;
        int32_t show, pause;
    } cases[] = {
        {"RANDOM_QUEST_Random_DefeatEnemy_001_01_2000_500", true,
         "Random_DefeatEnemy_001_01_2000_500", 2000, 500},
        {"RANDOM_QUEST_a_1_2", true, "a_1_2", 1, 2},
        {"RANDOM_QUEST_Random_x_y", false, "", 0, 0},
        {"RANDOM_QUEST_1_-2", false, "", 0, 0},
        {"RANDOM_QUEST_", false, "", 0, 0},
        {"SHORT", false, "", 0, 0},
        {"RANDOM_QUEST_2_3", false, "", 0, 0},
        {"RANDOM_QUEST_a_1_99999999999", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        DialogueLine line;
        EXPECT_EQ(ParseDialogueLineId(c.id, 12, line), c.ok) << c.id;
        if (c.ok) {
            EXPECT_EQ(line.textId, c.text);
            EXPECT_EQ(line.showMs, c.show);
            EXPECT_EQ(line.pauseMs, c.pause);
        }
    }
}

// The demo table as the build writes it: every street mission a random
// quest of quest kind 3 with its places and ids.
TEST_F(RandomQuestPool, TheDemoTableFillsThePool) {
    const std::vector<uint8_t> bytes = RqDemoTable("RandomQuestConStructConfig");
    ASSERT_FALSE(bytes.empty());
    MemStream in(bytes);
    ASSERT_TRUE(generator().LoadRandomQuests(in, "RandomQuestConStructConfig.bin"));
    EXPECT_EQ(generator().pool.size(), 6u);
    // The hospital run's hospitals are its secondary ids.
    EXPECT_EQ(Quest("RandomQuest15_CarryToHospital2").secondaryIds,
              (std::vector<int32_t>{65107, 65108}));
    CRandomQuest& thief = Quest("RandomQuest10_SpotThief");
    EXPECT_TRUE(thief.IsRandom());
    EXPECT_EQ(thief.GetKind(), 3);
    EXPECT_EQ(thief.DespawnDistance(), 5000);
    EXPECT_EQ(thief.kindNumber, 10);
    EXPECT_EQ(thief.candidatePlaces, (std::vector<int32_t>{65104, 65105, 65103}));
    EXPECT_EQ(thief.secondaryIds, (std::vector<int32_t>{65102, 65103}));
    EXPECT_EQ(thief.objectiveNames, std::vector<std::string>{"SpotThief"});
    EXPECT_EQ(thief.GetTextSectionRef(), FixedString("RANDOM_QUEST"));
    EXPECT_EQ(generator().placeUse.at(65105), -1);
    EXPECT_EQ(manager.FindQuest(FixedString("RandomQuest10_SpotThief")), &thief);
}

TEST_F(RandomQuestPool, RecordsBecomeQuests) {
    std::vector<RqDef> defs = {
        {"RQ_A", 1, "12,0,15", {"GangWar", "CityFire", "DefeatEnemy"}, 2, "4,5", "RQ_B"},
        {"RQ_B", 2, "3", {"DefeatEnemy", "Robbery"}, 4},
        {"RQ_C", 5, "6", {"CityFire"}, 1}};
    defs[1].flag = 0;
    defs[2].flag = 7;
    Load(defs);
    CRandomQuest& a = Quest("RQ_A");
    // The definition's flag is what the graphs read as the random-quest
    // flag: any value but 0 is set.
    EXPECT_TRUE(a.StreetMission()->DefinitionFlag());
    EXPECT_FALSE(Quest("RQ_B").StreetMission()->DefinitionFlag());
    EXPECT_TRUE(Quest("RQ_C").StreetMission()->DefinitionFlag());
    EXPECT_EQ(a.StreetMission()->QuestNumber(), 1) << "the texts' [N] is the first variant until one is drawn";
    EXPECT_EQ(a.candidatePlaces, std::vector<int32_t>{12});
    EXPECT_EQ(a.secondaryIds, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(a.objectiveNames, (std::vector<std::string>{"GangWar", "CityFire"}));
    EXPECT_TRUE(a.gangWar);
    EXPECT_TRUE(a.cityFire);
    EXPECT_EQ(a.Prerequisites(), std::vector<FixedString>{FixedString("RQ_B")});
    EXPECT_EQ(a.countParameter, 3);
    EXPECT_EQ(a.secondCountParameter, 2);
    EXPECT_EQ(a.markerValue, 7);
    EXPECT_EQ(a.timeLimit, 45000);
    EXPECT_EQ(a.timeLimitCorrection, 30000);
    EXPECT_EQ(a.activeMaxRadius, 20000);
    EXPECT_EQ(a.defaultTargetLabel, FixedString("label"));
    EXPECT_EQ(a.levelName, "level.lvc");
    EXPECT_EQ(a.dialogueVariant, 1);
    EXPECT_EQ(a.startPlace, -1);
    // A count outside 1..3 uses no names at all.
    EXPECT_TRUE(Quest("RQ_B").Objectives().empty());
    EXPECT_TRUE(Quest("RQ_B").Prerequisites().empty());
    EXPECT_FALSE(Quest("RQ_C").gangWar);
    EXPECT_TRUE(Quest("RQ_C").cityFire);
    EXPECT_EQ(manager.GetServerId(FixedString("RQ_A")), 11);
}

// A later record of a name replaces the earlier quest in both maps.
TEST_F(RandomQuestPool, ARepeatedNameReplacesTheEarlierQuest) {
    Load({{"RQ_A", 1, "1"}, {"RQ_A", 6, "2"}});
    EXPECT_EQ(generator().pool.size(), 1u);
    EXPECT_EQ(Quest("RQ_A").kindNumber, 6);
    EXPECT_EQ(manager.FindQuest(FixedString("RQ_A")), &Quest("RQ_A"));
}

TEST_F(RandomQuestPool, DamagedFilesKeepTheRecordsBeforeTheDamage) {
    std::vector<uint8_t> bytes = RqFile({{"RQ_A"}, {"RQ_B"}});
    bytes.resize(bytes.size() - 3);
    {
        MemStream in(bytes);
        EXPECT_FALSE(generator().LoadRandomQuests(in, "cut"));
    }
    EXPECT_EQ(generator().pool, std::set<std::string>{"RQ_A"});
    // A count the bytes cannot hold is refused before any record is read.
    RecordBytes huge;
    huge.Int(0x7FFFFFFF);
    RqAppend(huge, {"RQ_C"});
    MemStream in(huge.bytes);
    EXPECT_FALSE(generator().LoadRandomQuests(in, "huge"));
    EXPECT_EQ(generator().FindRandomQuest(std::string("RQ_C")), nullptr);
}

// The candidates differ from the last kind (12 and 13, 14 to 16 being one
// family), are offered by the server, never 8 or 9, and no 3 or 17 while
// side missions are listed.
TEST_F(RandomQuestPool, CandidatesFollowTheKindRules) {
    Load({{"RQ_A", 12, "1"},
          {"RQ_B", 14, "1"},
          {"RQ_C", 8, "1"},
          {"RQ_D", 3, "1"},
          {"RQ_E", 13, "1"},
          {"RQ_F", 2, "1"}});
    Offer({11, 12, 13, 14, 15});
    manager.StoreMissionLists({{"rm", {11, 12, 13, 14, 15}}, {"sm", {1}}});
    generator().lastKindNumber = 13;
    generator().GenerateRandomQuests();
    std::vector<std::string> candidates;
    for (const std::string& line : rq.trace) {
        if (line.rfind("[random] candidate ", 0) == 0) {
            candidates.push_back(line.substr(19, 4));
        }
    }
    EXPECT_EQ(candidates, std::vector<std::string>{"RQ_B"});
}

TEST_F(RandomQuestPool, PlacesAreTheNearestFarEnoughAndRestAfterUse) {
    Load({{"RQ_A", 1, "1,2,3,4"}, {"RQ_B", 3, "1,2,3,4,5"}});
    Place(1, 900, 0);      // too near
    Place(2, 0, 1500.7f);  // cut to 1500
    Place(3, 1500.2f, 0);  // cut to 1500 as well: the earlier stays
    Place(5, 9000, 0);
    CRandomQuest& a = Quest("RQ_A");
    generator().ChoosePlace(a);
    EXPECT_EQ(a.startPlace, 2);
    EXPECT_EQ(a.StreetMission()->StartPlace(), 2) << "the graphs read the start place";
    EXPECT_EQ(generator().offerList, std::vector<std::string>{"RQ_A"});
    // Kind 3 needs 9000; a place taken this pass is skipped.
    CRandomQuest& b = Quest("RQ_B");
    generator().placesTaken.insert(5);
    generator().ChoosePlace(b);
    EXPECT_EQ(b.startPlace, -1);
    generator().placesTaken.clear();
    generator().ChoosePlace(b);
    EXPECT_EQ(b.startPlace, 5);

    // Place 2 rests for two endings ("RepeatNeedFinishRandomQuestNumber" 2).
    generator().MarkPlaceUsed(2);
    EXPECT_EQ(generator().placeUse[2], 0);
    a.startPlace = -1;
    generator().ChoosePlace(a);
    EXPECT_EQ(a.startPlace, 3);
    generator().MarkPlaceUsed(3);
    EXPECT_EQ(generator().placeUse[2], 1);
    generator().MarkPlaceUsed(5);
    EXPECT_EQ(generator().placeUse[2], 2);
    EXPECT_EQ(generator().placeUse[3], 1);
    a.startPlace = -1;
    generator().ChoosePlace(a);
    EXPECT_EQ(a.startPlace, 2);
    EXPECT_EQ(generator().placeUse[2], -1);
}

// A pass offers three or four missions, never more than four active, and
// lights the minimap once; no new pass while one is active.
TEST_F(RandomQuestPool, APassOffersThreeOrFourAndThenHolds) {
    LoadSixOnOffer();
    generator().GenerateRandomQuests();
    const int32_t offered = static_cast<int32_t>(generator().activeRandomQuests.size());
    EXPECT_GE(offered, 3);
    EXPECT_LE(offered, 4);
    EXPECT_EQ(manager.activeCount, offered);
    EXPECT_EQ(manager.ActiveQuests().size(), static_cast<size_t>(offered));
    EXPECT_FALSE(manager.firstPass);
    EXPECT_EQ(rq.calls, (std::vector<std::string>{"light", "sound ev_sfx_map_new_mision",
                                                  "voice EV_VO_DURUDUVER_NEWMISSION"}));
    for (const std::string& name : generator().activeRandomQuests) {
        EXPECT_TRUE(Quest(name.c_str()).IsInProgress());
        EXPECT_NE(Quest(name.c_str()).startPlace, -1);
    }
    // Held: the same seed would pick again, but the active count stops it.
    rq.calls.clear();
    generator().GenerateRandomQuests();
    EXPECT_TRUE(rq.calls.empty());
    EXPECT_EQ(static_cast<int32_t>(generator().activeRandomQuests.size()), offered);
}

// Each offer counts against the limit of four until its quest is withdrawn
// or ends, once however often either happens; so once the mission taken
// has ended, a later pass offers again.
TEST_F(RandomQuestPool, OffersLeaveTheLimitWithTheirQuestsSoALaterPassOffersAgain) {
    LoadSixOnOffer();
    generator().GenerateRandomQuests();
    const std::set<std::string> first = generator().activeRandomQuests;
    ASSERT_GE(first.size(), 3u);
    ASSERT_EQ(manager.activeCount, static_cast<int32_t>(first.size()));

    // The hero takes one: the others are withdrawn and leave the count.
    const std::string taken = *first.begin();
    Quest(taken.c_str()).running = true;
    generator().GenerateRandomQuests();
    EXPECT_EQ(generator().activeRandomQuests, std::set<std::string>{taken});
    EXPECT_EQ(manager.activeCount, 1);
    for (const std::string& name : first) {
        if (name != taken) {
            Quest(name.c_str()).UnloadObjects();  // again: no second fall
        }
    }
    EXPECT_EQ(manager.activeCount, 1);

    // Won, it leaves the count too, and once only.
    CRandomQuest& won = Quest(taken.c_str());
    won.Complete();
    EXPECT_EQ(manager.activeCount, 0);
    won.UnloadObjects();
    generator().RemoveActiveRandomQuest(taken);
    EXPECT_EQ(manager.activeCount, 0);

    // The server's reply lists the missions again, the payout lets the
    // mission go and the generator is allowed again: the next pass offers
    // anew.
    Offer({11, 12, 13, 14, 15, 16});
    won.running = false;
    manager.allowed = true;
    rq.calls.clear();
    generator().GenerateRandomQuests();
    EXPECT_GE(generator().activeRandomQuests.size(), 3u);
    EXPECT_EQ(generator().activeRandomQuests.count(taken), 0u) << "it differs from the last";
    EXPECT_EQ(manager.activeCount, static_cast<int32_t>(generator().activeRandomQuests.size()));
    EXPECT_EQ(std::count(rq.calls.begin(), rq.calls.end(), "light"), 1);
}

// A street mission reports its unlock once, as soon as its prerequisite is
// finished (at once without one).
TEST_F(RandomQuestPool, TheUnlockIsReportedOnceThePrerequisiteIsFinished) {
    Load({{"RQ_A", 1, "1"}, {"RQ_B", 2, "2", {"DefeatEnemy"}, 1, "", "RQ_A"}});
    CRandomQuest& a = Quest("RQ_A");
    CRandomQuest& b = Quest("RQ_B");
    a.Update(16);
    b.Update(16);
    EXPECT_EQ(rq.unlocked, std::vector<std::string>{"RQ_A"});
    ASSERT_TRUE(generator().Activate(a));
    a.Complete();
    ASSERT_TRUE(a.IsFinished());
    b.Update(16);
    b.Update(16);
    a.Update(16);
    EXPECT_EQ(rq.unlocked, (std::vector<std::string>{"RQ_A", "RQ_B"}));
}

TEST_F(RandomQuestPool, NoPassBeforeTheStoryOrWithoutExperience) {
    Load({{"RQ_A", 1, "1"}});
    Place(1, 2000, 0);
    Offer({11});
    manager.chapter = 1;
    rq.xp = 1;
    generator().GenerateRandomQuests();
    EXPECT_FALSE(generator().enabled);
    EXPECT_TRUE(generator().activeRandomQuests.empty());
    rq.xp = 2;
    generator().GenerateRandomQuests();
    EXPECT_EQ(generator().activeRandomQuests.size(), 1u);
}

// Kind 3 waits for an empty road route and for two other successes since
// its last run.
TEST_F(RandomQuestPool, TheSpecialKindWaitsForItsGate) {
    Load({{"RQ_A", 3, "1"}, {"RQ_B", 1, "2"}});
    CRandomQuest& a = Quest("RQ_A");
    rq.cityRoute = true;
    EXPECT_FALSE(generator().Activate(a));
    rq.cityRoute = false;
    EXPECT_TRUE(generator().Activate(a));
    EXPECT_EQ(generator().specialGate, 0);
    a.Fail();
    EXPECT_FALSE(generator().Activate(a));
    CRandomQuest& b = Quest("RQ_B");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(generator().Activate(b));
        b.startPlace = 2;
        b.Complete();
    }
    EXPECT_EQ(generator().specialGate, 2);
    EXPECT_TRUE(generator().Activate(a));
}

// The camp wave's success gives the screen back over 3000 ms, hides the
// search circle and the kill counter and lets the traffic go; other kinds
// leave them alone.
TEST_F(RandomQuestPool, TheCampWavesSuccessRestoresTheScreenOverThreeSeconds) {
    struct ScreenWorld : IMissionWorld {
        std::vector<std::string> calls;
        void RestoreScreenTimed(int32_t ms) override {
            calls.push_back("screen " + std::to_string(ms));
        }
        void TrafficRequest(int32_t r, int32_t v) override {
            calls.push_back("traffic " + std::to_string(r) + " " + std::to_string(v));
        }
    } mission;
    manager.SetMissionWorld(&mission);
    Load({{"RQ_A", 8, "1"}, {"RQ_B", 1, "2"}});
    CRandomQuest& a = Quest("RQ_A");
    CRandomQuest& b = Quest("RQ_B");
    ASSERT_TRUE(generator().Activate(b));
    b.Complete();
    EXPECT_TRUE(mission.calls.empty());
    EXPECT_EQ(std::count(rq.calls.begin(), rq.calls.end(), "hide-search"), 0);
    a.Complete();
    EXPECT_EQ(mission.calls,
              (std::vector<std::string>{"screen 3000", "traffic 1 0", "traffic 0 1"}));
    EXPECT_EQ(std::count(rq.calls.begin(), rq.calls.end(), "hide-search"), 1);
    EXPECT_EQ(std::count(rq.calls.begin(), rq.calls.end(), "hide-kills"), 1);
    manager.SetMissionWorld(nullptr);
}

// A failed quest's failure sequence ends handled; offered again, its next
// failure is handled anew.
TEST_F(RandomQuestPool, AnOfferedQuestHandlesItsNextFailureAnew) {
    Load({{"RQ_A", 2, "1"}});
    CRandomQuest& a = Quest("RQ_A");
    ASSERT_TRUE(generator().Activate(a));
    a.SetFailed(true);
    for (int32_t frame = 0; frame < 400 && !a.IsFailureHandled(); ++frame) {
        a.Update(16);
    }
    ASSERT_TRUE(a.IsFailureHandled());
    ASSERT_TRUE(generator().Activate(a));
    EXPECT_FALSE(a.IsFailureHandled());
    EXPECT_FALSE(a.IsFailed());
}

TEST_F(RandomQuestPool, TheEndsBookThePlace) {
    Load({{"RQ_A", 4, "1"}, {"RQ_B", 5, "2"}});
    CRandomQuest& a = Quest("RQ_A");
    CRandomQuest& b = Quest("RQ_B");
    ASSERT_TRUE(generator().Activate(a));
    ASSERT_TRUE(generator().Activate(b));
    a.startPlace = 1;
    b.startPlace = 2;
    a.spawnedIds = {5};
    a.announced = true;
    a.Complete();
    EXPECT_EQ(a.startPlace, -1);
    EXPECT_TRUE(a.spawnedIds.empty());
    EXPECT_FALSE(a.announced);
    EXPECT_FALSE(generator().IsActiveRandomQuest("RQ_A"));
    EXPECT_EQ(generator().lastKindNumber, 4);
    EXPECT_EQ(generator().lastPlace, 1);
    EXPECT_EQ(generator().placeUse[1], 0);
    EXPECT_EQ(generator().questsCompleted, 1);
    b.Fail();
    EXPECT_EQ(b.startPlace, 2);
    EXPECT_FALSE(generator().IsActiveRandomQuest("RQ_B"));
    EXPECT_EQ(generator().placeUse[2], 0);
    EXPECT_EQ(generator().placeUse[1], 1);
    EXPECT_EQ(generator().lastKindNumber, 4);
}

// Variants: three play the first, all nine none; the lines are the rows
// strictly between Start and End, spoken by the place.
TEST_F(RandomQuestPool, TheStartDialogueReadsTheRowsBetweenStartAndEnd) {
    Load({{"RQ_A", 1, "1"}, {"RQ_B", 4, "2"}});
    CRandomQuest& a = Quest("RQ_A");
    for (int n = 1; n <= 3; ++n) {
        world.texts["RANDOM_QUEST/Random_DefeatEnemy_00" + std::to_string(n) + "_Start"] = "x";
    }
    EXPECT_EQ(generator().CountDialogueVariants(a, "DefeatEnemy"), 3);
    rq.rows = {"RANDOM_QUEST_Random_DefeatEnemy_001_Start",
               "RANDOM_QUEST_Random_DefeatEnemy_001_A_1500_200",
               "RANDOM_QUEST_Random_DefeatEnemy_001_B_x_200",
               "RANDOM_QUEST_Random_DefeatEnemy_001_C_900_0",
               "RANDOM_QUEST_Random_DefeatEnemy_001_End"};
    Place(1, 300, 0);
    ASSERT_TRUE(generator().Activate(a));
    a.startPlace = 1;
    generator().AnnounceNearbyQuests();
    EXPECT_TRUE(a.announced);
    EXPECT_EQ(a.dialogueVariant, 1);
    EXPECT_EQ(rq.calls,
              (std::vector<std::string>{
                  "keep -3", "line 1 RANDOM_QUEST Random_DefeatEnemy_001_A_1500_200 1500 200",
                  "line 1 RANDOM_QUEST Random_DefeatEnemy_001_C_900_0 900 0", "show"}));
    // Once announced, never again for this offer.
    rq.calls.clear();
    generator().AnnounceNearbyQuests();
    EXPECT_TRUE(rq.calls.empty());

    for (int n = 4; n <= 9; ++n) {
        world.texts["RANDOM_QUEST/Random_DefeatEnemy_00" + std::to_string(n) + "_Start"] = "x";
    }
    EXPECT_EQ(generator().CountDialogueVariants(a, "DefeatEnemy"), 0);
    // A variant drawn anew is also the number the texts' "[N]" shows.
    a.dialogueVariant = 5;
    a.PlayStartDialogue(3, "DefeatEnemy");
    EXPECT_GE(a.dialogueVariant, 1);
    EXPECT_LE(a.dialogueVariant, 3);
    EXPECT_EQ(a.questNumber, a.dialogueVariant);
    rq.calls.clear();
    // A missing End row gives no lines rather than a walk to row -1.
    rq.rows.pop_back();
    a.PlayStartDialogue(2, "DefeatEnemy");
    EXPECT_EQ(rq.calls, std::vector<std::string>{"keep -3"});
    // Kinds 4, 8 and 11 stay silent.
    rq.calls.clear();
    Quest("RQ_B").PlayStartDialogue(3, "DefeatEnemy");
    EXPECT_TRUE(rq.calls.empty());
}

TEST_F(RandomQuestPool, TheGangWarStartsOnTheNotificationOrItsTimer) {
    Load({{"RQ_A", 1, "1"}});
    generator().enabled = true;
    generator().UpdateGangWar(59999);
    EXPECT_TRUE(rq.created.empty());
    SetGangWarRequested(1);
    // Not while a quest runs.
    CRandomQuest& a = Quest("RQ_A");
    ASSERT_TRUE(generator().Activate(a));
    a.running = true;
    generator().UpdateGangWar(1);
    EXPECT_TRUE(rq.created.empty());
    a.running = false;
    generator().UpdateGangWar(1);
    EXPECT_EQ(rq.created, std::vector<int32_t>{140024});
    EXPECT_EQ(GetGangWarRequested(), 0);
    EXPECT_EQ(generator().gangWarTimer, 0);
    // The timer alone needs more completed quests than the threshold.
    generator().UpdateGangWar(60000);
    EXPECT_EQ(rq.created.size(), 1u);
    generator().questsCompleted = 2;
    generator().UpdateGangWar(0);
    EXPECT_EQ(rq.created.size(), 2u);
}

TEST_F(RandomQuestPool, ObjectCodesTranslateReferencesOfActiveQuests) {
    Load({{"RQ_A", 1, "1"}});
    CRandomQuest& a = Quest("RQ_A");
    a.SetObjectCode(12004, 77);
    EXPECT_EQ(generator().TranslateReference("RQ_A", 12004), 12004);
    ASSERT_TRUE(generator().Activate(a));
    EXPECT_EQ(generator().TranslateReference("RQ_A", 12004), 77);
    // The graphs' catalogue reads the same codes.
    EXPECT_EQ(a.GetLocalObjectId(12004), 77);
    EXPECT_EQ(generator().TranslateReference("RQ_A", 3), -1);
    EXPECT_EQ(generator().TranslateReference("Other", 3), 3);
    a.ClearObjectCodes();
    EXPECT_EQ(a.GetObjectCode(12004), -1);
}

// Quests the manager drops on shutdown leave the pool with them.
TEST_F(RandomQuestPool, ShutdownEmptiesThePool) {
    Load({{"RQ_A", 1, "1"}});
    ASSERT_TRUE(generator().Activate(Quest("RQ_A")));
    manager.Shutdown();
    EXPECT_TRUE(generator().pool.empty());
    EXPECT_EQ(generator().FindRandomQuest(std::string("RQ_A")), nullptr);
    manager.Update(16);
}

// The manager's frame runs the tick: before the story the opening cut-scene
// is asked for once and nothing is offered; after a quest's end the finish
// wait holds the pass for "QuestFinishWaitTime".
TEST_F(RandomQuestPool, TheFrameWaitsForTheStoryAndAfterAnEnd) {
    CParamGroupSet* config = settings.FindTable(FixedString128("QuestConfig"));
    ASSERT_NE(config, nullptr);
    config->GetOrCreateGroup("QuestArg").SetInt(FixedString128("QuestFinishWaitTime"), 1000);
    generator().ReadSettings();
    Load({{"RQ_A", 1, "1"}});
    Place(1, 2000, 0);
    Offer({11});
    manager.chapter = 0;
    manager.Update(16);
    manager.Update(16);
    EXPECT_EQ(rq.calls, std::vector<std::string>{"cutscene story01_mission01"});
    EXPECT_FALSE(generator().storyLatch);
    rq.cutsceneDone = true;
    manager.Update(16);
    EXPECT_TRUE(generator().storyLatch);
    EXPECT_TRUE(generator().activeRandomQuests.empty());

    manager.chapter = 2;
    manager.finishWait = true;
    for (int i = 0; i < 3; ++i) {
        manager.Update(400);
    }
    EXPECT_TRUE(manager.finishWait);
    EXPECT_TRUE(generator().activeRandomQuests.empty());
    manager.Update(400);
    EXPECT_FALSE(manager.finishWait);
    manager.Update(16);
    EXPECT_EQ(generator().activeRandomQuests, std::set<std::string>{"RQ_A"});
}

// The game's generator is the whole world's: a pass with nothing to draw
// leaves the next draw as it was.
TEST_F(RandomQuestPool, APassWithoutCandidatesDrawsNothing) {
    Load({{"RQ_A", 1, "1"}});
    SeedGameRand(7);
    const int expected = GameRand();
    SeedGameRand(7);
    generator().GenerateRandomQuests();
    EXPECT_EQ(GameRand(), expected);
}
