/*
 * Checks CMotionComponent on two levels. The plain TEST cases put a component on a bare
 * CGameObject and compare its numbers directly. The TEST_F cases make objects through a
 * CGameObjectManager and run them in a CWorld: Make stores a class record and has a component
 * built from it, Frame updates the objects and then steps and waits for the physics, and the test
 * reads back the owner's position, the component's fields and its body. The type id given to Make
 * picks a small CGameObject subclass that answers the component's questions or writes down what it
 * is told. Records, world and manager are shared fixture state, and their order of destruction
 * matters because objects point into the first two.
 */
#include "motion_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "character_controller.h"
#include "city_objects.h"
#include "fixed_string128.h"
#include "game_object.h"
#include "model_fixture.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "static_collision.h"
#include "vertix/scene/empty_scene_node.h"
#include "world.h"

namespace {

using vertix::core::vector3df;

// A type the object manager files in its grid like any other.
constexpr int32_t kPlainType = 30000;
// The factory in MotionWorld ties each of these numbers to its own class; a number it does not
// list, such as kPlainType, makes a bare CGameObject.
constexpr int32_t kCarType = 130000;
constexpr int32_t kTrainType = 30008;
constexpr int32_t kVehicleType = 30003;
constexpr int32_t kCulledType = 30010;
// The difference from kPlainType, 11, is also used as a number: the test of refusing floors
// multiplies it by 1000 to place its second floor.
constexpr int32_t kRefusingType = 30011;

// An object that does not accept characters coming down on it.
class RefusesUpwardContact : public CGameObject {
public:
    RefusesUpwardContact() : CGameObject(kRefusingType) {}
    bool AcceptsUpwardContact() const override { return false; }
};

// Writes down both physics step hooks in one list, with the step's seconds and its own height at
// that moment, so a single comparison covers order, time and position. std::to_string prints six
// decimals, so a step of 0.1 s reads "0.100000".
class Hero : public CGameObject {
public:
    Hero() : CGameObject(object_type::kPlayer) {}
    bool IsPlayer() const override { return true; }
    void OnBeforePhysicsStep(float seconds) override {
        steps.push_back("before " + std::to_string(seconds) + " at z " +
                        std::to_string(position.z));
    }
    void OnAfterPhysicsStep(float seconds) override {
        steps.push_back("after " + std::to_string(seconds) + " at z " + std::to_string(position.z));
    }
    std::vector<std::string> steps;
};

// An object whose character controller may take the reduced update, as a
// pedestrian off screen does.
class Culled : public CGameObject {
public:
    Culled() : CGameObject(kCulledType) {}
    // The answer follows a flag that the test flips between frames. It starts out true, so the
    // first frame takes the full update.
    bool NeedsFullPhysics() const override { return onScreen; }
    bool onScreen = true;
};

// Calls itself a vehicle without being a CVehicle, so the riding tests can use an ordinary static
// or kinematic box as the thing that carries.
class Car : public CGameObject {
public:
    Car() : CGameObject(kCarType) {}
    bool IsVehicle() const override { return true; }
};

class Train : public CGameObject {
public:
    Train() : CGameObject(kTrainType) {}
    bool IsTrain() const override { return true; }
    // Notes the time and moves nothing, so a train whose position changes was moved by something
    // other than its owner.
    void UpdateOwnerDrivenMotion(int32_t ms) override { drivenMs.push_back(ms); }
    std::vector<int32_t> drivenMs;
};

// Holds copies of the name and position as they were at the call; an object that moves afterwards
// does not change what was recorded.
struct PlayedSound {
    std::string name;
    vector3df position;
};

// Keeps the PlaySound calls in the order they came and does nothing for the others. The group
// string is not compared, but both trailing numbers must be 1 in every call, or the running test
// fails.
class RecordingSound : public IObjectSoundManager {
public:
    SoundEmitterHandle PlaySound(const std::string& name, const vector3df& position,
                                 const std::string&, int32_t first, int32_t second) override {
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        played.push_back({name, position});
        // The size is taken after the push, so the first sound gets handle 1 and the second gets
        // 2.
        return SoundEmitterHandle{int32_t(played.size())};
    }
    // Even a handle that was just returned counts as no longer valid, so a caller that asks is
    // told its sound is gone.
    bool IsValid(SoundEmitterHandle) const override { return false; }
    void Stop(SoundEmitterHandle) override {}
    void SetPosition(SoundEmitterHandle, const vector3df&) override {}
    void SendState(SoundEmitterHandle, const std::string&) override {}
    void StopMusic() override {}
    void SetMusicState(const std::string&) override {}

    std::vector<PlayedSound> played;
};

// Builds a class record whose group and mask are marked as the object's own. Without those two
// marks the given numbers would not reach the body: the filter test shows that an object with no
// flags gets group 256 and mask 0. The default arguments 1 and 0x37 equal what a component holds
// before any record is applied.
CMotionComponentRecord Record(int32_t bodyKind, int32_t shapeKind, const vector3df& size,
                              int32_t group = 1, int32_t mask = 0x37) {
    CMotionComponentRecord values;
    values.bodyKind = bodyKind;
    values.shapeKind = shapeKind;
    values.size = {size.x, size.y, size.z};
    values.setsFlag8 = true;   // own group
    values.setsFlag16 = true;  // own mask
    values.collisionGroup = group;
    values.collisionMask = mask;
    return values;
}

// A world with its object manager; every object made here gets a motion
// component of the given class record.
class MotionWorld : public testing::Test {
protected:
    MotionWorld() {
        // The manager gets its services when it is built, so sound and world have to exist by
        // then; they do, as members declared ahead of it.
        ObjectServices services;
        services.sound = &sound;
        services.collision = &world.CollisionQueries();
        manager = std::make_unique<CGameObjectManager>(services);
        // The objects update while they are filed in the grid.
        EXPECT_TRUE(manager->Grid().Configure(-20000.0f, -20000.0f, 20000.0f, 20000.0f, 1000));
        // Tests cast the returned base pointer to Hero, Train or Culled with static_cast, and the
        // vehicle test casts to CVehicle. Those casts hold only while each number here makes
        // exactly that class, so a change to the switch has to be matched there.
        manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObject> {
            switch (typeId) {
                case object_type::kPlayer:
                    return std::make_unique<Hero>();
                case kCarType:
                    return std::make_unique<Car>();
                case kTrainType:
                    return std::make_unique<Train>();
                case kVehicleType:
                    return std::make_unique<CVehicle>(kVehicleType);
                case kCulledType:
                    return std::make_unique<Culled>();
                case kRefusingType:
                    return std::make_unique<RefusesUpwardContact>();
                default:
                    return std::make_unique<CGameObject>(typeId);
            }
        });
    }

