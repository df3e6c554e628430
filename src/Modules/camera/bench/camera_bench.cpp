// The camera's hot paths beside what a user would pick instead:
// - 100,000 blend channels on curves advanced one frame, each starting its
//   next curve when one ends, beside glm::catmullRom on the same control
//   points (checked equal, frame by frame, before timing);
// - the follow camera's frame (five probe rays and the centre ray) in a
//   Bullet world of 10,000 boxes, beside the same camera without its rays
//   pulled in by one sphere convexSweepTest from the pivot to the wanted
//   position; before timing, both must stay put where the way is wide open
//   and both must pull in where the centre ray hits;
// - SignedAngleAboutAxis beside glm::orientedAngle on 1,000,000 pairs, with
//   the number of pairs where they disagree by more than 0.01 degree.
// glm keeps its spline and oriented-angle helpers behind this switch.
#define GLM_ENABLE_EXPERIMENTAL

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "blend_value.h"
#include "camera_settings.h"
#include "object_services.h"
#include "player_camera.h"
#include "settings_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

using gamecam::Vec3;

float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

constexpr size_t kChannels = 100000;
constexpr int32_t kFrameMs = 16;
constexpr float kMoveSeconds = 1.0f;

// The channels' moves: each channel runs one curve after another, from the
// end of the last to a target of its own random sequence, as a camera
// re-targets its blends. A curve goes through the start and the target with
// the previous start and the target as its outer control points.
struct CurveChannels {
    std::vector<CBlendValue> channels;
    std::vector<uint32_t> seeds;

    CurveChannels() : channels(kChannels), seeds(kChannels) {
        for (size_t i = 0; i < kChannels; ++i) {
            seeds[i] = static_cast<uint32_t>(i) * 2654435761u + 1u;
            CBlendValue& c = channels[i];
            c.SetTarget(BLEND_SNAP, 0, Uniform(seeds[i], -100.0f, 100.0f), 0.0f);
            c.SetTarget(BLEND_SNAP, 0, Uniform(seeds[i], -100.0f, 100.0f), 0.0f);
            c.SetTarget(BLEND_CURVE, 0, Uniform(seeds[i], -100.0f, 100.0f), kMoveSeconds);
        }
    }
    // One frame; the sum of the values.
    float Frame() {
        float sum = 0.0f;
        for (size_t i = 0; i < kChannels; ++i) {
            CBlendValue& c = channels[i];
            c.Advance(kFrameMs);
            sum += c.value;
            if (!c.active) {
                c.SetTarget(BLEND_CURVE, 0, Uniform(seeds[i], -100.0f, 100.0f), kMoveSeconds);
            }
        }
        return sum;
    }
};

// The same moves on glm::catmullRom over the four control points.
struct GlmChannels {
    struct Segment {
        float p0, p1, p2;
        float t;
        uint32_t seed;
    };
    std::vector<Segment> segments;
    std::vector<float> values;

    GlmChannels() : segments(kChannels), values(kChannels) {
        for (size_t i = 0; i < kChannels; ++i) {
            Segment& g = segments[i];
            g.seed = static_cast<uint32_t>(i) * 2654435761u + 1u;
            // The two snaps leave the channel at rest on the second value:
            // its curve starts there with that value as the previous start.
            Uniform(g.seed, -100.0f, 100.0f);
            g.p1 = Uniform(g.seed, -100.0f, 100.0f);
            g.p0 = g.p1;
            g.p2 = Uniform(g.seed, -100.0f, 100.0f);
            g.t = 0.0f;
        }
    }
    float Frame() {
        float sum = 0.0f;
        const float step = static_cast<float>(kFrameMs) * 0.001f / kMoveSeconds;
        for (size_t i = 0; i < kChannels; ++i) {
            Segment& g = segments[i];
            g.t = std::min(g.t + step, 1.0f);
            const float v = glm::catmullRom(glm::vec1(g.p0), glm::vec1(g.p1), glm::vec1(g.p2),
                                            glm::vec1(g.p2), g.t)
                                .x;
            values[i] = v;
            sum += v;
            if (g.t >= 1.0f) {
                g.p0 = g.p1;
                g.p1 = g.p2;
                g.p2 = Uniform(g.seed, -100.0f, 100.0f);
                g.t = 0.0f;
            }
        }
        return sum;
    }
};

