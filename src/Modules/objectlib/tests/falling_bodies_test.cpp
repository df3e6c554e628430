// A hundred game objects made by type id from a written class library, each
// with a character body from its class's motion record, dropped from
// different heights onto a static plane of the world's collision world and
// run for 300 frames of the framework clock through the object manager's
// frames and the world's physics step: every body lands on the plane, and
// every object ends filed in the grid cell of where it landed (those that
// drifted across a cell border moved with it).
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "class_library.h"
#include "kqtools/objlib_source.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_manager.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "vertix/timer.h"
#include "world.h"

namespace {

constexpr int kBodies = 100;
constexpr int kFrames = 300;
constexpr uint32_t kFrameMs = 33;
constexpr float kPlaneZ = 10.0f;
constexpr int32_t kBodyType = 70030;

// One class: its placement files it in the grid, its motion record gives it
// a character body of 80 in group 1 against mask 0x37.
constexpr const char* kLibrary = R"(
strings narrow
class FallingBody 70030
  attribute CPlacementRecord instance {
    objectId: -1 position: 0 0 0 rotation: 0 0 0 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
  attribute CMotionComponentRecord class {
    bodyKind: 3 shapeKind: 2 size: 80 80 80
    setsFlag8: true setsFlag16: true setsFlag32: false scaleMeshShape: false
    collisionGroup: 1 collisionMask: 0x37
  }
end
)";

Vec3 StartOf(int k) {
    // A 10 x 10 square of bodies 180 apart, from 100 to 1090 above the plane.
    return Vec3(-900.0f + 180.0f * float(k % 10), -900.0f + 180.0f * float(k / 10),
                kPlaneZ + 100.0f + 10.0f * float(k));
}

TEST(FallingBodies, AHundredCharacterBodiesLandOnThePlaneAndStayFiledWhereTheyLand) {
    CSettingsManager settings;
    CWorld world;
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Grid().Configure(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 250));

    kqtools::ObjlibSource source;
    std::string error;
    ASSERT_TRUE(kqtools::ParseObjlibSource(kLibrary, source, error)) << error;
    std::vector<uint8_t> bytes = kqtools::WriteClassLibrary(source);
    MemStream stream(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(ReadClassLibrary(stream, manager.Library()).loaded);
    ASSERT_EQ(manager.GetTypeIdByName("FallingBody"), kBodyType);

    CPhysicsFactory* factory = world.GetPhysicsFactory();
    CPhysicsRigidBody* plane = factory->CreateRigidBody(
        factory->CreateShape(new btStaticPlaneShape(btVector3(0, 0, 1), kPlaneZ), 0));
    plane->SetCollisionFilter(1, 0xFFFF);
    world.GetCollisionWorld()->AddBody(plane);

    std::vector<int32_t> ids;
    for (int k = 0; k < kBodies; ++k) {
        CGameObject* object = manager.CreateObject(kBodyType);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->motion, nullptr);
        object->SetPosition(StartOf(k));
        object->motion->SyncBodyTransform();
        // The odd rows drift slowly toward +x as they fall.
        if ((k / 10) % 2 == 1) {
            object->motion->SetDirection(Vec3(1, 0, 0));
            object->motion->SetSpeed(20.0f);
        }
        ids.push_back(object->id);
    }

    // The framework clock drives the frames: each advances it by one frame
    // time, and the frame gets the time that passed.
    vertix::CTimer::setTime(0);
    uint64_t last = vertix::CTimer::getTime();
    std::vector<int> landedFrame(kBodies, -1);
    for (int frame = 1; frame <= kFrames; ++frame) {
        vertix::CTimer::setTime(last + kFrameMs);
        const uint64_t now = vertix::CTimer::getTime();
        const int32_t elapsed = static_cast<int32_t>(now - last);
        last = now;
        manager.BeginFrame();
        manager.UpdateObjects(elapsed);
        manager.EndFrame();
        world.Update(elapsed);
        world.StepPhysics();
        world.WaitForPhysics();
        for (int k = 0; k < kBodies; ++k) {
            CGameObject* object = manager.GetObject(ids[k]);
            ASSERT_NE(object, nullptr) << k << " at frame " << frame;
            if (landedFrame[k] < 0 && object->motion->ground.hit && !object->motion->falling) {
                landedFrame[k] = frame;
            }
        }
    }

