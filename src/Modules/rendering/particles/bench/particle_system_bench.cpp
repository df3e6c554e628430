// The particle systems' frame work per particle: 100 systems of 500 live
// particles each (a force, a spin, a colour track, camera-facing quads), one
// update step and one vertex build, beside a plain structure-of-arrays loop
// that does the same arithmetic without the node, its pool or its tracks.
// Before any timing both sides run one step and one build from the same
// particles and must agree value for value.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "particle_system_node.h"
#include "vertix/core/const_string.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/buffer.h"
#include "vertix/video/null_driver.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;

// Shared by both sides: the systems are built from these numbers, the plain loop steps with them,
// and Agree insists on exactly kLive particles in each system.
constexpr int kSystems = 100;
constexpr uint32_t kLive = 500;
constexpr float kStep = 1.0f / 60.0f;
// Added to the velocity times the step in seconds, while positions move by velocity times
// milliseconds.
const vector3df kForce(0.0f, 0.0f, -0.0005f);
// The colour track's last key; keys 0 and 1 hold the start colour.
constexpr float kEndColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The same particles as plain arrays.
struct SPlain {
    // Positions, previous positions and velocities, one array per component; index i is the
    // particle at place i in the node's pool.
    std::vector<float> px, py, pz, qx, qy, qz, vx, vy, vz;
    std::vector<float> age, life, spin, spinSpeed, w, h, follow;
    std::vector<uint8_t> color, startColor;
    std::vector<SParticleVertex> vertices;
    // The axes have no value until Agree copies them from the node's camera, so PlainBuild may run
    // only after it. The texture coordinates come earlier, from CopyToPlain.
    float right[3], up[3], forward[3], uv[6];
};

// Members are destroyed in reverse order, so the driver outlives the manager that was given a
// pointer to it. The destructor's body runs before that and takes the nodes out of the scene while
// the manager still exists.
struct SWorld {
    Ref<video::IVideoDriver> driver;
    Ref<scene::CSceneManager> manager;
    Ref<scene::CCameraSceneNode> camera;
    std::vector<Ref<CParticleSystemSceneNode>> systems;
    std::vector<SPlain> plain;

    ~SWorld() {
        for (auto& s : systems) {
            s->remove();
        }
        if (camera != nullptr) {
            camera->remove();
        }
    }
};

// Builds one node, places it in the scene 10 units further along x than the one before, and fills
// it with its particles. Equal minimum and maximum settings keep the particle count from varying.
Ref<CParticleSystemSceneNode> MakeSystem(SWorld& world, int index) {
    Ref<CParticleSystemSceneNode> node(
        new CParticleSystemSceneNode(false, index, vector3df(float(index) * 10.0f, 0.0f, 0.0f),
                                     vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)));
    world.manager->getRootSceneNode()->addChild(node.get());
    node->CreateBuffers();
    node->SetEmitter(Ref<CParticleEmitter>(new CSphereEmitter(vector3df(0.0f, 0.0f, 0.0f))));
    // The cast holds because the emitter was set to a CSphereEmitter on the line before.
    static_cast<CSphereEmitter*>(node->GetEmitter().get())->maxRadius = 50.0f;
    node->AddAffector(node->CreateForceAffector(kForce, 0.0f, 1.0f));
    node->AddAffector(node->CreateSpinAffector(30, 180, 0.0f, 1.0f));
    auto track = std::make_unique<CColorKeyTrack>();
    // The colour stays at its start value for the first half of the life and then runs straight to
    // kEndColor. PlainUpdate has the same 0.5 written into its branches, so the key times and
    // those branches must change together.
    std::vector<CColorKeyTrack::SKey> keys(3);
    keys[1].time = 0.5f;
    keys[2].time = 1.0f;
    std::memcpy(keys[2].value, kEndColor, sizeof kEndColor);
    track->SetKeys(keys);
    node->SetColorTrack(std::move(track));
    node->SetBillboardKind(1);
    node->SetSpreadZ(40);
    node->SetSpreadX(40);
    node->SetMinEmitRate(kLive);
    node->SetMaxEmitRate(kLive);
    node->SetMinLifetime(2000);
    node->SetMaxLifetime(2000);
    node->SetEmissionScale(1.0f);  // room for 1000, at most 500 live
    // Long lives, set after the limit: the particles outlive the timing.
    node->SetMinLifetime(40000000);
    node->SetMaxLifetime(50000000);
    node->Emit(0.0f);
    // One second at a rate of 500 gives the 500 particles that Agree looks for. Emission is then
    // switched off, so the timed updates work on a constant number.
    node->Emit(1.0f);
    node->SetEmitting(false);
    return node;
}

