/*
 * Drives quests held by a real manager against a fake world that records the lines, flagged
 * objects and marker states it is given. A test builds a definition, has the manager turn it into
 * a quest, pushes progress through the objectives, then reads the result from the quest, the
 * manager or the world. The world must be set on the manager before quests are made, which the
 * fixture does. The save tests pass one quest's bytes into another, so they pin the record's
 * layout as well as its values.
 */
#include "quest.h"

#include <gtest/gtest.h>

#include "mem_stream.h"
#include "quest_fixture.h"

namespace {

// Each test gets a new fixture, so recorded lines and finish counts start from nothing. Members
// are destroyed in reverse order: the manager goes before the world it was given a pointer to, so
// keep it declared last.
class QuestTest : public ::testing::Test {
protected:
    QuestTest() {
        AdoptQuestSettings(settings, {});
        manager.SetWorld(&world);
    }
    // The manager keeps the quest and the caller gets only a reference. Making a name a second
    // time yields a quest in its starting state, so tests take what they need from the earlier
    // one, such as its saved bytes, before they reuse the name.
    CQuest& Make(const CLevelQuestRecord& record) {
        manager.AddQuest(record);
        return *manager.FindQuest(FixedString(record.name));
    }
    CSettingsManager settings;
    FakeQuestWorld world;
    CQuestManager manager;
};

// The bytes are copied into a vector because the stream ends with this function.
std::vector<uint8_t> Saved(const CQuest& quest) {
    MemStream out(1024);
    quest.Save(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// A skip other than 0 makes Load leave the stream and the quest alone; the default reads the
// record.
void LoadBytes(CQuest& quest, const std::vector<uint8_t>& bytes, int32_t skip = 0) {
    MemStream in(bytes);
    quest.Load(in, skip);
}

}  // namespace

// Objectives of one step group run together; the step ends at the first
// objective of another group.
TEST_F(QuestTest, TheCurrentStepIsTheFirstIncompleteObjectiveAndItsGroup) {
    CQuest& quest = Make(MakeQuestRecord("MainMission001", 0,
                                         {MakeObjective("P", 1), MakeObjective("Q", 1, 5),
                                          MakeObjective("R", 2, 5), MakeObjective("S", 1)}));
    struct Case {
        std::vector<int32_t> counts;
        const char* current;
        int32_t size;
    };
    // The size counts from the current objective onwards, not over the whole group. With P done, Q
    // and R give 2; with Q done as well, R is current and gives 1. R needs a count of 2, so the
    // fourth row completes it and moves on to S. With everything done there is no objective, yet
    // the size is still 1.
    const Case cases[] = {
        {{0, 0, 0, 0}, "P", 1}, {{1, 0, 0, 0}, "Q", 2},     {{1, 1, 0, 0}, "R", 1},
        {{1, 1, 2, 0}, "S", 1}, {{1, 1, 2, 1}, nullptr, 1},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.counts.size(); ++i) {
            quest.Objectives()[i]->SetCount(c.counts[i]);
        }
        // No case expects 99, so a call that left the size unwritten would fail, even where no
        // objective is returned.
        int32_t size = 99;
        CQuestObjective* current = quest.GetCurrentObjective(size);
        if (c.current == nullptr) {
            EXPECT_EQ(current, nullptr);
        } else {
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->name.c_str(), c.current);
        }
        EXPECT_EQ(size, c.size) << (c.current != nullptr ? c.current : "none");
    }
}

TEST_F(QuestTest, ObjectiveActivityFollowsTheChainAndTheGroups) {
    // Q and R share group 5, while P and S stand alone, which makes three steps: P, then Q with R,
    // then S.
    CQuest& quest = Make(MakeQuestRecord("Q1", 1,
                                         {MakeObjective("P", 1), MakeObjective("Q", 1, 5),
                                          MakeObjective("R", 1, 5), MakeObjective("S", 1)}));
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("P"))) << "not in progress";
    quest.SetInProgress(true);
    EXPECT_TRUE(quest.IsObjectiveActive(FixedString("P")));
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("Q")));
    // An unknown name is answered with false, the same as an inactive objective.
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("Nope")));
    quest.Objectives()[0]->SetCount(1);
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("P"))) << "complete";
    EXPECT_TRUE(quest.IsObjectiveActive(FixedString("Q")));
    EXPECT_TRUE(quest.IsObjectiveActive(FixedString("R"))) << "same group as Q";
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("S")));
    // Finishing Q does not end the step: R stays open, and S waits until R is complete too.
    quest.Objectives()[1]->SetCount(1);
    EXPECT_TRUE(quest.IsObjectiveActive(FixedString("R")));
    EXPECT_FALSE(quest.IsObjectiveActive(FixedString("S")));
}

