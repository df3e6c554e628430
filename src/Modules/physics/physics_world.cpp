/*
 * Builds a Bullet dynamics world around custom dispatcher, pair cache, overlap filter and world
 * classes, so that Bullet calls back into the game at each stage of a tick. A tick snapshots the
 * dynamic bodies, lets the listener veto pairs in the broadphase and again in the dispatcher,
 * offers it the new contact points, then has the body owners record their poses. Step runs those
 * ticks and afterwards copies the surviving manifolds into the contact list. Bullet holds raw
 * pointers to nearly everything here, so objects are detached from it before they are destroyed,
 * and the destructor's order matters. The contact hook is shared by the whole process and is
 * counted across worlds.
 */
#include "physics_world.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>

#include "physics_ghost_body.h"
#include "physics_joint.h"
#include "physics_math.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world_internal.h"

using vertix::core::vector3df;

namespace {

// Checks the kind before the downcast, since a ghost body is a different class. Null, ghost, and
// static or otherwise non-dynamic bodies all give null.
CPhysicsRigidBody* DynamicRigid(IPhysicsBody* body) {
    if (body && body->GetKind() == IPhysicsBody::kRigid) {
        auto* rigid = static_cast<CPhysicsRigidBody*>(body);
        if (rigid->GetMotionType() == CPhysicsRigidBody::kDynamic) {
            return rigid;
        }
    }
    return nullptr;
}

// The part and index pick the material of one piece of the shape, such as a mesh triangle. A
// missing body or shape gives material 0.
int32_t MaterialOf(IPhysicsBody* body, int32_t part, int32_t index) {
    return body && body->GetShape() ? body->GetShape()->GetMaterialId(part, index) : 0;
}

// Bullet's contact hook is one function pointer for the whole process; it
// stays installed while any world has a listener.
int gWorldsWithListener = 0;

}  // namespace

// The world's Bullet callbacks, with access to its lists.
class CPhysicsWorldCallbacks {
public:
    // Runs before every internal tick, not once per Step, so a snapshot holds the state at the
    // start of the current tick. The user info is the world pointer that the constructor passed
    // with the callback.
    static void PreTick(btDynamicsWorld* dynamics, btScalar) {
        auto* world = static_cast<CPhysicsWorld*>(dynamics->getWorldUserInfo());
        for (CPhysicsRigidBody* body : world->rigidBodies) {
            if (body->GetMotionType() == CPhysicsRigidBody::kDynamic) {
                body->TakeSnapshot();
            }
        }
    }

    static void PostTick(btDynamicsWorld* dynamics, btScalar) {
        auto* world = static_cast<CPhysicsWorld*>(dynamics->getWorldUserInfo());
        // Feeds the owner's own current position and rotation back to it as the record for this
        // tick. Bodies without an owner are skipped; static ones with an owner are recorded too.
        auto record = [](IPhysicsBody* body) {
            if (IPhysicsOwner* owner = body->GetOwner()) {
                owner->RecordPosition(owner->GetObjectPosition());
                owner->RecordRotation(owner->GetObjectRotation());
            }
        };
        for (CPhysicsRigidBody* body : world->rigidBodies) {
            record(body);
        }
        for (CPhysicsGhostBody* body : world->ghostBodies) {
            record(body);
        }
    }

    // Bullet calls this for each overlapping pair it dispatches. Returning early means no
    // collision algorithm runs, so the pair gets no contacts. Both flags are needed: a dispatch
    // over some other pair cache leaves pairPass false and still gets its narrow phase even with
    // the switch on.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
        CPhysicsWorld* world = static_cast<CPhysicsDispatcher&>(dispatcher).world;
        if (world->pairPass && world->nearCallbackSwitch) {
            return;
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    }

