// The motion component: a game object's physical presence. It owns the
// object's collision shapes and its physics body (a rigid body, or a ghost
// body moved by a character controller), keeps the body in the collision
// world while the object takes part in physics, carries the object's
// movement state (direction, speed, fall speed, gravity direction), copies
// the body's motion back to the object after every physics step and lets
// objects ride on vehicles and trains. The object owns it; the physics
// world reaches it as the body's owner and as a step action.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "attribute_records_object.h"
#include "object_components.h"
#include "physics_body.h"
#include "physics_world.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {
class ISceneNode;
}

class CCharacterController;
class CGameObject;
class CPhysicsShape;


// What the character controller last reported of the ground below the body.
struct GroundContact {
    bool hit = false;
    vertix::core::vector3df normal;
    vertix::core::vector3df point;
    int32_t material = 0;
    int32_t objectId = -1;
};

// What the character controller last reported of a wall or object beside it.
struct SideContact {
    bool hit = false;
    vertix::core::vector3df normal;
    vertix::core::vector3df point;
    int32_t material = 0;
    int32_t objectId = -1;
};

class CMotionComponent : public CObjectComponent, public IPhysicsOwner, public IPhysicsAction {
public:
    static constexpr int32_t kTypeId = component_type::kMotion;  // 916440941

    enum ShapeKind : int32_t {
        kModelShape = 1,
        kBox = 2,
        kSphere = 3,
        kCapsule = 4,
        kCylinder = 5
    };
    enum BodyKind : int32_t { kStatic = 0, kKinematic = 1, kDynamic = 2, kCharacter = 3 };

    // Below this z the hero has fallen into the water.
    static constexpr float kWaterLevel = -200.0f;
    // A rider lands on a carrier only on a ground normal steeper than this
    // and more than kRideHeight above the carrier's origin.
    static constexpr float kRideNormalZ = 0.7f;
    static constexpr float kRideHeight = 80.0f;
    // Vehicles this far from the hero in the plane switch to their far shape.
    static constexpr float kFarShapeDistanceSq = 1000.0f * 1000.0f;
    static constexpr float kDefaultMaxSpeed = 1000.0f;
    static constexpr uint16_t kDefaultGroup = 1;
    static constexpr uint16_t kDefaultMask = 0x37;
    // An object that collides in no group of its own collides in this one.
    static constexpr uint16_t kForeignGroup = 256;

    explicit CMotionComponent(CGameObject* owner);
    ~CMotionComponent() override;

    // --- The object's component life cycle ---
    // The class's record (not owned; may be null).
    void SetClassRecord(const CMotionComponentRecord* values) { classRecord = values; }
    // Takes the class's record, or with a stream an instance copy read from
    // it; sets the owner's flags 8, 16 and 32 as the record says.
    void ApplyRecord(MemStream* stream);
    // Builds the shapes and the body.
    void CreateBody();
    // Takes part in the physics (or leaves it) and asks for a step.
    void Refresh();
    // The owner's flags 8, 16 and 32 choose the collision group and mask.
    void UpdateCollisionFilter(uint32_t flags);
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    // One physics step of the object (and of the objects it carries).
    void Step(CPhysicsWorld* world, float dt);
    void RemoveFromWorld();
    void UpdateWorldMembership();
    void SyncBodyTransform();
    int32_t GetTypeId() const { return kTypeId; }
    const char* GetTypeName() const { return "PhysicsComponent"; }

    // CObjectComponent: the object's Init builds the body, its Update
    // refreshes the membership, its flag changes reach the filter.
    void ReadRecord(MemStream* stream) override { ApplyRecord(stream); }
    void Init() override { CreateBody(); }
    void Update(int32_t /*dt*/) override { Refresh(); }
    int32_t GetTypeCode() const override { return kTypeId; }

