// The world-object classes of quests and missions as the type-id factory
// makes them, and the values their class records give them. Quests that
// register their objects come with the quests subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "attribute_records_quest.h"
#include "fixed_string.h"
#include "game_object.h"

// A respawn point (types 20005 and 130015): an inert placed object whose
// position is where the hero comes back into the world. It is in the
// respawn-point list from its construction to its destruction.
class CRespawnPoint : public CGameObject {
public:
    explicit CRespawnPoint(int32_t typeId);
    ~CRespawnPoint() override;
    // A respawn point never runs the base update.
    void Update(int32_t /*dt*/) override {}
};

// The level's respawn points in registration order. The list owns none of
// them: the object manager does, and each point leaves the list as it goes,
// so nothing is deleted twice and no entry dangles.
class RespawnPointList {
public:
    static void Add(CGameObject* point);
    static void Remove(const CGameObject* point);
    static CGameObject* FindById(int32_t id);
    // The point nearest to `where` by squared 3D distance; of equally near
    // points the one registered first. Null when there is none.
    static CGameObject* FindNearest(const Vec3& where);
    static size_t Count();
};

// The quest object's class values.
struct QuestObjectValues {
    std::string questName;
    std::string secondName;
    int32_t first = 0;
    bool flag = false;
    std::array<int32_t, 3> values{};
    std::vector<int32_t> list;
    // -1: none.
    int32_t last = -1;
};

class CQuestObject : public CGameObject {
public:
    explicit CQuestObject(int32_t typeId);
    bool IsQuestObject() const override { return true; }

    // The quest name becomes the object's quest name as well; the list's
    // values are appended to the object's own list.
    void ApplyQuestObjectRecord(const QuestObjectValues& record);

    // Keeps its minimap marker on the object while it is shown.
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // The record's values by their use.
    int32_t TriggerDistance() const { return first; }
    bool HidesWhenNear() const { return flag; }
    int32_t VisibleDistance() const { return values[0]; }
    int32_t MarkerKind() const { return values[1]; }
    int32_t GiverFlag() const { return values[2]; }
    int32_t Value() const { return last; }
    bool markerShown = false;

    FixedString questName;
    FixedString secondName;
    int32_t first = 0;
    bool flag = false;
    std::array<int32_t, 3> values{};
    std::vector<int32_t> list;
    int32_t last = 0;
};

// Files a quest definition of a level's object data with the quest manager
// (nothing without one). Random street missions are not among them: they
// come from "RandomQuestConStructConfig.bin" (random_quest_generator.h).
void SetupRandomQuests(const CLevelQuestRecord& record);
