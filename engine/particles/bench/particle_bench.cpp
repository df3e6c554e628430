// One step of forces and motion over 10 systems of 2000 particles each
// (gravity, wind and a floor deflector): the particle components beside a
// straightforward loop of ours over plain arrays doing the same arithmetic.
// Both must leave every particle at the same position after the same steps
// before either is timed. Counters give nanoseconds per particle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_systems.h"
#include "vertix/particles/particle_billboard_renderer.h"
#include "vertix/particles/particle_force.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

namespace {

constexpr int kSystems = 10;
constexpr int kParticles = 2000;
// Thirty steps make a second of motion. The components and the plain loop both step by this value,
// since a difference would pull their positions apart.
constexpr float kDt = 1.0f / 30.0f;

// Elements 8 to 10 of each frame give the direction the plain loop uses for that force: +y for
// gravity, +x for wind and +y for the floor's normal.
const float kGravityFrame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
const float kWindFrame[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
const float kFloorFrame[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
// The plain loop carries these settings as literals, so the two must change together. Gravity
// -0.01 and wind 0.0005 appear there times 1000, as -10 and 0.5. The floor's 0.5 is the bounce,
// its 0.3 leaves the factor 0.7, and its 40 by 40 size becomes half extents of 20.
const SGravityForceData kGravity{kGravityFrame, -0.01f, 0.0f, 0};
const SWindForceData kWind{kWindFrame, 0.0005f, 0.0f, 0.0f, 0.0f, 0};
const SDeflectorForceData kFloor{kFloorFrame, 0.5f, 0.0f, 0.0f, 0.3f, 0.0f, 40.0f, 40.0f};

struct SStart {
    std::vector<float> position, velocity;
};

// Seeding by system index gives each system its own particles, yet the same ones on every call,
// which lets the two sides be compared index by index. Braced lists evaluate left to right, so the
// draws keep a fixed order. Heights fall in 0 to 2, which starts no particle below the floor.
SStart start(int system) {
    std::mt19937 rng(100 + system);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    SStart s;
    for (int i = 0; i < kParticles; ++i) {
        s.position.insert(s.position.end(), {u(rng), 1.0f + u(rng), u(rng)});
        s.velocity.insert(s.velocity.end(), {u(rng), 4.0f * u(rng), u(rng)});
    }
    return s;
}

// Ten systems with their forces and 2000 live particles each.
struct SSystems {
    std::vector<CParticleSystem*> systems;
    SSystems() {
        for (int k = 0; k < kSystems; ++k) {
            const SStart init = start(k);
            systems.push_back(bench::makeBenchSystem(kDt, kParticles, init.position, init.velocity,
                                                     [](CParticleSystem& s) {
                                                         // The forces are added in the order the plain loop
                                                         // applies them. The floor has to come last, because
                                                         // it tests the velocity gravity has changed and the
                                                         // position wind has moved.
                                                         s.add(new CGravityForce(&kGravity));
                                                         s.add(new CWindForce(&kWind));
                                                         s.add(new CDeflectorForce(&kFloor));
                                                     }));
        }
    }
    ~SSystems() { bench::releaseBenchSystems(systems); }
    void step() { bench::stepBenchSystems(systems); }
};

// The same arithmetic over plain arrays, written out.
struct SLoop {
    std::vector<SStart> systems;
    SLoop() {
        for (int k = 0; k < kSystems; ++k)
            systems.push_back(start(k));
    }
    void step() {
        for (SStart& s : systems) {
            float* p = s.position.data();
            float* v = s.velocity.data();
            for (int i = 0; i < kParticles; ++i, p += 3, v += 3) {
                // gravity along +y of strength -10000 (planar)
                v[1] += -10.0f * kDt;
                // wind along +x, moving positions
                p[0] += 0.5f * kDt;
                // floor deflector at y = 0
                const float ne = v[1];
                // A particle with no vertical speed can't reach the plane, and the division below
                // would be by zero.
                if (ne != 0.0f) {
                    // Fraction of this step at which the path meets y = 0. From height 0.1 at
                    // speed -6 a full step covers -0.2, so t is 0.5. Values above 1 are hits in a
                    // later step, and values of 0 or less lie behind the particle. A particle
                    // rising from below also gives a positive t and is turned back.
                    const float t = (0.0f - p[1]) / (kDt * ne);
                    if (t > 0.0f && t <= 1.0f) {
                        const float hx = p[0] + kDt * v[0] * t, hy = p[1] + kDt * v[1] * t,
                                    hz = p[2] + kDt * v[2] * t;
                        const float a = hz / 20.0f, b = hx / 20.0f;
                        // The floor is finite: a hit at x = 20 gives b = 1 and still counts, while
                        // one at x = 21 passes through.
                        if (a >= -1.0f && a <= 1.0f && b >= -1.0f && b <= 1.0f) {
                            const float q = -0.5f * ne;
                            const float gl = std::sqrt(v[0] * v[0] + v[2] * v[2]);
                            float f = 0.7f;
                            // Sliding loss depends on the rebound speed q against the speed along
                            // the floor, gl. From 0.07 upwards the full 0.7 applies. Below 0.035
                            // the loss is spread over time, so half a step left gives 0.7 to the
                            // power 1/60, about 0.994. With gl at 0 the blend is never reached, so
                            // q / gl can't divide by zero.
                            if (q < 0.07f * gl) {
                                const float pw = std::pow(0.7f, kDt * (1.0f - t));
                                if (q < 0.035f * gl) {
                                    f = pw;
                                } else {
                                    // Blends the two cases so that the factor has no jump: c runs
                                    // from 0 at ratio 0.035 to 1 at 0.07. A ratio of 0.0525 gives
                                    // c = 0.5 and a factor of about 0.85.
                                    const float c = (q / gl) / 0.035f - 1.0f;
                                    f = 0.7f * c + (1.0f - c) * pw;
                                }
                            }
                            p[0] = hx;
                            // The small lift keeps the particle off the plane. At exactly y = 0, t
                            // would be 0 and a falling particle would miss the floor.
                            p[1] = hy + 0.001f;
                            p[2] = hz;
                            v[0] *= f;
                            v[1] = q;
                            v[2] *= f;
                        }
                    }
                }
                // Integration uses the velocity after all three forces, and a particle that
                // bounced moves a whole step from the hit point, not just the part of the step
                // that was left.
                for (int c = 0; c < 3; ++c)
                    p[c] += kDt * v[c];
            }
        }
    }
};

// Runs both sides for 60 steps, two seconds of motion, on instances of its own, so the timed ones
// still begin at the start positions. Particles are matched by index, which needs a step to leave
// their order alone.
bool samePositions() {
    SSystems systems;
    SLoop loop;
    for (int i = 0; i < 60; ++i) {
        systems.step();
        loop.step();
    }
    for (int k = 0; k < kSystems; ++k) {
        for (int i = 0; i < kParticles; ++i) {
            for (int a = 0; a < 3; ++a) {
                const float x = systems.systems[k]->particles[i]->position[a];
                const float y = loop.systems[k].position[3 * i + a];
                // The tolerance is absolute near zero and relative further out: 1e-4 at 0 and 1e-3
                // at 9.
                if (std::fabs(x - y) > 1e-4f * (1.0f + std::fabs(y))) {
                    return false;
                }
            }
        }
    }
    return true;
}

void BM_ParticleComponentsStep(benchmark::State& state) {
    if (!samePositions()) {
        state.SkipWithError("the components and the plain loop move particles differently");
        return;
    }
    SSystems systems;
    // Particles aren't reset between iterations, so each step carries on from the last.
    for (auto _ : state) {
        systems.step();
        benchmark::ClobberMemory();
    }
    // The count is in billions of particles; the rate divides it by the measured time and the
    // inversion turns that into nanoseconds each. For example, 1000 iterations in 0.1 s give 0.02
    // / 0.1 = 0.2, inverted to 5 ns.
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleComponentsStep);

void BM_ParticlePeerPlainLoopStep(benchmark::State& state) {
    if (!samePositions()) {
        state.SkipWithError("the components and the plain loop move particles differently");
        return;
    }
    SLoop loop;
    for (auto _ : state) {
        loop.step();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticlePeerPlainLoopStep);

// Sorting far to near and filling camera-facing quads (position, colour, one
// texture unit) for the same 10 x 2000 particles: the rendering component and
// the billboard renderer beside a plain loop over arrays writing the same
// vertices. The view looks down -z from (0, 0, 10).
constexpr size_t kQuadVertices = 4 * kParticles;
// With no rotation, the camera's right and up are +x and +y, which is why the plain loop can
// offset corners in x and y directly. Its depth offset of 10 must follow the -10 here.
const float kView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};

struct SVertices : bench::SBenchVertices {
    SVertices() : SBenchVertices(kQuadVertices) {}
};

struct SFillSystems {
    SSystems systems;
    std::vector<std::unique_ptr<CParticleBillboardRenderer>> renderers;
    std::vector<SVertices> out = std::vector<SVertices>(kSystems);
    SFillSystems() {
        for (CParticleSystem* s : systems.systems) {
            s->viewMatrix = kView;
            s->vertexFormat = 0x10003;
            for (SParticle* p : s->particles) {
                // The plain loop's half size of 0.05 must stay half of this.
                p->size[0] = p->size[1] = p->size[2] = 0.1f;
            }
            renderers.push_back(
                std::make_unique<CParticleBillboardRenderer>(false, SParticleOutlineFile{}));
        }
    }
    // Particles are only sorted and drawn here, never moved. Preparing comes first because the
    // quads are written in the order it leaves.
    void step() {
        for (int k = 0; k < kSystems; ++k) {
            CParticleSystem& s = *systems.systems[k];
            s.prepare(s.particles.data(), s.particles.data() + s.particles.size());
            renderers[k]->fill(s, out[k].target(), 0);
        }
    }
};

// The index order is kept between steps while positions stay fixed, so every sort after the first
// gets input that is already in order.
struct SFillLoop {
    std::vector<SStart> systems;
    std::vector<std::vector<float>> keys;
    std::vector<std::vector<int>> order;
    std::vector<SVertices> out = std::vector<SVertices>(kSystems);
    SFillLoop() {
        for (int k = 0; k < kSystems; ++k) {
            systems.push_back(start(k));
            keys.emplace_back(kParticles);
            order.emplace_back(kParticles);
            for (int i = 0; i < kParticles; ++i)
                order[k][i] = i;
        }
    }
    void step() {
        for (int k = 0; k < kSystems; ++k) {
            const float* p = systems[k].position.data();
            std::vector<float>& key = keys[k];
            for (int i = 0; i < kParticles; ++i) {
                const float dx = p[3 * i], dy = p[3 * i + 1], dz = p[3 * i + 2] - 10.0f;
                // Squared distance sorts the same as distance, which saves a square root.
                key[i] = dx * dx + dy * dy + dz * dz;
            }
            std::vector<int>& o = order[k];
            std::sort(o.begin(), o.end(), [&](int a, int b) { return key[a] > key[b]; });
            SVertices& v = out[k];
            for (int n = 0; n < kParticles; ++n) {
                const float* c = p + 3 * o[n];
                const float h = 0.05f;  // half of size 0.1
                // Corners run top left, bottom left, bottom right, top right, with v growing
                // downwards. The renderer has to use the same order, as vertices are compared one
                // by one.
                const float corners[4][2] = {{-h, h}, {-h, -h}, {h, -h}, {h, h}};
                const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                for (int q = 0; q < 4; ++q) {
                    // Quad n starts at vertex 4n, in sorted order: n = 1, q = 2 is vertex 6, with
                    // its position at floats 18 to 20 and its texture coordinates at 12 and 13.
                    float* pos = &v.position[(4 * n + q) * 3];
                    pos[0] = c[0] + corners[q][0];
                    pos[1] = c[1] + corners[q][1];
                    pos[2] = c[2];
                    v.uv[(4 * n + q) * 2] = uvs[q][0];
                    v.uv[(4 * n + q) * 2 + 1] = uvs[q][1];
                    v.color[4 * n + q] = 0xffffffffu;
                }
            }
        }
    }
};

// One step is enough, as nothing moves. Texture coordinates and colours must match exactly,
// positions within rounding; a different sort order shows up as a position mismatch.
bool sameVertices() {
    SFillSystems systems;
    SFillLoop loop;
    systems.step();
    loop.step();
    for (int k = 0; k < kSystems; ++k) {
        if (systems.out[k].uv != loop.out[k].uv || systems.out[k].color != loop.out[k].color) {
            return false;
        }
        for (size_t i = 0; i < kQuadVertices * 3; ++i) {
            const float x = systems.out[k].position[i], y = loop.out[k].position[i];
            if (std::fabs(x - y) > 1e-5f * (1.0f + std::fabs(y))) {
                return false;
            }
        }
    }
    return true;
}

void BM_ParticleSortAndBillboardFill(benchmark::State& state) {
    if (!sameVertices()) {
        state.SkipWithError("the renderer and the plain loop write different vertices");
        return;
    }
    SFillSystems systems;
    for (auto _ : state) {
        systems.step();
        benchmark::ClobberMemory();
    }
    // The sort's cost grows faster than the particle count, so this figure belongs to systems of
    // 2000 and doesn't carry over to other sizes.
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleSortAndBillboardFill);

void BM_ParticlePeerPlainLoopSortAndFill(benchmark::State& state) {
    if (!sameVertices()) {
        state.SkipWithError("the renderer and the plain loop write different vertices");
        return;
    }
    SFillLoop loop;
    for (auto _ : state) {
        loop.step();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticlePeerPlainLoopSortAndFill);

}  // namespace

BENCHMARK_MAIN();
