// The character controller's view of a motion component. Private to the
// world library.
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "character_controller.h"
#include "game_object.h"
#include "motion_component.h"
#include "object_manager.h"
#include "physics_ghost_body.h"
#include "physics_math.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "motion_world.h"

namespace motion_link {

// The body a collision object stands for, or null.
inline IPhysicsBody* BodyOfObject(const btCollisionObject& object) {
    // The user pointer comes back as a bare void pointer, so it must have been stored as an
    // IPhysicsBody pointer and not as one to a derived body class.
    return static_cast<IPhysicsBody*>(object.getUserPointer());
}

inline const btCollisionObject* CollisionObjectOf(const IPhysicsBody* body) {
    if (body == nullptr) {
        return nullptr;
    }
    // The kind decides the cast, and a body that is not a ghost is taken to be rigid, so a new
    // body kind needs a branch of its own here.
    if (body->GetKind() == IPhysicsBody::kGhost) {
        return static_cast<const CPhysicsGhostBody*>(body)->GetGhostObject();
    }
    return static_cast<const CPhysicsRigidBody*>(body)->GetRigidBody();
}

inline vertix::core::vector3df V(const btVector3& v) {
    return vertix::core::vector3df(v.x(), v.y(), v.z());
}

}  // namespace motion_link

// The controller's view of the component. The contact report lives here so
// that the controller keeps its own values (air time, the fall) between
// steps; the component copies it out after each step.
class CMotionComponent::CharacterLink : public ICharacterOwner {
public:
    explicit CharacterLink(CMotionComponent& motion) : motion(motion) {}

    bool IsMainCharacter() const override { return motion.owner->IsPlayer(); }
    bool IsProjectile() const override { return motion.owner->IsProjectile(); }
    bool IsVehicle() const override { return motion.owner->IsVehicle(); }
    bool IsPedestrian() const override { return motion.owner->IsPedestrian(); }
    bool NeedsFullPhysics() const override { return motion.owner->NeedsFullPhysics(); }

    // This is the component's clamped velocity: a stored speed of 1500 with a maximum of 1000
    // reaches the controller as 1000.
    btVector3 GetVelocity() const override { return ToBt(motion.GetVelocity()); }
    btVector3 GetGravityDirection() const override { return ToBt(motion.gravityDir); }
    float GetFallSpeed() const override { return motion.fallSpeed; }
    // Works with the link's own dt, so that field must hold the step's seconds before the
    // controller calls this. With dt at 0 an airborne body gains no fall speed.
    void UpdateFallSpeed(bool onGround) override { motion.StepFallSpeed(onGround, dt); }
    float GetHalfExtentUp() const override {
        // The body's half extent along the up axis (z).
        switch (motion.shapeKind) {
            case kSphere:
                return motion.size.x;
            case kCapsule:
                // Here size.z is the straight middle part and size.x the radius of a cap: sizes of
                // 100 and 30 give 50 + 30 = 80.
                return motion.size.z * 0.5f + motion.size.x;
            default:
                return motion.size.z * 0.5f;
        }
    }
    btVector3 GetPlanarHeading() const override { return ToBt(motion.owner->GetPlanarHeading()); }
    bool RecoversFromStaticOnly() const override { return motion.staticOnlyRecovery; }
    bool HasAnchorConstraint() const override { return motion.orbitOn; }
    void ApplyAnchorConstraint(btVector3& velocity) override {
        vertix::core::vector3df v = motion_link::V(velocity);
        // ApplyOrbit writes only x and y, so the vertical part of the controller's velocity
        // survives the conversion there and back.
        motion.ApplyOrbit(v);
        velocity = ToBt(v);
    }
    bool HasAttraction() const override { return motion.pullOn; }
    void ApplyAttraction(btVector3& velocity) override {
        vertix::core::vector3df v = motion_link::V(velocity);
        motion.ApplyAttraction(v);
        velocity = ToBt(v);
    }

