/*
 * Finds quests by name and answers questions about their state, with null, false or -1 for what is
 * not found. GetQuest adds a missing quest, while the Find functions do not, so the read-only
 * queries are built on those. Questions about running quests scan the map for the running flag.
 * Ring tests on a quest take the passed check as an argument; IsRingPassed uses the one check
 * installed for the whole program.
 */
#include "quest_service.h"

#include <algorithm>

int32_t QuestState::GetLocalObjectId(int32_t index) const {
    const IStreetMission* mission = StreetMission();
    return mission != nullptr ? mission->GetObjectCode(index) : -1;
}

const QuestObjective* QuestState::GetObjective(const std::string& objective) const {
    auto found = objectives.find(objective);
    return found != objectives.end() ? &found->second : nullptr;
}

bool QuestState::IsObjectiveOpen(const std::string& objective) const {
    const QuestObjective* entry = GetObjective(objective);
    return entry != nullptr && entry->open != 0;
}

// True for an empty list as well.
bool QuestState::AreAllGroupObjectsDone() const {
    for (uint8_t done : groupObjectsDone) {
        if (done == 0) {
            return false;
        }
    }
    return true;
}

namespace {
std::function<bool(int32_t)> gRingPassed;
}  // namespace

void SetRingPassedTest(std::function<bool(int32_t)> test) {
    gRingPassed = std::move(test);
}

bool IsRingPassed(int32_t objectId) {
    // Calling an empty std::function throws, so without an installed test every ring counts as not
    // passed.
    return gRingPassed && gRingPassed(objectId);
}

bool QuestState::AreAllRingsPassed(const std::function<bool(int32_t)>& passed) const {
    for (int32_t id : ringCourse) {
        if (!passed(id)) {
            return false;
        }
    }
    return true;
}

// True when no unpassed ring comes before ringId. On the course 5, 8, 9 with only 5 passed, 5 and
// 8 give true and 9 gives false. A ring that is not on the course gives true, unless the course is
// empty.
bool QuestState::IsCurrentRouteObject(int32_t ringId,
                                      const std::function<bool(int32_t)>& passed) const {
    if (ringCourse.empty()) {
        return false;
    }
    for (int32_t id : ringCourse) {
        if (id == ringId) {
            return true;
        }
        if (!passed(id)) {
            // A ring before it is still to be flown, unless it is not on
            // the course at all.
            return std::find(ringCourse.begin(), ringCourse.end(), ringId) == ringCourse.end();
        }
    }
    return true;
}

QuestState* CQuestService::FindQuest(const std::string& name) {
    auto found = quests.find(name);
    return found != quests.end() ? &found->second : nullptr;
}

// The map lookup creates a default record for an unknown name, and storing the name makes the new
// record carry its own key. Use FindQuest to test whether a quest exists.
QuestState* CQuestService::GetQuest(const std::string& name) {
    QuestState& record = quests[name];
    record.name = name;
    return &record;
}

// If several quests run, the first in map order is returned.
QuestState* CQuestService::GetRunningQuest() {
    for (auto& [name, quest] : quests) {
        if (quest.running) {
            return &quest;
        }
    }
    return nullptr;
}

bool CQuestService::IsAnyQuestRunning() {
    return GetRunningQuest() != nullptr;
}

uint32_t CQuestService::GetRunningQuestBits() {
    uint32_t bits = 0;
    for (const auto& [name, quest] : quests) {
        if (quest.running) {
            // Bits of all running quests are merged: 1 and 4 give 5.
            bits |= quest.stateBits;
        }
    }
    return bits;
}

// Both masks are cleared first, so they are 0 when nothing runs. The result tells that case from
// running quests that set no masks. An ability may end up in both.
bool CQuestService::GetAbilityMasks(uint32_t& forbidden, uint32_t& forced) {
    forbidden = 0;
    forced = 0;
    bool any = false;
    for (const auto& [name, quest] : quests) {
        if (quest.running) {
            any = true;
            forbidden |= quest.forbiddenAbilities;
            forced |= quest.forcedAbilities;
        }
    }
    return any;
}

const QuestState* CQuestService::FindQuestConst(const std::string& name) const {
    auto found = quests.find(name);
    return found != quests.end() ? &found->second : nullptr;
}

bool CQuestService::IsRandomQuest(const std::string& name) const {
    const QuestState* quest = FindQuestConst(name);
    return quest != nullptr && quest->isRandom;
}

int32_t CQuestService::GetQuestTargetId(const std::string& name) const {
    const QuestState* quest = FindQuestConst(name);
    return quest != nullptr ? quest->targetId : -1;
}

int32_t CQuestService::GetLocalObjectId(const std::string& name, int32_t localIndex) const {
    const QuestState* quest = FindQuestConst(name);
    return quest != nullptr ? quest->GetLocalObjectId(localIndex) : -1;
}

// An unknown name is ignored, not created, and the same id can be added more than once.
void CQuestService::AddQuestObject(const std::string& name, int32_t objectId) {
    if (QuestState* quest = FindQuest(name)) {
        quest->objects.push_back(objectId);
    }
}

// An empty name and the placeholder "NoneQuest" both count as no quest; the comparison is
// case-sensitive.
bool CQuestService::IsQuestNameSet(const std::string& name) {
    return !name.empty() && name != "NoneQuest";
}

bool CQuestService::IsObjectiveNameSet(const std::string& name) {
    return !name.empty() && name != "NoneCondition";
}
