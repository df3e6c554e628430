// The scripted shooter and its bullets: the sight on the hero, the shot's
// ray through the collision world, the bullet's flight and the hit the
// shooter's graph deals.
#include <algorithm>
#include <cmath>
#include <string>

#include "enemy_objects.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "vertix/scene/scene_node.h"

namespace {

namespace gunner_action {
// Graph actions that CGunner::ExecuteAction handles itself; other ids go on to CGameObject.
constexpr int32_t kDealHit = 167;
constexpr int32_t kSight = 220;
constexpr int32_t kFireBullet = 603;
}  // namespace gunner_action

constexpr const char* kGunnerSight = "vfx_handgun_infrared_flicker.bdae";
constexpr const char* kHeroLockOn = "tobrek_chase_lockon.bdae";
constexpr const char* kBulletHurt = "mchurt_bullet";
constexpr const char* kBulletExplosion = "combat_machine_explosive";
// A bullet this close to its target point has arrived.
constexpr float kArrivalDistance = 1.0f;

// One hook for all shooters, set through SetShotTrails. While it is null, bullets fly without a
// trail.
CGunner::ShotTrails gShotTrails = nullptr;

CGameObject* GunnerHero() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr ? objects->GetPlayer() : nullptr;
}

// A node's position in an object's model; the object's centre when the
// model lacks it, so that a model without the shooter's nodes still aims.
Vec3 GunnerNodePosition(const CGameObject& object, const char* name) {
    if (object.sceneNode != nullptr) {
        if (vertix::scene::ISceneNode* node = FindChildNodeNoCase(object.sceneNode.get(), name)) {
            return PlacedNodePosition(*node);
        }
    }
    return object.GetCenter();
}

}  // namespace

// The lock-on effect hangs on the hero and not on this object, so destroying the shooter has to
// take it off explicitly.
CGunner::~CGunner() {
    ShowSight(false);
}

// The sight is aimed after the base update, so it uses the shooter's position as that update
// leaves it.
void CGunner::Update(int32_t dt) {
    CGameObject::Update(dt);
    UpdateSight();
}

