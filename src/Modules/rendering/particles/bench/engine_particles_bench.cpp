// The engine's particle systems on the effect node's frame work: 100 systems
// of 500 live particles each under one force, one step (speed scale, forces,
// integration) and one build of camera-facing quads (bounds, then position,
// colour and one texture unit), beside a plain loop over arrays doing the
// same arithmetic. Both sides run the same frames from the same particles
// and must agree on every vertex and on the bounds before either is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_systems.h"
#include "vertix/particles/particle_billboard_renderer.h"
#include "vertix/particles/particle_force.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace {

using namespace vertix::particles;

// One benchmark iteration covers 100 * 500 = 50,000 particles and, in the build, 200,000 vertices.
constexpr int kEngineSystems = 100;
constexpr int kEngineLive = 500;
constexpr float kEngineStep = 1.0f / 60.0f;
constexpr size_t kQuadVertices = 4 * kEngineLive;
// Half an edge. The engine's particles get the full edge of 0.1, while the plain loop adds and
// subtracts this value.
constexpr float kHalfSize = 0.05f;

// Gravity along the frame's second axis, which is +y: -10 a second squared.
const float kFallFrame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
// The plain loop writes the same pull as -10.0f in its update; the two have to be changed together
// or the check before timing fails.
const SGravityForceData kFall{kFallFrame, -0.01f, 0.0f, 0};
// The camera at (0, 0, 10) looking down -z.
const float kEngineView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};

struct SStartState {
    std::vector<float> position, velocity;
};

// The seed depends only on the system's index, so the engine side and the plain side get identical
// particles without sharing any data.
SStartState startOf(int system) {
    std::mt19937 rng(300 + system);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    SStartState s;
    for (int i = 0; i < kEngineLive; ++i) {
        // A braced list is evaluated from left to right, so the draws always fall to x, y and z in
        // that order. As plain function arguments their order would be unspecified.
        s.position.insert(s.position.end(), {u(rng), u(rng), u(rng)});
        s.velocity.insert(s.velocity.end(), {u(rng), 2.0f * u(rng), u(rng)});
    }
    return s;
}

// The vertex arrays of one system, sized once for its 2000 vertices, and its box: the three
// minima, then the three maxima.
struct SQuads : bench::SBenchVertices {
    SQuads() : SBenchVertices(kQuadVertices) {}
    float bounds[6] = {};
};

struct SEngineSystems {
    std::vector<CParticleSystem*> systems;
    std::vector<std::unique_ptr<CParticleBillboardRenderer>> renderers;
    std::vector<SQuads> out = std::vector<SQuads>(kEngineSystems);
    SEngineSystems() {
        for (int k = 0; k < kEngineSystems; ++k) {
            const SStartState init = startOf(k);
            CParticleSystem* s = bench::makeBenchSystem(kEngineStep, kEngineLive, init.position,
                                                        init.velocity, [](CParticleSystem& s) {
                                                            // Vertices are compared index by index, so the
                                                            // engine has to write its quads in the order the
                                                            // plain loop does, from the first particle to the
                                                            // last.
                                                            s.sortMode = 0;
                                                            s.viewMatrix = kEngineView;
                                                            s.vertexFormat = 0x10003;
                                                            s.add(new CGravityForce(&kFall));
                                                        });
            for (int i = 0; i < kEngineLive; ++i) {
                for (int a = 0; a < 3; ++a) {
                    s->particles[i]->size[a] = 2.0f * kHalfSize;
                }
            }
            systems.push_back(s);
            renderers.push_back(
                std::make_unique<CParticleBillboardRenderer>(false, SParticleOutlineFile{}));
        }
    }
    // `systems` holds raw pointers, so they have to be released here by hand; the renderers go
    // with their unique_ptrs.
    ~SEngineSystems() { bench::releaseBenchSystems(systems); }
    void update() { bench::stepBenchSystems(systems); }
    void build() {
        for (int k = 0; k < kEngineSystems; ++k) {
            CParticleSystem& s = *systems[k];
            // Runs before the fill and covers the whole particle range. The box is read from the
            // system afterwards, so a build has the same output as the plain side: vertices and
            // bounds.
            s.prepare(s.particles.data(), s.particles.data() + s.particles.size());
            renderers[k]->fill(s, out[k].target(), 0);
            std::copy(s.bounds, s.bounds + 6, out[k].bounds);
        }
    }
};

