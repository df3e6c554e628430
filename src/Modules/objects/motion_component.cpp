/*
 * Builds an object's collision body from its record, adds it to or takes it out of the collision
 * world, and moves object and body together. ApplyRecord must come before CreateBody, which reads
 * the shape kind, sizes, group and mask it stores. After that each Refresh settles world
 * membership and grants one step through stepRequested. The world calls UpdateAction, which leads
 * through Step to StepSelf, where that request is used up. A carrier steps itself first, then
 * places and steps its riders, while a rider whose carrier has a motion component leaves its own
 * call at once.
 */
#include "motion_component.h"

#include <algorithm>
#include <cmath>

#include "character_controller.h"
#include "game_object.h"
#include "kqf/console.h"
#include "motion_character_link.h"
#include "motion_math.h"
#include "object_manager.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "settings_manager.h"
#include "vertix/scene/scene_node.h"
#include "motion_world.h"
#include "object_roles.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// Used when the level's "Gravity" group lacks a key: the fall of the
// demo's settings.
constexpr float kDefaultFallInit = 300.0f;
// Speed gained per second of falling: starting from 300, the limit of 3000 is reached after about
// 2.8 seconds.
constexpr float kDefaultFallAcc = 980.0f;
constexpr float kDefaultFallMax = 3000.0f;

// `value` is both fallback and result: without a settings manager it stays as it was, so callers
// must fill it beforehand.
void ReadGravity(const char* key, float& value) {
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetFloat("Gravity", FixedString128(key), value,
                           FixedString128(IMotionWorld::kLevelSettings));
    }
}

// The scene node flag of nodes that keep a bounding box of their own.
constexpr uint32_t kMotionOwnBoundingBoxFlag = 0x800;

// Primitive sizes a shape can be built from: finite, not negative and
// within the range the world's single-precision arithmetic keeps exact
// enough for contacts.
bool UsableSize(const vector3df& size) {
    constexpr float kLargest = 1.0e7f;
    for (float value : {size.x, size.y, size.z}) {
        // The finite test is needed for NaN, which would pass both comparisons. Zero is accepted:
        // (30, 0, 100) passes, (30, -1, 100) does not.
        if (!std::isfinite(value) || value < 0.0f || value > kLargest) {
            return false;
        }
    }
    return true;
}

CGameObjectManager* Manager() {
    return CGameObjectManager::GetInstance();
}

// Objects are remembered by id and looked up at each use, so one that has gone gives null instead
// of a stale pointer. -1 means no object.
CGameObject* LiveObject(int32_t id) {
    CGameObjectManager* manager = Manager();
    return id != -1 && manager != nullptr ? manager->GetObject(id) : nullptr;
}

}  // namespace

// Asked for a carried object by its carrier's step; it needs the carrier's
// body, so it lives with the motion component.
bool CGameObject::ShouldLeaveCarrier(CGameObject& carrier) {
    CGameObject& rider = *this;
    CMotionComponent* carrierMotion = carrier.motion.get();
    if (carrierMotion == nullptr) {
        return true;
    }
    // The lock comes before the other tests, so a locked carrier keeps even a rider that is no
    // longer above it.
    if (carrierMotion->carryLock) {
        return false;
    }
    vector3df gravity = carrierMotion->gravityDir;
    if (CMotionComponent* own = rider.motion.get()) {
        if (rider.IsPlayer() && !own->IsInWorld()) {
            return true;
        }
        // Standing on the carrier settles the question without a ray. Otherwise the ray below
        // follows the rider's own gravity, which may differ from the carrier's.
        if (own->ground.hit && own->GetGroundObject() == &carrier) {
            return false;
        }
        gravity = own->gravityDir;
    }
    IMotionWorld* world = IMotionWorld::GetInstance();
    if (world == nullptr || carrierMotion->GetBody() == nullptr) {
        return true;
    }
    // Is the carrier still below, against gravity from 500 above to 1500 below?
    const vector3df from = rider.position - gravity * 500.0f;
    const vector3df to = rider.position + gravity * 1500.0f;
    const int32_t group = rider.motion != nullptr ? rider.motion->group : carrierMotion->mask;
    PhysicsRayHit hit;
    if (!world->GetCollisionWorld()->RayTestBody(from, to, carrierMotion->GetBody(), group, hit)) {
        return true;
    }
    // The ray starts 500 above the rider, so 1000 along it is 500 below. A hit at 700 lies 200
    // below and the rider stays; one at 1200 lies 700 below and it leaves, as it does with no hit.
    return hit.distance > 1000.0f;
}

