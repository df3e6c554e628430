// A hundred game objects with character bodies, dropped from different
// heights onto a static plane and run for 300 frames of the framework clock
// through the object manager's frames: every body lands at the plane plus its
// half height, and every object ends filed in the grid cell of where it
// landed (those that drifted across a cell border moved with it).
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "character_controller.h"
#include "object_manager.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "vertix/timer.h"
#include "walking_character.h"

namespace {

constexpr int kBodies = 100;
constexpr int kFrames = 300;
constexpr uint32_t kFrameMs = 33;
constexpr float kHalf = 40.0f;
constexpr float kPlaneZ = 10.0f;

// A game object whose body the character controller moves; each update
// follows the body, which files the object anew when it crosses a cell.
class FallingObject : public CGameObject {
public:
    explicit FallingObject(int32_t typeId) : CGameObject(typeId), walker(kHalf) {}
    void Update(int32_t dt) override {
        CGameObject::Update(dt);
        if (controller == nullptr) {
            return;
        }
        walker.dt = static_cast<float>(dt) / 1000.0f;
        controller->updateAction(walker.world->GetDynamicsWorld(), walker.dt);
        SetPosition(walker.body->GetPosition());
    }
    CWalkingCharacter walker;
    std::unique_ptr<CCharacterController> controller;
};

TEST(FallingBodies, AHundredCharacterBodiesLandOnThePlaneAndStayFiledWhereTheyLand) {
    CSettingsManager settings;
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Grid().Configure(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 250));
    manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        return std::make_unique<FallingObject>(typeId);
    });

    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    world->SetGravity({0, 0, 0});
    world->SetMaxSubSteps(0);
    CPhysicsRigidBody* plane = factory.CreateRigidBody(
        factory.CreateShape(new btStaticPlaneShape(btVector3(0, 0, 1), kPlaneZ), 0));
    world->AddBody(plane);
    CPhysicsShape* box = factory.CreateShape(0, 0, 2 * kHalf, 2 * kHalf, 2 * kHalf);

    std::vector<FallingObject*> objects;
    std::vector<int32_t> ids;
    for (int k = 0; k < kBodies; ++k) {
        // A 10 x 10 square of bodies 180 apart, from 100 to 1090 above the
        // plane; the odd rows drift slowly toward +x as they fall.
        const Vec3 start(-900.0f + 180.0f * (k % 10), -900.0f + 180.0f * (k / 10),
                         kPlaneZ + kHalf + 100.0f + 10.0f * k);
        ObjectClassRecords records;
        records.placement = PlacementRecord{};
        records.placement->position = start;
        auto* object = static_cast<FallingObject*>(manager.CreateObject(30000, records));
        ASSERT_NE(object, nullptr);
        CPhysicsGhostBody* body = factory.CreateGhostBody(box);
        body->SetPosition(start);
        body->SetCollisionFilter(2, 1);
        world->AddBody(body);
        object->walker.world = world;
        object->walker.body = body;
        object->walker.velocity = (k / 10) % 2 == 1 ? btVector3(20, 0, 0) : btVector3(0, 0, 0);
        object->controller =
            std::make_unique<CCharacterController>(&object->walker, body->GetGhostObject());
        objects.push_back(object);
        ids.push_back(object->id);
    }

    // The framework clock drives the frames: each advances it by one frame
    // time, and the manager's frame gets the time that passed.
    vertix::CTimer::setTime(0);
    uint64_t last = vertix::CTimer::getTime();
    std::vector<int> landedFrame(kBodies, -1);
    for (int frame = 1; frame <= kFrames; ++frame) {
        vertix::CTimer::setTime(last + kFrameMs);
        const uint64_t now = vertix::CTimer::getTime();
        const uint32_t elapsed = static_cast<uint32_t>(now - last);
        last = now;
        world->Step(elapsed);
        manager.BeginFrame();
        manager.UpdateObjects(static_cast<int32_t>(elapsed));
        manager.EndFrame();
        for (int k = 0; k < kBodies; ++k) {
            if (landedFrame[k] < 0 && !objects[k]->walker.report.falling &&
                objects[k]->position.z < kPlaneZ + kHalf + 1.0f) {
                landedFrame[k] = frame;
            }
        }
    }

    int crossed = 0;
    for (int k = 0; k < kBodies; ++k) {
        ASSERT_EQ(manager.GetObject(ids[k]), objects[k]) << k;
        FallingObject* object = objects[k];
        EXPECT_NEAR(object->position.z, kPlaneZ + kHalf, 1.0f) << k;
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
        const int32_t startCell = manager.Grid().CellIndexOf(
            Vec3(-900.0f + 180.0f * (k % 10), -900.0f + 180.0f * (k / 10), 0.0f));
        crossed += cell != startCell ? 1 : 0;
    }
    // The drifting rows carried some bodies into the next cell.
    EXPECT_GT(crossed, 0);
    size_t filedTotal = 0;
    for (const CObjectGrid::Cell& cell : manager.Grid().cells) {
        filedTotal += cell.objects.size();
    }
    EXPECT_EQ(filedTotal, size_t(kBodies));
}

}  // namespace
