// The game's particle-system node on the null driver: the emission plan and
// its carry, the particle limit, the emission timeline, the order of the
// random draws for one particle, the buffers' index pattern and vertex
// layout, sprite cells, and what a clone copies (and, on purpose, does not).
#include "particle_system_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "particle_test_support.h"
#include "vertix/core/const_string.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/buffer.h"
#include "vertix/video/null_driver.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;

// Fixture that gives each test a scene of its own: a null driver, a manager with a culling
// traversal, and a camera on the negative y axis aimed at the origin. Nodes come from Make, which
// records them so that TearDown can detach them.
class ParticleNodeTest : public ::testing::Test {
protected:
    // The order matters: the string pools come before the driver, the driver before the manager
    // that takes it, and the manager before the camera, which becomes current once it hangs in the
    // graph.
    void SetUp() override {
        // The driver names its objects through the interned-string pools.
        vertix::core::SConstString::TPool::initHeap();
        vertix::core::SConstStringArray::initHeap();
        driver_ = Ref<video::IVideoDriver>(new video::CNullDriver(nullptr, 640, 480));
        manager_ = Ref<scene::CSceneManager>(new scene::CSceneManager(
            driver_.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
        camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(
            -1, vector3df(0.0f, -100.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f)));
        manager_->getRootSceneNode()->addChild(camera_.get());
        manager_->setCurrentCamera(camera_.get());
    }
    // Nodes and camera leave the graph while the manager and driver still live. The members are
    // destroyed afterwards in reverse order of declaration, so the reference to the driver goes
    // last.
    void TearDown() override {
        for (const Ref<CParticleSystemSceneNode>& node : nodes_) {
            node->remove();
        }
        nodes_.clear();
        camera_->remove();
    }

    // Hangs a node at the origin in the scene and gives it buffers. The node has to be added
    // first: CreateBuffers without an argument leaves the buffers null on a node outside a scene,
    // as the template test shows. Pass false when the test sets its own emitter.
    Ref<CParticleSystemSceneNode> Make(bool defaultEmitter = true) {
        Ref<CParticleSystemSceneNode> node(
            new CParticleSystemSceneNode(defaultEmitter, -1, vector3df(0.0f, 0.0f, 0.0f),
                                         vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)));
        manager_->getRootSceneNode()->addChild(node.get());
        node->CreateBuffers();
        nodes_.push_back(node);
        return node;
    }

    Ref<video::IVideoDriver> driver_;
    Ref<scene::CSceneManager> manager_;
    Ref<scene::CCameraSceneNode> camera_;
    std::vector<Ref<CParticleSystemSceneNode>> nodes_;
};

TEST_F(ParticleNodeTest, FirstEmitAfterStartEmitsOneThenFollowsTheRate) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinEmitRate(10);
    node->SetMaxEmitRate(10);
    // Below one period: the pending burst still emits exactly one.
    EXPECT_EQ(node->Emit(0.01f), 1u);
    // No burst pending any more: nothing until a period has gathered.
    EXPECT_EQ(node->Emit(0.05f), 0u);
    // The burst did not use up its time: 0.01 + 0.05 = 0.06 s, still short of the 0.1 s period of
    // rate 10.
    EXPECT_NEAR(node->GetAccumulator(), 0.06f, 1e-6f);
    // A restart arms the burst again.
    node->Restart(true);
    // Passing true also drops the living particles.
    EXPECT_EQ(node->GetParticleCount(), 0u);
    EXPECT_EQ(node->Emit(0.0001f), 1u);
}

TEST_F(ParticleNodeTest, EmissionPlanRoundsTheRateAndCarriesTheRemainder) {
    struct Case {
        uint32_t rate;
        float accumulated;
        uint32_t planned;
        float carried;
    };
    // The carry is what remains after whole periods of 1 / rate, whatever number was planned: 0.35
    // s leaves 0.05 after three periods although four particles go out. At 2.0 s almost a full
    // period is left, because the float nearest 0.1 lies slightly above it and so a twentieth
    // period does not fit.
    const Case cases[] = {
        {10, 0.35f, 4, 0.05f},          // 3.5 + 0.5 truncated; 0.05 s carried
        {10, 2.0f, 10, 0.0999999717f},  // a plan of 20 cut to the maximum rate
        {0, 0.5f, 0, 0.0f},             // rate 0 discards the time
    };
    for (const Case& c : cases) {
        Ref<CParticleSystemSceneNode> node = Make();
        node->SetMinEmitRate(c.rate);
        node->SetMaxEmitRate(c.rate);
        // Rate 10 over 100 s at scale 1 allows 1000 particles, so the particle limit does not cut
        // the plan.
        node->SetMaxLifetime(100000);
        node->SetEmissionScale(1.0f);
        // The row with rate 0 skips this call, so its plan of 0 also holds for a node that has not
        // emitted before.
        if (c.rate != 0) {
            node->Emit(0.0f);  // spends the first-emission burst
        }
        // Drops any gathered time, so that c.accumulated is all the plan sees.
        node->ResetEmissionTimer();
        EXPECT_EQ(node->Emit(c.accumulated), c.planned) << c.rate << " " << c.accumulated;
        EXPECT_NEAR(node->GetAccumulator(), c.carried, 1e-4f) << c.rate << " " << c.accumulated;
    }
}