CMotionComponent* MotionOf(const CGameObject* object) {
    return object != nullptr ? object->motion.get() : nullptr;
}

// The constants go in first because ReadGravity leaves a value alone when it finds nothing.
// fallSpeed is set last so that it starts from the level's value.
CMotionComponent::CMotionComponent(CGameObject* ownerObject) : CObjectComponent(ownerObject) {
    fallSpeedInit = kDefaultFallInit;
    fallAcc = kDefaultFallAcc;
    fallSpeedMax = kDefaultFallMax;
    ReadGravity("InitSpeed", fallSpeedInit);
    ReadGravity("Acc", fallAcc);
    ReadGravity("MaxSpeed", fallSpeedMax);
    fallSpeed = fallSpeedInit;
}

CMotionComponent::~CMotionComponent() {
    stepRequested = false;
    IMotionWorld* world = IMotionWorld::GetInstance();
    // The world holds pointers to this component and its body, so both must be taken out before
    // the body is destroyed below.
    if (shapes[0] != nullptr && body != nullptr && inWorld && world != nullptr) {
        world->GetCollisionWorld()->RemoveAction(this);
        world->GetCollisionWorld()->RemoveBody(body);
        inWorld = false;
    }
    carryLock = false;
    // Riders still alive let go without touching this list.
    for (int32_t id : carried) {
        if (CGameObject* rider = LiveObject(id)) {
            rider->ReleaseCarrier(false);
        }
    }
    carried.clear();
    // DestroyBody uses the world's factory without a null test, so it may be called only while the
    // world exists.
    if (world != nullptr) {
        DestroyBody();
    }
    followTarget.reset();
}

FixedString CMotionComponent::GetComponentTypeKey() const {
    return PhysicsComponentKey();
}

bool CMotionComponent::BlocksCamera() const {
    // The camera sees through the characters, and the queries of its mask
    // pass through objects that do not block contacts (a limit zone's
    // walls, most plain props).
    return owner->BlocksContacts() &&
           !(owner->IsPlayer() || owner->IsEnemy() || owner->IsBoss() || owner->IsPedestrian() ||
             owner->IsQuestCharacter());
}

// --- Record and body ---

void CMotionComponent::ApplyRecord(MemStream* stream) {
    if (stream != nullptr) {
        ownsRecord = true;
        ownRecord = std::make_unique<CMotionComponentRecord>();
        ownRecord->Read(*stream);
        // `record` points into ownRecord here, so it must be set again whenever ownRecord is
        // replaced or reset, as the other branch does.
        record = ownRecord.get();
    } else {
        ownsRecord = false;
        ownRecord.reset();
        record = classRecord;
    }
    if (record == nullptr) {
        return;
    }
    shapeKind = record->shapeKind;
    bodyKind = record->bodyKind;
    size = vector3df(record->size[0], record->size[1], record->size[2]);
    // Only the low 16 bits of group and mask reach the body.
    group = uint16_t(record->collisionGroup);
    // The cast drops the upper bits: 0x10037 becomes 0x37.
    mask = uint16_t(record->collisionMask);
    scaleMeshShape = record->scaleMeshShape;
    // UpdateCollisionFilter overwrites group and mask, so the record's values are kept apart for
    // when the owner's flags ask for them again.
    savedGroup = group;
    savedMask = mask;
    uint32_t bits = 0;
    bits |= record->setsFlag8 ? object_flags::kOwnCollisionGroup : 0;
    bits |= record->setsFlag16 ? object_flags::kOwnCollisionMask : 0;
    bits |= record->setsFlag32 ? object_flags::kLimitedCollisionMask : 0;
    // Flags are only switched on here; a record that asks for none leaves the owner's flags as
    // they are.
    if (bits != 0) {
        owner->SetFlags(bits, true);
    }
}

