/*
 * Supplies what projectiles share: the pass-by sound, model loading, the sweep for hits along a
 * step, the contact and lifetime tests, and area damage. It also holds the line shot, which sweeps
 * the coming step before moving and stops when something is in the way. The sweep only records the
 * hit in hit and hitObjectId; damage is dealt later, when the kHitAction action calls ApplyHit.
 * Victims are remembered by id and looked up again at that point, since the object may be gone by
 * then.
 */
#include "projectile.h"

#include <algorithm>
#include <cmath>

#include "fixed_string128.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "vertix/logger.h"
#include "world_geometry.h"

namespace {

// The sweep keeps a candidate only when it is nearer than this.
constexpr float kSweepReach = 100000.0f;
constexpr int32_t kQueryLimit = 999999;
// The object the hero's voice line reacts to when a web shot hits it.
constexpr int32_t kWebHitVoiceType = 130013;
constexpr int32_t kWebHitVoiceThrottleMs = 10000;
// The hero's status flag that sends its line shots' hits to its target.
constexpr uint32_t kHitCombatTargetFlag = 1;

// Objects in the front half-space of a horizontal heading, seen from a
// centre; an object at the centre itself, or a zero heading, lets all pass.
class CQueryFrontHalf : public CObjectQuery {
public:
    CQueryFrontHalf(const Vec3& centre, const Vec3& heading) : centre(centre), heading(heading) {}
    bool Test(CGameObject& object) const override {
        Vec3 to(object.position.x - centre.x, object.position.y - centre.y, 0.0f);
        if (to.x != 0.0f || to.y != 0.0f) {
            to.normalize();
        }
        // Only the sign matters, so the heading need not be of unit length. With heading (0, 1,
        // 0), an object straight to the side gives 0 and passes, while one behind gives -1 and
        // fails.
        return to.dotProduct(heading) >= 0.0f;
    }
    Vec3 centre;
    Vec3 heading;
};

CGameObject* LiveObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

}  // namespace

// --- PassBySound ---

void PassBySound::ReadDistance() {
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat("projectile_passby_dis", FixedString128("dis"), distance,
                           FixedString128("SoundSettings"));
    }
}

void PassBySound::Update(const CGameObject& self, const std::string& name) {
    IObjectSoundManager* sound = CGameObject::Services().sound;
    if (sound == nullptr) {
        return;
    }
    if (playing) {
        // Once played it never plays again; a stopped one no longer follows.
        if (emitter.IsValid()) {
            sound->SetPosition(emitter, self.position);
        }
        return;
    }
    const CGameObject* hero = CGameObject::Player();
    // World distance is scaled by 0.01 before the comparison, so a setting of 10 starts the sound
    // when the hero is nearer than 1000 units.
    if (hero == nullptr || self.position.getDistanceFrom(hero->position) * 0.01f >= distance) {
        return;
    }
    emitter = sound->PlaySound(name, self.position, std::string(), 1, 0);
    // A sound that failed to start leaves playing false, so the next update tries again.
    playing = emitter.IsValid();
}

void PassBySound::Stop() {
    IObjectSoundManager* sound = CGameObject::Services().sound;
    if (sound != nullptr && emitter.IsValid() && sound->IsValid(emitter)) {
        sound->Stop(emitter);
    }
    // Only the handle is cleared. The playing flag stays set, which keeps Update from starting the
    // sound a second time.
    emitter = SoundEmitterHandle{};
}

// --- CProjectile ---

CProjectile::CProjectile(int32_t typeId) : CGameObject(typeId) {}

CProjectile::~CProjectile() = default;

void TakeProjectileModel(CGameObject& object, const std::string& modelName) {
    // Holds on to the current node so that it can be put back if the load leaves the object
    // without one. In that case modelFileName also keeps its old value.
    const SceneNodeRef own = object.sceneNode;
    ModelRecord record;
    record.fileName = modelName;
    object.LoadModel(record);
    if (object.sceneNode == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "projectile %d: model %s did not load", object.id,
                     modelName.c_str());
        object.sceneNode = own;
        return;
    }
    object.modelFileName = modelName;
    object.SetSceneNode(object.sceneNode);
    object.AttachNodeToScene();
}

void CProjectile::FindSweepCandidates(std::vector<CGameObject*>& out, float stepLength) {
    out.clear();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // Nothing is within a step of no length.
    if (manager == nullptr || !(stepLength > 0.0f)) {
        return;
    }
    const CQueryFrontHalf front(position, GetPlanarHeading());
    const CQueryWithinRadius2D near(position, stepLength);
    const CQueryHasVisual visible;
    const CObjectQuery* const queries[] = {&front, &near, &visible};
    manager->FindObjects(out, queries, 3, this, kQueryLimit);
}