    // Makes an object at `at` whose one component is a motion component set up from `values`. The
    // manager calls the closure with the new object, and by the time CreateObject returns the
    // component is reachable as object->motion, which the tests use straight away.
    CGameObject* Make(int32_t typeId, const CMotionComponentRecord& values, const vector3df& at) {
        // The component is given a pointer to the record, not the record itself. push_back on a
        // std::deque leaves references to its elements valid, so earlier components keep good
        // pointers as more objects are made; a std::vector could move its elements.
        records.push_back(values);
        const CMotionComponentRecord* classRecord = &records.back();
        ObjectClassRecords classRecords;
        PlacementRecord placement;
        placement.position = at;
        classRecords.placement = placement;
        classRecords.components = [classRecord](CGameObject& object) {
            auto motion = std::make_unique<CMotionComponent>(&object);
            // Has to come before ApplyRecord, which is passed null here, so that the class record
            // is where the component finds its values.
            motion->SetClassRecord(classRecord);
            motion->ApplyRecord(nullptr);
            std::vector<std::unique_ptr<CObjectComponent>> list;
            list.push_back(std::move(motion));
            return list;
        };
        CGameObject* object = manager->CreateObject(typeId, classRecords);
        EXPECT_NE(object, nullptr);
        EXPECT_NE(object->motion, nullptr);
        return object;
    }

    // A static floor box whose top lies at `top`.
    CGameObject* Floor(float top, float height = 100.0f, int32_t typeId = kPlainType) {
        // A box's position is the middle of its underside, not its centre, so the height is taken
        // off. With top 0 and height 100 the object sits at z -100 and its upper face at 0.
        return Make(typeId,
                    Record(CMotionComponent::kStatic, CMotionComponent::kBox,
                           vector3df(4000, 4000, height)),
                    vector3df(0, 0, top - height));
    }

    // An object whose shape is its model: a floor of two triangles, 2000
    // wide, whose box stands `boxHeight` high. `prepare` runs before the
    // object's Init builds the body.
    CGameObject* MakeWithModel(int32_t typeId, int32_t bodyKind, float boxHeight,
                               std::function<void(CGameObject&)> prepare = {}) {
        // Four corners at z 0 and two triangles that share the edge from corner 0 to corner 2.
        const model_fixture::BufferSource quad = {
            {-1000, -1000, 0, 1000, -1000, 0, 1000, 1000, 0, -1000, 1000, 0},
            {0, 1, 2, 0, 2, 3},
            {0.5f, 0.5f, 0.5f}};
        vertix::Ref<vertix::collada::CMeshSceneNode> node = model_fixture::Node({quad});
        auto* mesh = static_cast<model_fixture::TestMesh*>(node->getMesh().get());
        // The triangles are flat, so the height exists only in this box. Changing boxHeight
        // changes the size the component reads from the model and leaves the geometry as it is.
        mesh->setBoundingBox(
            vertix::core::aabbox3df(vector3df(-1000, -1000, 0), vector3df(1000, 1000, boxHeight)));
        // Brings the node's absolute transform up to date before a body is built from it.
        node->recomputeAbsoluteTransform(true, true);
        // The size is left at zero because a model shape takes its size from the model's box.
        records.push_back(Record(bodyKind, CMotionComponent::kModelShape, vector3df(0, 0, 0)));
        const CMotionComponentRecord* classRecord = &records.back();
        ObjectClassRecords classRecords;
        classRecords.placement = PlacementRecord{};
        // The node is captured as a Ref, so the closure shares ownership of the model; the class
        // record is captured as a plain pointer into `records`.
        classRecords.components = [classRecord, node, prepare](CGameObject& object) {
            object.sceneNode = node;
            // Runs once the object has its scene node and before the component exists, so parts
            // added here are present when the component first looks at its owner. An empty
            // std::function tests false and is skipped.
            if (prepare) {
                prepare(object);
            }
            auto motion = std::make_unique<CMotionComponent>(&object);
            motion->SetClassRecord(classRecord);
            motion->ApplyRecord(nullptr);
            std::vector<std::unique_ptr<CObjectComponent>> list;
            list.push_back(std::move(motion));
            return list;
        };
        // The result is returned unchecked, unlike in Make, so callers assert that it is not null
        // before using it.
        return manager->CreateObject(typeId, classRecords);
    }

    // One frame as the game runs it.
    void Frame(int32_t ms) {
        // Objects update first and ask for their physics step, and the step comes last. A body
        // made before the call is therefore in the world when Frame returns, provided its object
        // is visible, enabled and has a filter.
        manager->BeginFrame();
        manager->UpdateObjects(ms);
        world.Update(ms);
        manager->EndFrame();
        world.StepPhysics();
        // Part of the motion work runs inside this wait, and so does the removal of bodies that
        // leave. Positions and IsInWorld are settled only after it, so tests read them once Frame
        // has returned.
        world.WaitForPhysics();
    }

    // Declared first so that it is there before the components and outlives them: they look up the
    // level's settings on their own, without being handed this object.
    CSettingsManager settings;
    CWorld world;
    RecordingSound sound;
    // Declared ahead of the manager, so the records are still there while the objects that point
    // to them are destroyed.
    std::deque<CMotionComponentRecord> records;
    // Destroyed first: the objects' bodies leave the world before it goes.
    std::unique_ptr<CGameObjectManager> manager;
};

// No record is applied, so these are the values a component has straight from its constructor.
// Other tests build on them, such as the cap of 1000 in the velocity test.
TEST(MotionComponent, StartsWithTheDefaultsOfItsMovementState) {
    CGameObject owner(kPlainType);
    CMotionComponent motion(&owner);
    EXPECT_EQ(motion.GetMoveDirection(), vector3df(0, -1, 0));
    EXPECT_EQ(motion.GetMaxSpeed(), 1000.0f);
    EXPECT_EQ(motion.group, 1);
    EXPECT_EQ(motion.mask, 0x37);
    EXPECT_EQ(motion.GetGravityDirection(), vector3df(0, 0, -1));
    EXPECT_EQ(motion.GetTypeId(), 916440941);
    EXPECT_EQ(motion.GetComponentTypeKey(), PhysicsComponentKey());
    EXPECT_STREQ(motion.GetTypeName(), "PhysicsComponent");
    EXPECT_EQ(motion.GetMaxSlope(), 0.0f);  // no controller
}

// The mask-183 queries ask this: characters and objects that do not block
// contacts let them through.
TEST(MotionComponent, OnlyContactBlockingNonCharactersBlockTheCameraMask) {
    class CPassThrough final : public CGameObject {
    public:
        CPassThrough() : CGameObject(kPlainType) {}
        bool BlocksContacts() const override { return false; }
    };
    CGameObject plain(kPlainType);
    CPassThrough wall;
    CGameObject hero(kPlainType);
    hero.id = kPlayerObjectId;
    EXPECT_TRUE(CMotionComponent(&plain).BlocksCamera());
    EXPECT_FALSE(CMotionComponent(&wall).BlocksCamera());
    // The expected value is taken from IsPlayer instead of being written as false, so the check
    // holds whichever way a bare CGameObject with the player's id answers.
    EXPECT_EQ(CMotionComponent(&hero).BlocksCamera(), !hero.IsPlayer());
}

