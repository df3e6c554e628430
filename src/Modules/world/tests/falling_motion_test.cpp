// A hundred objects with character bodies made by their motion components,
// dropped from different heights onto a static floor and run for 300 frames
// of the framework clock as the game runs them: the manager's frame, the
// world's update and its physics step. Every object lands standing on the
// floor and ends filed in the grid cell of where it landed.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "game_object.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "vertix/timer.h"
#include "world.h"

namespace {

using vertix::core::vector3df;

constexpr int kBodies = 100;
constexpr int kFrames = 300;
constexpr uint32_t kFrameMs = 33;
constexpr float kFloorTop = 10.0f;

CMotionComponentRecord Body(int32_t bodyKind, const vector3df& size) {
    CMotionComponentRecord record;
    record.bodyKind = bodyKind;
    record.shapeKind = CMotionComponent::kBox;
    record.size = {size.x, size.y, size.z};
    record.setsFlag8 = true;
    record.setsFlag16 = true;
    record.collisionGroup = 1;
    record.collisionMask = 0x37;
    return record;
}

TEST(FallingMotion, AHundredBodiesLandOnTheFloorAndStayFiledWhereTheyLand) {
    CSettingsManager settings;
    CWorld world;
    ObjectServices services;
    services.collision = &world.CollisionQueries();
    CGameObjectManager manager(services);
    ASSERT_TRUE(manager.Grid().Configure(-1000.0f, -1000.0f, 1000.0f, 1000.0f, 250));

    std::deque<CMotionComponentRecord> records;
    auto make = [&](const CMotionComponentRecord& record, const vector3df& at) {
        records.push_back(record);
        const CMotionComponentRecord* classRecord = &records.back();
        ObjectClassRecords classRecords;
        classRecords.placement = PlacementRecord{};
        classRecords.placement->position = at;
        classRecords.components = [classRecord](CGameObject& object) {
            auto motion = std::make_unique<CMotionComponent>(&object);
            motion->SetClassRecord(classRecord);
            motion->ApplyRecord(nullptr);
            std::vector<std::unique_ptr<CObjectComponent>> list;
            list.push_back(std::move(motion));
            return list;
        };
        return manager.CreateObject(30000, classRecords);
    };
    ASSERT_NE(make(Body(CMotionComponent::kStatic, vector3df(2000, 2000, 100)),
                   vector3df(0, 0, kFloorTop - 100.0f)),
              nullptr);

    std::vector<CGameObject*> objects;
    std::vector<int32_t> ids;
    for (int k = 0; k < kBodies; ++k) {
        // A 10 x 10 square of bodies 180 apart, from 100 to 1090 above the
        // floor; the odd rows drift slowly toward +x as they fall.
        const vector3df start(-900.0f + 180.0f * float(k % 10), -900.0f + 180.0f * float(k / 10),
                              kFloorTop + 100.0f + 10.0f * float(k));
        CGameObject* object =
            make(Body(CMotionComponent::kCharacter, vector3df(40, 40, 80)), start);
        ASSERT_NE(object, nullptr);
        if ((k / 10) % 2 == 1) {
            object->motion->SetDirection(vector3df(1, 0, 0));
            object->motion->SetSpeed(20.0f);
        }
        objects.push_back(object);
        ids.push_back(object->id);
    }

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
        world.Update(elapsed);
        manager.EndFrame();
        world.StepPhysics();
        world.WaitForPhysics();
        for (int k = 0; k < kBodies; ++k) {
            if (landedFrame[k] < 0 && objects[k]->motion->ground.hit &&
                objects[k]->position.z < kFloorTop + 1.0f) {
                landedFrame[k] = frame;
            }
        }
    }

    int crossed = 0;
    for (int k = 0; k < kBodies; ++k) {
        ASSERT_EQ(manager.GetObject(ids[k]), objects[k]) << k;
        CGameObject* object = objects[k];
        EXPECT_NEAR(object->position.z, kFloorTop, 1.0f) << k;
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
            vector3df(-900.0f + 180.0f * float(k % 10), -900.0f + 180.0f * float(k / 10), 0.0f));
        crossed += cell != startCell ? 1 : 0;
    }
    // The drifting rows carried some bodies into the next cell.
    EXPECT_GT(crossed, 0);
}

}  // namespace
