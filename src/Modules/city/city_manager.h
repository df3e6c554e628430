// The city simulation's shared state for the level being played: traffic
// settings, the registries of road nodes and crossings and the road graph
// built from them, the pool of traffic vehicles and the list of those
// driving, the link to the level's traffic manager, the pedestrian manager
// and the ambient trains. One instance, made on first use, started by the
// world once the level's objects exist, updated by it every frame and reset
// and deleted when the level goes; main thread only.
//
// Also here: the NPC-car manager of chase missions, the road closures that
// missions make, and the road links of deferred requests (a stand-in).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_object.h"
#include "pedestrian_manager.h"

class CAmbientTrain;
class CRoadCrossing;
class CRoadNode;
class CTrafficManager;
class CVehicle;
class CVehicleMotion;
struct RoadVertex;

// A pseudo-random integer in [0, n) from the game's seeded generator; 0 for
// n of 0 or less. Every random choice of the traffic goes through it, so a
// seeded run repeats.
int32_t RandomBelow(int32_t n);

// Process-wide traffic flags, set when the city manager is constructed from
// the device profile: traffic lights and crossing phases run, and the
// crossing capacity rule for turns across applies.
bool TrafficHasSemaphore();
bool VehicleFullAI();
void SetTrafficHasSemaphore(bool on);
void SetVehicleFullAI(bool on);

// What the traffic asks of a vehicle it pools, spawns and removes. The
// traffic vehicle implements it; the city keeps vehicles through it so that
// spawning does not depend on how a vehicle drives.
class ITrafficVehicle {
public:
    virtual ~ITrafficVehicle() = default;
    virtual CGameObject& TrafficObject() = 0;
    // The vehicle class itself (null for a vehicle of another kind).
    virtual CVehicle* AsVehicle() { return nullptr; }
    // Called by the pool when the vehicle leaves it / goes back to it.
    virtual void Spawn() = 0;
    virtual void Despawn() = 0;
    // The position and speed (km/h) of its motion part, or of the object.
    virtual Vec3 TrafficPosition() const = 0;
    virtual float TrafficSpeed() const = 0;
    // Whether its driver is on the leg from -> to.
    virtual bool IsOnLeg(const RoadVertex* from, const RoadVertex* to) const = 0;
    // Whether its driver's current leg is a closed turn.
    virtual bool IsCurrentLegClosed() const = 0;
    // Places it on the leg from -> to at `at` with `speed`; false when it has
    // no driving part (the caller then puts it at the point).
    virtual bool AssignRoute(RoadVertex* from, RoadVertex* to, const Vec3& at, float speed) = 0;
};

// The quest whose scripted scene starts or ends (quests implement it).
class IQuestMission {
public:
    virtual ~IQuestMission() = default;
    virtual std::string GetMissionName() const = 0;
};

// Idle traffic vehicles. It keeps lists only: the objects belong to the
// object manager and end with the level.
class CGameObjectPool {
public:
    // Creates objects of the type until `count` are idle; each new one is
    // hidden and inactive. An object that cannot be created is skipped.
    void Prefill(int32_t typeId, int32_t count);
    // The newest idle vehicle, or a new one of the type; spawned and, with a
    // list, appended to it. Null (and nothing counted) when no vehicle can
    // be had.
    ITrafficVehicle* Acquire(int32_t typeId, std::list<ITrafficVehicle*>* list);
    void Release(ITrafficVehicle* vehicle);
    void ReleaseAll(std::list<ITrafficVehicle*>& list);
    // A vehicle that ends: it leaves the idle list and, when it was out
    // (`out`), the count of its model.
    void Forget(ITrafficVehicle* vehicle, bool out);

    const std::list<ITrafficVehicle*>& Idle() const { return mIdle; }
    int32_t OutCount(const std::string& model) const;

private:
    std::list<ITrafficVehicle*> mIdle;
    std::map<std::string, int32_t> mOut;
};

class CCityManager {
public:
    // Reads the device profile and the level settings.
    CCityManager();
    ~CCityManager();
    CCityManager(const CCityManager&) = delete;
    CCityManager& operator=(const CCityManager&) = delete;