// The speed is stored as given and limited only when the velocity is worked out, so GetSpeed may
// return more than the maximum while GetVelocity stays within 0 and the maximum.
TEST(MotionComponent, VelocityIsTheDirectionTimesTheClampedSpeed) {
    CGameObject owner(kPlainType);
    CMotionComponent motion(&owner);
    // A negative maximum and a NaN are both refused, and the cap stays at 1000.
    motion.SetMaxSpeed(false, -5.0f);
    EXPECT_EQ(motion.GetMaxSpeed(), 1000.0f);
    motion.SetMaxSpeed(false, std::nanf(""));
    EXPECT_EQ(motion.GetMaxSpeed(), 1000.0f);

    // The direction is normalised: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The speed of
    // 1500 counts as 1000, which gives the velocity (600, 0, 800).
    motion.SetDirection(vector3df(3, 0, 4));
    motion.SetSpeed(1500.0f);
    EXPECT_EQ(motion.GetSpeed(), 1500.0f);  // raw
    const vector3df v = motion.GetVelocity();
    EXPECT_NEAR(v.x, 600.0f, 1e-3f);
    EXPECT_NEAR(v.z, 800.0f, 1e-3f);
    // A negative speed counts as 0; it does not turn the movement round.
    motion.SetSpeed(-10.0f);
    EXPECT_EQ(motion.GetVelocity(), vector3df(0, 0, 0));

    // The first argument says whether the stored speed follows the new cap. With false the cap
    // drops to 200 and a speed of 300 can still be stored; with true the stored 300 comes down to
    // the new cap of 250.
    motion.SetMaxSpeed(false, 200.0f);
    motion.SetSpeed(300.0f);
    EXPECT_EQ(motion.GetSpeed(), 300.0f);
    motion.SetMaxSpeed(true, 250.0f);
    EXPECT_EQ(motion.GetSpeed(), 250.0f);

    // A direction within 1e-6 of zero is ignored; a tiny vector along an
    // axis normalises to that axis.
    motion.SetDirection(vector3df(0, 0, 0));
    // Still the x of (0.6, 0, 0.8) set earlier, as the zero vector changed nothing.
    EXPECT_NEAR(motion.GetMoveDirection().x, 0.6f, 1e-6f);
    motion.SetDirection(vector3df(0, 0, 1e-7f));
    EXPECT_EQ(motion.GetMoveDirection(), vector3df(0, 0, 1));

    // SetVelocity splits the vector into length and direction, here 20 and (0, 1, 0). The two are
    // set apart from each other: the next vector is too short to turn the direction, yet its
    // length of 1e-8 becomes the speed.
    motion.SetVelocity(vector3df(0, 20, 0));
    EXPECT_EQ(motion.GetSpeed(), 20.0f);
    EXPECT_EQ(motion.GetMoveDirection(), vector3df(0, 1, 0));
    motion.SetVelocity(vector3df(1e-8f, 0, 0));  // speed kept, direction too
    EXPECT_EQ(motion.GetMoveDirection(), vector3df(0, 1, 0));
    EXPECT_NEAR(motion.GetSpeed(), 1e-8f, 1e-12f);

    // Gravity is normalised too, but zero is handled differently from SetDirection: it is stored
    // and leaves the component with no gravity direction at all.
    motion.SetGravityDirection(vector3df(0, 0, -5));
    EXPECT_EQ(motion.GetGravityDirection(), vector3df(0, 0, -1));
    motion.SetGravityDirection(vector3df(0, 0, 0));
    EXPECT_EQ(motion.GetGravityDirection(), vector3df(0, 0, 0));
}

TEST(MotionComponent, FallSpeedFollowsTheLevelsGravitySettings) {
    // Nothing passes this object to the component, which finds the settings by itself while it is
    // being constructed. The table must therefore be filled and adopted before the component is
    // made, or the level's four numbers would not be in its fields.
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& gravity = table->GetOrCreateGroup("Gravity");
    gravity.SetFloat(FixedString128("InitSpeed"), 400.0f);
    gravity.SetFloat(FixedString128("Acc"), 1200.0f);
    gravity.SetFloat(FixedString128("MaxSpeed"), 2500.0f);
    settings.AdoptTable("LevelSettings", std::move(table));

    CGameObject owner(kPlainType);
    CMotionComponent motion(&owner);
    EXPECT_EQ(motion.fallSpeedInit, 400.0f);
    EXPECT_EQ(motion.fallSpeed, 400.0f);
    EXPECT_EQ(motion.fallAcc, 1200.0f);
    EXPECT_EQ(motion.fallSpeedMax, 2500.0f);

    // The limit cuts the speed in use, so 300 becomes 250, while lastFallSpeed keeps the 300 that
    // was asked for. The -1 stands for the level's own value, which brings the acceleration back
    // from 7 to 1200.
    motion.SetSpeedLimit(250);
    motion.fallAcc = 7.0f;
    motion.SetSpeedAndAcceleration(300, -1);
    EXPECT_EQ(motion.fallSpeed, 250.0f);
    EXPECT_EQ(motion.lastFallSpeed, 300.0f);
    EXPECT_EQ(motion.fallAcc, 1200.0f);
    // A speed of -1 likewise brings back the level's initial 400, and the limit of 250 still in
    // force does not cut it.
    motion.SetSpeedAndAcceleration(-1, 50);
    EXPECT_EQ(motion.fallSpeed, 400.0f);
    EXPECT_EQ(motion.fallAcc, 50.0f);
    // For the limit too, -1 means the level's value.
    motion.SetSpeedLimit(-1);
    EXPECT_EQ(motion.fallSpeedMax, 2500.0f);

    // Airborne the speed grows up to the limit; on the ground it returns to
    // the initial value and the last airborne value stays.
    motion.SetFallSpeedAndAcceleration(2400, 1000);
    // 2400 plus 1000 * 0.05 s gives 2450. The next step of 0.5 s would reach 2950 and stops at the
    // limit of 2500.
    motion.StepFallSpeed(false, 0.05f);
    EXPECT_EQ(motion.fallSpeed, 2450.0f);
    EXPECT_EQ(motion.lastFallSpeed, 2450.0f);
    motion.StepFallSpeed(false, 0.5f);
    EXPECT_EQ(motion.fallSpeed, 2500.0f);
    motion.StepFallSpeed(true, 0.5f);
    EXPECT_EQ(motion.fallSpeed, 400.0f);
    EXPECT_EQ(motion.lastFallSpeed, 2500.0f);

    // Moves direction, speed and acceleration away from their defaults, so that the reset has
    // something to undo in each.
    motion.SetGravityDirection(vector3df(1, 0, 0));
    motion.SetSpeedAndAcceleration(10, 10);
    motion.ResetToDefaults();
    EXPECT_EQ(motion.GetGravityDirection(), vector3df(0, 0, -1));
    EXPECT_EQ(motion.fallSpeed, 400.0f);
    EXPECT_EQ(motion.fallAcc, 1200.0f);
}

