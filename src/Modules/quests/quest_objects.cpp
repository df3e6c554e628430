/*
 * Keeps one program-wide list of respawn points and runs the quest objects placed in a level.
 * Respawn points enter the list in their constructor and leave it in their destructor, and lookups
 * scan it from the front. A quest object takes its values from a record; its numbered conditions
 * and actions then become calls on the quest manager, by quest name, and on the quest world, which
 * takes the minimap markers. markerShown ties the actions to Update: actions set or clear it, and
 * Update refreshes the marker while it is set.
 */
#include "quest_objects.h"

#include <algorithm>
#include <limits>

#include "object_manager.h"
#include "quest_manager.h"

namespace {

// The vector is built on the first call, so a respawn point constructed during static
// initialisation still finds a usable list.
std::vector<CGameObject*>& RespawnPoints() {
    static std::vector<CGameObject*> points;
    return points;
}

}  // namespace

CRespawnPoint::CRespawnPoint(int32_t typeId) : CGameObject(typeId) {
    // Only the pointer is stored. Id and position are read at each lookup, so values given to the
    // object after construction are still found.
    RespawnPointList::Add(this);
}

CRespawnPoint::~CRespawnPoint() {
    RespawnPointList::Remove(this);
}

// Duplicates are not checked: a point added twice is listed twice, and one Remove takes out both
// entries.
void RespawnPointList::Add(CGameObject* point) {
    RespawnPoints().push_back(point);
}

void RespawnPointList::Remove(const CGameObject* point) {
    std::vector<CGameObject*>& points = RespawnPoints();
    // Keeps the order of the remaining points, which decides ties in FindNearest. A point that is
    // not listed changes nothing.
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
        // The root is not needed, since squares sort the same way: from the origin, (3, 4, 0)
        // gives 25 and beats (0, 0, 6) with 36.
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

// The object's id must be set before this runs, because it is handed to the quest at the end.
void CQuestObject::ApplyQuestObjectRecord(const QuestObjectValues& record) {
    questName = FixedString(record.questName);
    names[2] = questName;
    secondName = FixedString(record.secondName);
    first = record.first;
    flag = record.flag;
    values = record.values;
    // The other values are overwritten but this one grows, so applying a record twice leaves its
    // linked ids in the list twice.
    list.insert(list.end(), record.list.begin(), record.list.end());
    last = record.last;
    CQuestManager* quests = CQuestManager::GetInstance();
    // "NoneQuest" marks an object without a quest; the test keeps that placeholder from being
    // looked up as a real quest name.
    if (quests != nullptr && record.questName != "NoneQuest") {
        quests->GetQuest(questName)->SetQuestObjectId(id);
    }
}

void SetupRandomQuests(const CLevelQuestRecord& record) {
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->AddQuest(record);
    }
}

// --- The quest object's conditions and actions ---

namespace {

// Null both without a manager and with a manager that has no world, so callers test the result
// before each use.
IQuestWorld* QuestWorld() {
    CQuestManager* quests = CQuestManager::GetInstance();
    return quests != nullptr ? quests->World() : nullptr;
}

// Both -1 and 0 stand for no marker.
bool HasMarkerKind(int32_t kind) {
    return kind != -1 && kind != 0;
}

}  // namespace

void CQuestObject::Update(int32_t dt) {
    if (markerShown) {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->GetQuest(questName);
        }
        // The marker is sent again on each update with the last argument false, even when the
        // action that first showed it passed true.
        if (IQuestWorld* world = QuestWorld()) {
            world->SetMiniMapTarget(id, MarkerKind(), questName.c_str(), secondName.c_str(), 0,
                                    false);
        }
    }
    CGameObject::Update(dt);
}

