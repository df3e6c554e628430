// The mission flow end to end through the owned mission request: unlock and
// start gates, the finish with its report, reply and payout, the failure
// with its screen and return sequences, abandon and skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "crm/crm_manager.h"
#include "economy.h"
#include "graph_instance.h"
#include "item_manager.h"
#include "mission_protocol.h"
#include "quest_fixture.h"
#include "quest_objects.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "reward_grants.h"
#include "scripted_mission.h"

namespace {

// Records what the flow asks of the game as lines, and answers with its
// fields.
struct FakeMissionWorld : IMissionWorld {
    // Tests compare these lines as exact text and sometimes in exact order, so changing a format
    // below breaks the expectations that spell it out.
    std::vector<std::string> log;
    // The object ids that the next level load answers with. Left empty, a quest unlocks without
    // spawned objects.
    std::vector<int32_t> level;
    bool heroAlive = true;
    bool hudIdle = true;
    bool rated = false;
    bool reviewOffered = false;
    int32_t dailyCount = 0;
    // The failure screen's three buttons, empty until the screen has been shown. Tests assert that
    // they are set before calling them, since calling an empty std::function throws.
    std::function<void()> retry, skip, giveUp;
    std::map<int32_t, int32_t> types;
    std::set<int32_t> enemies, collected;

    // The format attribute counts the hidden object argument as the first, so the format string is
    // the second and its values start at the third. Lines longer than 255 characters are cut by
    // vsnprintf, never overrun.
    void note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        log.emplace_back(line);
    }
    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    size_t Count(const std::string& line) const {
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }

    std::vector<int32_t> LoadQuestLevel(const std::string&, const std::string& quest,
                                        bool) override {
        note("level %s", quest.c_str());
        return level;
    }
    void LoadTextSection(const std::string& section) override { note("texts %s", section.c_str()); }
    // The count comes first because operator[] would insert an entry for an unknown id; such an id
    // answers type 0.
    int32_t ObjectType(int32_t id) override { return types.count(id) ? types[id] : 0; }
    bool IsEnemy(int32_t id) override { return enemies.count(id) != 0; }
    bool IsCollectionObject(int32_t id) override { return collected.count(id) != 0; }
    void RemoveEnemyMarker(int32_t id) override { note("enemy-marker %d", id); }
    void StopObject(int32_t id) override { note("stop %d", id); }
    void DestroyObject(int32_t id) override { note("destroy %d", id); }
    void HideObjectEffect(int32_t id) override { note("hide-effect %d", id); }
    void ActivateEffectObject(int32_t id) override { note("activate %d", id); }
    void RemoveCutsceneObject(int32_t id) override { note("cutscene-remove %d", id); }
    bool IsHeroAlive() override { return heroAlive; }
    void RestoreHeroHitPoints(int32_t percent) override { note("hp %d", percent); }
    void MoveHeroToNearestRespawnPoint() override { note("respawn"); }
    bool IsHudActiveAndIdle() override { return hudIdle; }
    void FadeHud(bool in, int32_t ms) override { note("fade %s %d", in ? "in" : "out", ms); }
    // The buttons are only stored here. The test presses one later, which lets it delete the quest
    // or clear the log in between.
    void ShowMissionFailedScreen(CQuest& quest, std::function<void()> r, std::function<void()> s,
                                 std::function<void()> g) override {
        note("failed-screen %s", quest.name.c_str());
        retry = std::move(r);
        skip = std::move(s);
        giveUp = std::move(g);
    }
    void ShowCoinChange(int32_t amount, int32_t type, int32_t ms) override {
        note("coin-change %d %d %d", amount, type, ms);
    }
    void SetProgressMarker(int32_t value) override { note("progress-marker %d", value); }
    void AddProgress(int32_t value) override { note("progress %d", value); }
    void ShowChapterBanner(int32_t style) override { note("banner %d", style); }
    void ShowChapterElement() override { note("chapter-element"); }
    void PlaceHeroAtStartPoint(int32_t point) override { note("start-point %d", point); }
    void SetSaturation(float s) override { note("saturation %.0f", s); }
    void PlaySound(const std::string& event) override { note("sound %s", event.c_str()); }
    void TrafficRequest(int32_t r, int32_t v) override { note("traffic %d %d", r, v); }
    void PoliceRequest(int32_t r, int32_t v) override { note("police %d %d", r, v); }
    void ReportTrophy(int32_t id, int32_t amount, int32_t flag) override {
        note("trophy %d %d %d", id, amount, flag);
    }
    void TrackMission(const std::string& event, const std::string& value,
                      int32_t success) override {
        note("track %s %s %d", event.c_str(), value.c_str(), success);
    }
    void ShowFinishEffect(float r, float g, float b, float strength) override {
        note("finish-effect %.3f %.3f %.3f %.0f", r, g, b, strength);
    }
    int32_t DailyQuestCount() override { return dailyCount; }
    void ResetUploadCooldown() override { note("upload-cooldown"); }
    bool IsGameRated() override { return rated; }
    // Not logged, unlike most requests: the field itself is what tests read, and IsGameRated
    // answers with it on the next prompt.
    void SetGameRated() override { rated = true; }
    bool RequestAppReview() override { return reviewOffered; }
    // Three labels are read by index, so the box has to be given at least three.
    void ShowConfirmBox(const std::string& text, const std::vector<std::string>& b) override {
        note("confirm %s %s/%s/%s", text.c_str(), b[0].c_str(), b[1].c_str(), b[2].c_str());
    }
};

// A random quest of the flow: only its kind answers.
class RandomQuest : public CQuest {
public:
    // The kind number alone does not make a quest random for the flow; the code under test also
    // asks this virtual.
    bool IsRandom() const override { return true; }
};

// A result is looked up by mission, id and finish. The numbers expected by the tests start here:
// the main mission pays 500 and leads to ch1, side mission 3 pays 200 and states 150 as the
// experience. The failed main mission has a reply of its own that offers the same lists again.
constexpr const char kScript[] = R"({"chapters":{"ch0":{
    "list":{"mm":1,"sm":[3]},
    "results":[
      {"mission":"mm","id":1,"finish":0,
       "reply":{"rewardsp":0,"nextMission":{"mm":1,"sm":[3]}}},
      {"mission":"mm","id":1,"finish":1,"tx":"ch0.mm.1",
       "reply":{"itm":{"4":2},"rewardsp":500,"next_xp":1000,"rxp":0,"chapter":"ch1",
                "xp":300,"missionCount":[1,0,0],"nextMission":{"sm":[3],"finishSm":[3]}}},
      {"mission":"sm","id":3,"finish":1,"tx":"ch0.sm.3",
       "reply":{"rewardsp":200,"chapter":"ch0","xp":150,"missionCount":[1,1,0],
                "nextMission":{"finishSm":[3]}}}
    ]}}})";

// A complete mission flow with only its surroundings replaced. The settings, both worlds and the
// economy are declared before the manager, so they are destroyed after it and its pointers to them
// stay valid for its whole life.
class MissionFlow : public ::testing::Test {
protected:
    // Wires the manager from the outside in: settings and worlds before Init, then the request,
    // its key store and its script, and the sync last, because that needs all of them.
    MissionFlow() {
        AdoptQuestSettings(
            settings,
            {{"MainMission001", 1}, {"SideMission003", 3}, {"SideMission002DamageElectricity", 2}});
        auto random = std::make_unique<CParamGroupSet>();
        // The group is looked up by exactly this spelling. With the wrap set to 6, the first quest
        // end moves the mail counter from 4 to 5.
        random->GetOrCreateGroup("RamdonQuest")
            .SetInt(FixedString128("RepeatSendMailQuestNumber"), 6);
        settings.AdoptTable("RandomQuestConfig", std::move(random));
        manager.SetWorld(&world);
        manager.SetMissionWorld(&mission);
        manager.Init();
        auto scripted = std::make_unique<ScriptedMission>();
        // Kept as a raw pointer before ownership moves to the manager; it is valid until the
        // manager gets another request or is destroyed.
        script = scripted.get();
        manager.SetMissionRequest(std::move(scripted));
        key["_ca"] = "ch0";
        // The request reads a copy of the key section and writes a whole one back, so a test sees
        // a booking in "key" only after the setter has run.
        manager.MissionRequest()->SetKeyStore(
            {[this] { return key; }, [this](const Json::Value& v) { key = v; }});
        EXPECT_TRUE(script->LoadMissionScript(kScript, "flow"));
        // The answer files the script's list, main mission 1 and side mission 3. Without it
        // TryUnlock would refuse both as not offered.
        manager.SendProgressSync(Json::Value(Json::objectValue));
        // The tally is global, so what an earlier test was paid has to be dropped here.
        GetRewardTally() = {};
        SRewardHooks hooks;
        // The popup does not close by itself. Holding its callback lets a test look at the state
        // between the payout and the closing.
        hooks.showRewardPopup = [this](const std::vector<RewardRow>& rows,
                                       std::function<void()> onClose) {
            mission.note("popup %s %d", rows[0].name.c_str(), rows[0].base);
            popupClose = std::move(onClose);
        };
        hooks.showResultScreen = [this](int32_t coins, int32_t chapter, int32_t,
                                        std::function<void()> onClose) {
            mission.note("result %d %d", coins, chapter);
            resultClose = std::move(onClose);
        };
        SetRewardHooks(std::move(hooks));
        // This has to follow SetRewardHooks, which replaces the whole global set and would wipe
        // out the manager's own hooks if it came later.
        CQuestManager::InstallRewardHooks(RewardHooks());
    }
    // The hooks capture this fixture and are global, so they are cleared before it goes.
    ~MissionFlow() override { SetRewardHooks({}); }

