// The objects a combat component launches to carry hits at a distance: the
// hero's web pellets (at the combat target or at a remembered object) and
// the numbered projectile requests of graphs and chase states. What is made
// here is where the shot starts, how it is aimed, the hit it carries and the
// effect it shows; the flight and the delivery belong to the projectiles.
#include <cmath>
#include <string>

#include "combat.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "projectile.h"
#include "quest_manager.h"
#include "skill_projectile.h"
#include "vertix/logger.h"

namespace {

constexpr float kPelletDefaultSpeed = CLineShot::kDefaultSpeed;
constexpr float kPelletAtDefaultSpeed = 8000.0f;
constexpr int32_t kChaseElectricKind = 15;
constexpr int32_t kBulletPatternKindA = 19;
constexpr int32_t kBulletPatternKindB = 20;
constexpr int32_t kRockThrowerType = 40027;
constexpr int32_t kRockType = 40017;
constexpr int32_t kRockSkillCastItem = 29;

const char* const kWebFlyStem = "vfx_mccombat_web_fly";
const char* const kWebBallStem = "vfx_ground_fight_hold_web_weball";

// A named bone of the object's model: the centre of its box when it keeps
// one, else its absolute position; the object's position without the bone.
Vec3 ShotBonePoint(const CGameObject& object, const char* bone, bool* found = nullptr) {
    vertix::scene::ISceneNode* node = FindChildNodeNoCase(object.sceneNode.get(), bone);
    if (found != nullptr) {
        *found = node != nullptr;
    }
    return node != nullptr ? PlacedNodePosition(*node) : object.position;
}

CGameObject* LiveObjectOf(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// Makes the pellet, places it at the shooter's bone (else at the shooter)
// and aims it at the target's body; answers the pellet and its start point.
CLineShot* MakePellet(const CGameObject& shooter, const CGameObject& target, int32_t targetId,
                      const std::string& bone, float speed) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    auto* pellet = manager != nullptr
                       ? dynamic_cast<CLineShot*>(manager->CreateObject(CLineShot::kTypeId))
                       : nullptr;
    if (pellet == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "combat: no web pellet could be made for object %d",
                     shooter.id);
        return nullptr;
    }
    if (auto* combat = dynamic_cast<CCharacterCombat*>(pellet->combat.get())) {
        combat->SetTarget(targetId);
    }
    const Vec3 start = ShotBonePoint(shooter, bone.c_str());
    pellet->MoveTo(start);
    pellet->homePosition = start;
    if (pellet->motion != nullptr) {
        pellet->motion->SetSpeedAndAcceleration(0, 0);
        pellet->motion->SetSpeedLimit(0);
    }
    Vec3 d = ShotBonePoint(target, "Bip001") - start;
    // A target at the start point gives the zero direction, used as it is.
    if (d.getLength() != 0.0f) {
        d.normalize();
    }
    pellet->SetOrientation(d, Vec3(0.0f, 0.0f, 1.0f), 0);
    if (pellet->motion != nullptr) {
        pellet->motion->SetDirection(d);
        pellet->motion->SetMaxSpeed(false, speed);
        pellet->motion->SetSpeed(speed);
    }
    return pellet;
}

std::string SuitSuffix() {
    const IPlayerState* player = CGameObject::Services().player;
    return player != nullptr ? player->SuitEffectSuffix() : std::string();
}

int32_t SuitId() {
    const ICombatSkills* skills = CGameObject::Services().combatSkills;
    return skills != nullptr ? skills->CurrentSuitId() : 0;
}

}  // namespace

std::string WebEffectForSuit(const std::string& effect, int32_t suitId, const std::string& suffix,
                             bool webBallToo) {
    if (suitId == 0) {
        return effect;
    }
    for (const char* stem : {kWebFlyStem, kWebBallStem}) {
        if (stem == kWebBallStem && !webBallToo) {
            continue;
        }
        if (effect == std::string(stem) + ".bdae") {
            return stem + suffix + ".bdae";
        }
    }
    return effect;
}

