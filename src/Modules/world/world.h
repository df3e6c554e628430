// The game world's physics side: it owns the physics factory and the
// collision world, the physics-material colour table, the world's contact
// listener, the per-frame physics settings, the physics step and the list
// of objects whose bodies leave the collision world after it, and the
// physics debug view. One instance; the game creates it before its level
// and deletes it after the object manager.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "object_services.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "vertix/core/vector3d.h"

class CGameObject;
class CPhysicsDebugLines;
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

private:
    CWorld& world;
};

class CWorld {
public:
    // Settings of the level table read every update.
    static constexpr const char* kLevelSettings = "LevelSettings";

    CWorld();
    // Deletes the collision world and everything the factory still holds.
    ~CWorld();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    static CWorld* GetInstance() { return sInstance; }

    CPhysicsFactory* GetPhysicsFactory();
    // On first use: the factory's world with no sub-steps (one variable step
    // a frame), the world's contact listener and no gravity: the game moves
    // its objects itself.
    CPhysicsWorld* GetCollisionWorld();
    // The colour table, read from "bullet_materials.xml" on first use.
    const std::map<int32_t, int32_t>& GetPhysicsMaterialTable();
    void LoadBulletMaterials();
    // The colour of a material for the debug view; false: none (white).
    bool GetMaterialColour(uint16_t materialId, uint8_t rgb[3]);

    // The frame's update (after the objects' update): the physics settings
    // of the level and the go-ahead for the next physics step.
    void Update(int32_t frameTimeMs);
    // Steps the collision world by the last frame time, once per update.
    void StepPhysics();
    // After the step: the bodies of the queued objects leave the world.
    void WaitForPhysics();
    // A motion component's object whose body leaves the collision world at
    // the next WaitForPhysics.
    void QueueWorldRemoval(int32_t objectId);
    bool IsPhysicsRunning() const { return physicsRunning; }
    bool IsPhysicsReady() const { return physicsReady; }
    int32_t GetFrameTimeMs() const { return frameTimeMs; }

    // The physics debug view: a batch begun and filled with the lines near
    // the camera while "DrawPhysics" is on (null otherwise); the caller
    // flushes it to its line target.
    CPhysicsDebugLines* CollectDebugLines(const vertix::core::vector3df& camera);
    bool IsDrawPhysicsOn() const { return drawPhysics; }
    float GetDrawPhysicsMaxDist() const { return drawPhysicsMaxDist; }

    // The segment tests game objects call.
    ICollisionWorld& CollisionQueries() { return queries; }
    CWorldContactListener& ContactListener() { return listener; }

    // What the hero's fall into the water asks of the player (the player
    // subsystem fills it): respawn at a respawn point (id, flag).
    using RespawnHandler = std::function<void(CGameObject& hero, int32_t pointId, int32_t flag)>;
    void SetRespawnHandler(RespawnHandler handler) { respawnHandler = std::move(handler); }
    void RequestRespawn(CGameObject& hero, int32_t pointId, int32_t flag);

    const std::vector<int32_t>& PendingRemovals() const { return pendingRemovals; }

private:
    static inline CWorld* sInstance = nullptr;

    bool physicsReady = false;
    bool physicsRunning = false;
    bool physicsMultiThreaded = true;
    bool drawPhysics = false;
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