    // Without steps the quest gets one objective that needs a single count, so one AddProgress(1)
    // finishes it. The reference points to the manager's quest and dies with the next Shutdown.
    CQuest& Add(const std::string& name, int32_t kind, std::vector<CLevelQuestEntry> steps = {}) {
        if (steps.empty()) {
            steps.push_back(MakeObjective(name + "_A", 1));
        }
        manager.AddQuest(MakeQuestRecord(name, kind, std::move(steps)));
        return *manager.FindQuest(FixedString(name));
    }
    // Starts and runs the quest as the giver's graph does.
    CQuest& Running(const std::string& name, int32_t kind,
                    std::vector<CLevelQuestEntry> steps = {}) {
        // The gates are really passed here, so the name must be on the stored mission lists; a
        // test that calls Shutdown has to store lists again before it comes back to this helper.
        CQuest& quest = Add(name, kind, std::move(steps));
        EXPECT_TRUE(quest.TryUnlock());
        EXPECT_TRUE(quest.Start());
        quest.SetRunning(true);
        return quest;
    }
    // Many small updates instead of one large one, for sequences whose steps are spread over
    // frames.
    void Frames(CQuest& quest, int32_t frames, int32_t ms) {
        for (int32_t i = 0; i < frames; ++i) {
            quest.Update(ms);
        }
    }

    CSettingsManager settings;
    FakeQuestWorld world;
    FakeMissionWorld mission;
    CEconomy economy;
    CQuestManager manager;
    ScriptedMission* script = nullptr;  // owned by the manager
    Json::Value key{Json::objectValue};
    std::function<void()> popupClose, resultClose;
};

}  // namespace

// Spawned objects unlock at once; otherwise each closed gate refuses and
// loads nothing, and the open road loads the quest's level once.
TEST_F(MissionFlow, UnlockAndStartAnswerFalseAtEachClosedGate) {
    // Each row shuts exactly one gate on a quest that could otherwise be unlocked.
    struct Case {
        const char* gate;
        std::function<void(CQuest&)> close;
    };
    const Case cases[] = {
        {"another quest runs",
         [this](CQuest&) {
             CQuest& other = Add("SideMission003", 1);
             manager.ActivateQuest(other);
             other.running = true;
         }},
        {"in progress", [](CQuest& q) { q.SetInProgress(true); }},
        {"finished", [](CQuest& q) { q.SetFinished(true); }},
        {"failed", [](CQuest& q) { q.SetFailed(true); }},
        {"story latch clear", [this](CQuest&) { manager.storyLatch = false; }},
        {"finish wait", [this](CQuest&) { manager.finishWait = true; }},
        {"arena", [this](CQuest&) { manager.arenaActive = [] { return true; }; }},
        {"allowed clear", [this](CQuest&) { manager.allowed = false; }},
        {"not offered", [this](CQuest&) { manager.StoreMissionLists({}); }},
    };
    // The gates are opened again before each row, so that a refusal can only come from the gate
    // the row closes. The lists are stored after the shutdown and name main mission 1.
    for (const Case& c : cases) {
        manager.Shutdown();
        manager.storyLatch = true;
        manager.finishWait = false;
        manager.arenaActive = nullptr;
        manager.StoreMissionLists({{"mm", {1}}});
        mission.log.clear();
        CQuest& quest = Add("MainMission001", 0);
        c.close(quest);
        EXPECT_FALSE(quest.TryUnlock()) << c.gate;
        EXPECT_FALSE(quest.IsLoaded()) << c.gate;
        EXPECT_TRUE(mission.log.empty()) << c.gate;
        // The row with another running quest is checked for the unlock alone.
        if (std::string(c.gate) != "another quest runs") {
            EXPECT_FALSE(quest.Start()) << c.gate;
        }
    }
    manager.Shutdown();
    manager.StoreMissionLists({{"mm", {1}}});
    // A closed gate on purpose: the unlock below still answers true, because the quest already has
    // an object.
    manager.allowed = false;
    CQuest& spawned = Add("MainMission001", 0);
    spawned.objects.push_back(5);
    EXPECT_TRUE(spawned.TryUnlock()) << "spawned objects answer true before every gate";

    // The shutdown puts that quest's object aside (it lives in no world here).
    manager.Shutdown();
    // Object 5 was never put into the fake world, so it is handed to the cut-scene side instead of
    // being destroyed.
    EXPECT_EQ(mission.log, std::vector<std::string>{"cutscene-remove 5"});
    mission.log.clear();
    manager.StoreMissionLists({{"mm", {1}}});
    mission.level = {40, 41};
    CQuest& quest = Add("MainMission001", 0);
    // This succeeds without setting "allowed" again, so the shutdown above has given the missions
    // back.
    EXPECT_TRUE(quest.TryUnlock());
    EXPECT_EQ(quest.objects, (std::vector<int32_t>{40, 41}));
    // The whole log is compared: the unlock is tracked before the level loads, and nothing else is
    // asked of the game.
    EXPECT_EQ(mission.log,
              (std::vector<std::string>{"track unlock MainMission001 0", "level MainMission001"}));
}

// The flow's unlock and start reach the CRM manager as the "unlock_mission"
// and "start_mission" pointcuts, with the quest's name and its server id.
TEST_F(MissionFlow, UnlockAndStartReachTheCrmPointcuts) {
    auto crm = std::make_shared<CrmManager>();
    // The instance is global. It is taken away again before the final check, so that a failing
    // expectation does not leave it to later tests.
    CrmManager::SetInstance(crm);
    ASSERT_EQ(crm->Initialize(Json::Value(Json::objectValue)), 0);
    mission.level = {40};
    CQuest& side = Add("SideMission003", 1);
    ASSERT_TRUE(side.TryUnlock());
    ASSERT_TRUE(side.Start());
    side.SetRunning(true);
    std::vector<std::string> triggers;
    for (const std::string& call : crm->Record()) {
        // The prefix is 19 characters long with its trailing space, so substr(19) leaves the
        // pointcut's name and its values.
        if (call.rfind("CrmManager.Trigger ", 0) == 0) {
            triggers.push_back(call.substr(19));
        }
    }
    CrmManager::SetInstance(nullptr);
    // The two calls identify the mission differently: the unlock gives the quest's name, the start
    // gives "3", the id that the settings map this name to.
    EXPECT_EQ(triggers, (std::vector<std::string>{R"(unlock_mission {"mission":"SideMission003"})",
                                                  R"(start_mission {"mission":"3"})"}));
}

TEST_F(MissionFlow, StartEntersTheQuestOnceAndRunningStartsTheTimerAndCounters) {
    // A value other than zero, so that the copy taken when the quest starts running can be told
    // from a default.
    manager.bestValue = 12;
    CQuest& side = Add("SideMission003", 1);
    // Stale counts from an earlier try: starting to run has to set both back to zero.
    side.itemCounters[1] = 4;
    side.collected = 3;
    // No unlock comes first, so Start has to stand on its own gates.
    ASSERT_TRUE(side.Start());
    EXPECT_TRUE(side.IsInProgress());
    EXPECT_EQ(manager.ActiveQuests().count(FixedString("SideMission003")), 1u);
    EXPECT_EQ(manager.startedStoryQuests, std::vector<FixedString>{FixedString("SideMission003")});
    EXPECT_TRUE(mission.Logged("texts QUEST_SideMission003"));
    EXPECT_FALSE(side.Start()) << "a quest in progress starts once";
    EXPECT_EQ(manager.startedStoryQuests.size(), 1u);

    side.SetRunning(true);
    EXPECT_EQ(side.timerRunning, 1);
    EXPECT_EQ(side.itemCounters[1], 0);
    EXPECT_EQ(side.collected, 0);
    EXPECT_EQ(side.bestValueAtStart, 12);
    EXPECT_TRUE(mission.Logged("track start 3 0"));
    // Time has to pass before the second SetRunning(true); with the timer still at 0 a wrong
    // restart would go unnoticed.
    side.Update(700);
    EXPECT_EQ(side.MissionTimer(), 700);
    side.SetRunning(true);
    EXPECT_EQ(side.MissionTimer(), 700) << "running again restarts nothing";
    EXPECT_EQ(mission.Count("track start 3 0"), 1u);
}

