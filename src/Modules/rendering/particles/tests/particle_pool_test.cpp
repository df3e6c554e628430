/*
 * Checks how particles are stored, stepped and turned into vertices, by driving the pool, update
 * and vertex-building functions directly on small hand-built states. A `CParticleSystemState`
 * holds the settings shared by its particles (tracks, affectors, billboard options, camera axis),
 * and a particle reaches it through its owner pointer. The update tests advance age and motion and
 * compare against hand-computed results, or compare a batch step with the one-by-one step. The
 * vertex tests then build from the resulting record and read back positions, texture coordinates
 * and colours. Steps are given in seconds while velocities are per millisecond, so a step of 0.5
 * applies 500 times the velocity.
 */
#include "particle_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "particle_test_support.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

using vertix::core::vector3df;

vector3df At(const SParticleVertex& v) {
    return {v.x, v.y, v.z};
}

// A resting kind-1 particle of size 2 × 4 at the origin, owned by `node`.
SParticle Resting(CParticleSystemState* node) {
    SParticle particle;
    // The reset comes first because it writes the record's defaults and owner; the values set
    // below would otherwise be overwritten. Kind and position are left at what the reset gives.
    ResetParticle(particle, node);
    particle.size = {2.0f, 4.0f};
    particle.lifetime = 1.0f;
    const uint8_t color[4] = {10, 20, 30, 40};
    std::memcpy(particle.color, color, 4);
    return particle;
}

// A state seen through an identity view, as the node leaves it after a render.
class ParticleVertices : public ::testing::Test {
protected:
    ParticleVertices() { node.cameraForward = vector3df(0.0f, 0.0f, 1.0f); }

    // Builds into a buffer whose unwritten entries keep a marker.
    void Build(SParticle& particle) {
        // Refilled on each build, so a test that builds twice cannot mistake vertices left by the
        // first build for output of the second.
        for (SParticleVertex& v : vertices) {
            v = {-99.0f, -99.0f, -99.0f, {0, 0, 0, 0}, -99.0f, -99.0f};
        }
        // Writing starts at index 1, which leaves entry 0 as a guard in front.
        BuildParticleVertices(particle, vertices, 1, node);
    }

    CParticleSystemState node;
    // One guard, four vertices for the largest shape, one guard. A triangle uses entries 1 to 3,
    // so entry 4 then serves as its trailing guard.
    SParticleVertex vertices[6];
};

// The boundary lies between 1999, which is kept, and 2000, which gives a pool of a single particle
// rather than one clamped to 1999. The request takes effect at `Allocate`, so each row uses a new
// pool.
TEST(ParticlePool, RequestedMaximumAbove1999BecomesOne) {
    struct Row {
        int32_t request;
        uint32_t capacity;
    };
    for (const Row& row :
         {Row{64, 64}, Row{800, 800}, Row{1999, 1999}, Row{2000, 1}, Row{65535, 1}}) {
        CParticlePool pool;
        pool.SetMaxParticles(row.request);
        pool.Allocate();
        EXPECT_EQ(pool.GetCapacity(), row.capacity) << row.request;
        // Right after allocation nothing is live, so the free count equals the whole capacity.
        EXPECT_EQ(pool.GetFree(), row.capacity);
    }
}

// Two limits apply to `Acquire`: the array's capacity and the fixed live maximum. Whichever is
// reached first makes it return null, and callers have to expect that.
TEST(ParticlePool, NeverHoldsMoreThan500Live) {
    CParticleSystemState node;
    CParticlePool pool;
    pool.SetMaxParticles(800);
    EXPECT_EQ(pool.Acquire(&node), nullptr);  // no array yet
    pool.Allocate();
    for (uint32_t i = 0; i < kMaxLiveParticles; ++i) {
        SParticle* particle = pool.Acquire(&node);
        ASSERT_NE(particle, nullptr) << i;
        EXPECT_EQ(particle->owner, &node);
        EXPECT_TRUE(particle->alive);
    }
    EXPECT_EQ(pool.Acquire(&node), nullptr);
    EXPECT_EQ(pool.GetCount(), 500u);
    // Free records are capacity minus live ones, 800 - 500 = 300. A free count above zero
    // therefore does not promise that `Acquire` succeeds.
    EXPECT_EQ(pool.GetFree(), 300u);
    // A small capacity is the limit before 500.
    CParticlePool small;
    small.SetMaxParticles(3);
    small.Allocate();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(small.Acquire(&node), nullptr);
    }
    EXPECT_EQ(small.Acquire(&node), nullptr);
}