// Answers 1 or 0 for the quest conditions. Other ids go to the base class, and without a quest
// manager so do all of them.
int32_t CQuestObject::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    CQuestManager* quests = CQuestManager::GetInstance();
    if (quests == nullptr) {
        return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
    switch (conditionId) {
        case 404:
            // The empty name is tested first, so no lookup is made for an object without a quest
            // name.
            return !questName.IsEmpty() && quests->GetQuest(questName)->running ? 1 : 0;
        case 429:
            return quests->TryUnlockQuest(questName) ? 1 : 0;
        case 430:
            return quests->GetQuest(questName)->IsFinished() ? 1 : 0;
        case 431:
            return last != -1 ? 1 : 0;
        case 432:
            return IsValidConditionName(secondName) ? 1 : 0;
        case 433:
            return quests->IsQuestObjectiveActive(questName, secondName) ? 1 : 0;
        case 434:
            // At exactly the trigger distance the hero is in range.
            return GetDistanceToPlayer() <= static_cast<float>(TriggerDistance()) ? 1 : 0;
        // Gives 0 when the quest is not active or has no objective of that name, so "not complete"
        // and "not there" look the same to the graph.
        case 435: {
            CQuest* active = quests->FindActiveQuest(questName);
            CQuestObjective* objective =
                active != nullptr ? active->GetObjective(secondName) : nullptr;
            return objective != nullptr && objective->IsComplete() ? 1 : 0;
        }
        case 436:
            return quests->GetQuest(questName)->IsInProgress() ? 1 : 0;
        case 438:
            return quests->IsAnyQuestRunning() ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

// Without a quest manager every action falls through to the base class. The world may be missing
// on its own, so each marker action tests it separately.
void CQuestObject::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                 int32_t param2, int32_t param3, const std::string& text) {
    CQuestManager* quests = CQuestManager::GetInstance();
    IQuestWorld* world = QuestWorld();
    if (quests == nullptr) {
        CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
        return;
    }
    const int32_t kind = MarkerKind();
    switch (actionId) {
        // Sends the marker once, without testing its kind or touching markerShown, so Update does
        // not keep it going by itself.
        case 94:
            if (world != nullptr) {
                world->SetMiniMapTarget(id, kind, questName.c_str(), secondName.c_str(), 0, false);
            }
            return;
        case 634:
        case 652:
            quests->GetQuest(questName)->Start();
            return;
        // Handled here by doing nothing, which keeps the base class from receiving the action.
        case 635:
            return;
        // The two actions differ only in the value passed on: 636 gives true, 637 gives false.
        // Linked ids without an object are skipped.
        case 636:
        case 637:
            for (int32_t linked : list) {
                CGameObjectManager* objects = CGameObjectManager::GetInstance();
                if (CGameObject* object =
                        objects != nullptr ? objects->GetObject(linked) : nullptr) {
                    object->SetFlags(1, actionId == 636);
                }
            }
            return;
        case 640:
        case 641:
            if (CQuest* active = quests->FindActiveQuest(questName)) {
                if (CQuestObjective* objective = active->GetObjective(secondName)) {
                    objective->AddProgress(1);
                }
            }
            return;
        case 642:
            // At exactly the visible distance the object is off.
            if (HidesWhenNear()) {
                // With a visible distance of 500, a hero at 500.0 gives 0 and one at 500.5 gives
                // 1. When the flag is off, active keeps its value.
                active = GetDistanceToPlayer() > static_cast<float>(VisibleDistance()) ? 1 : 0;
            }
            return;
        // Needs the quest in progress and a marker not yet shown, so repeating the action does
        // nothing until 645 clears markerShown.
        case 643:
        case 644:
            if (HasMarkerKind(kind) && !markerShown &&
                quests->GetQuest(questName)->IsInProgress()) {
                if (world != nullptr) {
                    world->SetMiniMapTarget(id, kind, questName.c_str(), secondName.c_str(), 0,
                                            actionId == 644);
                }
                // Set even without a world; Update then sends the marker once a world is there.
                markerShown = true;
            }
            return;
        case 645:
            if (HasMarkerKind(kind)) {
                if (world != nullptr) {
                    world->RemoveMiniMapMarker(id, kind, questName.c_str());
                }
                markerShown = false;
            }
            return;
        // Like 644, but without requiring the quest to be in progress.
        case 646:
            if (HasMarkerKind(kind) && !markerShown) {
                quests->GetQuest(questName);
                if (world != nullptr) {
                    world->SetMiniMapTarget(id, kind, questName.c_str(), secondName.c_str(), 0,
                                            true);
                }
                markerShown = true;
            }
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}
