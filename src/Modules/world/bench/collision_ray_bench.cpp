// Segment tests on the demo's box city: the game objects' collision wrapper
// (closest hit through the world's filter and exclusion) beside Bullet's own
// rayTest with a closest-hit callback (back faces filtered, as the wrapper
// does) on the same dynamics world, over the same 100,000 segments. Both sides must agree on which segments hit and
// where before anything is timed; the agreement is reported as a counter.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/box_city.h"
#include "kqtools/level_members.h"
#include "mem_stream.h"
#include "memory_level_files.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "static_collision.h"
#include "world.h"

namespace {

using vertix::core::vector3df;

constexpr size_t kSegments = 100000;
// The filter the hero's checks use against the city.
constexpr int32_t kGroup = 1;
constexpr int32_t kMask = 0x57;

float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

// The loaded city and the segments: half horizontal at street and roof
// heights, half falling from above the towers, all inside the grid.
struct City {
    CLevelFiles files;
    CSettingsManager settings;
    CGameObjectManager objects;
    IWorldLevelHooks hooks;
    std::unique_ptr<CWorld> world;
    std::vector<vector3df> from;
    std::vector<vector3df> to;
    bool loaded = false;

    City() {
        MemStream::SetFileSystem(&files);
        kqtools::BoxCity city;
        std::string error;
        std::vector<kqtools::ArchiveEntry> members;
        if (!kqtools::LoadBoxCity(KQ_SOURCE_DIR "/content/demo/box_city.txt", city, &error) ||
            !kqtools::BuildStaticCollision(city, members, &error)) {
            return;
        }
        for (kqtools::ArchiveEntry& member : members) {
            files.files[member.name] = std::move(member.data);
        }
        settings.AdoptTable("DeviceProfile", std::make_unique<CParamGroupSet>());
        world = std::make_unique<CWorld>(city.level.c_str(), &hooks);
        while (world->LoadStep(1000) != 0) {
        }
        loaded = world->StaticCollision().GetState() == CStaticCollision::kFinished;
        const float extent = float(city.columns) * city.pitch;
        uint32_t s = 7;
        for (size_t i = 0; i < kSegments; ++i) {
            const float x = Uniform(s, 0.0f, extent);
            const float y = Uniform(s, 0.0f, extent);
            if (i % 2 == 0) {
                const float z = Uniform(s, 50.0f, 3500.0f);
                const float angle = Uniform(s, 0.0f, 6.2831853f);
                const float length = Uniform(s, 100.0f, 3000.0f);
                from.emplace_back(x, y, z);
                to.emplace_back(x + std::cos(angle) * length, y + std::sin(angle) * length, z);
            } else {
                from.emplace_back(x, y, 5000.0f);
                to.emplace_back(x, y, -150.0f);
            }
        }
    }
};

City& TheCity() {
    static City city;
    return city;
}

bool RawRay(btCollisionWorld& bullet, const vector3df& a, const vector3df& b, vector3df& hit) {
    const btVector3 from(a.x, a.y, a.z);
    const btVector3 to(b.x, b.y, b.z);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    callback.m_collisionFilterGroup = kGroup;
    callback.m_collisionFilterMask = kMask;
    // The wrapper ignores triangles seen from behind (rays that start inside
    // a block); the baseline is asked the same question.
    callback.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    bullet.rayTest(from, to, callback);
    if (!callback.hasHit()) {
        return false;
    }
    hit = vector3df(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(),
                    callback.m_hitPointWorld.z());
    return true;
}

// The share of segments on which both sides agree (hit or not, and where).
double Agreement(City& city) {
    btCollisionWorld& bullet = *city.world->GetCollisionWorld()->GetDynamicsWorld();
    size_t same = 0;
    for (size_t i = 0; i < kSegments; ++i) {
        vector3df ours;
        vector3df normal;
        vector3df theirs;
        const bool a = city.world->CollisionQueries().RayTest(city.from[i], city.to[i], kGroup,
                                                              kMask, ours, normal);
        const bool b = RawRay(bullet, city.from[i], city.to[i], theirs);
        if (a == b && (!a || ours.getDistanceFrom(theirs) < 0.5f)) {
            ++same;
        }
    }
    return double(same) / double(kSegments);
}

void BM_CollisionWrapperRays(benchmark::State& state) {
    City& city = TheCity();
    if (!city.loaded) {
        state.SkipWithError("the box city did not load");
        return;
    }
    state.counters["agreement"] = Agreement(city);
    ICollisionWorld& queries = city.world->CollisionQueries();
    size_t hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kSegments; ++i) {
            vector3df hit;
            vector3df normal;
            hits += queries.RayTest(city.from[i], city.to[i], kGroup, kMask, hit, normal) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSegments));
}
BENCHMARK(BM_CollisionWrapperRays)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest(benchmark::State& state) {
    City& city = TheCity();
    if (!city.loaded) {
        state.SkipWithError("the box city did not load");
        return;
    }
    btCollisionWorld& bullet = *city.world->GetCollisionWorld()->GetDynamicsWorld();
    size_t hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kSegments; ++i) {
            vector3df hit;
            hits += RawRay(bullet, city.from[i], city.to[i], hit) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSegments));
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
