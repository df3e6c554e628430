// A thousand damage volumes' edge tests against the hero's box: our slab
// test of each volume's 28 corner pairs beside Bullet's btRayAabb, which a
// user of Bullet would call to ask whether a segment meets a box. Every
// one of the 28,000 answers is checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "trigger_volumes.h"

namespace {

// The corner pairs a damage volume tests, in its own order.
constexpr int kPairs[28][2] = {{0, 1}, {2, 3}, {4, 5}, {7, 6}, {1, 3}, {0, 2}, {2, 4},
                               {3, 5}, {6, 4}, {5, 7}, {1, 7}, {0, 6}, {1, 4}, {0, 5},
                               {3, 6}, {7, 2}, {3, 0}, {3, 4}, {7, 0}, {4, 7}, {0, 4},
                               {3, 7}, {1, 6}, {1, 2}, {6, 5}, {5, 2}, {6, 2}, {1, 5}};
constexpr int kVolumes = 1000;

struct Scene {
    std::vector<Vec3> corners;  // eight a volume
    vertix::core::aabbox3df hero;
};

// Volumes of 100 to 600 units a side, turned about the vertical, around a
// hero box of ±30, ±30, 0..170 at the origin: about a third meet it.
const Scene& TheScene() {
    static const Scene scene = [] {
        Scene s;
        s.hero = vertix::core::aabbox3df(Vec3(-30.0f, -30.0f, 0.0f), Vec3(30.0f, 30.0f, 170.0f));
        std::mt19937 random(97);
        std::uniform_real_distribution<float> place(-900.0f, 900.0f);
        std::uniform_real_distribution<float> half(50.0f, 300.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int v = 0; v < kVolumes; ++v) {
            const Vec3 centre(place(random), place(random), place(random) * 0.2f);
            const Vec3 h(half(random), half(random), half(random));
            const float a = turn(random);
            const float c = std::cos(a);
            const float sn = std::sin(a);
            for (int i = 0; i < 8; ++i) {
                const float x = (i & 1) != 0 ? h.x : -h.x;
                const float y = (i & 2) != 0 ? h.y : -h.y;
                const float z = (i & 4) != 0 ? h.z : -h.z;
                s.corners.emplace_back(centre.x + c * x - sn * y, centre.y + sn * x + c * y,
                                       centre.z + z);
            }
        }
        return s;
    }();
    return scene;
}

bool Ours(const Scene& s, int volume, int pair) {
    const Vec3* c = &s.corners[static_cast<size_t>(volume) * 8];
    return SegmentMeetsBox(c[kPairs[pair][0]], c[kPairs[pair][1]], s.hero);
}

bool Bullet(const Scene& s, int volume, int pair) {
    const Vec3* c = &s.corners[static_cast<size_t>(volume) * 8];
    const Vec3& a = c[kPairs[pair][0]];
    const Vec3& b = c[kPairs[pair][1]];
    btScalar param = 1.0f;
    btVector3 normal;
    return btRayAabb(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z),
                     btVector3(s.hero.minEdge.x, s.hero.minEdge.y, s.hero.minEdge.z),
                     btVector3(s.hero.maxEdge.x, s.hero.maxEdge.y, s.hero.maxEdge.z), param,
                     normal);
}

void CheckEqual() {
    const Scene& s = TheScene();
    int differ = 0;
    int hits = 0;
    for (int v = 0; v < kVolumes; ++v) {
        for (int p = 0; p < 28; ++p) {
            const bool ours = Ours(s, v, p);
            differ += ours != Bullet(s, v, p) ? 1 : 0;
            hits += ours ? 1 : 0;
        }
    }
    if (differ != 0 || hits == 0) {
        std::fprintf(stderr, "the segment tests differ on %d of 28000 edges (%d hits)\n", differ,
                     hits);
        std::exit(1);
    }
}

// Every edge of every volume, as the volumes would answer in one frame if
// none stopped at its first hit.
template <bool (*Test)(const Scene&, int, int)>
void RunAll(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        int32_t hits = 0;
        for (int v = 0; v < kVolumes; ++v) {
            for (int p = 0; p < 28; ++p) {
                hits += Test(s, v, p) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kVolumes * 28);
}

void BM_DamageVolumeEdges(benchmark::State& state) {
    RunAll<Ours>(state);
}
BENCHMARK(BM_DamageVolumeEdges);

void BM_BulletRayAabbEdges(benchmark::State& state) {
    RunAll<Bullet>(state);
}
BENCHMARK(BM_BulletRayAabbEdges);

}  // namespace

int main(int argc, char** argv) {
    CheckEqual();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
