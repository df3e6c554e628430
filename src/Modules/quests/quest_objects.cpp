#include "quest_objects.h"

#include "quest_manager.h"

CQuestHelperObject::CQuestHelperObject(int32_t typeId) : CGameObject(typeId) {}

CQuestObject::CQuestObject(int32_t typeId) : CGameObject(typeId) {}

void CQuestObject::ApplyQuestObjectRecord(const QuestObjectValues& record) {
    questName = FixedString(record.questName);
    names[2] = questName;
    secondName = FixedString(record.secondName);
    first = record.first;
    flag = record.flag;
    values = record.values;
    list.insert(list.end(), record.list.begin(), record.list.end());
    last = record.last;
}

namespace {

std::map<int32_t, std::vector<CLevelQuestRecord>>& Definitions() {
    static std::map<int32_t, std::vector<CLevelQuestRecord>> definitions;
    return definitions;
}

}  // namespace

const std::map<int32_t, std::vector<CLevelQuestRecord>>& RandomQuestDefinitions() {
    return Definitions();
}

void SetupRandomQuests(const CLevelQuestRecord& record) {
    Definitions()[record.kind].push_back(record);
    // The other kinds are the level's story and side quests.
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->AddQuest(record);
    }
}

void ClearRandomQuests() {
    Definitions().clear();
}
