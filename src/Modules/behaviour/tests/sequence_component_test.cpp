#include "sequence_component.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "mem_stream.h"
#include "skill_manager.h"

namespace {

constexpr int32_t kType = 40100;

// Records the attack kinds launched, in order.
class RecordingSequence : public CSequenceComponent {
public:
    using CSequenceComponent::CSequenceComponent;
    void LaunchAttackAtHero(int32_t kind) override { launched.push_back(kind); }
    std::vector<int32_t> launched;
};

void AddGroup(CSkillManager& skills, int32_t id, std::vector<int32_t> attacks, int32_t wait) {
    CGameObjectSkillGroup& record = skills.objectSkillGroups.emplace_back();
    record.groupId = id;
    for (size_t i = 0; i < attacks.size() && i < 6; ++i) {
        record.skills[i] = attacks[i];
        record.params[i] = wait;
    }
}

void AddSequence(CSkillManager& skills, int32_t id, int32_t startDelay,
                 std::vector<int32_t> groups) {
    CGameObjectSkill& record = skills.objectSkills.emplace_back();
    record.sequenceId = id;
    record.startDelay = startDelay;
    for (size_t i = 0; i < groups.size() && i < 5; ++i) {
        record.skills[i] = groups[i];
    }
}

// Type kType: start delay 50, groups 11, 12, 13 in slots 1 to 3. Group 11 ends at its third step,
// 12 runs all six, 13 starts with the end marker.
void FillTables(CSkillManager& skills) {
    AddSequence(skills, 1, 999, {99});
    AddSequence(skills, kType, 50, {11, 12, 13});
    AddGroup(skills, 11, {1, 2, 23, 4, 5, 6}, 10);
    AddGroup(skills, 12, {1, 2, 3, 4, 5, 6}, 10);
    AddGroup(skills, 13, {23, 7, 7, 7, 7, 7}, 10);
    AddGroup(skills, 99, {8, 8, 8, 8, 8, 8}, 10);
}

// Runs `frames` updates of `dt` ms.
void RunFrames(RecordingSequence& sequence, int frames, int32_t dt) {
    for (int i = 0; i < frames; ++i) {
        sequence.Update(dt);
    }
}

std::vector<uint8_t> ReadWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// The demo's tables as the table writer compiles them from their sources,
// read by the skill manager: slots and steps come out in their own order,
// and the start delay from the game's column after the record's fields.
TEST(SkillSequenceTables, TheDemoTablesWalkAsTheSequencerReadsThem) {
    CSkillManager skills;
    MemStream sequences(ReadWholeFile(KQ_DEMO_TABLE_DIR "/GameObjectSkill.bin"));
    MemStream groups(ReadWholeFile(KQ_DEMO_TABLE_DIR "/GameObjectSkillGroup.bin"));
    ASSERT_TRUE(skills.LoadObjectSkills(sequences, "GameObjectSkill.bin"));
    ASSERT_TRUE(skills.LoadObjectSkillGroups(groups, "GameObjectSkillGroup.bin"));
    EXPECT_EQ(sequences.Remaining(), 0u);
    EXPECT_EQ(groups.Remaining(), 0u);
    ASSERT_EQ(skills.objectSkills.size(), 2u);
    const CGameObjectSkill& thug = skills.FindObjectSkill(40001);
    EXPECT_EQ(thug.name, "Thug_Combo");
    EXPECT_EQ(thug.startDelay, 1500);
    EXPECT_EQ(std::vector<int32_t>(thug.skills, thug.skills + 5),
              (std::vector<int32_t>{1, 2, 0, 0, 0}));
    EXPECT_EQ(skills.FindObjectSkill(40002).startDelay, 800);
    const CGameObjectSkillGroup& first = skills.FindObjectSkillGroup(1);
    EXPECT_EQ(std::vector<int32_t>(first.skills, first.skills + 6),
              (std::vector<int32_t>{1, 1, 2, 23, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(first.params, first.params + 6),
              (std::vector<int32_t>{400, 300, 600, 0, 0, 0}));
    EXPECT_EQ(skills.FindObjectSkillGroup(2).skills[5], 4);
    EXPECT_EQ(skills.FindObjectSkillGroup(2).params[5], 900);

    // Type 40001 waits 1.5 s, then group 1 launches 1, 1, 2 and stops at 23.
    RecordingSequence sequence(40001, &skills);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    RunFrames(sequence, 150 + 130, 10);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(sequence.currentGroup, 2);
}

// The sequence's own mode field does not choose the walking: Start's does.
TEST(SkillSequenceTables, TheRecordsModeDoesNotChangeTheWalking) {
    CSkillManager skills;
    FillTables(skills);
    for (CGameObjectSkill& record : skills.objectSkills) {
        record.mode = CSequenceComponent::kOnceThrough;
    }
    RecordingSequence sequence(kType, &skills);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    for (int i = 0; i < 3; ++i) {
        sequence.Advance();
    }
    EXPECT_EQ(sequence.currentSlot, 1);
    EXPECT_EQ(sequence.active, 1);
}

// A type with no sequence of its own walks the table's first; an empty
// table gives nothing to walk.
TEST(SkillSequenceTables, AMissingTypeWalksTheFirstSequence) {
    CSkillManager skills;
    FillTables(skills);
    RecordingSequence stranger(123456, &skills);
    EXPECT_EQ(stranger.Start(true, CSequenceComponent::kInOrder, 0), 99);
    EXPECT_EQ(stranger.startDelay, 999);
    const CSkillManager empty;
    RecordingSequence nothing(kType, &empty);
    nothing.Start(true, CSequenceComponent::kInOrder, 0);
    EXPECT_EQ(nothing.active, 0);
    RunFrames(nothing, 10, 100);
    EXPECT_TRUE(nothing.launched.empty());
}

TEST(SequenceComponent, AdvanceVisitsTheSlotsByMode) {
    CSkillManager tables;
    FillTables(tables);
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    EXPECT_EQ(sequence.groupCount, 3);
    std::vector<int32_t> slots{sequence.currentSlot};
    for (int i = 0; i < 4; ++i) {
        sequence.Advance();
        slots.push_back(sequence.currentSlot);
    }
    EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3, 1, 2}));
    EXPECT_EQ(sequence.currentGroup, 12);