void CMotionComponent::CreateBody() {
    IMotionWorld* world = IMotionWorld::GetInstance();
    // Without a world the component still counts as created, so a later call builds nothing and
    // the object stays without a body.
    if (world == nullptr || created) {
        created = true;
        return;
    }
    CPhysicsFactory* factory = world->GetPhysicsFactory();
    activeShape = 0;
    if (shapeKind == kModelShape) {
        vertix::scene::ISceneNode* node = owner->sceneNode.get();
        if (node != nullptr) {
            shapes[0] = factory->CreateShape(node, node->getAbsoluteMatrix(), owner->scale,
                                             bodyKind != kCharacter);
            // The size spans the model's box and the node's own centre.
            const vertix::core::aabbox3df& box = node->getBoundingBox();
            const vector3df c = (node->getFlags() & kMotionOwnBoundingBoxFlag) != 0 ? box.getCenter()
                                                                              : node->getPosition();
            // With a box from 10 to 50 and a node position of 0 this gives 50 - 0 = 50: a model
            // lying off its own position is measured from that position. A box centre lies inside
            // the box and changes nothing.
            size.x = std::max(box.maxEdge.x, c.x) - std::min(box.minEdge.x, c.x);
            size.y = std::max(box.maxEdge.y, c.y) - std::min(box.minEdge.y, c.y);
            size.z = std::max(box.maxEdge.z, c.z) - std::min(box.minEdge.z, c.z);
            // A wrapper without a Bullet shape is dropped, so the null test on shapes[0] further
            // down also keeps a body from being made.
            if (shapes[0] != nullptr && shapes[0]->GetShape() == nullptr) {
                factory->DestroyShape(shapes[0]);
                shapes[0] = nullptr;
            }
            if (bodyKind == kCharacter) {
                // The second entry is a plain box of the model's size, which UpdateWorldMembership
                // switches to for vehicles far from the hero. Its centre is half the height above
                // the object's origin.
                shapes[1] = factory->CreateShape(0, 0, size.x, size.y, size.z);
                centreOffset[0] = 0.0f;
                centreOffset[1] = size.z * 0.5f;
            }
        }
    } else if (shapeKind >= kBox && shapeKind <= kCylinder) {
        if (!UsableSize(size)) {
            // A class library's sizes are outside data: a shape Bullet cannot
            // hold is refused rather than built.
            kqf::Console::Println(
                "[world] object %d (type %d): motion shape size (%g, %g, %g) "
                "refused: no body",
                owner->id, owner->typeId, double(size.x), double(size.y), double(size.z));
            // Marked as created so that a second call neither tries nor logs again. With no body,
            // UpdateWorldMembership leaves the object out of the world.
            created = true;
            return;
        }
        // Box, sphere, capsule and cylinder are the factory's kinds 0 to 3.
        shapes[0] = factory->CreateShape(shapeKind - kBox, 0, size.x, size.y, size.z);
        centreOffset[0] = shapeKind == kCapsule ? size.x * 0.5f : size.z * 0.5f;
        centreOffset[1] = 0.0f;
    }
    if (shapes[0] != nullptr) {
        if (bodyKind >= kStatic && bodyKind <= kDynamic) {
            CPhysicsRigidBody* rigid = factory->CreateRigidBody(shapes[0]);
            rigid->SetMotionType(bodyKind);
            rigid->SetFriction(1.0f);
            // Bullet takes a body of zero mass as immovable, so a static body is given no mass
            // here.
            if (bodyKind != kStatic) {
                rigid->SetMass(1.0f);
            }
            body = rigid;
            isRigid = true;
        } else if (bodyKind == kCharacter) {
            CPhysicsGhostBody* ghost = factory->CreateGhostBody(shapes[0]);
            body = ghost;
            isRigid = false;
            orientFromBody = false;
            // The link must exist before the controller, which is handed its raw pointer.
            characterLink = std::make_unique<CharacterLink>(*this);
            controller = std::make_unique<CCharacterController>(characterLink.get(),
                                                                ghost->GetGhostObject());
        }
        if (body != nullptr) {
            body->SetOwner(this);
            body->SetCollisionFilter(group, mask);
            // Puts the body where the object stands before UpdateWorldMembership can add it to the
            // world.
            SyncBodyTransform();
        }
    }
    // Worked out when the body is created, so a vehicle's drive objects must be in place by then.
    // IsFarFromHero, by contrast, looks for them on every call.
    ownerDriven = (owner->IsVehicle() && HoldsDriveObjects()) || owner->IsTrain() ||
                  owner->IsHelicopterAnchor();
    created = true;
}

