// The controller of the loaded level: it runs the level's sixteen load
// steps, creates the placed objects from the level object file, advances the
// level's managers every frame and unloads the level. It owns the physics
// factory and the collision world, the physics-material colour table, the
// world's contact listener, the static collision, the physics step (on a
// worker when the device profile asks for it) and the list of objects whose
// bodies leave the collision world after it, and the physics debug view.
// One instance; the game creates it with the level's name and deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion_world.h"
#include "object_services.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "vertix/core/vector3d.h"

class CGameObject;
class CGameObjectManager;
class CPedestrianNodeMap;
class CPhysicsDebugLines;
class CStaticCollision;
class CPhysicsFactory;
class CPhysicsWorld;
class CWorld;
class IPhysicsBody;

// The broad-phase pair rules of the game world: a pair meets only when the
// first body's mask and the second body's group share a bit; the city's
// static collision never meets a vehicle that holds its drive objects.
class CWorldContactListener : public IPhysicsContactListener {
public:
    bool ShouldCollide(IPhysicsBody* bodyA, IPhysicsBody* bodyB) override;
    bool NeedsCollision(IPhysicsBody* bodyA, IPhysicsBody* bodyB) override;
    void OnContact(PhysicsContact&) override {}
};

// The colour table of "bullet_materials.xml": a scene material's colour key
// (red in bits 0-7, green 8-15, blue 16-23) to a physics material id.
class CWorldMaterialTable : public IPhysicsMaterialTable {
public:
    bool FindMaterial(int32_t key, int32_t& materialId) const override;
    // Reads the table once; later calls change nothing.
    void Load();
    bool IsEmpty() const { return table.empty(); }
    const std::map<int32_t, int32_t>& Entries() const { return table; }
    // The colour of a material id (the first key that names it).
    bool FindColour(uint16_t materialId, uint8_t rgb[3]) const;

private:
    std::map<int32_t, int32_t> table;
};

// The game objects' segment tests, answered by the collision world.
class CWorldCollisionQueries : public ICollisionWorld {
public:
    explicit CWorldCollisionQueries(CWorld& world) : world(world) {}
    bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                 int32_t group, int32_t mask, vertix::core::vector3df& hit,
                 vertix::core::vector3df& normal) override;
    bool SegmentHits(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                     int32_t group, int32_t mask) override;
    bool IsStepping() const override;
    bool RayTestIgnoring(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                         int32_t group, int32_t mask, vertix::core::vector3df& hit,
                         vertix::core::vector3df& normal, const void* ignoreFirst,
                         const void* ignoreSecond) override;
    bool SegmentHitsIgnoring(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                             int32_t group, int32_t mask, const void* ignoreFirst,
                             const void* ignoreSecond) override;
    bool RayCast(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                 int32_t group, int32_t mask, CollisionRayHit& hit, const void* ignore) override;

private:
    CWorld& world;
};

// What loading and running a level asks of the game's managers above the
// world (cut-scenes, quests, traffic, the HUD, sound, visuals, the device):
// the game fills it in; every operation does nothing by default, so a world
// without hooks loads and runs the objects, the fog and the physics alone.
class IWorldLevelHooks {
public:
    virtual ~IWorldLevelHooks() = default;

    // --- Loading ---
    // Step 1, before the class library: the cut-scene manager releases its
    // registered objects.
    virtual void ResetCutscenes() {}
    // Step 1, after the class library: the quest and random-quest
    // configurations, the arena mode, the registries and tables the level
    // needs, and the camera's mode objects.
    virtual void PrepareLevelManagers() {}
    // Step 6: keeps one texture loaded while the level is; true once held.
    virtual bool PreloadTexture(const char* /*name*/) { return true; }
    // Step 10: between the hero's creation and the next object's.
    virtual void PlaceHeroAtStart(CGameObject& /*hero*/) {}
    virtual void StartTraffic() {}
    // The link object made between two neighbouring markers.
    virtual void SetLinkEnds(CGameObject& /*link*/, const vertix::core::vector3df& /*first*/,
                             const vertix::core::vector3df& /*second*/,
                             CGameObject& /*firstMarker*/) {}
    virtual void AddQuestObject(const std::string& /*quest*/, int32_t /*objectId*/) {}
    // Every object the level creates, once made: the game keeps those its
    // collections place as candidates.
    virtual void OfferCollectionCandidate(int32_t /*objectId*/) {}
    virtual void SetLoadingProgress(int32_t /*percent*/) {}
    // Where the level's camera starts: the streaming loads around it.
    virtual vertix::core::vector3df StartCameraPosition() { return {}; }
    // Step 16 gives the loading threads time with this.
    virtual void Sleep(int32_t ms);
    // The end of loading.
    virtual void EnableAmbience() {}
    virtual void HudFadeOut(float /*seconds*/) {}
    virtual void HudFadeIn(int32_t /*ms*/) {}
    virtual std::string GetDeviceModelName() { return {}; }
    virtual int32_t GetStoryChapter() { return 0; }
    virtual void ShowLoadingIndicator(bool /*on*/) {}