// Removal does not keep order: the last live record is copied into the gap. An index or pointer to
// a particle may refer to a different one after `Remove`, and a loop that removes at i has to look
// at i again.
TEST(ParticlePool, RemovalMovesTheLastAndTheLastRemovalFreesTheArray) {
    CParticleSystemState node;
    CParticlePool pool;
    pool.Allocate();
    for (int i = 0; i < 3; ++i) {
        // The layer serves as a tag here, to tell which record ended up in which slot.
        pool.Acquire(&node)->layer = i;
    }
    // Layers 0, 1, 2 become 2, 1: the record tagged 2 fills slot 0 and the one tagged 1 stays put.
    pool.Remove(0);
    ASSERT_EQ(pool.GetCount(), 2u);
    EXPECT_EQ(pool[0].layer, 2);
    EXPECT_EQ(pool[1].layer, 1);
    pool.Remove(5);  // past the live records: nothing
    EXPECT_EQ(pool.GetCount(), 2u);
    // Taken from the back, so no record has to move. The second call brings the count to zero, and
    // that is what releases the array and drops the capacity to 0.
    pool.Remove(1);
    pool.Remove(0);
    EXPECT_FALSE(pool.HasArray());
    EXPECT_EQ(pool.GetCapacity(), 0u);
    EXPECT_EQ(pool.Acquire(&node), nullptr);  // until Allocate runs again
    pool.Allocate();
    SParticle* again = pool.Acquire(&node);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, 1);  // a fresh array's record
    EXPECT_EQ(again->age, 0.0f);
    pool.Clear();
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_FALSE(pool.HasArray());
}

// Kinds 0 to 2 are quads drawn as two triangles, 4 vertices and 6 indices; kinds 3 to 5 are single
// triangles. Kind 6, the mesh, and values outside the range add nothing to the vertex buffer, so
// buffer sizes can be summed without a special case.
TEST(ParticlePool, KindsGiveTheirVertexAndIndexCounts) {
    struct Row {
        int32_t kind;
        uint32_t vertices;
        uint32_t indices;
    };
    const Row rows[] = {{-1, 0, 0}, {0, 4, 6}, {1, 4, 6}, {2, 4, 6}, {3, 3, 3},
                        {4, 3, 3},  {5, 3, 3}, {6, 0, 0}, {7, 0, 0}};
    for (const Row& row : rows) {
        SParticle particle;
        SetParticleKind(particle, row.kind);
        EXPECT_EQ(GetParticleVertexCount(particle), row.vertices) << row.kind;
        EXPECT_EQ(GetParticleIndexCount(particle), row.indices) << row.kind;
    }
}

// The mesh particle's scene node follows the particle and leaves the scene
// when the particle stops being a mesh or is removed.
TEST(ParticlePool, MeshParticlesArePlacedAndTakenOutOfTheScene) {
    vertix::Ref<vertix::scene::CEmptySceneNode> root(new vertix::scene::CEmptySceneNode(1));
    CParticleSystemState node;
    node.cameraForward = vector3df(0.0f, 0.0f, 1.0f);
    CParticlePool pool;
    pool.Allocate();
    for (int i = 0; i < 2; ++i) {
        SParticle* particle = pool.Acquire(&node);
        particle->kind = 6;
        particle->mesh = new vertix::scene::CEmptySceneNode(10 + i);
        root->addChild(particle->mesh.get());
        particle->size = {3.0f, 1.0f};
        particle->lifetime = 5.0f;
        particle->velocity = vector3df(0.002f, 0.0f, 0.0f);
    }
    // These references keep the two nodes alive and reachable after their records change kind or
    // are removed, so the parent links can still be checked.
    vertix::Ref<vertix::scene::ISceneNode> first = pool[0].mesh;
    vertix::Ref<vertix::scene::ISceneNode> second = pool[1].mesh;
    // Hidden on purpose, so that the visibility check below shows that building the vertices turns
    // the node on.
    first->setVisible(false);
    // The update writes the new position to the mesh node as well: 0.002 per millisecond over 500
    // ms gives x = 1.
    UpdateParticle(pool[0], 0.5f);
    EXPECT_EQ(first->getPosition(), vector3df(1.0f, 0.0f, 0.0f));

    SParticleVertex untouched[4] = {};
    untouched[0].x = -99.0f;
    // For a mesh the build step places the scene node and leaves the vertex array alone, which the
    // marker in entry 0 shows.
    BuildParticleVertices(pool[0], untouched, 0, node);
    EXPECT_EQ(untouched[0].x, -99.0f);
    EXPECT_TRUE(first->isVisible());
    // The scale is uniform and comes from the width, 3; the height of 1 plays no part.
    EXPECT_EQ(first->getScale(), vector3df(3.0f, 3.0f, 3.0f));
    // Aligned to motion: the mesh's up axis (0, 1, 0) turned onto +x.
    const vertix::core::quaternion q = first->getRotation();
    const vector3df axis(q.x, q.y, q.z);
    const vector3df upAxis(0.0f, 1.0f, 0.0f);
    // Rotates the up axis by the quaternion without a matrix: with a the vector part, t = 2(a × v)
    // and the result is v + w·t + a × t. Comparing the turned axis avoids depending on the sign of
    // q, since q and -q are the same rotation.
    const vector3df t = axis.crossProduct(upAxis) * 2.0f;
    ExpectNear(upAxis + t * q.w + axis.crossProduct(t), vector3df(1.0f, 0.0f, 0.0f), 1e-5f);

    // Changing the kind through `SetParticleKind` detaches the node from its parent. The record
    // still keeps its reference to the mesh, as the last check of this test shows.
    SetParticleKind(pool[1], 1);
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(first->getParent(), root.get());
    pool.Remove(0);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(pool.GetCount(), 1u);
    // The surviving record moved from slot 1 to slot 0 and brought its mesh reference along.
    EXPECT_EQ(pool[0].mesh, second);
}

