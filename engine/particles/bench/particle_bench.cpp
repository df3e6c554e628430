// One step of forces and motion over 10 systems of 2000 particles each
// (gravity, wind and a floor deflector): the particle components beside a
// straightforward loop of ours over plain arrays doing the same arithmetic.
// Both must leave every particle at the same position after the same steps
// before either is timed. Counters give nanoseconds per particle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "vertix/particles/particle_force.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

namespace {

constexpr int kSystems = 10;
constexpr int kParticles = 2000;
constexpr float kDt = 1.0f / 30.0f;

const float kGravityFrame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
const float kWindFrame[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
const float kFloorFrame[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
const SGravityForceData kGravity{kGravityFrame, -0.01f, 0.0f, 0};
const SWindForceData kWind{kWindFrame, 0.0005f, 0.0f, 0.0f, 0.0f, 0};
const SDeflectorForceData kFloor{kFloorFrame, 0.5f, 0.0f, 0.0f, 0.3f, 0.0f, 40.0f, 40.0f};

struct SStart {
    std::vector<float> position, velocity;
};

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
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        for (int k = 0; k < kSystems; ++k) {
            CParticleSystem* s = manager.createSystem();
            s->motionRandomScale = 0.0f;
            s->speedScale = 1.0f;
            s->stepTime = kDt;
            s->add(new CGravityForce(&kGravity));
            s->add(new CWindForce(&kWind));
            s->add(new CDeflectorForce(&kFloor));
            s->CParticleForceList::reset();
            manager.reserveParticles(*s, kParticles);
            s->resizeParticles(kParticles);
            const SStart init = start(k);
            for (int i = 0; i < kParticles; ++i) {
                for (int a = 0; a < 3; ++a) {
                    s->particles[i]->position[a] = init.position[3 * i + a];
                    s->particles[i]->velocity[a] = init.velocity[3 * i + a];
                }
            }
            systems.push_back(s);
        }
    }
    ~SSystems() {
        for (CParticleSystem* s : systems) {
            CParticleSystemManager::getInstance().releaseSystem(s);
            delete s;
        }
    }
    void step() {
        for (CParticleSystem* s : systems) {
            SParticle** b = s->particles.data();
            SParticle** e = b + s->particles.size();
            s->applySpeedScale(b, e);
            s->applyAll(b, e);
            s->integrate(b, e);
        }
    }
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
                if (ne != 0.0f) {
                    const float t = (0.0f - p[1]) / (kDt * ne);
                    if (t > 0.0f && t <= 1.0f) {
                        const float hx = p[0] + kDt * v[0] * t, hy = p[1] + kDt * v[1] * t,
                                    hz = p[2] + kDt * v[2] * t;
                        const float a = hz / 20.0f, b = hx / 20.0f;
                        if (a >= -1.0f && a <= 1.0f && b >= -1.0f && b <= 1.0f) {
                            const float q = -0.5f * ne;
                            const float gl = std::sqrt(v[0] * v[0] + v[2] * v[2]);
                            float f = 0.7f;
                            if (q < 0.07f * gl) {
                                const float pw = std::pow(0.7f, kDt * (1.0f - t));
                                if (q < 0.035f * gl) {
                                    f = pw;
                                } else {
                                    const float c = (q / gl) / 0.035f - 1.0f;
                                    f = 0.7f * c + (1.0f - c) * pw;
                                }
                            }
                            p[0] = hx;
                            p[1] = hy + 0.001f;
                            p[2] = hz;
                            v[0] *= f;
                            v[1] = q;
                            v[2] *= f;
                        }
                    }
                }
                for (int c = 0; c < 3; ++c)
                    p[c] += kDt * v[c];
            }
        }
    }
};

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
    for (auto _ : state) {
        systems.step();
        benchmark::ClobberMemory();
    }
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

}  // namespace

BENCHMARK_MAIN();