    // IPhysicsOwner: how the physics world sees the body's owner.
    FixedString GetComponentTypeKey() const override;
    vertix::core::vector3df GetObjectPosition() const override { return GetOwnerPosition(); }
    void RecordPosition(const vertix::core::vector3df& position) override {
        bodyPosition = position;
    }
    vertix::core::quaternion GetObjectRotation() const override { return GetOwnerRotation(); }
    void RecordRotation(const vertix::core::quaternion& rotation) override {
        bodyRotation = rotation;
    }
    CGameObject* GetGameObject() const override { return owner; }
    bool BlocksCamera() const override;
    // IPhysicsAction: the world's step calls the component's.
    void UpdateAction(CPhysicsWorld* world) override;

    vertix::core::vector3df GetOwnerPosition() const;
    vertix::core::quaternion GetOwnerRotation() const;
    const vertix::core::vector3df& GetBodyPosition() const { return bodyPosition; }
    const vertix::core::quaternion& GetBodyRotation() const { return bodyRotation; }

    // --- Movement state ---
    // A vector within 1e-6 of zero after normalising leaves the direction.
    void SetDirection(const vertix::core::vector3df& value);
    const vertix::core::vector3df& GetMoveDirection() const { return direction; }
    void SetSpeed(float value) { speed = value; }
    float GetSpeed() const { return speed; }
    void SetVelocity(const vertix::core::vector3df& velocity);
    // Direction times the speed clamped to [0, maximum].
    vertix::core::vector3df GetVelocity() const;
    // Negative or not a number: 1000. With clampNow a faster speed is lowered.
    void SetMaxSpeed(bool clampNow, float value);
    float GetMaxSpeed() const { return maxSpeed; }
    // The body's size from the class record (or the model's box).
    const vertix::core::vector3df& GetSize() const { return size; }
    void SetGravityDirection(const vertix::core::vector3df& value);
    const vertix::core::vector3df& GetGravityDirection() const { return gravityDir; }
    // -1 takes the level's "Gravity" settings.
    void SetSpeedAndAcceleration(int32_t fallSpeedValue, int32_t acceleration);
    void SetSpeedLimit(int32_t limit);
    void ResetToDefaults();
    void SetFallSpeedAndAcceleration(int32_t fallSpeedValue, int32_t acceleration);
    void SetFallAcceleration(int32_t acceleration) { fallAcc = float(acceleration); }
    void StepFallSpeed(bool grounded, float dt);
    void SetAttraction(bool on, bool away, const vertix::core::vector3df& point, float strength);
    // The velocity's reshaping by the orbit and the attraction.
    void ApplyOrbit(vertix::core::vector3df& velocity);
    void ApplyAttraction(vertix::core::vector3df& velocity) const;
    // The controller's slope limit in radians; 0 without a controller.
    float GetMaxSlope() const;
    void SetMaxSlope(float radians);
    void SetShapeScale(const vertix::core::vector3df& value);
    // The live object under the ground contact, or null.
    CGameObject* GetGroundObject() const;
    // The live object beside the body, or null; its id (-1 none) in `id`.
    CGameObject* GetSideContactObject(int32_t& id) const;
    void AddCarried(int32_t id);
    void RemoveCarried(int32_t id);
    const std::vector<int32_t>& GetCarried() const { return carried; }
    // Object ids whose bodies the controller passes through.
    std::vector<int32_t>& GetIgnoredIds() { return ignoredIds; }

    // --- The body as others use it ---
    IPhysicsBody* GetBody() const { return body; }
    CPhysicsShape* GetShape(int32_t which) const { return shapes[which]; }
    CCharacterController* GetController() const { return controller.get(); }
    bool IsInWorld() const { return inWorld; }
    bool IsStepRequested() const { return stepRequested; }
    bool IsCreated() const { return created; }
    // The body's collision object, for the world's segment tests to pass
    // through (null without a body).
    const void* GetCollisionObject() const { return body; }
    float GetCentreHeight() const { return centreOffset[activeShape]; }
    // The vehicle rules of the city: true when the owner is a vehicle that
    // holds both of its drive objects.
    bool HoldsDriveObjects() const;