void CMotionComponent::DestroyBody() {
    CPhysicsFactory* factory = IMotionWorld::GetInstance()->GetPhysicsFactory();
    // The controller was given raw pointers to the link and to the ghost's collision object, so it
    // goes first.
    controller.reset();
    characterLink.reset();
    if (body != nullptr) {
        // The casts are unchecked: isRigid must match the kind of body that CreateBody made.
        if (isRigid) {
            factory->DestroyRigidBody(static_cast<CPhysicsRigidBody*>(body));
        } else {
            factory->DestroyGhostBody(static_cast<CPhysicsGhostBody*>(body));
        }
        body = nullptr;
    }
    // Shapes go after the body that was built on them. The loop takes each pointer by reference so
    // that the null reaches the array.
    for (CPhysicsShape*& shape : shapes) {
        if (shape != nullptr) {
            factory->DestroyShape(shape);
            shape = nullptr;
        }
    }
}

void CMotionComponent::UpdateCollisionFilter(uint32_t flags) {
    // Until the body is created, the group and mask read from the record stand.
    if (!created) {
        return;
    }
    // Without its own group the object falls into the foreign group, which is not zero, so it can
    // still take part even when its mask ends up as 0.
    group = (flags & object_flags::kOwnCollisionGroup) != 0 ? savedGroup : kForeignGroup;
    mask = 0;
    if ((flags & object_flags::kOwnCollisionMask) != 0) {
        mask = savedMask;
        if ((flags & object_flags::kLimitedCollisionMask) != 0) {
            // The limit can only remove bits: a saved mask of 0xC1 becomes 0xC1 & 0x37 = 0x01.
            mask &= kDefaultMask;
        }
    }
    if (body != nullptr) {
        body->SetCollisionFilter(group, mask);
    }
}

// Must be called again for every step wanted, since StepSelf clears the request. Membership is
// settled first because only a body in the world may ask for a step.
void CMotionComponent::Refresh() {
    UpdateWorldMembership();
    if (inWorld) {
        stepRequested = true;
    }
}

bool CMotionComponent::HoldsDriveObjects() const {
    // What the drive objects are is the traffic's; only their presence counts.
    const auto* vehicle = dynamic_cast<const IDriveObjectsHolder*>(owner);
    return vehicle != nullptr && vehicle->HasDriveObjects();
}

bool CMotionComponent::IsFarFromHero() const {
    if (!owner->IsVehicle() || !HoldsDriveObjects()) {
        return false;
    }
    const CGameObject* hero = CGameObject::Player();
    if (hero == nullptr) {
        return false;
    }
    const float dx = owner->position.x - hero->position.x;
    const float dy = owner->position.y - hero->position.y;
    // Squares are compared to spare a root, and height is ignored. Offsets of 600 and 800 give
    // 360000 + 640000 = 1000000, which already counts as far.
    return dx * dx + dy * dy >= kFarShapeDistanceSq;
}

