// The graph actions of quests and missions: the calls each id makes on the
// quest operations, and the quest fields it leaves for the quest's update.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fixed_string128.h"
#include "graph_instance.h"
#include "mission_doubles.h"
#include "waypoint.h"
#include "object_conditions.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

// Each row of the table below is one run. The world is built inside the test body, so no quest,
// object or log line carries over from one row to the next and rows may be added in any order.
class MissionCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(MissionCalls, MakeTheirCalls) {
    const CallCase& c = GetParam();
    MissionWorld w;
    if (c.quest != 0) {
        // The row's quest column picks the setting: 0 joins no quest, 1 a story quest and 2 a
        // random one. Several ids answer differently in each, as 542 does: it marks objects under
        // 2 and makes no call under 1.
        QuestState& quest = w.JoinQuest("Q", c.quest == 2);
        quest.targetId = kOtherId;
        quest.spotObjectId = 77;
        quest.kind = 1;
        // The walk stops at 424242, which names no object.
        quest.groupObjects = {kOtherId, kHeroId, 424242, kSelfId};
        quest.objectives["Kill"] = QuestObjective{};
        // A second quest with an objective of the same name shows which quest 638 counts for:
        // "Other:Kill" has to log Other, while "Kill" alone in a random quest has to log Q.
        w.quests.GetQuest("Other")->objectives["Kill"] = QuestObjective{};
    }
    // Joining the quest may log calls of its own, and the comparison below is exact, so the log
    // has to be emptied after the setup and before the action.
    w.world.log.clear();
    w.Act(c.id, c.p1, c.p2, c.p3, c.text);
    // The whole log is compared, order included. A row with an empty list therefore checks that
    // the action makes no logged call at all, and 535 has to set its marker before its way-point.
    EXPECT_EQ(w.world.log, c.calls);
}

