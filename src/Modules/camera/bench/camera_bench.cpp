// The camera's hot paths beside what a user would pick instead:
// - 100,000 blend channels on curves advanced one frame, beside the same
//   number of glm::catmullRom evaluations of the same segments;
// - the follow camera's frame (five probe rays and the centre ray) in a
//   Bullet world of 10,000 boxes, beside one sphere convexSweepTest from
//   the pivot to the wanted position; the mean distance between the two
//   resulting positions is reported as a counter;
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

void BM_BlendValueCurves(benchmark::State& state) {
    std::vector<CBlendValue> channels(kChannels);
    uint32_t s = 1;
    for (CBlendValue& c : channels) {
        c.SetTarget(BLEND_SNAP, 0, Uniform(s, -100.0f, 100.0f), 0.0f);
        c.SetTarget(BLEND_SNAP, 0, Uniform(s, -100.0f, 100.0f), 0.0f);
        c.SetTarget(BLEND_CURVE, 0, Uniform(s, -100.0f, 100.0f), 1000.0f);
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (CBlendValue& c : channels) {
            c.Advance(16);
            sum += c.value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kChannels));
}
BENCHMARK(BM_BlendValueCurves);

void BM_GlmCatmullRom(benchmark::State& state) {
    struct Segment {
        float p0, p1, p2;
        float t;
    };
    std::vector<Segment> segments(kChannels);
    uint32_t s = 1;
    for (Segment& g : segments) {
        g = {Uniform(s, -100.0f, 100.0f), Uniform(s, -100.0f, 100.0f),
             Uniform(s, -100.0f, 100.0f), 0.0f};
    }
    float sum = 0.0f;
    for (auto _ : state) {
        for (Segment& g : segments) {
            g.t = std::min(g.t + 16.0f / 1000000.0f, 1.0f);
            sum += glm::catmullRom(glm::vec1(g.p0), glm::vec1(g.p1), glm::vec1(g.p2),
                                   glm::vec1(g.p2), g.t)
                       .x;
        }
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

// A point walking the streets between the boxes.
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
            // Street crossings lie on the odd multiples of 100.
            path.emplace_back(float(int(Uniform(s, 0.0f, 99.0f))) * 200.0f + 100.0f,
                              float(int(Uniform(s, 0.0f, 99.0f))) * 200.0f + 100.0f, 0.0f);
        }
    }
};

void BM_CameraProbeRays(benchmark::State& state) {
    CameraRig rig;
    size_t i = 0;
    for (auto _ : state) {
        rig.subject.position = rig.path[i++ % rig.path.size()];
        rig.cameras.Update(16);
    }
    benchmark::DoNotOptimize(rig.cameras.State().position[0]);
}
BENCHMARK(BM_CameraProbeRays);

void BM_BulletSphereSweep(benchmark::State& state) {
    CameraRig rig;
    btSphereShape sphere(10.0f);
    // The wanted positions and pivots the camera computes, without its rays.
    std::vector<std::pair<Vec3, Vec3>> segments;
    double difference = 0.0;
    for (const Vec3& p : rig.path) {
        rig.subject.position = p;
        rig.camera.SetCollisionWorld(nullptr);
        rig.cameras.Update(16);
        const Vec3 wanted(rig.cameras.State().position[0], rig.cameras.State().position[1],
                          rig.cameras.State().position[2]);
        segments.emplace_back(rig.camera.Pivot(), wanted);
        rig.camera.SetCollisionWorld(&rig.rays);
        rig.cameras.Update(16);
        const Vec3 ours(rig.cameras.State().position[0], rig.cameras.State().position[1],
                        rig.cameras.State().position[2]);
        btTransform from;
        btTransform to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(rig.camera.Pivot().x, rig.camera.Pivot().y, rig.camera.Pivot().z));
        to.setOrigin(btVector3(wanted.x, wanted.y, wanted.z));
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        rig.boxes.world.convexSweepTest(&sphere, from, to, callback);
        const Vec3 swept = rig.camera.Pivot() + (wanted - rig.camera.Pivot()) *
                                                    callback.m_closestHitFraction;
        difference += (swept - ours).getLength();
    }
    size_t i = 0;
    for (auto _ : state) {
        const auto& [pivot, wanted] = segments[i++ % segments.size()];
        btTransform from;
        btTransform to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(pivot.x, pivot.y, pivot.z));
        to.setOrigin(btVector3(wanted.x, wanted.y, wanted.z));
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        rig.boxes.world.convexSweepTest(&sphere, from, to, callback);
        benchmark::DoNotOptimize(callback.m_closestHitFraction);
    }
    state.counters["mean_position_difference"] = difference / double(rig.path.size());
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