// A main mission reports at once; its reply is applied 1500 ms later: the
// payout sees the chapter the mission was played in, then the chapter and
// the lists change; the popup, result screen and notice give the allowed
// flag back. The reply's "xp" is the chapter's experience, not a gain.
TEST_F(MissionFlow, AMainMissionReportsAndPaysOneAndAHalfSecondsAfterTheReply) {
    // Points above zero make the clearing at the end visible.
    economy.SetXP(250);
    CQuest& quest = Running("MainMission001", 0);
    quest.Update(60000);
    // The only objective needs one count, so this call finishes the quest and sends the report
    // without waiting for another update.
    quest.Objectives()[0]->AddProgress(1);
    ASSERT_TRUE(quest.IsFinished());
    EXPECT_FALSE(manager.allowed);
    EXPECT_TRUE(manager.finishWait);
    // One quest end counted from 4; the wrap at 6 is not reached yet.
    EXPECT_EQ(manager.mailCounter, 5);
    const auto& requests = script->Requests();
    ASSERT_EQ(requests.back().kind, "result");
    EXPECT_EQ(requests.back().opcode, 21);
    EXPECT_EQ(requests.back().params["id"].asInt(), 1);
    EXPECT_EQ(requests.back().params["finish"].asInt(), 1);
    EXPECT_EQ(requests.back().params["mission"].asString(), "mm");
    EXPECT_TRUE(mission.Logged("upload-cooldown"));
    ASSERT_TRUE(quest.HasPendingReply());
    EXPECT_TRUE(manager.MissionLists().empty()) << "the lists come back with the reply";

    // The delay is tested on both sides: after 1499 ms the chapter is still 0, and one more
    // millisecond applies the reply.
    quest.Update(1499);
    EXPECT_TRUE(quest.HasPendingReply());
    EXPECT_EQ(manager.chapter, 0);
    quest.Update(1);
    EXPECT_FALSE(quest.HasPendingReply());
    EXPECT_EQ(manager.chapter, 1);
    EXPECT_TRUE(mission.Logged("trophy 56 1 1")) << "chapter 0 when the payout ran";
    EXPECT_TRUE(mission.Logged("banner 1"));
    EXPECT_TRUE(mission.Logged("popup Cash 500"));
    EXPECT_TRUE(mission.Logged("track finish 1 1"));
    EXPECT_EQ(economy.GetXP(), 0) << "a main mission clears the points after its trophies";
    // "NoneQuest" stands for no current main mission.
    EXPECT_EQ(manager.currentMainQuest, FixedString("NoneQuest"));
    // The total comes from the first number of the reply's "missionCount", here [1,0,0].
    EXPECT_EQ(manager.mainFinished, 1);
    EXPECT_EQ(manager.finishedSideMissions, std::vector<int32_t>{3});
    EXPECT_EQ(manager.MissionLists().at("sm"), std::vector<int32_t>{3});
    EXPECT_FALSE(quest.running);
    EXPECT_EQ(key["_inventory"]["coins"].asInt(), 500) << "booked once, by the request";

    // The missions stay locked through two closings: the popup's opens the result screen, and only
    // the result screen's leads to the notice that frees them.
    EXPECT_FALSE(manager.allowed);
    ASSERT_TRUE(popupClose);
    popupClose();
    // The result names chapter 0, the one the mission was played in, although the manager already
    // stands at 1.
    EXPECT_TRUE(mission.Logged("result 500 0"));
    ASSERT_TRUE(resultClose);
    resultClose();
    EXPECT_TRUE(manager.allowed) << "the notice gives the missions back";
}

TEST_F(MissionFlow, ASideMissionShowsItsFinishTextBeforeReportingAndSetsTheExperience) {
    // The starting value tells replacing from adding: the reply's 150 replaces it, while a sum
    // would give 400.
    economy.SetXP(250);
    // The fake world files its texts under section and id, so the record's finish text id "done"
    // is found in the quest's own section.
    world.texts["QUEST_SideMission003/done"] = "Well done";
    CLevelQuestRecord record =
        MakeQuestRecord("SideMission003", 1, {MakeObjective("SideMission003_A", 1)});
    record.finishTextId = "done";
    manager.AddQuest(record);
    CQuest& quest = *manager.FindQuest(FixedString("SideMission003"));
    ASSERT_TRUE(quest.TryUnlock());
    ASSERT_TRUE(quest.Start());
    quest.SetRunning(true);
    quest.Objectives()[0]->AddProgress(1);
    ASSERT_TRUE(quest.HasPendingReply()) << "the world's text line reports once shown";
    quest.Update(1500);
    EXPECT_EQ(economy.GetXP(), 150) << "250 + 150 would count the chapter's points twice";
    EXPECT_EQ(manager.sideFinished, 1);
    EXPECT_TRUE(manager.progressChanged) << "one side mission more";
    EXPECT_TRUE(manager.allowed) << "other kinds give the missions back with the popup";
    EXPECT_FALSE(mission.Logged("upload-cooldown"));
}

// The start gathers the spawned objects that carry a named effect and
// activates each once; objects without one, and a quest that is already in
// progress, activate nothing.
TEST_F(MissionFlow, StartActivatesTheSpawnedObjectsThatCarryANamedEffect) {
    // The last number holds the object's flags. Both bits are needed here: the object lives and it
    // carries a named effect. Object 32 has neither.
    world.objects[31] = {0, 0, 0, IQuestWorld::kObjectExists | IQuestWorld::kObjectNamedEffect};
    world.objects[32] = {};
    world.objects[33] = {0, 0, 0, IQuestWorld::kObjectExists | IQuestWorld::kObjectNamedEffect};
    mission.level = {31, 32, 33};
    CQuest& quest = Add("SideMission003", 1);
    ASSERT_TRUE(quest.TryUnlock());
    ASSERT_TRUE(quest.Start());
    EXPECT_EQ(quest.effectObjects, (std::vector<int32_t>{31, 33}));
    EXPECT_EQ(mission.Count("activate 31"), 1u);
    EXPECT_EQ(mission.Count("activate 33"), 1u);
    EXPECT_FALSE(mission.Logged("activate 32"));
    // An empty log before the second start, so that a repeated activation would show up at once.
    mission.log.clear();
    EXPECT_FALSE(quest.Start());
    EXPECT_TRUE(mission.log.empty());
}

TEST_F(MissionFlow, TheMailCounterRunsFromFourAndWrapsAtTheSetting) {
    struct Case {
        int32_t wrap;
        std::vector<int32_t> counts;
    };
    // The counter is raised first and then set to 0 when it has reached the setting. With 6 it
    // goes 4, 5, then 6 becomes 0, then 1. With 3 the first step already gives 5, which is too
    // high, so it restarts at 0. With 0 it never leaves 0.
    const Case cases[] = {{6, {5, 0, 1}}, {3, {0, 1, 2}}, {0, {0, 0, 0}}};
    for (const Case& c : cases) {
        auto random = std::make_unique<CParamGroupSet>();
        random->GetOrCreateGroup("RamdonQuest")
            .SetInt(FixedString128("RepeatSendMailQuestNumber"), c.wrap);
        // The table is replaced for each row, so the setting has to be read at each quest end and
        // not kept from Init.
        settings.AdoptTable("RandomQuestConfig", std::move(random));
        manager.mailCounter = 4;
        for (int32_t expected : c.counts) {
            manager.CountQuestEnd();
            EXPECT_EQ(manager.mailCounter, expected) << "wrap " << c.wrap;
        }
    }
}