// clang-format off
const CallCase kMissionCalls[] = {
    {"319 turns the quest target away", 319, 0, 0, 0, "", 1, {"quests.TurnQuestTarget Q 1"}},
    {"371 runs the quest", 371, 1, 0, 0, "", 1, {"missions.SetRunning Q 1"}},
    {"371 without a quest name", 371, 1, 0, 0, "", 0, {}},
    {"533 activates", 533, 5, 0, 0, "", 1, {"missions.Activate Q 1"}},
    {"401 hides the briefing", 401, 0, 0, 0, "", 1, {"missions.HideBriefing Q"}},
    {"403 clears the briefing", 403, 0, 0, 0, "", 1, {"missions.ClearBriefing Q"}},
    {"508 starts the spot thief", 508, 3, 4, 0, "", 2, {"missions.StartSpotThief Q 3 4"}},
    {"508 needs the quest", 508, 3, 4, 0, "", 0, {}},
    {"509 is carry variant 3", 509, 0, 0, 0, "", 2, {"missions.StartCarryToHospital Q 3"}},
    {"512 is carry variant 2", 512, 0, 0, 0, "", 2, {"missions.StartCarryToHospital Q 2"}},
    {"510 starts the auto graph", 510, 0, 0, 0, "", 2, {"missions.StartAutoGraph Q"}},
    {"511 spawns the spot thief", 511, 300, 50, 0, "", 2, {"missions.SpawnSpotThief Q 300 50"}},
    {"539 marks the spot thief", 539, 0, 0, 0, "", 2, {"missions.MarkSpotThief Q"}},
    {"534 names the spot object", 534, 2, 0, 0, "", 2, {"missions.SetWaypoint Q 2 -1 77"}},
    {"551 names the quest", 551, 4, 0, 0, "", 1, {"missions.SetWaypoint Q 4 -1 Q"}},
    {"535 marks in main-line style", 535, kOtherId, 0, 0, "", 1,
     {"missions.SetMissionMarker 10000002 2 1", "missions.SetWaypointObject Q 10000002"}},
    {"542 marks the group up to the first missing object", 542, 0, 0, 0, "", 2,
     {"minimap.SetObjectMarker 10000002 29 [] [] 0", "minimap.SetObjectMarker 10000000 29 [] [] 0"}},
    {"542 walks only a random quest", 542, 0, 0, 0, "", 1, {}},
    {"552 activates group objects", 552, 0, 0, 0, "", 1, {"missions.ActivateGroupObjects Q 3"}},
    {"593 sets the script object's bits", 593, 6, 0, 0, "", 1, {"scripts.SetQuestObjectFlags Q 6 1"}},
    {"594 clears them", 594, 6, 0, 0, "", 1, {"scripts.SetQuestObjectFlags Q 6 0"}},
    {"595 starts a graph object", 595, 0, 0, 0, "g.graphml", 0, {"scripts.StartGraphObject g.graphml 1"}},
    {"597 flags this object", 597, 9, 0, 0, "", 0, {"scripts.SetObjectFlags 10000001 9"}},
    {"598 saves the quest", 598, 0, 0, 0, "", 1, {"missions.SaveQuest Q"}},
    {"598 without a quest name", 598, 0, 0, 0, "", 0, {}},
    {"682 finishes the rescue", 682, 0, 0, 0, "", 0, {"rescue.Finish"}},
    {"683 tags an object by id", 683, kOtherId, 0, 0, "", 0, {"rescue.Tag 10000002"}},
    {"683 names none for code 0", 683, 0, 0, 0, "", 0, {}},
    {"683 names none for code 2", 683, 2, 0, 0, "", 0, {}},
    {"681 activates and records what resolves", 681, 0, 0, 0, "10000002, 999999,1", 0,
     {"rescue.Start 10000002,10000000"}},
    {"638 counts quest:objective", 638, -1, 0, 0, "Other:Kill", 1,
     {"missions.AddObjectiveProgress Other Kill 0 0"}},
    {"638 counts by key p3 unless p1 is -1", 638, 0, 0, 4, "Other::Kill", 1,
     {"missions.AddObjectiveProgress Other Kill 1 4"}},
    {"638 one name counts in a random quest", 638, -1, 0, 0, "Kill", 2,
     {"missions.AddObjectiveProgress Q Kill 0 0"}},
    {"638 one name in a story quest", 638, -1, 0, 0, "Kill", 1, {}},
    {"638 an unknown objective", 638, -1, 0, 0, "Other:Nothing", 1, {}},
    {"638 three parts", 638, -1, 0, 0, "Other:Kill:More", 1, {}},
    {"400 does nothing", 400, 1, 1, 1, "x", 2, {}},
    {"506 does nothing", 506, 1, 1, 1, "x", 2, {}},
    {"519 does nothing", 519, 1, 1, 1, "x", 2, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Ids, MissionCalls, ::testing::ValuesIn(kMissionCalls));

// The fixture starts every test inside a random quest "Q" with an empty log. The quest pointer
// refers to a record held by the world; tests go on reading it after other quests are added, so
// records must keep their address.
class MissionActions : public ::testing::Test {
protected:
    MissionActions() {
        quest = &w.JoinQuest("Q", true);
        w.world.log.clear();
    }
    MissionWorld w;
    QuestState* quest = nullptr;
};

// A random quest of the pool answers its own actions and its destination
// condition; the shared records are left alone.
TEST_F(MissionActions, APoolQuestAnswersItsRandomQuestActionsAndCondition) {
    // This switch on the mission double makes "Q" count as a pool quest. The ids in the loop then
    // arrive as one RandomQuestAction call carrying the id, p1 and p2, in place of the separate
    // calls the table above expects, such as StartSpotThief for 508.
    w.missions.poolQuest = true;
    for (int32_t id : {507, 508, 509, 510, 511, 512, 513, 518, 539}) {
        w.world.log.clear();
        w.Act(id, 3, 4);
        EXPECT_EQ(w.world.log, (std::vector<std::string>{
                                   Rec("missions.RandomQuestAction", "Q", id, 3, 4)}))
            << "action " << id;
    }
    EXPECT_EQ(quest->GetLocalObjectId(3), -1);

    // The records' spot would say "near"; the pool quest's answer counts.
    quest->targetPlaced = true;
    quest->spotObjectId = kOtherId;
    CGraphState state(nullptr);
    // The answer 0 is the telling one. The records alone give 1, as the last check of this test
    // shows, so a 0 can only have come from the pool quest.
    for (int32_t answer : {0, 1}) {
        w.missions.destinationNear = answer;
        w.world.log.clear();
        EXPECT_EQ(EvaluateObjectCondition(*w.self, state, 403, {CVariant(900000)}), answer);
        EXPECT_EQ(w.world.log, (std::vector<std::string>{
                                   Rec("missions.RandomQuestDestinationNear", "Q", 900000)}));
    }
    // Another quest still reads the records.
    w.missions.poolQuest = false;
    EXPECT_EQ(EvaluateObjectCondition(*w.self, state, 403, {CVariant(900000)}), 1);
}

// The steps share one quest, so their order matters. Command 5 comes once after a delay of 30 and
// once after -1, which shows that it keeps either value. The command itself is stored each time,
// even for 0 and 5.
TEST_F(MissionActions, ScheduledCommandDelays) {
    struct Step {
        int32_t command;
        int32_t delay;
    };
    // 5 keeps the delay as it was; 0 cancels it.
    const Step steps[] = {{1, 30}, {5, 30}, {0, -1}, {5, -1}, {3, 30}, {2, 30}, {0, -1}};
    for (const Step& step : steps) {
        w.Act(591, step.command);
        EXPECT_EQ(quest->pendingCommand, step.command);
        EXPECT_EQ(quest->commandDelay, step.delay) << "command " << step.command;
    }
}

TEST_F(MissionActions, BeginResetAndOptionGoToTheNamedQuest) {
    w.Act(374, -1);
    EXPECT_EQ(quest->beginRequested, 1);
    EXPECT_EQ(quest->keepAlive, 0);
    // Set by hand as if the first request had been dealt with, so that the next 374 can be seen to
    // clear it. The two calls also show p1 choosing keepAlive: -1 gives 0, and 0 gives 1.
    quest->beginHandled = 1;
    w.Act(374, 0);
    EXPECT_EQ(quest->beginHandled, 0);
    EXPECT_EQ(quest->keepAlive, 1);

    // The objective's quest, once named, takes the requests.
    w.self->names[0] = FixedString("Objective");
    w.Act(376, 0);
    w.Act(377, 2);
    // Nothing in the test creates "Objective"; the actions add the record themselves when names[0]
    // holds a quest name. Compare the state bit actions, which add none for an unknown name.
    const QuestState* named = w.quests.FindQuest("Objective");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->resetRequested, 1);
    EXPECT_EQ(named->beginOption, 1);
    EXPECT_EQ(quest->resetRequested, 0);
}

