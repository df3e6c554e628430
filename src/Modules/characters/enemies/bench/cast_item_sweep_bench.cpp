// A boss volley's landing tests in one frame: 200 cast items in flight, each
// with a 100 x 60 x 100 box (five front-face probes), none of them meeting
// anything, so every probe casts its whole segment. Our road (each item's
// SweepBox: one segment per probe through the game's collision queries and
// the physics world) beside what a user of Bullet alone would write: one
// convexSweepTest of the item's box along the same step.
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_physics_scene.h"
#include "bosses/skill_cast_item.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

constexpr int kItems = 200;
constexpr float kStep = 30.0f;  // 1800 units a second in 16 ms frames

// A floor far below the flight and a ring of pillars beside it, so that the
// broadphase has work to do but no probe hits.
struct Scene : BenchPhysicsScene {
    Scene() {
        AddBox(Vec3(0.0f, 0.0f, -550.0f), Vec3(6000.0f, 6000.0f, 100.0f));
        AddPillarRing(2600.0f);
        CSkillCastItemRecord record;
        record.id = 1;
        record.speed = 1800;
        record.checkHits = 1;
        record.box = "100,60,100";
        table.records.push_back(record);
        ObjectServices services;
        services.collision = &queries;
        manager = std::make_unique<CGameObjectManager>(services);
        for (int i = 0; i < kItems; ++i) {
            auto* item =
                dynamic_cast<CSkillCastItem*>(manager->CreateObject(CSkillCastItem::kTypeId));
            if (item == nullptr) {
                std::fprintf(stderr, "no cast item\n");
                std::abort();
            }
            // A 20 x 10 grid of items 150 apart, flying along +x at 100 up.
            const Vec3 at(-1500.0f + 150.0f * static_cast<float>(i % 20),
                          -750.0f + 150.0f * static_cast<float>(i / 20), 100.0f);
            item->SetPosition(at);
            item->targetPoint = at + Vec3(10000.0f, 0.0f, 0.0f);
            item->Launch(1, CHitInfo());
            item->previousPosition = at;
            item->SetPosition(at + Vec3(kStep, 0.0f, 0.0f));
            items.push_back(item);
        }
    }
    ~Scene() { manager.reset(); }

    SkillCastItemTable table;
    std::unique_ptr<CGameObjectManager> manager;
    std::vector<CSkillCastItem*> items;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_BoxProbeSweepsThroughTheGame(benchmark::State& state) {
    Scene& scene = TheScene();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (CSkillCastItem* item : scene.items) {
            Vec3 normal;
            hits += item->SweepBox(&normal).getLength() > 0.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    if (hits != 0 || scene.items.front()->boxPoints.size() != 5) {
        state.SkipWithError("a probe hit or the box has other probes: nothing comparable");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ConvexSweepThroughRawBullet(benchmark::State& state) {
    Scene& scene = TheScene();
    btDiscreteDynamicsWorld* bullet = scene.world.GetCollisionWorld()->GetDynamicsWorld();
    const btBoxShape shape(btVector3(50.0f, 30.0f, 50.0f));
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const CSkillCastItem* item : scene.items) {
            const btVector3 from(item->previousPosition.x, item->previousPosition.y,
                                 item->previousPosition.z);
            const btVector3 to(item->position.x, item->position.y, item->position.z);
            btCollisionWorld::ClosestConvexResultCallback callback(from, to);
            callback.m_collisionFilterGroup = CMotionComponent::kDefaultGroup;
            callback.m_collisionFilterMask = CMotionComponent::kDefaultMask;
            bullet->convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    if (hits != 0) {
        state.SkipWithError("a raw sweep hit: the scenes differ");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_BoxProbeSweepsThroughTheGame);
BENCHMARK(BM_ConvexSweepThroughRawBullet);

}  // namespace

BENCHMARK_MAIN();