// The limit is rate × lifetime in seconds × scale, kept within 1 to 65535: 12 × 2.5 × 2 = 60, 1 ×
// 0.01 rises to 1, and 200 × 400 = 80000 falls to 65535. The pool is asked for the same number
// while it is below 2000.
TEST_F(ParticleNodeTest, ParticleLimitFollowsRateLifetimeAndScale) {
    struct Case {
        uint32_t rate;
        int32_t lifetime;
        float scale;
        int32_t limit;
        int32_t poolRequest;
    };
    const Case cases[] = {
        {12, 2500, 2.0f, 60, 60},
        {100, 30000, 1.0f, 3000, 1},  // 2000 or more asks the pool for 1
        {1, 10, 1.0f, 1, 1},          // clamped up to 1
        {200, 400000, 1.0f, 65535, 1},
    };
    for (const Case& c : cases) {
        Ref<CParticleSystemSceneNode> node = Make();
        node->SetMaxEmitRate(c.rate);
        node->SetMaxLifetime(c.lifetime);
        // The scale goes in last: a pool's request can wait for it, as the clone test shows, and
        // has to see the rate and lifetime of this row.
        node->SetEmissionScale(c.scale);
        EXPECT_EQ(node->GetMaxParticles(), c.limit) << c.rate << " " << c.lifetime;
        EXPECT_EQ(node->GetPool().GetMaxParticles(), c.poolRequest) << c.rate;
    }
}

// A finite duration without a repeat pause makes the node one-shot. The duration must be exceeded,
// not just reached: at 1000 ms the node still emits, so the eleventh frame counts on to 1100, and
// from the twelfth the count stands still.
TEST_F(ParticleNodeTest, OneShotStopsAfterItsDurationAndFinishesWithItsLastParticle) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinDuration(1000);
    node->SetMaxDuration(1000);
    node->SetMinLifetime(500);
    node->SetMaxLifetime(500);
    node->SetMinEmitRate(10);
    node->SetMaxEmitRate(10);
    node->Restart(true);
    EXPECT_TRUE(node->IsOneShot());
    for (int frame = 0; frame < 11; ++frame) {
        node->Update(0.1f);
    }
    // 1100 ms counted: the duration is over from the next frame on.
    EXPECT_EQ(node->GetElapsedEmission(), 1100);
    const uint32_t before = node->GetParticleCount();
    EXPECT_GT(before, 0u);
    node->Update(0.1f);
    EXPECT_EQ(node->GetElapsedEmission(), 1100);
    // Emission is over, but particles younger than 500 ms are still alive and keep the node
    // unfinished.
    EXPECT_FALSE(node->IsFinished());
    // After these frames 800 ms have passed since the last emission, against a lifetime of 500, so
    // even the youngest particle is gone.
    for (int frame = 0; frame < 7; ++frame) {
        node->Update(0.1f);
    }
    EXPECT_EQ(node->GetParticleCount(), 0u);
    EXPECT_TRUE(node->IsFinished());
}

