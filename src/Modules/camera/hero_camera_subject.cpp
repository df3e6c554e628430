// The hero as the player camera reads it.
#include "player_camera.h"

#include "graph_instance.h"
#include "hero_conditions.h"
#include "kqf/app.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "multi_touch_tracker.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"

namespace gamecam {
namespace {

// Looked up again on each call and null when there is no hero, so the readers below test it and
// fall back to a neutral value.
const CMainCharacter* Hero() {
    return CMainCharacter::GetInstance();
}

}  // namespace

// On false, type is left untouched. UpdateStrafe then returns before it changes any yaw or strafe
// state.
bool CHeroCameraSubject::GetStateType(int32_t& type) const {
    const CMainCharacter* hero = Hero();
    if (hero == nullptr || hero->graph == nullptr ||
        hero->graph->GetCurrentLeafState() == nullptr) {
        return false;
    }
    type = hero->graph->GetCurrentLeafType();
    return true;
}

std::string CHeroCameraSubject::AnimationName() const {
    const CMainCharacter* hero = Hero();
    // The empty name matches none of the dive animations UpdateStrafe compares against.
    return hero != nullptr ? hero->GetCurrentAnimationName() : std::string();
}

Vec3 CHeroCameraSubject::Position() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->position : Vec3();
}

Vec3 CHeroCameraSubject::Heading() const {
    const CMainCharacter* hero = Hero();
    // The fallback is a unit vector because FollowHeading measures an angle to it. A zero vector
    // has a dot product of 0 with everything, which SignedAngleAboutAxis would report as a turn of
    // -90 degrees.
    return hero != nullptr ? hero->GetPlanarHeading() : Vec3(0.0f, 1.0f, 0.0f);
}

// The point comes from a named node below the hero's scene node. When it is not found, point keeps
// the caller's value.
bool CHeroCameraSubject::CameraPoint(Vec3& point) const {
    const CMainCharacter* hero = Hero();
    if (hero == nullptr) {
        return false;
    }
    vertix::scene::ISceneNode* node = FindChildNodeNoCase(hero->sceneNode.get(), "camerapoint");
    if (node == nullptr) {
        return false;
    }
    point = PlacedNodePosition(*node);
    return true;
}

float CHeroCameraSubject::Speed() const {
    const CMainCharacter* hero = Hero();
    // A speed of 0 makes UpdateStrafe leave the strafe sum as it is instead of clearing it.
    return hero != nullptr && hero->motion != nullptr ? hero->motion->GetSpeed() : 0.0f;
}

float CHeroCameraSubject::FallingSpeed() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr && hero->motion != nullptr ? hero->motion->fallSpeed : 0.0f;
}

Vec3 CHeroCameraSubject::Velocity() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr && hero->motion != nullptr ? hero->motion->GetVelocity() : Vec3();
}

bool CHeroCameraSubject::IsFighting() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr && (hero->stateFlags & 1u) != 0;
}

float CHeroCameraSubject::PendingWallLanding() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->wallCameraTurnTime : 0.0f;
}

// Fills target only when the hero has a combat component with a current target; otherwise the
// caller's struct is left as it was.
bool CHeroCameraSubject::GetCombatTarget(Target& target) const {
    const CMainCharacter* hero = Hero();
    const CGameObject* object =
        hero != nullptr && hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
    if (object == nullptr) {
        return false;
    }
    target.typeId = object->typeId;
    // Enemies are the objects that fight back.
    target.lockOnCandidate = object->combat != nullptr && !object->IsNonCombatant();
    target.airborne = IsCombatantInAir(*object);
    // Written for each target, so a reused struct cannot carry over an older value.
    target.withinLandSearchRange = false;
    return true;
}

const void* CHeroCameraSubject::CollisionBody() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr && hero->motion != nullptr ? hero->motion->GetCollisionObject()
                                                      : nullptr;
}

bool CHeroCameraSubject::IsIngameHudOnTop() const {
    // The leading colons select the global function; without them this method would call itself
    // without end.
    return ::IsIngameHudOnTop();
}

