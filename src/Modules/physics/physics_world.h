// The physics world: the game's one door to the Bullet dynamics world. It
// configures Bullet, holds the bodies, joints and actions added to it, steps
// with the frame time, reports new contact points to a contact listener,
// gathers the contact manifolds after every step and answers ray queries.
// The physics factory creates and owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vertix/core/vector3d.h"

class btBroadphaseInterface;
class btCollisionConfiguration;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btDbvtBroadphase;
class btGhostPairCallback;
class btIDebugDraw;
class btSequentialImpulseConstraintSolver;
class CGameObject;
class CPhysicsActionAdapter;
class CPhysicsDispatcher;
class CPhysicsDynamicsWorld;
class CPhysicsGhostBody;
class CPhysicsOverlapFilter;
class CPhysicsPairCache;
class CPhysicsRigidBody;
class CPhysicsShape;
class CPhysicsWorld;
class IPhysicsBody;
class IPhysicsDebugSink;
class IPhysicsJoint;

// One contact manifold with at least one point, after a step.
struct PhysicsManifoldRecord {
    struct Point {
        vertix::core::vector3df pointOnA;
        vertix::core::vector3df pointOnB;
        vertix::core::vector3df normalOnB;
        float distance = 0.0f;  // negative when penetrating
        int32_t materialA = 0;
        int32_t materialB = 0;
    };
    IPhysicsBody* bodyA = nullptr;
    IPhysicsBody* bodyB = nullptr;
    int32_t pointCount = 0;  // 1 to 4
    Point points[4];
};

// A new contact point; the listener may change restitution and friction.
struct PhysicsContact {
    IPhysicsBody* bodyA = nullptr;
    IPhysicsBody* bodyB = nullptr;
    vertix::core::vector3df pointOnA;
    vertix::core::vector3df pointOnB;
    vertix::core::vector3df normalOnB;
    int32_t materialA = 0;
    int32_t materialB = 0;
    float restitution = 0.0f;
    float friction = 0.0f;
};

class IPhysicsContactListener {
public:
    virtual ~IPhysicsContactListener() = default;
    // Asked when the broadphase pairs two objects.
    virtual bool ShouldCollide(IPhysicsBody* bodyA, IPhysicsBody* bodyB) = 0;
    virtual bool NeedsCollision(IPhysicsBody* bodyA, IPhysicsBody* bodyB) = 0;
    virtual void OnContact(PhysicsContact& contact) = 0;
};

// Game logic run on every internal tick of the world.
class IPhysicsAction {
public:
    virtual ~IPhysicsAction() = default;
    virtual void UpdateAction(CPhysicsWorld* world) = 0;
};

// The result of a ray query; written only on a hit.
struct PhysicsRayHit {
    IPhysicsBody* body = nullptr;
    // Written only when the body's owner is a motion component.
    CGameObject* gameObject = nullptr;
    vertix::core::vector3df hitPoint;
    vertix::core::vector3df hitNormal;
    int32_t material = 0;
    float distance = 0.0f;
    bool wantTriangle = false;  // input
    bool hasTriangle = false;
    vertix::core::vector3df triangle[3];
};

// The abstract world: its contact list and its operations.
class IPhysicsWorld {
public:
    virtual ~IPhysicsWorld() = default;
    virtual void AddBody(IPhysicsBody* body) = 0;
    virtual void RemoveBody(IPhysicsBody* body) = 0;
    virtual vertix::core::vector3df GetGravity() const = 0;
    virtual void SetGravity(const vertix::core::vector3df& gravity) = 0;
    virtual void Step(uint32_t elapsedMs) = 0;
    virtual void AddAction(IPhysicsAction* action) = 0;
    virtual void RemoveAction(IPhysicsAction* action) = 0;
    virtual void SetContactListener(IPhysicsContactListener* listener) = 0;
    virtual void AddJoint(IPhysicsJoint* joint) = 0;
    virtual void RemoveJoint(IPhysicsJoint* joint) = 0;
    virtual void DebugDraw() = 0;
    virtual bool HasDebugDrawer() const = 0;
    virtual bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                         int32_t group, int32_t mask, PhysicsRayHit& hit,
                         IPhysicsBody* exclude) = 0;
    virtual bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                         int32_t group, int32_t mask, PhysicsRayHit& hit,
                         const std::vector<IPhysicsBody*>& exclude) = 0;
    virtual bool RayTestAny(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                            int32_t group, int32_t mask, PhysicsRayHit& hit,
                            IPhysicsBody* exclude) = 0;
    virtual bool RayTestAny(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                            int32_t group, int32_t mask, PhysicsRayHit& hit,
                            const std::vector<IPhysicsBody*>& exclude) = 0;
    virtual bool RayTestBody(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                             IPhysicsBody* body, int32_t group, PhysicsRayHit& hit) = 0;
    virtual bool RayTestBodyAny(const vertix::core::vector3df& from,
                                const vertix::core::vector3df& to, IPhysicsBody* body,
                                int32_t group, PhysicsRayHit& hit) = 0;
    virtual void GatherContacts() = 0;

    const std::vector<PhysicsManifoldRecord>& GetContacts() const { return contacts; }

protected:
    std::vector<PhysicsManifoldRecord> contacts;
};

