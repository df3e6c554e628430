// The hero's two fight decisions the graph asks for through condition
// values: whether the player's input answers an enemy's attack, and which
// finishing move ends a beaten target.
#include <cmath>

#include "combat.h"
#include "enemy_objects.h"
#include "game_random.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_services.h"

namespace {

// stateFlags: in combat, and the bits of moves a counter may not break into
// (roll-switch 4, twist hold 64, finisher 128 and 256).
constexpr uint32_t kCounterFlagMask = 0x1C5;
constexpr uint32_t kCounterAbility = 0x800;
constexpr int32_t kSwipeArea = 4;
constexpr int32_t kCounterBtn = 16;
// A press held for exactly this long still counts; anything longer is refused.
constexpr int32_t kMaxCounterHoldMs = 1000;
constexpr int32_t kComboWidget = 0;
constexpr int32_t kCounterGaugeWidget = 6;
constexpr int32_t kNoFinisherType = 40032;
// stateFlags while a part of a finishing move runs.
constexpr uint32_t kFinishingMoveFlag = 128;
constexpr float kFinisherRay = 700.0f;
// The wall bit of a surface's material.
constexpr int32_t kWallMaterial = 2;

bool CounterOnGround(const CGameObject& object) {
    return !IsCombatantInAir(object);
}

// The object's position moved against its gravity by its body's offset.
Vec3 BasePosition(const CGameObject& object) {
    if (object.motion == nullptr) {
        return object.position;
    }
    // Subtracting the gravity direction moves the point against the pull. With gravity (0, 0, -1)
    // and a centre height of 90, the result lies 90 above the object's position.
    return object.position -
           object.motion->GetGravityDirection() * object.motion->GetCentreHeight();
}

}  // namespace

// Both parts are needed: the flag tells that a finishing move is running, and the pointer
// comparison that this very object is its victim.
bool CMainCharacter::HoldsInFinisher(const CGameObject& object) const {
    return (stateFlags & kFinishingMoveFlag) != 0 && combat != nullptr &&
           combat->GetTarget() == &object;
}

// The outcome is split between the return value and counterStage. True is returned only for a
// button press against a grounded enemy open to a counter. Other answers return false and leave
// their stage: 12 for a swipe, 9 or 11 for the button, 13 when nobody fits. Stage 8 remains when a
// check refuses early.
bool CMainCharacter::CheckCounter() {
    counterStage = 8;
    if (currentCombatInfoId != -1) {
        const MCCombatInfo* info = FindCombatInfo(currentCombatInfoId);
        // The hero's own running attack can block the counter: at once when col18 is 0, or until
        // its hit has landed when col20 is set. OnHitDealt sets hitLanded. An attack id without a
        // record does not block.
        if (info != nullptr && (info->col18 == 0 || (info->col20 != 0 && !hitLanded))) {
            return false;
        }
    }
    // The masked value must be exactly 1, meaning in combat with none of the blocking moves
    // running. Flags of 0x41, in combat during a twist hold, fail the test.
    if ((stateFlags & kCounterFlagMask) != 1 || !IsAbilityEnabled(kCounterAbility)) {
        return false;
    }
    bool matched = false;
    bool result = false;
    const CControlBtn* swipe = GetIngameHudControlBtn(kSwipeArea);
    // A visible swipe area takes over completely; the counter button is then not looked at, even
    // if the swipe fails.
    if (swipe != nullptr && swipe->shown != 0) {
        if (!swipe->IsDragging() || swipe->holdTime > kMaxCounterHoldMs) {
            return false;
        }
        const int32_t drag = swipe->swipeDirection;
        for (CGameObject* object : engagedEnemies) {
            CEnemy* enemy = dynamic_cast<CEnemy*>(object);
            // An attack direction of 5 accepts any drag, and another value must equal the drag's
            // direction.
            if (enemy == nullptr || (enemy->stateFlags & enemy_state::kSwipeOpen) == 0 ||
                !CounterOnGround(*enemy) ||
                (enemy->attackDirection != 5 && enemy->attackDirection != drag)) {
                continue;
            }
            // The first fitting enemy in the order of the set is taken, without comparing
            // distances.
            combat->SetTarget(enemy);
            keepLockTarget = true;
            counterStage = 12;
            // For direction 5 the player's own drag is stored, so a drag of 2 against it gives 2.
            counterSwipeDir = enemy->attackDirection == 5 ? drag : enemy->attackDirection;
            matched = true;
            break;
        }
    } else {
        const CControlBtn* button = GetIngameHudControlBtn(kCounterBtn);
        if (button == nullptr || !button->WasPressedRecently() ||
            button->holdTime > kMaxCounterHoldMs) {
            return false;
        }
        for (CGameObject* object : engagedEnemies) {
            CEnemy* enemy = dynamic_cast<CEnemy*>(object);
            if (enemy == nullptr) {
                continue;
            }
            const bool counterOpen = (enemy->stateFlags & enemy_state::kCounterOpen) != 0;
            const bool swipeOpen = (enemy->stateFlags & enemy_state::kSwipeOpen) != 0;
            const bool grounded = CounterOnGround(*enemy);
            // The order of the tests matters. A grounded enemy with both windows open is handled
            // as a counter, and the swipe case with direction 4 is reached only when its counter
            // window is closed.
            if (counterOpen && grounded) {
                result = true;
            } else if (swipeOpen && grounded && enemy->attackDirection == 4) {
                counterStage = 9;
            } else if (counterOpen && !grounded) {
                counterStage = 11;
            } else {
                continue;
            }
            combat->SetTarget(enemy);
            keepLockTarget = true;
            matched = true;
            break;
        }
    }
    // Reached only after valid input that no engaged enemy fits. The early returns above leave the
    // widgets and the hand lines as they were.
    if (!matched) {
        counterStage = 13;
        if (IMenuService* menus = Services().menus) {
            menus->HideWidget(kComboWidget, true);
            menus->HideWidget(kCounterGaugeWidget, true);
        }
        leftHandLine = nullptr;
        rightHandLine = nullptr;
    }
    return result;
}