void CGunner::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                            int32_t param3, const std::string& text) {
    switch (actionId) {
        case gunner_action::kDealHit:
            DealHit(param1, param2);
            return;
        case gunner_action::kSight:
            ShowSight(param1 != 0);
            return;
        case gunner_action::kFireBullet:
            FireBullet(param1);
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// A negative reference means the current combat target, and zero or above is taken as an object
// id. The id is then looked up in the manager, and the hit is dropped if no object answers to it.
void CGunner::DealHit(int32_t value, int32_t targetReference) {
    HitRecord hit;
    hit.sourceValue = value;
    hit.damage = static_cast<int32_t>(kHitDamage);
    hit.attackerId = id;
    if (targetReference < 0) {
        CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
        hit.targetId = target != nullptr ? target->id : -1;
    } else {
        // The hero's reference is its own object id.
        hit.targetId = targetReference;
    }
    hit.hitKind = kHitKind;
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* target =
        objects != nullptr && hit.targetId >= 0 ? objects->GetObject(hit.targetId) : nullptr;
    if (target == nullptr) {
        return;
    }
    // A target that has been falling for kAirHitMs or longer gets the air kind. This has to be
    // settled before ApplyHit, which receives the finished record.
    if (target->motion != nullptr && target->motion->fallTimeMs >= kAirHitMs) {
        hit.hitKind = kAirHitKind;
    }
    if (target->combat != nullptr) {
        target->combat->ApplyHit(hit);
    }
}

// sightEffect holds the effect handle and also serves as the on/off state, with a negative value
// meaning off. Repeated calls with the same value therefore neither stack effects nor remove them
// twice.
void CGunner::ShowSight(bool on) {
    CGameObject* hero = GunnerHero();
    if (on && sightEffect < 0) {
        sightEffect = AttachEffect(kGunnerSight, false, std::string(), true, Vec3());
        if (hero != nullptr) {
            hero->AttachEffect(kHeroLockOn, true, "dummy_chest", true, Vec3());
        }
    } else if (!on && sightEffect >= 0) {
        RemoveEffect(kGunnerSight);
        if (hero != nullptr) {
            hero->RemoveEffect(kHeroLockOn);
        }
        sightEffect = -1;
        // Forgets the old beam's length, so the next sight starts from the same state as the first
        // one.
        beamLength = -1.0f;
    }
}

void CGunner::UpdateSight() {
    CGameObject* hero = GunnerHero();
    if (sightEffect < 0 || hero == nullptr) {
        return;
    }
    const Vec3 start = GunnerNodePosition(*this, "Bip001_R_Hand");
    SetEffectPosition(sightEffect, start);
    // The beam's vector is the hero's chest minus the hand, so it carries both the direction and
    // the full distance to cover.
    StretchSightBeam(GetEffectSceneNode(sightEffect), GunnerNodePosition(*hero, "dummy_chest") - start,
                     beamLength);
}

// Aims along the line from muzzle to chest, but starts the bullet only kStartBeforeChest short of
// the chest. The end point lies kShotReach from the muzzle unless the ray hits something sooner.
// Returns null when there is no hero, no manager, no distance to aim along or no bullet.
CGameObject* CGunner::FireBullet(int32_t aimAtHero) {
    CGameObject* hero = GunnerHero();
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (hero == nullptr || objects == nullptr) {
        return nullptr;
    }
    const Vec3 muzzle = GunnerNodePosition(*this, "dummy_muzzlew");
    const Vec3 chest = GunnerNodePosition(*hero, "dummy_chest");
    Vec3 direction = chest - muzzle;
    const float length = direction.getLength();
    // Written as a negation so that NaN is refused as well as zero; the division below needs a
    // positive length.
    if (!(length > 0.0f)) {
        return nullptr;
    }
    direction /= length;
    const Vec3 start = chest - direction * kStartBeforeChest;
    Vec3 end = muzzle + direction * kShotReach;
    if (ICollisionWorld* collision = Services().collision) {
        Vec3 hit;
        Vec3 normal;
        const void* own = motion != nullptr ? motion->GetCollisionObject() : nullptr;
        // With aimAtHero at 0 the ray ignores the hero's body too and goes on to whatever stands
        // behind. Otherwise the hero can stop it. The shooter's own body is ignored in both cases.
        const void* heroBody = aimAtHero == 0 && hero->motion != nullptr
                                   ? hero->motion->GetCollisionObject()
                                   : nullptr;
        if (collision->RayTestIgnoring(start, end, kRayGroup, kRayMask, hit, normal, own,
                                       heroBody)) {
            end = hit;
        }
    }
    auto* bullet = dynamic_cast<CBullet*>(objects->CreateObject(kBulletType));
    if (bullet == nullptr) {
        return nullptr;
    }
    bullet->SetPosition(start);
    bullet->SetOrientation(direction, Vec3(0.0f, 0.0f, 1.0f), 0);
    bullet->ApplyMovement();
    // Matches the ray above: a shot that passes the hero by ends in an explosion, one that may
    // strike the hero in the hurt effect.
    bullet->impactEffect = aimAtHero == 0 ? kBulletExplosion : kBulletHurt;
    bullet->targetPoint = end;
    bullet->speed = kBulletSpeed;
    if (gShotTrails != nullptr) {
        // The bullet keeps the anchor because its destructor stops the trail through it.
        bullet->trailAnchor = gShotTrails(*bullet, *this);
    }
    return bullet;
}

void CGunner::SetShotTrails(ShotTrails trails) {
    gShotTrails = trails;
}

CBullet::~CBullet() {
    // The line outlives the bullet a little, fading out.
    if (trailAnchor != nullptr) {
        trailAnchor->Stop(static_cast<float>(kTrailFadeMs));
    }
}

// Moves towards targetPoint by speed times seconds, never past it. With dt 50 and speed 400 the
// step is 20: at 80 units away the bullet covers a quarter of the way, at 15 units it reaches the
// point and lands in the same update.
void CBullet::Update(int32_t dt) {
    if (landed) {
        CGameObject::Update(dt);
        return;
    }
    const float remaining = position.getDistanceFrom(targetPoint);
    if (remaining > kArrivalDistance) {
        const float step = static_cast<float>(dt) * 0.001f * speed;
        // The division is sound because remaining is above kArrivalDistance here.
        SetPosition(position + (targetPoint - position) * (std::min(step, remaining) / remaining));
        if (remaining > step) {
            CGameObject::Update(dt);
            return;
        }
    }
    // Set before the effect is spawned and checked first in Update, so further updates of a landed
    // bullet do not repeat the impact.
    landed = true;
    if (IVisualEffectManager* effects = Services().effects) {
        effects->Spawn(EffectFamily::kVisual, impactEffect, nullptr, targetPoint, false);
    }
    SetSleepTime(0);
    CGameObject::Update(dt);
}