// Both sides over several moves: every channel's value must agree each frame
// (to rounding: the channel keeps its progress in double).
bool CurvesAgree() {
    CurveChannels ours;
    GlmChannels theirs;
    for (int frame = 0; frame < 200; ++frame) {
        ours.Frame();
        theirs.Frame();
        for (size_t i = 0; i < kChannels; ++i) {
            if (std::fabs(ours.channels[i].value - theirs.values[i]) > 0.01f) {
                return false;
            }
        }
    }
    return true;
}

void BM_BlendValueCurves(benchmark::State& state) {
    if (!CurvesAgree()) {
        state.SkipWithError("the blend curves and glm::catmullRom differ");
        return;
    }
    CurveChannels ours;
    float sum = 0.0f;
    for (auto _ : state) {
        sum += ours.Frame();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kChannels));
}
BENCHMARK(BM_BlendValueCurves);

void BM_GlmCatmullRom(benchmark::State& state) {
    if (!CurvesAgree()) {
        state.SkipWithError("the blend curves and glm::catmullRom differ");
        return;
    }
    GlmChannels theirs;
    float sum = 0.0f;
    for (auto _ : state) {
        sum += theirs.Frame();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kChannels));
}
BENCHMARK(BM_GlmCatmullRom);

// 10,000 boxes on a 100 × 100 grid, 200 apart, of random heights.
struct BoxWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BoxWorld() {
        uint32_t s = 3;
        for (int i = 0; i < 100; ++i) {
            for (int j = 0; j < 100; ++j) {
                const float height = Uniform(s, 50.0f, 600.0f);
                shapes.push_back(std::make_unique<btBoxShape>(btVector3(60.0f, 60.0f, height)));
                auto object = std::make_unique<btCollisionObject>();
                object->setCollisionShape(shapes.back().get());
                btTransform t;
                t.setIdentity();
                t.setOrigin(btVector3(i * 200.0f, j * 200.0f, height));
                object->setWorldTransform(t);
                world.addCollisionObject(object.get());
                objects.push_back(std::move(object));
            }
        }
        world.updateAabbs();
    }
};

// The camera's segment tests on the Bullet world: the closest hit.
struct BulletRays : ICollisionWorld {
    btCollisionWorld* world = nullptr;
    bool RayTest(const Vec3& from, const Vec3& to, int32_t, int32_t, Vec3& hit,
                 Vec3& normal) override {
        const btVector3 a(from.x, from.y, from.z);
        const btVector3 b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback callback(a, b);
        world->rayTest(a, b, callback);
        if (!callback.hasHit()) {
            return false;
        }
        hit = Vec3(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(),
                   callback.m_hitPointWorld.z());
        normal = Vec3(callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(),
                      callback.m_hitNormalWorld.z());
        return true;
    }
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t group, int32_t mask) override {
        Vec3 h;
        Vec3 n;
        return RayTest(from, to, group, mask, h, n);
    }
};

// A point walking between the boxes.
struct WalkingSubject : gamecam::ICameraSubject {
    Vec3 position;
    bool GetStateType(int32_t& type) const override {
        type = 5;
        return true;
    }
    std::string AnimationName() const override { return "run"; }
    Vec3 Position() const override { return position; }
    Vec3 Heading() const override { return Vec3(0.0f, 1.0f, 0.0f); }
    bool CameraPoint(Vec3& point) const override {
        point = position + Vec3(0.0f, 0.0f, 100.0f);
        return true;
    }
    float Speed() const override { return 800.0f; }
    float FallingSpeed() const override { return 0.0f; }
    Vec3 Velocity() const override { return Vec3(); }
    bool IsFighting() const override { return false; }
};

