// Closest-hit rays through the physics world beside Embree, the ray tracer a
// user would pick for this, on the same 100k-triangle terrain: the world's
// RayTest (filter test, material and hit record included) against Embree's
// rtcIntersect1 on a scene of the same vertices and indices. Before timing,
// every ray must hit on both sides or miss on both, at the same distance.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"

namespace {

using vertix::core::vector3df;

constexpr int kCells = 224;  // 2 x 224 x 224 = 100,352 triangles
constexpr float kSpan = 2000.0f;
constexpr int kRays = 10000;

// The two waves add up to at most 25 either way, so the surface stays well inside the rays' span
// from z = 100 down to z = -100. A taller terrain would need longer rays.
float Height(float x, float y) {
    return 20.0f * std::sin(x * 0.013f) * std::cos(y * 0.017f) +
           5.0f * std::sin(x * 0.11f + y * 0.07f);
}

struct Ray {
    vector3df from;
    vector3df to;
};

struct Terrain {
    CollisionMeshRecord record;
    std::vector<Ray> rays;
    CPhysicsFactory factory;
    CPhysicsWorld* world = nullptr;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    bool agree = false;

    Terrain() {
        record.name = "terrain";
        for (int y = 0; y <= kCells; ++y) {
            for (int x = 0; x <= kCells; ++x) {
                const float px = kSpan * float(x) / kCells;
                const float py = kSpan * float(y) / kCells;
                record.vertices.insert(record.vertices.end(), {px, py, Height(px, py)});
            }
        }
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < kCells; ++x) {
                // Vertices lie row by row, kCells + 1 to a row. Cell x = 1, y = 2 has a = 451 and
                // gives the triangles 451, 452, 677 and 451, 677, 676, which share the diagonal
                // from 451 to 677.
                const int32_t a = y * (kCells + 1) + x;
                record.indices.insert(record.indices.end(), {a, a + 1, a + kCells + 2, a,
                                                             a + kCells + 2, a + kCells + 1});
                record.triangleMaterials.insert(record.triangleMaterials.end(), {0, 1});
            }
        }
        record.triangleCount = 2 * kCells * kCells;
        record.materialIds = {3, 4};

        world = factory.GetWorld();
        CPhysicsShape* shape = factory.CreateShape(record, vector3df(1, 1, 1));
        CPhysicsRigidBody* body = factory.CreateRigidBody(shape);
        body->SetMotionType(CPhysicsRigidBody::kStatic);
        world->AddBody(body);

        device = rtcNewDevice(nullptr);
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        const size_t vertexCount = record.vertices.size() / 3;
        // Embree allocates and owns this buffer and the index buffer, and both are filled before
        // rtcCommitGeometry. The stride of 12 bytes is three packed floats, the layout of
        // record.vertices, so a flat copy is enough.
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, vertexCount));
        std::copy(record.vertices.begin(), record.vertices.end(), vertices);
        auto* indices = static_cast<uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12,
                                    size_t(record.triangleCount)));
        std::copy(record.indices.begin(), record.indices.end(), indices);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene took its own reference when the geometry was attached, so the local one can be
        // dropped. The scene must be committed before the first ray is cast.
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);

        // Ground probes as the game casts them: from above, down and a little
        // sideways; every tenth ray starts off the terrain and misses.
        uint32_t seed = 12345;
        auto next = [&seed] {
            // Unsigned arithmetic wraps, so the sequence is the same in each run. The shift keeps
            // 24 bits, which a float holds exactly, and the result lies in [0, 1).
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        for (int i = 0; i < kRays; ++i) {
            // A ray meant to miss starts at x >= 2100 and drifts by at most 20, so it can't come
            // back to the terrain's edge at 2000.
            const float x = (i % 10 == 9 ? kSpan + 100.0f : 0.0f) + next() * kSpan;
            const float y = next() * kSpan;
            rays.push_back({{x, y, 100.0f}, {x + next() * 40 - 20, y + next() * 40 - 20, -100.0f}});
        }
        agree = Check();
    }

    ~Terrain() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }

    // The direction is left unnormalised, so the ray parameter runs from 0 at r.from to 1 at r.to
    // and tfar = 1 ends the ray with the segment. A vertical ray of length 200 that hits at z = 20
    // ends with tfar = 0.4, a distance of 80. On a miss distance is left untouched.
    bool Embree(const Ray& r, float& distance) const {
        RTCRayHit hit;
        const vector3df d = r.to - r.from;
        hit.ray.org_x = r.from.x;
        hit.ray.org_y = r.from.y;
        hit.ray.org_z = r.from.z;
        hit.ray.dir_x = d.x;
        hit.ray.dir_y = d.y;
        hit.ray.dir_z = d.z;
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = 1.0f;
        hit.ray.time = 0.0f;
        hit.ray.mask = 0xFFFFFFFFu;
        hit.ray.id = 0;
        hit.ray.flags = 0;
        // Embree writes geomID on a hit and leaves it alone on a miss, so it has to be preset for
        // the test below to work.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect1(scene, &context, &hit);
        if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
            return false;
        }
        distance = hit.ray.tfar * d.getLength();
        return true;
    }

    bool Check() {
        int hits = 0;
        for (const Ray& r : rays) {
            PhysicsRayHit ours;
            float theirs = 0.0f;
            const bool a = world->RayTest(r.from, r.to, 1, 0xFFFF, ours, nullptr);
            const bool b = Embree(r, theirs);
            if (a != b || (a && std::fabs(ours.distance - theirs) > 0.01f)) {
                std::fprintf(stderr, "rays disagree: (%g %g) ours %d %g, Embree %d %g\n", r.from.x,
                             r.from.y, a, a ? ours.distance : 0.0f, b, theirs);
                return false;
            }
            hits += a ? 1 : 0;
        }
        // Two sides that both miss everything would agree as well, so more than half the rays must
        // hit; 9,000 of them start above the terrain.
        return hits > kRays / 2;
    }
};

Terrain& Shared() {
    // Built on the first call and kept, so both benchmarks and their repeated runs share one
    // terrain. They call this before their timing loops, which keeps the build out of the
    // measurement.
    static Terrain terrain;
    return terrain;
}

void BM_PhysicsWorldRayTest100k(benchmark::State& state) {
    Terrain& t = Shared();
    if (!t.agree) {
        state.SkipWithError("the world and Embree disagree");
        return;
    }
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& r : t.rays) {
            PhysicsRayHit hit;
            hits += t.world->RayTest(r.from, r.to, 1, 0xFFFF, hit, nullptr) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    // One iteration casts all 10,000 rays, so an iteration of 5 ms would show as 2 million items
    // per second.
    state.SetItemsProcessed(state.iterations() * int64_t(t.rays.size()));
}
BENCHMARK(BM_PhysicsWorldRayTest100k)->Unit(benchmark::kMillisecond);

void BM_EmbreeRayTest100k(benchmark::State& state) {
    Terrain& t = Shared();
    if (!t.agree) {
        state.SkipWithError("the world and Embree disagree");
        return;
    }
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& r : t.rays) {
            float distance;
            hits += t.Embree(r, distance) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(t.rays.size()));
}
BENCHMARK(BM_EmbreeRayTest100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