TEST_F(MissionFlow, TrophiesFollowTheChapterTheKindAndTheProgress) {
    struct Case {
        int32_t chapter;
        int32_t kind;  // -1 a random quest
        int32_t kindNumber;
        int32_t value;
        std::vector<std::string> trophies;
    };
    // Chapter 0 reports trophy 56 for a main mission. Later chapters report 77, and chapter 3 adds
    // 44 and 83 for a main mission but not for a side mission. A random quest reports 78, with a
    // second trophy for the kind numbers 3, 15 and 9 but none for 2.
    const Case cases[] = {
        {0, 0, 0, 500, {"trophy 56 1 1"}},
        {3, 0, 0, 500, {"trophy 77 31 0", "trophy 44 1 1", "trophy 83 3 0"}},
        {3, 1, 0, 500, {"trophy 77 31 0"}},
        {9, 0, 0, 0, {"trophy 77 100 0"}},
        {0, -1, 3, 0, {"trophy 78 1 1", "trophy 82 1 1"}},
        {0, -1, 15, 0, {"trophy 78 1 1", "trophy 79 1 1"}},
        {0, -1, 9, 0, {"trophy 78 1 1", "trophy 80 1 1"}},
        {0, -1, 2, 0, {"trophy 78 1 1"}},
    };
    for (const Case& c : cases) {
        mission.log.clear();
        manager.chapter = c.chapter;
        // The kind -1 of the table never reaches a quest: it picks the class that answers
        // IsRandom, and the record then gets kind 3.
        std::unique_ptr<CQuest> quest =
            c.kind < 0 ? std::make_unique<RandomQuest>() : std::make_unique<CQuest>();
        CLevelQuestRecord record = MakeQuestRecord("T", c.kind < 0 ? 3 : c.kind);
        quest->Setup(record);
        quest->kindNumber = c.kindNumber;
        // The timer is switched on by hand, because these quests never pass through SetRunning.
        // The update then gives them 130000 ms of mission time before the report.
        quest->timerRunning = 1;
        quest->Update(130000);
        ReportMissionAchievements(*quest, c.value);
        EXPECT_EQ(mission.log, c.trophies) << "chapter " << c.chapter << " kind " << c.kind;
    }
}

// A failure reports once, shows its text only while the hero lives, adds
// only positive penalties, and opens the screen 3000 ms later while the HUD
// is idle; retry runs the story return sequence, which restarts a main
// mission.
TEST_F(MissionFlow, AFailureOpensTheScreenAndRetryReturnsAndRestarts) {
    world.texts["QUEST_MainMission001/fail"] = "You failed";
    mission.level = {40};
    // The object has to exist in the fake world; otherwise clearing would send it to the cut-scene
    // side instead of destroying it.
    world.objects[40] = {};
    CQuest& quest = Running("MainMission001", 0);
    // One positive and one negative penalty: the first raises the blue count to 5, the second is
    // ignored and leaves the red count at 0.
    quest.likePenalty = 5;
    quest.dislikePenalty = -3;
    mission.log.clear();
    quest.SetFailed(true);
    quest.Update(16);
    // A second frame in the failed state shows that the report is not sent again.
    quest.Update(16);
    EXPECT_EQ(script->Requests().back().params["finish"].asInt(), 0);
    EXPECT_EQ(
        std::count_if(script->Requests().begin(), script->Requests().end(),
                      [](const ScriptedMission::RecordedRequest& r) { return r.kind == "result"; }),
        1)
        << "a failure is reported once";
    EXPECT_TRUE(mission.Logged("coin-change 0 8 3000"));
    ASSERT_EQ(world.lines.size(), 1u);
    EXPECT_EQ(world.lines[0].text, "You failed");
    EXPECT_EQ(world.lines[0].mode, 2);
    EXPECT_EQ(manager.blueCount, 5);
    EXPECT_EQ(manager.redCount, 0);
    EXPECT_TRUE(mission.Logged("sound ev_sfx_ui_mission_failed"));
    EXPECT_TRUE(mission.Logged("saturation 1"));
    EXPECT_TRUE(mission.Logged("track finish 1 0"));
    EXPECT_FALSE(manager.allowed);
    EXPECT_FALSE(quest.running);

    // The waiting time runs out while the HUD is busy. The screen is then held back, not dropped,
    // and opens on the first idle frame.
    mission.hudIdle = false;
    quest.Update(3000);
    EXPECT_FALSE(mission.Logged("failed-screen MainMission001")) << "the HUD is busy";
    mission.hudIdle = true;
    quest.Update(16);
    ASSERT_TRUE(mission.Logged("failed-screen MainMission001"));
    // -1 means that no countdown is under way, so the screen does not open a second time.
    EXPECT_EQ(quest.Countdown(), -1);

    mission.log.clear();
    mission.retry();
    EXPECT_TRUE(quest.IsReturning());
    // The retry only starts the sequence; its steps happen in the updates. This frame brings the
    // sequence to 16 ms.
    quest.Update(16);
    EXPECT_EQ(mission.log.back(), "fade out 1000") << "the HUD fades out on the first frame";
    // 16 + 61 * 16 is 992, still within the first second. The next frame makes 1008 and clears the
    // objects.
    Frames(quest, 61, 16);  // 992 ms
    EXPECT_FALSE(mission.Logged("destroy 40"));
    quest.Update(16);
    EXPECT_TRUE(mission.Logged("destroy 40")) << "objects cleared past 999 ms";
    // 1008 + 62 * 16 is exactly 2000, which does not end the sequence yet; the frame after it, at
    // 2016, does.
    Frames(quest, 62, 16);  // 2000 ms
    EXPECT_TRUE(quest.IsReturning());
    quest.Update(16);
    EXPECT_FALSE(quest.IsReturning());
    EXPECT_TRUE(mission.Logged("fade in 2000"));
    EXPECT_TRUE(manager.allowed);
    // The log was cleared before the retry, so this one load belongs to the restart and not to the
    // first unlock.
    EXPECT_EQ(mission.Count("level MainMission001"), 1u) << "a main mission restarts";
    EXPECT_TRUE(quest.running);
    EXPECT_FALSE(quest.IsFailed());
    EXPECT_EQ(quest.SequenceTimer(), 0);
}

TEST_F(MissionFlow, GiveUpAbortsToTheCityWithHitPointsForADeadHero) {
    CQuest& quest = Running("MainMission001", 0);
    // A dead hero changes two things here: no failure text is shown, and giving up restores 30
    // percent of the hit points.
    mission.heroAlive = false;
    quest.SetFailed(true);
    quest.Update(3000);
    quest.Update(16);
    ASSERT_TRUE(mission.giveUp);
    EXPECT_TRUE(world.lines.empty()) << "no failure text for a dead hero";
    mission.log.clear();
    mission.giveUp();
    // The first two lines are fixed by index: the abort is tracked before anything is done to the
    // hero.
    EXPECT_EQ(mission.log[0], "track abort 1 0");
    EXPECT_EQ(mission.log[1], "hp 30");
    EXPECT_TRUE(mission.Logged("traffic 0 1"));
    EXPECT_TRUE(mission.Logged("traffic 1 0"));
    EXPECT_TRUE(mission.Logged("police -1 1"));
    // 130 frames are 2080 ms, enough to pass the end of the return sequence just after 2000 ms.
    Frames(quest, 130, 16);
    EXPECT_FALSE(quest.IsReturning());
    EXPECT_TRUE(mission.Logged("respawn"));
    EXPECT_FALSE(quest.IsFailed()) << "given up: the quest is reset";
    EXPECT_TRUE(quest.IsLoaded());
    EXPECT_EQ(mission.Count("level MainMission001"), 1u)
        << "its level file brings back the objects the return sequence destroyed";
}

// A quest deleted while its failure screen is open: the buttons find no
// quest and do nothing.
TEST_F(MissionFlow, TheFailureScreensButtonsOutliveTheirQuest) {
    CQuest& quest = Running("MainMission001", 0);
    quest.SetFailed(true);
    quest.Update(3000);
    quest.Update(16);
    ASSERT_TRUE(mission.retry);
    // This deletes the quest while the fake world still holds the three callbacks, so they must
    // not rely on a pointer to it.
    manager.Shutdown();
    mission.log.clear();
    mission.retry();
    mission.skip();
    mission.giveUp();
    EXPECT_TRUE(mission.log.empty());
}

