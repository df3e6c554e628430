// Projectiles: short-lived game objects the combat code creates through the
// object manager, launches with a copy of the attacker's hit record and
// flies until they hit something. CProjectile is their common base (the
// sweep hit test, the contact test, area damage and the pass-by sound that
// the enemy projectiles share); CLineShot is the hero's web shot. The object
// manager owns every projectile; it deletes one in the clean-up pass after
// its activity ended (SetSleepTime(0)).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"
#include "hit_info.h"
#include "object_components.h"
#include "object_services.h"

// A sound played once a projectile comes near the hero, then following the
// projectile until it is stopped. The hero is near when its distance in
// metres (world units × 0.01) is below `distance`.
struct PassBySound {
    SoundEmitterHandle emitter;
    bool playing = false;
    float distance = 0.0f;

    // Reads "SoundSettings" / "projectile_passby_dis" / "dis" into the
    // distance; a missing key leaves it as it was.
    void ReadDistance();
    // Moves a playing emitter along with `self`; otherwise starts `name` at
    // `self` when the hero is near (an invalid handle is tried again on the
    // next call).
    void Update(const CGameObject& self, const std::string& name);
    void Stop();
};

// Takes a model by file name and makes it the object's scene node, attached
// to the scene; a model that does not load leaves the object's own node.
void TakeProjectileModel(CGameObject& object, const std::string& modelName);

class CProjectile : public CGameObject {
public:
    explicit CProjectile(int32_t typeId);
    ~CProjectile() override;

    bool IsProjectile() const override { return true; }

    // Takes a copy of the attacker's hit record and, with a model file name
    // (null: the object keeps its own model), that model as its scene node.
    virtual void Launch(const HitRecord& record, const char* modelName) = 0;

    // Looks along the path the projectile flies in `elapsedMs` × `factor`
    // at `velocity` for the visible object nearest to the projectile whose
    // world box the path passes through (the hero and the projectile itself
    // excepted) and records it as the hit. Once a hit is known the motion
    // component stops.
    void SweepHitTest(int32_t elapsedMs, const Vec3& velocity, float factor = 1.0f);
    // The visible objects with a model in the front half-space of the
    // projectile's horizontal heading and within `stepLength` of it in the
    // plane (each filter only when its value is positive).
    void FindSweepCandidates(std::vector<CGameObject*>& out, float stepLength);

    // What the motion component reports of this frame's contacts, as the
    // enemy projectiles read it: true when the projectile should explode;
    // `radius` grows to reach a touched object.
    bool ContactCallsForExplosion(float& radius);
    // Counts a lifetime down when it is above 0 (0: none); true once it has
    // fallen below 1.
    static bool LifetimeRunsOut(int32_t& lifetimeMs, int32_t dt);
    // Applies the hit record to every fighter within `radius` in the plane
    // that has hit points, does not dodge and is neither this projectile nor
    // the attacker, and that carries all of `requiredFlags`; enemies keep
    // the target they had.
    void DealAreaDamage(float radius, uint32_t requiredFlags);

    bool hit = false;
    int32_t hitObjectId = -1;
    HitRecord hitRecord;
    // Where the projectile was before its last step (kept by each subclass).
    Vec3 lastPosition;
};

// The hero's web shot (type 50000): flies straight at its motion
// component's velocity, stops at the nearest object in its path and, when
// its behaviour graph asks (action 182), hits it.
class CLineShot : public CProjectile {
public:
    static constexpr int32_t kTypeId = 50000;
    static constexpr int32_t kHitCondition = 42;
    static constexpr int32_t kHitAction = 182;
    // The time of the first sweep, so that a target at the launch point is
    // hit at once.
    static constexpr int32_t kFirstSweepMs = 33;
    // The speed combat code gives a shot when it names none.
    static constexpr float kDefaultSpeed = 10000.0f;

    explicit CLineShot(int32_t typeId = kTypeId);
    ~CLineShot() override;

    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void Launch(const HitRecord& record, const char* modelName) override;
    // The hero's web pellet: it carries a prepared hit record of the combat
    // code instead, which lands through the victim's combat component.
    void Launch(const CHitInfo& hit, const char* modelName);

    // Deals the recorded hit: to the object hit, or, while the hero's
    // status flag 1 is set, to the shot's combat target.
    void ApplyHit();

    CHitInfo heroHit;
    bool carriesHeroHit = false;
};
