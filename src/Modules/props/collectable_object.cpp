/*
 * Passes what a collectible's behaviour graph reports on to the world collection manager and plays
 * the pickup sounds. Init or ApplyMissionAttribute stores the kind and the names first, and
 * ExecuteAction sends whatever is stored when an action arrives, so one of the two has to run
 * before the graph reports a find. StartCollectableMission does this for an object that a mission
 * has just made.
 */
#include "collectable_object.h"

#include <iterator>

#include "object_services.h"
#include "world_collection_manager.h"

namespace {

struct MissionNames {
    const char* quest;
    const char* task;
    bool pickupSounds;
};

// The row index is the kind, so the order of rows is fixed: kind 2 gives the mystery item's names
// and its sounds. A row added at the end widens the range that Init and HasPickupSounds accept,
// since both take it from the array's size.
constexpr MissionNames kMissions[] = {
    {"CollectionMission003CollectDailyLantern",
     "CollectionMission003CollectDailyLantern_FinishMission", true},
    {"CollectionMission002DestoyBox", "CollectionMission002DestoyBox_FinishMission", false},
    {"CollectionMission001MysteryItem", "CollectionMission001MysteryItem_FinishMission", true},
    {"CollectionMission006DamageElecBox", "CollectionMission006DamageElecBox_FinishMission", false},
    {"CollectionMission007GreyMothPhoto", "CollectionMission007GreyMothPhoto_FinishMission", true},
};

constexpr const char* kLoopSound = "ev_sfx_collectable_loop";
constexpr const char* kGrabSound = "ev_sfx_collectable_grab";

// The range is checked before the table is read, so kinds such as -1 or 5 are silent.
bool HasPickupSounds(int32_t kind) {
    return kind >= 0 && kind < static_cast<int32_t>(std::size(kMissions)) &&
           kMissions[kind].pickupSounds;
}

}  // namespace

CCollectableObject::CCollectableObject(int32_t typeId) : CGameObject(typeId) {}

CCollectableObject::~CCollectableObject() = default;

void CCollectableObject::Init(int32_t kind_, const std::string& collectionName_) {
    kind = kind_;
    collectionName = collectionName_;
    // The collection name has already changed by here whatever the kind is: kind 7 after kind 0
    // leaves the names of kind 0 beside the new collection.
    if (kind >= 0 && kind < static_cast<int32_t>(std::size(kMissions))) {
        questName = kMissions[kind].quest;
        taskName = kMissions[kind].task;
    }
}

// Takes the names from the caller for any kind, without the table. A later Init with a kind from 0
// to 4 replaces them.
void CCollectableObject::ApplyMissionAttribute(int32_t kind_, const std::string& quest,
                                               const std::string& task,
                                               const std::string& collectionName_) {
    kind = kind_;
    collectionName = collectionName_;
    taskName = task;
    questName = quest;
}

void CCollectableObject::playPickupSound() {
    if (!HasPickupSounds(kind)) {
        return;
    }
    // The loop stops before the grab sound starts, and stops even when there is no sound manager.
    StopSound(kLoopSound);
    // A one-shot at the object: the handle is not kept.
    if (IObjectSoundManager* sound = Services().sound) {
        sound->PlaySound(kGrabSound, position, std::string(), 1, 1);
    }
}

void CCollectableObject::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                       int32_t param2, int32_t param3, const std::string& text) {
    CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
    switch (actionId) {
        case kFirstFindPopupAction:
            if (collections != nullptr) {
                collections->ShowFirstFindPopup(collectionName);
            }
            return;
        case kCollectAction:
            if (collections != nullptr) {
                collections->OnItemCollected(collectionName, kind, reportId != 0 ? reportId : id,
                                             questName, taskName);
            }
            // Outside the manager check, so the pickup is heard even when no collection manager
            // exists.
            playPickupSound();
            return;
        case kCollectForObjectiveAction:
            playPickupSound();
            if (collections != nullptr) {
                collections->OnItemCollectedForObjective(questName, taskName, collectionName);
            }
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

void StartCollectableMission(CGameObject& mission, int32_t kind, const std::string& collection,
                             int32_t reportId) {
    if (auto* collectable = dynamic_cast<CCollectableObject*>(&mission)) {
        collectable->Init(kind, collection);
        collectable->SetReportId(reportId);
    }
}
