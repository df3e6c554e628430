// The boss base and the boss skill items: the least of the enemies
// subsystem's boss behaviour that the concrete bosses build on.
#include <algorithm>
#include <cstdlib>

#include "enemy_objects.h"
#include "combat.h"
#include "game_random.h"
#include "main_character.h"
#include "object_manager.h"

namespace {

// How far above and below a point SnapTargetToGround looks for the ground.
constexpr float kDestinationReach = 200.0f;
constexpr int32_t kDestinationGroup = 1;
constexpr int32_t kDestinationMask = 2;

}  // namespace

// --- CEnemy ---

bool CEnemy::IsUnderCloseAttack() const {
    // True only when both hold at once: the hero's combat target is this very enemy, and the hero
    // is in close combat. A missing hero or missing combat part gives false.
    const CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr && hero->combat != nullptr && hero->combat->GetTarget() == this &&
           hero->IsInCloseCombat();
}

void CEnemy::SnapTargetToGround(const Vec3& point) {
    // The raw point is stored first, so a missing collision service or a ray that hits nothing
    // still leaves a usable destination.
    moveDestination = point;
    ICollisionWorld* collision = Services().collision;
    if (collision == nullptr) {
        return;
    }
    Vec3 hit;
    Vec3 normal;
    // The ray starts above the point, so ground higher than the point is found too: for z = 50 it
    // runs from 250 down to -150.
    if (collision->RayTest(Vec3(point.x, point.y, point.z + kDestinationReach),
                           Vec3(point.x, point.y, point.z - kDestinationReach), kDestinationGroup,
                           kDestinationMask, hit, normal)) {
        moveDestination = hit;
    }
}

// --- CBossSkillItem ---

CBossSkillItem::CBossSkillItem(int32_t typeId) : CGameObject(typeId) {}

void CBossSkillItem::Init() {
    CGameObject::Init();
    attackTimer = 0;
    launched = false;
}

void CBossSkillItem::Update(int32_t dt) {
    CGameObject::Update(dt);
}

int32_t CBossSkillItem::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                          const std::vector<CVariant>& arguments) {
    return CGameObject::EvaluateCondition(state, conditionId, arguments);
}

void CBossSkillItem::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                   int32_t param2, int32_t param3, const std::string& text) {
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CBossSkillItem::OnAnimationEvent(const std::string& name) {
    CGameObject::OnAnimationEvent(name);
}

// A value of zero or less is still kept in launchValue but leaves the earlier attackInterval in
// force.
void CBossSkillItem::Launch(int32_t value, const HitRecord& record) {
    launchValue = value;
    if (value > 0) {
        attackInterval = value;
    }
    hit = record;
    launched = true;
}

// The owner is looked up by the launch record's attacker id on each call instead of being held as
// a pointer, so callers must handle null.
CGameObject* CBossSkillItem::GetOwner() const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(hit.attackerId) : nullptr;
}
