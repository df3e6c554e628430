// Particle settings driven by real animation tracks: channels written by the
// scene-file writer, loaded through the resource-file manager, evaluated by
// the animation library's handlers.
#include <gtest/gtest.h>

#include "track_test_support.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix;
using namespace vertix::particles;
using collada::test::AnimationSource;
using collada::test::bytesOf;
using kqtools::BdaeTimeEncoding;

namespace {

class ParticleTracks : public collada::test::TrackFileTest {
protected:
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* s = manager.createSystem();
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Ref<collada::CClipTimelineController> clock{new collada::CClipTimelineController()};
    collada::STrackView track;

    void SetUp() override {
        TrackFileTest::SetUp();
        s->worldMatrix = matrix;
        s->emissionClock = clock.get();
        static int context;
        s->animationContext = reinterpret_cast<SAnimationChunk*>(&context);
    }
    void TearDown() override {
        s->animationContext = nullptr;
        manager.releaseSystem(s);
        delete s;
        TrackFileTest::TearDown();
    }
    // One float channel with keys every 100 ms from 0 to 900 of values 1 to 10.
    void loadRamp() {
        AnimationSource source;
        std::vector<int32_t> times;
        std::vector<float> values;
        for (int i = 0; i < 10; ++i) {
            times.push_back(100 * i);
            values.push_back(static_cast<float>(i + 1));
        }
        source.channel(123, BdaeTimeEncoding::S32Milliseconds, times, bytesOf(values), 4);
        load(source.animation);
        track = view(0);
    }
    void step(float dt) {
        s->previousTime = s->time;
        s->time += dt;
        s->stepTime = dt;
        s->emit();
    }
};

}  // namespace

TEST_F(ParticleTracks, SummedKeysCountAcrossTheTimelinesWrap) {
    loadRamp();
    s->rateTrack = &track;
    s->rateTrackMode = 1;
    s->maxParticles = 100;
    clock->setRange(0, 1000, false);
    clock->setLooping(true);
    // Within one key: the track's value.
    clock->setTime(450);
    step(0.02f);
    EXPECT_FLOAT_EQ(s->rate, 5.5f);
    // Crossing the keys at 300 and 400.
    clock->setTime(450);
    step(0.2f);
    EXPECT_FLOAT_EQ(s->rate, 3.0f + 4.0f + 5.0f);
    // 50 ms into the loop after a 100 ms step: the keys at 900 and 0.
    clock->setTime(50);
    step(0.1f);
    EXPECT_FLOAT_EQ(s->rate, 10.0f + 1.0f);
    // A timeline of no length has nowhere to wrap: the value at its time.
    clock->setRange(500, 500, false);
    clock->setTime(500);
    step(0.1f);
    EXPECT_FLOAT_EQ(s->rate, 6.0f);
    // In mode 0 the rate follows the track.
    s->rateTrackMode = 0;
    clock->setRange(0, 1000, false);
    clock->setTime(250);
    step(0.1f);
    EXPECT_FLOAT_EQ(s->rate, 3.5f);
}

TEST_F(ParticleTracks, ASizeLodTrackOverAFlatMeshKeepsTheBirthSize) {
    loadRamp();
    s->sizeLodTrack = &track;
    s->lodFactor = 0.5f;  // 450 ms into the 900 ms span: 5.5
    s->referenceExtents[0] = 0.0f;
    s->referenceExtents[1] = 2.0f;
    s->referenceExtents[2] = 1.0f;
    manager.reserveParticles(*s, 1);
    s->resizeParticles(1);
    SParticle& p = *s->particles[0];
    p.birthSize[0] = p.birthSize[1] = p.birthSize[2] = 1.0f;
    s->CParticleSize::update(s->particles.data(), s->particles.data() + 1);
    EXPECT_FLOAT_EQ(p.size[0], 1.0f);
    EXPECT_FLOAT_EQ(p.size[1], 0.5f);  // the one-float track scales only x
    EXPECT_FLOAT_EQ(p.size[2], 1.0f);
}

TEST_F(ParticleTracks, SpinAndSpeedScalesFollowTheirTracksOverLife) {
    loadRamp();
    s->speedScaleTrack = &track;
    s->spinScaleTrack = &track;
    manager.reserveParticles(*s, 1);
    s->resizeParticles(1);
    SParticle& p = *s->particles[0];
    p.age = 1.0f / 3.0f;  // 300 ms into the span: key 4
    p.spinBase = 10.0f;
    s->stepTime = 1.0f;
    s->applySpeedScale(s->particles.data(), s->particles.data() + 1);
    EXPECT_FLOAT_EQ(p.speedScale, 4.0f);
    s->CParticleRotation::update(s->particles.data(), s->particles.data() + 1);
    EXPECT_FLOAT_EQ(p.spin, 40.0f);
}

TEST_F(ParticleTracks, UpdateRateCurveSuspendsOrAccumulates) {
    loadRamp();  // 1 at 0 ms up to 10 at 900 ms
    s->updateRateCurve = &track;
    s->rate = 0.0f;
    s->lodDistances[0] = s->lodDistances[1] = 1.0f;  // the factor stays as set
    s->reset();
    // 400 ms of the 900 ms span: an interval of 5 s suspends.
    s->lodFactor = 400.0f / 900.0f;
    manager.reserveParticles(*s, 1);
    s->resizeParticles(1);
    s->particles[0]->life = 1e30f;
    s->update(0.1f);
    s->update(0.1f);
    EXPECT_FALSE(s->active);
    EXPECT_EQ(s->time, 0.0f);
    EXPECT_EQ(s->pendingTime, 0.0f);
    // 4.5 s: calls accumulate until the interval, then one step of all of it
    // while the time moves by the last frame only.
    s->lodFactor = 350.0f / 900.0f;
    for (int i = 0; i < 4; ++i) {
        s->update(1.0f);
        EXPECT_EQ(s->time, 0.0f) << i;
    }
    s->update(1.0f);
    EXPECT_FLOAT_EQ(s->time, 1.0f);
    EXPECT_FLOAT_EQ(s->stepTime, 5.0f);
    EXPECT_EQ(s->pendingTime, 0.0f);
    EXPECT_TRUE(s->active);
}
