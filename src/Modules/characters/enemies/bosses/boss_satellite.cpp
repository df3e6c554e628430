// The boss's satellite: back to its owner, hovering and firing a sweeping
// laser, chasing the hero, exploding on the ground.
#include "bosses/boss_objects.h"

#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "game_random.h"
#include "motion_component.h"
#include "object_manager.h"
#include "states/hero_state.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr const char* kLaserEffect = "korrin_satellite_laser";
constexpr const char* kLaserEffectNode = "object_boomerang_laser";
constexpr const char* kExplosionEffect = "combat_machine_explosive";
constexpr const char* kExplosionNode = "object_round_bomb";
constexpr const char* kLaserSound = "sfx_korrin_laser";
// Within this of its owner's root bone a returning satellite hovers.
constexpr float kReturnReach = 50.0f;
constexpr float kHoverDistance = 100.0f;
constexpr float kChaseStop = 200.0f;
constexpr float kGroundReach = 20.0f;
// The laser's beam end starts this far before the hero and sweeps on.
constexpr float kLaserLead = 500.0f;

// The node is returned even when there is no scene root; it then simply hangs in no scene, and
// Release can still drop it.
SceneNodeRef AddEmptyNode(const char* name) {
    SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
    node->setName(name);
    if (vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot) {
        root->addChild(node.get());
    }
    return node;
}

Vec3 Planar(const Vec3& v) {
    return UnitOrZero(Vec3(v.x, v.y, 0.0f));
}

// A new cast item launched as `castId` with the satellite's hit, the
// satellite itself as the attacker; null when none could be made.
CSkillCastItem* LaunchItem(const CBossSatellite& satellite, int32_t castId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    auto* item = dynamic_cast<CSkillCastItem*>(manager->CreateObject(CSkillCastItem::kTypeId));
    if (item == nullptr) {
        return nullptr;
    }
    // The attacker is changed on a copy because Owner() looks the boss up through the satellite's
    // own hit.attackerId. Writing the satellite's id into the original would cut it off from its
    // boss.
    CHitInfo copy = satellite.hit;
    copy.attackerId = satellite.id;
    item->Launch(castId, copy);
    return item;
}

}  // namespace

CBossSatellite::~CBossSatellite() {
    Release();
}

CGameObject* CBossSatellite::Owner() const {
    return LiveObjectById(hit.attackerId);
}

CBossSatellite* CBossSatellite::PickHovering(const std::vector<int32_t>& satelliteIds) {
    std::vector<CBossSatellite*> hovering;
    for (const int32_t satelliteId : satelliteIds) {
        // The cast passes null through, so ids of objects that are gone and of objects of another
        // type drop out in the same test.
        auto* satellite = dynamic_cast<CBossSatellite*>(LiveObjectById(satelliteId));
        if (satellite != nullptr && satellite->mode == kHover) {
            hovering.push_back(satellite);
        }
    }
    if (hovering.empty()) {
        return nullptr;
    }
    // With three hovering satellites, a draw of 7 gives 7 % 3 = 1, the second one.
    return hovering[static_cast<size_t>(GameRand()) % hovering.size()];
}

void CBossSatellite::Init() {
    CEnemy::Init();
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
        motion->SetSpeedAndAcceleration(0, 0);
    }
    startNode = AddEmptyNode("satellite_vfx_start");
    endNode = AddEmptyNode("satellite_vfx_end");
    SetFlags(object_flags::kPlayerTarget | object_flags::kInitialised, false);
    AttachEffect(kLaserEffect, true, kLaserEffectNode, true, Vec3());
}

void CBossSatellite::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    // The order matters: a satellite that reaches its owner in ReturnToOwner is already in kHover
    // when HoverAndFire runs, so it takes its hover place in the same frame. The game object's
    // frame comes last and sees the position and direction set by the steps.
    ReturnToOwner();
    HoverAndFire(dt);
    Chase();
    ExplodeOnGround();
    CGameObject::Update(dt);
}

// With the boss standing still, a satellite 400 away comes to 200, 100, 50 and 25 in four frames.
// 50 is not below the reach, so the fourth move still happens, and the fifth frame finds 25 and
// switches to kHover.
void CBossSatellite::ReturnToOwner() {
    CGameObject* boss = Owner();
    if (mode != kReturn || boss == nullptr) {
        return;
    }
    const Vec3 target = RootBoneWorldPoint(*boss);
    if (position.getDistanceFrom(target) < kReturnReach) {
        mode = kHover;
        return;
    }
    // Halving the distance each frame: fast from afar, gentle on arrival.
    SetPosition((position + target) * 0.5f);
}