// A repeat pause turns the finite duration into a cycle of delay, emission and pause. The delay
// ends as soon as its 100 ms are reached, while the duration of 200 and the pause of 500 must be
// exceeded. With frames of 100 ms that makes one, three and six frames.
TEST_F(ParticleNodeTest, RepeatPauseRestartsThroughTheDelay) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinDuration(200);
    node->SetMaxDuration(200);
    node->SetMinRepeatPause(500);
    node->SetMaxRepeatPause(500);
    node->SetStartDelay(100);
    node->Restart(true);
    EXPECT_FALSE(node->IsOneShot());
    node->Update(0.1f);  // delay
    EXPECT_EQ(node->GetElapsedDelay(), 100);
    EXPECT_EQ(node->GetParticleCount(), 0u);
    // Its duration is still ahead: not finished.
    EXPECT_FALSE(node->IsFinished());
    for (int frame = 0; frame < 3; ++frame) {
        node->Update(0.1f);  // emits 100, 200, 300 ms
    }
    EXPECT_EQ(node->GetElapsedEmission(), 300);
    for (int frame = 0; frame < 5; ++frame) {
        node->Update(0.1f);  // pause 100 .. 500: not yet strictly more
    }
    EXPECT_EQ(node->GetElapsedPause(), 500);
    node->Update(0.1f);  // 600 > 500: restart, back in the delay
    EXPECT_EQ(node->GetElapsedPause(), 0);
    EXPECT_EQ(node->GetElapsedEmission(), 0);
    EXPECT_EQ(node->GetElapsedDelay(), 0);
    // The frame that restarted did not count towards the new delay; this is the first one that
    // does.
    node->Update(0.1f);
    EXPECT_EQ(node->GetElapsedDelay(), 100);
    EXPECT_EQ(node->GetElapsedEmission(), 0);
}

// Finished means that there is nothing to show now, not that nothing will come. An endless node
// reports it during its start delay, and a hidden node reports it even with a live particle. A
// caller that removes nodes on this answer would drop such a node before its first particle.
TEST_F(ParticleNodeTest, EndlessSystemIsFinishedWhileItHoldsNothing) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetStartDelay(1000);
    EXPECT_TRUE(node->IsFinished());  // no particle, no finite duration left
    node->SetStartDelay(0);
    node->Update(0.05f);
    EXPECT_EQ(node->GetParticleCount(), 1u);
    EXPECT_FALSE(node->IsFinished());
    node->setVisible(false);
    EXPECT_TRUE(node->IsFinished());
}

// Scripts one burst particle so that its stored fields can be traced to single draws. A ranged
// value is its minimum plus the draw: the start angle is 10 + 3 = 13, and the lifetime 1000 + 400
// = 1400 ms, stored as 1.4 s. Moving, adding or dropping a draw shifts the values of those after
// it.
TEST_F(ParticleNodeTest, OneParticleTakesItsDrawsInOrder) {
    Ref<CParticleSystemSceneNode> node = Make(false);
    node->SetEmitter(Ref<CParticleEmitter>(new CPointEmitter(vector3df(1.0f, 2.0f, 3.0f))));
    node->AddAffector(node->CreateSpinAffector(0, 10, 0.0f, 1.0f));
    node->SetDirection(vector3df(1.0f, 0.0f, 0.0f));
    node->SetMinStartAngle(10);
    node->SetMaxStartAngle(20);
    node->SetSizeVariation(10);
    node->SetSpreadZ(90);
    node->SetMinLifetime(1000);
    node->SetMaxLifetime(2000);
    node->SetMinColor({0, 0, 0, 0});
    node->SetMaxColor({200, 100, 255, 50});
    node->SetSpeedVariation(50);
    node->SetMinEmitRate(5);
    node->SetMaxEmitRate(7);
    // rate, spin, start angle, size, spread Z, lifetime, colour, speed.
    ScriptedDraws draws({1, 7, 3, 15, 270, 400, 25, 20});
    ASSERT_EQ(node->Emit(0.0f), 1u);
    // The rate is drawn too, although the burst emits one particle whatever the rate.
    EXPECT_EQ(draws.Count(), 8u);
    const SParticle& p = node->GetPool()[0];
    EXPECT_NEAR(p.spinSpeed, 7.0f * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(p.startAngle, 13.0f);
    // r = 15 mod 20 − 10 = 5 percent.
    EXPECT_FLOAT_EQ(p.size.x, 1.05f);
    EXPECT_FLOAT_EQ(p.startSize.y, 1.05f);
    // Spread 270 mod 180 − 90 = 0 degrees; speed × (1 + 20 mod 50 %).
    EXPECT_NEAR(p.startVelocity.x, 1.2f, 1e-6f);
    EXPECT_NEAR(p.startVelocity.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.lifetime, 1.4f);
    // f = 0.25, s = 0.75.
    EXPECT_EQ(p.color[0], 150);
    EXPECT_EQ(p.color[1], 75);
    // One draw serves the four channels: 25 gives the minimum colour a weight of 0.25 and the
    // maximum 0.75. The result is truncated, so 255 × 0.75 = 191.25 becomes 191 and 50 × 0.75 =
    // 37.5 becomes 37.
    EXPECT_EQ(p.color[2], 191);
    EXPECT_EQ(p.color[3], 37);
    EXPECT_EQ(p.position, vector3df(1.0f, 2.0f, 3.0f));
}

// The result tells the order apart: turning (1, 0, 0) about X first would leave it unchanged, and
// the turn about Z would then end at (0, 1, 0) instead of (0, 0, 1).
TEST_F(ParticleNodeTest, SpreadTurnsAboutZThenXThenY) {
    Ref<CParticleSystemSceneNode> node = Make(false);
    node->SetEmitter(Ref<CParticleEmitter>(new CPointEmitter(vector3df(0.0f, 0.0f, 0.0f))));
    node->SetDirection(vector3df(1.0f, 0.0f, 0.0f));
    node->SetSpreadZ(180);
    node->SetSpreadX(180);
    node->SetMinEmitRate(1);
    node->SetMaxEmitRate(1);
    // rate 1: no rate draw. Z: 270 mod 360 − 180 = 90; X: 270 → 90; the
    // lifetime and colour draws follow.
    node->SetMinLifetime(1000);
    node->SetMaxLifetime(1000);
    ScriptedDraws draws({270, 270, 0});
    ASSERT_EQ(node->Emit(0.0f), 1u);
    EXPECT_EQ(draws.Count(), 3u);
    const SParticle& p = node->GetPool()[0];
    // (1, 0, 0) about Z by 90 → (0, 1, 0); about X by 90 → (0, 0, 1).
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.z, 1.0f, 1e-6f);
}

