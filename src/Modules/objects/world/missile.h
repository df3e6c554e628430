// The enemies' projectiles: the missile of enemies with a missile weapon
// (straight at the hero, steering toward any other target) and the electric
// ball of the electric boss's volleys (waits, then flies straight). Both
// explode on contact, damage everything around them and play a pass-by
// sound while flying near the hero. The object manager owns them.
#pragma once

#include <cstdint>
#include <string>

#include "projectile.h"

// The launcher's table record the missile reads: radius, speed and
// lifetime (ms, 0 none), each an int32 at offsets 8, 12 and 16.
struct MissileLaunchRecord {
    int32_t reserved[2] = {0, 0};
    int32_t radius = 0;
    int32_t speed = 0;
    int32_t lifetimeMs = 0;
};

class CMissile : public CProjectile {
public:
    static constexpr int32_t kTypeId = 40006;
    // The missile hits a target directly when its last step passes this
    // near the target's last second of travel.
    static constexpr float kDirectHitDistance = 300.0f;

    explicit CMissile(int32_t typeId = kTypeId);
    ~CMissile() override;

    void Update(int32_t dt) override;
    void Launch(const HitRecord& record, const char* modelName) override;

    void SetParameters(const MissileLaunchRecord& record);
    void AttachSmokeTrail();
    void SetPlacement(const Vec3& point);
    // Sets the target and, for any target but the player, steers toward
    // where it will be and hits it when near enough.
    void HomeAndHit(int32_t targetId);
    void Explode();

    float speed = 0.0f;
    float explosionRadius = 0.0f;
    int32_t lifetimeMs = 0;
    int32_t targetId = -1;
    PassBySound passBy;

private:
    void EndFlight();
};

class CElectricBall : public CProjectile {
public:
    static constexpr int32_t kTypeId = 40016;

    explicit CElectricBall(int32_t typeId = kTypeId);
    ~CElectricBall() override;

    void Update(int32_t dt) override;
    // The explosion radius is the hit record's area radius.
    void Launch(const HitRecord& record, const char* modelName) override;
    void Explode();

    float explosionRadius = 0.0f;
    int32_t startDelayMs = 0;
    int32_t lifetimeMs = 0;
    std::string impactEffect;
    // Names separated by "|", played in order.
    std::string impactSounds;
    PassBySound passBy;
};