// Has to run before either side takes a step, since both must start from the same state. The
// previous positions and follow factors are only sized here; PlainUpdate writes them before
// anything could read them.
void CopyToPlain(CParticleSystemSceneNode& node, SPlain& plain) {
    const CParticlePool& pool = node.GetPool();
    const uint32_t n = pool.GetCount();
    for (auto* v : {&plain.px, &plain.py, &plain.pz, &plain.qx, &plain.qy, &plain.qz, &plain.vx,
                    &plain.vy, &plain.vz, &plain.age, &plain.life, &plain.spin, &plain.spinSpeed,
                    &plain.w, &plain.h, &plain.follow}) {
        v->resize(n);
    }
    // Four colour bytes and four vertices for each particle.
    plain.color.resize(4 * n);
    plain.startColor.resize(4 * n);
    plain.vertices.resize(4 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const SParticle& p = pool[i];
        plain.px[i] = p.position.x;
        plain.py[i] = p.position.y;
        plain.pz[i] = p.position.z;
        plain.vx[i] = p.velocity.x;
        plain.vy[i] = p.velocity.y;
        plain.vz[i] = p.velocity.z;
        plain.age[i] = p.age;
        plain.life[i] = p.lifetime;
        plain.spin[i] = p.spinAngle;
        plain.spinSpeed[i] = p.spinSpeed;
        plain.w[i] = p.size.x;
        plain.h[i] = p.size.y;
        std::memcpy(&plain.color[4 * i], p.color, 4);
        std::memcpy(&plain.startColor[4 * i], p.startColor, 4);
    }
    std::memcpy(plain.uv, node.layerCoords[0], sizeof plain.uv);
}

// Cuts the fraction off, so 127.9 becomes 127, and clamps to 0 and 255, because converting a float
// outside the byte's range is undefined. The negated test also sends NaN to 0.
uint8_t PlainColorByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

// One step: age, colour over life, follow factor, force, spin, move.
void PlainUpdate(SPlain& s, float step) {
    const size_t n = s.age.size();
    // Velocities are per millisecond: a step of 1/60 s moves a particle by about 16.67 times its
    // velocity.
    const float move = step * 1000.0f;
    for (size_t i = 0; i < n; ++i) {
        s.age[i] += step;
        // The part of its life the particle has used, taken after ageing; the colour and the force
        // window below both go by it.
        const float f = s.age[i] / s.life[i];
        // Saved before the move at the end of the loop overwrites it.
        s.qx[i] = s.px[i];
        s.qy[i] = s.py[i];
        s.qz[i] = s.pz[i];
        for (int c = 0; c < 4; ++c) {
            const float start = float(s.startColor[4 * i + c]);
            float out = start;
            if (f >= 1.0f) {
                out = kEndColor[c];
            } else if (f >= 0.5f) {
                // With a start of 200, an end of 0 and f = 0.75 this gives 200 - 200 * 0.25 / 0.5
                // = 100. At f = 0.5 it equals the start, so the colour doesn't jump where the
                // branches meet.
                out = start + (kEndColor[c] - start) * (f - 0.5f) / 0.5f;
            }
            s.color[4 * i + c] = PlainColorByte(out);
        }
        s.follow[i] = 0.0f;
        // The same span from 0 to 1 that MakeSystem gives both affectors. Past it the force and
        // the spin stop, but the particle keeps moving below.
        if (0.0f <= f && f <= 1.0f) {
            s.vx[i] += kForce.x * step;
            s.vy[i] += kForce.y * step;
            s.vz[i] += kForce.z * step;
            s.spin[i] += s.spinSpeed[i] * step;
        }
        // Uses the velocity just changed by the force; moving first would put the particle one
        // force step behind the node.
        s.px[i] += s.vx[i] * move * 1.0f;
        s.py[i] += s.vy[i] * move * 1.0f;
        s.pz[i] += s.vz[i] * move * 1.0f;
    }
}

// v turned about the unit axis a by `angle` through the unit quaternion.
inline void PlainTurn(float v[3], const float a[3], float angle) {
    // Computes v + 2c(u × v) + 2u × (u × v), with u the axis times the sine of the half angle; a
    // must have length 1. Turning (1, 0, 0) by 90 degrees about z gives t = (0, 1.414, 0), then t
    // * c = (0, 1, 0) and x = (-1, 0, 0), so the result is (0, 1, 0).
    const float half = angle * 0.5f;
    const float sn = std::sin(half);
    const float u[3] = {a[0] * sn, a[1] * sn, a[2] * sn};
    const float c = std::cos(half);
    const float t[3] = {(u[1] * v[2] - u[2] * v[1]) * 2.0f, (u[2] * v[0] - u[0] * v[2]) * 2.0f,
                        (u[0] * v[1] - u[1] * v[0]) * 2.0f};
    const float x[3] = {u[1] * t[2] - u[2] * t[1], u[2] * t[0] - u[0] * t[2],
                        u[0] * t[1] - u[1] * t[0]};
    for (int k = 0; k < 3; ++k) {
        v[k] = v[k] + t[k] * c + x[k];
    }
}