// x of the first vertex's position of the particle written `slot`-th.
float VertexX(CParticleSystemSceneNode& node, uint32_t slot) {
    const auto* bytes = static_cast<const uint8_t*>(node.GetVertexBuffer()->getClientData());
    float x = 0.0f;
    // A quad takes four vertices of 24 bytes, so slot 4 begins at byte 384. The float is copied
    // out because the buffer is handled as plain bytes.
    std::memcpy(&x, bytes + 24 * 4 * slot, sizeof x);
    return x;
}

// Takes two nodes through the same steps. World-space particles store scene positions; node-space
// ones store positions relative to the node and are moved with it at render. Both nodes emit one
// particle at the origin, move to x = 100, emit four more, then move to x = 300 with emission off.
TEST_F(ParticleNodeTest, WorldSpaceParticlesStayWhereBornAndNodeSpaceOnesFollow) {
    Ref<CParticleSystemSceneNode> world = Make(false);
    Ref<CParticleSystemSceneNode> local = Make(false);
    local->SetWorldSpace(false);
    // With channel 0 held at 1 the particles follow the node fully, which is why the last check
    // expects the node's own x of 300.
    local->GetFollowTrack()->SetChannelValue(0, 1.0f);
    for (CParticleSystemSceneNode* node : {world.get(), local.get()}) {
        node->SetEmitter(Ref<CParticleEmitter>(new CPointEmitter(vector3df(0.0f, 0.0f, 0.0f))));
        node->SetDirection(vector3df(0.0f, 0.0f, 0.0f));
        node->SetMinEmitRate(40);
        node->SetMaxEmitRate(40);
        node->SetMaxLifetime(10000);
        node->SetMinLifetime(10000);
        node->SetEmissionScale(1.0f);
        node->SetInterpolateEmission(true);
        node->SetAlignedToMotion(false);
        node->Update(0.01f);  // the burst, at the origin
        node->setPosition(vector3df(100.0f, 0.0f, 0.0f));
        // Brings the absolute transform up to the new position before the next Emit depends on it.
        node->recomputeAbsoluteTransform(true, true);
    }
    // One frame's four particles lie on the way back to the previous place.
    ASSERT_EQ(world->Emit(0.1f), 4u);
    // The burst's 0.01 s is still gathered: 0.11 × 40 + 0.5 = 4.9, truncated to 4. The 100 units
    // moved are split into four steps of 25, beginning at the new place. Pool entry 0 is the burst
    // particle, so the new ones start at 1.
    const float expected[4] = {100.0f, 75.0f, 50.0f, 25.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(world->GetPool()[1 + i].position.x, expected[i], 1e-3f) << i;
    }
    // The node-space emitter position is the node's own relative position.
    ASSERT_EQ(local->Emit(0.1f), 4u);
    // Entry 2 is the second new particle, one step of 25 behind the node.
    EXPECT_NEAR(local->GetPool()[2].position.x, -25.0f, 1e-3f);

    for (CParticleSystemSceneNode* node : {world.get(), local.get()}) {
        // With emission off, Update adds no particle and the buffer holds exactly five, the burst
        // particle in slot 4.
        node->SetEmitting(false);
        node->setPosition(vector3df(300.0f, 0.0f, 0.0f));
        node->recomputeAbsoluteTransform(true, true);
        node->Update(0.01f);
        node->render(CParticleSystemSceneNode::kRefreshOnly);
    }
    // The burst particle is written last (particles go last to first).
    EXPECT_NEAR(world->GetPool()[0].position.x, 0.0f, 1e-3f);
    // The value read is a corner and not the centre, so the tolerance leaves room for half a unit
    // of width.
    EXPECT_NEAR(VertexX(*world, 4), 0.0f, 0.51f);
    EXPECT_NEAR(VertexX(*local, 4), 300.0f, 0.51f);
}