// An id already on the list is not added again, so the second 6 changes nothing and one removal is
// enough to let a rider go.
TEST(MotionComponent, CarriedIdsAreListedOnceAndRemovedBySwapping) {
    CGameObject owner(kPlainType);
    CMotionComponent motion(&owner);
    for (int32_t id : {5, 6, 7, 6}) {
        motion.AddCarried(id);
    }
    EXPECT_EQ(motion.GetCarried(), (std::vector<int32_t>{5, 6, 7}));
    // The last id takes the freed place: removing 5 from {5, 6, 7} gives {7, 6}. The order is not
    // kept, so code that walks the list while removing must expect an id it has not reached yet to
    // move forward.
    motion.RemoveCarried(5);
    EXPECT_EQ(motion.GetCarried(), (std::vector<int32_t>{7, 6}));
    // Removing an id that is not listed does nothing.
    motion.RemoveCarried(42);
    EXPECT_EQ(motion.GetCarried(), (std::vector<int32_t>{7, 6}));
}

TEST(MotionComponent, AttractionAndOrbitReshapeTheVelocity) {
    CGameObject owner(kPlainType);
    owner.position = vector3df(0, 0, 0);
    CMotionComponent motion(&owner);
    // The arguments are on, away, point and strength. The pull adds a vector of length 50 toward
    // the point, whatever the distance: from the origin to (10, 0, 0) that is (50, 0, 0) on top of
    // the old (0, 100, 0).
    motion.SetAttraction(true, false, vector3df(10, 0, 0), 50.0f);
    vector3df v(0, 100, 0);
    motion.ApplyAttraction(v);
    EXPECT_EQ(v, vector3df(50, 100, 0));
    // A zero point keeps the last one; away pushes from it.
    motion.SetAttraction(true, true, vector3df(0, 0, 0), 20.0f);
    EXPECT_EQ(motion.pullPoint, vector3df(10, 0, 0));
    v = vector3df(0, 0, 0);
    motion.ApplyAttraction(v);
    EXPECT_EQ(v, vector3df(-20, 0, 0));
    // Switching off ignores the strength passed along with it: the 20 from before stays, not 99.
    motion.SetAttraction(false, false, vector3df(5, 5, 5), 99.0f);
    EXPECT_FALSE(motion.pullOn);
    EXPECT_EQ(motion.pullStrength, 20.0f);

    // Orbit around (100, 0, 0): moving toward the centre, the radial part is
    // scaled by 0.5 and the tangential by 2; z is kept.
    motion.orbitCentre = vector3df(100, 0, 0);
    motion.orbitRebase = true;
    motion.orbitRadialFactor = 0.5f;
    motion.orbitTangentFactor = 2.0f;
    // The owner stands at the origin and the centre lies along x, so the x part is radial and the
    // y part tangential: 10 * 0.5 gives 5 and 10 * 2 gives 20.
    v = vector3df(10, 10, 7);
    motion.ApplyOrbit(v);
    EXPECT_NEAR(v.x, 5.0f, 1e-5f);
    EXPECT_NEAR(v.y, 20.0f, 1e-5f);
    EXPECT_EQ(v.z, 7.0f);
    // Moving away from the centre leaves the velocity as it is.
    v = vector3df(-10, 3, 0);
    motion.ApplyOrbit(v);
    EXPECT_EQ(v, vector3df(-10, 3, 0));
}

// Group and mask are chosen separately. The group is the saved 5 with kOwnCollisionGroup and 256
// without it. The mask is 0 unless kOwnCollisionMask is set; then it is the saved 0xFF, or 0x37 if
// kLimitedCollisionMask is set as well. The limiting flag alone therefore still leaves mask 0.
TEST_F(MotionWorld, TheObjectFlagsChooseTheCollisionFilter) {
    struct Row {
        uint32_t flags;
        uint16_t group, mask;
    };
    // Saved group 5 and mask 0xFF.
    const Row rows[] = {
        {0, 256, 0},
        {object_flags::kOwnCollisionGroup, 5, 0},
        {object_flags::kOwnCollisionMask, 256, 0xFF},
        {object_flags::kOwnCollisionMask | object_flags::kLimitedCollisionMask, 256, 0x37},
        {object_flags::kLimitedCollisionMask, 256, 0},
        {object_flags::kMotionBits, 5, 0x37},
        {object_flags::kOwnCollisionGroup | object_flags::kOwnCollisionMask, 5, 0xFF},
    };
    CGameObject* object = Make(kPlainType,
                               Record(CMotionComponent::kKinematic, CMotionComponent::kBox,
                                      vector3df(10, 10, 10), 5, 0xFF),
                               vector3df(0, 0, 0));
    CMotionComponent* motion = object->motion.get();
    for (const Row& row : rows) {
        // Clears what the previous row left, since setting flags only adds to those already there.
        // No frame runs between the change and the checks, so SetFlags itself has to carry the new
        // filter through to the component and its body.
        object->SetFlags(object_flags::kMotionBits, false);
        // The row without flags tests the cleared state itself.
        if (row.flags != 0) {
            object->SetFlags(row.flags, true);
        }
        EXPECT_EQ(motion->group, row.group) << row.flags;
        EXPECT_EQ(motion->mask, row.mask) << row.flags;
        EXPECT_EQ(motion->GetBody()->GetCollisionGroup(), row.group) << row.flags;
        EXPECT_EQ(motion->GetBody()->GetCollisionMask(), row.mask) << row.flags;
    }
}