// Camera-facing quads turned by their spin, last particle first, as the
// node writes them.
void PlainBuild(SPlain& s) {
    const size_t n = s.age.size();
    // Counts an unsigned index down to 0 without wrapping in the body; with n = 0 the loop doesn't
    // run.
    for (size_t i = n; i-- > 0;) {
        const float hw = s.w[i] / 2.0f;
        const float hh = s.h[i] / 2.0f;
        float r[3] = {s.right[0] * hw, s.right[1] * hw, s.right[2] * hw};
        float u[3] = {s.up[0] * hh, s.up[1] * hh, s.up[2] * hh};
        // Both half-edges turn by the same angle about the view direction, so the quad stays a
        // rectangle facing the camera.
        PlainTurn(r, s.forward, s.spin[i]);
        PlainTurn(u, s.forward, s.spin[i]);
        const float p[3] = {s.px[i], s.py[i], s.pz[i]};
        // Particle 499 of 500 fills vertices 0 to 3 and particle 0 fills 1996 to 1999. Agree
        // compares by vertex index, so this order matters.
        SParticleVertex* out = &s.vertices[4 * (n - 1 - i)];
        static constexpr float kSign[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int v = 0; v < 4; ++v) {
            // Indexes x, y and z through one pointer, which relies on the three floats lying next
            // to each other in SParticleVertex.
            float* xyz = &out[v].x;
            for (int k = 0; k < 3; ++k) {
                const float side = kSign[v][0] < 0 ? p[k] - r[k] : p[k] + r[k];
                xyz[k] = kSign[v][1] < 0 ? side - u[k] : side + u[k];
            }
            std::memcpy(out[v].color, &s.color[4 * i], 4);
        }
        // The corners on the minus side of r take uv[2] and those on the plus side uv[0], so u
        // runs against r. The last two of the six values aren't used.
        out[0].u = s.uv[2];
        out[0].v = s.uv[1];
        out[1].u = s.uv[2];
        out[1].v = s.uv[3];
        out[2].u = s.uv[0];
        out[2].v = s.uv[3];
        out[3].u = s.uv[0];
        out[3].v = s.uv[1];
    }
}

// Absolute up to a magnitude of 1, relative above it: 0.00001 at 0.5, 0.005 at 500. A NaN makes it
// false.
bool Near(float a, float b) {
    return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fabs(a));
}

// One step and one build on both sides; false with a reason when they differ.
bool Agree(SWorld& world, const char** why) {
    for (size_t k = 0; k < world.systems.size(); ++k) {
        CParticleSystemSceneNode& node = *world.systems[k];
        SPlain& plain = world.plain[k];
        node.Update(kStep);
        PlainUpdate(plain, kStep);
        // The node has to render before its camera axes are read, and PlainBuild needs those axes,
        // so the plain build comes last.
        node.render(CParticleSystemSceneNode::kRefreshOnly);
        const float* v = node.cameraView;
        // The rows of the view matrix's rotation part, which sit four floats apart in the array:
        // the camera's right, up and forward axes in the world.
        const float right[3] = {v[0], v[4], v[8]};
        const float up[3] = {v[1], v[5], v[9]};
        const float forward[3] = {v[2], v[6], v[10]};
        std::memcpy(plain.right, right, sizeof right);
        std::memcpy(plain.up, up, sizeof up);
        std::memcpy(plain.forward, forward, sizeof forward);
        PlainBuild(plain);
        const CParticlePool& pool = node.GetPool();
        // Checked before the loops, which index both sides up to kLive.
        if (pool.GetCount() != kLive || plain.age.size() != kLive) {
            *why = "a system does not hold 500 particles";
            return false;
        }
        for (uint32_t i = 0; i < kLive; ++i) {
            const SParticle& p = pool[i];
            if (!Near(p.position.x, plain.px[i]) || !Near(p.position.z, plain.pz[i]) ||
                !Near(p.velocity.z, plain.vz[i]) || !Near(p.spinAngle, plain.spin[i]) ||
                std::memcmp(p.color, &plain.color[4 * i], 4) != 0) {
                *why = "the update steps differ";
                return false;
            }
        }
        const auto* built =
            static_cast<const SParticleVertex*>(node.GetVertexBuffer()->getClientData());
        // The null test in the condition skips the loop when there is no data; the check after it
        // then reports that case.
        for (uint32_t i = 0; built != nullptr && i < 4 * kLive; ++i) {
            const SParticleVertex& a = built[i];
            const SParticleVertex& b = plain.vertices[i];
            if (!Near(a.x, b.x) || !Near(a.y, b.y) || !Near(a.z, b.z) || a.u != b.u || a.v != b.v ||
                std::memcmp(a.color, b.color, 4) != 0) {
                *why = "the vertices differ";
                return false;
            }
        }
        if (built == nullptr) {
            *why = "the node's vertex buffer has no data";
            return false;
        }
    }
    return true;
}

