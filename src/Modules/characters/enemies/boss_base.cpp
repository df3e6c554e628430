// The enemy's operations that bosses and armed enemies share: the close
// attack test and the destination snapped to the ground.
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
    const CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr && hero->combat != nullptr && hero->combat->GetTarget() == this &&
           hero->IsInCloseCombat();
}

void CEnemy::SnapTargetToGround(const Vec3& point) {
    moveDestination = point;
    ICollisionWorld* collision = Services().collision;
    if (collision == nullptr) {
        return;
    }
    Vec3 hit;
    Vec3 normal;
    if (collision->RayTest(Vec3(point.x, point.y, point.z + kDestinationReach),
                           Vec3(point.x, point.y, point.z - kDestinationReach), kDestinationGroup,
                           kDestinationMask, hit, normal)) {
        moveDestination = hit;
    }
}