TEST_F(MissionFlow, ARandomFailureRunsItsSequenceOnlyWhenItMust) {
    // Random quests are handed to the manager and activated directly, since no server list offers
    // them. The returned reference stays valid because the manager now owns the quest.
    auto make = [this](int32_t number) -> CQuest& {
        auto quest = std::make_unique<RandomQuest>();
        quest->Setup(MakeQuestRecord("Random" + std::to_string(number), 3));
        quest->kindNumber = number;
        CQuest* filed = manager.AdoptQuest(std::move(quest));
        manager.ActivateQuest(*filed);
        return *filed;
    };
    CQuest& quiet = make(2);
    quiet.SetFailed(true);
    // Locked on purpose, so that the update has something to give back when it acknowledges the
    // failure.
    manager.allowed = false;
    mission.log.clear();
    quiet.Update(16);
    EXPECT_TRUE(quiet.IsFailureHandled()) << "acknowledged at once";
    EXPECT_TRUE(manager.allowed);
    EXPECT_FALSE(mission.Logged("fade out 1000"));

    CQuest& loud = make(1);
    loud.objects = {70};
    world.objects[70] = {};
    loud.SetFailed(true);
    // An update of 0 ms takes up the failure without using any of the waiting time, so the sums
    // below start from zero.
    loud.Update(0);
    mission.log.clear();
    // The limits in total time: nothing at 1999, the fade at 2000, the object destroyed at 3000,
    // still no respawn at 4000, and the respawn at 4001.
    loud.Update(1999);
    EXPECT_TRUE(mission.log.empty()) << "nothing below 2000 ms";
    loud.Update(1);
    EXPECT_EQ(mission.log, std::vector<std::string>{"fade out 1000"});
    loud.Update(999);
    EXPECT_FALSE(mission.Logged("destroy 70"));
    loud.Update(1);
    EXPECT_TRUE(mission.Logged("destroy 70"));
    loud.Update(1000);
    EXPECT_FALSE(mission.Logged("respawn"));
    loud.Update(1);
    EXPECT_TRUE(mission.Logged("respawn"));
    EXPECT_TRUE(mission.Logged("fade in 3000"));
    EXPECT_TRUE(mission.Logged("traffic 0 1"));
    EXPECT_TRUE(loud.IsFailureHandled());
}

// Two side missions only reload; others fast-forward to the landing on the
// car, and a chain without it restarts from its head instead of completing
// every step (which would finish and pay the given-up quest).
TEST_F(MissionFlow, AbandonReloadsFastForwardsOrRestarts) {
    CQuest& side = Add("SideMission002DamageElectricity", 1);
    // The field is set directly, so neither the timer nor the counters are started. Only the state
    // that the command has to undo is needed.
    side.running = true;
    // Command 2 gives the quest up. It is only noted here and carried out by the next update.
    side.SetPendingCommand(2, 0);
    side.Update(16);
    EXPECT_TRUE(side.IsLoaded());
    EXPECT_FALSE(side.running);
    EXPECT_FALSE(side.IsInProgress());

    CQuest& main =
        Running("MainMission001", 0,
                {MakeObjective("Intro", 1), MakeObjective("Drive", 2),
                 MakeObjective("MainMission001_LandOnCarA", 1), MakeObjective("Fight", 1)});
    main.SetPendingCommand(2, 0);
    main.Update(16);
    // The steps before the landing are filled to their full counts, 1 and 2, and the landing
    // itself stays at 0, so play goes on from there.
    EXPECT_EQ(main.Objectives()[0]->GetCount(), 1);
    EXPECT_EQ(main.Objectives()[1]->GetCount(), 2);
    EXPECT_EQ(main.Objectives()[2]->GetCount(), 0);
    EXPECT_TRUE(main.IsInProgress());
    EXPECT_TRUE(main.running);

    manager.Shutdown();
    // The shutdown dropped the earlier quest of the same name. The lists are stored anew so that
    // the new one can be unlocked.
    manager.StoreMissionLists({{"mm", {1}}});
    CQuest& other = Running("MainMission001", 0, {MakeObjective("A", 1), MakeObjective("B", 1)});
    // The number of requests so far; giving up must not add a report to it.
    const size_t reports = script->Requests().size();
    other.SetPendingCommand(2, 0);
    other.Update(16);
    EXPECT_FALSE(other.IsFinished()) << "giving up pays nothing";
    EXPECT_EQ(other.Objectives()[0]->GetCount(), 0);
    EXPECT_TRUE(other.IsInProgress());
    EXPECT_EQ(script->Requests().size(), reports);
}

// Skip completes the remaining steps and pays, as the paid feature it is.
TEST_F(MissionFlow, SkipCompletesTheRemainingStepsAndReports) {
    CQuest& quest = Running("SideMission003", 1,
                            {MakeObjective("A", 1), MakeObjective("B", 3), MakeObjective("C", 1)});
    // The first step is already done, so the skip has to fill only the other two, the second one
    // up to its 3.
    quest.Objectives()[0]->AddProgress(1);
    quest.SetFailed(true);
    quest.Update(3000);
    quest.Update(16);
    ASSERT_TRUE(mission.skip);
    mission.skip();
    EXPECT_TRUE(quest.IsFinished());
    // The counts are really filled, not just the finished flag set.
    EXPECT_EQ(quest.Objectives()[1]->GetCount(), 3);
    EXPECT_EQ(script->Requests().back().params["finish"].asInt(), 1);
    EXPECT_TRUE(quest.HasPendingReply());
}

TEST_F(MissionFlow, AFinishReplysKeysBecomeItemsCountersAndFlags) {
    std::vector<RewardEntry> granted;
    RewardHooks().currentSuit = [] { return 6; };
    // The hook sees the item list just before it is granted and hands it back unchanged, which
    // makes it a good place to copy it.
    RewardHooks().applyDailyDropBonus = [&granted](const RewardList& list) {
        granted = list;
        return list;
    };
    CQuest& quest = Add("SideMission003", 1);
    quest.SetFinished(true);
    // Keys that are numbers become items with that id. "rewardsp" becomes item 81, placed last
    // with its 300. The other keys set counters and flags and add no item, so the list has two
    // entries.
    quest.StoreReward({{"rewardsp", 300},
                       {"1042", 2},
                       {"chapter", 3},
                       {"xp0", 5},
                       {"mainMissionFinishedNum", 4},
                       {"sideMissionFinishedNum", 2},
                       {"otherMissionFinishedNum", 1},
                       {"disAbout", 0}},
                      {}, 0);
    // Old entries, so that their removal by a reply without the key can be seen.
    manager.finishedSideMissions = {3, 4};
    quest.Update(1500);
    ASSERT_EQ(granted.size(), 2u);
    EXPECT_EQ(granted[0].id, 1042);
    EXPECT_EQ(granted[0].count, 2);
    EXPECT_EQ(granted[1].id, 81);
    EXPECT_EQ(granted[1].count, 300);
    EXPECT_EQ(manager.mainFinished, 4);
    EXPECT_EQ(manager.sideFinished, 2);
    // The total is the sum of the three counts in the reply, 4 + 2 + 1.
    EXPECT_EQ(manager.missionsFinished, 7);
    EXPECT_EQ(manager.chapter, 3);
    EXPECT_TRUE(manager.finishedSideMissions.empty()) << "no \"finishSm\": none";
    EXPECT_FALSE(CQuestManager::missionsDisabled);

    // The first payout is over, so the quest is marked finished again before a second reply is
    // stored for it.
    quest.SetFinished(true);
    quest.StoreReward({{"disAbout", 1}}, {}, 0);
    quest.Update(1500);
    EXPECT_TRUE(CQuestManager::missionsDisabled);
    // The flag is static and would stay set for the tests that follow.
    CQuestManager::missionsDisabled = false;
}

TEST_F(MissionFlow, TheRatePromptAsksUntilRated) {
    world.texts["UI/UI_RateGame"] = "Rate us?";
    world.texts["UI/UI_Button_YES"] = "Yes";
    world.texts["UI/UI_Button_NO"] = "No";
    world.texts["UI/UI_Button_LATER"] = "Later";
    // With no review on offer nothing is recorded as rated, so the second call has to ask again.
    ShowRateGamePrompt();
    ShowRateGamePrompt();
    EXPECT_EQ(mission.Count("confirm Rate us? Yes/No/Later"), 2u) << "the answer is not kept";
    EXPECT_FALSE(mission.rated);
    // Once a review can be requested the game counts as rated, and the prompt stays silent from
    // then on.
    mission.reviewOffered = true;
    ShowRateGamePrompt();
    EXPECT_TRUE(mission.rated);
    mission.log.clear();
    ShowRateGamePrompt();
    EXPECT_TRUE(mission.log.empty());
}