// Built at the first call and shared by the benchmarks in this file, so particles keep the state
// that earlier benchmarks left them in.
SWorld& World() {
    static std::unique_ptr<SWorld> world;
    if (world == nullptr) {
        world = std::make_unique<SWorld>();
        // The driver names its objects through the interned-string pools.
        vertix::core::SConstString::TPool::initHeap();
        // Both pools must be ready before the driver is created on the next line.
        vertix::core::SConstStringArray::initHeap();
        world->driver = Ref<video::IVideoDriver>(new video::CNullDriver(nullptr, 1280, 720));
        world->manager = Ref<scene::CSceneManager>(new scene::CSceneManager(
            world->driver.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
        // The systems stand along x from 0 to 990, and the camera looks at about the middle of
        // that row.
        world->camera = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(
            -1, vector3df(500.0f, -800.0f, 300.0f), vector3df(500.0f, 0.0f, 0.0f)));
        world->manager->getRootSceneNode()->addChild(world->camera.get());
        world->manager->setCurrentCamera(world->camera.get());
        for (int i = 0; i < kSystems; ++i) {
            world->systems.push_back(MakeSystem(*world, i));
        }
        // Copied while the nodes are fresh from MakeSystem, before any Update, so both sides start
        // level.
        world->plain.resize(kSystems);
        for (int i = 0; i < kSystems; ++i) {
            CopyToPlain(*world->systems[i], world->plain[i]);
        }
    }
    return *world;
}

// Particles per second, and the time of one particle (seconds, printed with
// its SI prefix: "5n" is 5 ns).
void SetPerParticle(benchmark::State& state) {
    const double particles = double(kSystems) * kLive;
    state.SetItemsProcessed(static_cast<int64_t>(double(state.iterations()) * particles));
    // The rate is inverted into seconds per particle: an iteration of 1 ms over 50,000 particles
    // gives 20 ns.
    state.counters["per_particle"] = benchmark::Counter(
        particles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Agree steps the shared world, so it runs once, and its verdict is kept for the later benchmarks.
// Calling this first in a benchmark also gives the plain side its camera axes.
bool CheckedWorld(benchmark::State& state) {
    static bool checked = false;
    static const char* failure = nullptr;
    if (!checked) {
        checked = true;
        const char* why = nullptr;
        if (!Agree(World(), &why)) {
            failure = why;
        }
    }
    if (failure != nullptr) {
        state.SkipWithError(failure);
        return false;
    }
    return true;
}

void BM_ParticleUpdate_Node(benchmark::State& state) {
    if (!CheckedWorld(state)) {
        return;
    }
    // The world is already built by the check, so none of its setup falls into the timed loop.
    SWorld& world = World();
    for (auto _ : state) {
        for (auto& node : world.systems) {
            node->Update(kStep);
        }
        benchmark::ClobberMemory();
    }
    SetPerParticle(state);
}
BENCHMARK(BM_ParticleUpdate_Node);

void BM_ParticleUpdate_PlainLoop(benchmark::State& state) {
    if (!CheckedWorld(state)) {
        return;
    }
    SWorld& world = World();
    for (auto _ : state) {
        for (SPlain& plain : world.plain) {
            PlainUpdate(plain, kStep);
        }
        benchmark::ClobberMemory();
    }
    SetPerParticle(state);
}
BENCHMARK(BM_ParticleUpdate_PlainLoop);

void BM_ParticleVertices_Node(benchmark::State& state) {
    if (!CheckedWorld(state)) {
        return;
    }
    SWorld& world = World();
    for (auto _ : state) {
        for (auto& node : world.systems) {
            // The same call that Agree uses, so the work timed is the work compared. No step comes
            // between iterations, and the same particles are built again each time.
            node->render(CParticleSystemSceneNode::kRefreshOnly);
        }
        benchmark::ClobberMemory();
    }
    SetPerParticle(state);
}
BENCHMARK(BM_ParticleVertices_Node);

void BM_ParticleVertices_PlainLoop(benchmark::State& state) {
    if (!CheckedWorld(state)) {
        return;
    }
    SWorld& world = World();
    for (auto _ : state) {
        for (SPlain& plain : world.plain) {
            // Uses the axes Agree stored; the camera isn't read again here.
            PlainBuild(plain);
        }
        benchmark::ClobberMemory();
    }
    SetPerParticle(state);
}
BENCHMARK(BM_ParticleVertices_PlainLoop);

}  // namespace

// Supplies main, so a program can hold this macro only once.
BENCHMARK_MAIN();
