// The world object of a collection item: a pickup (a daily newspaper, a
// mystery item, a photo spot) or what a crate or an electrical box leaves
// behind. Its behaviour graph reports the find through actions 521, 667
// and 669; the object passes it to the world collections with the name of
// its collection and the quest objective the collection completes, and
// plays the pickup sounds. Owned by the object manager like any object.
#pragma once

#include <cstdint>
#include <string>

#include "game_object.h"

class CCollectableObject : public CGameObject {
public:
    static constexpr int32_t kFirstFindPopupAction = 521;
    static constexpr int32_t kCollectAction = 667;
    static constexpr int32_t kCollectForObjectiveAction = 669;

    explicit CCollectableObject(int32_t typeId);
    ~CCollectableObject() override;

    using CGameObject::Init;
    // The kind (0 to 4 names the collection mission and its quest
    // objective; any other kind keeps the names as they are) and the
    // collection's name.
    void Init(int32_t kind, const std::string& collectionName);
    void ApplyMissionAttribute(int32_t kind, const std::string& quest, const std::string& task,
                               const std::string& collectionName);
    // The id a find is recorded under; 0 records the object's own id.
    void SetReportId(int32_t id) { reportId = id; }

    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    int32_t reportId = 0;
    int32_t kind = 0;
    std::string collectionName;
    std::string questName;
    std::string taskName;

private:
    void playPickupSound();
};

// A collection mission's start on the object made for it: a collectible
// takes the kind and the collection's name and records its finds under
// `reportId`; other objects are left as they are.
void StartCollectableMission(CGameObject& mission, int32_t kind, const std::string& collection,
                             int32_t reportId);