// Linking above 1 keeps the objectives off the chain and the map; they are
// linked to each other only when their count is no multiple of it.
TEST_F(QuestTest, ObjectiveLinkingAboveOneLinksOnlyCountsThatAreNoMultiple) {
    struct Case {
        int32_t linking;
        size_t count;
        bool linked;
    };
    // 4 over 2 leaves no remainder, so nothing is linked; 3 over 2 leaves 1, so the objectives are
    // linked; 3 over 3 leaves none again.
    for (const Case c : {Case{2, 4, false}, Case{2, 3, true}, Case{3, 3, false}}) {
        std::vector<CLevelQuestEntry> objectives;
        for (size_t i = 0; i < c.count; ++i) {
            objectives.push_back(MakeObjective("O" + std::to_string(i), 1));
        }
        CLevelQuestRecord record = MakeQuestRecord("Linked", 1, objectives);
        record.objectiveLinking = c.linking;
        // Set up directly, without a manager or world, since only the links between objectives
        // matter here.
        CQuest quest;
        quest.Setup(record);
        EXPECT_EQ(quest.FirstObjective(), nullptr);
        EXPECT_EQ(quest.GetObjective(FixedString("O0")), nullptr);
        ASSERT_EQ(quest.Objectives().size(), c.count);
        EXPECT_EQ(quest.Objectives()[0]->GetNext() != nullptr, c.linked)
            << c.linking << " over " << c.count;
    }
}

TEST_F(QuestTest, SetupKeepsFivePrerequisitesAndTheDefinitionsValues) {
    CLevelQuestRecord record = MakeQuestRecord("Q7", 1, {MakeObjective("A", 2)});
    for (int i = 0; i < 7; ++i) {
        record.prerequisites.push_back("Pre" + std::to_string(i));
    }
    record.restorable = true;
    CQuest& quest = Make(record);
    ASSERT_EQ(quest.Prerequisites().size(), 5u);
    // The first five are kept in order, Pre0 to Pre4; Pre5 and Pre6 are dropped.
    EXPECT_EQ(quest.Prerequisites()[4].c_str(), "Pre4");
    EXPECT_EQ(quest.CountdownStart(), 60000);
    EXPECT_EQ(quest.DespawnDistance(), 8000);
    EXPECT_TRUE(quest.IsRestorable());
    EXPECT_EQ(quest.talkDistance, 300.0f);
    EXPECT_EQ(quest.chaseMaxDistance, 3000.0f);
    EXPECT_EQ(quest.objectives.at("A").targetCount, 2) << "the catalogue sees the goal";
}

// The chain's objective and the catalogue's entry of its name are one
// counter: a graph's count is the chain's progress and the other way round;
// a namesake the by-name map replaced keeps a counter of its own.
TEST_F(QuestTest, TheChainAndTheCatalogueCountOneObjectiveCounter) {
    // Two objectives share the name Twin. The by-name map can hold one of them and keeps the
    // later, whose target count is 2.
    CQuest& quest = Make(MakeQuestRecord(
        "Q8", 1, {MakeObjective("A", 3), MakeObjective("Twin", 1), MakeObjective("Twin", 2)}));
    CQuestObjective& a = *quest.Objectives()[0];
    a.AddProgress(2);
    EXPECT_EQ(quest.objectives.at("A").counter, 2);
    quest.objectives.at("A").counter = 3;
    EXPECT_TRUE(a.IsComplete()) << "the catalogue's count is the chain's";
    a.SetCount(1);
    EXPECT_EQ(quest.objectives.at("A").counter, 1) << "a loaded count is the catalogue's";

    // A is back at 1 of 3 here, yet the later Twin still counts: AddProgress does not wait for the
    // objective's turn in the chain.
    quest.Objectives()[2]->AddProgress(1);
    EXPECT_EQ(quest.objectives.at("Twin").counter, 1);
    EXPECT_EQ(quest.objectives.at("Twin").targetCount, 2);
    EXPECT_EQ(quest.Objectives()[1]->GetCount(), 0) << "the replaced namesake counts alone";
}

