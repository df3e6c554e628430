#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "capturing_logger.h"
#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix;
using namespace vertix::particles;

namespace {

class ParticleEmission : public ::testing::Test {
protected:
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* s = manager.createSystem();
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void SetUp() override { s->worldMatrix = matrix; }
    void TearDown() override {
        s->animationContext = nullptr;
        manager.releaseSystem(s);
        delete s;
        EXPECT_EQ(manager.getReserved(), 0);
    }
    size_t step(float dt) {
        s->previousTime = s->time;
        s->time += dt;
        s->stepTime = dt;
        return s->emit();
    }
};

}  // namespace

TEST_F(ParticleEmission, ALowRateCarriesItsFractionFromStepToStep) {
    s->rate = 0.5f;
    s->maxParticles = 100;
    s->CParticleEmission::onFirstUpdate();
    const float carries[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
    std::vector<size_t> born;
    for (float expected : carries) {
        const size_t before = s->particles.size();
        step(0.5f);
        born.push_back(s->particles.size() - before);
        EXPECT_FLOAT_EQ(s->carry, expected);
    }
    EXPECT_EQ(born, (std::vector<size_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    // Storage is reserved once, for the system's bound, at the first birth.
    EXPECT_EQ(s->reservedParticles, 100);
    EXPECT_EQ(s->particles.capacity(), 100u);
}

TEST_F(ParticleEmission, TheBoundStopsBirthsAndCutsTheList) {
    s->rate = 100.0f;
    s->maxParticles = 10;
    EXPECT_EQ(step(1.0f), 0u);
    EXPECT_EQ(s->particles.size(), 10u);
    EXPECT_EQ(step(1.0f), 10u);  // the end: nothing born
    s->maxParticles = 4;
    EXPECT_EQ(step(1.0f), 4u);
    EXPECT_EQ(s->particles.size(), 4u);
}

TEST_F(ParticleEmission, AnUnboundedSystemReservesWhatItsStepsNeed) {
    s->rate = 30.0f;
    s->maxParticles = 0;
    EXPECT_EQ(step(0.1f), 0u);
    EXPECT_EQ(s->particles.size(), 3u);
    EXPECT_EQ(s->reservedParticles, 3);
    step(1.0f);
    EXPECT_EQ(s->particles.size(), 33u);
    EXPECT_EQ(s->reservedParticles, 33);
    EXPECT_GE(s->particles.capacity(), 33u);
    EXPECT_EQ(manager.getReserved(), 33);
}

TEST_F(ParticleEmission, AmountsThatAreNotPositiveBearNothing) {
    // Per unit of distance, a system that does not move bears nothing.
    s->mode = 1;
    s->rate = 1000.0f;
    s->CParticleEmission::onFirstUpdate();
    EXPECT_EQ(step(1.0f), 0u);
    EXPECT_TRUE(s->particles.empty());
    // A variation that drives the amount below zero clears the carry.
    s->mode = 0;
    s->rate = 0.0f;
    s->rateVariation = 50.0f;
    s->carry = 0.9f;
    s->random.state = 0;  // first draw: 11 >> 17 = 0, so v = -1
    step(1.0f);
    EXPECT_EQ(s->carry, 0.0f);
    // Per unit of distance: moving 2.5 units at 2 per unit bears 5.
    s->mode = 1;
    s->rate = 2.0f;
    s->rateVariation = 0.0f;
    s->maxParticles = 50;
    s->CParticleEmission::onFirstUpdate();
    matrix[12] = 2.5f;
    const size_t before = s->particles.size();
    step(0.1f);
    EXPECT_EQ(s->particles.size() - before, 5u);
}

TEST_F(ParticleEmission, AnAnimatedRateWithoutATimelineBearsNothing) {
    static const int kTrackStandIn = 0;
    s->rateTrack = reinterpret_cast<ParticleTrack>(&kTrackStandIn);
    s->animationContext = reinterpret_cast<SAnimationChunk*>(&s);  // only tested for presence
    s->rate = 100.0f;
    EXPECT_EQ(step(1.0f), 0u);
    EXPECT_TRUE(s->particles.empty());
    s->rateTrack = nullptr;
}

TEST_F(ParticleEmission, NewbornsAreSpreadAlongThePathInListOrder) {
    s->shapeType = kShapePoint;
    s->createShape();
    s->CParticleEmitter::onFirstUpdate();
    s->rate = 4.0f;
    s->maxParticles = 8;
    // The first step after a restart starts a fresh path at the origin.
    step(1.0f);
    ASSERT_EQ(s->particles.size(), 4u);
    s->placeNewborn(s->particles.data(), s->particles.data() + 4);
    EXPECT_FLOAT_EQ(s->particles[0]->position[0], 0.0f);
    matrix[12] = 4.0f;  // moved 4 along x since the last step
    const size_t first = step(1.0f);
    ASSERT_EQ(first, 4u);
    s->placeNewborn(s->particles.data() + first, s->particles.data() + 8);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(s->particles[4 + k]->position[0], 1.0f + k);
    }
    // Placement 0 draws every newborn at the current transform; local space
    // takes the identity.
    s->placementMode = 0;
    s->placeNewborn(s->particles.data(), s->particles.data() + 4);
    EXPECT_FLOAT_EQ(s->particles[0]->position[0], 4.0f);
    EXPECT_FLOAT_EQ(s->particles[3]->position[0], 4.0f);
    s->localSpace = true;
    s->placeNewborn(s->particles.data(), s->particles.data() + 4);
    EXPECT_FLOAT_EQ(s->particles[3]->position[0], 0.0f);
}

TEST_F(ParticleEmission, AnUnknownShapeWarnsOncePerRebuild) {
    test::ScopedCapture logger;
    s->shapeType = 9;
    s->createShape();
    EXPECT_EQ(s->shape->getKind(), 3);
    EXPECT_EQ(logger->count("unknown emitter shape, using point emitter."), 1);
    s->createShape();
    EXPECT_EQ(logger->count("unknown emitter shape, using point emitter."), 2);
}

// Settings that do not come through a record (a trace file, a caller): a
// noise frequency that is not finite samples the table at 0, and a limit
// above what a system may hold reserves no more than that.
TEST_F(ParticleEmission, SettingsOutsideARecordStayInsideTheirBounds) {
    s->rate = 10.0f;
    s->maxParticles = 2147483647;
    s->rateVariation = 5.0f;
    s->rateVariationFrequency = std::numeric_limits<float>::infinity();
    step(1.0f);
    EXPECT_GE(s->particles.size(), 5u);
    EXPECT_LE(s->particles.size(), 15u);
    EXPECT_EQ(s->reservedParticles, kMaxSystemParticles);
    EXPECT_LE(s->particles.capacity(), size_t(kMaxSystemParticles));
    s->rateVariationFrequency = std::numeric_limits<float>::quiet_NaN();
    step(1.0f);
    EXPECT_LE(s->particles.size(), 30u);
}

// Each system's bound alone lets a scene hold dozens of systems at it: the
// live systems together reserve no more than kMaxLiveParticles. A system past
// it gets what is left, one line says so, and a system given nothing asks
// again at its next birth.
TEST_F(ParticleEmission, TheLiveSystemsTogetherStayWithinOneBound) {
    constexpr int32_t kEach = 30000;
    static_assert(2 * kEach < kMaxLiveParticles && 3 * kEach > kMaxLiveParticles);
    std::vector<CParticleSystem*> systems;
    auto birth = [&](CParticleSystem* system) {
        system->previousTime = system->time;
        system->time += 1.0f;
        system->stepTime = 1.0f;
        system->emit();
        // A system with particles is live: the manager reclaims only the
        // others.
        if (!system->particles.empty()) {
            manager.markActive(*system);
        }
    };
    vertix::test::ScopedCapture capture;
    for (int i = 0; i < 4; ++i) {
        CParticleSystem* system = manager.createSystem();
        system->worldMatrix = matrix;
        system->rate = 1e6f;
        system->maxParticles = kEach;
        system->name = "sparks" + std::to_string(i);
        systems.push_back(system);
        birth(system);
    }
    EXPECT_EQ(systems[0]->particles.size(), size_t(kEach));
    EXPECT_EQ(systems[1]->particles.size(), size_t(kEach));
    EXPECT_EQ(systems[2]->particles.size(), size_t(kMaxLiveParticles - 2 * kEach));
    EXPECT_EQ(systems[3]->particles.size(), 0u);
    EXPECT_EQ(manager.getReserved(), kMaxLiveParticles);
    EXPECT_EQ(capture->count("where the live systems together may hold 65536"), 1)
        << capture->all();
    EXPECT_TRUE(
        capture->saw("particle system \"sparks2\" asks for 30000 particles where the "
                     "live systems together may hold 65536: it gets 5536."))
        << capture->all();
    // The cut system stays within what it was given.
    birth(systems[2]);
    EXPECT_EQ(systems[2]->particles.size(), size_t(kMaxLiveParticles - 2 * kEach));
    // Once a system goes, the one given nothing gets its own bound.
    manager.releaseSystem(systems[0]);
    delete systems[0];
    birth(systems[3]);
    EXPECT_EQ(systems[3]->particles.size(), size_t(kEach));
    for (size_t i = 1; i < systems.size(); ++i) {
        manager.releaseSystem(systems[i]);
        delete systems[i];
    }
}