    static CCityManager& GetInstance();
    // Whether the instance exists (asking does not make one).
    static bool HasInstance();
    // Deletes the instance (the next GetInstance makes a new one).
    static void Shutdown();

    // --- Lifecycle ---
    // Once per level: resets the traffic manager, reloads the vehicle data
    // table and fills the pool.
    void StartLevel();
    // Level removal: the traffic manager goes back to its start, the update
    // count to 0, the vehicle data table is emptied.
    void Reset();
    // Builds the road graph on the first call, then runs the traffic and the
    // pedestrians.
    void Update(int32_t ms);
    void Draw() {}

    // --- Registries ---
    void RegisterRoadNode(CRoadNode* node) { mRoadNodes.push_front(node); }
    void RegisterJunction(CRoadCrossing* junction) { mJunctions.push_front(junction); }
    // A crossing that ends leaves the registry and the graph's vertices.
    void ForgetJunction(const CRoadCrossing* junction);
    const std::list<CRoadNode*>& RoadNodes() const { return mRoadNodes; }
    const std::list<CRoadCrossing*>& Junctions() const { return mJunctions; }

    // --- Traffic ---
    void SetTrafficManager(CTrafficManager* manager) { mTrafficManager = manager; }
    void ClearTrafficManager(CTrafficManager* manager);
    CTrafficManager* GetTrafficManager() const { return mTrafficManager; }
    // Non-zero values switch vehicle / pedestrian traffic on.
    void ForwardToTraffic(int32_t vehicles, int32_t pedestrians);
    // Non-zero values switch it off; 2 also removes every vehicle
    // (pedestrian) at once.
    void ForwardStopToTraffic(int32_t vehicles, int32_t pedestrians);
    // The scenes of the first story mission play without vehicle traffic.
    void OnSceneStart(const IQuestMission* quest);
    void OnSceneEnd(const IQuestMission* quest);
    void AddActiveVehicle(ITrafficVehicle* vehicle);
    void RemoveActiveVehicle(ITrafficVehicle* vehicle);
    // A vehicle that ends, however its object was destroyed: it leaves the
    // traffic manager's list, the active list, the pool (counted as out when
    // `out`) and the registries of the graph's crossings.
    void ForgetVehicle(ITrafficVehicle& vehicle, bool out);
    const std::list<ITrafficVehicle*>& ActiveVehicles() const { return mActiveVehicles; }
    // The active vehicles that are cars (AsVehicle not null), in the order of
    // ActiveVehicles, each with its motion part: each car's scan of the
    // traffic walks this array rather than the list, a virtual call and two
    // pointers per entry.
    struct SActiveCar {
        CVehicle* car;
        const CVehicleMotion* motion;  // null while the car has none
    };
    const std::vector<SActiveCar>& ActiveCars() const { return mActiveCars; }
    // A car made a new motion part (CVehicle::CreateMotionPart): its entry
    // takes it.
    void RefreshActiveCar(CVehicle* car);
    CGameObject* FindObject(int32_t id) const;
    CGameObjectPool& Pool() { return mPool; }
    CPedestrianManager& Pedestrians() { return mPedestrians; }

    // --- Trains ---
    // The head car of a train registers when it activates; null cars, cars
    // with a car in front and trains already listed are refused.
    bool RegisterTrain(CAmbientTrain* car);
    void RemoveTrain(CAmbientTrain* car);
    const std::vector<CAmbientTrain*>& Trains() const { return mTrains; }
    // -1: every train. False when no registered train matched.
    bool SetTrainsRunning(int32_t trainId, bool running);

    // --- Road graph (road_graph.cpp) ---
    void BuildRoadGraph();
    RoadVertex* AddVertex(CRoadNode* node, CRoadCrossing* junction);
    RoadVertex* FindVertexByRoadNode(const CRoadNode* node) const;
    RoadVertex* FindVertexByJunction(const CRoadCrossing* junction) const;
    RoadVertex* FindVertexById(int32_t id) const;
    void FreeVertices();
    const std::list<std::unique_ptr<RoadVertex>>& Vertices() const { return mVertices; }
    bool GraphBuilt() const { return mGraphBuilt; }