struct CameraRig {
    BoxWorld boxes;
    BulletRays rays;
    CSettingsManager settings;
    vertix::Ref<vertix::scene::CSceneManager> scene{
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr)};
    CCameraSettings cameras{scene.get(), nullptr};
    gamecam::CGameCamera camera;
    WalkingSubject subject;
    std::vector<Vec3> path;

    CameraRig() {
        rays.world = &boxes.world;
        CParamBlock& mode = cameras.BaseTable().GetOrCreateGroup("Default");
        mode.SetFloat(FixedString128("RadiusMin"), 500.0f);
        mode.SetFloat(FixedString128("RadiusMax"), 700.0f);
        mode.SetFloat(FixedString128("FOVMin"), 55.0f);
        mode.SetFloat(FixedString128("FOVMax"), 65.0f);
        mode.SetFloat(FixedString128("Pitch"), -10.0f);
        cameras.ApplyFovReduction();
        camera.SetSubject(&subject);
        camera.SetCollisionWorld(&rays);
        cameras.PushMode(&camera);
        uint32_t s = 9;
        for (int i = 0; i < 1000; ++i) {
            // Street crossings lie on the odd multiples of 100, where the
            // camera behind looks down a clear street; every other point is
            // in line with a row of boxes, with a box between it and the
            // camera.
            const float across = i % 2 == 0 ? 100.0f : 0.0f;
            path.emplace_back(float(int(Uniform(s, 0.0f, 99.0f))) * 200.0f + across,
                              float(int(Uniform(s, 0.0f, 99.0f))) * 200.0f + 100.0f, 0.0f);
        }
    }
};

Vec3 PositionOf(CameraRig& rig) {
    const auto& position = rig.cameras.State().position;
    return Vec3(position[0], position[1], position[2]);
}

// The fraction of the way from `from` to `to` a sphere of `radius` travels
// before it touches a box.
float SweepFraction(btCollisionWorld& world, const btSphereShape& sphere, const Vec3& from,
                    const Vec3& to) {
    btTransform a;
    btTransform b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(btVector3(from.x, from.y, from.z));
    b.setOrigin(btVector3(to.x, to.y, to.z));
    btCollisionWorld::ClosestConvexResultCallback callback(a.getOrigin(), b.getOrigin());
    world.convexSweepTest(&sphere, a, b, callback);
    return callback.m_closestHitFraction;
}

// The peer's camera: the same camera without its probe rays, pulled in along
// the segment from its pivot by one sphere sweep.
constexpr float kSweepRadius = 10.0f;

Vec3 SweptPosition(CameraRig& rig, const btSphereShape& sphere) {
    const Vec3 pivot = rig.camera.Pivot();
    const Vec3 wanted = PositionOf(rig);
    return pivot + (wanted - pivot) * SweepFraction(rig.boxes.world, sphere, pivot, wanted);
}

// The two ways must agree where the answer is plain: where a sphere as wide
// as the camera's probe fan passes from the pivot to the wanted position, both
// stay at the wanted position; where the centre ray alone hits a box, both
// pull in toward the pivot. Enough frames of each kind must occur.
bool ProbesAgreeWithSweep(int& clearFrames, int& blockedFrames) {
    CameraRig ours;
    CameraRig peer;
    peer.camera.SetCollisionWorld(nullptr);
    const btSphereShape sphere(kSweepRadius);
    clearFrames = 0;
    blockedFrames = 0;
    for (const Vec3& p : ours.path) {
        ours.subject.position = p;
        peer.subject.position = p;
        ours.cameras.Update(16);
        peer.cameras.Update(16);
        const vertix::scene::ICameraSceneNode* node = ours.camera.SceneCamera();
        if (node == nullptr) {
            return false;
        }
        const float n = node->getZNear();
        const float f = node->getFovy();
        const float w = 4.0f * n * std::tan(node->getAspect() * f * 0.5f);
        const float h = 2.0f * n * std::tan(f * 0.5f);
        const btSphereShape fan(std::sqrt(n * n + w * w + h * h) + 1.0f);
        const Vec3 pivot = peer.camera.Pivot();
        const Vec3 wanted = PositionOf(peer);
        if ((ours.camera.Pivot() - pivot).getLength() > 0.01f) {
            return false;
        }
        const Vec3 mine = PositionOf(ours);
        const Vec3 swept = SweptPosition(peer, sphere);
        const float reach = (wanted - pivot).getLength();
        Vec3 hit;
        Vec3 normal;
        if (SweepFraction(ours.boxes.world, fan, pivot, wanted) >= 1.0f) {
            ++clearFrames;
            if ((mine - wanted).getLength() > 0.5f || (swept - wanted).getLength() > 0.5f) {
                return false;
            }
        } else if (ours.rays.RayTest(pivot, wanted, 0, 0, hit, normal)) {
            ++blockedFrames;
            if ((mine - pivot).getLength() > reach - 1.0f ||
                (swept - pivot).getLength() > reach - 1.0f) {
                return false;
            }
        }
    }
    const int enough = static_cast<int>(ours.path.size() / 10);
    return clearFrames >= enough && blockedFrames >= enough;
}

