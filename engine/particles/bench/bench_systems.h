// The particle systems the particle benchmarks time: made by the manager with
// every particle at a fixed start, stepped the way a frame steps them, and
// released again. The engine's benchmarks and the game's share them so that
// both time the same set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/particles/particle_renderer.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace vertix::particles::bench {

// A system of `live` particles at `position` and `velocity` (three floats a
// particle), stepped by `stepTime` with no random motion and at full speed.
// `setUp` adds the system's forces (and sets any other field) before the
// forces are reset.
template <class SetUp>
CParticleSystem* makeBenchSystem(float stepTime, int live, const std::vector<float>& position,
                                 const std::vector<float>& velocity, SetUp setUp) {
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* s = manager.createSystem();
    s->motionRandomScale = 0.0f;
    s->speedScale = 1.0f;
    s->stepTime = stepTime;
    setUp(*s);
    s->CParticleForceList::reset();
    manager.reserveParticles(*s, live);
    s->resizeParticles(live);
    for (int i = 0; i < live; ++i) {
        for (int a = 0; a < 3; ++a) {
            s->particles[i]->position[a] = position[3 * i + a];
            s->particles[i]->velocity[a] = velocity[3 * i + a];
        }
    }
    return s;
}

inline void releaseBenchSystems(const std::vector<CParticleSystem*>& systems) {
    for (CParticleSystem* s : systems) {
        CParticleSystemManager::getInstance().releaseSystem(s);
        delete s;
    }
}

// One step: speed scale, forces, integration.
inline void stepBenchSystems(const std::vector<CParticleSystem*>& systems) {
    for (CParticleSystem* s : systems) {
        SParticle** b = s->particles.data();
        SParticle** e = b + s->particles.size();
        s->applySpeedScale(b, e);
        s->applyAll(b, e);
        s->integrate(b, e);
    }
}

// Where a benchmark's renderer writes its quads: `vertices` positions, one
// texture unit and colours, packed.
struct SBenchVertices {
    explicit SBenchVertices(size_t vertices)
        : position(vertices * 3), uv(vertices * 2), color(vertices), capacity(vertices) {}
    std::vector<float> position;
    std::vector<float> uv;
    std::vector<uint32_t> color;
    size_t capacity;
    SParticleVertexTarget target() {
        SParticleVertexTarget t;
        t.position = {reinterpret_cast<uint8_t*>(position.data()), 12};
        t.texcoords[0] = {reinterpret_cast<uint8_t*>(uv.data()), 8};
        t.color = {reinterpret_cast<uint8_t*>(color.data()), 4};
        t.capacity = capacity;
        return t;
    }
};

}  // namespace vertix::particles::bench