    sequence.Start(true, CSequenceComponent::kOnceThrough, 0);
    slots = {sequence.currentSlot};
    sequence.Advance();
    slots.push_back(sequence.currentSlot);
    sequence.Advance();
    slots.push_back(sequence.currentSlot);
    EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(sequence.active, 1);
    sequence.Advance();
    EXPECT_EQ(sequence.active, 0);

    sequence.Start(true, CSequenceComponent::kRandom, 0);
    for (int i = 0; i < 20; ++i) {
        sequence.Advance();
        EXPECT_GE(sequence.currentSlot, 1);
        EXPECT_LE(sequence.currentSlot, 3);
    }
}

TEST(SequenceComponent, AnOwnerWithoutGroupsStaysOff) {
    CSkillManager tables;
    AddSequence(tables, kType, 0, {});
    for (const int32_t mode : {0, 1, 2, 3}) {
        RecordingSequence sequence(kType, &tables);
        sequence.Start(true, mode, 5);
        EXPECT_EQ(sequence.active, 0) << "mode " << mode;
    }
    RecordingSequence noTables(kType, nullptr);
    noTables.Start(true, CSequenceComponent::kInOrder, 0);
    EXPECT_EQ(noTables.active, 0);
}

TEST(SequenceComponent, ARequestedGroupTheOwnerDoesNotListChangesNothing) {
    CSkillManager tables;
    FillTables(tables);
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    sequence.mode = CSequenceComponent::kRequestedGroup;
    sequence.requestedGroup = 77;
    sequence.Advance();
    EXPECT_EQ(sequence.currentSlot, 1);
    EXPECT_EQ(sequence.currentGroup, 11);
    EXPECT_EQ(sequence.stepStarted, 0);
    // Group id 0 is an empty slot, not a group to repeat.
    sequence.requestedGroup = 0;
    sequence.Advance();
    EXPECT_EQ(sequence.currentSlot, 1);
    EXPECT_EQ(sequence.currentGroup, 11);
}

TEST(SequenceComponent, GroupsRunUntilTheEndMarkerOrTheSixthStep) {
    CSkillManager tables;
    FillTables(tables);
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    // Start delay 50, then each step waits 10.
    RunFrames(sequence, 4, 10);
    EXPECT_TRUE(sequence.launched.empty());
    // The delay is reached: step 1 starts and its wait runs in the same frame.
    RunFrames(sequence, 1, 10);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1}));
    RunFrames(sequence, 1, 10);
    // Group 11 launches 1 and 2 only; 23 ends it and group 12 comes next.
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(sequence.currentGroup, 12);
    EXPECT_EQ(sequence.stepStarted, 0);
    RunFrames(sequence, 10, 10);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 2, 1, 2, 3, 4, 5, 6}));
    // Group 13 ends at its first step, so the delay starts over for group 11.
    EXPECT_EQ(sequence.currentGroup, 13);
    RunFrames(sequence, 5, 10);
    EXPECT_EQ(sequence.currentGroup, 11);
    EXPECT_EQ(sequence.launched.size(), 8u);
}

TEST(SequenceComponent, ARequestedGroupRelaunchesItsEndingAttackAndRestartsWithoutDelay) {
    CSkillManager tables;
    FillTables(tables);
    RecordingSequence sequence(kType, &tables);
    EXPECT_EQ(sequence.Start(true, CSequenceComponent::kRequestedGroup, 11), 11);
    // Mode 3 starts the group's first step at once.
    EXPECT_EQ(sequence.currentSlot, 1);
    EXPECT_EQ(sequence.stepIndex, 1);
    RunFrames(sequence, 3, 10);
    // 1, 2, then 23 once more from the step that ended the group.
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 2, 23}));
    RunFrames(sequence, 3, 10);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 2, 23, 1, 2, 23}));

    RecordingSequence full(kType, &tables);
    full.Start(true, CSequenceComponent::kRequestedGroup, 12);
    RunFrames(full, 7, 10);
    // After six steps the sixth attack is launched once more.
    EXPECT_EQ(full.launched, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 6}));
    EXPECT_EQ(full.delayElapsed, 0);
}

// Found by fuzzing: waits and delays near the ends of the int32 range
// overflowed the countdowns.
TEST(SequenceComponent, ExtremeWaitsAndDelaysStayInRange) {
    CSkillManager tables;
    AddSequence(tables, kType, INT32_MAX, {5});
    AddGroup(tables, 5, {9, 9}, INT32_MIN + 1);
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    // One frame ends the delay and the first wait, which stays at the
    // range's end; the second step is loaded.
    RunFrames(sequence, 1, INT32_MAX);
    EXPECT_EQ(sequence.delayElapsed, INT32_MAX);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{9}));
    EXPECT_EQ(sequence.stepIndex, 2);
    RunFrames(sequence, 1, INT32_MAX);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{9, 9}));
}

TEST(SequenceComponent, SwitchedOffItLaunchesNothing) {
    CSkillManager tables;
    FillTables(tables);
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kRequestedGroup, 12);
    sequence.Start(false, 0, 0);
    RunFrames(sequence, 20, 10);
    EXPECT_TRUE(sequence.launched.empty());
}

}  // namespace
