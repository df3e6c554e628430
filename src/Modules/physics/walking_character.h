// A character body that no game object owns: it walks at a constant wanted
// velocity with gravity straight down and a fall speed that starts at 300
// and grows by 980 u/s² in the air, as a motion component would drive it.
// The demo's walkers and the character course use it.
#pragma once

#include <algorithm>

#include "character_controller.h"
#include "physics_body.h"
#include "physics_ghost_body.h"
#include "physics_shape.h"
#include "physics_world.h"

class CWalkingCharacter : public ICharacterOwner {
public:
    explicit CWalkingCharacter(float halfExtentUp) : halfExtentUp_(halfExtentUp) {}

    bool IsMainCharacter() const override { return false; }
    bool IsProjectile() const override { return false; }
    bool IsVehicle() const override { return false; }
    bool IsPedestrian() const override { return false; }
    bool NeedsFullPhysics() const override { return true; }
    btVector3 GetVelocity() const override { return velocity; }
    btVector3 GetGravityDirection() const override { return btVector3(0, 0, -1); }
    float GetFallSpeed() const override { return fallSpeed; }
    void UpdateFallSpeed(bool onGround) override {
        fallSpeed = onGround ? 300.0f : std::min(fallSpeed + 980.0f * dt, 3000.0f);
    }
    float GetHalfExtentUp() const override { return halfExtentUp_; }
    btVector3 GetPlanarHeading() const override { return velocity.normalized(); }
    void CollectIgnoredObjects(std::vector<const btCollisionObject*>&) override {}
    CharacterHitInfo DescribeHit(const btCollisionObject& object, int32_t part,
                                 int32_t triangle) override {
        CharacterHitInfo info;
        if (auto* hit = static_cast<IPhysicsBody*>(object.getUserPointer())) {
            info.hasBody = true;
            info.material = hit->GetShape() ? hit->GetShape()->GetMaterialId(part, triangle) : 0;
        }
        return info;
    }
    // The ground ray goes through the world when one is given; without a
    // world the controller's own sweep finds the ground.
    bool CastGroundRay(const btVector3& from, const btVector3& to, CharacterRayHit& hit) override {
        if (world == nullptr || body == nullptr) {
            return false;
        }
        PhysicsRayHit ray;
        if (!world->RayTest({from.x(), from.y(), from.z()}, {to.x(), to.y(), to.z()},
                            body->GetCollisionGroup(), body->GetCollisionMask(), ray, body)) {
            return false;
        }
        hit.point.setValue(ray.hitPoint.x, ray.hitPoint.y, ray.hitPoint.z);
        hit.normal.setValue(ray.hitNormal.x, ray.hitNormal.y, ray.hitNormal.z);
        hit.material = ray.material;
        return true;
    }
    CharacterContactReport& Contacts() override { return report; }

    btVector3 velocity{0, 0, 0};
    float fallSpeed = 300;
    float dt = 0;
    CPhysicsWorld* world = nullptr;
    CPhysicsGhostBody* body = nullptr;
    CharacterContactReport report;

private:
    float halfExtentUp_;
};
