/*
 * Decodes the binary quest tables record by record, from a stream positioned at the record count.
 * The two Load functions open the files and hand each stream to a reader, which first has the
 * count checked against the bytes left and then walks the records in order. Reward records go into
 * a map shared by the three reward files, while condition records are filtered by name into one
 * objective owned by the caller. A record takes effect only once it has been read whole, so damage
 * ends the walk but leaves earlier results in place.
 */
#include "mission_tables.h"

#include "kqf/console.h"
#include "mem_stream.h"
#include "quest.h"

namespace {

// The record count, or -1 for a count the bytes left cannot hold.
int64_t CheckedCount(MemStream& in, uint64_t leastBytes, const char* name) {
    const int32_t count = in.ReadInt32();
    if (in.Failed()) {
        kqf::Console::Println("[quests] %s is damaged: no record count", name);
        return -1;
    }
    // A negative count is taken as an empty table, not as damage: the callers' loops then run zero
    // times and they return true.
    if (count <= 0) {
        return 0;
    }
    // Dividing the bytes left avoids the overflow that multiplying the count could risk. With 100
    // bytes left and 20 per record, 5 passes and 6 is refused. Passing is no proof that the
    // records fit, since their texts take further bytes, so the callers still check each record.
    if (static_cast<uint64_t>(count) > in.Remaining() / leastBytes) {
        kqf::Console::Println("[quests] %s is damaged: %d records in %llu bytes", name, count,
                              static_cast<unsigned long long>(in.Remaining()));
        return -1;
    }
    return count;
}

}  // namespace

bool ReadMissionRewardTable(MemStream& in, bool leadingValue, const char* name,
                            MissionRewardMap& rewards) {
    const int64_t count = CheckedCount(
        in,
        leadingValue ? mission_tables::kSideRewardRecordBytes : mission_tables::kRewardRecordBytes,
        name);
    if (count < 0) {
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        CMissionRewardRecord record;
        // Only the side layout stores this number; for the others it becomes 0 without consuming
        // any bytes, which keeps the following reads aligned.
        record.value1 = leadingValue ? in.ReadInt32() : 0;
        record.value2 = in.ReadInt32();
        const std::string mission = in.ReadLengthString();
        record.value3 = in.ReadInt32();
        record.rewardText = in.ReadLengthString();
        record.value4 = in.ReadInt32();
        // Checked before the map is touched, so a half-read record never replaces a good entry.
        if (in.Failed()) {
            kqf::Console::Println("[quests] %s is damaged in record %lld; the rest is skipped",
                                  name, static_cast<long long>(i));
            return false;
        }
        rewards[FixedString(mission)] = std::move(record);
    }
    return true;
}

void LoadMissionRewardTables(MissionRewardMap& rewards) {
    struct File {
        const char* name;
        bool leadingValue;
    };
    static constexpr File kFiles[3] = {{mission_tables::kMainRewards, false},
                                       {mission_tables::kSideRewards, true},
                                       {mission_tables::kRandomRewards, false}};
    // The order decides duplicates: a mission name in a later file replaces the entry from an
    // earlier one. A missing or damaged file does not stop the ones after it.
    for (const File& file : kFiles) {
        std::shared_ptr<MemStream> in = MemStream::OpenFile(file.name, true);
        if (in == nullptr) {
            kqf::Console::Println("[quests] Cannot open file %s: no reward entries", file.name);
            continue;
        }
        ReadMissionRewardTable(*in, file.leadingValue, file.name, rewards);
    }
}

bool ScanRandomQuestConditions(MemStream& in, CQuestObjective& objective,
                               const std::string& condition, std::string& graphName) {
    const int64_t count =
        CheckedCount(in, mission_tables::kConditionRecordBytes, mission_tables::kConditions);
    if (count < 0) {
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        const std::string graph = in.ReadLengthString();
        const int32_t flag = in.ReadInt32();
        const std::string text = in.ReadLengthString();
        const std::string name = in.ReadLengthString();
        const int32_t target = in.ReadInt32();
        const int32_t counted = in.ReadInt32();
        const int32_t group = in.ReadInt32();
        const std::string third = in.ReadLengthString();
        const int32_t targetCount = in.ReadInt32();
        const int32_t value10 = in.ReadInt32();
        const int32_t value11 = in.ReadInt32();
        const int32_t value12 = in.ReadInt32();
        if (in.Failed()) {
            kqf::Console::Println("[quests] %s is damaged in record %lld; the rest is skipped",
                                  mission_tables::kConditions, static_cast<long long>(i));
            return false;
        }
        // The name is compared only after the whole record is read, because texts vary in length
        // and the next record's start is known only by reading through this one.
        if (name != condition) {
            continue;
        }
        // The loop goes on after a match, so a later record of the same name overwrites all of
        // these fields.
        graphName = graph;
        objective.flag = flag != 0;
        objective.textId = FixedString(text);
        objective.name = FixedString(name);
        objective.targetObjectId = target;
        objective.countedObjectId = counted;
        objective.stepGroup = group;
        objective.thirdName = FixedString(third);
        objective.targetCount = targetCount;
        // The last three numbers are stored rotated, not in file order: 7, 8, 9 in the file become
        // 8, 9, 7 here.
        objective.further[0] = value11;
        objective.further[1] = value12;
        objective.further[2] = value10;
    }
    return true;
}

void LoadRandomQuestConditions(CQuestObjective& objective, const std::string& condition,
                               std::string& graphName) {
    std::shared_ptr<MemStream> in = MemStream::OpenFile(mission_tables::kConditions, true);
    if (in == nullptr) {
        kqf::Console::Println("[quests] Cannot open file %s: the objective stays as it is",
                              mission_tables::kConditions);
        return;
    }
    // The result is dropped, so the caller is not told of damage; the objective may by then hold
    // values from a match before it.
    ScanRandomQuestConditions(*in, objective, condition, graphName);
}
