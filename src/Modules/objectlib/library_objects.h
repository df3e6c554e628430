// The object library's own small object classes as the type-id factory makes
// them, each constructed with its type id: the cone trigger, the web line, the
// path-following helicopter, the ambient train car and the spawn group. The
// object manager owns them; the ids they keep of other objects are looked up
// again on every use, so an object removed meanwhile is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attribute_records_city.h"
#include "attribute_records_quest.h"
#include "fixed_string.h"
#include "game_object.h"
#include "path_node.h"
#include "web_line.h"

// Type 20011: a placed object whose graph asks whether the hero stands on
// foot in a cone in front of it and owns a skill, and hands the object to
// the hero as an interaction target. Its script value is kept in the save.
class CConeTrigger : public CGameObject {
public:
    static constexpr int32_t kConditionHeroInCone = 478;
    static constexpr int32_t kConditionSkill = 479;
    static constexpr int32_t kActionInteract = 677;
    // Degrees of the full opening to radians of half of it (pi / 360).
    static constexpr float kHalfAngleFactor = 0.008726646f;
    static constexpr float kMaxHeightDifference = 200.0f;
    static constexpr int32_t kInteractionKind = 7;

    explicit CConeTrigger(int32_t typeId);
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    bool HasSavedState() const override { return true; }
    void WriteSavedState(MemStream& blob) override;
    void ReadSavedState(MemStream& blob, int32_t version) override;
    // Copies all the values of the class record.
    void ApplyClassRecord(const CAttributeRecord1467661293& record);

    bool IsHeroInCone() const;
    bool HasRequiredSkill() const;

    int32_t value0 = 0;
    int32_t skillId = 0;
    int32_t requiredLevel = 0;
    float minDistance = 200.0f;
    float maxDistance = 400.0f;
    float coneAngle = 90.0f;
    std::string text = "None";
    int32_t value7 = 0;
};

// Types 120019 and 120020: a helicopter flying the chain of path nodes that
// starts at its record's start node, waiting hidden at the end of the path
// before it flies it again. It moves itself; its motion component only hands
// it the physics step's time.
class CPathHelicopter : public CGameObject {
public:
    static constexpr int32_t kActionBuildPath = 688;
    // How long the helicopter takes to turn toward the next sample.
    static constexpr int32_t kTurnMs = 200;

    explicit CPathHelicopter(int32_t typeId);
    ~CPathHelicopter() override;

    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // Unlike other props, the helicopter counts among the fighters.
    bool IsNonCombatant() const override { return false; }
    void UpdateOwnerDrivenMotion(int32_t ms) override { StepAlongPath(ms); }
    // The motion component asks the anchor query; the dock manager asks
    // whether this is a helicopter.
    bool IsHelicopterAnchor() const override { return IsPathStopped(); }
    bool IsHelicopterAvailable() const override { return IsPathHelicopter(); }
    bool IsHelicopterBusy() const override { return IsPathMoving(); }
    bool IsPathHelicopter() const { return true; }
    bool IsPathStopped() const { return !moving; }
    bool IsPathMoving() const { return moving; }

    // Kept until the helicopter is activated.
    void KeepPathRecord(const CHeliPathRecord& record) { path = record; }
    // Samples the chain of nodes into the path.
    void BuildPath();
    void StepAlongPath(int32_t ms);

    std::optional<CHeliPathRecord> path;
    int32_t firstNodeId = -1;
    int32_t startNodeId = -1;
    int32_t endNodeId = -1;
    float waitMs = 0.0f;
    float waitMsReset = 0.0f;
    float pathParam = 0.0f;
    float currentSpeed = 0.0f;
    int32_t sampleIndex = 0;
    bool useEndNode = false;
    std::vector<Vec3> samples;
    std::vector<float> speeds;
    bool moving = false;
    bool waiting = false;
    bool endReached = false;
};

// Type 30008: one car of an ambient train running on a chain of rail nodes.
// The cars of a train are linked front to back; the head drives them all,
// and registers with the city's traffic, which shows and hides the trains.
class CAmbientTrain : public CGameObject {
public:
    static constexpr float kCarLength = 1850.0f;
    static constexpr uint32_t kCollisionFlag = object_flags::kOwnCollisionGroup;