class CPhysicsWorld : public IPhysicsWorld {
public:
    CPhysicsWorld();
    // Removes and deletes the ground; other bodies, shapes and joints belong
    // to the factory and are only forgotten.
    ~CPhysicsWorld() override;
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void AddBody(IPhysicsBody* body) override;
    void RemoveBody(IPhysicsBody* body) override;
    vertix::core::vector3df GetGravity() const override;
    void SetGravity(const vertix::core::vector3df& gravity) override;
    void Step(uint32_t elapsedMs) override;
    void AddAction(IPhysicsAction* action) override;
    void RemoveAction(IPhysicsAction* action) override;
    void SetContactListener(IPhysicsContactListener* listener) override;
    void AddJoint(IPhysicsJoint* joint) override;
    void RemoveJoint(IPhysicsJoint* joint) override;
    void DebugDraw() override;
    bool HasDebugDrawer() const override { return debugDrawer != nullptr; }
    bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                 int32_t group, int32_t mask, PhysicsRayHit& hit, IPhysicsBody* exclude) override;
    bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                 int32_t group, int32_t mask, PhysicsRayHit& hit,
                 const std::vector<IPhysicsBody*>& exclude) override;
    bool RayTestAny(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                    int32_t group, int32_t mask, PhysicsRayHit& hit,
                    IPhysicsBody* exclude) override;
    bool RayTestAny(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                    int32_t group, int32_t mask, PhysicsRayHit& hit,
                    const std::vector<IPhysicsBody*>& exclude) override;
    bool RayTestBody(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                     IPhysicsBody* body, int32_t group, PhysicsRayHit& hit) override;
    bool RayTestBodyAny(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                        IPhysicsBody* body, int32_t group, PhysicsRayHit& hit) override;
    void GatherContacts() override;

    // Hands the world a Bullet debug drawer (owned), or none.
    void InstallDebugDrawer(std::unique_ptr<btIDebugDraw> drawer);
    // Draws through the game's sink (not owned) from now on; none: no drawer.
    void SetDebugDrawer(IPhysicsDebugSink* sink);
    btIDebugDraw* GetDebugDrawer() const { return debugDrawer.get(); }
    // Where debug drawing culls from (the active camera), and the colour of
    // a material for it (false: white).
    void SetDebugReference(const vertix::core::vector3df& point) { debugReference = point; }
    const vertix::core::vector3df& GetDebugReference() const { return debugReference; }
    using MaterialColourLookup = bool (*)(void* context, int32_t material, uint8_t rgb[3]);
    void SetMaterialColourLookup(MaterialColourLookup lookup, void* context);
    bool LookUpMaterialColour(int32_t material, uint8_t rgb[3]) const;

    // While deferred, a step leaves the actions alone; the owner runs them
    // with RunActions on the thread that owns the objects they move.
    void SetActionsDeferred(bool on) { actionsDeferred = on; }
    bool AreActionsDeferred() const { return actionsDeferred; }
    // Every action's update, in the order they were added.
    void RunActions();

    uint32_t GetMaxSubSteps() const { return maxSubSteps; }
    void SetMaxSubSteps(uint32_t steps) { maxSubSteps = steps; }
    // With the switch on, the dynamics world's own pair pass does no narrow
    // phase; the game sets it every frame from its level settings.
    bool GetNearCallbackSwitch() const { return nearCallbackSwitch; }
    void SetNearCallbackSwitch(bool on) { nearCallbackSwitch = on; }
    // True only while the world's pair cache processes its pairs.
    bool IsInPairPass() const { return pairPass; }
    void SetPairPass(bool on) { pairPass = on; }

    IPhysicsContactListener* GetContactListener() const { return listener; }
    btDiscreteDynamicsWorld* GetDynamicsWorld() const;
    CPhysicsRigidBody* GetGroundBody() const { return ground; }
    const std::vector<CPhysicsRigidBody*>& GetRigidBodies() const { return rigidBodies; }
    const std::vector<CPhysicsGhostBody*>& GetGhostBodies() const { return ghostBodies; }

private:
    friend class CPhysicsWorldCallbacks;

    bool RunRayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                    int32_t group, int32_t mask, PhysicsRayHit& hit,
                    const std::vector<IPhysicsBody*>& exclude, bool any);
    bool RunBodyRayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                        IPhysicsBody* body, int32_t group, PhysicsRayHit& hit, bool any);

    uint32_t maxSubSteps = 2;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<CPhysicsDispatcher> dispatcher;
    CPhysicsPairCache* pairCache = nullptr;  // Bullet's aligned allocation
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<CPhysicsDynamicsWorld> dynamicsWorld;
    std::unique_ptr<btGhostPairCallback> ghostPairCallback;
    std::unique_ptr<btIDebugDraw> debugDrawer;
    std::vector<std::unique_ptr<CPhysicsActionAdapter>> actions;
    std::vector<CPhysicsRigidBody*> rigidBodies;
    std::vector<CPhysicsGhostBody*> ghostBodies;
    std::unique_ptr<CPhysicsShape> groundShape;
    CPhysicsRigidBody* ground = nullptr;
    std::unique_ptr<CPhysicsOverlapFilter> overlapFilter;
    IPhysicsContactListener* listener = nullptr;
    bool pairPass = false;
    bool nearCallbackSwitch = true;
    bool actionsDeferred = false;
    vertix::core::vector3df debugReference;
    MaterialColourLookup colourLookup = nullptr;
    void* colourContext = nullptr;
};