// The layer is std::rand() modulo the layer count, one call per particle, apart from the
// ParticleRandom draws. The same seed is used twice, first to list five values and then to emit.
// Another std::rand call during emission would shift the sequence and fail the comparison.
TEST_F(ParticleNodeTest, LayerComesFromTheStandardGenerator) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetLayerCount(3);
    node->SetMinEmitRate(100);
    node->SetMaxEmitRate(100);
    node->SetMaxLifetime(10000);
    node->SetEmissionScale(1.0f);
    std::srand(1234);
    std::vector<int32_t> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(std::rand() % 3);
    }
    std::srand(1234);
    node->Emit(0.0f);
    node->Emit(0.04f);  // 4 + 0.5: four more
    ASSERT_EQ(node->GetParticleCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(node->GetPool()[i].layer, expected[i]) << i;
    }
}

// The first block holds 64 particles, each with four 24-byte vertices and six 16-bit indices.
// Particle i uses 4 × i plus 0, 2, 1, 0, 3, 2: two triangles that share the edge between corners 0
// and 2.
TEST_F(ParticleNodeTest, BuffersHoldQuadIndicesAnd24ByteVertices) {
    Ref<CParticleSystemSceneNode> node = Make();
    EXPECT_EQ(node->GetBufferCapacity(), 64u);
    ASSERT_NE(node->GetVertexBuffer(), nullptr);
    EXPECT_EQ(node->GetVertexBuffer()->getSize(), 4u * 24u * 64u);
    ASSERT_NE(node->GetIndexBuffer(), nullptr);
    EXPECT_EQ(node->GetIndexBuffer()->getSize(), 6u * 2u * 64u);
    const auto* indices = static_cast<const uint16_t*>(node->GetIndexBuffer()->getClientData());
    ASSERT_NE(indices, nullptr);
    const uint16_t firstTwo[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(indices[i], firstTwo[i]) << i;
    }
    // The fifth index of the last particle in the block: 252 + 3 = 255.
    EXPECT_EQ(indices[6 * 63 + 4], 4 * 63 + 3);

    // An odd block count grows the buffers by one block at once.
    node->ReserveBuffers(1, false);
    EXPECT_EQ(node->GetBufferCapacity(), 128u);
    node->ReserveBuffers(2, false);  // even and nothing to hold: no change
    EXPECT_EQ(node->GetBufferCapacity(), 128u);
}

TEST_F(ParticleNodeTest, TemplateOutsideAnySceneGetsBuffersFromTheGivenDriver) {
    // Templates are built before they hang in a scene; their clones are
    // played ones and need buffers of their own from the same driver.
    Ref<CParticleSystemSceneNode> alone(
        new CParticleSystemSceneNode(true, -1, vector3df(0.0f, 0.0f, 0.0f),
                                     vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)));
    // With neither a scene nor an argument there is no driver to take, and the call leaves the
    // vertex buffer null.
    alone->CreateBuffers();
    EXPECT_EQ(alone->GetVertexBuffer(), nullptr);
    alone->CreateBuffers(driver_.get());
    EXPECT_EQ(alone->GetBufferCapacity(), 64u);
    EXPECT_NE(alone->GetMaterialPtr(), nullptr);
    // The clone has its buffers without a CreateBuffers call here. They must differ from the
    // template's, because nodes sharing one vertex buffer would overwrite each other's particles.
    Ref<scene::ISceneNode> played = alone->clone();
    auto* copy = static_cast<CParticleSystemSceneNode*>(played.get());
    ASSERT_NE(copy->GetVertexBuffer(), nullptr);
    EXPECT_NE(copy->GetVertexBuffer(), alone->GetVertexBuffer());
    EXPECT_NE(copy->GetMaterialPtr(), alone->GetMaterialPtr());
}

