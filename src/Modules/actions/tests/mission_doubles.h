// Recording doubles of the quest operations, script objects, stand zones,
// minimap and rescue tracker the quest, state and placement actions call,
// and the action world with them in place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_doubles.h"

// One object stands in for five interfaces, so their calls land in a single log and a test can
// compare the order of calls across interfaces. The prefix of an entry tells the interface:
// "missions.", "scripts.", "zones.", "minimap." or "rescue.".
class RecordingMissions final : public IActionMissions,
                                public IActionScriptObjects,
                                public IActionStandZones,
                                public IActionMiniMap,
                                public IActionRescue {
public:
    // The log is held by reference and must outlive this object; MissionWorld passes the log of
    // its own world.
    explicit RecordingMissions(TestLog& log) : log(log) {}

    // --- Quest operations ---
    void SetRunning(const std::string& q, bool on) override {
        log.push_back(Rec("missions.SetRunning", q, on));
    }
    void Activate(const std::string& q, bool on) override {
        log.push_back(Rec("missions.Activate", q, on));
    }
    void HideBriefing(const std::string& q) override {
        log.push_back(Rec("missions.HideBriefing", q));
    }
    void ClearBriefing(const std::string& q) override {
        log.push_back(Rec("missions.ClearBriefing", q));
    }
    void StartSpotThief(const std::string& q, int32_t a, int32_t b) override {
        log.push_back(Rec("missions.StartSpotThief", q, a, b));
    }
    void SpawnSpotThief(const std::string& q, int32_t spread, int32_t radius) override {
        log.push_back(Rec("missions.SpawnSpotThief", q, spread, radius));
    }
    void MarkSpotThief(const std::string& q) override {
        log.push_back(Rec("missions.MarkSpotThief", q));
    }
    void StartCarryToHospital(const std::string& q, int32_t variant) override {
        log.push_back(Rec("missions.StartCarryToHospital", q, variant));
    }
    void StartAutoGraph(const std::string& q) override {
        log.push_back(Rec("missions.StartAutoGraph", q));
    }
    // Set, the quest answers the random-quest actions and condition 403 as a
    // random quest of the pool does.
    bool poolQuest = false;
    // Answer of RandomQuestDestinationNear while poolQuest is set; the double computes nothing
    // from the distance it is given.
    int32_t destinationNear = 0;
    // Without poolQuest the call is refused with false and leaves no log entry, so an empty log
    // shows that no quest took the action.
    bool RandomQuestAction(const std::string& q, int32_t id, int32_t a, int32_t b) override {
        if (poolQuest) {
            log.push_back(Rec("missions.RandomQuestAction", q, id, a, b));
        }
        return poolQuest;
    }
    // The refusal here is -1, again unlogged. With poolQuest set, a distance of 300 is only logged
    // and the answer is destinationNear whatever the distance.
    int32_t RandomQuestDestinationNear(const std::string& q, int32_t distance) override {
        if (!poolQuest) {
            return -1;
        }
        log.push_back(Rec("missions.RandomQuestDestinationNear", q, distance));
        return destinationNear;
    }
    void SetWaypoint(const std::string& q, int32_t index, int32_t value,
                     const std::string& text) override {
        log.push_back(Rec("missions.SetWaypoint", q, index, value, text));
    }
    void SetWaypointObject(const std::string& q, int32_t id) override {
        log.push_back(Rec("missions.SetWaypointObject", q, id));
    }
    void SetMissionMarker(int32_t id, int32_t mode, bool mainLine) override {
        log.push_back(Rec("missions.SetMissionMarker", id, mode, mainLine));
    }
    void ActivateGroupObjects(const std::string& q, int32_t flags) override {
        log.push_back(Rec("missions.ActivateGroupObjects", q, flags));
    }
    void SaveQuest(const std::string& q) override { log.push_back(Rec("missions.SaveQuest", q)); }
    // The log gets the object's id rather than the object, so an expected entry can be written as
    // plain text.
    void SetObjectSilhouette(CGameObject& object, bool on, const std::string& style,
                             int32_t size) override {
        log.push_back(Rec("missions.SetObjectSilhouette", object.id, on, style, size));
    }
    void SetQuestTargetSilhouette(const std::string& q, bool on, const std::string& style,
                                  int32_t size) override {
        log.push_back(Rec("missions.SetQuestTargetSilhouette", q, on, style, size));
    }
    // The result comes from one counter shared by all quests and objectives: the first call
    // returns 1, and a second one for another objective returns 2. Set count beforehand to make
    // the next call return count + 1.
    int32_t AddObjectiveProgress(const std::string& q, const std::string& objective, bool keyed,
                                 int32_t key) override {
        log.push_back(Rec("missions.AddObjectiveProgress", q, objective, keyed, key));
        return ++count;
    }
    // This query is not logged, so setting gangWarShown changes the answer without adding an entry
    // that a test would have to expect.
    bool IsGangWarCounterShown() const override { return gangWarShown; }
    // Only logs: neither count nor gangWarShown changes with it.
    void SetGangWarCount(int32_t n) override { log.push_back(Rec("missions.SetGangWarCount", n)); }

    // --- Script objects ---
    void SetQuestObjectFlags(const std::string& q, int32_t bits, bool set) override {
        log.push_back(Rec("scripts.SetQuestObjectFlags", q, bits, set));
    }
    void SetObjectFlags(int32_t id, int32_t bits) override {
        log.push_back(Rec("scripts.SetObjectFlags", id, bits));
    }
    void StartGraphObject(const std::string& file, int32_t flags) override {
        log.push_back(Rec("scripts.StartGraphObject", file, flags));
    }

    // --- Stand zones ---
    void AssignZone(CGameObject& object) override {
        log.push_back(Rec("zones.AssignZone", object.id));
    }
    void ReleaseZone(CGameObject& object) override {
        log.push_back(Rec("zones.ReleaseZone", object.id));
    }
    // The index alone decides the result and the name is merely logged. The point (7, 8, 9) is
    // written even when the answer is false, so with index -1 a caller that ignores the result
    // would be seen using that point.
    bool FindZone(int32_t index, const std::string& name, float& x, float& y, float& z) override {
        log.push_back(Rec("zones.FindZone", index, name));
        x = 7;
        y = 8;
        z = 9;
        return index >= 0;
    }

    // --- Minimap ---
    void SetObjectMarker(int32_t id, int32_t kind, const std::string& a, const std::string& b,
                         int32_t value) override {
        // The brackets keep empty texts visible in the entry: an empty a is logged as "[]" and
        // can't be confused with a missing argument.
        log.push_back(
            Rec("minimap.SetObjectMarker", id, kind, "[" + a + "]", "[" + b + "]", value));
    }

    // --- Rescue tracker ---
    void Start(const std::vector<int32_t>& ids) override {
        std::string list;
        for (int32_t id : ids) {
            // Ids are joined without blanks: {5, 7} becomes "5,7", and an empty vector gives an
            // empty list. The comma is put before each id but the first, so none trails.
            list += (list.empty() ? "" : ",") + std::to_string(id);
        }
        log.push_back(Rec("rescue.Start", list));
    }
    void Finish() override { log.push_back("rescue.Finish"); }
    void Tag(CGameObject& object) override { log.push_back(Rec("rescue.Tag", object.id)); }

    TestLog& log;
    bool gangWarShown = false;
    // Last value returned by AddObjectiveProgress; it is raised before it is returned.
    int32_t count = 0;
};

// The action world (hero 10000000, acting object 10000001 at (10, 20, 30),
// enemy 10000002 at (50, 0, 0)) with the doubles above in place.
class MissionWorld : public ActionWorld {
public:
    // The base class is built first, so world.log exists when missions takes its reference. The
    // five service pointers lead to the one member, each through its own interface, and stay valid
    // only as long as this object stays where it is.
    MissionWorld() : missions(world.log) {
        services.missions = &missions;
        services.scriptObjects = &missions;
        services.standZones = &missions;
        services.miniMap = &missions;
        services.rescue = &missions;
    }
    // A plain object at a position.
    CGameObject* Make(const Vec3& position = Vec3(), int32_t typeId = 30000) {
        // The arguments change places here: this helper takes the position first because tests
        // vary it more freely than the type, while Create wants the type first.
        return world.Create(typeId, position);
    }

    // Public so that tests can set poolQuest, destinationNear, gangWarShown and count before
    // running an action.
    RecordingMissions missions;
};

// These three ids repeat those the action world gives its objects. They have to change together
// with that world, since tests look objects up and compare log texts by them.
inline constexpr int32_t kHeroId = 10000000;
inline constexpr int32_t kSelfId = 10000001;
inline constexpr int32_t kOtherId = 10000002;
