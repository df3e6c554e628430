// The Bullet classes the physics world derives for itself. Private to the
// physics library.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "physics_world.h"

// Asks the contact listener before the library's own pair test.
class CPhysicsDispatcher : public btCollisionDispatcher {
public:
    CPhysicsDispatcher(btCollisionConfiguration* configuration, CPhysicsWorld* world)
        : btCollisionDispatcher(configuration), world(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

    CPhysicsWorld* world;
};

// Marks the world's pair pass while it processes its pairs.
class CPhysicsPairCache : public btHashedOverlappingPairCache {
public:
    explicit CPhysicsPairCache(CPhysicsWorld* world) : world(world) {}
    void processAllOverlappingPairs(btOverlapCallback* callback, btDispatcher* dispatcher) override;
    void processAllOverlappingPairs(btOverlapCallback* callback, btDispatcher* dispatcher,
                                    const btDispatcherInfo& info) override;

    CPhysicsWorld* world;
};

// Draws every collision object near the reference point in its material's colour.
class CPhysicsDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    CPhysicsDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                          btConstraintSolver* solver, btCollisionConfiguration* configuration,
                          CPhysicsWorld* world)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), world(world) {}
    void debugDrawWorld() override;

    CPhysicsWorld* world;
};

// Asks the contact listener whether the broadphase pairs two objects.
class CPhysicsOverlapFilter : public btOverlapFilterCallback {
public:
    explicit CPhysicsOverlapFilter(IPhysicsContactListener* listener) : listener(listener) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                 btBroadphaseProxy* proxy1) const override;

    IPhysicsContactListener* listener;
};

// Runs a game action on every internal tick.
class CPhysicsActionAdapter : public btActionInterface {
public:
    CPhysicsActionAdapter(IPhysicsAction* action, CPhysicsWorld* world)
        : action(action), world(world) {}
    void updateAction(btCollisionWorld*, btScalar) override {
        if (!world->AreActionsDeferred()) {
            action->UpdateAction(world);
        }
    }
    void debugDraw(btIDebugDraw*) override {}

    IPhysicsAction* action;
    CPhysicsWorld* world;
};

// The body a collision object belongs to (its user pointer), or null.
inline IPhysicsBody* BodyOf(const btCollisionObject* object) {
    return object ? static_cast<IPhysicsBody*>(object->getUserPointer()) : nullptr;
}
