/*
 * Flies the two enemy projectiles and ends their flight. Launch copies the hit record and clears
 * the last hit; each Update then moves the object, checks for an ending and otherwise updates the
 * pass-by sound. Contact leads to Explode, which damages the surroundings through the shared base
 * code, and both classes finish by setting the sleep time to 0. The missile can also end in
 * HomeAndHit, which strikes one target without area damage.
 */
#include "missile.h"

#include <algorithm>

#include "object_roles.h"
#include "motion_component.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "world_geometry.h"

namespace {

// An NPC car is aimed this far ahead of where it will be, and this high.
constexpr float kCarLeadAhead = 100.0f;
constexpr float kCarLeadHeight = 50.0f;
// The electric ball damages only objects the player may target.
constexpr uint32_t kBallDamageFlags = object_flags::kPlayerTarget;

void PlayAt(const std::string& name, const Vec3& where) {
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound(name, where, std::string(), 1, 1);
    }
}

Vec3 Horizontal(const Vec3& v) {
    return Vec3(v.x, v.y, 0.0f);
}

}  // namespace

// --- CMissile ---

CMissile::CMissile(int32_t typeId) : CProjectile(typeId) {}

CMissile::~CMissile() {
    // A missile can be destroyed without having exploded or hit, so the sound is stopped here as
    // well.
    passBy.Stop();
}

void CMissile::Launch(const HitRecord& record, const char* modelName) {
    hitRecord.Assign(record);
    if (modelName != nullptr) {
        TakeProjectileModel(*this, modelName);
    }
    hit = false;
    hitObjectId = -1;
    passBy.ReadDistance();
}

void CMissile::SetParameters(const MissileLaunchRecord& record) {
    explosionRadius = static_cast<float>(record.radius);
    speed = static_cast<float>(record.speed);
    lifetimeMs = record.lifetimeMs;
    if (motion != nullptr) {
        motion->SetSpeed(speed);
        motion->SetSpeedAndAcceleration(0, 0);
        // The motion's limit is raised to fit the missile's speed but is not lowered when it is
        // already higher.
        if (motion->GetMaxSpeed() < speed) {
            motion->SetMaxSpeed(false, speed);
        }
    }
}

void CMissile::AttachSmokeTrail() {
    AttachEffect("rocket_smoke_tail", true, "spark_rocket_smoke_tail", true, Vec3());
}

void CMissile::SetPlacement(const Vec3& point) {
    // Both positions start at the same point, so a HomeAndHit call before the first Update tests a
    // step of no length, not a path from the old place.
    lastPosition = point;
    MoveTo(point);
}

void CMissile::Update(int32_t dt) {
    CGameObject* hero = Player();
    // A hero who dodges at any moment of the flight changes the missile's collisions for good:
    // nothing in this method clears the flag again.
    if (targetId == kPlayerObjectId && hero != nullptr && hero->combat != nullptr &&
        hero->combat->dodging != 0) {
        SetFlags(object_flags::kLimitedCollisionMask, true);
    }
    // Saved before the base update moves the object, so lastPosition to position is this frame's
    // step, which HomeAndHit tests against the target.
    lastPosition = position;
    CGameObject::Update(dt);
    // Each ending below stops the frame: an exploded missile does not
    // explode a second time, nor steer, nor start its pass-by sound.
    if (ContactCallsForExplosion(explosionRadius) || LifetimeRunsOut(lifetimeMs, dt)) {
        // On contact, explosionRadius may just have grown, because the contact test takes it by
        // reference and widens it to reach the touched object.
        Explode();
        return;
    }
    if (targetId != kPlayerObjectId) {
        HomeAndHit(targetId);
        // HomeAndHit returns nothing, so a direct hit is recognised by the sleep time it set to 0.
        // Going on could start the pass-by sound on a finished missile.
        if (timeBeforeSleep == 0) {
            return;
        }
    }
    passBy.Update(*this, "sfx_npc_missile_by");
}

