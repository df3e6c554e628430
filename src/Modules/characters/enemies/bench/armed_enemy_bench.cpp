// The armed enemy's open-point search at its worst: every one of the 46
// candidates (23 angles, both sides) passes its three path rays and fails
// only on the ground probe, so each search casts all 184 segments. Our
// road (FindOpenPoint through the game's collision queries and the physics
// world's filtered any-hit test) beside the same 184 segments cast with raw
// Bullet rayTest and a closest-hit callback, the way a user of Bullet alone
// would, in the same Bullet world.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_physics_scene.h"
#include "enemy_objects.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

constexpr float kStep = 1000.0f;
constexpr float kHalfWidth = 30.0f;
constexpr float kLift = 40.0f;

// A floor under the enemy only (so no candidate has ground), and a ring of
// pillars beyond the candidates so that the broadphase has work to do.
struct Scene : BenchPhysicsScene {
    Scene() {
        AddBox(Vec3(0.0f, 0.0f, -50.0f), Vec3(400.0f, 400.0f, 100.0f));
        AddPillarRing(1600.0f);
        ObjectServices services;
        services.collision = &queries;
        manager = std::make_unique<CGameObjectManager>(services);
        gunner = dynamic_cast<CGunEnemy*>(manager->CreateObject(CGunEnemy::kHandgunType));
        if (gunner == nullptr) {
            std::fprintf(stderr, "no armed enemy\n");
            std::abort();
        }
        gunner->halfWidth = kHalfWidth;
        gunner->homePosition = Vec3();
    }
    ~Scene() { manager.reset(); }

    std::unique_ptr<CGameObjectManager> manager;
    CGunEnemy* gunner = nullptr;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The 184 segments of one search, in the search's order.
std::vector<std::pair<btVector3, btVector3>> SearchSegments() {
    std::vector<std::pair<btVector3, btVector3>> segments;
    for (int k = 0; k < 180; k += 8) {
        for (int sign : {1, -1}) {
            const float a = static_cast<float>(sign * k) * 3.14159265358979f / 180.0f;
            const btVector3 dir(std::cos(a), std::sin(a), 0);
            const btVector3 from(0, 0, kLift);
            const btVector3 to = from + dir * kStep;
            const btVector3 side = btVector3(-dir.y(), dir.x(), 0) * kHalfWidth;
            segments.emplace_back(from, to);
            segments.emplace_back(from + side, to + side);
            segments.emplace_back(from - side, to - side);
            segments.emplace_back(to, to - btVector3(0, 0, 100));
        }
    }
    return segments;
}

void BM_FindOpenPointThroughTheGame(benchmark::State& state) {
    Scene& scene = TheScene();
    Vec3 point;
    if (scene.gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, kStep)) {
        state.SkipWithError("a candidate was found: the search did not cast every ray");
        return;
    }
    for (auto _ : state) {
        point = Vec3();
        benchmark::DoNotOptimize(
            scene.gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, kStep));
    }
    state.SetItemsProcessed(state.iterations() * 184);
}

void BM_SameRaysThroughRawBullet(benchmark::State& state) {
    Scene& scene = TheScene();
    btDiscreteDynamicsWorld* bullet = scene.world.GetCollisionWorld()->GetDynamicsWorld();
    const auto segments = SearchSegments();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& [from, to] : segments) {
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            callback.m_collisionFilterGroup = CMotionComponent::kDefaultGroup;
            callback.m_collisionFilterMask = CMotionComponent::kDefaultMask;
            bullet->rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    if (hits != 0) {
        state.SkipWithError("a raw ray hit: the scenes differ");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}

BENCHMARK(BM_FindOpenPointThroughTheGame);
BENCHMARK(BM_SameRaysThroughRawBullet);

}  // namespace

BENCHMARK_MAIN();