// Tests the path from the current position before the object moves along it: 50 ms at a speed of
// 2000 with factor 1 covers 100 units. The hit flag is only ever set here, so a launch must clear
// it first.
void CProjectile::SweepHitTest(int32_t elapsedMs, const Vec3& velocity, float factor) {
    const float seconds = static_cast<float>(elapsedMs) * 0.001f * factor;
    std::vector<CGameObject*> candidates;
    FindSweepCandidates(candidates, seconds * velocity.getLength());
    const Vec3 end = position + velocity * seconds;
    float best = kSweepReach;
    for (CGameObject* candidate : candidates) {
        if (candidate == this || candidate->IsPlayer()) {
            continue;
        }
        float entry = 0.0f;
        float exit = 0.0f;
        if (!IntersectSegmentBox(candidate->GetWorldBoundingBox(), position, end, entry, exit)) {
            continue;
        }
        // The nearest object wins, not the first box the path enters.
        const float distance = candidate->position.getDistanceFrom(position);
        // Distance is measured to the object's position, not to where the path enters its box. On
        // a tie the candidate found first stays.
        if (distance < best) {
            hit = true;
            hitObjectId = candidate->id;
            best = distance;
        }
    }
    // The projectile stops where the step began and is not moved to the point of impact. With no
    // velocity left, a line shot's later sweeps have no length and find no candidates, so
    // hitObjectId keeps its value.
    if (hit && motion != nullptr) {
        motion->SetVelocity(Vec3());
    }
}

bool CProjectile::ContactCallsForExplosion(float& radius) {
    if (motion == nullptr) {
        return false;
    }
    // The ground below is the world; what the body ran into beside it is an
    // object contact.
    const bool worldContact = motion->ground.hit;
    const bool objectContact = motion->side.hit;
    int32_t sideId = -1;
    // A side contact takes precedence when choosing the touched object; the ground object counts
    // only when nothing was hit beside the body.
    CGameObject* touched =
        objectContact ? motion->GetSideContactObject(sideId) : motion->GetGroundObject();
    // Ground contact is checked first and always explodes, even if the body also touches its
    // shooter or another projectile. The radius only grows: 200 with the touched object 350 away
    // becomes 350, so the blast reaches it.
    if (worldContact) {
        if (touched != nullptr) {
            radius = std::max(radius, GetDistanceTo(*touched));
        }
        return true;
    }
    if (!objectContact) {
        return false;
    }
    // Something solid was hit that is no known object, so it explodes with the radius unchanged.
    if (touched == nullptr) {
        return true;
    }
    // Other projectiles and the shooter are flown past, which keeps a shot from going off as it
    // leaves its owner.
    if (touched->IsProjectile() || touched->id == hitRecord.attackerId) {
        return false;
    }
    radius = std::max(radius, GetDistanceTo(*touched));
    return true;
}

bool CProjectile::LifetimeRunsOut(int32_t& lifetimeMs, int32_t dt) {
    // Zero or less means no time limit. True is therefore returned only on the call that uses the
    // time up, and the caller must end the flight then: 40 ms at 16 ms a frame goes 24, 8, -8 and
    // returns true, but a further call would return false.
    if (lifetimeMs <= 0) {
        return false;
    }
    lifetimeMs -= dt;
    return lifetimeMs < 1;
}

void CProjectile::DealAreaDamage(float radius, uint32_t requiredFlags) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    const CQueryWithinRadius2D near(position, radius);
    const CQueryHasVisual visible;
    const CObjectQuery* const queries[] = {&near, &visible};
    std::vector<CGameObject*> found;
    manager->FindObjects(found, queries, 2, this, kQueryLimit);
    for (CGameObject* object : found) {
        CCombat* combat = object->combat.get();
        // Dodging objects and the shooter are spared, and no teams are compared here. All bits of
        // requiredFlags must be set on the object; 0 lets every object pass this part.
        if (combat == nullptr || combat->GetCombatValue() <= 0 || combat->dodging != 0 ||
            object == this || object->id == hitRecord.attackerId ||
            (object->flags & requiredFlags) != requiredFlags) {
            continue;
        }
        // Read before the hit is applied, because taking a hit may change the victim's target.
        CGameObject* before = combat->GetTarget();
        combat->ApplyHit(hitRecord);
        // An enemy caught in the blast keeps fighting whom it fought.
        if (object->IsEnemy()) {
            combat->SetTarget(before);
        }
    }
}

// --- CLineShot ---

CLineShot::CLineShot(int32_t typeId) : CProjectile(typeId) {}

