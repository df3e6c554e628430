// The spawn group of the object library, constructed with its type id and
// owned by the object manager; the ids it keeps of the objects it spawned are
// looked up again on every use, so an object removed meanwhile is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attribute_records_quest.h"
#include "fixed_string.h"
#include "game_object.h"

// Type 65000: an invisible object that spawns a group of objects at itself
// and its spawn points, tracks them, and passes its spawn and despawn on to
// the groups it links.
class CSpawnGroup : public CGameObject {
public:
    static constexpr int32_t kMaxSpawnPoints = 24;
    static constexpr int32_t kSlots = 12;
    static constexpr int32_t kMaxLinks = 12;
    static constexpr int32_t kActionSpawn = 628;
    static constexpr int32_t kActionDespawn = 629;
    static constexpr int32_t kConditionWipedOut = 420;

    explicit CSpawnGroup(int32_t typeId);
    ~CSpawnGroup() override;

    void Activate() override;
    void ApplyPlacement(const PlacementRecord& record) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // Fills the group's members from its record.
    void ApplyRecord(const CSpawnGroupRecord& record);
    // Creates the group's objects; every linked group does the same.
    void Spawn();
    // Lets every object of the group run out; every linked group does the
    // same.
    void Despawn();
    // No object of the group, nor of any linked group, lives.
    bool IsWipedOut();

    int32_t defaultType = -1;
    std::vector<int32_t> typeIds;
    int32_t value0 = 0;
    int32_t refObjectId = 0;
    int32_t value5 = 0;
    int32_t value6 = 0;
    int32_t counter = 0;
    int32_t waitMs = 1000;
    int32_t leafWaitMs = 1000;
    int32_t distanceObjectId = -1;
    int32_t value1 = -1;
    int32_t value2 = 1;
    int32_t value3 = 0;
    int32_t spawnPointCount = 0;
    std::array<int32_t, kMaxSpawnPoints> spawnPointIds;
    std::array<int32_t, kSlots> spawned;
    bool faceSpawnPoint = true;
    bool removeOnDestroy = false;
    FixedString name1;
    FixedString name2;
    std::vector<std::string> graphFiles;
    std::array<int32_t, kMaxLinks> linkedIds;
    int32_t valueA = 0;
    int32_t valueB = 0;
    bool signalled = false;
    int32_t placementValue = -1;

private:
    // The linked groups that live, without this one.
    std::vector<CSpawnGroup*> linkedGroups() const;
    int32_t pickType();
    void expireSpawned();
    // Runs `visit` on this group and every group reachable through links,
    // each once, and answers false as soon as a visit does.
    template <typename Visit>
    bool visitLinked(Visit visit);
};