void CMotionComponent::UpdateWorldMembership() {
    IMotionWorld* world = IMotionWorld::GetInstance();
    if (shapes[0] == nullptr || body == nullptr || world == nullptr) {
        return;
    }
    // A body with neither group nor mask can touch nothing, so it is kept out along with disabled,
    // inactive and invisible objects.
    const bool takesPart = enabled && (group != 0 || mask != 0) && owner->active != 0 &&
                           owner->HasFlags(object_flags::kVisible);
    CPhysicsWorld* collision = world->GetCollisionWorld();
    if (takesPart) {
        const int32_t far = IsFarFromHero() ? 1 : 0;
        if (far != activeShape) {
            // The index also selects the centreOffset entry used by SyncBodyTransform and
            // StepRigidBody, so each shape needs its lift under the same index.
            activeShape = far;
            if (shapes[far] != nullptr) {
                body->SetShape(shapes[far]);
            }
        }
        // inWorld makes repeated calls harmless: body and action are added once and removed once.
        if (!inWorld) {
            // Set before AddBody so that the body enters the world with the current group and
            // mask.
            body->SetCollisionFilter(group, mask);
            collision->AddBody(body);
            collision->AddAction(this);
            inWorld = true;
        }
    } else {
        stepRequested = false;
        if (inWorld) {
            collision->RemoveAction(this);
            collision->RemoveBody(body);
            inWorld = false;
        }
    }
}

// Body and shapes are kept, so a later Refresh can put the object back into the world.
void CMotionComponent::RemoveFromWorld() {
    stepRequested = false;
    IMotionWorld* world = IMotionWorld::GetInstance();
    if (shapes[0] != nullptr && body != nullptr && inWorld && world != nullptr) {
        world->GetCollisionWorld()->RemoveAction(this);
        world->GetCollisionWorld()->RemoveBody(body);
        inWorld = false;
    }
}

vector3df CMotionComponent::OwnerUp() const {
    return owner->up;
}

vector3df CMotionComponent::GetOwnerPosition() const {
    return owner->position;
}

quaternion CMotionComponent::GetOwnerRotation() const {
    // The body takes the object's facing; the alternative is its full
    // orientation.
    return ownerRotationSource ? owner->GetOrientationQuaternion() : owner->GetFacingRotation();
}

void CMotionComponent::SyncBodyTransform() {
    if (body == nullptr) {
        return;
    }
    const float lift = centreOffset[activeShape];
    if (followOn && followTarget) {
        vertix::scene::ISceneNode* node = followTarget.get();
        // A node with a box of its own stands at the box's centre.
        const vector3df centre = (node->getFlags() & kMotionOwnBoundingBoxFlag) != 0
                                     ? node->getWorldBoundingBox().getCenter()
                                     : node->getAbsoluteMatrix().getTranslation();
        body->SetTransform(centre + OwnerUp() * lift, RotationOfMatrix(node->getAbsoluteMatrix()));
        return;
    }
    // The lift runs along the object's own up, so it holds for tilted objects too. With a lift of
    // 50, an upright object at z 20 has its body at z 70, and StepRigidBody takes the same 50 off
    // again.
    body->SetTransform(owner->position + OwnerUp() * lift, GetOwnerRotation());
}

// --- Step ---

void CMotionComponent::UpdateAction(CPhysicsWorld* world) {
    Step(world, float(owner->scaledFrameTime) * 0.001f);
}