TEST_F(MotionWorld, TheRecordsFirstBoolsSetTheOwnersFlagsAndShapeKindsMakeBodies) {
    CMotionComponentRecord values =
        Record(CMotionComponent::kDynamic, CMotionComponent::kSphere, vector3df(20, 0, 0));
    // Becomes kLimitedCollisionMask on the owner, just as the own-group mark made by Record
    // becomes kOwnCollisionGroup.
    values.setsFlag32 = true;
    CGameObject* ball = Make(kPlainType, values, vector3df(0, 0, 0));
    EXPECT_TRUE(ball->HasFlags(object_flags::kOwnCollisionGroup));
    EXPECT_TRUE(ball->HasFlags(object_flags::kLimitedCollisionMask));
    CMotionComponent* motion = ball->motion.get();
    ASSERT_NE(motion->GetBody(), nullptr);
    EXPECT_EQ(motion->GetBody()->GetKind(), IPhysicsBody::kRigid);
    EXPECT_TRUE(motion->isRigid);
    EXPECT_EQ(motion->GetBody()->GetOwner(), motion);
    EXPECT_EQ(motion->GetBody()->GetOwnerObject(), ball);
    EXPECT_EQ(motion->GetCentreHeight(), 0.0f);  // sphere: z/2 of size (20, 0, 0)

    // Capsules stand x/2 high; unknown shape kinds make no body and do nothing.
    CGameObject* capsule = Make(
        kPlainType,
        Record(CMotionComponent::kCharacter, CMotionComponent::kCapsule, vector3df(30, 0, 100)),
        vector3df(500, 0, 0));
    EXPECT_EQ(capsule->motion->GetCentreHeight(), 15.0f);
    EXPECT_NE(capsule->motion->GetController(), nullptr);
    EXPECT_FALSE(capsule->motion->orientFromBody);
    // Sizes no shape can hold make no body either.
    for (const vector3df& size :
         {vector3df(std::nanf(""), 1, 1), vector3df(1, -2, 1),
          vector3df(1, 1, std::numeric_limits<float>::infinity()), vector3df(1e30f, 1, 1)}) {
        // The object and its component are still made; only the body and the controller are not.
        // The frame that follows has to pass over such an object without putting it into the
        // world. NaN, negative and infinite sizes are refused, and so is 1e30, which is finite but
        // too large.
        CGameObject* none =
            Make(kPlainType, Record(CMotionComponent::kCharacter, CMotionComponent::kBox, size),
                 vector3df(0, 0, 0));
        EXPECT_EQ(none->motion->GetBody(), nullptr);
        EXPECT_EQ(none->motion->GetController(), nullptr);
        Frame(16);
        EXPECT_FALSE(none->motion->IsInWorld());
    }
    // Kind 1 without a model has no geometry to build from either.
    for (int32_t kind : {0, 6, -1, 1}) {
        CGameObject* none =
            Make(kPlainType, Record(CMotionComponent::kStatic, kind, vector3df(10, 10, 10)),
                 vector3df(0, 0, 0));
        EXPECT_EQ(none->motion->GetBody(), nullptr);
        Frame(16);
        EXPECT_FALSE(none->motion->IsInWorld());
        // These setters have neither body nor controller to work on and must leave things as they
        // are, which is why the slope still reads 0 after being set to 1.
        none->motion->SetShapeScale(vector3df(2, 2, 2));
        none->motion->SetMaxSlope(1.0f);
        EXPECT_EQ(none->motion->GetMaxSlope(), 0.0f);
    }
}

TEST_F(MotionWorld, ObjectsTakePartWhileVisibleActiveAndFiltered) {
    CGameObject* box =
        Make(kPlainType,
             Record(CMotionComponent::kKinematic, CMotionComponent::kBox, vector3df(10, 10, 10)),
             vector3df(0, 0, 0));
    CMotionComponent* motion = box->motion.get();
    EXPECT_FALSE(motion->IsInWorld());  // until its first update
    Frame(16);
    EXPECT_TRUE(motion->IsInWorld());
    // The body's world pointer goes along with IsInWorld: it is set on entering and null again
    // after leaving.
    EXPECT_EQ(motion->GetBody()->GetWorld(), world.GetCollisionWorld());

    // A change of visibility, and of SetEnabled further down, is checked only after a frame has
    // run, since the object's update and the step decide whether its body takes part.
    box->SetFlags(object_flags::kVisible, false);
    Frame(16);
    EXPECT_FALSE(motion->IsInWorld());
    EXPECT_EQ(motion->GetBody()->GetWorld(), nullptr);
    box->SetFlags(object_flags::kVisible, true);
    Frame(16);
    EXPECT_TRUE(motion->IsInWorld());
    motion->SetEnabled(false);
    Frame(16);
    EXPECT_FALSE(motion->IsInWorld());

    // Group 0 and mask 0 never enter the world.
    CGameObject* ghost = Make(
        kPlainType,
        Record(CMotionComponent::kKinematic, CMotionComponent::kBox, vector3df(10, 10, 10), 0, 0),
        vector3df(0, 0, 0));
    // Record marks the zeros as the object's own values, so they reach the body instead of being
    // left out.
    Frame(16);
    EXPECT_FALSE(ghost->motion->IsInWorld());
}

TEST_F(MotionWorld, AnObjectThatStopsUpdatingLeavesTheWorldAfterTheStep) {
    CGameObject* box =
        Make(kPlainType,
             Record(CMotionComponent::kKinematic, CMotionComponent::kBox, vector3df(10, 10, 10)),
             vector3df(0, 0, 0));
    Frame(16);
    ASSERT_TRUE(box->motion->IsInWorld());
    // Without its update no step is asked for: the step (its motion part
    // run on this thread by the wait) queues it and the wait takes its body
    // out.
    box->active = 0;
    // These are Frame's calls without the manager's, made one at a time so that the state between
    // the step and the wait can be read.
    world.Update(16);
    world.StepPhysics();
    EXPECT_TRUE(box->motion->IsInWorld());
    world.WaitForPhysics();
    EXPECT_FALSE(box->motion->IsInWorld());
    // The wait also empties the queue, so no removal is left over for the next step.
    EXPECT_TRUE(world.PendingRemovals().empty());
}

TEST_F(MotionWorld, ACharacterFallsOntoTheFloorAndStandsOnIt) {
    CGameObject* floor = Floor(0.0f);
    CGameObject* body =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 300));
    CMotionComponent* motion = body->motion.get();
    EXPECT_EQ(motion->GetCentreHeight(), 40.0f);
    // 60 frames of 33 ms are about two seconds, enough to fall 300 units and come to rest.
    for (int frame = 0; frame < 60; ++frame) {
        Frame(33);
    }
    EXPECT_NEAR(body->position.z, 0.0f, 1.5f);
    EXPECT_TRUE(motion->ground.hit);
    EXPECT_EQ(motion->ground.objectId, floor->id);
    EXPECT_EQ(motion->GetGroundObject(), floor);
    EXPECT_FALSE(motion->falling);
    // Landing puts the fall speed back to its initial value, while lastFallSpeed still tells how
    // fast the character came down.
    EXPECT_EQ(motion->fallSpeed, motion->fallSpeedInit);
    EXPECT_GT(motion->lastFallSpeed, motion->fallSpeedInit);
    // An object's position is at its feet and a body's position at its centre; the centre height,
    // half of 80, lies between them.
    EXPECT_NEAR(motion->GetBody()->GetPosition().z, body->position.z + 40.0f, 1e-3f);
}

// A character come down on an object that refuses contacts from above
// records that object in its motion component; on a plain floor it records
// none.
TEST_F(MotionWorld, ACharacterOnAnObjectRefusingUpwardContactRecordsIt) {
    for (const int32_t type : {kPlainType, kRefusingType}) {
        SCOPED_TRACE(type);
        // The plain type gives a top at 0 and the refusing type one at 11000, so the second pair
        // stays clear of the first, which is still in the world. The floor's position is its
        // underside, so starting 400 above it means a fall of 300 to the top.
        CGameObject* floor = Floor(1000.0f * static_cast<float>(type - kPlainType), 100.0f, type);
        CGameObject* body = Make(
            kPlainType,
            Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
            vector3df(0, 0, floor->position.z + 400.0f));
        for (int frame = 0; frame < 60; ++frame) {
            Frame(33);
        }
        ASSERT_EQ(body->motion->ground.objectId, floor->id);
        // A value of -1 means that no such object was met.
        EXPECT_EQ(body->motion->upwardContactObject, type == kRefusingType ? floor->id : -1);
    }
}