bool CMainCharacter::ChooseEnvironmentFinisher() {
    finisherKind = 0;
    // One roll decides everything: values up to 49 choose kind 1, 50 to 69 go on to the wall test,
    // and 70 or more mean no environment finisher. Rolling again further down would change these
    // shares.
    const int32_t r = GameRand() % 100;
    if (r > 69) {
        return false;
    }
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    // finisherKind is already 0 here, so a refusal leaves no kind from an earlier call. The target
    // counts as beaten at 0.1 hit points or less.
    if (switchWindow == 0 || target == nullptr || target->combat == nullptr ||
        target->typeId == kNoFinisherType || CombatHitPoints(*target) > 0.1f) {
        return false;
    }
    if (r <= 49) {
        finisherKind = 1;
        return true;
    }
    // After the sign change d points from the hero to the target, flattened to the horizontal.
    // With the hero at x 0 and the target at x 300 it becomes (1, 0, 0) once normalized, so the
    // rays search behind the target.
    Vec3 d = GetRootBonePosition() - target->GetRootBonePosition();
    d = Vec3(-d.x, -d.y, 0.0f);
    // With the two almost on top of each other there is no usable direction to normalize.
    if (d.getLength() < 0.1f) {
        return false;
    }
    d.normalize();
    ICollisionWorld* world = Services().collision;
    // The rays borrow the target's collision group and mask and ignore its own body, which they
    // start in or near and would otherwise hit first.
    const CMotionComponent* motionOfTarget = target->motion.get();
    const int32_t group = motionOfTarget != nullptr ? motionOfTarget->group : 0;
    const int32_t mask = motionOfTarget != nullptr ? motionOfTarget->mask : 0;
    const void* ignore = motionOfTarget != nullptr ? motionOfTarget->GetCollisionObject() : nullptr;
    const Vec3 starts[3] = {BasePosition(*target), target->GetRootBonePosition(),
                            target->position + Vec3(0.0f, 0.0f, 20.0f)};
    float distances[3] = {0.0f, 0.0f, 0.0f};
    // Without a collision world no wall can be found, and the result falls back to kind 1.
    bool wall = world != nullptr;
    for (int32_t i = 0; i < 3 && wall; ++i) {
        CollisionRayHit hit;
        // Each of the three rays has to meet a wall surface within 700 units; the first miss ends
        // the search.
        if (!world->RayCast(starts[i], starts[i] + d * kFinisherRay, group, mask, hit, ignore) ||
            (hit.material & kWallMaterial) == 0) {
            wall = false;
            break;
        }
        distances[i] = hit.point.getDistanceFrom(starts[i]);
    }
    // The first two rays must also agree closely, as they do on an upright wall: 320 and 300 give
    // kind 2, while 380 and 300 give kind 1. The third ray only has to hit. Either way a finisher
    // is chosen.
    finisherKind = wall && std::fabs(distances[0] - distances[1]) < 50.0f ? 2 : 1;
    return true;
}
