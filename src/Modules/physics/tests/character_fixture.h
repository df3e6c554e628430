// A collision world with static triangle meshes and character ghosts under
// the controller, for the controller's tests and its traces.
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>

#include <deque>
#include <memory>
#include <vector>

#include "character_controller.h"

namespace physics_test {

// A character as its motion component would drive it: constant gravity and
// fall speed, a wanted velocity, and the contact report.
class TestCharacter : public ICharacterOwner {
public:
    bool IsMainCharacter() const override { return hero; }
    bool IsProjectile() const override { return false; }
    bool IsVehicle() const override { return false; }
    bool IsPedestrian() const override { return false; }
    bool NeedsFullPhysics() const override { return fullPhysics; }
    btVector3 GetVelocity() const override { return velocity; }
    btVector3 GetGravityDirection() const override { return gravity; }
    float GetFallSpeed() const override { return fallSpeed; }
    // Just records what the controller reported. The fall speed stays as the test set it, so a
    // fall does not accelerate.
    void UpdateFallSpeed(bool onGround) override { lastOnGround = onGround; }
    float GetHalfExtentUp() const override { return halfUp; }
    btVector3 GetPlanarHeading() const override { return heading; }
    bool RecoversFromStaticOnly() const override { return staticOnly; }
    // Adds to the controller's list and leaves what is already in it.
    void CollectIgnoredObjects(std::vector<const btCollisionObject*>& list) override {
        list.insert(list.end(), ignored.begin(), ignored.end());
    }
    // Answers from the object's user indices, so a test sets up surfaces without any body class
    // behind them. Index 2 must be set to 0 for ordinary ground: at -1 an object accepts contacts
    // from above but cannot be stood on.
    CharacterHitInfo DescribeHit(const btCollisionObject& object, int32_t part,
                                 int32_t triangle) override {
        CharacterHitInfo info;
        info.hasBody = true;
        info.objectId = object.getUserIndex();
        // User index 2: 0 plain, 1 cannot be stood on, 2 refuses contacts
        // from above, 3 both (Bullet's default -1 stays as before).
        const int flags = object.getUserIndex2();
        info.canBeStoodOn = flags == 0 || flags == 2;
        info.acceptsUpwardContact = flags < 2;
        // Hits on a triangle report 100 plus user index 3, so an index of 7 gives 107. Hits
        // without a part or triangle, as on a plain box, report 0.
        info.material = part >= 0 && triangle >= 0 ? 100 + object.getUserIndex3() : 0;
        return info;
    }
    // Stores both ends even when the ray misses, so a test can check where the controller looked.
    // `world` must be set before this is called. On a miss `hit` is left as it was.
    bool CastGroundRay(const btVector3& from, const btVector3& to, CharacterRayHit& hit) override {
        rayFrom = from;
        rayTo = to;
        // The callback keeps Bullet's default filter, under which the ray can meet static meshes
        // and character ghosts alike.
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world->rayTest(from, to, result);
        if (!result.hasHit())
            return false;
        hit.point = result.m_hitPointWorld;
        hit.normal = result.m_hitNormalWorld;
        hit.objectId = result.m_collisionObject->getUserIndex();
        return true;
    }
    CharacterContactReport& Contacts() override { return report; }

    bool hero = false;
    bool fullPhysics = true;
    btVector3 velocity{0, 0, 0};
    btVector3 gravity{0, 0, -1};
    float fallSpeed = 300;
    // Matches the default 80 high box. A test that gives the character another shape has to set
    // this as well.
    float halfUp = 40;
    btVector3 heading{1, 0, 0};
    bool staticOnly = false;
    bool lastOnGround = false;
    std::vector<const btCollisionObject*> ignored;
    btCollisionWorld* world = nullptr;
    btVector3 rayFrom{0, 0, 0}, rayTo{0, 0, 0};
    CharacterContactReport report;
};

// Triangles of axis-aligned boxes and free quads, wound outwards.
class MeshBuilder {
public:
    // Corners go round counter-clockwise as seen from outside. The quad is split along the a-c
    // diagonal, and both halves keep that winding.
    void Quad(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
        mesh->addTriangle(a, b, c);
        mesh->addTriangle(a, c, d);
    }
    // Top and four sides of the box [lo, hi].
    void Box(const btVector3& lo, const btVector3& hi) {
        // Adds ten triangles and leaves the underside open. `lo` must be below `hi` on each axis,
        // since one swapped axis turns the faces inwards. For the unit box the top's first edges
        // are (1,0,0) and (1,1,0), whose cross product points to +z.
        const btScalar x0 = lo.x(), y0 = lo.y(), z0 = lo.z(), x1 = hi.x(), y1 = hi.y(), z1 = hi.z();
        Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
        Quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
        Quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});
        Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    }
    // Filled here, then moved into CharacterWorld::AddMesh. After that the pointer is null and the
    // builder cannot take more faces.
    std::unique_ptr<btTriangleMesh> mesh = std::make_unique<btTriangleMesh>();
};