// Only an objective with a text and a next objective reports its progress,
// through the checked formatter: a translation asking for a text where two
// ints are given is shown as it is.
TEST_F(QuestTest, ProgressTextsNeedATextIdAndANextObjective) {
    CQuest& quest =
        Make(MakeQuestRecord("Q2", 1,
                             {MakeObjective("A", 3, -1, "obj_a"),
                              MakeObjective("B", 2, -1, "obj_b"), MakeObjective("C", 1)}));
    // The text key joins the quest's name and the objective's text id: Q2 and obj_a give
    // QUEST_Q2/obj_a. The two ints are the new count and the target, so one step on A shows 1/3.
    world.texts["QUEST_Q2/obj_a"] = "Crates %d/%d";
    world.texts["QUEST_Q2/obj_b"] = "Bad %s %d";
    quest.Objectives()[0]->AddProgress(1);
    ASSERT_EQ(world.lines.size(), 1u);
    EXPECT_EQ(world.lines[0].text, "Crates 1/3");
    EXPECT_EQ(world.lines[0].mode, 3);
    EXPECT_EQ(world.lines[0].ms, 2500);
    quest.Objectives()[1]->AddProgress(1);
    ASSERT_EQ(world.lines.size(), 2u);
    EXPECT_EQ(world.lines[1].text, "Bad %s %d");
    quest.Objectives()[2]->AddProgress(1);
    EXPECT_EQ(world.lines.size(), 2u) << "the last objective shows no text";
    // Each of the three AddProgress calls counts as a change, including the one that showed no
    // text.
    EXPECT_EQ(world.changes, 3);
}

TEST_F(QuestTest, TheLastObjectiveCompletesTheQuestAndTheNextStepStarts) {
    CLevelQuestEntry second = MakeObjective("B", 1);
    second.targetObjectId = 77;
    world.objects[77] = {};
    CQuest& quest = Make(MakeQuestRecord("Q3", 1, {MakeObjective("A", 1), second}));
    // Completing A makes B current, and that is the moment B's target is flagged, before B has any
    // progress.
    quest.Objectives()[0]->AddProgress(1);
    EXPECT_EQ(world.flagged, std::vector<int32_t>{77}) << "B's target is a mission object";
    EXPECT_FALSE(quest.IsFinished());
    // Object 5 is not B's target 77, so the count stays at 0. Plain AddProgress below makes no
    // such check.
    quest.Objectives()[1]->AddProgressIfTarget(5, 1);
    EXPECT_FALSE(quest.IsFinished()) << "not the counted object";
    quest.Objectives()[1]->AddProgress(1);
    EXPECT_TRUE(quest.IsFinished());
    EXPECT_EQ(manager.schedulerFinished, 1);
    // A count that comes after the end finishes the quest no second time.
    quest.Objectives()[1]->AddProgress(1);
    EXPECT_EQ(manager.schedulerFinished, 1);
}

// A quest on its way is saved with its counters but comes back not in
// progress and not loaded; a finished one keeps its flags.
TEST_F(QuestTest, TheSaveRecordRoundTripsCountersAndDropsAnUnfinishedRun) {
    CQuest& quest = Make(MakeQuestRecord("Q4", 1, {MakeObjective("A", 3), MakeObjective("B", 2)}));
    quest.SetInProgress(true);
    quest.SetLoaded(true);
    quest.AddUsedObject(12);
    quest.AddUsedObject(13);
    quest.Objectives()[0]->SetCount(3);
    quest.Objectives()[1]->SetCount(1);
    const std::vector<uint8_t> bytes = Saved(quest);
    // 36 bytes: 12 of leading fields, the used-id count with its two ids, then 4 more and the two
    // counters. A change to this sum means that records already saved no longer fit.
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 8 + 4 + 8);

    // Four bytes an objective leave no room for names, so counters are matched by position. The
    // reading quest needs the same objectives in the same order.
    CQuest& again = Make(MakeQuestRecord("Q4", 1, {MakeObjective("A", 3), MakeObjective("B", 2)}));
    LoadBytes(again, bytes);
    EXPECT_FALSE(again.IsInProgress());
    EXPECT_FALSE(again.IsLoaded());
    EXPECT_EQ(again.Objectives()[0]->GetCount(), 3);
    EXPECT_EQ(again.Objectives()[1]->GetCount(), 1);
    EXPECT_EQ(again.UsedObjects(), (std::vector<int32_t>{12, 13}));

    again.SetFinished(true);
    again.SetInProgress(true);
    const std::vector<uint8_t> finished = Saved(again);
    CQuest& third = Make(MakeQuestRecord("Q4", 1, {MakeObjective("A", 3), MakeObjective("B", 2)}));
    // The skipped load comes first, on the same quest, so the flags seen after the second load can
    // only come from that one.
    LoadBytes(third, finished, 1);
    EXPECT_FALSE(third.IsFinished()) << "the skip flag reads nothing";
    LoadBytes(third, finished);
    EXPECT_TRUE(third.IsFinished());
    EXPECT_TRUE(third.IsInProgress());
}