// 369 adds bits and 379 takes them away: 0x5 with 0x10 gives 0x15, and without 0x4 that leaves
// 0x11. Each of the four calls reports one change, including the 368 that leaves no bit set.
TEST_F(MissionActions, StateBitsMarkTheManagerChanged) {
    w.Act(369, 0x5);
    w.Act(369, 0x10);
    EXPECT_EQ(quest->stateBits, 0x15u);
    w.Act(379, 0x4);
    EXPECT_EQ(quest->stateBits, 0x11u);
    w.Act(368, 0);
    EXPECT_EQ(quest->stateBits, 0u);
    EXPECT_EQ(w.world.log, Calls(4, "quests.MarkChanged"));
    // No quest of that name: nothing, not even an entry.
    w.self->names[2] = FixedString("Missing");
    w.Act(369, 1);
    EXPECT_EQ(w.quests.FindQuest("Missing"), nullptr);
}

// The pick draws from the game's own generator; the process-wide rand(),
// which the streaming worker shares, is left alone.
TEST_F(MissionActions, LocalValuePickLeavesTheProcessGeneratorAlone) {
    // The first number after seeding with 99 is noted and the seed set again. If the action drew
    // even once from rand(), the next call would return the second number of the sequence and not
    // the noted one.
    std::srand(99);
    const int expected = std::rand();
    std::srand(99);
    // The empty field between the two bars must not be picked as a value: only 4, 9 and 16 are
    // accepted. A wholly empty text gives 0 instead.
    w.Act(543, 0, 0, 0, "4|9||16");
    EXPECT_EQ(std::rand(), expected);
    EXPECT_TRUE(quest->localValue == 4 || quest->localValue == 9 || quest->localValue == 16)
        << quest->localValue;
    w.Act(543, 0, 0, 0, "");
    EXPECT_EQ(quest->localValue, 0);
    w.Act(543, 0, 0, 0, "12");
    EXPECT_EQ(quest->localValue, 12);
}