void CCharacterCombat::ShootWeb(const std::string& bone, const std::string& effect, float speed) {
    if (targetId == -1 || owner == nullptr) {
        return;
    }
    CGameObject* target = LiveObjectOf(targetId);
    if (target == nullptr) {
        targetId = -1;
        return;
    }
    // Negative or not a number: the default.
    const float flight = speed >= 0.0f ? speed : kPelletDefaultSpeed;
    CLineShot* pellet = MakePellet(*owner, *target, targetId, bone, flight);
    if (pellet == nullptr) {
        return;
    }
    CHitInfo hit;
    PrepareHit(hit, false);
    pellet->Launch(hit, WebEffectForSuit(effect, SuitId(), SuitSuffix(), true).c_str());
    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
        sound->PlaySound("ev_mc_web_pellet_shot", Vec3(0.0f, 0.0f, 0.0f), std::string(), 1, 1);
    }
}

void CCharacterCombat::ShootWebAt(int32_t objectId, const std::string& bone,
                                  const std::string& effect, float speed) {
    CGameObject* target = LiveObjectOf(objectId);
    if (target == nullptr || owner == nullptr) {
        return;
    }
    const float flight = speed >= 0.0f ? speed : kPelletAtDefaultSpeed;
    CLineShot* pellet = MakePellet(*owner, *target, objectId, bone, flight);
    if (pellet == nullptr) {
        return;
    }
    CHitInfo hit;
    hit.category = 0;
    hit.kind = hit_kind::kWebPellet;
    hit.team = 2;
    hit.damage = 1.0f;
    hit.range = 700.0f;
    hit.arc = 180.0f;
    hit.height = 200.0f;
    hit.hurtDistance = 0.0f;
    hit.reactionValueB = 0.0f;
    hit.singleTarget = 1;
    hit.targetId = objectId;
    hit.attackerId = owner->id;
    hit.position = owner->position;
    hit.direction = owner->forward;
    hit.lethal = 0;
    hit.doubleDamage = 0;
    pellet->Launch(hit, WebEffectForSuit(effect, SuitId(), SuitSuffix(), false).c_str());
}

void CCharacterCombat::LaunchAttack(int32_t kind, CGameObject* target,
                                    const vertix::core::vector3df& point) {
    if (kind != kChaseElectricKind) {
        return;
    }
    float aim[3] = {point.x, point.y, point.z};
    FireProjectile(kind, target, aim);
}

void CCharacterCombat::FireProjectile(int32_t kind, CGameObject* target, float aim[3]) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr || owner == nullptr) {
        return;
    }
    if (kind == kChaseElectricKind) {
        // The chase's electric driver and its graph belong to the quests'
        // script objects.
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->TriggerLightningChase();
        }
        return;
    }
    if (kind == kBulletPatternKindA || kind == kBulletPatternKindB) {
        // These kinds only retune a bullet already flying near the target;
        // no bullet class exists yet, so there is none to find.
        return;
    }
    CGameObject* current = GetTarget();
    if (current != nullptr && current->typeId == kRockThrowerType) {
        const Vec3 point = ShotBonePoint(*current, "Bip001_Spine");
        aim[0] = point.x;
        aim[1] = point.y;
        aim[2] = point.z;
        auto* rock = dynamic_cast<CSkillCastItem*>(manager->CreateObject(kRockType));
        if (rock == nullptr) {
            return;
        }
        CGameObject* hero = CMainCharacter::GetInstance();
        CHitInfo record;
        record.attackerId = hero != nullptr ? hero->id : -1;
        record.direction = hero != nullptr ? hero->forward : owner->forward;
        record.position = hero != nullptr ? hero->position : owner->position;
        record.targetId = current->id;
        bool found = false;
        const Vec3 from = ShotBonePoint(*owner, "Bip001", &found);
        if (found) {
            rock->MoveTo(from);
        }
        rock->targetPoint = Vec3(aim[0], aim[1], aim[2]);
        rock->Launch(kRockSkillCastItem, record);
        if (rock->motion != nullptr) {
            rock->motion->GetIgnoredIds().push_back(owner->id);
        }
        return;
    }
    auto* shot = dynamic_cast<CSkillProjectile*>(manager->CreateObject(CSkillProjectile::kTypeId));
    if (shot == nullptr) {
        return;
    }
    // Without a target of its own the shot takes the current one (GetTarget
    // has forgotten a gone object already).
    shot->Launch(kind, owner, target != nullptr ? target : current, Vec3(aim[0], aim[1], aim[2]));
}