bool CHeroCameraSubject::GetCameraDrag(int32_t& x, int32_t& y) const {
    // Zeroed before any early return, because ApplyTouchDrag ignores the result and reads both
    // numbers. Zeros there mean no drag.
    x = 0;
    y = 0;
    IMenuService* menus = CGameObject::Services().menus;
    IGameScreen* top = menus != nullptr ? menus->GetCurrentState() : nullptr;
    const HudTouchInput* input = top != nullptr ? top->GetHudTouchInput() : nullptr;
    if (input == nullptr) {
        return false;
    }
    x = input->DragX();
    y = input->DragY();
    return true;
}

void CHeroCameraSubject::GetScreenSize(int32_t& width, int32_t& height) const {
    // Without an app the size stays 0 by 0, which ApplyTouchDrag rejects before it divides by the
    // width and height.
    width = 0;
    height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

void CHeroCameraSubject::GetPadDirection(float& x, float& y) const {
    // With no pad on screen the direction is (0, 0). While the hero moves, UpdateStrafe takes that
    // as no strafe and clears its sum.
    x = 0.0f;
    y = 0.0f;
    if (const CControlBtn* pad = GetHudMovePad()) {
        ReadHudMovePad(*pad, x, y);
    }
}

bool CHeroCameraSubject::StatusBit2() const {
    const CMainCharacter* hero = Hero();
    // The mask is 2, the second lowest bit. Flags of 3 answer true here and in IsFighting, flags
    // of 1 only there.
    return hero != nullptr && (hero->stateFlags & 2u) != 0;
}

int32_t CHeroCameraSubject::ScriptedSequence() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->scriptedSequence : 0;
}

int32_t CHeroCameraSubject::FightMode() const {
    const CMainCharacter* hero = Hero();
    // ApplyTouchDrag blocks drags during a fight only for mode 1, so the fallback of 0 blocks
    // none.
    return hero != nullptr ? hero->FightMode() : 0;
}

// A boss that must be locked on from afar raises the factor while it fights
// (the charging boss sets 80); the camera's land search range grows with it.
float CHeroCameraSubject::SearchRangeFactor() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->searchRangeFactor : 1.0f;
}

int32_t CHeroCameraSubject::CombatTargetId() const {
    const CMainCharacter* hero = Hero();
    const CGameObject* object =
        hero != nullptr && hero->combat != nullptr ? hero->combat->GetTarget() : nullptr;
    // -1 stands for no target, in line with ApplyTouchDrag, which looks up only ids from 0 up.
    return object != nullptr ? object->id : -1;
}

// Reads an object by id, so a caller can keep the id across frames and ask again each time. On
// false, facts is untouched; ApplyTouchDrag then goes on to its fight test.
bool CHeroCameraSubject::GetObject(int32_t id, ObjectFacts& facts) const {
    const CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // The manager makes a destroyed object unfindable at once, so a request
    // on it ends instead of reading freed memory.
    const CGameObject* object = manager != nullptr ? manager->GetObject(id) : nullptr;
    if (object == nullptr) {
        return false;
    }
    facts.typeId = object->typeId;
    facts.position = object->position;
    facts.heading = object->GetPlanarHeading();
    facts.distanceToPlayer = object->GetDistanceToPlayer();
    // Only objects that implement the boss interface supply a state and a focus point of their
    // own. The others get state 0 and their position, so both fields are set on either path.
    if (const auto* boss = dynamic_cast<const ICameraFramedBoss*>(object)) {
        facts.bossState = boss->CameraBossState();
        facts.focusPoint = boss->CameraFocusPoint();
    } else {
        facts.bossState = 0;
        facts.focusPoint = object->position;
    }
    return true;
}

int32_t CHeroCameraSubject::Pinch() const {
    // The current tracker, when a screen that tracks fingers exists: two
    // fingers closing narrow the view, opening widen it.
    CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent();
    if (tracker == nullptr) {
        return 0;
    }
    // Closing is tested first, so it would win if the tracker reported both. Without either
    // gesture the answer is 0.
    return tracker->IsPinching() ? -1 : (tracker->IsSpreading() ? 1 : 0);
}

// Const although it clears the tracker: the gesture state belongs to the current tracker, not to
// this object.
void CHeroCameraSubject::ResetPinch() const {
    if (CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent()) {
        tracker->Reset();
    }
}

}  // namespace gamecam