// Every cut of a record loads without reading past its end, and a used-id
// count larger than the record is refused before anything is allocated.
TEST_F(QuestTest, AShortOrLyingRecordStopsWhereItEnds) {
    CQuest& quest = Make(MakeQuestRecord("Q5", 1, {MakeObjective("A", 3)}));
    quest.SetFailed(true);
    quest.AddUsedObject(9);
    quest.Objectives()[0]->SetCount(2);
    const std::vector<uint8_t> bytes = Saved(quest);
    // The record is 28 bytes and the counter is its last four, so each cut from 0 to 27 loses part
    // of it. At 25 the low byte, 2, is still there; the count must stay 0 and not take the partial
    // value.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CQuest& reader = Make(MakeQuestRecord("Q5", 1, {MakeObjective("A", 3)}));
        LoadBytes(reader, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_EQ(reader.Objectives()[0]->GetCount(), 0) << cut;
    }
    std::vector<uint8_t> lying = bytes;
    // Bytes 12 to 15 hold the used-id count, low byte first, so this makes it 2147483647. It is
    // positive, so a test for negative counts alone would let it through.
    lying[12] = 0xFF;
    lying[13] = 0xFF;
    lying[14] = 0xFF;
    lying[15] = 0x7F;
    CQuest& reader = Make(MakeQuestRecord("Q5", 1, {MakeObjective("A", 3)}));
    LoadBytes(reader, lying);
    EXPECT_TRUE(reader.UsedObjects().empty());
    EXPECT_TRUE(reader.IsFailed()) << "what came before the lie is kept";
}

// The marker shows its effect only from afar, while its quest waits and
// nothing runs; the planar distance is truncated before the comparison.
TEST_F(QuestTest, TheMarkerEffectShowsFromAfarWhileTheQuestWaits) {
    world.objects[40] = {0, 0, 0, IQuestWorld::kObjectExists | IQuestWorld::kObjectGiver};
    CQuest& quest = Make(MakeQuestRecord("Q6", 1, {MakeObjective("A", 1)}));
    quest.AddObject(40);
    ASSERT_EQ(quest.MarkerObject(), 40);
    struct Case {
        float x, z;
        bool inProgress, otherRunning, shown;
    };
    // The limit is 1000. 999.9 is cut to 999 and stays hidden, where rounding would have shown it.
    // The 5000 in z changes nothing, as the distance leaves z out.
    const Case cases[] = {
        {1000.0f, 0.0f, true, false, true},
        {999.9f, 5000.0f, true, false, false},
        {2000.0f, 0.0f, false, false, false},
        {2000.0f, 0.0f, true, true, false},
    };
    CQuest& other = Make(MakeQuestRecord("Other", 1));
    // The running flag sits on another quest, so the quest under test can learn of it only through
    // the manager.
    manager.ActivateQuest(other);
    // One quest serves all rows, so each row sets every input again. The first leaves the effect
    // shown, so the second's false must come from Update hiding it, not from an entry never
    // written.
    for (const Case& c : cases) {
        world.hero[0] = c.x;
        world.hero[2] = c.z;
        quest.SetInProgress(c.inProgress);
        other.running = c.otherRunning;
        quest.Update(16);
        EXPECT_EQ(world.markerShown[40], c.shown) << c.x;
    }
}

// The delay counts Update calls, not the 16 passed to them: two calls leave the quest unfinished,
// and the third runs the command, which finishes it. Afterwards the command is 0 and the delay -1.
TEST_F(QuestTest, APendingCommandRunsWhenItsDelayReachesZero) {
    CQuest& quest = Make(MakeQuestRecord("Q8", 1, {MakeObjective("A", 1)}));
    quest.SetPendingCommand(3, 2);
    quest.Update(16);
    quest.Update(16);
    EXPECT_FALSE(quest.IsFinished());
    quest.Update(16);
    EXPECT_TRUE(quest.IsFinished());
    EXPECT_EQ(quest.pendingCommand, 0);
    EXPECT_EQ(quest.commandDelay, -1);
}
