#include "quest_objects.h"

#include <algorithm>
#include <limits>

#include "quest_manager.h"

namespace {

std::vector<CGameObject*>& RespawnPoints() {
    static std::vector<CGameObject*> points;
    return points;
}

}  // namespace

CRespawnPoint::CRespawnPoint(int32_t typeId) : CGameObject(typeId) {
    RespawnPointList::Add(this);
}

CRespawnPoint::~CRespawnPoint() {
    RespawnPointList::Remove(this);
}

void RespawnPointList::Add(CGameObject* point) {
    RespawnPoints().push_back(point);
}

void RespawnPointList::Remove(const CGameObject* point) {
    std::vector<CGameObject*>& points = RespawnPoints();
    points.erase(std::remove(points.begin(), points.end(), point), points.end());
}

CGameObject* RespawnPointList::FindById(int32_t id) {
    for (CGameObject* point : RespawnPoints()) {
        if (point->id == id) {
            return point;
        }
    }
    return nullptr;
}

CGameObject* RespawnPointList::FindNearest(const Vec3& where) {
    CGameObject* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (CGameObject* point : RespawnPoints()) {
        const float dx = point->position.x - where.x;
        const float dy = point->position.y - where.y;
        const float dz = point->position.z - where.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        if (squared < best) {
            best = squared;
            nearest = point;
        }
    }
    return nearest;
}

size_t RespawnPointList::Count() {
    return RespawnPoints().size();
}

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