TEST_F(ParticleNodeTest, KindChangedToQuadsRebuildsBuffersSizedForTriangles) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinEmitRate(100);
    node->SetMaxEmitRate(100);
    node->SetMaxLifetime(10000);
    node->SetEmissionScale(1.0f);
    node->SetBillboardKind(3);
    node->Emit(0.0f);
    // 0.99 × 100 + 0.5 = 99.5 gives 99 particles, and the burst makes 100, more than one block of
    // 64 holds.
    node->Emit(0.99f);
    ASSERT_EQ(node->GetParticleCount(), 100u);
    node->render(1);
    // Grown on triangles: three vertices a particle, the quad indices of 64.
    EXPECT_EQ(node->GetBufferCapacity(), 128u);
    EXPECT_EQ(node->GetVertexBuffer()->getSize(), 3u * 24u * 128u);

    // The capacity of 128 still covers 100 particles, so a check on capacity alone would keep the
    // old buffers. They are too small for quads: 3 × 24 × 128 = 9216 vertex bytes against 9600
    // needed, and 768 index bytes against 1200.
    node->SetBillboardKind(1);
    node->render(1);
    EXPECT_GE(node->GetVertexBuffer()->getSize(), 4u * 24u * 100u);
    EXPECT_GE(node->GetIndexBuffer()->getSize(), 6u * 2u * 100u);
}

TEST_F(ParticleNodeTest, RenderWritesPositionColourAndUvPerVertex) {
    Ref<CParticleSystemSceneNode> node = Make(false);
    node->SetEmitter(Ref<CParticleEmitter>(new CPointEmitter(vector3df(5.0f, 0.0f, 0.0f))));
    node->SetDirection(vector3df(0.0f, 0.0f, 0.0f));
    node->SetMinColor({10, 20, 30, 40});
    // Equal minimum and maximum give the same colour whatever is drawn.
    node->SetMaxColor({10, 20, 30, 40});
    node->SetWidth(2.0f);
    node->SetHeight(4.0f);
    node->SetAlignedToMotion(false);
    node->Emit(0.0f);
    ASSERT_EQ(node->GetParticleCount(), 1u);
    // The camera is brought up to date before the node builds its corners. Seen along y, the quad
    // has its width along x, so with a width of 2 the corners sit at x = 4 and x = 6.
    camera_->recomputeAbsoluteTransform(true, true);
    camera_->render(0);
    node->render(CParticleSystemSceneNode::kRefreshOnly);
    const auto* bytes = static_cast<const uint8_t*>(node->GetVertexBuffer()->getClientData());
    ASSERT_NE(bytes, nullptr);
    // Four vertices of 24 bytes: the colour at 12, u and v at 16 and 20.
    const float expectedUv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // The corners run round the quad, (1, 0), (1, 1), (0, 1), (0, 0), which is the order the index
    // pattern relies on.
    for (int v = 0; v < 4; ++v) {
        const uint8_t* vertex = bytes + 24 * v;
        float xyz[3];
        float uv[2];
        std::memcpy(xyz, vertex, sizeof xyz);
        std::memcpy(uv, vertex + 16, sizeof uv);
        EXPECT_EQ(vertex[12], 10);
        EXPECT_EQ(vertex[13], 20);
        EXPECT_EQ(vertex[14], 30);
        EXPECT_EQ(vertex[15], 40);
        EXPECT_FLOAT_EQ(uv[0], expectedUv[v][0]) << v;
        EXPECT_FLOAT_EQ(uv[1], expectedUv[v][1]) << v;
        // The quad is centred on the particle: corners one half-width away.
        EXPECT_NEAR(std::fabs(xyz[0] - 5.0f), 1.0f, 1e-4f) << v;
    }
}