    // --- Members, in order ---
    const CMotionComponentRecord* classRecord = nullptr;
    bool enabled = true;
    // The class's record or the instance copy; null before ApplyRecord.
    const CMotionComponentRecord* record = nullptr;
    bool ownsRecord = false;
    bool created = false;
    bool stepRequested = false;
    bool inWorld = false;
    bool isRigid = false;
    int32_t shapeKind = 0;
    int32_t bodyKind = 0;
    vertix::core::vector3df size;
    int32_t activeShape = 0;
    CPhysicsShape* shapes[2] = {nullptr, nullptr};
    float centreOffset[2] = {0.0f, 0.0f};
    IPhysicsBody* body = nullptr;
    uint16_t group = kDefaultGroup;
    uint16_t mask = kDefaultMask;
    float scale = 1.0f;
    uint16_t savedGroup = 0;
    uint16_t savedMask = 0;
    GroundContact ground;
    SideContact side;
    // The object last come down on from above that does not accept it
    // (`CGameObject::AcceptsUpwardContact`), -1 when none.
    int32_t upwardContactObject = -1;
    vertix::core::vector3df direction{0.0f, -1.0f, 0.0f};
    float speed = 0.0f;
    float maxSpeed = kDefaultMaxSpeed;
    vertix::core::vector3df gravityDir{0.0f, 0.0f, -1.0f};
    float fallSpeedInit = 0.0f;
    float fallSpeed = 0.0f;
    float fallAcc = 0.0f;
    float fallSpeedMax = 0.0f;
    float lastFallSpeed = 0.0f;
    bool falling = false;
    int32_t fallTimeMs = 0;
    std::unique_ptr<CCharacterController> controller;
    bool orientFromBody = true;
    bool scaleMeshShape = false;
    bool ownerRotationSource = false;
    bool carryLock = false;
    std::vector<int32_t> carried;
    std::vector<CGameObject*> carriedScratch;
    vertix::core::vector3df bodyPosition;
    vertix::core::quaternion bodyRotation;
    bool orbitOn = false;
    bool followOn = false;
    vertix::Ref<vertix::scene::ISceneNode> followTarget;
    bool ownerDriven = false;
    vertix::core::vector3df orbitCentre;
    bool orbitRebase = false;
    vertix::core::vector3df orbitRadial;
    float orbitRadialFactor = 0.0f;
    vertix::core::vector3df orbitTangent;
    float orbitTangentFactor = 0.0f;
    bool pullOn = false;
    vertix::core::vector3df pullPoint;
    float pullStrength = 0.0f;
    bool pullAway = false;
    // Set by the hero's twist-attack states: recover only from the city.
    bool staticOnlyRecovery = false;
    std::vector<int32_t> ignoredIds;
    // Object ids that graphs list beside the carried list (duplicates kept);
    // the component itself never reads them.
    std::vector<int32_t> idList;

    class CharacterLink;

private:
    void StepSelf(CPhysicsWorld* world);
    void StepRigidBody();
    void StepCharacter(CPhysicsWorld* world, float dt);
    void OrientFromBody();
    // Where the owner stands for a body position.
    vertix::core::vector3df OwnerUp() const;
    bool IsFarFromHero() const;
    void DestroyBody();
    void TakeCarriedSnapshot();

    struct CarriedPose {
        vertix::core::vector3df offset;
        vertix::core::vector3df forward;
        vertix::core::vector3df up;
    };
    std::vector<CarriedPose> carriedPoses;
    std::unique_ptr<CharacterLink> characterLink;
    std::unique_ptr<CMotionComponentRecord> ownRecord;
};

// The motion component of an object, or null.
CMotionComponent* MotionOf(const CGameObject* object);