    // Bullet calls this through its global hook as a point enters a manifold, and only when one of
    // the two objects carries the custom material callback flag. The hook serves all worlds, so
    // the world is found from body A, or from body B when A has none, and a world without a
    // listener leaves the point untouched.
    static bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapA,
                             int partA, int indexA, const btCollisionObjectWrapper* wrapB,
                             int partB, int indexB) {
        IPhysicsBody* bodyA = BodyOf(wrapA->getCollisionObject());
        IPhysicsBody* bodyB = BodyOf(wrapB->getCollisionObject());
        CPhysicsWorld* world = bodyA && bodyA->GetWorld() ? bodyA->GetWorld()
                               : bodyB                    ? bodyB->GetWorld()
                                                          : nullptr;
        if (!world || !world->listener) {
            return false;
        }
        CPhysicsRigidBody* dynamicA = DynamicRigid(bodyA);
        CPhysicsRigidBody* dynamicB = DynamicRigid(bodyB);
        // The snapshot switch is on only around the listener call, and only for dynamic bodies. It
        // must go off again on the way out, so no return may be added between the two halves.
        if (dynamicA) {
            dynamicA->SetSnapshotOn(true);
        }
        if (dynamicB) {
            dynamicB->SetSnapshotOn(true);
        }
        // Can correct the normal and position of a contact on an inner edge of a triangle mesh,
        // with B passed as the mesh side. It has to come before the point is copied, or the
        // listener would see the uncorrected values.
        btAdjustInternalEdgeContacts(point, wrapB, wrapA, partB, indexB, 0);
        PhysicsContact contact;
        contact.bodyA = bodyA;
        contact.bodyB = bodyB;
        contact.pointOnA = FromBt(point.getPositionWorldOnA());
        contact.pointOnB = FromBt(point.getPositionWorldOnB());
        contact.normalOnB = FromBt(point.m_normalWorldOnB);
        contact.materialA = MaterialOf(bodyA, partA, indexA);
        contact.materialB = MaterialOf(bodyB, partB, indexB);
        contact.restitution = point.m_combinedRestitution;
        contact.friction = point.m_combinedFriction;
        world->listener->OnContact(contact);
        // The listener worked on a copy, so its friction and restitution are written back for the
        // solver to use. Changes it makes to the other fields have no effect.
        point.m_combinedFriction = contact.friction;
        point.m_combinedRestitution = contact.restitution;
        if (dynamicA) {
            dynamicA->SetSnapshotOn(false);
        }
        if (dynamicB) {
            dynamicB->SetSnapshotOn(false);
        }
        return true;
    }
};

// The listener can only forbid: a refusal is final, while consent still leaves the decision to
// Bullet's own test.
bool CPhysicsDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    IPhysicsContactListener* listener = world->GetContactListener();
    if (listener && !listener->NeedsCollision(BodyOf(a), BodyOf(b))) {
        return false;
    }
    return btCollisionDispatcher::needsCollision(a, b);
}

// Marks the pass so that NearCallback can recognise pairs coming from this cache. The old value is
// restored rather than cleared, because passes can nest.
void CPhysicsPairCache::processAllOverlappingPairs(btOverlapCallback* callback,
                                                   btDispatcher* dispatcher) {
    const bool was = world->IsInPairPass();
    world->SetPairPass(true);
    btHashedOverlappingPairCache::processAllOverlappingPairs(callback, dispatcher);
    world->SetPairPass(was);
}

// Bullet's version may call the two-argument overload, which lands in the override above. The
// inner call then finds the flag already true and leaves it true, and this one puts it back to
// false.
void CPhysicsPairCache::processAllOverlappingPairs(btOverlapCallback* callback,
                                                   btDispatcher* dispatcher,
                                                   const btDispatcherInfo& info) {
    const bool was = world->IsInPairPass();
    world->SetPairPass(true);
    btHashedOverlappingPairCache::processAllOverlappingPairs(callback, dispatcher, info);
    world->SetPairPass(was);
}

