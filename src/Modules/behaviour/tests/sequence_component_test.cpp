#include "sequence_component.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "mem_stream.h"

namespace {

constexpr int32_t kType = 40100;

// Records the attack kinds launched, in order.
class RecordingSequence : public CSequenceComponent {
public:
    using CSequenceComponent::CSequenceComponent;
    void LaunchAttackAtHero(int32_t kind) override { launched.push_back(kind); }
    std::vector<int32_t> launched;
};

SkillGroupRecord Group(int32_t id, std::vector<int32_t> attacks, int32_t wait) {
    SkillGroupRecord record;
    record.groupId = id;
    for (size_t i = 0; i < attacks.size() && i < 6; ++i) {
        record.attacks[i] = attacks[i];
        record.waits[i] = wait;
    }
    return record;
}

// Type kType: start delay 50, groups 11, 12, 13 in slots 1 to 3. Group 11 ends at its third step,
// 12 runs all six, 13 starts with the end marker.
CSkillPatternTables Tables() {
    CSkillPatternTables tables;
    tables.objectSkills.push_back({1, 999, {99, 0, 0, 0, 0}});
    tables.objectSkills.push_back({kType, 50, {11, 12, 13, 0, 0}});
    tables.groups.push_back(Group(11, {1, 2, 23, 4, 5, 6}, 10));
    tables.groups.push_back(Group(12, {1, 2, 3, 4, 5, 6}, 10));
    tables.groups.push_back(Group(13, {23, 7, 7, 7, 7, 7}, 10));
    tables.groups.push_back(Group(99, {8, 8, 8, 8, 8, 8}, 10));
    return tables;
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

// The demo's tables as the table writer compiles them from their sources.
TEST(SkillPatternTables, ReadsTheDemoTablesTheTableWriterCompiled) {
    CSkillPatternTables tables;
    const std::vector<uint8_t> skillBytes = ReadWholeFile(KQ_DEMO_TABLE_DIR "/GameObjectSkill.bin");
    const std::vector<uint8_t> groupBytes =
        ReadWholeFile(KQ_DEMO_TABLE_DIR "/GameObjectSkillGroup.bin");
    MemStream skills(skillBytes);
    MemStream groups(groupBytes);
    ASSERT_TRUE(tables.ReadObjectSkills(skills));
    ASSERT_TRUE(tables.ReadGroups(groups));
    EXPECT_EQ(skills.Remaining(), 0u);
    EXPECT_EQ(groups.Remaining(), 0u);
    ASSERT_EQ(tables.objectSkills.size(), 2u);
    EXPECT_EQ(tables.FindObjectSkill(40002)->startDelay, 800);
    EXPECT_EQ(tables.FindGroup(2)->waits[5], 900);

    // Type 40001 waits 1.5 s, then group 1 launches 1, 1, 2 and stops at 23.
    RecordingSequence sequence(40001, &tables);
    sequence.Start(true, CSequenceComponent::kInOrder, 0);
    RunFrames(sequence, 150 + 130, 10);
    EXPECT_EQ(sequence.launched, (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(sequence.currentGroup, 2);
}

TEST(SkillPatternTables, AMissingKeyTakesTheFirstRecord) {
    const CSkillPatternTables tables = Tables();
    EXPECT_EQ(tables.FindObjectSkill(kType)->startDelay, 50);
    EXPECT_EQ(tables.FindObjectSkill(123456)->typeId, 1);
    EXPECT_EQ(tables.FindGroup(12)->groupId, 12);
    EXPECT_EQ(tables.FindGroup(-5)->groupId, 11);
    EXPECT_EQ(CSkillPatternTables().FindObjectSkill(kType), nullptr);
}

// A table of `count` rows of int32 values 1, 2, 3, ..., with `count` written
// as `claimed`.
std::vector<uint8_t> Rows(int32_t claimed, int32_t count, int32_t columns) {
    MemStream stream(4 + static_cast<uint64_t>(count) * columns * 4);
    stream.WriteInt32(claimed);
    for (int32_t value = 1; value <= count * columns; ++value) {
        stream.WriteInt32(value);
    }
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

TEST(SkillPatternTables, ReadsRowsAndRefusesCountsTheBytesCannotHold) {
    CSkillPatternTables tables;
    std::vector<uint8_t> bytes = Rows(2, 2, CSkillPatternTables::kObjectSkillColumns);
    MemStream objectSkills(bytes);
    ASSERT_TRUE(tables.ReadObjectSkills(objectSkills));
    ASSERT_EQ(tables.objectSkills.size(), 2u);
    EXPECT_EQ(tables.objectSkills[1].typeId, 8);
    EXPECT_EQ(tables.objectSkills[1].startDelay, 9);
    EXPECT_EQ(tables.objectSkills[1].groups[4], 14);
    bytes = Rows(1, 1, CSkillPatternTables::kSkillGroupColumns);
    MemStream groups(bytes);
    ASSERT_TRUE(tables.ReadGroups(groups));
    EXPECT_EQ(tables.groups[0].groupId, 1);
    EXPECT_EQ(tables.groups[0].attacks[0], 2);
    EXPECT_EQ(tables.groups[0].waits[5], 13);

    struct Case {
        const char* name;
        int32_t claimed;
        int32_t rows;
    };
    const Case bad[] = {{"negative count", -1, 1},
                        {"count past the bytes", 3, 2},
                        {"huge count", INT32_MAX, 1},
                        {"row cut short", 1, 0}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> table =
            Rows(c.claimed, c.rows, CSkillPatternTables::kSkillGroupColumns);
        if (c.rows == 0) {
            table.insert(table.end(), 20, 0);
        }
        MemStream stream(table);
        EXPECT_FALSE(tables.ReadGroups(stream));
        EXPECT_TRUE(tables.groups.empty());
    }
    MemStream empty(std::vector<uint8_t>{});
    EXPECT_FALSE(tables.ReadObjectSkills(empty));
}

TEST(SequenceComponent, AdvanceVisitsTheSlotsByMode) {
    const CSkillPatternTables tables = Tables();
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
    CSkillPatternTables tables;
    tables.objectSkills.push_back({kType, 0, {0, 0, 0, 0, 0}});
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
    const CSkillPatternTables tables = Tables();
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
    const CSkillPatternTables tables = Tables();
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
    const CSkillPatternTables tables = Tables();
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
    CSkillPatternTables tables;
    tables.objectSkills.push_back({kType, INT32_MAX, {5, 0, 0, 0, 0}});
    SkillGroupRecord group = Group(5, {9, 9}, INT32_MIN + 1);
    tables.groups.push_back(group);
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
    const CSkillPatternTables tables = Tables();
    RecordingSequence sequence(kType, &tables);
    sequence.Start(true, CSequenceComponent::kRequestedGroup, 12);
    sequence.Start(false, 0, 0);
    RunFrames(sequence, 20, 10);
    EXPECT_TRUE(sequence.launched.empty());
}

}  // namespace
