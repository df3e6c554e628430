// The mission objects that put characters on way-point routes: the quest
// character that walks its route under the quest's NPC states, and the
// spawner that releases enemies in waves on its spawn way-points. The object
// manager owns both; the spawner knows its enemies by id only, so an enemy
// the manager removed simply counts as gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_object.h"

class CAttributeRecord;
class IBattleForm;

// The game as the way-point characters see it: the minimap's markers, the
// quests that count spawned enemies, the enemies' formations and their
// route starts. Without a host the markers and quest counts are skipped,
// the NPC's formation hands out no tokens and spawned enemies keep no
// route start.
class IWaypointHost {
public:
    virtual ~IWaypointHost() = default;
    virtual void SetMiniMapMarker(int32_t objectId, int32_t kind, const std::string& name,
                                  const std::string& quest, int32_t flag) = 0;
    virtual void RemoveMiniMapMarker(int32_t objectId, int32_t kind,
                                     const std::string& name) = 0;
    virtual void AddQuestObject(const std::string& quest, int32_t objectId) = 0;
    // The attack-token formation of enemies fighting `owner`, not yet bound.
    virtual std::unique_ptr<IBattleForm> MakeFormation() = 0;
    // Tells an enemy the way-point its route starts at; nothing for an
    // object that is no enemy.
    virtual void SetRouteStart(CGameObject& enemy, int32_t waypointId) = 0;
    // Gives a freshly spawned enemy the values of its enemy-data row in place
    // of what its class set; nothing for an object that is no enemy.
    virtual void ApplyDataProfile(CGameObject& enemy) = 0;
};

void SetWaypointHost(IWaypointHost* host);
IWaypointHost* GetWaypointHost();

// A quest character, friendly or to be protected, that walks a way-point
// route. The route-following state reads its start way-point and writes its
// speed and flags; the NPC owns an attack-token formation so that enemies
// can gather around it.
class CWaypointNpc : public CGameObject {
public:
    static constexpr int32_t kRouteFinishedCondition = 412;
    static constexpr int32_t kShowMarkerAction = 643;
    static constexpr int32_t kRemoveMarkerAction = 645;

    explicit CWaypointNpc(int32_t typeId);
    ~CWaypointNpc() override;

    // Makes the formation (with this NPC as its owner) before the base's
    // own start.
    void Init() override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // The route-following state treats the NPC as a way-point follower.
    bool IsWayPointNpc() const override { return true; }
    bool IsWaypointFollower() const { return true; }
    // The hero and the enemies pass through the NPC in contact queries.
    bool BlocksContacts() const override { return false; }
    bool AcceptsUpwardContact() const override { return false; }
    // NpcStartWaypoint and NpcMarkerKind; false for other records.
    bool ApplyNpcRecord(const CAttributeRecord& record);

    // The minimap marker of the NPC's kind, shown at most once.
    void SetMarker(int32_t kind, int32_t flag);
    void RemoveMarker();
    // A route starts: not finished, not waiting.
    void BeginRoute(int32_t speed);

    bool flag415 = false;
    int32_t startWaypointId = 0;
    int32_t routeSpeed = 0;
    bool routeFinished = false;
    // The animation-pending flag of the NPC states.
    bool flag413 = false;
    bool flag414 = false;
    // Waiting for the hero.
    bool flag4 = false;
    bool markerShown = false;
    // Keep near the hero.
    bool flag5 = false;
};

// Releases enemies in waves on a list of spawn way-points; every enemy runs
// "Enemy_Move_By_WayPoint.graphml" from its spawn way-point. A wave follows
// when enough of the current wave are gone; the spawner removes itself when
// no spawned enemy is left.
class CWaypointEnemySpawner : public CGameObject {
public:
    static constexpr int32_t kTypeId = 130012;
    static constexpr const char* kEnemyGraph = "Enemy_Move_By_WayPoint.graphml";
    static constexpr size_t kEntriesPerWave = 5;

    struct Entry {
        int32_t typeId = 0;
        int32_t count = 0;
    };
    struct Wave {
        // Read by nothing; kept as the file gives it.
        int32_t secondValue = 0;
        // The killed count at which the next wave spawns.
        int32_t killThreshold = 0;
        std::vector<Entry> entries;
    };

    explicit CWaypointEnemySpawner(int32_t typeId);
    ~CWaypointEnemySpawner() override;

    // Reads the wave file after the base's start.
    void Init() override;
    // Counts the gone, spawns the waves and expires; the base update does not
    // run.
    void Update(int32_t dt) override;
    // SpawnerSetup; false for other records.
    bool ApplySpawnerRecord(const CAttributeRecord& record);

    // A new spawner that carries on where `source` is (a boss starts one):
    // its id, -1 when none could be made.
    static int32_t CloneFrom(const CWaypointEnemySpawner& source);

    // An entry text: exactly two comma-separated numbers.
    static bool ParseEntry(const std::string& text, Entry& entry);
    // The waves of a wave file's bytes, appended; false (what was read kept)
    // when the bytes end early.
    static bool ReadWaves(MemStream& stream, std::vector<Wave>& waves);

    std::vector<Wave> waves;
    std::vector<int32_t> spawnedIds;
    std::vector<int32_t> spawnPoints;
    int32_t killed = 0;
    int32_t spareValue = 0;
    int32_t waveIndex = -1;
    std::string waveFileName;
    bool applyProfile = false;
    // Negative: no limit.
    int32_t budget = -1;
    bool addToQuest = true;

private:
    void spawnWave(size_t index);
    void countGone();
};