bool CPhysicsOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                                    btBroadphaseProxy* proxy1) const {
    IPhysicsBody* body0 = BodyOf(static_cast<btCollisionObject*>(proxy0->m_clientObject));
    IPhysicsBody* body1 = BodyOf(static_cast<btCollisionObject*>(proxy1->m_clientObject));
    if (!body0 || !body1) {
        // Objects that are not the game's bodies keep Bullet's group test.
        return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
               (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0;
    }
    // For two game bodies the listener's answer replaces the group and mask test altogether. With
    // no listener the filter is not installed, and Bullet's group test applies to everything.
    return listener->ShouldCollide(body0, body1);
}

// Replaces Bullet's own world drawing, so only collision objects are drawn, not constraints.
void CPhysicsDynamicsWorld::debugDrawWorld() {
    btIDebugDraw* drawer = getDebugDrawer();
    if (!drawer) {
        return;
    }
    const vector3df reference = world->GetDebugReference();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* object = m_collisionObjects[i];
        if (object->getCollisionFlags() & btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT) {
            continue;
        }
        btVector3 minimum, maximum;
        object->getCollisionShape()->getAabb(object->getWorldTransform(), minimum, maximum);
        // The distance is measured from the middle of the bounding box, as a shape may lie far
        // from its object's origin.
        const btVector3 centre = (minimum + maximum) * 0.5f;
        const float dx = centre.x() - reference.x;
        const float dy = centre.y() - reference.y;
        // Compares squares to avoid a root, and ignores height. An offset of (20000, 20000) gives
        // 8e8, below the limit of 9e8, and is drawn; (25000, 25000) gives 12.5e8 and is skipped.
        if (dx * dx + dy * dy > 30000.0f * 30000.0f) {
            continue;
        }
        btVector3 colour(1, 1, 1);
        if (IPhysicsBody* body = BodyOf(object); body && body->GetShape()) {
            uint8_t rgb[3];
            // The whole object takes the colour of its first piece's material, and stays white
            // when the lookup fails.
            if (world->LookUpMaterialColour(body->GetShape()->GetMaterialId(0, 0), rgb)) {
                colour = btVector3(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
            }
        }
        debugDrawObject(object->getWorldTransform(), object->getCollisionShape(), colour);
    }
}

CPhysicsWorld::CPhysicsWorld() {
    btDefaultCollisionConstructionInfo info;
    // Null pools make the configuration allocate and own its pools, sized by the two counts below.
    info.m_persistentManifoldPool = nullptr;
    info.m_collisionAlgorithmPool = nullptr;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = 1;
    configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
    // When a convex pair's manifold has fewer than three points, Bullet perturbs the shapes up to
    // three times to find more, which steadies resting contacts.
    configuration->setConvexConvexMultipointIterations(3, 3);

    dispatcher = std::make_unique<CPhysicsDispatcher>(configuration.get(), this);
    dispatcher->setNearCallback(&CPhysicsWorldCallbacks::NearCallback);

    // A broadphase that is handed a cache does not own it, so the destructor deletes this one by
    // hand.
    pairCache = new CPhysicsPairCache(this);
    broadphase = std::make_unique<btDbvtBroadphase>(pairCache);
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();

    dynamicsWorld = std::make_unique<CPhysicsDynamicsWorld>(
        dispatcher.get(), broadphase.get(), solver.get(), configuration.get(), this);
    // The last argument selects the slot: true for before the tick, false for after. Both calls
    // store the same user info, so they must pass the same world.
    dynamicsWorld->setInternalTickCallback(&CPhysicsWorldCallbacks::PreTick, this, true);
    dynamicsWorld->setInternalTickCallback(&CPhysicsWorldCallbacks::PostTick, this, false);
    dynamicsWorld->setGravity(btVector3(0, 0, -10));
    // The step then refreshes the boxes of active objects only, which is why AddBody updates a
    // static body's box itself.
    dynamicsWorld->setForceUpdateAllAabbs(false);

    // Without this callback Bullet does not keep the ghost objects' lists of overlapping objects
    // up to date.
    ghostPairCallback = std::make_unique<btGhostPairCallback>();
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback.get());

    dynamicsWorld->getSolverInfo().m_numIterations = 4;
    dynamicsWorld->getDispatchInfo().m_allowedCcdPenetration = 0.0f;

    // The safety floor, far below anything the game builds.
    groundShape =
        CPhysicsShape::FromBulletShape(new btStaticPlaneShape(btVector3(0, 0, 1), 1.0f), 0);
    ground = new CPhysicsRigidBody(groundShape.get());
    ground->SetPosition(vector3df(0, 0, -500));
    ground->SetMotionType(CPhysicsRigidBody::kStatic);
    AddBody(ground);
    ground->SetCollisionFilter(1, 0xFFFF);
}

CPhysicsWorld::~CPhysicsWorld() {
    // Done first, while the broadphase still exists. It also takes this world out of the global
    // count, so the contact hook does not outlive the last listener.
    SetContactListener(nullptr);
    RemoveBody(ground);
    delete ground;
    groundShape.reset();
    for (auto& adapter : actions) {
        dynamicsWorld->removeAction(adapter.get());
    }
    // Bodies still in the world belong to the factory; they only forget it.
    for (CPhysicsRigidBody* body : rigidBodies) {
        body->SetWorld(nullptr);
    }
    for (CPhysicsGhostBody* body : ghostBodies) {
        body->SetWorld(nullptr);
    }
    // The dynamics world goes first because its destructor still removes leftover proxies through
    // the broadphase and dispatcher. The dispatcher goes before the configuration, whose pools it
    // uses, and the pair cache is deleted only after the broadphase that points to it.
    dynamicsWorld.reset();
    solver.reset();
    broadphase.reset();
    ghostPairCallback.reset();
    dispatcher.reset();
    configuration.reset();
    overlapFilter.reset();
    delete pairCache;
    actions.clear();
}