TEST_F(MissionFlow, TheFinishEffectsColourIsHueSaturationValue) {
    struct Case {
        int32_t r, g, a;
        const char* line;
    };
    // The settings named R, G and A hold hue, saturation and value, each scaled by 255. Hue 85 is
    // a third of the circle, which is green, and saturation 0 gives white at full value. A hue of
    // 426 wraps to 170, two thirds, which is blue; its value of 128 gives 128 / 255 = 0.502.
    const Case cases[] = {{0, 0, 255, "finish-effect 1.000 1.000 1.000 1"},
                          {85, 255, 255, "finish-effect 0.000 1.000 0.000 1"},
                          {0, 255, 255, "finish-effect 1.000 0.000 0.000 1"},
                          {256 + 170, 255, 128, "finish-effect 0.000 0.000 0.502 1"}};
    for (const Case& c : cases) {
        auto config = std::make_unique<CParamGroupSet>();
        CParamBlock& colour = config->GetOrCreateGroup("MissionFinishEffectColor");
        colour.SetInt(FixedString128("R"), c.r);
        colour.SetInt(FixedString128("G"), c.g);
        colour.SetInt(FixedString128("A"), c.a);
        // The group is filled before the table is handed over, as the settings own it afterwards.
        settings.AdoptTable("QuestConfig", std::move(config));
        mission.log.clear();
        PlayMissionFinishEffect();
        EXPECT_EQ(mission.log, std::vector<std::string>{c.line}) << c.r;
    }
}

namespace {

// The save's key section as the item manager sees it, and a store whose
// product of the demo's store item has that item's decimal id as server
// index.
struct KeyShop final : IItemStore, IItemStock {
    // Holds a reference and not a copy, so the items read and write the same key section the
    // mission request books into. The section has to outlive the shop.
    explicit KeyShop(Json::Value& section) : key(section) {}
    bool HasProduct(const std::string& name) override { return name == "Sense_Amplifier"; }
    std::string GetServerIndex(const std::string& name) override {
        return HasProduct(name) ? "4" : "";
    }
    // The name is ignored: the shop has a single product and so a single count.
    int32_t GetOwnedCount(const std::string&) override { return owned; }
    void SetOwnedCount(const std::string&, int32_t count) override { owned = count; }
    // The way back from server index to product. Any index but "4" is refused, so the shard with
    // id 10 is not taken for a store item.
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        if (index != "4") {
            return false;
        }
        name = "Sense_Amplifier";
        storageKind = 1;
        return true;
    }
    void SetNamedGoods(const Json::Value&) override {}
    void SetGameObjects(const Json::Value&) override {}
    // Returns a copy; changes reach the section only through ReplaceKeyMap.
    Json::Value GetKeyMap() override { return key; }
    void ReplaceKeyMap(const Json::Value& document) override { key = document; }
    Json::Value& key;
    int32_t owned = 0;
};

// Two items that take different ways: number 4 is also a product of the store, while number 10 is
// a collectable that the shard hooks count.
constexpr const char kFlowCatalogue[] =
    "<Items>"
    "<Item name=\"Sense_Amplifier\"><category name=\"OffLine\"/><id name=\"4\"/>"
    "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
    "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "</Items>";

}  // namespace

// The protocol itself (not a double keeping books of its own) books the
// main mission's coins, shard and store item into the key section; the
// payout counts none of them again, not when the reply comes twice and not
// after a restart from that section, where the same completion is refused.
TEST_F(MissionFlow, AMissionsCoinsShardAndStoreItemAreCreditedOnce) {
    auto real = std::make_unique<CMission>();
    CMission* protocol = real.get();
    manager.SetMissionRequest(std::move(real));
    // Two chapters are enough: ch0 holds the mission that is played, ch1 the one it leads to. Any
    // other name answers false, ch2 included, although ch1 names it as its successor.
    protocol->SetFileReader([](const std::string& name, std::string& bytes) {
        if (name == "ch0.json") {
            bytes = R"({"nc":"ch1","mm":{"rwsp":500,"itm":{"4":2,"10":1}},"sm":[],"prm":[],"rm":[]})";
        } else if (name == "ch1.json") {
            bytes = R"({"nc":"ch2","mm":{"rwsp":0},"sm":[{"smid":3,"ia":1,"rqx":0,"rqm":[0],
                "replk":0,"repdlk":0,"cc":0,"rwx":0,"rwsp":0,"itm":{}}],"prm":[],"rm":[]})";
        } else {
            return false;
        }
        return true;
    });
    // The reader has to be set first, since the files are fetched through it.
    protocol->LoadMissionFiles();
    protocol->SetKeyStore({[this] { return key; }, [this](const Json::Value& v) { key = v; }});
    // Coins owned before the mission, so that the payout must add to them: 100 + 500 is 600.
    key["_inventory"]["coins"] = 100;
    int32_t shard = 0;
    // Each call builds a new item manager and shop over the same key section, which is what a
    // restart of the game leaves. The body runs while both are attached.
    auto run = [&](auto&& body) {
        CItemManager items;
        // The size leaves out the string's closing zero, which is not part of the XML.
        items.LoadItemXml(kFlowCatalogue, sizeof kFlowCatalogue - 1);
        KeyShop shop(key);
        items.SetStore(&shop);
        items.SetStock(&shop);
        RewardHooks().addShards = [&shard](const std::string&, int32_t n) {
            shard += n;
            return true;
        };
        RewardHooks().setShardCounts = [&shard](const Json::Value& goods) {
            shard = goods.get("10", 0).asInt();
        };
        body(shop);
        // The shop is declared after the item manager and so destroyed before it; it is detached
        // here so that the manager is not left with pointers to it.
        items.SetStore(nullptr);
        items.SetStock(nullptr);
    };
    run([&](KeyShop& shop) {
        CQuest& quest = Running("MainMission001", 0);
        quest.Objectives()[0]->AddProgress(1);
        // One update covers the whole delay of 1500 ms, so the payout has run before the amounts
        // are read.
        quest.Update(1500);
        EXPECT_EQ(key["_inventory"]["coins"].asInt(), 600);
        EXPECT_EQ(key["_go"]["4"].asInt(), 2);
        EXPECT_EQ(key["_go"]["10"].asInt(), 1);
        EXPECT_EQ(key["_ca"].asString(), "ch1");
        EXPECT_EQ(shard, 1);
        EXPECT_EQ(shop.owned, 2) << "the store reads its item where the request booked it";

        // The same reply delivered again pays nothing more.
        quest.SetFinished(true);
        // The quest's own reward is stored once more, as if the server had repeated its reply. The
        // amounts below must stay as they are.
        quest.StoreReward(quest.RewardMap(), {}, 0);
        quest.Update(1500);
        EXPECT_EQ(key["_inventory"]["coins"].asInt(), 600);
        EXPECT_EQ(key["_go"]["4"].asInt(), 2);
        EXPECT_EQ(key["_go"]["10"].asInt(), 1);
        EXPECT_EQ(shard, 1);
    });
    // A restart from the section: the completion reported again is the
    // chapter before the stored one, and the protocol books nothing.
    manager.Shutdown();
    // The count in memory is lost with the restart; the one in the key section is not.
    shard = 0;
    run([&](KeyShop& shop) {
        // The list is stored by hand, because the section already stands at ch1 and would not
        // offer the ch0 mission again.
        manager.StoreMissionLists({{"mm", {1}}});
        // The first finish set this flag, and it is one of the gates that refuse an unlock.
        manager.finishWait = false;
        CQuest& quest = Running("MainMission001", 0);
        quest.Objectives()[0]->AddProgress(1);
        quest.Update(1500);
        EXPECT_EQ(key["_inventory"]["coins"].asInt(), 600);
        EXPECT_EQ(key["_go"]["4"].asInt(), 2);
        EXPECT_EQ(key["_go"]["10"].asInt(), 1);
        EXPECT_EQ(key["_ca"].asString(), "ch1");
        (void)shop;
    });
}

// A quest its objectives finished is not finished again by a graph's
// pending "complete" command: the mission is reported (and paid) once.
TEST_F(MissionFlow, ACompleteCommandAfterTheObjectivesFinishedReportsNothingMore) {
    // Counts only the requests that report a result, as the sync and others are recorded in the
    // same list.
    const auto results = [this] {
        return std::count_if(
            script->Requests().begin(), script->Requests().end(),
            [](const ScriptedMission::RecordedRequest& r) { return r.kind == "result"; });
    };
    auto random = [this]() -> CQuest& {
        auto quest = std::make_unique<RandomQuest>();
        quest->Setup(MakeQuestRecord("Random7", 3, {MakeObjective("Random7_A", 1)}));
        quest->kindNumber = 1;
        CQuest* filed = manager.AdoptQuest(std::move(quest));
        manager.ActivateQuest(*filed);
        // SetRunning is called directly, as a random quest made here goes through neither
        // TryUnlock nor Start.
        filed->SetRunning(true);
        return *filed;
    };
    for (const int32_t kind : {1, 3}) {
        SCOPED_TRACE(kind);
        // The requests of the earlier round are still on record, so the comparison is made against
        // the count before this one.
        const auto before = results();
        CQuest& quest = kind == 3 ? random() : Running("SideMission003", kind);
        quest.Objectives()[0]->AddProgress(1);
        quest.Update(16);
        ASSERT_TRUE(quest.IsFinished());
        EXPECT_EQ(results(), before + 1);
        // Command 3 completes the quest. It is given after the finish, so the following frames
        // have to drop it without another report.
        quest.SetPendingCommand(3, 0);
        // Three frames are only 48 ms, so the first report's reply is still waiting while they
        // run.
        Frames(quest, 3, 16);
        EXPECT_EQ(results(), before + 1) << "the finished quest is reported once";
    }
}