// Owns a Bullet collision world together with the meshes, shapes, ghosts and controllers in it. It
// is a plain collision world without dynamics, so stepping it does not move a character; that is
// left to the controllers run by Update.
class CharacterWorld {
public:
    CharacterWorld()
        : mDispatcher(&mConfiguration), mWorld(&mDispatcher, &mBroadphase, &mConfiguration) {
        // Bullet fills a ghost's own list of overlapping pairs through this callback. Without it
        // the lists stay empty and a ghost knows of no neighbours.
        mBroadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&mGhostPairs);
    }
    // Characters and statics are members declared after the world, so they are destroyed before
    // it. Taking them out first keeps the world's destructor from reaching freed objects.
    ~CharacterWorld() {
        for (auto& c : mCharacters)
            mWorld.removeCollisionObject(c.ghost.get());
        for (auto& s : mStatics)
            mWorld.removeCollisionObject(s.object.get());
    }

    // A static mesh (owned from now on) with user indices for the test owner:
    // object id, 1 when it cannot be stood on, and a material base.
    btCollisionObject* AddMesh(std::unique_ptr<btTriangleMesh> mesh, int objectId = -1) {
        Static s;
        s.mesh = std::move(mesh);
        // Bullet's shape refers to the triangle mesh and does not copy it, so both are kept
        // together in the Static entry.
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
        return AddStatic(std::move(s), btTransform::getIdentity(), objectId);
    }
    btCollisionObject* AddShape(std::unique_ptr<btCollisionShape> shape, const btVector3& at,
                                int objectId = -1) {
        Static s;
        s.shape = std::move(shape);
        return AddStatic(std::move(s), btTransform(btQuaternion::getIdentity(), at), objectId);
    }

    struct Character {
        std::unique_ptr<TestCharacter> owner;
        std::unique_ptr<btConvexShape> shape;
        std::unique_ptr<btPairCachingGhostObject> ghost;
        std::unique_ptr<CCharacterController> controller;
        btVector3 Position() const { return ghost->getWorldTransform().getOrigin(); }
    };

    // A box character (half extents 15, 15, 40) whose centre stands at `at`.
    Character& AddCharacter(const btVector3& at, btConvexShape* shape = nullptr) {
        // Takes ownership of a shape passed in, so it must come from `new` and must not be shared
        // between characters. Null gives the default box.
        Character c;
        c.owner = std::make_unique<TestCharacter>();
        c.owner->world = &mWorld;
        c.shape.reset(shape != nullptr ? shape : new btBoxShape(btVector3(15, 15, 40)));
        c.ghost = std::make_unique<btPairCachingGhostObject>();
        c.ghost->setCollisionShape(c.shape.get());
        c.ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        c.ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        // Two characters make no pair, because the mask has no character bit. They meet static and
        // default objects and walk through one another.
        mWorld.addCollisionObject(
            c.ghost.get(), btBroadphaseProxy::CharacterFilter,
            btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        c.controller = std::make_unique<CCharacterController>(c.owner.get(), c.ghost.get());
        // A deque keeps references to its elements valid when it grows at the end, so a test may
        // hold on to the returned character while adding more.
        mCharacters.push_back(std::move(c));
        return mCharacters.back();
    }

    // One frame: the world refreshes its boxes and pairs, as the game's
    // physics step does, then every controller runs.
    void Update(btScalar dt) {
        // Pairs are found from the bounding boxes, so the boxes have to be refreshed first.
        // Otherwise an object moved since the last frame would be paired by its old place.
        mWorld.updateAabbs();
        mWorld.computeOverlappingPairs();
        for (auto& c : mCharacters)
            c.controller->updateAction(&mWorld, dt);
    }

    btCollisionWorld& World() { return mWorld; }
    std::deque<Character>& Characters() { return mCharacters; }

private:
    // Members are destroyed in reverse order: the object, then its shape, then the mesh the shape
    // reads. The mesh stays null for shapes added through AddShape.
    struct Static {
        std::unique_ptr<btTriangleMesh> mesh;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;
    };
    // The returned pointer leads to a heap object, so it stays valid while mStatics grows and
    // moves its entries. The world keeps ownership.
    btCollisionObject* AddStatic(Static s, const btTransform& at, int objectId) {
        s.object = std::make_unique<btCollisionObject>();
        s.object->setCollisionShape(s.shape.get());
        s.object->setWorldTransform(at);
        s.object->setUserIndex(objectId);
        // The mask leaves out the static group, so statics are not paired with each other.
        mWorld.addCollisionObject(s.object.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        mStatics.push_back(std::move(s));
        return mStatics.back().object.get();
    }

    // The declaration order is needed: the dispatcher is built from the configuration, and the
    // world from the dispatcher, the broadphase and the configuration.
    btDefaultCollisionConfiguration mConfiguration;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btGhostPairCallback mGhostPairs;
    btCollisionWorld mWorld;
    std::vector<Static> mStatics;
    std::deque<Character> mCharacters;
};

}  // namespace physics_test