// The time passed in is not used: StepSelf reads the scaled frame time of its own owner, so
// carrier and rider may run at different rates.
void CMotionComponent::Step(CPhysicsWorld* world, float /*dt*/) {
    // Riders are stepped by their carrier.
    if (owner->carrierId != -1) {
        CGameObject* carrier = LiveObject(owner->carrierId);
        // A rider whose carrier is gone or has no motion component goes on to step itself.
        if (carrier != nullptr && carrier->motion != nullptr) {
            return;
        }
    }
    if (carried.empty()) {
        StepSelf(world);
        return;
    }
    // Poses must be taken before the carrier moves. Measured afterwards, the offsets would already
    // contain its movement and the riders would be left behind.
    TakeCarriedSnapshot();
    StepSelf(world);

    const vector3df newPosition = owner->position;
    const quaternion newRotation = GetOwnerRotation();
    for (size_t k = 0; k < carriedScratch.size(); ++k) {
        CGameObject* rider = carriedScratch[k];
        const CarriedPose& pose = carriedPoses[k];
        rider->PlaceAt(newPosition + RotateVector(newRotation, pose.offset));
        rider->SetOrientation(RotateVector(newRotation, pose.forward),
                              RotateVector(newRotation, pose.up), 0);
        // The rider's body goes along, or its own step would put it back.
        if (rider->motion != nullptr) {
            rider->motion->SyncBodyTransform();
        }
    }
    // A second pass, so that all riders stand at their new places before one of them steps. It
    // walks the scratch list because letting go can change `carried`.
    for (CGameObject* rider : carriedScratch) {
        CMotionComponent* motion = rider->motion.get();
        if (motion != nullptr && motion->inWorld) {
            motion->StepSelf(world);
        }
        // Asked after the rider's own step, so the answer rests on where that step has put it.
        if (rider->ShouldLeaveCarrier(*owner)) {
            rider->ReleaseCarrier(true);
        }
    }
}

void CMotionComponent::TakeCarriedSnapshot() {
    carriedScratch.clear();
    carriedPoses.clear();
    quaternion inverse;
    const bool invertible = InvertRotation(bodyRotation, inverse);
    for (int32_t id : carried) {
        CGameObject* rider = LiveObject(id);
        // Skipped riders stay in `carried`; they are just not moved or stepped this time.
        if (rider == nullptr || (rider->motion != nullptr && !rider->motion->enabled)) {
            continue;
        }
        CarriedPose pose;
        pose.offset = rider->position - bodyPosition;
        pose.forward = rider->forward;
        pose.up = rider->up;
        if (invertible) {
            // Turned into the carrier's axes, the offset and facing swing round with the carrier
            // when Step applies its new rotation.
            pose.offset = RotateVector(inverse, pose.offset);
            pose.forward = RotateVector(inverse, pose.forward);
            pose.up = RotateVector(inverse, pose.up);
        }
        // Both lists must grow together, since Step pairs them by index.
        carriedScratch.push_back(rider);
        carriedPoses.push_back(pose);
    }
}

void CMotionComponent::StepSelf(CPhysicsWorld* world) {
    if (!stepRequested) {
        if (IMotionWorld* game = IMotionWorld::GetInstance()) {
            // This can run inside the world's own call to UpdateAction, so the removal is queued
            // by id and not done on the spot.
            game->QueueWorldRemoval(owner->id);
        }
        return;
    }
    const float dt = float(owner->scaledFrameTime) * 0.001f;
    owner->OnBeforePhysicsStep(dt);
    if (isRigid) {
        StepRigidBody();
    } else {
        StepCharacter(world, dt);
    }
    owner->OnAfterPhysicsStep(dt);
    // Cleared last, so a Refresh made during the step or its two hooks does not earn another one.
    stepRequested = false;
}

void CMotionComponent::OrientFromBody() {
    // The objects' rest frame (forward -y, up z) is the identity rotation.
    const quaternion q = body->GetRotation();
    owner->SetOrientation(AxisImage(q, vector3df(0.0f, -1.0f, 0.0f)),
                          AxisImage(q, vector3df(0.0f, 0.0f, 1.0f)), 0);
}

void CMotionComponent::StepRigidBody() {
    if (orientFromBody) {
        // Must come before the placing below, which takes the lift off along the owner's up, and
        // this call changes that up.
        OrientFromBody();
    }
    owner->PlaceAt(body->GetPosition() - OwnerUp() * centreOffset[activeShape]);
}

// --- Movement state ---