    int crossed = 0;
    for (int k = 0; k < kBodies; ++k) {
        CGameObject* object = manager.GetObject(ids[k]);
        EXPECT_NEAR(object->position.z, kPlaneZ, 1.0f) << k;
        EXPECT_GT(landedFrame[k], 0) << k;
        // Higher bodies land later.
        if (k > 0) {
            EXPECT_GE(landedFrame[k], landedFrame[k - 1] - 1) << k;
        }
        const int32_t cell = manager.Grid().CellIndexOf(object->position);
        ASSERT_NE(cell, -1) << k;
        EXPECT_EQ(object->gridCell, cell) << k;
        const std::vector<CGameObject*>& filed = manager.Grid().ObjectsInCell(cell);
        EXPECT_EQ(std::count(filed.begin(), filed.end(), object), 1) << k;
        crossed += cell != manager.Grid().CellIndexOf(StartOf(k)) ? 1 : 0;
    }
    // The drifting rows carried some bodies into the next cell.
    EXPECT_GT(crossed, 0);
    size_t filedTotal = 0;
    for (const CObjectGrid::Cell& cell : manager.Grid().cells) {
        filedTotal += cell.objects.size();
    }
    EXPECT_EQ(filedTotal, size_t(kBodies));

    // The objects' bodies leave the world before the plane and the world go.
    manager.DestroyAllObjects();
    world.GetCollisionWorld()->RemoveBody(plane);
    factory->DestroyRigidBody(plane);
}

// A spawn group makes its object by type id, which builds the body where the
// class places it (the origin), and then puts the object at the group: the
// body must follow, or the first physics step carries the object back.
TEST(FallingBodies, AnObjectASpawnGroupMakesFallsFromTheGroup) {
    CSettingsManager settings;
    CWorld world;
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Grid().Configure(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 250));
    kqtools::ObjlibSource source;
    std::string error;
    ASSERT_TRUE(kqtools::ParseObjlibSource(kLibrary, source, error)) << error;
    std::vector<uint8_t> bytes = kqtools::WriteClassLibrary(source);
    MemStream stream(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(ReadClassLibrary(stream, manager.Library()).loaded);
    CPhysicsFactory* factory = world.GetPhysicsFactory();
    CPhysicsRigidBody* plane = factory->CreateRigidBody(
        factory->CreateShape(new btStaticPlaneShape(btVector3(0, 0, 1), kPlaneZ), 0));
    plane->SetCollisionFilter(1, 0xFFFF);
    world.GetCollisionWorld()->AddBody(plane);

    auto made = std::make_unique<CSpawnGroup>(65000);
    made->defaultType = kBodyType;
    made->faceSpawnPoint = false;
    made->position = Vec3(600.0f, -400.0f, kPlaneZ + 200.0f);
    auto* group = static_cast<CSpawnGroup*>(manager.RegisterObject(std::move(made)));
    ASSERT_NE(group, nullptr);
    group->Spawn();
    CGameObject* spawned = manager.GetObject(group->spawned[0]);
    ASSERT_NE(spawned, nullptr);
    ASSERT_NE(spawned->motion, nullptr);
    for (int frame = 1; frame <= 60; ++frame) {
        manager.BeginFrame();
        manager.UpdateObjects(static_cast<int32_t>(kFrameMs));
        manager.EndFrame();
        world.Update(static_cast<int32_t>(kFrameMs));
        world.StepPhysics();
        world.WaitForPhysics();
    }
    EXPECT_NEAR(spawned->position.x, 600.0f, 1.0f);
    EXPECT_NEAR(spawned->position.y, -400.0f, 1.0f);
    EXPECT_NEAR(spawned->position.z, kPlaneZ, 1.0f);

    manager.DestroyAllObjects();
    world.GetCollisionWorld()->RemoveBody(plane);
    factory->DestroyRigidBody(plane);
}

}  // namespace
