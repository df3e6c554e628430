// The system's reset and step: death by swapping, activity, level of detail
// and the snapshot of the node's position.
#include <gtest/gtest.h>

#include "particle_test_fixture.h"

namespace vertix::particles::test {
namespace {

class Step : public SystemFixture {
protected:
    void SetUp() override {
        SystemFixture::SetUp();
        s->rate = 0.0f;
        s->sortMode = 0;
        s->randomSeed = 7;
        s->reset();
    }
    // Live particles of the given ages that do not age further.
    void hold(std::initializer_list<float> ages) {
        manager.reserveParticles(*s, static_cast<int32_t>(ages.size()));
        s->resizeParticles(ages.size());
        size_t i = 0;
        for (float a : ages) {
            s->particles[i]->age = a;
            s->particles[i]->life = 1e30f;
            ++i;
        }
    }
};

TEST_F(Step, TheDeadAreSwappedOutAndActivityFollowsTheSurvivors) {
    hold({0.2f, 1.0f, 0.5f});
    s->update(0.1f);
    ASSERT_EQ(s->particles.size(), 2u);
    EXPECT_FLOAT_EQ(s->particles[0]->age, 0.2f);
    EXPECT_FLOAT_EQ(s->particles[1]->age, 0.5f);
    EXPECT_TRUE(s->active);

    s->particles[0]->age = 1.0f;
    s->particles[1]->age = 3.0f;
    s->update(0.1f);
    EXPECT_TRUE(s->particles.empty());
    EXPECT_FALSE(s->active);

    hold({0.5f});
    s->update(0.1f);
    EXPECT_TRUE(s->active);
    // A reset gives the storage back.
    s->reset();
    EXPECT_TRUE(s->particles.empty());
    EXPECT_EQ(s->time, 0.0f);
    EXPECT_TRUE(s->needsFirstUpdate);
}

TEST_F(Step, LevelOfDetailFollowsTheCameraDistance) {
    s->lodDistances[0] = 10;
    s->lodDistances[1] = 30;
    struct SCase {
        float cameraZ;
        float factor;
    };
    // The view matrix of a camera at (0, 0, z) holds -z in its translation.
    const SCase cases[] = {{5, 0.0f}, {20, 0.5f}, {100, 1.0f}};
    for (const SCase& c : cases) {
        view[14] = -c.cameraZ;
        s->update(0.1f);
        EXPECT_FLOAT_EQ(s->lodFactor, c.factor) << c.cameraZ;
    }
    // Equal distances keep the last factor.
    s->lodDistances[0] = s->lodDistances[1] = 10;
    view[14] = 0;
    s->update(0.1f);
    EXPECT_FLOAT_EQ(s->lodFactor, 1.0f);
}

TEST_F(Step, WithoutACurveEveryCallSteps) {
    for (int i = 1; i <= 3; ++i) {
        s->update(0.25f);
        EXPECT_FLOAT_EQ(s->time, 0.25f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(s->stepTime, 0.25f);
    }
}

TEST_F(Step, WorldScaleAndSnapshot) {
    matrix[0] = 3;
    matrix[5] = 4;
    matrix[12] = 7;
    hold({0.1f});
    s->update(0.01f);
    EXPECT_FLOAT_EQ(s->worldScale[0], 3.0f);
    EXPECT_FLOAT_EQ(s->worldScale[1], 4.0f);
    // The first update took the position; the next move is seen only once a
    // snapshot interval has passed.
    EXPECT_FLOAT_EQ(s->previousPosition[0], 7.0f);
    matrix[12] = 9;
    s->update(0.01f);
    EXPECT_FLOAT_EQ(s->previousPosition[0], 7.0f);
    s->update(0.03f);
    EXPECT_FLOAT_EQ(s->previousPosition[0], 9.0f);
}

}  // namespace
}  // namespace vertix::particles::test