    // Appends to the list without clearing it. Ids are looked up afresh on each call, so objects
    // that no longer exist or have no body drop out. An id in both source lists is added twice.
    void CollectIgnoredObjects(std::vector<const btCollisionObject*>& list) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        if (manager == nullptr) {
            return;
        }
        auto add = [&](int32_t id) {
            CGameObject* object = manager->GetObject(id);
            if (object != nullptr && object->motion != nullptr) {
                if (const btCollisionObject* body =
                        motion_link::CollisionObjectOf(object->motion->body)) {
                    list.push_back(body);
                }
            }
        };
        // Riders stand against their carrier, so without this they would block the very body that
        // moves them.
        for (int32_t id : motion.carried) {
            add(id);
        }
        for (int32_t id : motion.ignoredIds) {
            add(id);
        }
    }

    CharacterHitInfo DescribeHit(const btCollisionObject& object, int32_t part,
                                 int32_t triangle) override {
        CharacterHitInfo info;
        IPhysicsBody* body = motion_link::BodyOfObject(object);
        if (body == nullptr) {
            // The untouched defaults tell the controller that it hit something without a body
            // behind it.
            return info;
        }
        info.hasBody = true;
        // A body without a shape reports material 0.
        info.material = body->GetShape() ? body->GetShape()->GetMaterialId(part, triangle) : 0;
        if (CGameObject* hit = body->GetOwnerObject()) {
            info.objectId = hit->id;
            // Characters are no footing, so a body that comes down on one is not treated as having
            // landed on ground.
            info.canBeStoodOn = !(hit->IsPlayer() || hit->IsEnemy() || hit->IsBoss() ||
                                  hit->IsPedestrian() || hit->IsQuestCharacter());
            info.acceptsUpwardContact = hit->AcceptsUpwardContact();
        }
        return info;
    }

    bool CastGroundRay(const btVector3& from, const btVector3& to, CharacterRayHit& hit) override {
        IMotionWorld* world = IMotionWorld::GetInstance();
        if (world == nullptr || motion.body == nullptr) {
            return false;
        }
        PhysicsRayHit ray;
        // The ray uses the component's own group and mask, so ground is looked for under the same
        // filter as the body's contacts. On a miss `hit` is left as the caller passed it.
        if (!world->GetCollisionWorld()->RayTest(motion_link::V(from), motion_link::V(to),
                                                 motion.group, motion.mask, ray, motion.body)) {
            return false;
        }
        hit.point = ToBt(ray.hitPoint);
        hit.normal = ToBt(ray.hitNormal);
        hit.material = ray.material;
        // -1 stands for ground without a game object, and GetGroundObject turns it into null.
        hit.objectId = ray.gameObject != nullptr ? ray.gameObject->id : -1;
        return true;
    }

    CharacterContactReport& Contacts() override { return report; }

    // The report into the component's fields.
    void CopyReport() {
        // Everything is copied even when nothing was hit, so normal, point, material and object id
        // mean something only while the matching hit flag is true.
        motion.ground.hit = report.groundHit;
        motion.ground.normal = motion_link::V(report.groundNormal);
        motion.ground.point = motion_link::V(report.groundPoint);
        motion.ground.material = report.groundMaterial;
        motion.ground.objectId = report.groundObject;
        motion.upwardContactObject = report.upwardContactObject;
        motion.side.hit = report.sideHit;
        motion.side.normal = motion_link::V(report.sideNormal);
        motion.side.point = motion_link::V(report.sidePoint);
        motion.side.material = report.sideMaterial;
        motion.side.objectId = report.sideObject;
        motion.falling = report.falling;
        motion.fallTimeMs = report.airTimeMs;
    }

    CMotionComponent& motion;
    CharacterContactReport report;
    // Seconds of the current step, read by UpdateFallSpeed.
    float dt = 0.0f;
};
