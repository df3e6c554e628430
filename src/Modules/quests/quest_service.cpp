#include "quest_service.h"

int32_t QuestRecord::GetLocalObjectId(int32_t index) const {
    auto found = localObjectIds.find(index);
    return found != localObjectIds.end() ? found->second : -1;
}

const QuestObjective* QuestRecord::GetObjective(const std::string& objective) const {
    auto found = objectives.find(objective);
    return found != objectives.end() ? &found->second : nullptr;
}

bool QuestRecord::IsObjectiveOpen(const std::string& objective) const {
    const QuestObjective* entry = GetObjective(objective);
    return entry != nullptr && entry->open != 0;
}

bool QuestRecord::AreAllGroupObjectsDone() const {
    for (uint8_t done : groupObjectsDone) {
        if (done == 0) {
            return false;
        }
    }
    return true;
}

QuestRecord* CQuestService::FindQuest(const std::string& name) {
    auto found = quests.find(name);
    return found != quests.end() ? &found->second : nullptr;
}

QuestRecord* CQuestService::GetQuest(const std::string& name) {
    QuestRecord& record = quests[name];
    record.name = name;
    return &record;
}

QuestRecord* CQuestService::GetRunningQuest() {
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
            bits |= quest.stateBits;
        }
    }
    return bits;
}

bool CQuestService::IsRandomQuest(const std::string& name) {
    const QuestRecord* quest = FindQuest(name);
    return quest != nullptr && quest->isRandom;
}

int32_t CQuestService::GetQuestTargetId(const std::string& name) {
    const QuestRecord* quest = FindQuest(name);
    return quest != nullptr ? quest->targetId : -1;
}

bool CQuestService::IsQuestNameSet(const std::string& name) {
    return !name.empty() && name != "NoneQuest";
}

bool CQuestService::IsObjectiveNameSet(const std::string& name) {
    return !name.empty() && name != "NoneCondition";
}