// A frozen world steps its objects by no time: a character standing on the
// floor keeps its ground and its place through those frames, and is not
// taken to be falling when the world runs again.
TEST_F(MotionWorld, AStepOfNoTimeKeepsACharacterOnTheGround) {
    CGameObject* floor = Floor(0.0f);
    CGameObject* body =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 100));
    CMotionComponent* motion = body->motion.get();
    // Lets the character land first; the frozen frames are only of interest for one that already
    // stands.
    for (int frame = 0; frame < 30; ++frame) {
        Frame(33);
    }
    ASSERT_FALSE(motion->falling);
    const vector3df standing = body->position;
    for (int frame = 0; frame < 3; ++frame) {
        Frame(0);
        EXPECT_FALSE(motion->falling) << "frozen frame " << frame;
        EXPECT_TRUE(motion->ground.hit) << "frozen frame " << frame;
        EXPECT_EQ(motion->ground.objectId, floor->id);
        // An exact comparison on purpose: a step of no time may not shift the object even by
        // rounding, or a long freeze could make it creep.
        EXPECT_EQ(body->position, standing);
    }
    Frame(33);
    EXPECT_FALSE(motion->falling);
    EXPECT_NEAR(body->position.z, standing.z, 1e-3f);
}

// The owner's answer reaches the controller: off screen it switches to ray
// mode, which stays on once the owner is in view again.
TEST_F(MotionWorld, AnOwnerOffScreenPutsItsControllerInRayModeForGood) {
    Floor(0.0f);
    auto* body = static_cast<Culled*>(
        Make(kCulledType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 100)));
    ASSERT_NE(body->motion->GetController(), nullptr);
    // A first frame in view shows that ray mode is not the state a controller starts in; otherwise
    // the check after the switch would prove little.
    Frame(33);
    EXPECT_FALSE(body->motion->GetController()->InRayMode());
    body->onScreen = false;
    Frame(33);
    EXPECT_TRUE(body->motion->GetController()->InRayMode());
    body->onScreen = true;
    Frame(33);
    EXPECT_TRUE(body->motion->GetController()->InRayMode());
}

TEST_F(MotionWorld, AnObjectPutSomewhereElseStaysThereOnceItsMovementIsApplied) {
    Floor(0.0f);
    CGameObject* body =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 1));
    Frame(33);
    // PlaceAt gives the object its new position and ApplyMovement has carried it to the body when
    // it returns, without a frame: the centre is then at 1 + 40 = 41. If the body kept its old
    // place, the next step would take the object back there.
    body->PlaceAt(vector3df(800, 300, 1));
    body->ApplyMovement();
    EXPECT_NEAR(body->motion->GetBody()->GetPosition().x, 800.0f, 1e-3f);
    EXPECT_NEAR(body->motion->GetBody()->GetPosition().z, 41.0f, 1e-3f);
    for (int frame = 0; frame < 10; ++frame) {
        Frame(33);
    }
    EXPECT_NEAR(body->position.x, 800.0f, 0.01f);
    EXPECT_NEAR(body->position.y, 300.0f, 0.01f);
    EXPECT_NEAR(body->position.z, 0.0f, 1.5f);
}

TEST_F(MotionWorld, AFollowingBodyTakesItsTargetsPlaceAndTurnAndStepsNowhere) {
    CGameObject* body =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 1000));
    // A target a quarter turn about z, 100 along x.
    const float half = std::sqrt(0.5f);
    vertix::Ref<vertix::scene::ISceneNode> target(new vertix::scene::CEmptySceneNode(0));
    target->setPosition(vector3df(100, 0, 0));
    target->setRotation(vertix::core::quaternion(0, 0, half, half));
    // Position and rotation were set relative to the parent, so the absolute transform is
    // recomputed before the component reads the node.
    target->recomputeAbsoluteTransform(true, true);
    CMotionComponent* motion = body->motion.get();
    motion->followOn = true;
    motion->followTarget = target;
    motion->SyncBodyTransform();
    EXPECT_NEAR(motion->GetBody()->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(motion->GetBody()->GetPosition().z, 40.0f, 1e-3f);  // the centre's lift
    const vertix::core::quaternion turn = motion->GetBody()->GetRotation();
    // A quaternion and its negative describe the same turn, so only the sizes of the parts are
    // compared.
    EXPECT_NEAR(std::fabs(turn.z), half, 1e-4f);
    EXPECT_NEAR(std::fabs(turn.w), half, 1e-4f);
    // Its steps neither fall nor move the object.
    for (int frame = 0; frame < 5; ++frame) {
        Frame(33);
    }
    // Only the body follows the target. The object keeps its own position, even 1000 up with
    // nothing below it.
    EXPECT_EQ(body->position, vector3df(0, 0, 1000));
    EXPECT_NEAR(motion->GetBody()->GetPosition().x, 100.0f, 1e-3f);
}

TEST_F(MotionWorld, TheStepTimeIsTheOwnersOwnFrameTime) {
    // Two walkers on the floor, one running at half time: it covers half the way.
    Floor(0.0f);
    const CMotionComponentRecord values =
        Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80));
    CGameObject* normal = Make(kPlainType, values, vector3df(-500, 0, 1));
    CGameObject* slow = Make(kPlainType, values, vector3df(-500, 500, 1));
    // The scale is in percent: a frame of 100 ms counts as 50 ms for this walker. Ten frames at
    // speed 100 cover 100 units at full time, from -500 to -400, and 50 units at half time, to
    // -450.
    slow->timeScale = 50;
    for (CGameObject* walker : {normal, slow}) {
        walker->motion->SetDirection(vector3df(1, 0, 0));
        walker->motion->SetSpeed(100.0f);
    }
    for (int frame = 0; frame < 10; ++frame) {
        Frame(100);
    }
    EXPECT_NEAR(normal->position.x, -400.0f, 1.0f);
    EXPECT_NEAR(slow->position.x, -450.0f, 1.0f);
}

TEST_F(MotionWorld, TheOwnerHearsOfItsPhysicsStepBeforeAndAfter) {
    Floor(0.0f);
    CGameObject* hero =
        Make(object_type::kPlayer,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 100));
    CMotionComponent* motion = hero->motion.get();
    // Equal initial, current and maximum speeds without acceleration make the fall even: 100 units
    // per second for 0.1 s is 10, from z 100 to 90, still well above the floor.
    motion->fallSpeedInit = motion->fallSpeed = motion->fallSpeedMax = 100.0f;
    motion->fallAcc = 0.0f;
    Frame(100);
    // The hooks take the step in seconds and see the object before and
    // after the step moved it.
    EXPECT_EQ(static_cast<Hero*>(hero)->steps,
              (std::vector<std::string>{"before 0.100000 at z 100.000000",
                                        "after 0.100000 at z 90.000000"}));
}