btDiscreteDynamicsWorld* CPhysicsWorld::GetDynamicsWorld() const {
    return dynamicsWorld.get();
}

void CPhysicsWorld::AddBody(IPhysicsBody* body) {
    if (!body || body->GetWorld() == this) {
        return;
    }
    if (!body->GetShape() || !body->GetShape()->GetShape()) {
        // Bullet cannot place an object without a shape.
        return;
    }
    // The cast to 16 bits extends the sign: a mask of 0xFFFF becomes -1, which has all 32 bits
    // set, while 0x0001 stays 1.
    const int group = int(int16_t(body->GetCollisionGroup()));
    const int mask = int(int16_t(body->GetCollisionMask()));
    if (body->GetKind() == IPhysicsBody::kRigid) {
        auto* rigid = static_cast<CPhysicsRigidBody*>(body);
        btRigidBody* object = rigid->GetRigidBody();
        // Starts interpolation from the current pose, so the body is not blended in from an older
        // one.
        object->setInterpolationWorldTransform(object->getWorldTransform());
        dynamicsWorld->addRigidBody(object, group, mask);
        body->SetWorld(this);
        rigidBodies.push_back(rigid);
        // Inactive objects' boxes are not refreshed by the step.
        if (object->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) {
            dynamicsWorld->updateSingleAabb(object);
        }
    } else if (body->GetKind() == IPhysicsBody::kGhost) {
        auto* ghost = static_cast<CPhysicsGhostBody*>(body);
        dynamicsWorld->addCollisionObject(ghost->GetGhostObject(), group, mask);
        body->SetWorld(this);
        ghostBodies.push_back(ghost);
    }
}

// Membership is decided by this world's own lists, so a body that was never added, or was already
// removed, is ignored.
void CPhysicsWorld::RemoveBody(IPhysicsBody* body) {
    if (!body) {
        return;
    }
    btCollisionObject* object = nullptr;
    if (body->GetKind() == IPhysicsBody::kRigid) {
        auto* rigid = static_cast<CPhysicsRigidBody*>(body);
        auto it = std::find(rigidBodies.begin(), rigidBodies.end(), rigid);
        if (it == rigidBodies.end()) {
            return;
        }
        object = rigid->GetRigidBody();
        // A null handle means the object has no broadphase proxy and therefore no pairs to drop.
        if (object->getBroadphaseHandle()) {
            broadphase->getOverlappingPairCache()->removeOverlappingPairsContainingProxy(
                object->getBroadphaseHandle(), dispatcher.get());
        }
        dynamicsWorld->removeRigidBody(rigid->GetRigidBody());
        rigidBodies.erase(it);
    } else if (body->GetKind() == IPhysicsBody::kGhost) {
        auto* ghost = static_cast<CPhysicsGhostBody*>(body);
        auto it = std::find(ghostBodies.begin(), ghostBodies.end(), ghost);
        if (it == ghostBodies.end()) {
            return;
        }
        object = ghost->GetGhostObject();
        if (object->getBroadphaseHandle()) {
            broadphase->getOverlappingPairCache()->removeOverlappingPairsContainingProxy(
                object->getBroadphaseHandle(), dispatcher.get());
        }
        dynamicsWorld->removeCollisionObject(object);
        ghostBodies.erase(it);
    } else {
        return;
    }
    body->SetWorld(nullptr);
    // The records hold raw body pointers, and a removed body may be deleted before the next Step
    // rebuilds the list.
    contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                  [body](const PhysicsManifoldRecord& record) {
                                      return record.bodyA == body || record.bodyB == body;
                                  }),
                   contacts.end());
}

vector3df CPhysicsWorld::GetGravity() const {
    return FromBt(dynamicsWorld->getGravity());
}

void CPhysicsWorld::SetGravity(const vector3df& gravity) {
    dynamicsWorld->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
}

// The ticks allowed per call always add up to about 1/30 s: two of 1/60 s, or four of 1/120 s. A
// 100 ms frame with two sub-steps simulates only some 33 ms and drops the rest. With zero
// sub-steps Bullet ignores the fixed step and runs the whole elapsed time as one tick.
void CPhysicsWorld::Step(uint32_t elapsedMs) {
    const int n = int(maxSubSteps);
    const float fixedStep = n != 0 ? 0.033333335f / float(n) : 0.016666668f;
    dynamicsWorld->stepSimulation(float(elapsedMs) * 0.001f, n, fixedStep);
    GatherContacts();
}