// The scale is that of the scene node's parent and is applied per axis. With 500 ms: x = 1 +
// 0.001·500·2 = 2, y = 1 + 0.002·500·1 = 2, z = 1 - 0.001·500·3 = -0.5.
TEST(ParticleUpdate, MovesByVelocityPerMillisecondTimesTheParentScale) {
    vertix::Ref<vertix::scene::CEmptySceneNode> parent(new vertix::scene::CEmptySceneNode(1));
    vertix::Ref<vertix::scene::CEmptySceneNode> child(new vertix::scene::CEmptySceneNode(2));
    parent->addChild(child.get());
    parent->setScale(vector3df(2.0f, 1.0f, 3.0f));
    CParticleSystemState node;
    node.sceneNode = child.get();
    SParticle particle = Resting(&node);
    particle.position = vector3df(1.0f, 1.0f, 1.0f);
    particle.velocity = vector3df(0.001f, 0.002f, -0.001f);
    UpdateParticle(particle, 0.5f);
    EXPECT_TRUE(particle.alive);
    EXPECT_FLOAT_EQ(particle.age, 0.5f);
    EXPECT_EQ(particle.previousPosition, vector3df(1.0f, 1.0f, 1.0f));
    ExpectNear(particle.position, vector3df(2.0f, 2.0f, -0.5f), 1e-5f);
    parent->removeChild(child.get());
}

// Age 0.9 + 0.2 passes the lifetime of 1, so the move is skipped. At this velocity a move would
// have shifted x by 200, far from the expected 3.
TEST(ParticleUpdate, ParticlePastItsLifetimeDiesWhereItWas) {
    CParticleSystemState node;
    SParticle particle = Resting(&node);
    particle.age = 0.9f;
    particle.position = vector3df(3.0f, 0.0f, 0.0f);
    particle.velocity = vector3df(1.0f, 0.0f, 0.0f);
    UpdateParticle(particle, 0.2f);
    EXPECT_FALSE(particle.alive);
    EXPECT_EQ(particle.position, vector3df(3.0f, 0.0f, 0.0f));
}