    // --- Spawning queries (traffic_manager.cpp) ---
    // The view weights of a point: `a` scales the removal and outer radius,
    // `b` (asked for when it comes in non-negative) the inner one.
    void GetViewWeights(const Vec3& point, float& a, float& b) const;
    void CollectSpawnCandidates(std::vector<RoadVertex*>& out, const Vec3& centre, int32_t mask,
                                float inner, float outer) const;
    void FindNearestVehiclesOnEdge(ITrafficVehicle*& ahead, ITrafficVehicle*& behind,
                                   const RoadVertex* from, const RoadVertex* to,
                                   const Vec3& point) const;
    bool IsEdgeOccupiedNear(const RoadVertex* from, const RoadVertex* to, const Vec3& point,
                            float radius) const;

    // --- Settings ---
    int32_t UpdateCount() const { return mUpdateCount; }
    bool LevelStarted() const { return mLevelStarted; }
    int32_t PoolSize() const { return mPoolSize; }
    bool DynamicCount() const { return mDynamicCount; }
    float SpeedFactor() const { return mSpeedFactor; }
    float AnticipationFactor() const { return mAnticipationFactor; }
    // Kept for the crossings, which ask the city manager.
    bool HasTrafficLights() const { return TrafficHasSemaphore(); }

    // --- Road closures and the scripted route (road_closures.cpp) ---
    // Ids are vertex ids (those of road nodes and crossings). An id that
    // names no vertex, or a start that is no crossing, closes nothing and
    // is logged. Closing removes at once the traffic cars on a turn that
    // became closed; opening removes none.
    // Closes (or opens) the way from crossing a through b straight on to
    // c, or to where the road stops going straight.
    void CloseSegment(int32_t a, int32_t b, int32_t c, bool close);
    // The loop from crossing a through b to crossing d and back through c.
    void CloseLoop(int32_t a, int32_t b, int32_t c, int32_t d, bool close);
    // A circuit given in order, from its first crossing back to it.
    void ApplyRoute(const std::vector<int32_t>& ids, bool close);
    // A random closed route of `count` vertices from crossing a, leaving
    // it by the arm on the far side from the player.
    void CloseRouteAwayFromPlayer(int32_t a, int32_t count);
    // A random closed route of `count` vertices from crossing a through b,
    // remembered as the scripted route (the old one is replaced unopened).
    void BuildClosedRoute(int32_t a, int32_t b, int32_t count);
    // Opens the scripted route and forgets it.
    void ClearRoute();
    const std::list<RoadVertex*>& ScriptedRoute() const { return mScriptedRoute; }

    // --- Road links of the deferred requests (a stand-in) ---
    void SetRoadLink(int32_t a, int32_t b, int32_t c, int32_t d, bool on);
    void ResetRoadLinks();
    const std::map<std::array<int32_t, 4>, bool>& RoadLinks() const { return mRoadLinks; }

    // The vehicle type the pool is filled with.
    static constexpr int32_t kPooledVehicleType = 30003;
    // The story mission whose scenes run without traffic.
    static constexpr const char* kQuietMission = "story01_mission01";

private:
    void LinkVertex(RoadVertex* vertex);
    void ForgetActiveCar(const ITrafficVehicle* vehicle);
    void ReloadVehicleTable();
    void ClearVehicleTable();

    std::list<CRoadCrossing*> mJunctions;
    std::list<CRoadNode*> mRoadNodes;
    std::list<std::unique_ptr<RoadVertex>> mVertices;
    std::list<ITrafficVehicle*> mActiveVehicles;
    // Kept beside the list, entry by entry, by the three calls that change it.
    std::vector<SActiveCar> mActiveCars;
    std::vector<ITrafficVehicle*> mActiveCarEntries;
    int32_t mUpdateCount = 0;
    CGameObjectPool mPool;
    CPedestrianManager mPedestrians;
    std::vector<CAmbientTrain*> mTrains;
    CTrafficManager* mTrafficManager = nullptr;
    bool mLevelStarted = false;
    bool mGraphBuilt = false;
    int32_t mPoolSize = 0;
    bool mDynamicCount = false;
    float mSpeedFactor = 1.0f;
    float mAnticipationFactor = 1.0f;
    std::map<std::array<int32_t, 4>, bool> mRoadLinks;
    std::list<RoadVertex*> mScriptedRoute;
};