TEST_F(MotionWorld, TheHeroFallingIntoTheWaterIsRespawnedNotMoved) {
    struct Row {
        float startZ;
        bool water;
    };
    // With a fall of 5 u/s for 100 ms every start sinks by 0.5.
    const Row rows[] = {{-200.0f, true}, {-199.4f, false}};
    int respawns = 0;
    world.SetRespawnHandler([&](CGameObject& hero, int32_t point, int32_t flag) {
        EXPECT_TRUE(hero.IsPlayer());
        EXPECT_EQ(point, -1);
        EXPECT_EQ(flag, 1);
        ++respawns;
    });
    for (const Row& row : rows) {
        respawns = 0;
        sound.played.clear();
        // A hero left from the previous row would go on sinking and could call the handler a
        // second time.
        manager->DestroyAllObjects();
        CGameObject* hero = Make(
            object_type::kPlayer,
            Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
            vector3df(0, 0, row.startZ));
        CMotionComponent* motion = hero->motion.get();
        motion->fallSpeedInit = motion->fallSpeed = motion->fallSpeedMax = 5.0f;
        motion->fallAcc = 0.0f;
        Frame(100);
        if (row.water) {
            // The step that ends in the water is dropped, so the hero is still exactly at its
            // start. The first sound is placed at the height the fall would have reached, the
            // second at the hero's unchanged position.
            EXPECT_EQ(hero->position.z, row.startZ);
            EXPECT_EQ(respawns, 1);
            // An assertion, not an expectation, because the lines below index into the list.
            ASSERT_EQ(sound.played.size(), 2u);
            EXPECT_EQ(sound.played[0].name, "ev_sfx_mc_fall_water");
            EXPECT_NEAR(sound.played[0].position.z, row.startZ - 0.5f, 1e-3f);
            EXPECT_EQ(sound.played[1].name, "EV_VO_DURUDUVER_WATER");
            EXPECT_EQ(sound.played[1].position, hero->position);
        } else {
            EXPECT_NEAR(hero->position.z, row.startZ - 0.5f, 1e-3f);
            EXPECT_EQ(respawns, 0);
            EXPECT_TRUE(sound.played.empty());
        }
    }
}

TEST_F(MotionWorld, ARiderLandingHighOnAVehiclesRoofIsCarriedByIt) {
    struct Row {
        float roofHeight;  // the car's box height; its origin is at z 0
        bool rides;
    };
    // Riding needs the rider more than 80 above the car's origin.
    const Row rows[] = {{100.0f, true}, {60.0f, false}};
    for (const Row& row : rows) {
        manager->DestroyAllObjects();
        CGameObject* car = Make(kCarType,
                                Record(CMotionComponent::kStatic, CMotionComponent::kBox,
                                       vector3df(400, 400, row.roofHeight)),
                                vector3df(0, 0, 0));
        // Starts 50 above the roof, so it lands on it by falling. It comes to rest at 100 or at 60
        // above the car's origin, on either side of the 80 that riding needs.
        CGameObject* rider = Make(
            kPlainType,
            Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
            vector3df(0, 0, row.roofHeight + 50));
        for (int frame = 0; frame < 30; ++frame) {
            Frame(33);
        }
        EXPECT_NEAR(rider->position.z, row.roofHeight, 1.5f) << row.roofHeight;
        EXPECT_EQ(rider->motion->ground.objectId, car->id);
        if (row.rides) {
            // The link is kept at both ends, as the carrier's id in the rider and as the rider's
            // id in the carrier's list, and the two have to agree.
            EXPECT_EQ(rider->carrierId, car->id);
            EXPECT_EQ(car->motion->GetCarried(), (std::vector<int32_t>{rider->id}));
        } else {
            EXPECT_EQ(rider->carrierId, -1);
            EXPECT_TRUE(car->motion->GetCarried().empty());
        }
    }
}

TEST_F(MotionWorld, ACarrierTakesItsRidersAlongAndLetsGoOfThemWhenDestroyed) {
    Floor(0.0f);
    // A platform (a kinematic box, its body moved by hand here as a driven
    // vehicle's would be) with a rider on top.
    CGameObject* platform =
        Make(kCarType,
             Record(CMotionComponent::kKinematic, CMotionComponent::kBox, vector3df(300, 300, 100)),
             vector3df(0, 0, 0));
    CGameObject* rider =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 110));
    // Stops as soon as the rider is taken up, so that it has had little time to move; the
    // assertion below catches the case where 20 frames were not enough.
    for (int frame = 0; frame < 20 && rider->carrierId == -1; ++frame) {
        Frame(33);
    }
    ASSERT_EQ(rider->carrierId, platform->id);
    const float riderStartX = rider->position.x;
    IPhysicsBody* deck = platform->motion->GetBody();
    for (int frame = 0; frame < 10; ++frame) {
        // Only the body is moved by hand. The frame then has to bring the platform's object after
        // it and take the rider the same way: ten moves of 10 make 100 for both.
        deck->SetPosition(deck->GetPosition() + vector3df(10, 0, 0));
        Frame(100);
    }
    EXPECT_NEAR(platform->position.x, 100.0f, 1.0f);
    EXPECT_NEAR(rider->position.x, riderStartX + 100.0f, 2.0f);
    EXPECT_NEAR(rider->position.z, 100.0f, 2.0f);
    EXPECT_EQ(rider->carrierId, platform->id);

    // The rider is put down beside the deck: while the carrier holds its
    // riders locked it stays on the list; once not, nothing of the carrier is
    // below it and it leaves.
    auto putDown = [&](const vector3df& where) {
        rider->PlaceAt(where);
        // Takes the new place over to the body, so that the next step starts from there and not
        // from the deck.
        rider->motion->SyncBodyTransform();
        Frame(33);
    };
    platform->motion->carryLock = true;
    putDown(vector3df(1500, 0, 5));
    EXPECT_EQ(rider->carrierId, platform->id);
    platform->motion->carryLock = false;
    // Puts the rider down exactly where it is, so the released lock is what differs from the frame
    // before.
    putDown(rider->position);
    EXPECT_EQ(rider->carrierId, -1);
    EXPECT_TRUE(platform->motion->GetCarried().empty());

    // The carrier goes with a rider on its list: the rider is let go, and
    // the carrier's body leaves the world.
    rider->SetCarrier(platform->id);
    ASSERT_EQ(platform->motion->GetCarried(), (std::vector<int32_t>{rider->id}));
    // Copied beforehand, because `platform` must not be used once its object is destroyed.
    const int32_t platformId = platform->id;
    const size_t rigidBodies = world.GetCollisionWorld()->GetRigidBodies().size();
    manager->DestroyObject(platformId);
    ASSERT_EQ(manager->GetObject(platformId), nullptr);
    // Exactly one body fewer: the platform's leaves, while the rider's and the floor's stay.
    EXPECT_EQ(world.GetCollisionWorld()->GetRigidBodies().size(), rigidBodies - 1);
    EXPECT_EQ(rider->carrierId, -1);
    // It stays where it was put down, on the floor.
    for (int frame = 0; frame < 30; ++frame) {
        Frame(33);
    }
    EXPECT_NEAR(rider->position.z, 0.0f, 1.5f);
}