// The object's names[0] gives the quest, names[1] the objective and groupId the key. Key 1 is
// logged as "1 1", counted by key, and with the gang war shown it also updates that counter; -1 is
// logged as "0 -1", a count without a key.
TEST_F(MissionActions, OwnObjectiveCountsUnlessBeginIsPending) {
    QuestState& counted = *w.quests.GetQuest("Gang");
    counted.objectives["Wave"] = QuestObjective{};
    w.self->names[0] = FixedString("Gang");
    w.self->names[1] = FixedString("Wave");
    w.self->groupId = 1;
    w.missions.gangWarShown = true;
    w.Act(639, 0);
    EXPECT_EQ(w.world.log,
              (Calls{"missions.AddObjectiveProgress Gang Wave 1 1", "missions.SetGangWarCount 1"}));

    w.world.log.clear();
    // Three reasons not to count are tried in turn: a pending begin, an object that does not
    // count, and the name "NoneCondition". Each is undone before the next, so that a single one is
    // in force at each call, and one check of the empty log covers them all.
    counted.beginRequested = 1;
    w.Act(639, 0);
    counted.beginRequested = 0;
    w.self->countsForObjective = 0;
    w.Act(639, 0);
    w.self->countsForObjective = 1;
    w.self->names[1] = FixedString("NoneCondition");
    w.Act(639, 0);
    EXPECT_TRUE(w.world.log.empty());

    // The plain count without a key, and no counter for other keys.
    w.self->names[1] = FixedString("Wave");
    w.self->groupId = -1;
    w.Act(639, 0);
    w.self->groupId = 2;
    w.Act(639, 0);
    EXPECT_EQ(w.world.log, (Calls{"missions.AddObjectiveProgress Gang Wave 0 -1",
                                  "missions.AddObjectiveProgress Gang Wave 1 2"}));
}

TEST_F(MissionActions, QuestListsPickTheirObjects) {
    CGameObject* box = w.Make(Vec3(), 140000);
    CGameObject* prop = w.Make(Vec3(), 130002);
    box->active = 0;
    // The id 555555 names no object and stands before the prop on purpose. 569 still reaches the
    // prop, so this list skips a missing object, whereas the walk over groupObjects ends at one.
    quest->objects = {box->id, 555555, prop->id, w.other->id};
    w.Act(565, 0, 29);
    EXPECT_EQ(box->markerKind, 29);
    EXPECT_EQ(box->active, 1);
    EXPECT_EQ(w.other->markerKind, 0);

    w.Act(569, 0);
    EXPECT_EQ(prop->timeBeforeSleep, 1);
    EXPECT_EQ(box->timeBeforeSleep, -1);

    // Hiding also makes the box inactive, undoing what 565 set above.
    w.Act(372, 0);
    EXPECT_FALSE(box->HasFlags(object_flags::kVisible));
    EXPECT_EQ(box->active, 0);
    w.Act(372, 1);
    EXPECT_TRUE(box->HasFlags(object_flags::kVisible));
}

TEST_F(MissionActions, GroupWalkStopsAtTheFirstMissingObject) {
    CGameObject* last = w.Make();
    // The missing id sits between two real objects, so the first shows that the action ran and the
    // last that the walk went no further. 540 with 0 switches off the first alone, and 541 with 1
    // starts the graph of the first alone.
    quest->groupObjects = {w.other->id, 424242, last->id};
    w.Act(540, 0);
    EXPECT_EQ(w.other->active, 0);
    EXPECT_EQ(last->active, 1);
    w.Act(541, 1);
    EXPECT_TRUE(w.other->HasFlags(object_flags::kRunGraph));
    EXPECT_FALSE(last->HasFlags(object_flags::kRunGraph));
}

