// The city's traffic: the singleton that switches vehicles and pedestrians,
// road links and the ambient trains, and keeps the spawn tables of the
// traffic object; and the manager of the NPC cars that chase missions steer.
// Both are made on first use and live until Shutdown / Destroy; the frame
// calls them on the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAmbientTrain;
class CRoadCrossing;
class CRoadNode;

// A row of the city's vehicle table.
struct CityVehicleRow {
    int32_t typeId = 0;
    std::string text;
};

// The traffic object's spawn set-up, as its class record gives it.
struct TrafficSpawnValues {
    std::array<float, 6> values{};
    struct Lane {
        int32_t id = 0;
        int32_t first = 0;
        int32_t second = 0;
    };
    struct Model {
        std::string name;
        float weight = 0.0f;
    };
    struct Kind {
        int32_t id = 0;
        int32_t first = 0;
        std::vector<Model> models;
        int32_t last = 0;
    };
    std::vector<Lane> lanes;
    std::vector<Kind> kinds;
};

class CCityManager {
public:
    // Reads the level's "Traffic_HasSemaphore" ("LevelSettings", group
    // "Default"); the lights stay on when the setting is absent.
    CCityManager();
    static CCityManager& GetInstance();
    // Whether the instance exists (asking does not make one).
    static bool HasInstance();
    // Deletes the instance (the next GetInstance makes a new one).
    static void Shutdown();

    void StartTraffic();
    void Update(int32_t ms);

    // a != 0 sets the vehicle switch, b != 0 the pedestrian switch.
    void ForwardToTraffic(int32_t a, int32_t b);
    // a != 0 clears the vehicle switch (2 also rebuilds the vehicles); b != 0
    // the pedestrian switch (2 also refills the pedestrians).
    void ClearTrafficSwitch(int32_t a, int32_t b);
    // Switches the traffic connection between two road nodes.
    void SetRoadLink(int32_t a, int32_t b, int32_t c, int32_t d, bool on);
    // Puts back every switched connection.
    void ResetRoadLinks();

    // Heads of ambient trains register when they activate.
    void AddTrainHead(CAmbientTrain* head);
    void RemoveTrainHead(CAmbientTrain* head);
    const std::vector<CAmbientTrain*>& TrainHeads() const { return mTrainHeads; }
    // -1: every train.
    void ShowTrains(int32_t id);
    void HideTrains(int32_t id);

    // The traffic object's spawn set-up; once set up, later records are
    // ignored.
    void ApplyTrafficSpawnRecord(const TrafficSpawnValues& values);
    bool TrafficSetUp() const { return mTrafficSetUp; }
    const TrafficSpawnValues& TrafficSpawn() const { return mSpawn; }
    // The lane entry and the model kind of an id; null when absent.
    const TrafficSpawnValues::Lane* FindLane(int32_t id) const;
    const TrafficSpawnValues::Kind* FindKind(int32_t id) const;

    void AddVehicleRow(const CityVehicleRow& row) { mVehicleRows.push_back(row); }
    const CityVehicleRow* FindVehicleRow(int32_t typeId) const;

    bool VehicleSwitch() const { return mVehicleSwitch; }
    bool PedestrianSwitch() const { return mPedestrianSwitch; }
    int32_t VehicleRebuilds() const { return mVehicleRebuilds; }
    int32_t PedestrianRefills() const { return mPedestrianRefills; }
    bool Started() const { return mStarted; }
    // Switched road links by their four node ids, and whether they are on.
    const std::map<std::array<int32_t, 4>, bool>& RoadLinks() const { return mRoadLinks; }

    // The traffic network's road nodes and crossings, each registration
    // prepended; the route graph is built from them.
    void RegisterRoadNode(CRoadNode* node) { mRoadNodes.insert(mRoadNodes.begin(), node); }
    void RegisterCrossing(CRoadCrossing* crossing) {
        mCrossings.insert(mCrossings.begin(), crossing);
    }
    const std::vector<CRoadNode*>& RoadNodes() const { return mRoadNodes; }
    const std::vector<CRoadCrossing*>& Crossings() const { return mCrossings; }
    bool HasTrafficLights() const { return mHasTrafficLights; }
    void SetHasTrafficLights(bool on) { mHasTrafficLights = on; }

private:
    bool mHasTrafficLights = true;
    std::vector<CRoadNode*> mRoadNodes;
    std::vector<CRoadCrossing*> mCrossings;
    bool mStarted = false;
    bool mVehicleSwitch = false;
    bool mPedestrianSwitch = false;
    int32_t mVehicleRebuilds = 0;
    int32_t mPedestrianRefills = 0;
    int64_t mElapsedMs = 0;
    std::map<std::array<int32_t, 4>, bool> mRoadLinks;
    std::vector<CAmbientTrain*> mTrainHeads;
    bool mTrafficSetUp = false;
    TrafficSpawnValues mSpawn;
    std::map<int32_t, size_t> mLaneIndex;
    std::map<int32_t, size_t> mKindIndex;
    std::vector<CityVehicleRow> mVehicleRows;
};

// The NPC cars of chase missions.
class CNpcCarManager {
public:
    static CNpcCarManager& GetInstance();
    static void Destroy();

    // The text split at "|": its first field is a car's object id, whose
    // chase flag is set; three or four fields also set up the chase with the
    // remaining numbers. A text whose first field is not a number does
    // nothing.
    void StartChase(const std::string& text);

    int32_t ChaseCarId() const { return mChaseCarId; }
    const std::vector<int32_t>& ChaseValues() const { return mChaseValues; }

private:
    int32_t mChaseCarId = -1;
    std::vector<int32_t> mChaseValues;
};