// The order matters: tracks overwrite colour, size, velocity and follow factor, affectors then
// change what the tracks wrote, and the position is moved last with the final velocity. Running
// the affector before the velocity track would lose its contribution.
TEST(ParticleUpdate, TracksThenAffectorsThenMovement) {
    CParticleSystemState node;
    node.colorTrack = std::make_unique<CColorKeyTrack>();
    // Past the start colour toward values outside a byte: clamped.
    node.colorTrack->SetKeys({{0.0f, {}}, {0.5f, {}}, {1.0f, {400.0f, -50.0f, 0.0f, 0.0f}}});
    node.velocityTrack = std::make_unique<CVector3KeyTrack>();
    node.velocityTrack->SetKeys({{0.0f, {}}, {0.5f, {}}, {1.0f, {0.0f, 0.0f, 0.0f}}});
    node.sizeTrack = std::make_unique<CVector2KeyTrack>();
    node.sizeTrack->SetKeys({{0.0f, {}}, {0.5f, {}}, {1.0f, {10.0f, 20.0f}}});
    node.followTrack = std::make_unique<CScalar3KeyTrack>();
    node.followTrack->SetChannel(0, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    // The force adds to the velocity the track wrote, before the move.
    node.affectors.push_back(new CForceAffector(vector3df(0.0f, 0.001f, 0.0f), 0.0f, 1.0f));

    SParticle particle = Resting(&node);
    particle.lifetime = 2.0f;
    particle.age = 1.0f;
    const uint8_t start[4] = {200, 200, 201, 255};
    std::memcpy(particle.startColor, start, 4);
    particle.startSize = {2.0f, 4.0f};
    particle.startVelocity = vector3df(0.002f, 0.0f, 0.0f);
    UpdateParticle(particle, 0.5f);     // life fraction 0.75
    EXPECT_EQ(particle.color[0], 255);  // 300 clamped
    EXPECT_EQ(particle.color[1], 75);   // 200 - 125
    EXPECT_EQ(particle.color[2], 100);  // 100.5 truncated
    EXPECT_EQ(particle.color[3], 127);  // 127.5 truncated
    // Halfway from the start size to the last key: (2 + 10) / 2 = 6 and (4 + 20) / 2 = 12.
    EXPECT_FLOAT_EQ(particle.size.x, 6.0f);
    EXPECT_FLOAT_EQ(particle.size.y, 12.0f);
    EXPECT_FLOAT_EQ(particle.followFactor, 0.75f);
    // The track halves x from 0.002 to 0.001, and the force adds 0.001·0.5 = 0.0005 on y. Over 500
    // ms this moves the particle by (0.5, 0.25, 0).
    ExpectNear(particle.velocity, vector3df(0.001f, 0.0005f, 0.0f), 1e-7f);
    ExpectNear(particle.position, vector3df(0.5f, 0.25f, 0.0f), 1e-5f);
}

// A force affector of its own: the pool update must still reach its Affect.
class CCountingForce : public CForceAffector {
public:
    CCountingForce() : CForceAffector(vector3df(0.0f, 0.0f, 1.0f), 0.0f, 1.0f) {}
    // Does not call the base version, so the (0, 0, 1) force given to the constructor is not
    // applied. A pool loop that handled this object as a plain force would change z instead of x
    // and leave the counter at zero.
    void Affect(SParticle& particle, float step, float lifeFraction) override {
        ++calls;
        particle.velocity.x += step * lifeFraction;
    }
    int calls = 0;
};

TEST(ParticleUpdate, APoolStepsEveryParticleAsOneByOneWithEachAffectorsOwnAffect) {
    CParticleSystemState first;
    first.affectors.push_back(new CForceAffector(vector3df(0.0f, 0.001f, 0.0f), 0.0f, 1.0f));
    first.affectors.push_back(new CSpinAffector(30, 180, 0.0f, 0.5f));
    CCountingForce* counting = new CCountingForce();
    CParticleSystemState second;
    second.affectors.push_back(counting);
    second.colorTrack = std::make_unique<CColorKeyTrack>();
    second.colorTrack->SetKeys({{0.0f, {}}, {0.5f, {}}, {1.0f, {0.0f, 90.0f, 180.0f, 255.0f}}});

    // Owners change along the run; some particles die in this step.
    constexpr int kCount = 6;
    SParticle batch[kCount];
    SParticle single[kCount];
    for (int i = 0; i < kCount; ++i) {
        // Gives the owner runs 0-1, 2-3, 4 and 5, so the pool has to change state in the middle of
        // the array and return to an owner it has already seen.
        CParticleSystemState* owner = i < 2 || i == 4 ? &first : &second;
        for (SParticle* p : {&batch[i], &single[i]}) {
            *p = Resting(owner);
            p->age = 0.3f * static_cast<float>(i);
            p->spinSpeed = 0.5f + static_cast<float>(i);
            p->velocity = vector3df(0.001f * static_cast<float>(i), 0.0f, 0.002f);
        }
    }
    UpdateParticles(batch, kCount, 0.25f);
    // One call each for particles 2, 3 and 5. The last two pass their lifetime in this very step
    // (0.9 + 0.25 and 1.5 + 0.25), so affectors run for a dying particle too.
    EXPECT_EQ(counting->calls, 3);
    for (SParticle& p : single) {
        UpdateParticle(p, 0.25f);
    }
    EXPECT_EQ(counting->calls, 6);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(batch[i].alive, single[i].alive) << i;
        EXPECT_EQ(batch[i].position, single[i].position) << i;
        EXPECT_EQ(batch[i].velocity, single[i].velocity) << i;
        EXPECT_EQ(batch[i].spinAngle, single[i].spinAngle) << i;
        EXPECT_EQ(std::memcmp(batch[i].color, single[i].color, 4), 0) << i;
    }
    // The counting force moved its particles along x, the plain one along y;
    // the spin turned only the particle inside its window.
    EXPECT_GT(batch[2].velocity.x, 0.002f);
    EXPECT_GT(batch[0].velocity.y, 0.0f);
    EXPECT_GT(batch[0].spinAngle, 0.0f);
    // The spin window ends at 0.5. Particle 0 is at fraction 0.25 and turns, particle 1 is at 0.3
    // + 0.25 = 0.55 and does not.
    EXPECT_EQ(batch[1].spinAngle, 0.0f);
}