// Failure texts are data: one asking for arguments is shown as it is, and a
// quest whose graphs cleared the failure-text flag shows none.
TEST_F(MissionFlow, AFailureTextIsFormattedWithoutArgumentsAndOnlyWhenFlagged) {
    // The text holds conversions that would read or write through arguments nobody passes; %n
    // would even store a number. It has to come out character for character, with the doubled
    // percent sign kept.
    world.texts["QUEST_SideMission003/fail"] = "Lost %s at %n 100%%";
    CQuest& quest = Running("SideMission003", 1);
    quest.SetFailed(true);
    quest.Update(16);
    ASSERT_EQ(world.lines.size(), 1u);
    EXPECT_EQ(world.lines[0].text, "Lost %s at %n 100%%");
    EXPECT_EQ(world.lines[0].ms, 2500);

    manager.Shutdown();
    // Only the side mission is offered again, which is enough for the second quest.
    manager.StoreMissionLists({{"sm", {3}}});
    world.lines.clear();
    CQuest& quiet = Running("SideMission003", 1);
    // The flag is cleared before the failure, since the text is chosen when the failure is taken
    // up.
    quiet.SetFailureText(false);
    quiet.SetFailed(true);
    quiet.Update(16);
    EXPECT_TRUE(world.lines.empty());
}

// Carried objects and the collections' own stay; an enemy loses its marker
// and is stopped before it goes; an id whose object is gone goes to the
// cut-scene manager.
TEST_F(MissionFlow, ClearingSpawnedObjectsKeepsCarriedAndCollectedOnes) {
    CQuest& quest = Add("SideMission003", 1);
    for (int32_t id : {1, 2, 3, 4, 5}) {
        // Object 4 is on the quest's list but not in the world, as if it had been destroyed in the
        // meantime.
        if (id != 4) {
            world.objects[id] = {};
        }
        quest.objects.push_back(id);
    }
    // Objects 1 and 5 have the two types that count as carried, 2 belongs to a collection and 3 is
    // an enemy.
    mission.types[1] = 140022;
    mission.types[5] = 140019;
    mission.collected.insert(2);
    mission.enemies.insert(3);
    quest.ClearSpawnedObjects();
    // The kept ids stay in their old order. Both 3 and 4 leave the list, although only 3 was there
    // to destroy.
    EXPECT_EQ(quest.objects, (std::vector<int32_t>{1, 2, 5}));
    EXPECT_EQ(mission.log, (std::vector<std::string>{"enemy-marker 3", "stop 3", "destroy 3",
                                                     "cutscene-remove 4"}));
}

// A payout hands the reply's "next_xp" to the progress widget as its
// marker, then "rxp" as its progress; a reply without them gives 0.
TEST_F(MissionFlow, APayoutGivesTheProgressWidgetTheNextAndRewardExperience) {
    CQuest& quest = Running("SideMission003", 1);
    quest.SetFinished(true);
    quest.StoreReward({{"next_xp", 300}, {"rxp", 150}, {"chapter", 1}}, {}, 150);
    // The reward is applied directly, without the waiting time of an update.
    quest.ApplyReward();
    const auto marker = std::find(mission.log.begin(), mission.log.end(), "progress-marker 300");
    ASSERT_NE(marker, mission.log.end());
    // The search starts at the marker's place, so a progress line logged before it would not be
    // found and the test would fail.
    EXPECT_NE(std::find(marker, mission.log.end(), "progress 150"), mission.log.end())
        << "the marker comes first";
    mission.log.clear();
    // A second reply without the two keys: the widget still gets both calls, with 0, and does not
    // keep the old values.
    quest.StoreReward({{"chapter", 1}}, {}, 150);
    quest.ApplyReward();
    EXPECT_TRUE(mission.Logged("progress-marker 0"));
    EXPECT_TRUE(mission.Logged("progress 0"));
}

// While one quest runs, every other quest with objects that is not of kind 2
// or 5 and not finished is suspended, whether it is active or only unlocked:
// it leaves the active quests, is no longer loaded or in progress, and its
// objects leave the world (the carried ones kept, but for the two side
// missions that carry theirs off), so that its next unlock can load the same
// ids again. A random quest with objects unloads them whatever its state,
// a finished one too. What is put aside holds nothing afterwards, so a
// second frame destroys nothing more.
TEST_F(MissionFlow, WhileAQuestRunsTheOtherQuestsAreSuspendedWithTheirObjects) {
    // This quest has no objects of its own, since the level answers with none, so each "destroy"
    // line further down belongs to one of the others.
    CQuest& running = Running("SideMission003", 1);
    struct Case {
        const char* name;
        int32_t kind;
        bool random;
        bool active;
        bool finished;
        bool suspended;  // put aside: no longer loaded
        std::vector<std::string> destroyed;
    };
    // The rows take the ids in steps of ten: the first has 11 and 12, the second 21 and 22. The
    // second object of each row is a carried one, which is why most rows destroy only the first;
    // the second row loses both. The finished random quest gives up its object but still counts as
    // loaded.
    const Case cases[] = {
        {"StoryEvent149", 4, false, true, false, true, {"destroy 11"}},
        {"SideMission043GreyMoth001", 1, false, true, false, true, {"destroy 21", "destroy 22"}},
        {"StoryEvent150", 2, false, true, false, false, {}},
        {"SideMission005", 1, false, true, true, false, {}},
        // Unlocked, its giver not yet met: loaded, not active.
        {"MainMission002", 0, false, false, false, true, {"destroy 51"}},
        // An offered street mission, and one finished that kept objects.
        {"RandomQuest1_DefeatEnemy", 3, true, true, false, true, {"destroy 61"}},
        {"RandomQuest10_SpotThief", 3, true, true, true, false, {"destroy 71"}},
    };
    int32_t base = 10;
    for (const Case& c : cases) {
        CQuest* quest = nullptr;
        if (c.random) {
            // The game's own random quest class is needed here, not the small double above,
            // because the unloading of its objects is under test.
            auto random = std::make_unique<CRandomQuest>();
            random->Setup(MakeQuestRecord(c.name, c.kind, {MakeObjective("Step", 1)}));
            quest = manager.AdoptQuest(std::move(random));
        } else {
            quest = &Add(c.name, c.kind);
        }
        // Setup must keep the kind, as the rule that spares kinds 2 and 5 depends on it.
        ASSERT_EQ(quest->GetKind(), c.kind) << c.name;
        if (c.active) {
            manager.ActivateQuest(*quest);
        }
        quest->SetInProgress(c.active && !c.finished);
        quest->SetFinished(c.finished);
        quest->SetLoaded(true);
        for (int32_t id : {base + 1, base + 2}) {
            world.objects[id] = {};
            quest->objects.push_back(id);
        }
        mission.types[base + 2] = 140022;  // carried
        // Both objects carry a named effect; the third id no longer lives.
        quest->effectObjects = {base + 1, base + 2, base + 3};
        base += 10;
    }
    manager.Update(33);
    // A copy, so that its length marks where the second frame's lines begin.
    const std::vector<std::string> firstFrame = mission.log;
    base = 10;
    for (const Case& c : cases) {
        CQuest& quest = *manager.FindQuest(FixedString(c.name));
        // A suspended quest and any random quest with objects lose their objects; only the
        // suspended one also stops being loaded.
        const bool unloaded = c.suspended || c.random;
        // The quest must be missing from the active ones if it was unloaded, or if it was never
        // active in the first place.
        EXPECT_EQ(manager.FindActiveQuest(FixedString(c.name)) == nullptr, unloaded || !c.active)
            << c.name;
        EXPECT_EQ(quest.IsLoaded(), !c.suspended) << c.name;
        EXPECT_EQ(quest.IsInProgress(), c.active && !unloaded && !c.finished) << c.name;
        for (int32_t id : {base + 1, base + 2}) {
            const std::string line = "destroy " + std::to_string(id);
            const bool expected =
                std::find(c.destroyed.begin(), c.destroyed.end(), line) != c.destroyed.end();
            EXPECT_EQ(mission.Count(line), expected ? 1u : 0u) << c.name << " " << id;
            // The effects come off every object of a suspended quest, the
            // one it keeps too, before any of them leaves the world.
            const std::string hidden = "hide-effect " + std::to_string(id);
            EXPECT_EQ(mission.Count(hidden), unloaded ? 1u : 0u) << c.name << " " << id;
            if (unloaded) {
                // Gives the place of the first matching line. A missing line gives the log's
                // length, so a hide that never happened fails the comparison too.
                const auto at = [&](const std::string& l) {
                    return std::find(mission.log.begin(), mission.log.end(), l) -
                           mission.log.begin();
                };
                // The first object is destroyed in every unloaded row, so its line is a fixed
                // point that both hides have to precede.
                EXPECT_LT(at(hidden), at("destroy " + std::to_string(base + 1))) << c.name;
            }
        }
        EXPECT_EQ(mission.Count("hide-effect " + std::to_string(base + 3)), 0u) << c.name;
        base += 10;
    }
    EXPECT_EQ(manager.FindQuest(FixedString("StoryEvent149"))->objects,
              std::vector<int32_t>{12})
        << "a carried object stays with its quest";
    EXPECT_TRUE(manager.FindQuest(FixedString("SideMission043GreyMoth001"))->objects.empty());
    // Kind 2 is spared, so both of its objects are still there.
    EXPECT_EQ(manager.FindQuest(FixedString("StoryEvent150"))->objects.size(), 2u);
    EXPECT_TRUE(running.running);
    EXPECT_EQ(manager.FindActiveQuest(FixedString("SideMission003")), &running);
    // The next frame finds nothing left to take out.
    manager.Update(33);
    size_t destroyedAgain = 0;
    // Starts behind the first frame's lines, so only what the second frame added is counted.
    for (size_t i = firstFrame.size(); i < mission.log.size(); ++i) {
        destroyedAgain += mission.log[i].rfind("destroy ", 0) == 0 ||
                          mission.log[i].rfind("hide-effect ", 0) == 0;
    }
    EXPECT_EQ(destroyedAgain, 0u);
}