void CBossSatellite::HoverAndFire(int32_t dt) {
    CGameObject* boss = Owner();
    CGameObject* hero = Player();
    if ((mode != kHover && mode != kFire) || boss == nullptr || hero == nullptr) {
        return;
    }
    // The hover place is worked out anew each frame from the owner's root bone and the hero. With
    // the bone at (10, 20, 300) and the hero straight along +x, it is (110, 20, 300); the height
    // is the bone's, because the direction is flattened.
    const Vec3 base = RootBoneWorldPoint(*boss);
    const Vec3 d = Planar(hero->position - base);
    SetPosition(Vec3(base.x + kHoverDistance * d.x, base.y + kHoverDistance * d.y, base.z));
    SetOrientation(d, Vec3(0.0f, 0.0f, 1.0f), 0);
    if (mode != kFire) {
        return;
    }
    // fireTimer below 1 in kFire means that no shot is running yet. The launch loads it with the
    // item's life, and later frames count it down: a life of 1000 at 33 a frame ends on the 31st
    // frame at -23. That rest needs no reset, as it is still below 1 and lets the next kFire shoot
    // at once.
    if (fireTimer < 1) {
        PlaySoundEvent(kLaserSound, std::string(), 1, std::string(), 5000.0f);
        CSkillCastItem* item = LaunchItem(*this, kLaserItem);
        if (item == nullptr) {
            return;
        }
        // Taking the hero's height above ground from his z gives the ground under him, so the
        // beam's end stays on the floor while he is in the air.
        const float ground = hero->position.z - hero->GetHeightAboveGround(0.0f);
        // Measured from the satellite's position after the hover move above. With the satellite at
        // x 100 and the hero at x 800 on the same line, u is (1, 0) and the beam's end starts at x
        // 300.
        const Vec3 u = Planar(hero->position - position);
        item->direction = Vec3(u.x, u.y, 0.0f);
        item->targetPoint =
            Vec3(hero->position.x - kLaserLead * u.x, hero->position.y - kLaserLead * u.y, ground);
        const CSkillCastItemRecord* record = item->Record();
        fireTimer = record != nullptr ? record->life : 0;
        // Kept so that Release can end a laser that outlives the satellite; a later shot replaces
        // the id.
        laserItem = item->id;
        return;
    }
    fireTimer -= dt;
    if (fireTimer < 1) {
        mode = kHover;
    }
}

void CBossSatellite::Chase() {
    CGameObject* hero = Player();
    if (mode != kChase || engaged == 0 || hero == nullptr || motion == nullptr ||
        position.getDistanceFrom(hero->position) <= kChaseStop) {
        return;
    }
    // Steering happens only beyond kChaseStop. Closer than that the last direction is left alone,
    // so the satellite no longer turns with the hero.
    motion->SetDirection(UnitOrZero(hero->position - position));
}

void CBossSatellite::ExplodeOnGround() {
    if (engaged == 0) {
        return;
    }
    // Either sign of ground is enough: a contact reported by the motion component, or a height of
    // at most kGroundReach. The mode is not looked at, only `engaged`.
    const bool grounded = motion != nullptr && motion->ground.hit;
    if (!grounded && GetHeightAboveGround(0.0f) > kGroundReach) {
        return;
    }
    // The area hit uses the satellite's own hit, with the boss as attacker, while the explosion
    // item below carries the satellite's id.
    if (auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get())) {
        fighter->HitArea(hit);
    }
    AttachEffect(kExplosionEffect, false, kExplosionNode, false, Vec3());
    SetSleepTime(0);
    CSkillCastItem* item = LaunchItem(*this, kExplosionItem);
    if (item == nullptr) {
        return;
    }
    item->SetPosition(position);
    if (item->motion != nullptr) {
        // The item's attacker is the satellite, so the boss has to be put on the ignore list by
        // its own id.
        item->motion->GetIgnoredIds().push_back(hit.attackerId);
    }
}

void CBossSatellite::Release() {
    if (released_) {
        return;
    }
    released_ = true;
    // The owner is found through hit.attackerId, so the hit must still be intact here. A missing
    // owner or one of another class only skips this step.
    if (auto* korrin = dynamic_cast<CBossKorrin*>(Owner())) {
        korrin->RemoveSatellite(id);
    }
    RemoveEffect(kLaserEffect);
    // The loop goes over the members' addresses, so that setting *node to null clears the members
    // and not copies of them.
    for (SceneNodeRef* node : {&startNode, &endNode}) {
        if (*node != nullptr) {
            (*node)->remove();
            *node = nullptr;
        }
    }
    if (laserItem >= 0) {
        if (CGameObject* item = LiveObjectById(laserItem)) {
            item->SetSleepTime(0);
        }
    }
}

int32_t CBossSatellite::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                          const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 58:
            return leader;
        // The distance is cut to a whole number, 149.9 giving 149. Without an owner the answer is
        // 0, which a graph can't tell from standing on the boss.
        case 60: {
            CGameObject* boss = Owner();
            return boss != nullptr ? static_cast<int32_t>(position.getDistanceFrom(boss->position))
                                   : 0;
        }
        case 61:
            return !arguments.empty() && mode == arguments.front().ToInt() ? 1 : 0;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBossSatellite::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                   int32_t param2, int32_t param3, const std::string& text) {
    if (actionId == 110) {
        // The value is stored without a range check; a number outside Mode matches none of the
        // movement steps.
        mode = param1;
        return;
    }
    CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CBossSatellite::OnAnimationEvent(const std::string& name) {
    CGameObject::OnAnimationEvent(name);
}