// Owners whose affectors are all plain force and spin ones take the pool's
// own run loop; across a colour track's spans (before its keys, the first
// span that keeps the start colour, the later ones, past the end), follow
// tracks of one and of several keys and start colours at both ends of the
// byte range, it must leave every particle as the one-by-one step does, bit
// for bit.
TEST(ParticleUpdate, APoolOfForceAndSpinOwnersStepsAsOneByOneAcrossTrackSpans) {
    CParticleSystemState tracked;
    tracked.affectors.push_back(new CForceAffector(vector3df(0.0f, 0.001f, 0.0f), 0.0f, 1.0f));
    tracked.affectors.push_back(new CSpinAffector(30, 180, 0.2f, 0.7f));
    tracked.affectors.push_back(new CForceAffector(vector3df(0.003f, 0.0f, 0.0f), 0.5f, 2.0f));
    tracked.colorTrack = std::make_unique<CColorKeyTrack>();
    tracked.colorTrack->SetKeys(
        {{0.1f, {}}, {0.4f, {}}, {0.6f, {200.0f, 90.0f, 0.0f, 255.0f}}, {0.9f, {1e3f, -5.0f}}});
    tracked.followTrack = std::make_unique<CScalar3KeyTrack>();
    tracked.followTrack->SetChannel(0, {{0.0f, 0.25f}, {0.5f, 1.0f}, {0.8f, 0.5f}});
    CForceAffector* off = new CForceAffector(vector3df(1.0f, 1.0f, 1.0f), 0.0f, 1.0f);
    // A disabled affector stays in the list, and both ways of stepping have to skip it. Its force
    // is large enough to show at once if one of them did not.
    off->SetEnabled(false);
    tracked.affectors.push_back(off);
    CParticleSystemState held;
    held.affectors.push_back(new CSpinAffector(30, 180, 0.0f, 1.0f));
    held.followTrack = std::make_unique<CScalar3KeyTrack>();
    held.followTrack->SetChannel(0, {{0.5f, 0.75f}});
    // Keys out of order, and a key time that is not finite.
    CParticleSystemState unordered;
    unordered.colorTrack = std::make_unique<CColorKeyTrack>();
    unordered.colorTrack->SetKeys({{0.0f, {}}, {0.9f, {}}, {0.6f, {50.0f, 60.0f, 70.0f, 80.0f}}});
    CParticleSystemState endless;
    endless.colorTrack = std::make_unique<CColorKeyTrack>();
    endless.colorTrack->SetKeys(
        {{0.0f, {}}, {0.2f, {}}, {std::numeric_limits<float>::infinity(), {9.0f, 9.0f}}});

    constexpr int kCount = 20;
    SParticle batch[kCount];
    SParticle single[kCount];
    for (int i = 0; i < kCount; ++i) {
        // Index 12 splits the second owner's run, which gives runs of ten, two, one, one, three
        // and three particles.
        CParticleSystemState* owner = i < 10 || i == 12 ? &tracked
                                      : i < 14          ? &held
                                      : i < 17          ? &unordered
                                                        : &endless;
        for (SParticle* p : {&batch[i], &single[i]}) {
            *p = Resting(owner);
            // Spreads the ages from 0 to 0.81. After three steps of 0.0625 the oldest is at
            // 0.9975, still below the lifetime of 1, so no particle dies in this test.
            p->age = 0.09f * static_cast<float>(i % 10);
            // The product passes 255 from i = 13 on and the cast wraps it, 260 becoming 4; the
            // channel just needs varied values.
            const uint8_t start[4] = {static_cast<uint8_t>(i * 20), 0, 255,
                                      static_cast<uint8_t>(255 - i)};
            std::memcpy(p->startColor, start, 4);
            p->spinSpeed = 1.5f + static_cast<float>(i);
            p->velocity = vector3df(0.001f, 0.0f, 0.002f * static_cast<float>(i));
        }
    }
    for (int step = 0; step < 3; ++step) {
        UpdateParticles(batch, kCount, 0.0625f);
        for (SParticle& p : single) {
            UpdateParticle(p, 0.0625f);
        }
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(batch[i].alive, single[i].alive) << i;
            // Compares the bytes of three floats instead of using ==, which would accept 0 and -0
            // as equal. Checking after each step reports a difference in the step where it first
            // appears.
            EXPECT_EQ(std::memcmp(&batch[i].position, &single[i].position, 12), 0) << i;
            EXPECT_EQ(std::memcmp(&batch[i].velocity, &single[i].velocity, 12), 0) << i;
            EXPECT_EQ(std::memcmp(&batch[i].spinAngle, &single[i].spinAngle, 4), 0) << i;
            EXPECT_EQ(std::memcmp(&batch[i].followFactor, &single[i].followFactor, 4), 0) << i;
            EXPECT_EQ(std::memcmp(batch[i].color, single[i].color, 4), 0) << i;
        }
    }
    // The spans were reached: a particle in the first span keeps its start
    // colour, one past the last key shows the last key's clamped bytes.
    EXPECT_EQ(std::memcmp(batch[0].color, batch[0].startColor, 4), 0);
    const uint8_t last[4] = {255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(batch[9].color, last, 4), 0);
    // A track with one key gives that key's value everywhere: this particle is at 0.09 + 0.1875 =
    // 0.2775, before the key at 0.5.
    EXPECT_EQ(batch[11].followFactor, 0.75f);
    const uint8_t third[4] = {50, 60, 70, 80};
    // The search takes the last key at or before the fraction: key 2 from 0.6
    // on, key 0 (the start colour) below it.
    EXPECT_EQ(std::memcmp(batch[15].color, third, 4), 0);
    EXPECT_EQ(std::memcmp(batch[14].color, batch[14].startColor, 4), 0);
}