bool ReadyToTimeProbes(benchmark::State& state) {
    int clear = 0;
    int blocked = 0;
    if (!ProbesAgreeWithSweep(clear, blocked)) {
        state.SkipWithError("the probe rays and the sphere sweep disagree where both must agree");
        return false;
    }
    state.counters["clear_frames"] = clear;
    state.counters["blocked_frames"] = blocked;
    return true;
}

void BM_CameraProbeRays(benchmark::State& state) {
    if (!ReadyToTimeProbes(state)) {
        return;
    }
    CameraRig rig;
    size_t i = 0;
    for (auto _ : state) {
        rig.subject.position = rig.path[i++ % rig.path.size()];
        rig.cameras.Update(16);
        benchmark::DoNotOptimize(rig.cameras.State().position[0]);
    }
}
BENCHMARK(BM_CameraProbeRays);

void BM_BulletSphereSweep(benchmark::State& state) {
    if (!ReadyToTimeProbes(state)) {
        return;
    }
    CameraRig rig;
    rig.camera.SetCollisionWorld(nullptr);
    const btSphereShape sphere(kSweepRadius);
    size_t i = 0;
    for (auto _ : state) {
        rig.subject.position = rig.path[i++ % rig.path.size()];
        rig.cameras.Update(16);
        benchmark::DoNotOptimize(SweptPosition(rig, sphere));
    }
}
BENCHMARK(BM_BulletSphereSweep);

constexpr size_t kPairs = 1000000;

struct AnglePairs {
    std::vector<Vec3> from;
    std::vector<Vec3> to;
    AnglePairs() {
        uint32_t s = 5;
        for (size_t i = 0; i < kPairs; ++i) {
            from.emplace_back(Uniform(s, -1.0f, 1.0f), Uniform(s, -1.0f, 1.0f), 0.0f);
            to.emplace_back(Uniform(s, -1.0f, 1.0f), Uniform(s, -1.0f, 1.0f), 0.0f);
        }
    }
};

const AnglePairs& Pairs() {
    static const AnglePairs pairs;
    return pairs;
}

void BM_SignedAngleAboutAxis(benchmark::State& state) {
    const AnglePairs& p = Pairs();
    const Vec3 axis(0.0f, 0.0f, 1.0f);
    int64_t disagreements = 0;
    for (size_t i = 0; i < kPairs; ++i) {
        const float ours = SignedAngleAboutAxis(axis, p.from[i], p.to[i]);
        const glm::vec3 a = glm::normalize(glm::vec3(p.from[i].x, p.from[i].y, 0.0f));
        const glm::vec3 b = glm::normalize(glm::vec3(p.to[i].x, p.to[i].y, 0.0f));
        const float theirs = glm::degrees(glm::orientedAngle(a, b, glm::vec3(0, 0, 1)));
        float d = std::fabs(ours - theirs);
        d = std::min(d, std::fabs(d - 360.0f));
        disagreements += d > 0.01f ? 1 : 0;
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < kPairs; ++i) {
            sum += SignedAngleAboutAxis(axis, p.from[i], p.to[i]);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["disagreements"] = static_cast<double>(disagreements);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPairs));
}
BENCHMARK(BM_SignedAngleAboutAxis);

void BM_GlmOrientedAngle(benchmark::State& state) {
    const AnglePairs& p = Pairs();
    float sum = 0.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < kPairs; ++i) {
            const glm::vec3 a = glm::normalize(glm::vec3(p.from[i].x, p.from[i].y, 0.0f));
            const glm::vec3 b = glm::normalize(glm::vec3(p.to[i].x, p.to[i].y, 0.0f));
            sum += glm::degrees(glm::orientedAngle(a, b, glm::vec3(0, 0, 1)));
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPairs));
}
BENCHMARK(BM_GlmOrientedAngle);

}  // namespace

BENCHMARK_MAIN();