    // --- Every frame ---
    // Traffic, the navigation mesh, the keyframe recorder and the arena
    // mode's pending start, before the objects.
    virtual void UpdateBeforeObjects(int32_t /*frameTimeMs*/) {}
    virtual void UpdateCutscenes(int32_t /*frameTimeMs*/) {}
    // Sound, visual effects and sky, sun occlusion, the object subclasses
    // and the poison effect, after the fog.
    virtual void UpdateAfterObjects(int32_t /*frameTimeMs*/) {}

    // --- Unloading ---
    // Before the object manager goes.
    virtual void ResetQuests() {}
    // After it: the registries, traffic and tables that step 1 made, and the
    // preloaded textures.
    virtual void ReleaseLevelManagers() {}
};

class CWorld final : public IMotionWorld {
public:
    // Settings of the level table read every update.
    static constexpr const char* kLevelSettings = IMotionWorld::kLevelSettings;
    static constexpr int32_t kLoadSteps = 16;
    // Type ids the load steps know by number.
    static constexpr int32_t kHeroTypeId = 20000;
    static constexpr int32_t kLevelControllerTypeId = 100000;
    static constexpr int32_t kMarkerTypeId = 20023;
    static constexpr int32_t kMarkerLinkTypeId = 20024;

    CWorld();
    explicit CWorld(std::string levelName, IWorldLevelHooks* hooks = nullptr);
    // Unloads the level, then deletes the collision world and everything the
    // factory still holds.
    ~CWorld();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    static CWorld* GetInstance() { return sInstance; }

    CPhysicsFactory* GetPhysicsFactory() override;
    // On first use: the factory's world with no sub-steps (one variable step
    // a frame), the world's contact listener and no gravity: the game moves
    // its objects itself.
    CPhysicsWorld* GetCollisionWorld() override;
    // The colour table, read from "bullet_materials.xml" on first use.
    const std::map<int32_t, int32_t>& GetPhysicsMaterialTable();
    void LoadBulletMaterials();
    // The colour of a material for the debug view; false: none (white).
    bool GetMaterialColour(uint16_t materialId, uint8_t rgb[3]);

    // === Level ===
    // One load step, given the frame's time; answers the steps left (0: the
    // level is loaded).
    int32_t LoadStep(int32_t frameTimeMs);
    // Creates the objects of "<name>.lvc"; flag bit 0 activates each. 0, or
    // -1 when the file is missing or not a level object file.
    int32_t CreateLevel(const std::string& name, const std::string& questName, int32_t flags);
    // The random-quest records of "<baseName>.lvc" go to the object
    // manager's quest reader instead of making objects. 0 or -1.
    int32_t LoadQuestRecords(const std::string& baseName);
    // Links each marker to the first later one within 1000 units.
    void LinkMarkers();
    // Lets go of everything the level made; a later LoadStep loads it anew.
    void Unload();
    // The application's frame: the streaming follows the active camera
    // (none: no streaming tick).
    void UpdateCameraStreaming(const vertix::core::vector3df* activeCamera);
    void OnEnterBackground() {}
    void OnEnterForeground() {}

    const std::string& GetName() const { return name; }
    int32_t GetStepsLeft() const { return stepsLeft; }
    float GetProgress() const { return progress; }
    bool IsLevelLoaded() const { return levelLoaded; }
    int32_t GetIndicatorMs() const { return indicatorMs; }
    void SetStopped(bool on) { stopped = on; }
    CStaticCollision& StaticCollision();
    // The loading screen's slow step waits at most this many calls.
    void SetPumpLimit(int32_t limit) { pumpLimit = limit; }

    // The frame's update: the level's managers and objects, the physics
    // settings of the level and the go-ahead for the next physics step.
    void Update(int32_t frameTimeMs);
    // Steps the collision world by the last frame time, once per update: as
    // a task when "Phys_MultiThreaded" is on, else at once.
    void StepPhysics();
    // Waits for the physics task, runs the motion components' step on this
    // (the main) thread, then the bodies of the queued objects leave the world.
    void WaitForPhysics();
    // A motion component's object whose body leaves the collision world at
    // the next WaitForPhysics.
    void QueueWorldRemoval(int32_t objectId) override;
    bool IsPhysicsRunning() const { return physicsRunning.load(std::memory_order_acquire); }
    bool IsPhysicsReady() const { return physicsReady; }
    bool IsPhysicsTaskPending() const { return physicsTaskPending; }
    int32_t GetFrameTimeMs() const { return frameTimeMs; }
    // True when the framework's task queue has nothing queued and no worker
    // is busy.
    static bool IsTaskSystemIdle();
    // "OBJ_CreateLevel" of the device profile.
    static bool IsObjCreateLevelOn();

