#include "sequence_component.h"

#include <algorithm>
#include <cstdlib>

#include "game_random.h"
#include "object_skills.h"

namespace {

constexpr int32_t kSlots = 5;
constexpr int32_t kSteps = 6;

// Table values are any int32: sums that would leave that range stay at its
// ends.
int32_t SaturatedAdd(int32_t value, int64_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(value + amount, INT32_MIN, INT32_MAX));
}

}  // namespace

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
    delayElapsed = 0;
    currentGroup = 0;
    currentSlot = 0;
    groupCount = 0;
    startDelay = 0;
    if (skills != nullptr) {
        const CGameObjectSkill& record = skills->FindObjectSkill(ownerTypeId);
        startDelay = record.startDelay;
        for (const int32_t group : record.skills) {
            groupCount += group != 0 ? 1 : 0;
        }
    }
}

int32_t CSequenceComponent::Advance() {
    // An empty table answers an empty sequence: no groups, no delay.
    const CGameObjectSkill* record =
        skills != nullptr ? &skills->FindObjectSkill(ownerTypeId) : nullptr;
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
                if (record->skills[slot - 1] == requestedGroup) {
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
        currentGroup = record->skills[currentSlot - 1];
    }
    return currentGroup;
}

int32_t CSequenceComponent::Step() {
    if (currentSlot == 0 || currentSlot > groupCount) {
        active = 0;
    }
    stepStarted = 1;
    ++stepIndex;
    if (stepIndex >= 1 && stepIndex <= kSteps && skills != nullptr) {
        const CGameObjectSkillGroup& group = skills->FindObjectSkillGroup(currentGroup);
        stepWait = group.params[stepIndex - 1];
        stepAttack = group.skills[stepIndex - 1];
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