TEST_F(ParticleVertices, CameraFacingQuadCentredOrAnchored) {
    node.halfViewport[0] = node.halfViewport[1] = 100;
    SParticle particle = Resting(&node);
    Build(particle);
    // Half extents of 1 and 2 around the origin, starting at -R - U and going round by way of the
    // +U side. The particle has not moved, so motion alignment leaves the quad upright.
    const vector3df centred[4] = {{-1, -2, 0}, {-1, 2, 0}, {1, 2, 0}, {1, -2, 0}};
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(At(vertices[1 + i]), centred[i], 1e-6f);
        EXPECT_EQ(vertices[1 + i].u, uv[i][0]);
        EXPECT_EQ(vertices[1 + i].v, uv[i][1]);
        EXPECT_EQ(std::memcmp(vertices[1 + i].color, particle.color, 4), 0);
    }
    EXPECT_EQ(vertices[0].x, -99.0f);  // nothing before `first`
    EXPECT_EQ(vertices[5].x, -99.0f);  // nothing after the quad

    // Anchoring puts the position on the middle of the bottom edge: y now runs from 0 to 4 instead
    // of -2 to 2, while x stays centred.
    node.sizeAnchored = true;
    Build(particle);
    const vector3df anchored[4] = {{-1, 0, 0}, {-1, 4, 0}, {1, 4, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(At(vertices[1 + i]), anchored[i], 1e-6f);
    }
}

TEST_F(ParticleVertices, OrientationByKind) {
    struct Row {
        const char* what;
        int32_t kind;
        int32_t axis;
        float angles[3];
        float startAngle;
        vector3df right;  // R, as the first corner is P - R - U
        vector3df up;
    };
    // R is half the width and U half the height, so their lengths are 1 and 2 in every row.
    // Billboard and start angles are in degrees and add up for kind 0: 45 + 45 gives the same quad
    // as 90 about Z. For kind 2 an axis other than 0, 1 or 2 acts like axis 1.
    const Row rows[] = {
        {"kind 0 unrotated", 0, 1, {0, 0, 0}, 0, {1, 0, 0}, {0, 2, 0}},
        {"kind 0 about Z", 0, 1, {0, 0, 90}, 0, {0, 1, 0}, {-2, 0, 0}},
        {"kind 0 start angle", 0, 1, {0, 0, 45}, 45, {0, 1, 0}, {-2, 0, 0}},
        {"kind 0 about X", 0, 1, {90, 0, 0}, 0, {1, 0, 0}, {0, 0, 2}},
        {"kind 0 about Y", 0, 1, {0, 90, 0}, 0, {0, 0, -1}, {0, 2, 0}},
        {"kind 1 start angle", 1, 1, {0, 0, 0}, 90, {0, 1, 0}, {-2, 0, 0}},
        {"kind 2 about X", 2, 0, {0, 0, 0}, 0, {0, -1, 0}, {2, 0, 0}},
        {"kind 2 about Y", 2, 1, {0, 0, 0}, 0, {1, 0, 0}, {0, 2, 0}},
        {"kind 2 about Z", 2, 2, {0, 0, 0}, 0, {-1, 0, 0}, {0, 0, 2}},
        {"kind 2 other axis", 2, 7, {0, 0, 0}, 0, {1, 0, 0}, {0, 2, 0}},
    };
    // Motion alignment would add a turn of its own, so it is off while the orientation by kind is
    // measured.
    node.alignToMotion = false;
    for (const Row& row : rows) {
        node.billboardAxis = row.axis;
        for (int i = 0; i < 3; ++i) {
            node.billboardAngles[i] = row.angles[i];
        }
        SParticle particle = Resting(&node);
        particle.kind = row.kind;
        particle.startAngle = row.startAngle;
        Build(particle);
        // The particle is at the origin, so the first and third corners are exactly -(R + U) and R
        // + U.
        ExpectNear(At(vertices[1]), -row.right - row.up, 1e-5f, row.what);
        ExpectNear(At(vertices[3]), row.right + row.up, 1e-5f, row.what);
    }
    // Kinds 2 and 5 store the normalised camera axis back.
    node.cameraForward = vector3df(0.0f, 0.0f, 2.0f);
    // Building writes to the shared state here: (0, 0, 2) comes back as (0, 0, 1). The state
    // therefore cannot be treated as read-only while vertices are built.
    SParticle particle = Resting(&node);
    particle.kind = 5;
    Build(particle);
    EXPECT_EQ(node.cameraForward, vector3df(0.0f, 0.0f, 1.0f));
}