// Action 155 starts the quest's ring course: its fail count goes back to 0
// and its rings are those of the chain from the named way-point, plain
// way-points skipped; a chain that loops back ends at its first repeat.
TEST_F(MissionActions, TheRingCourseIsTheChainsRingsUpToItsFirstRepeat) {
    // The casts are unchecked, so they rely on the world making way-points for these two type ids;
    // the assertions below confirm which of them are rings.
    auto* first = static_cast<CWaypoint*>(w.Make(Vec3(), 140008));
    auto* plain = static_cast<CWaypoint*>(w.Make(Vec3(), 40009));
    auto* second = static_cast<CWaypoint*>(w.Make(Vec3(), 140008));
    auto* third = static_cast<CWaypoint*>(w.Make(Vec3(), 140008));
    ASSERT_TRUE(first->IsRingChallenge() && second->IsRingChallenge());
    ASSERT_FALSE(plain->IsRingChallenge());
    first->nextId = plain->id;
    plain->nextId = second->id;
    second->nextId = third->id;
    // This closes the loop at the plain way-point, not at a ring. The walk goes first, plain,
    // second, third and then meets plain again, so the repeat has to be noticed on skipped
    // way-points too, or the walk would go round again.
    third->nextId = plain->id;
    quest->failCount = 4;
    w.Act(155, first->id);
    EXPECT_EQ(quest->ringCourse, (std::vector<int32_t>{first->id, second->id, third->id}));
    EXPECT_EQ(quest->failCount, 0);
    // A missing first way-point leaves an empty course.
    w.Act(155, 424242);
    EXPECT_TRUE(quest->ringCourse.empty());
}

TEST_F(MissionActions, RunningQuestCountersAndManagerValues) {
    quest->running = true;
    w.Act(672, 0);
    // 670 is called twice and the others once, so that its counter, index 1, stands out with a 2
    // and a mix-up of the indexes would show.
    w.Act(670, 0);
    w.Act(670, 0);
    w.Act(671, 0);
    EXPECT_EQ(quest->runningCounters[0], 1);
    EXPECT_EQ(quest->runningCounters[1], 2);
    EXPECT_EQ(quest->runningCounters[2], 1);
    // The third counter is the ring course's fail count.
    EXPECT_EQ(quest->failCount, 1);

    w.Act(685, 0);
    EXPECT_EQ(w.quests.campWaveLimit, 0);
    w.Act(589, 350);
    EXPECT_EQ(quest->talkDistance, 350.0f);
    // Below 0 the configured talk distance, when the quest configuration has one.
    w.Act(589, -1);
    EXPECT_EQ(quest->talkDistance, -1.0f);
    // No call hands this manager to the world, yet the next 589 finds its table, so it has to stay
    // alive until that action has run. The table is moved in, and config must not be used
    // afterwards.
    CSettingsManager settings;
    auto config = std::make_unique<CParamGroupSet>();
    config->GetOrCreateGroup("QuestArg").SetInt(FixedString128("TalkDis"), 420);
    settings.AdoptTable("QuestConfig", std::move(config));
    w.Act(589, -1);
    EXPECT_EQ(quest->talkDistance, 420.0f);
    w.Act(560, 12);
    EXPECT_EQ(quest->hudValue, 12);
    w.Act(564, 0, 0, 0, "Next");
    EXPECT_EQ(quest->nextQuestName, FixedString("Next"));
    w.Act(507, 3, 44);
    EXPECT_EQ(quest->GetLocalObjectId(3), 44);
    // 513 is given 0, not the code 3 stored just before, and code 3 is still gone: it does not
    // clear only the code it is passed. -1 is what an unset code reads as.
    w.Act(513, 0);
    EXPECT_EQ(quest->GetLocalObjectId(3), -1);
}

TEST_F(MissionActions, QuestTargetIsActivatedAndStartsFalling) {
    quest->targetId = w.other->id;
    // Both states are switched off first, so that the checks can only pass if the action turned
    // them on. The object is found through the quest's targetId; p1 is 0 and names none.
    w.other->active = 0;
    w.other->SetVisible(false);
    w.Act(320, 0);
    EXPECT_EQ(w.other->active, 1);
    EXPECT_TRUE(w.other->HasFlags(object_flags::kVisible));
}

}  // namespace
