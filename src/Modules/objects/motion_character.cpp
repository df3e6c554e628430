// The character side of the motion component: what the character
// controller reads of the object and writes back, and the character's step.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "character_controller.h"
#include "game_object.h"
#include "motion_character_link.h"
#include "motion_component.h"
#include "object_manager.h"
#include "physics_ghost_body.h"
#include "physics_math.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "motion_world.h"

using vertix::core::vector3df;

void CMotionComponent::StepCharacter(CPhysicsWorld* world, float dt) {
    if (ownerDriven) {
        owner->UpdateOwnerDrivenMotion(int32_t(dt * 1000.0f));
        return;
    }
    if (followOn && followTarget) {
        return;
    }
    if (controller == nullptr || world == nullptr) {
        return;
    }
    // A step of no time (a frozen world, a hit stop) moves nothing, and it
    // must not lose the ground either: the controller's fall sweep of no
    // length finds nothing below and would report a standing character as
    // falling.
    if (!(dt > 0.0f)) {
        return;
    }
    characterLink->dt = dt;
    controller->updateAction(world->GetDynamicsWorld(), dt);
    characterLink->CopyReport();
    if (orientFromBody) {
        OrientFromBody();
    }
    const vector3df next = body->GetPosition() - OwnerUp() * centreOffset[activeShape];

    if (owner->IsPlayer() && next.z < kWaterLevel) {
        // The hero fell into the water: it is not moved, but respawned.
        if (IMotionWorld* game = IMotionWorld::GetInstance()) {
            game->RequestRespawn(*owner, -1, 1);
        }
        if (IObjectSoundManager* sound = CGameObject::Services().sound) {
            // Both emitters are released at once: one-shot sounds play on.
            sound->PlaySound("ev_sfx_mc_fall_water", next, std::string(), 1, 1);
            sound->PlaySound("EV_VO_DURUDUVER_WATER", owner->position, std::string(), 1, 1);
        }
        return;
    }
    owner->PlaceAt(next);

    // Riding: landing on a vehicle's or the train's roof attaches the rider.
    if (owner->carrierId == -1 && ground.hit) {
        CGameObject* below = GetGroundObject();
        if (below != nullptr && below->motion != nullptr && ground.normal.z > kRideNormalZ &&
            (below->IsVehicle() || below->IsTrain()) &&
            owner->position.z > below->position.z + kRideHeight) {
            owner->SetCarrier(below->id);
        }
    }
}