void CMotionComponent::SetDirection(const vector3df& value) {
    vector3df unit = value;
    unit.normalize();
    // The old direction is kept because GetVelocity multiplies by it: a zero direction would stop
    // the object at any speed.
    if (std::fabs(unit.x) <= 1e-6f && std::fabs(unit.y) <= 1e-6f && std::fabs(unit.z) <= 1e-6f) {
        return;
    }
    direction = unit.normalize();
}

void CMotionComponent::SetVelocity(const vector3df& velocity) {
    const float length = velocity.getLength();
    speed = length;
    // A zero velocity stops the object but keeps its heading, so a later SetSpeed moves it the
    // same way as before.
    if (length > 1e-6f) {
        direction = velocity / length;
    }
}

vector3df CMotionComponent::GetVelocity() const {
    // Only the result is limited. A stored speed of 1500 gives 1000 under a maximum of 1000, and
    // the full 1500 again once the maximum is raised.
    return direction * std::clamp(speed, 0.0f, maxSpeed);
}

void CMotionComponent::SetMaxSpeed(bool clampNow, float value) {
    // std::clamp in GetVelocity needs an upper bound that is not below 0, which this ensures: -5
    // becomes 1000, while 0 is kept and holds the object still.
    maxSpeed = (value < 0.0f || std::isnan(value)) ? kDefaultMaxSpeed : value;
    if (clampNow && speed > maxSpeed) {
        speed = maxSpeed;
    }
}

void CMotionComponent::SetGravityDirection(const vector3df& value) {
    gravityDir = value;
    // A zero vector is stored as it is. Any other becomes unit length, which the ray lengths in
    // ShouldLeaveCarrier rely on.
    if (value.getLengthSQ() != 0.0f) {
        gravityDir.normalize();
    }
}

void CMotionComponent::SetSpeedAndAcceleration(int32_t fallSpeedValue, int32_t acceleration) {
    if (fallSpeedValue == -1) {
        ReadGravity("InitSpeed", fallSpeed);
    } else {
        lastFallSpeed = float(fallSpeedValue);
        fallSpeed = float(fallSpeedValue);
        // The limit applies to the current speed but not to lastFallSpeed: 5000 under a limit of
        // 3000 leaves 3000 in one and 5000 in the other.
        if (fallSpeed > fallSpeedMax) {
            fallSpeed = fallSpeedMax;
        }
    }
    if (acceleration == -1) {
        ReadGravity("Acc", fallAcc);
    } else {
        fallAcc = float(acceleration);
    }
}

void CMotionComponent::SetSpeedLimit(int32_t limit) {
    if (limit == -1) {
        ReadGravity("MaxSpeed", fallSpeedMax);
    } else {
        // A fall already faster than the new limit is cut back by the next airborne StepFallSpeed,
        // not here.
        fallSpeedMax = float(limit);
    }
}

void CMotionComponent::ResetToDefaults() {
    gravityDir = vector3df(0.0f, 0.0f, -1.0f);
    SetSpeedAndAcceleration(-1, -1);
    ReadGravity("MaxSpeed", fallSpeedMax);
}

// Unlike SetSpeedAndAcceleration, this takes -1 as a plain number, applies no limit and leaves
// lastFallSpeed alone.
void CMotionComponent::SetFallSpeedAndAcceleration(int32_t fallSpeedValue, int32_t acceleration) {
    fallSpeed = float(fallSpeedValue);
    fallAcc = float(acceleration);
}

void CMotionComponent::StepFallSpeed(bool grounded, float dt) {
    if (grounded) {
        // On the ground the speed goes back to its starting value, not to zero, while
        // lastFallSpeed still holds the speed of the fall that just ended.
        fallSpeed = fallSpeedInit;
        return;
    }
    // With 300, an acceleration of 980 and a step of 0.1 seconds, the speed becomes 398.
    fallSpeed += fallAcc * dt;
    if (fallSpeed > fallSpeedMax) {
        fallSpeed = fallSpeedMax;
    }
    lastFallSpeed = fallSpeed;
}