struct SEnginePlain {
    std::vector<SStartState> systems;
    std::vector<SQuads> out = std::vector<SQuads>(kEngineSystems);
    SEnginePlain() {
        for (int k = 0; k < kEngineSystems; ++k) {
            systems.push_back(startOf(k));
        }
    }
    void update() {
        for (SStartState& s : systems) {
            float* p = s.position.data();
            float* v = s.velocity.data();
            for (int i = 0; i < kEngineLive; ++i, p += 3, v += 3) {
                // The velocity changes first and the position then moves by the new one. The other
                // order would leave y off by 30 * 10 / 3600, about 0.083, after the check's 30
                // steps, far outside its tolerance.
                v[1] += -10.0f * kEngineStep;
                for (int c = 0; c < 3; ++c) {
                    p[c] += kEngineStep * v[c];
                }
            }
        }
    }
    void build() {
        // Upper left, lower left, lower right, upper right. The camera looks straight down -z, so
        // the quads lie in the x-y plane and need no camera axes; z stays the particle's own.
        const float corners[4][2] = {{-kHalfSize, kHalfSize},
                                     {-kHalfSize, -kHalfSize},
                                     {kHalfSize, -kHalfSize},
                                     {kHalfSize, kHalfSize}};
        const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int k = 0; k < kEngineSystems; ++k) {
            const float* p = systems[k].position.data();
            SQuads& q = out[k];
            // Starting from the infinities lets the first particle set all six values. The box
            // grows by the half size on z too, although the quads are flat there.
            float box[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
            for (int n = 0; n < kEngineLive; ++n, p += 3) {
                for (int a = 0; a < 3; ++a) {
                    box[a] = std::min(box[a], p[a] - kHalfSize);
                    box[3 + a] = std::max(box[3 + a], p[a] + kHalfSize);
                }
                for (int c = 0; c < 4; ++c) {
                    // Three floats per vertex: corner 1 of particle 2 is vertex 9 and starts at
                    // float 27.
                    float* pos = &q.position[(4 * n + c) * 3];
                    pos[0] = p[0] + corners[c][0];
                    pos[1] = p[1] + corners[c][1];
                    pos[2] = p[2];
                    q.uv[(4 * n + c) * 2] = uvs[c][0];
                    q.uv[(4 * n + c) * 2 + 1] = uvs[c][1];
                    q.color[4 * n + c] = 0xffffffffu;
                }
            }
            std::copy(box, box + 6, q.bounds);
        }
    }
};

// The slack is absolute near zero and grows with the value: 0.0001 at 0, 0.001 at 9. A NaN on
// either side compares false and so counts as a difference.
bool close(float x, float y) {
    return std::fabs(x - y) <= 1e-4f * (1.0f + std::fabs(y));
}

// A few frames on both sides, then every vertex and box compared.
const char* engineDisagreement() {
    SEngineSystems engine;
    SEnginePlain plain;
    // Thirty steps, half a second, let an error in the update grow until it shows.
    for (int frame = 0; frame < 30; ++frame) {
        engine.update();
        plain.update();
    }
    engine.build();
    plain.build();
    for (int k = 0; k < kEngineSystems; ++k) {
        const SQuads& a = engine.out[k];
        const SQuads& b = plain.out[k];
        // Coordinates and colours aren't computed from the motion, so they must match exactly;
        // positions and bounds get a tolerance for rounding.
        if (a.uv != b.uv || a.color != b.color) {
            return "the engine's quads and the plain loop's differ in coordinates or colours";
        }
        for (size_t i = 0; i < a.position.size(); ++i) {
            if (!close(a.position[i], b.position[i])) {
                return "the engine's quads and the plain loop's differ in positions";
            }
        }
        for (int i = 0; i < 6; ++i) {
            if (!close(a.bounds[i], b.bounds[i])) {
                return "the engine's bounds and the plain loop's differ";
            }
        }
    }
    return nullptr;
}

bool checkedEngine(benchmark::State& state) {
    // A static local, so the comparison runs once, in the first benchmark that asks, and a failure
    // skips the later ones as well. It works on systems of its own and leaves the timed ones
    // unstepped.
    static const char* failure = engineDisagreement();
    if (failure != nullptr) {
        state.SkipWithError(failure);
        return false;
    }
    return true;
}

void perParticle(benchmark::State& state) {
    const double particles = double(kEngineSystems) * kEngineLive;
    state.SetItemsProcessed(static_cast<int64_t>(double(state.iterations()) * particles));
    // The rate counts the particles of each iteration per second, and kInvert turns it into
    // seconds per particle: an iteration of 0.5 ms would give 0.5 ms / 50,000 = 10 ns.
    state.counters["per_particle"] = benchmark::Counter(
        particles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParticleUpdate_EngineSystems(benchmark::State& state) {
    if (!checkedEngine(state)) {
        return;
    }
    // Built outside the loop, so setting up the systems isn't timed. Iterations aren't reset: each
    // one steps on from where the last ended.
    SEngineSystems engine;
    for (auto _ : state) {
        engine.update();
        // Makes the compiler treat the results as read, so it can't drop the stores of the work
        // being timed.
        benchmark::ClobberMemory();
    }
    perParticle(state);
}
BENCHMARK(BM_ParticleUpdate_EngineSystems);

void BM_ParticleUpdate_EnginePlainLoop(benchmark::State& state) {
    if (!checkedEngine(state)) {
        return;
    }
    SEnginePlain plain;
    for (auto _ : state) {
        plain.update();
        benchmark::ClobberMemory();
    }
    perParticle(state);
}
BENCHMARK(BM_ParticleUpdate_EnginePlainLoop);

void BM_ParticleVertices_EngineSystems(benchmark::State& state) {
    if (!checkedEngine(state)) {
        return;
    }
    SEngineSystems engine;
    for (auto _ : state) {
        // No update runs here, so each iteration builds the quads of the unmoved start particles.
        engine.build();
        benchmark::ClobberMemory();
    }
    perParticle(state);
}
BENCHMARK(BM_ParticleVertices_EngineSystems);

void BM_ParticleVertices_EnginePlainLoop(benchmark::State& state) {
    if (!checkedEngine(state)) {
        return;
    }
    SEnginePlain plain;
    for (auto _ : state) {
        plain.build();
        benchmark::ClobberMemory();
    }
    perParticle(state);
}
BENCHMARK(BM_ParticleVertices_EnginePlainLoop);

}  // namespace