// The fade is written back into the pool, so a colour darkens with the number of renders and not
// with time, and a refresh counts as a render. Values are truncated each time: alpha 255 goes to
// 127 and then to 63.
TEST_F(ParticleNodeTest, FadeDarkensStoredColourEachRender) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinColor({200, 100, 50, 255});
    node->SetMaxColor({200, 100, 50, 255});
    node->SetFade(0.5f);
    node->Emit(0.0f);
    camera_->render(0);
    node->render(CParticleSystemSceneNode::kRefreshOnly);
    EXPECT_EQ(node->GetPool()[0].color[0], 100);
    node->render(CParticleSystemSceneNode::kRefreshOnly);
    EXPECT_EQ(node->GetPool()[0].color[0], 50);
    EXPECT_EQ(node->GetPool()[0].color[3], 63);
}

// The first four atlas values are left, bottom, right and top. From version 0x20015 the first cell
// is cut from that region: left 0.5 and right 1 over two columns give 0.5 to 0.75. With 0x20014
// the region is ignored and the whole texture is divided, giving 0 to 0.5.
TEST_F(ParticleNodeTest, SpriteCellsFollowTheAtlasFromTheRegionVersion) {
    struct Case {
        uint32_t version;
        uint8_t columns;
        uint8_t rows;
        float atlas[6];
        float expected[4];
    };
    const Case cases[] = {
        {0x20015, 4, 2, {0, 1, 1, 0, 1, 0}, {0, 0.5f, 0.25f, 0}},
        {0x20015, 2, 2, {0.5f, 1, 1, 0.5f, 1, 0}, {0.5f, 0.75f, 0.75f, 0.5f}},
        {0x20014, 2, 2, {0.5f, 1, 1, 0.5f, 1, 0}, {0, 0.5f, 0.5f, 0}},
        // A grid of 0 columns shows the whole region as one cell.
        {0x20015, 0, 1, {0, 1, 1, 0, 1, 0}, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        Ref<CParticleSystemSceneNode> node = Make();
        // The version is static and has to be in place before UpdateFrameRects works out the
        // cells.
        CParticleSystemSceneNode::SetPackVersion(c.version);
        node->SetLayerAtlas(0, c.atlas);
        node->SetSpriteSheet(true, c.columns, c.rows, 999);
        node->UpdateFrameRects();
        float coords[6];
        node->GetLayerCoords(0, coords);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(coords[i], c.expected[i]) << std::hex << c.version << " " << i;
        }
    }
    // The static version outlives the nodes and would reach later tests in this process, so it is
    // left at 0x20015 whichever row ran last.
    CParticleSystemSceneNode::SetPackVersion(0x20015);
}

TEST_F(ParticleNodeTest, AttachedSceneHidesWithTheLastParticleAndFreezesWhilePaused) {
    Ref<CParticleSystemSceneNode> node = Make();
    node->SetMinLifetime(100);
    node->SetMaxLifetime(100);
    node->SetMinDuration(50);
    node->SetMaxDuration(50);
    node->Restart(true);
    Ref<scene::ISceneNode> shock(new scene::CEmptySceneNode(7));
    node->AttachScene(shock, "ring.bdae");
    EXPECT_EQ(shock->getParent(), node.get());
    EXPECT_EQ(node->GetAttachedSceneName(), "ring.bdae");

    // Pausing clears the scene's animated flag, which stops the attached scene along with the
    // particles; resuming sets it again.
    node->SetPaused(true);
    EXPECT_EQ(shock->getFlags() & scene::ESNF_ANIMATED, 0u);
    node->Update(0.1f);  // paused: nothing moves, nothing is emitted
    EXPECT_EQ(node->GetParticleCount(), 0u);
    node->SetPaused(false);
    EXPECT_NE(shock->getFlags() & scene::ESNF_ANIMATED, 0u);

    node->Update(0.06f);  // emits one
    EXPECT_EQ(node->GetParticleCount(), 1u);
    EXPECT_TRUE(shock->isVisible());
    // The frame of birth counts towards a particle's age: 60 + 60 = 120 ms is past the lifetime of
    // 100. Emission has stopped as well, since 60 ms already exceeds the duration of 50.
    node->Update(0.06f);  // the duration is over, the particle dies
    EXPECT_EQ(node->GetParticleCount(), 0u);
    EXPECT_FALSE(shock->isVisible());
    node->Restart(false);
    EXPECT_TRUE(shock->isVisible());

    // Attaching nothing detaches the scene and forgets its name.
    node->AttachScene(nullptr, "");
    // The scene is still valid here because shock holds a reference of its own.
    EXPECT_EQ(shock->getParent(), nullptr);
    EXPECT_EQ(node->GetAttachedScene(), nullptr);
    EXPECT_EQ(node->GetAttachedSceneName(), "");
}