TEST_F(MotionWorld, SelfDrivenObjectsGetTheirStepInMilliseconds) {
    CGameObject* train =
        Make(kTrainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(100, 100, 100)),
             vector3df(0, 0, 1000));
    // The record asks for an ordinary character; it is the owner, which calls itself a train, that
    // makes the component leave the driving to it.
    ASSERT_TRUE(train->motion->ownerDriven);
    // Two different lengths show that each frame passes on its own time in whole milliseconds, not
    // a sum or a fixed step.
    Frame(125);
    Frame(250);
    EXPECT_EQ(static_cast<Train*>(train)->drivenMs, (std::vector<int32_t>{125, 250}));
    EXPECT_EQ(train->position.z, 1000.0f);  // the controller never moved it
}

TEST_F(MotionWorld, GameObjectsSeeTheWorldThroughTheirServices) {
    // The ground test of an object passes through its own body.
    Floor(0.0f);
    CGameObject* box = Make(kPlainType,
                            Record(CMotionComponent::kKinematic, CMotionComponent::kBox,
                                   vector3df(100, 100, 100), 1, 0xFFFF),
                            vector3df(0, 0, 500));
    Frame(16);
    ASSERT_TRUE(box->motion->IsInWorld());
    // The test starts 1 above the box's position at 500, so the floor at 0 is 501 below. Stopping
    // at the box's own body, which takes in that starting point, would give a far smaller number.
    EXPECT_NEAR(box->GetHeightAboveGround(1.0f), 501.0f, 0.01f);
    EXPECT_EQ(box->GetCenter().z, 550.0f);
}

// The owner's model as its shape: a floor of two triangles, 2000 wide. Its
// size comes from the model's box; a character's model also gets a box
// standing half its height up for its far shape.
TEST_F(MotionWorld, ModelShapesComeFromTheOwnersModel) {
    CGameObject* ground = MakeWithModel(kPlainType, CMotionComponent::kStatic, 0.0f);
    ASSERT_NE(ground, nullptr);
    CMotionComponent* motion = ground->motion.get();
    ASSERT_NE(motion->GetBody(), nullptr);
    // The record's size was zero, so these numbers can only come from the model's box.
    EXPECT_EQ(motion->size, vector3df(2000, 2000, 0));
    EXPECT_EQ(motion->GetShape(1), nullptr);
    EXPECT_EQ(motion->GetCentreHeight(), 0.0f);

    CGameObject* walker =
        Make(kPlainType,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(0, 0, 200));
    for (int frame = 0; frame < 40; ++frame) {
        Frame(33);
    }
    // The walker stands on the triangles themselves, as the box around them has no height.
    EXPECT_NEAR(walker->position.z, 0.0f, 1.5f);
    EXPECT_EQ(walker->motion->GetGroundObject(), ground);

    CGameObject* character = MakeWithModel(kPlainType, CMotionComponent::kCharacter, 180.0f);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->motion->size, vector3df(2000, 2000, 180));
    EXPECT_NE(character->motion->GetShape(1), nullptr);
    // Half of the 180 that the model's box is high, kept for shape 1 alone.
    EXPECT_EQ(character->motion->centreOffset[1], 90.0f);
    EXPECT_NE(character->motion->GetController(), nullptr);
}

// A vehicle holding both its drive objects drives itself, passes through the
// city's static collision and, 1000 or more from the hero in the plane,
// takes its far shape; without them it is an ordinary body.
TEST_F(MotionWorld, VehiclesThatHoldTheirDriveObjectsFollowTheCitysRules) {
    // Gives back a function for MakeWithModel to run before the component is made. Both vehicles
    // get the motion part, and `both` decides about the driving part, so the two differ in nothing
    // else.
    auto drives = [&](bool both) {
        return [both](CGameObject& object) {
            auto& vehicle = static_cast<CVehicle&>(object);
            vehicle.CreateMotionPart({});
            if (both) {
                vehicle.CreateDrivingPart({});
            }
        };
    };
    CGameObject* driven =
        MakeWithModel(kVehicleType, CMotionComponent::kCharacter, 150.0f, drives(true));
    CGameObject* parked =
        MakeWithModel(kVehicleType, CMotionComponent::kCharacter, 150.0f, drives(false));
    ASSERT_NE(driven, nullptr);
    ASSERT_NE(parked, nullptr);
    EXPECT_TRUE(driven->motion->ownerDriven);
    EXPECT_FALSE(parked->motion->ownerDriven);

    CPhysicsFactory* factory = world.GetPhysicsFactory();
    CStaticCollideUserData city;
    CPhysicsRigidBody* ground = factory->CreateRigidBody(factory->CreateShape(0, 0, 10, 10, 10));
    ground->SetOwner(&city);
    // With all bits set on the city's body, the different answers for the two vehicles come from
    // who owns the bodies, not from this filter.
    ground->SetCollisionFilter(0xFFFF, 0xFFFF);
    CWorldContactListener& filter = world.ContactListener();
    // The order of the arguments matters: with the city's body first, the self-driving vehicle
    // passes through it; with the vehicle first, the same pair collides.
    EXPECT_FALSE(filter.ShouldCollide(ground, driven->motion->GetBody()));
    EXPECT_TRUE(filter.ShouldCollide(ground, parked->motion->GetBody()));
    EXPECT_TRUE(filter.ShouldCollide(driven->motion->GetBody(), ground));

    // The far shape: the hero 999 away keeps the near shape, 1000 away not.
    CGameObject* hero =
        Make(object_type::kPlayer,
             Record(CMotionComponent::kCharacter, CMotionComponent::kBox, vector3df(30, 30, 80)),
             vector3df(999, 0, 5000));
    // The hero is 5000 up and still counts as 999 away, since height is left out. Its own fall
    // during the frame does not change the distance either.
    Frame(16);
    EXPECT_EQ(driven->motion->activeShape, 0);
    EXPECT_EQ(driven->motion->GetBody()->GetShape(), driven->motion->GetShape(0));
    // 600 and 800 make exactly 1000 in the plane, the first distance at which the far shape is
    // used.
    hero->position = vector3df(600, 800, 5000);
    Frame(16);
    EXPECT_EQ(driven->motion->activeShape, 1);
    EXPECT_EQ(driven->motion->GetBody()->GetShape(), driven->motion->GetShape(1));
    // The centre height goes with the active shape: the far box stands half of 150 up.
    EXPECT_EQ(driven->motion->GetCentreHeight(), 75.0f);
    // The parked vehicle is just as far from the hero but does not drive itself, so it keeps its
    // near shape.
    EXPECT_EQ(parked->motion->activeShape, 0);
}

}  // namespace