void CMissile::HomeAndHit(int32_t newTargetId) {
    targetId = newTargetId;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* target = manager != nullptr ? manager->GetObject(targetId) : nullptr;
    if (target == nullptr || target->IsPlayer()) {
        return;
    }
    Vec3 targetDirection;
    float targetSpeed = 0.0f;
    const bool car = target->IsNpcCar();
    // A car that does not offer IDrivenTarget falls through to its motion component, yet still
    // gets the car's aim offset below.
    if (const auto* npcCar = car ? dynamic_cast<const IDrivenTarget*>(target) : nullptr) {
        targetDirection = target->GetPlanarHeading();
        targetSpeed = npcCar->DrivenSpeed();
    } else if (target->motion != nullptr) {
        targetDirection = target->motion->GetMoveDirection();
        targetSpeed = target->motion->GetSpeed();
    }
    Vec3 toMissile = Horizontal(position - target->position);
    const float distance = toMissile.getLength();
    // Directly above or below the target the vector stays zero, which avoids a division by zero
    // and makes the lead 0.
    if (distance > 0.0f) {
        toMissile /= distance;
    }
    const float closing = targetDirection.dotProduct(toMissile);
    const float denominator = speed * closing + targetSpeed;
    // A target that runs away as fast as the missile closes in can never be
    // led: the missile then aims where the target is now.
    const float lead = denominator > 0.0f ? closing * distance / denominator : 0.0f;
    // For a target coming straight at the missile from 1000 away, with speeds of 400 for the
    // missile and 100 for the target, closing is 1 and lead is 1000 / 500 = 2, so the aim lies 200
    // ahead of it.
    Vec3 aim = target->position + targetDirection * targetSpeed * lead;
    if (car) {
        aim += targetDirection * kCarLeadAhead;
        aim.z += kCarLeadHeight;
    }
    if (motion != nullptr) {
        Vec3 heading = aim - position;
        if (heading.getLengthSQ() > 0.0f) {
            motion->SetDirection(heading.normalize());
        }
    }
    const Vec3 targetVelocity =
        target->motion != nullptr ? target->motion->GetVelocity() : targetDirection * targetSpeed;
    if (SegmentDistance(lastPosition, position, target->position - targetVelocity,
                        target->position) > kDirectHitDistance) {
        return;
    }
    // The target gets a default record here; the stored hitRecord is used by Explode.
    target->ReceiveHit(HitRecord());
    SetSleepTime(0);
    passBy.Stop();
    PlayAt(car ? "ev_sfx_explosion_car" : "ev_sfx_explosion_generic", position);
    PlayAt("ev_sfx_explosion_echo_generic", position);
}

void CMissile::Explode() {
    AttachEffect("combat_machine_explosive", false, std::string(), false, Vec3());
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    // The origin and direction must be set before the area damage, which hands this same record to
    // each victim.
    hitRecord.origin = position;
    hitRecord.direction = GetPlanarHeading();
    DealAreaDamage(explosionRadius, 0);
    SetSleepTime(0);
    passBy.Stop();
    PlayAt("ev_sfx_explosion_generic", position);
    PlayAt("ev_sfx_explosion_echo_generic", position);
}

// --- CElectricBall ---

CElectricBall::CElectricBall(int32_t typeId) : CProjectile(typeId) {
    // Stands until ReadDistance loads a setting; 10 means 1000 world units, as PassBySound scales
    // distances by 0.01.
    passBy.distance = 10.0f;
}

CElectricBall::~CElectricBall() {
    passBy.Stop();
}

void CElectricBall::Launch(const HitRecord& record, const char* modelName) {
    passBy.ReadDistance();
    hitRecord.Assign(record);
    if (modelName != nullptr) {
        TakeProjectileModel(*this, modelName);
    }
    hit = false;
    hitObjectId = -1;
    explosionRadius = hitRecord.areaRadius;
}

void CElectricBall::Update(int32_t dt) {
    // The waiting ball neither moves nor ages. The frame that uses up the delay is skipped too: 50
    // ms at 33 ms a frame goes 50, 17, -16, and flight starts on the third update.
    if (startDelayMs >= 1) {
        startDelayMs -= dt;
        return;
    }
    CGameObject::Update(dt);
    if (ContactCallsForExplosion(explosionRadius)) {
        Explode();
        return;
    }
    // Unlike the missile, a ball whose time runs out ends without an explosion or damage.
    if (LifetimeRunsOut(lifetimeMs, dt)) {
        SetSleepTime(0);
        return;
    }
    passBy.Update(*this, "ev_sfx_electric_by");
}

void CElectricBall::Explode() {
    if (!impactEffect.empty()) {
        AttachEffect(impactEffect, false, std::string(), false, Vec3());
    }
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
    }
    DealAreaDamage(explosionRadius, kBallDamageFlags);
    SetSleepTime(0);
    passBy.Stop();
    for (const std::string& name : SplitDroppingEmpty(impactSounds, '|')) {
        PlayAt(name, position);
    }
}