    // The physics debug view: a batch begun and filled with the lines near
    // the camera while "DrawPhysics" is on (null otherwise); the caller
    // flushes it to its line target.
    CPhysicsDebugLines* CollectDebugLines(const vertix::core::vector3df& camera);
    bool IsDrawPhysicsOn() const { return drawPhysics; }
    // Turns the debug view on whatever the settings say (a developer's
    // switch on the command line); off leaves it to "DrawPhysics".
    void RequestDebugDraw(bool physics, bool navigationMesh) {
        drawPhysicsRequested = physics;
        drawNavMeshRequested = navigationMesh;
    }
    bool IsDrawNavMeshOn() const { return drawNavMeshRequested; }
    // How many of the last batch's lines are the navigation mesh's edges.
    int32_t GetNavMeshLineCount() const { return navMeshLines; }
    float GetDrawPhysicsMaxDist() const { return drawPhysicsMaxDist; }

    // The segment tests game objects call.
    ICollisionWorld& CollisionQueries() { return queries; }
    CWorldContactListener& ContactListener() { return listener; }

    // What the hero's fall into the water asks of the player (the player
    // subsystem fills it): respawn at a respawn point (id, flag).
    using RespawnHandler = std::function<void(CGameObject& hero, int32_t pointId, int32_t flag)>;
    void SetRespawnHandler(RespawnHandler handler) { respawnHandler = std::move(handler); }
    void RequestRespawn(CGameObject& hero, int32_t pointId, int32_t flag) override;

    const std::vector<int32_t>& PendingRemovals() const { return pendingRemovals; }

private:
    static inline CWorld* sInstance = nullptr;

    int32_t RunStep(int32_t step);
    bool StepOne();
    bool StepTen();
    bool StepEleven();
    bool StepSixteen();
    void FinishLoading();
    void TickStreaming(bool normalFrame);
    void UpdateLevel(int32_t frameTime);
    // Fills the traffic's view of the hero and camera and runs the city.
    void UpdateCity(int32_t frameTime);
    void UpdatePhysicsSettings();

    std::string name;
    IWorldLevelHooks defaultHooks;
    IWorldLevelHooks* hooks = &defaultHooks;
    int32_t stepsLeft = kLoadSteps;
    int32_t loadTimeMs = 0;
    int32_t stepTimeMs = 0;
    int32_t pumpLimit = 10;
    int32_t pumpCount = 0;
    int32_t streamStepCalls = 0;
    int32_t texturePreloadPosition = 0;
    float progress = 1.0f;
    bool levelLoaded = false;
    bool stopped = false;
    bool trafficStarted = false;
    bool fadeInPending = true;
    int32_t indicatorMs = 0;
    // The object manager the first step made when there was none.
    std::unique_ptr<CGameObjectManager> ownedObjects;
    std::unique_ptr<CStaticCollision> staticCollision;
    // The level's pedestrian path nodes, made with the level when no map
    // exists and deleted after the level's objects.
    std::unique_ptr<CPedestrianNodeMap> pedestrianNodes;

    // The physics hand-off between the main thread and the worker that runs
    // the step: the worker clears `physicsRunning` when its step is done.
    bool physicsReady = false;
    std::atomic<bool> physicsRunning{false};
    std::atomic<bool> physicsTaskPending{false};
    // Set while the motion components' step waits for the main thread.
    bool actionsDeferred = false;
    bool physicsMultiThreaded = true;
    bool drawPhysics = false;
    bool drawPhysicsRequested = false;
    bool drawNavMeshRequested = false;
    int32_t navMeshLines = 0;
    float drawPhysicsMaxDist = 0.0f;
    int32_t frameTimeMs = 0;
    CWorldContactListener listener;
    CWorldMaterialTable colours;
    CWorldCollisionQueries queries{*this};
    std::vector<int32_t> pendingRemovals;
    std::unique_ptr<CPhysicsDebugLines> debugLines;
    RespawnHandler respawnHandler;
    // Destroyed first: the factory deletes the world, bodies and shapes.
    std::unique_ptr<CPhysicsFactory> factory;
    CPhysicsWorld* collisionWorld = nullptr;
};
