// The hero as the player camera reads it.
#include "player_camera.h"

#include "graph_instance.h"
#include "hero_conditions.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_components.h"

namespace gamecam {
namespace {

const CMainCharacter* Hero() {
    return CMainCharacter::GetInstance();
}

}  // namespace

bool CHeroCameraSubject::GetStateType(int32_t& type) const {
    const CMainCharacter* hero = Hero();
    if (hero == nullptr || hero->graph == nullptr || hero->graph->GetCurrentLeafState() == nullptr) {
        return false;
    }
    type = hero->graph->GetCurrentLeafType();
    return true;
}

std::string CHeroCameraSubject::AnimationName() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->GetCurrentAnimationName() : std::string();
}

Vec3 CHeroCameraSubject::Position() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->position : Vec3();
}

Vec3 CHeroCameraSubject::Heading() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->GetPlanarHeading() : Vec3(0.0f, 1.0f, 0.0f);
}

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
    target.withinLandSearchRange = false;
    return true;
}

const void* CHeroCameraSubject::CollisionBody() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr && hero->motion != nullptr ? hero->motion->GetCollisionObject() : nullptr;
}

bool CHeroCameraSubject::IsIngameHudOnTop() const {
    return ::IsIngameHudOnTop();
}

}  // namespace gamecam