// Taking objects back leaves a running, a finished and a failed running
// quest alone; a quest in progress that is not running is taken back to
// loaded, and its markers and objects are hidden.
TEST_F(MissionFlow, TakingObjectsBackSparesRunningAndEndedQuests) {
    struct Case {
        const char* what;
        bool inProgress, running, finished, failed;
        bool takenBack;
    };
    // Only the last row is taken back: it is in progress, but neither running nor ended.
    const Case cases[] = {
        {"running", true, true, false, false, false},
        {"finished", false, false, true, false, false},
        {"failed and running", false, true, false, true, false},
        {"waiting for the player", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        // The same name is used in each row, so the quest of the row before has to go first.
        manager.Shutdown();
        CQuest& quest = Add("SideMission003", 4);
        manager.ActivateQuest(quest);
        quest.SetInProgress(c.inProgress);
        // Set directly, so that the row's state is exactly what the table says and no timer or
        // counter is started.
        quest.running = c.running;
        quest.SetFinished(c.finished);
        quest.SetFailed(c.failed);
        quest.SetMarkersVisible(true);
        quest.RefreshObjects(false);
        EXPECT_EQ(quest.IsInProgress(), c.inProgress && !c.takenBack) << c.what;
        // In this test nothing else marks the quest as loaded, so the flag shows that it was taken
        // back.
        EXPECT_EQ(quest.IsLoaded(), c.takenBack) << c.what;
        EXPECT_EQ(manager.ActiveQuests().count(FixedString("SideMission003")) == 0, c.takenBack)
            << c.what;
        // Shown before the call, the markers are hidden only for the quest that is taken back.
        EXPECT_EQ(quest.MarkersVisible(), c.takenBack ? 0 : 1) << c.what;
    }
}

// A quest that is not random unlocks in its own update once the server
// offers it: its level file loads once and it waits, loaded but not in
// progress, until its giver starts it (action 634) through the flow; the
// giver's unlock condition (429) is the same unlock. A quest nobody offers
// loads nothing.
TEST_F(MissionFlow, AnOfferedQuestUnlocksInItsUpdateAndItsGiverStartsIt) {
    // The level brings in the giver itself: this is the id that the quest object further down
    // takes.
    mission.level = {312001};
    CQuest& quest = Add("MainMission001", 0, {MakeObjective("Talk", 1)});
    // Not on the script's lists, so its update must neither load it nor log a level.
    CQuest& unoffered = Add("SideMission009", 1);
    quest.Update(33);
    unoffered.Update(33);
    EXPECT_TRUE(quest.IsLoaded());
    EXPECT_FALSE(quest.IsInProgress()) << "unlocking starts nothing";
    EXPECT_EQ(manager.FindActiveQuest(FixedString("MainMission001")), nullptr);
    EXPECT_EQ(quest.objects, std::vector<int32_t>{312001});
    EXPECT_FALSE(unoffered.IsLoaded());
    EXPECT_FALSE(mission.Logged("level SideMission009"));

    CQuestObject giver(65007);
    giver.id = 312001;
    QuestObjectValues values;
    // The giver finds its quest by this name; the second name is the step it belongs to.
    values.questName = "MainMission001";
    values.secondName = "Talk";
    values.values = {0, 1, 1};
    giver.ApplyQuestObjectRecord(values);
    CGraphState state(nullptr);
    // The quest is already loaded, and the condition answers 1 again without loading the level a
    // second time.
    EXPECT_EQ(giver.EvaluateCondition(state, 429, {}), 1);
    EXPECT_FALSE(quest.IsInProgress());
    quest.Update(33);
    EXPECT_EQ(mission.Count("level MainMission001"), 1u) << "a loaded quest loads once";

    giver.ExecuteAction(nullptr, 634, 0, 0, 0, "");
    EXPECT_TRUE(quest.IsInProgress());
    EXPECT_EQ(manager.FindActiveQuest(FixedString("MainMission001")), &quest);
    EXPECT_EQ(giver.EvaluateCondition(state, 436, {}), 1);
    // Another action sent to the same giver once its quest is under way; the list of started
    // quests must not grow.
    giver.ExecuteAction(nullptr, 652, 0, 0, 0, "");
    EXPECT_EQ(manager.startedStoryQuests.size(), 1u) << "a quest in progress starts once";
}

// The first update starts the level once: a saved start point places the
// hero, the saved place of the pool is marked used (a place the pool does
// not know changes nothing), the banner shows chapters 1 to 8 (0 beyond),
// and the chapter element shows once a chapter is under way.
TEST_F(MissionFlow, TheFirstUpdateStartsTheLevelFromTheSavedStartPointOnce) {
    struct Case {
        int32_t chapter, startPoint, place;
        const char* banner;
        bool element, placed;
    };
    // The start point -1 means none is saved, so the hero is not placed. Place 7 is in the pool
    // below, while 0 and 99 are not. Chapter 9 is past the last banner and falls back to banner 0,
    // but still shows the chapter element.
    const Case cases[] = {
        {0, -1, 0, "banner 0", false, false},
        {1, 312021, 7, "banner 1", true, true},
        {8, 312021, 99, "banner 8", true, true},
        {9, -1, 7, "banner 0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        FakeMissionWorld fresh;
        // A new manager for each row, because the level start happens once in a manager's life.
        CQuestManager level;
        level.SetWorld(&world);
        level.SetMissionWorld(&fresh);
        level.chapter = c.chapter;
        level.savedStartPoint = c.startPoint;
        level.lastRandomPlace = c.place;
        // Place 7 starts at 3 and place 8 at 2, so that the mark for a used place, 0, differs from
        // both.
        level.RandomQuests().placeUse = {{7, 3}, {8, 2}};
        level.Update(33);
        // The second update must add nothing, which is why the counts below are compared with 1.
        level.Update(33);
        EXPECT_EQ(fresh.Count(c.banner), 1u);
        EXPECT_EQ(fresh.Count("chapter-element"), c.element ? 1u : 0u);
        EXPECT_EQ(fresh.Count("start-point 312021"), c.placed ? 1u : 0u);
        EXPECT_EQ(level.RandomQuests().placeUse.at(7), c.place == 7 ? 0 : 3);
        EXPECT_EQ(level.RandomQuests().placeUse.at(8), 2) << "no other place ages";
        // Looking for the unknown place must not add it to the pool.
        EXPECT_EQ(level.RandomQuests().placeUse.count(99), 0u);
    }
}