// Pins down what a clone takes over, what it leaves at defaults and what it changes on the way. A
// change to clone() that copies one more field will fail here, even if it looks harmless.
TEST_F(ParticleNodeTest, CloneCopiesItsListAndKeepsItsQuirks) {
    Ref<CParticleSystemSceneNode> source = Make(false);
    // The raw pointer stays usable after SetEmitter because the source keeps the emitter alive. It
    // serves to show that the copy has a ring of its own.
    auto* ring = new CRingEmitter(vector3df(1.0f, 2.0f, 3.0f));
    ring->minRadius = 4.0f;
    ring->maxRadius = 5.0f;
    // This angle is not carried over: the copied ring is expected to have 0.
    ring->angleX = 90.0f;
    source->SetEmitter(Ref<CParticleEmitter>(ring));
    source->AddAffector(source->CreateForceAffector(vector3df(0.0f, 0.0f, -1.0f), 0.25f, 0.75f));
    source->AddAffector(source->CreateSpinAffector(10, 20, 0.0f, 1.0f));
    source->SetMinEmitRate(3);
    source->SetMaxEmitRate(9);
    source->SetMinColor({1, 2, 3, 4});
    source->SetSpreadY(45);
    source->SetMinDuration(700);
    source->SetMaxDuration(700);
    source->SetInterpolateEmission(true);
    source->SetFade(0.25f);
    source->SetScaleWithParent(true);
    source->SetEmissionScale(3.0f);
    const float atlas[6] = {0, 1, 1, 0, 0.5f, 0.5f};
    source->SetLayerAtlas(0, atlas);
    source->setName("smoke");

    Ref<scene::ISceneNode> cloned = source->clone();
    auto* copy = static_cast<CParticleSystemSceneNode*>(cloned.get());
    EXPECT_STREQ(copy->getName(), "smoke");
    EXPECT_EQ(copy->GetMinEmitRate(), 3u);
    EXPECT_EQ(copy->GetMaxEmitRate(), 9u);
    EXPECT_EQ(copy->GetMinColor()[2], 3);
    EXPECT_EQ(copy->GetSpreadY(), 45);
    // Minimum and maximum are both 700, so the chosen duration is known without scripting a draw.
    EXPECT_EQ(copy->GetChosenDuration(), 700);
    EXPECT_EQ(copy->GetMaxParticles(), source->GetMaxParticles());
    // The pool's request stays at the constructor's until the scale is set.
    EXPECT_EQ(copy->GetPool().GetMaxParticles(), 30);

    ASSERT_NE(copy->GetEmitter(), nullptr);
    // Guards the downcast below, which does no check of its own.
    ASSERT_EQ(copy->GetEmitter()->GetType(), EPET_RING);
    auto* copiedRing = static_cast<CRingEmitter*>(copy->GetEmitter().get());
    EXPECT_NE(copiedRing, ring);
    EXPECT_EQ(copiedRing->GetCenter(), vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(copiedRing->maxRadius, 5.0f);
    EXPECT_FLOAT_EQ(copiedRing->angleX, 0.0f);

    ASSERT_EQ(copy->GetAffectors().size(), 2u);
    EXPECT_EQ(copy->GetAffectors()[0]->GetType(), EPAT_FORCE);
    EXPECT_FLOAT_EQ(copy->GetAffectors()[0]->GetStart(), 0.25f);
    EXPECT_NE(copy->GetAffectors()[0].get(), source->GetAffectors()[0].get());
    EXPECT_EQ(copy->GetAffectors()[1]->GetType(), EPAT_SPIN);

    // Not copied: interpolation, fade, scale with parent.
    EXPECT_FALSE(copy->IsInterpolatingEmission());
    EXPECT_FLOAT_EQ(copy->GetFade(), 1.0f);
    EXPECT_FALSE(copy->IsScaledWithParent());
    // The atlas region comes across with its second and fourth exchanged
    // and its last two at their defaults.
    const float* copiedAtlas = copy->GetLayerAtlas(0);
    const float expectedAtlas[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(copiedAtlas[i], expectedAtlas[i]) << i;
    }
    manager_->getRootSceneNode()->addChild(copy);
    // cloned still holds a reference, so the copy outlives its removal from the graph.
    copy->remove();
}

}  // namespace
