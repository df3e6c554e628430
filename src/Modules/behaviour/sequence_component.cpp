#include "sequence_component.h"

#include <algorithm>
#include <cstdlib>

#include "game_random.h"
#include "mem_stream.h"

namespace {

constexpr int32_t kSlots = 5;
constexpr int32_t kSteps = 6;

template <class Record, class Key>
const Record* FindOrFirst(const std::vector<Record>& records, Key key) {
    if (records.empty()) {
        return nullptr;
    }
    for (const Record& record : records) {
        if (key(record)) {
            return &record;
        }
    }
    return &records.front();
}

// Table values are any int32: sums that would leave that range stay at its
// ends.
int32_t SaturatedAdd(int32_t value, int64_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(value + amount, INT32_MIN, INT32_MAX));
}

// Reads an int32 row count and whole rows of `columns` int32 through `read`.
template <class Record, class ReadRow>
bool ReadRows(MemStream& stream, int32_t columns, std::vector<Record>& out, ReadRow readRow) {
    out.clear();
    if (stream.Remaining() < 4) {
        return false;
    }
    const int32_t count = stream.ReadInt32();
    const uint64_t rowBytes = static_cast<uint64_t>(columns) * 4;
    if (count < 0 || static_cast<uint64_t>(count) * rowBytes > stream.Remaining()) {
        return false;
    }
    out.reserve(static_cast<size_t>(count));
    for (int32_t row = 0; row < count; ++row) {
        Record record;
        readRow(record);
        if (stream.Failed()) {
            return false;
        }
        out.push_back(record);
    }
    return true;
}

}  // namespace

bool CSkillPatternTables::ReadObjectSkills(MemStream& stream) {
    return ReadRows(stream, kObjectSkillColumns, objectSkills, [&](ObjectSkillRecord& record) {
        record.typeId = stream.ReadInt32();
        record.startDelay = stream.ReadInt32();
        for (int32_t& group : record.groups) {
            group = stream.ReadInt32();
        }
    });
}

bool CSkillPatternTables::ReadGroups(MemStream& stream) {
    return ReadRows(stream, kSkillGroupColumns, groups, [&](SkillGroupRecord& record) {
        record.groupId = stream.ReadInt32();
        for (int32_t& attack : record.attacks) {
            attack = stream.ReadInt32();
        }
        for (int32_t& wait : record.waits) {
            wait = stream.ReadInt32();
        }
    });
}

const ObjectSkillRecord* CSkillPatternTables::FindObjectSkill(int32_t typeId) const {
    return FindOrFirst(objectSkills,
                       [typeId](const ObjectSkillRecord& r) { return r.typeId == typeId; });
}

const SkillGroupRecord* CSkillPatternTables::FindGroup(int32_t groupId) const {
    return FindOrFirst(groups,
                       [groupId](const SkillGroupRecord& r) { return r.groupId == groupId; });
}

const ObjectSkillRecord* CSequenceComponent::OwnerRecord() const {
    return tables != nullptr ? tables->FindObjectSkill(ownerTypeId) : nullptr;
}

void CSequenceComponent::ClearStep() {
    stepWait = 0;
    stepIndex = 0;
    stepAttack = 0;
    stepStarted = 0;
}

int32_t CSequenceComponent::Start(bool on, int32_t newMode, int32_t requested) {
    if (!on) {
        active = 0;
        return 0;
    }
    active = 1;
    requestedGroup = requested;
    mode = newMode;
    Reset();
    const int32_t result = Advance();
    if (currentGroup == 0) {
        active = 0;
    }
    return result;
}

void CSequenceComponent::Reset() {
    const ObjectSkillRecord* record = OwnerRecord();
    startDelay = record != nullptr ? record->startDelay : 0;
    delayElapsed = 0;
    currentGroup = 0;
    currentSlot = 0;
    groupCount = 0;
    if (record != nullptr) {
        for (const int32_t group : record->groups) {
            groupCount += group != 0 ? 1 : 0;
        }
    }
}

int32_t CSequenceComponent::Advance() {
    const ObjectSkillRecord* record = OwnerRecord();
    switch (mode) {
        case kInOrder:
            currentSlot = currentSlot < groupCount ? currentSlot + 1 : 1;
            break;
        case kRandom:
            // With no groups there is nothing to choose from (and nothing to
            // divide by).
            if (groupCount > 0) {
                currentSlot = GameRand() % groupCount + 1;
            }
            break;
        case kOnceThrough: {
            const int32_t before = currentSlot;
            currentSlot = before + 1;
            if (before >= groupCount) {
                active = 0;
                return currentGroup;
            }
            break;
        }
        case kRequestedGroup:
            // Group id 0 marks an empty slot, never a group to repeat; taken
            // as one, a group ending at once would choose it again without end.
            if (record == nullptr || requestedGroup == 0) {
                return currentGroup;
            }
            for (int32_t slot = 1; slot <= kSlots; ++slot) {
                if (record->groups[slot - 1] == requestedGroup) {
                    currentSlot = slot;
                    currentGroup = requestedGroup;
                    if (stepStarted == 0) {
                        ClearStep();
                        Step();
                    }
                    break;
                }
            }
            return currentGroup;
        default:
            return currentGroup;
    }
    delayElapsed = 0;
    if (record != nullptr && currentSlot >= 1 && currentSlot <= kSlots) {
        currentGroup = record->groups[currentSlot - 1];
    }
    return currentGroup;
}

int32_t CSequenceComponent::Step() {
    if (currentSlot == 0 || currentSlot > groupCount) {
        active = 0;
    }
    stepStarted = 1;
    ++stepIndex;
    if (stepIndex >= 1 && stepIndex <= kSteps && tables != nullptr) {
        if (const SkillGroupRecord* group = tables->FindGroup(currentGroup)) {
            stepWait = group->waits[stepIndex - 1];
            stepAttack = group->attacks[stepIndex - 1];
        }
    }
    if (stepAttack == kEndOfGroup || stepIndex == kSteps + 1) {
        if (requestedGroup == 0) {
            ClearStep();
            Advance();
        } else {
            // The wait and attack that ended the group stay: that attack is
            // launched once more before the group starts again.
            stepIndex = 0;
        }
    }
    return stepStarted;
}

void CSequenceComponent::Update(int32_t elapsedMs) {
    if (active == 0) {
        return;
    }
    if (stepStarted == 0) {
        delayElapsed = SaturatedAdd(delayElapsed, elapsedMs);
        if (delayElapsed < startDelay) {
            return;
        }
        ClearStep();
        if (Step() == 0) {
            return;
        }
    }
    stepWait = SaturatedAdd(stepWait, -int64_t{elapsedMs});
    if (stepWait <= 0) {
        LaunchAttackAtHero(stepAttack);
        Step();
    }
}