CLineShot::~CLineShot() = default;

void CLineShot::Launch(const CHitInfo& hit, const char* modelName) {
    // The other overload clears carriesHeroHit, so the flag has to be set after this call. The
    // parameter named hit hides the member of the same name here.
    Launch(HitRecord{}, modelName);
    heroHit = hit;
    carriesHeroHit = true;
}

void CLineShot::Launch(const HitRecord& record, const char* modelName) {
    carriesHeroHit = false;
    hitRecord.Assign(record);
    if (modelName != nullptr) {
        TakeProjectileModel(*this, modelName);
    }
    // The shot starts from homePosition, so the caller must set that before launching.
    lastPosition = homePosition;
    MoveTo(homePosition);
    hit = false;
    hitObjectId = -1;
    // Sweeps ahead right away, so something close by is found before the first update. It must
    // follow both the move, since the sweep starts at the current position, and the clearing of
    // the old hit.
    SweepHitTest(kFirstSweepMs, motion != nullptr ? motion->GetVelocity() : Vec3());
}

void CLineShot::Update(int32_t dt) {
    // The sweep must come before the move; otherwise the shot could pass through an object within
    // a single frame.
    SweepHitTest(dt, motion != nullptr ? motion->GetVelocity() : Vec3());
    // A hit found by this sweep has stopped the shot already.
    const Vec3 velocity = motion != nullptr ? motion->GetVelocity() : Vec3();
    MoveTo(position + velocity * (static_cast<float>(dt) / 1000.0f));
    lastPosition = position;
    CGameObject::Update(dt);
}

int32_t CLineShot::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                     const std::vector<CVariant>& arguments) {
    if (conditionId == kHitCondition) {
        return hit ? 1 : 0;
    }
    return CGameObject::EvaluateCondition(state, conditionId, arguments);
}

void CLineShot::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                              int32_t param3, const std::string& text) {
    if (actionId == kHitAction) {
        ApplyHit();
        return;
    }
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

namespace {

// The checks a prepared record makes of its victim that need no attacker:
// a kind, different teams with neither 0, and the single target.
bool PelletReaches(const CGameObject& victim, const CHitInfo& hit) {
    if (victim.combat == nullptr || hit.kind == hit_kind::kNone) {
        return false;
    }
    const int32_t team = victim.combat->GetTeam();
    if (team == hit.team || team == 0 || hit.team == 0) {
        return false;
    }
    // A singleTarget of 0 lets the hit reach any victim that passed the team checks; otherwise
    // only the object with the matching id.
    return hit.singleTarget == 0 || victim.id == hit.targetId;
}

}  // namespace

void CLineShot::ApplyHit() {
    if (carriesHeroHit) {
        const IPlayerState* player = Services().player;
        // With the status flag set, the hit goes to the shot's combat target, whatever the sweep
        // found.
        const bool toTarget =
            player != nullptr && (player->StatusFlags() & kHitCombatTargetFlag) != 0;
        CGameObject* victim = toTarget ? (combat != nullptr ? combat->GetTarget() : nullptr)
                                       : LiveObject(hitObjectId);
        if (victim != nullptr && PelletReaches(*victim, heroHit)) {
            victim->combat->ApplyHit(heroHit);
        }
        return;
    }
    hitRecord.origin = position;
    const IPlayerState* player = Services().player;
    const uint32_t heroFlags = player != nullptr ? player->StatusFlags() : 0;
    if ((heroFlags & kHitCombatTargetFlag) == 0) {
        CGameObject* victim = LiveObject(hitObjectId);
        // A shot without its own combat component cannot run TestHit, so the victim then takes the
        // hit untested.
        if (victim != nullptr && (combat == nullptr || combat->TestHit(*victim, hitRecord))) {
            victim->ReceiveHit(hitRecord);
        }
        return;
    }
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    // A target implies that combat is not null, which is why it can be used here without another
    // check.
    if (target == nullptr || !combat->TestHit(*target, hitRecord)) {
        return;
    }
    // In this branch the swept object only decides whether the voice line plays; the damage goes
    // to the combat target. The throttle is asked last, so hits on other objects do not reach it.
    CGameObject* victim = LiveObject(hitObjectId);
    if (victim != nullptr && victim->typeId == kWebHitVoiceType &&
        CSoundThrottle::Global().CanPlay("VO_WEBHIT", kWebHitVoiceThrottleMs)) {
        if (IObjectSoundManager* sound = Services().sound) {
            sound->PlaySound("EV_VO_ULREKIN_WEBHIT", victim->position, std::string(), 1, 1);
        }
    }
    if (target->combat != nullptr) {
        target->combat->ApplyHit(hitRecord);
    }
}