// Bullet keeps a raw pointer to the adapter. Each adapter is a separate allocation, so growth of
// the vector does not move it.
void CPhysicsWorld::AddAction(IPhysicsAction* action) {
    actions.push_back(std::make_unique<CPhysicsActionAdapter>(action, this));
    dynamicsWorld->addAction(actions.back().get());
}

void CPhysicsWorld::RunActions() {
    // By index: an action may remove itself (or another) while it runs.
    for (size_t i = 0; i < actions.size(); ++i) {
        actions[i]->action->UpdateAction(this);
    }
}

// Removes the first match only, so an action added twice needs two removals. Bullet must let go of
// the adapter before the erase destroys it.
void CPhysicsWorld::RemoveAction(IPhysicsAction* action) {
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        if ((*it)->action == action) {
            dynamicsWorld->removeAction(it->get());
            actions.erase(it);
            return;
        }
    }
}

void CPhysicsWorld::SetContactListener(IPhysicsContactListener* newListener) {
    std::unique_ptr<CPhysicsOverlapFilter> filter;
    if (newListener) {
        filter = std::make_unique<CPhysicsOverlapFilter>(newListener);
    }
    // The cache gets the new filter before the move below destroys the old one, so it never points
    // to a dead filter. Pairs already in the cache are not filtered again.
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    overlapFilter = std::move(filter);
    // Only a change between none and some counts; swapping one listener for another does not. With
    // two listening worlds the count is 2: when one clears its listener the hook stays, and when
    // the second does it is uninstalled.
    if (newListener && !listener) {
        ++gWorldsWithListener;
    } else if (!newListener && listener) {
        --gWorldsWithListener;
    }
    listener = newListener;
    gContactAddedCallback =
        gWorldsWithListener > 0 ? &CPhysicsWorldCallbacks::ContactAdded : nullptr;
}

// Only hinges reach Bullet; other kinds and null are ignored, and RemoveJoint uses the same test.
// The true flag turns off collision between the two joined bodies.
void CPhysicsWorld::AddJoint(IPhysicsJoint* joint) {
    if (joint && joint->GetKind() == IPhysicsJoint::kHinge) {
        dynamicsWorld->addConstraint(joint->GetTypedConstraint(), true);
    }
}

void CPhysicsWorld::RemoveJoint(IPhysicsJoint* joint) {
    if (joint && joint->GetKind() == IPhysicsJoint::kHinge) {
        dynamicsWorld->removeConstraint(joint->GetTypedConstraint());
    }
}

void CPhysicsWorld::DebugDraw() {
    if (debugDrawer) {
        dynamicsWorld->debugDrawWorld();
    }
}

void CPhysicsWorld::InstallDebugDrawer(std::unique_ptr<btIDebugDraw> drawer) {
    // Bullet is switched to the new drawer before the assignment below frees the previous one. A
    // null drawer turns drawing off.
    dynamicsWorld->setDebugDrawer(drawer.get());
    debugDrawer = std::move(drawer);
}

void CPhysicsWorld::SetMaterialColourLookup(MaterialColourLookup lookup, void* context) {
    colourLookup = lookup;
    colourContext = context;
}

// Without a lookup this returns false and leaves rgb unwritten, so callers must check the result
// before reading it.
bool CPhysicsWorld::LookUpMaterialColour(int32_t material, uint8_t rgb[3]) const {
    return colourLookup && colourLookup(colourContext, material, rgb);
}

// Rebuilds the list from nothing, so references to earlier records must not be kept across a Step.
void CPhysicsWorld::GatherContacts() {
    contacts.clear();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const int points = manifold->getNumContacts();
        // Bullet keeps manifolds for pairs whose boxes overlap without touching; these have no
        // points and are left out.
        if (points <= 0) {
            continue;
        }
        PhysicsManifoldRecord record;
        record.bodyA = BodyOf(manifold->getBody0());
        record.bodyB = BodyOf(manifold->getBody1());
        // Keeps the count within the record's four-point array.
        record.pointCount = std::min(points, 4);
        for (int p = 0; p < record.pointCount; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            PhysicsManifoldRecord::Point& out = record.points[p];
            out.pointOnA = FromBt(point.getPositionWorldOnA());
            out.pointOnB = FromBt(point.getPositionWorldOnB());
            out.normalOnB = FromBt(point.m_normalWorldOnB);
            out.distance = point.getDistance();
            // The part and index stored in the point name the piece that was hit on each side, so
            // one manifold can report several materials.
            out.materialA = MaterialOf(record.bodyA, point.m_partId0, point.m_index0);
            out.materialB = MaterialOf(record.bodyB, point.m_partId1, point.m_index1);
        }
        contacts.push_back(record);
    }
}