TEST_F(ParticleVertices, TrianglesUseTheThreeCoordinatePairs) {
    float* t = node.layerCoords[2];
    const float coords[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::memcpy(t, coords, sizeof(coords));
    node.layerCount = 3;
    SParticle particle = Resting(&node);
    particle.kind = 3;
    particle.layer = 2;
    particle.position = vector3df(5.0f, 0.0f, 0.0f);
    Build(particle);
    // A triangle stands on its position: the corners are P, P + R + U and P - R + U, with R = (1,
    // 0, 0) and U = (0, 2, 0).
    const vector3df corners[3] = {{5, 0, 0}, {6, 2, 0}, {4, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        ExpectNear(At(vertices[1 + i]), corners[i], 1e-6f);
        EXPECT_EQ(vertices[1 + i].u, coords[2 * i]);
        EXPECT_EQ(vertices[1 + i].v, coords[2 * i + 1]);
    }
    EXPECT_EQ(vertices[4].x, -99.0f);
    // A layer outside the arrays (damaged data) reads layer 0.
    particle.layer = 40;
    Build(particle);
    // Layer 0 was not filled by this test, so the value comes from its default coordinates and
    // differs from the 0.3 that layer 2 holds at this place.
    EXPECT_EQ(vertices[2].u, 1.0f);
    // Mesh and unknown kinds write nothing.
    for (int32_t kind : {6, 9}) {
        particle.kind = kind;
        Build(particle);
        EXPECT_EQ(vertices[1].x, -99.0f) << kind;
    }
}

TEST_F(ParticleVertices, SpinAndMotionTurnTheBillboard) {
    node.hasSpinAffector = true;
    SParticle particle = Resting(&node);
    // The spin angle is in radians, unlike the start and billboard angles. A quarter turn takes R
    // to (0, 1, 0) and U to (-2, 0, 0), so -R - U becomes (2, -1, 0).
    particle.spinAngle = 1.5707963f;
    Build(particle);
    // R (1, 0, 0) and U (0, 2, 0) turned a quarter about the view axis.
    ExpectNear(At(vertices[1]), vector3df(2.0f, -1.0f, 0.0f), 1e-5f);

    // Without a spin affector, moving right on screen turns the quad's up
    // edge along the motion.
    node.hasSpinAffector = false;
    node.halfViewport[0] = node.halfViewport[1] = 100;
    particle.previousPosition = vector3df();
    particle.position = vector3df(0.5f, 0.0f, 0.0f);
    Build(particle);
    // The edge from the first to the second corner is 2U, hence the length of 4.
    const vector3df upEdge = At(vertices[2]) - At(vertices[1]);
    ExpectNear(upEdge, vector3df(4.0f, 0.0f, 0.0f), 1e-5f);
    // A point behind the camera projects to (0, 0): no crash, some turn.
    node.viewProjection[15] = -1.0f;
    Build(particle);
    EXPECT_TRUE(std::isfinite(vertices[1].x));
}

TEST_F(ParticleVertices, NodeSpaceParticlesBlendBirthAndFollow) {
    vertix::Ref<vertix::scene::CEmptySceneNode> sceneNode(new vertix::scene::CEmptySceneNode(1));
    vertix::core::matrix4 moved;
    moved.setTranslation(vector3df(0.0f, 10.0f, 0.0f));
    sceneNode->setAbsoluteMatrix(moved);
    node.sceneNode = sceneNode.get();
    node.worldSpace = false;
    node.alignToMotion = false;
    struct Row {
        float follow;
        vector3df centre;
    };
    // Born at (4, 0, 0): stays there (follow 0), moves with the node (1), or
    // between.
    for (const Row& row : {Row{0.0f, {5, 0, 0}}, Row{1.0f, {1, 10, 0}}, Row{0.5f, {2, 7.5f, 0}}}) {
        SParticle particle = Resting(&node);
        particle.position = vector3df(1.0f, 0.0f, 0.0f);
        particle.birthPosition = vector3df(4.0f, 0.0f, 0.0f);
        particle.followFactor = row.follow;
        Build(particle);
        // Opposite corners average to the centre, whatever the quad's size.
        const vector3df centre = (At(vertices[1]) + At(vertices[3])) * 0.5f;
        ExpectNear(centre, row.centre, 1e-5f);
    }
}

TEST_F(ParticleVertices, ScaleWithParentScalesTheCorners) {
    vertix::Ref<vertix::scene::CEmptySceneNode> parent(new vertix::scene::CEmptySceneNode(1));
    vertix::Ref<vertix::scene::CEmptySceneNode> child(new vertix::scene::CEmptySceneNode(2));
    parent->addChild(child.get());
    parent->setScale(vector3df(3.0f, 0.5f, 1.0f));
    node.sceneNode = child.get();
    node.scaleWithParent = true;
    node.alignToMotion = false;
    SParticle particle = Resting(&node);
    Build(particle);
    // The parent's scale applies per axis to the corner (-1, -2, 0): -1·3 = -3 and -2·0.5 = -1.
    ExpectNear(At(vertices[1]), vector3df(-3.0f, -1.0f, 0.0f), 1e-6f);
    parent->removeChild(child.get());
}

TEST_F(ParticleVertices, SpriteSheetCellsFollowTheAge) {
    node.spriteAnimated = true;
    node.spriteColumns = 4;
    node.spriteRows = 2;
    // The cycle lasts one millisecond more than this value, here 1000 ms, so each of the 4·2 cells
    // shows for 125 ms.
    node.spriteCycle = 999;
    const float cell[6] = {0.0f, 0.5f, 0.25f, 0.0f, 1.0f, 0.0f};
    std::memcpy(node.layerCoords[0], cell, sizeof(cell));
    node.alignToMotion = false;
    struct Row {
        float age;
        float du;
        float dv;
    };
    // Cells advance along the columns first, then down a row. At 0.5 s cell 4 is column 0 of row
    // 1, so du = 0 and dv = 1/2; at 1.9 s the age wraps to 900 ms, which is cell 7, column 3 of
    // row 1. The pairs 0.124/0.125 and 0.999/1 sit on both sides of a cell change and of the wrap.
    const Row rows[] = {{0.0f, 0, 0},    {0.124f, 0, 0},        {0.125f, 0.25f, 0},
                        {0.5f, 0, 0.5f}, {0.875f, 0.75f, 0.5f}, {0.999f, 0.75f, 0.5f},
                        {1.0f, 0, 0},    {1.9f, 0.75f, 0.5f}};
    for (const Row& row : rows) {
        SParticle particle = Resting(&node);
        particle.age = row.age;
        Build(particle);
        // The last vertex is (t0 + du, t1 + dv).
        EXPECT_FLOAT_EQ(vertices[4].u, row.du) << row.age;
        EXPECT_FLOAT_EQ(vertices[4].v, 0.5f + row.dv) << row.age;
    }
    // A cycle of -1 or less, or a sheet without columns or rows, shows the
    // first cell instead of dividing by zero.
    struct Sheet {
        int32_t cycle;
        uint8_t columns;
        uint8_t rows;
    };
    // A cycle of 0 is still valid: it lasts 1 ms, so an age of whole milliseconds wraps to 0 and
    // gives the first cell as well.
    for (const Sheet& sheet :
         {Sheet{-1, 4, 2}, Sheet{-7, 4, 2}, Sheet{0, 4, 2}, Sheet{999, 0, 2}, Sheet{999, 4, 0}}) {
        node.spriteCycle = sheet.cycle;
        node.spriteColumns = sheet.columns;
        node.spriteRows = sheet.rows;
        SParticle particle = Resting(&node);
        particle.age = 0.9f;
        Build(particle);
        EXPECT_FLOAT_EQ(vertices[4].u, 0.0f) << sheet.cycle;
        EXPECT_FLOAT_EQ(vertices[4].v, 0.5f) << sheet.cycle;
    }
}

}  // namespace
