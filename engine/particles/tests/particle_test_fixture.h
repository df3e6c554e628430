// A particle system made through the manager for one test, at an identity
// world matrix, with helpers that hand out and step records directly.
#pragma once
#include <gtest/gtest.h>

#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace vertix::particles::test {

class SystemFixture : public ::testing::Test {
protected:
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* s = manager.createSystem();
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void SetUp() override {
        s->worldMatrix = matrix;
        s->viewMatrix = view;
    }
    void TearDown() override {
        // Stand-in contexts are only ever tested for presence.
        s->animationContext = nullptr;
        manager.releaseSystem(s);
        delete s;
    }
    // `count` fresh records at the end of the list, as one step's newborns.
    SParticle** bear(size_t count, float dt) {
        s->previousTime = s->time;
        s->time += dt;
        s->stepTime = dt;
        const size_t before = s->particles.size();
        manager.reserveParticles(*s, static_cast<int32_t>(before + count));
        s->resizeParticles(before + count);
        s->newbornTimeStep = dt / static_cast<float>(count);
        return s->particles.data() + before;
    }
    SParticle** begin() { return s->particles.data(); }
    SParticle** end() { return s->particles.data() + s->particles.size(); }
    static SAnimationChunk* standInContext() {
        static int cell;
        return reinterpret_cast<SAnimationChunk*>(&cell);
    }
};

}  // namespace vertix::particles::test