    explicit CAmbientTrain(int32_t typeId);
    ~CAmbientTrain() override;

    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void PlaceAt(const Vec3& point) override;
    bool IsTrain() const override { return true; }

    // Heads only: restart the train, then every car takes part in physics
    // (Show) or not (Hide); the cars stay hidden until a shown section.
    void Show();
    void Hide();
    // Heads only: the train goes back to its start node and waits; -1 takes
    // the record's speed and delay.
    void Restart(float newSpeed = -1.0f, float delay = -1.0f);
    // Kept until the car is activated.
    void KeepTrainRecord(const CTrainRecord& record) { train = record; }

    bool IsHead() const { return FrontCar() == nullptr; }
    CGameObject* FrontCar() const;
    CAmbientTrain* NextCar() const;
    // The cars of the chain from this one backwards, each once.
    std::vector<CAmbientTrain*> Chain();
    // Hits the hero standing in front of the car.
    void HitHero(int32_t ms);
    void MoveCar(int32_t ms);

    std::optional<CTrainRecord> train;
    float carLength = kCarLength;
    int32_t frontCarId = -1;
    int32_t nextCarId = -1;
    int32_t startNodeId = -1;
    float restartDelay = 0.0f;
    float baseSpeed = 0.0f;
    float speed = 0.0f;
    Vec3 direction;
    Vec3 lastPosition;
    float waitMs = 0.0f;

private:
    // Places `car` behind this car and passes the placement down the chain.
    void follow(CAmbientTrain& car, bool keepFlags);
    void arrive(const CPathNode* successor);
};

// Type 65000: an invisible object that spawns a group of objects at itself
// and its spawn points, tracks them, and passes its spawn and despawn on to
// the groups it links.
class CSpawnGroup : public CGameObject {
public:
    static constexpr int32_t kMaxSpawnPoints = 24;
    static constexpr int32_t kSlots = 12;
    static constexpr int32_t kMaxLinks = 12;
    static constexpr int32_t kActionSpawn = 628;
    static constexpr int32_t kActionDespawn = 629;
    static constexpr int32_t kConditionWipedOut = 420;

    explicit CSpawnGroup(int32_t typeId);
    ~CSpawnGroup() override;

    void Activate() override;
    void ApplyPlacement(const PlacementRecord& record) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // Fills the group's members from its record.
    void ApplyRecord(const CSpawnGroupRecord& record);
    // Creates the group's objects; every linked group does the same.
    void Spawn();
    // Lets every object of the group run out; every linked group does the
    // same.
    void Despawn();
    // No object of the group, nor of any linked group, lives.
    bool IsWipedOut();

    int32_t defaultType = -1;
    std::vector<int32_t> typeIds;
    int32_t value0 = 0;
    int32_t refObjectId = 0;
    int32_t value5 = 0;
    int32_t value6 = 0;
    int32_t counter = 0;
    int32_t waitMs = 1000;
    int32_t leafWaitMs = 1000;
    int32_t distanceObjectId = -1;
    int32_t value1 = -1;
    int32_t value2 = 1;
    int32_t value3 = 0;
    int32_t spawnPointCount = 0;
    std::array<int32_t, kMaxSpawnPoints> spawnPointIds;
    std::array<int32_t, kSlots> spawned;
    bool faceSpawnPoint = true;
    bool removeOnDestroy = false;
    FixedString name1;
    FixedString name2;
    std::vector<std::string> graphFiles;
    std::array<int32_t, kMaxLinks> linkedIds;
    int32_t valueA = 0;
    int32_t valueB = 0;
    bool signalled = false;
    int32_t placementValue = -1;

private:
    // The linked groups that live, without this one.
    std::vector<CSpawnGroup*> linkedGroups() const;
    int32_t pickType();
    void expireSpawned();
    // Runs `visit` on this group and every group reachable through links,
    // each once, and answers false as soon as a visit does.
    template <typename Visit>
    bool visitLinked(Visit visit);
};