void CMotionComponent::SetAttraction(bool on, bool away, const vector3df& point, float strength) {
    pullOn = on;
    if (!on) {
        return;
    }
    // A point at the origin means "keep the earlier point", so the origin itself cannot be chosen.
    if (point.getLength() > 0.0f) {
        pullPoint = point;
    }
    pullStrength = strength;
    pullAway = away;
}

void CMotionComponent::ApplyOrbit(vector3df& v) {
    vector3df radial = orbitCentre - owner->position;
    radial.normalize();
    // Movement away from the centre or straight across is left alone; only movement towards it is
    // reshaped.
    if (v.dotProduct(radial) < 1e-5f) {
        return;
    }
    if (orbitRebase) {
        orbitRadial = radial;
        const float planar = std::sqrt(radial.x * radial.x + radial.y * radial.y);
        vector3df tangent(radial.y, -radial.x, 0.0f);
        // With the centre straight above or below there is no planar direction, so the tangent
        // stays zero and the division is skipped.
        if (planar != 0.0f) {
            tangent /= planar;
        }
        orbitTangent = tangent;
    }
    const vector3df basisRadial = orbitRadial;
    const vector3df basisTangent = orbitTangent;
    // With a fresh basis, the centre along +x and v of (3, 4), the radial part is (3, 0) and the
    // tangential part (0, 4). Factors of 0 and 1 then leave (0, 4): the approach is gone and the
    // circling stays.
    const float vr = v.dotProduct(basisRadial);
    const float vt = v.dotProduct(basisTangent);
    orbitRadial = basisRadial * vr;
    orbitTangent = basisTangent * vt;
    const vector3df planar = orbitRadial * orbitRadialFactor + orbitTangent * orbitTangentFactor;
    v.x = planar.x;
    v.y = planar.y;
}

void CMotionComponent::ApplyAttraction(vector3df& v) const {
    vector3df d = pullAway ? owner->position - pullPoint : pullPoint - owner->position;
    d.normalize();
    // The pull does not depend on distance: a strength of 50 adds 50 towards the point from 20
    // away as from 200. The speed maximum is not applied to the sum.
    v += d * pullStrength;
}

float CMotionComponent::GetMaxSlope() const {
    return controller ? float(controller->GetMaxSlope()) : 0.0f;
}

void CMotionComponent::SetMaxSlope(float radians) {
    // Without a controller the value is dropped, not stored, so it must be set after CreateBody.
    if (controller) {
        controller->SetMaxSlope(radians);
    }
}

CGameObject* CMotionComponent::GetGroundObject() const {
    return LiveObject(ground.objectId);
}

CGameObject* CMotionComponent::GetSideContactObject(int32_t& id) const {
    // The id is handed out even when the object no longer exists, so a null result can come with
    // an id other than -1.
    id = side.objectId;
    return LiveObject(side.objectId);
}

void CMotionComponent::AddCarried(int32_t id) {
    // An id listed twice would have its rider placed and stepped twice in each step of the
    // carrier.
    if (std::find(carried.begin(), carried.end(), id) == carried.end()) {
        carried.push_back(id);
    }
}

void CMotionComponent::RemoveCarried(int32_t id) {
    auto found = std::find(carried.begin(), carried.end(), id);
    if (found == carried.end()) {
        return;
    }
    // Swapping with the last entry avoids shifting the rest, so the order of riders is not kept.
    std::swap(*found, carried.back());
    carried.pop_back();
}

void CMotionComponent::SetShapeScale(const vector3df& value) {
    // A model's mesh keeps its size unless the record asks for scaling.
    if (shapeKind == kModelShape && !scaleMeshShape) {
        return;
    }
    // Both shapes are scaled, so a vehicle keeps its scale when it switches between its near and
    // far shape.
    for (CPhysicsShape* shape : shapes) {
        if (shape != nullptr && shape->GetShape() != nullptr) {
            shape->GetShape()->setLocalScaling(btVector3(value.x, value.y, value.z));
        }
    }
}
