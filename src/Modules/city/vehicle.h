// A car of the city (object types 30003 and 30005, and the base of the NPC
// car): a shell around the driving, motion and police parts its class
// records create. It dresses itself from a row of "VehicleData.bin", finds
// its wheel and shadow nodes, and is drawn only while in front of the
// camera. The object manager owns it; the vehicle owns its parts. Game
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "object_roles.h"
#include "city_manager.h"
#include "game_object.h"

class CVehicle;
class CVehicleDriver;
class CVehicleMotion;
class CVehiclePolicePart;
namespace vertix::scene {
class CLODSceneNode;
}
namespace vertix::collada {
class CLODMeshSceneNode;
}

// One of a vehicle's three parts. The owner outlives its parts.
class CVehiclePart {
public:
    explicit CVehiclePart(CVehicle* owner) : vehicle(owner) {}
    virtual ~CVehiclePart() = default;
    CVehiclePart(const CVehiclePart&) = delete;
    CVehiclePart& operator=(const CVehiclePart&) = delete;

    virtual void Start() {}
    virtual void Update(int32_t /*ms*/) {}
    virtual int32_t GetAttributeTypeId() const = 0;
    virtual void SetEnabled(bool on) { enabled = on; }
    virtual void OnActivate() {}
    virtual void Reset() {}

    CVehicle* vehicle = nullptr;
    bool enabled = true;
};

// The police part's record (1306785732): the sound text (the engine event,
// optionally "|" and a second event), a second text the part does not use,
// the audible distance in hundreds of world units and the horn interval in
// steps of 500 ms; see CVehiclePolicePart.
struct CVehiclePolicePartSettings {
    std::string soundText;
    std::string secondText;
    float audibleDistance = 0.0f;
    float hornInterval = 0.0f;
};

// The driving part's record (931838240); see CVehicleDriver.
struct VehicleDriverSettings {
    int32_t segmentCount = 4;
    float stopLookAheadSlow = 0.0f;
    float stopLookAheadFast = 0.0f;
    float heroRadiusSlow = 0.0f;
    float heroRadiusFast = 0.0f;
    float heroHeightBand = 0.0f;
    float heroCone = 0.0f;
    float detectionRange = 0.0f;
    float ninth = 0.0f;
};

// The motion part's record (731602925).
struct VehicleMotionParams {
    float wheelRadius = 0.0f;
    float topSpeed = 0.0f;
    float third = 0.0f;
    float acceleration = 0.0f;
    // Also the live brake request of the motion part's copy.
    float brake = 0.0f;
};

class CVehicle : public CGameObject, public ITrafficVehicle, public IDriveObjectsHolder {
public:
    explicit CVehicle(int32_t typeId);
    ~CVehicle() override;

    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void Reset() override { ResetParts(); }
    void ApplyModelRecord(const ModelRecord& record) override;
    bool IsVehicle() const override { return true; }
    bool IsVisible() const override;

    // The attribute appliers of the three part records.
    void CreateDrivingPart(const VehicleDriverSettings& record);
    void CreateMotionPart(const VehicleMotionParams& record);
    void CreatePolicePart(const CVehiclePolicePartSettings& record);

    // The driving part, then the motion part, while the vehicle is active.
    void UpdateParts(int32_t ms);
    void ResetParts();
    void LoadAnimation();
    // Taken from and given back to the city's vehicle pool.
    void Spawn() override;
    void Despawn() override;

    // What the traffic asks of a pooled vehicle.
    CGameObject& TrafficObject() override { return *this; }
    CVehicle* AsVehicle() override { return this; }
    Vec3 TrafficPosition() const override;
    float TrafficSpeed() const override;
    bool IsOnLeg(const RoadVertex* from, const RoadVertex* to) const override;
    bool IsCurrentLegClosed() const override;
    bool AssignRoute(RoadVertex* from, RoadVertex* to, const Vec3& at, float speed) override;

    // Keeps the visual node and finds, depth first and ignoring case, the
    // wheels, the shadow and the one level-of-detail node below it.
    void FindModelNodes();
    // Body colour from one of the variant's six colour texts.
    void RandomizeColor();
    void UpdateInFrontFlag();

    void SetWheelRotations(const vertix::core::quaternion& front,
                           const vertix::core::quaternion& rear);
    void SetWheelsVisible(bool visible);
    void SetWheelSpinSpeed(float speed);
    void PlayWheelAnimation(bool stopped);

    // The level of detail the vehicle is drawn at (0 closest): its model's
    // level-of-detail node's, when the model has exactly one; otherwise
    // `lodLevel`, 0 unless a test or a headless run sets it.
    int32_t GetLodLevel() const;

    CVehicleDriver* GetDrivingPart() const { return driving.get(); }
    CVehicleMotion* GetMotionPart() const { return motionPart.get(); }
    CVehiclePolicePart* GetPolicePart() const { return police.get(); }
    // A vehicle that drives itself (both the driving and the motion part)
    // moves its body through the city's rules rather than as a plain body.
    bool HasDriveObjects() const override { return driving != nullptr && motionPart != nullptr; }
    // The part of any object that is a vehicle; null otherwise.
    static CVehicleDriver* GetDrivingPartOf(CGameObject* object);
    static CVehicleMotion* GetMotionPartOf(CGameObject* object);
    static CVehiclePolicePart* GetPolicePartOf(CGameObject* object);

    // Splits an "r,g,b" text (runs of commas count as one); false unless
    // it holds exactly three numbers, each in [0, 1].
    static bool ParseColour(const std::string& text, Vec3& colour);
    // The animation file of a model: the first ".bdae" and all after it
    // become "_anim.bdae"; a name without ".bdae" is returned unchanged.
    static std::string AnimationFileOf(const std::string& model);

    // --- What the hero's car vault reads of a car ---
    // Whether the probe segment hits the car's body, with the first point
    // hit in `contact`. The stand-in body is the car's world box.
    virtual bool ProbeBody(const Vec3& from, const Vec3& to, Vec3& contact);
    // The world height of the car's roof: one body height above its
    // position by its motion component, else the top of its world box.
    float GetTopHeight();
    // The length of the car's last frame in ms; 0 before its first.
    int32_t lastFrameMs = 0;

    int32_t kind = 0;
    CCityManager* city = nullptr;
    std::unique_ptr<CVehicleDriver> driving;
    std::unique_ptr<CVehicleMotion> motionPart;
    std::unique_ptr<CVehiclePolicePart> police;
    SceneNodeRef modelNode;
    std::array<SceneNodeRef, 4> wheels;
    SceneNodeRef shadow;
    bool inFront = true;
    int32_t variant = -1;
    int32_t lodLevel = 0;
    // The model's one level-of-detail node, a level tree or a mesh of
    // levels (it lives as long as modelNode).
    vertix::scene::CLODSceneNode* lodTree = nullptr;
    vertix::collada::CLODMeshSceneNode* lodMesh = nullptr;
    // Whether the vehicle is in traffic (taken from the pool) or waiting.
    bool spawned = false;
};
