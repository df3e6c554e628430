// The world's geometry helpers beside GLM (glm::project,
// glm::intersectRayTriangle, glm::orientedAngle) on the same 1M inputs, the
// LOD-group pattern choice beside RE2 (5,000 names x 40 groups, first match
// in priority order) and the physics debug line batch beside one draw per
// line. Every pair first checks that both sides agree (the agreement rate is
// reported as a counter, and a pair that disagrees too often is not timed).
#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <re2/re2.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>
#include <glm/gtx/vector_angle.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry_helpers.h"
#include "lod_group_set.h"
#include "physics_debug_lines.h"
#include "vertix/io/memory_read_file.h"

namespace {

constexpr size_t kCount = 1000000;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int32_t kWidth = 1024, kHeight = 768;

float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

struct Inputs {
    std::vector<float> points;     // 3 per input, in front of the camera
    std::vector<float> triangles;  // 9 per input
    std::vector<float> origins, directions;
    std::vector<float> dirsA, dirsB;  // 2 per input
    SScreenView view;
    glm::mat4 glmView, glmProjection;
};

const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        uint32_t s = 42;
        in.glmView = glm::lookAt(glm::vec3(0, -500, 200), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
        in.glmProjection = glm::perspective(0.8f, float(kWidth) / kHeight, 10.0f, 100000.0f);
        std::memcpy(in.view.view, glm::value_ptr(in.glmView), sizeof(in.view.view));
        std::memcpy(in.view.projection, glm::value_ptr(in.glmProjection),
                    sizeof(in.view.projection));
        in.view.right = kWidth;
        in.view.bottom = kHeight;
        for (size_t i = 0; i < kCount; ++i) {
            in.points.insert(in.points.end(),
                             {Uniform(s, -150, 150), Uniform(s, -150, 150), Uniform(s, -100, 100)});
            for (int k = 0; k < 9; ++k) {
                in.triangles.push_back(Uniform(s, -1, 1));
            }
            in.origins.insert(in.origins.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1), 5});
            in.directions.insert(in.directions.end(),
                                 {Uniform(s, -0.2f, 0.2f), Uniform(s, -0.2f, 0.2f), -1});
            in.dirsA.insert(in.dirsA.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1)});
            in.dirsB.insert(in.dirsB.end(), {Uniform(s, -1, 1), Uniform(s, -1, 1)});
        }
        return in;
    }();
    return inputs;
}

// Too many disagreements mean the two sides compute different things.
bool Agrees(benchmark::State& state, size_t agree, size_t total, double needed) {
    const double rate = total == 0 ? 1.0 : double(agree) / double(total);
    state.counters["agreement"] = rate;
    if (rate < needed) {
        state.SkipWithError("the two sides disagree");
        return false;
    }
    return true;
}

SScreenPoint Ours(const Inputs& in, size_t i) {
    int32_t edge = -1;
    return WorldToScreen(in.view, &in.points[3 * i], edge, 0, 0);
}

glm::vec3 Theirs(const Inputs& in, size_t i) {
    return glm::project(glm::vec3(in.points[3 * i], in.points[3 * i + 1], in.points[3 * i + 2]),
                        glm::mat4(1.0f), in.glmProjection * in.glmView,
                        glm::vec4(0, 0, kWidth, kHeight));
}

// Points that land on the screen: the same pixel within one (GLM counts y up).
size_t ProjectionAgreement(const Inputs& in, size_t& total) {
    size_t agree = 0;
    total = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const glm::vec3 w = Theirs(in, i);
        if (w.x < 1 || w.x > kWidth - 1 || w.y < 1 || w.y > kHeight - 1) {
            continue;
        }
        ++total;
        const SScreenPoint p = Ours(in, i);
        agree += std::fabs(p.x - w.x) <= 1.0f && std::fabs(p.y - (kHeight - w.y)) <= 1.0f;
    }
    return agree;
}

// Checks agreement, then times `one` over every input.
template <typename Agreement, typename One>
void TimeEachInput(benchmark::State& state, Agreement agreement, One one) {
    const Inputs& in = TheInputs();
    size_t total = kCount;
    const size_t agree = agreement(in, total);
    if (!Agrees(state, agree, total, 0.999)) {
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            benchmark::DoNotOptimize(one(in, i));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_WorldToScreen(benchmark::State& state) {
    TimeEachInput(state, ProjectionAgreement, Ours);
}

void BM_GlmProject(benchmark::State& state) {
    TimeEachInput(state, ProjectionAgreement, Theirs);
}

bool OurHit(const Inputs& in, size_t i) {
    float u, v, t;
    return IntersectRayTriangle(&in.triangles[9 * i], &in.origins[3 * i], &in.directions[3 * i], u,
                                v, t, 1e-6f) &&
           t >= 0.0f;
}

bool TheirHit(const Inputs& in, size_t i) {
    const float* tri = &in.triangles[9 * i];
    glm::vec2 bary;
    float distance;
    return glm::intersectRayTriangle(
        glm::vec3(in.origins[3 * i], in.origins[3 * i + 1], in.origins[3 * i + 2]),
        glm::vec3(in.directions[3 * i], in.directions[3 * i + 1], in.directions[3 * i + 2]),
        glm::vec3(tri[0], tri[1], tri[2]), glm::vec3(tri[3], tri[4], tri[5]),
        glm::vec3(tri[6], tri[7], tri[8]), bary, distance);
}

// Our edge tolerance accepts a few more grazing hits than GLM's exact test.
size_t HitAgreement(const Inputs& in) {
    size_t agree = 0;
    for (size_t i = 0; i < kCount; ++i) {
        agree += OurHit(in, i) == TheirHit(in, i);
    }
    return agree;
}

void BM_IntersectRayTriangle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return HitAgreement(in); }, OurHit);
}

void BM_GlmIntersectRayTriangle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return HitAgreement(in); }, TheirHit);
}

float OurAngle(const Inputs& in, size_t i) {
    float a[2] = {in.dirsA[2 * i], in.dirsA[2 * i + 1]};
    float b[2] = {in.dirsB[2 * i], in.dirsB[2 * i + 1]};
    return AngleBetween2D(a, b).counterClockwise;
}

float TheirAngle(const Inputs& in, size_t i) {
    const float angle =
        glm::orientedAngle(glm::normalize(glm::vec2(in.dirsA[2 * i], in.dirsA[2 * i + 1])),
                           glm::normalize(glm::vec2(in.dirsB[2 * i], in.dirsB[2 * i + 1])));
    return angle < 0.0f ? angle + kTwoPi : angle;
}

size_t AngleAgreement(const Inputs& in) {
    size_t agree = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const float d = std::fabs(OurAngle(in, i) - TheirAngle(in, i));
        agree += d < 1e-3f || std::fabs(d - kTwoPi) < 1e-3f;
    }
    return agree;
}

void BM_AngleBetween2D(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return AngleAgreement(in); }, OurAngle);
}

void BM_GlmOrientedAngle(benchmark::State& state) {
    TimeEachInput(
        state, [](const Inputs& in, size_t&) { return AngleAgreement(in); }, TheirAngle);
}

// ---- LOD groups: 40 groups over 5,000 model names.

struct LodCase {
    CLodGroupSet set;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<RE2>> peers;  // in the set's priority order
    std::vector<std::string> peerNames;
};

const LodCase& TheLodCase() {
    static LodCase* lod = [] {
        auto* c = new LodCase;
        std::string xml = "<attributes>";
        const char* shapes[] = {"^bld%02d_", "veh.*_%02d$", "lamp+%02d", "^prop%02d.*a$",
                                "tree%02d.+x"};
        for (int g = 0; g < 40; ++g) {
            char pattern[64], group[160];
            std::snprintf(pattern, sizeof(pattern), shapes[g % 5], g);
            std::snprintf(group, sizeof(group),
                          "<group name=\"g%02d\"><int name=\"Priority\" value=\"%d\"/>"
                          "<string name=\"Regex\" value=\"%s\"/><int name=\"FloorLOD\" "
                          "value=\"2\"/></group>",
                          g, (g * 7) % 40, pattern);
            xml += group;
        }
        xml += "</attributes>";
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "bench.xml", false));
        c->set.LoadFromFile(file.get(), "bench.xml");
        for (const SLodGroupRule& group : c->set.Groups()) {
            // Every pattern of the set is plain RE2 syntax as well.
            const size_t at = xml.find("<group name=\"" + group.name + "\"");
            const size_t from = xml.find("Regex\" value=\"", at) + 14;
            const std::string pattern = xml.substr(from, xml.find('"', from) - from);
            c->peers.push_back(std::make_unique<RE2>(pattern));
            c->peerNames.push_back(group.name);
        }
        uint32_t s = 7;
        const char* stems[] = {"bld", "veh_car", "lampp", "prop", "tree", "rock"};
        for (int i = 0; i < 5000; ++i) {
            char name[64];
            const int stem = int(Uniform(s, 0, 6)) % 6;
            const int g = int(Uniform(s, 0, 40)) % 40;
            std::snprintf(name, sizeof(name), "%s%02d_%s%02d%s.bdae", stems[stem], g,
                          stem == 3 ? "a" : "", int(Uniform(s, 0, 40)) % 40,
                          Uniform(s, 0, 1) < 0.5f ? "a" : "x");
            c->names.push_back(name);
        }
        return c;
    }();
    return *lod;
}

const std::string* PeerGroup(const LodCase& c, const std::string& name) {
    for (size_t g = 0; g < c.peers.size(); ++g) {
        if (RE2::PartialMatch(name, *c.peers[g])) {
            return &c.peerNames[g];
        }
    }
    return nullptr;
}

size_t LodAgreement(const LodCase& c) {
    size_t agree = 0;
    for (const std::string& name : c.names) {
        const SLodGroupRule* ours = c.set.FindGroup(name.c_str());
        const std::string* theirs = PeerGroup(c, name);
        agree += (ours == nullptr && theirs == nullptr) ||
                 (ours != nullptr && theirs != nullptr && ours->name == *theirs);
    }
    return agree;
}

void BM_LodGroupMatch(benchmark::State& state) {
    const LodCase& c = TheLodCase();
    if (!Agrees(state, LodAgreement(c), c.names.size(), 1.0)) {
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            benchmark::DoNotOptimize(c.set.FindGroup(name.c_str()));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.names.size()));
}

void BM_Re2LodGroupMatch(benchmark::State& state) {
    const LodCase& c = TheLodCase();
    if (!Agrees(state, LodAgreement(c), c.names.size(), 1.0)) {
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            benchmark::DoNotOptimize(PeerGroup(c, name));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.names.size()));
}

// ---- Debug lines: 100k lines a frame. The target stands for the driver's
// upload: each call copies its vertices, indices and colours into one
// staging area, as a draw through client memory does, and counts the call.

class StagingTarget : public IDebugLineTarget {
public:
    void DrawLines(const float* positions, const uint16_t* indices,
                   const vertix::video::SColor* colours, uint32_t vertexCount,
                   uint32_t lineCount) override {
        mStaging.resize(size_t(vertexCount) * 16 + size_t(lineCount) * 4);
        std::memcpy(mStaging.data(), positions, size_t(vertexCount) * 12);
        std::memcpy(mStaging.data() + size_t(vertexCount) * 12, colours, size_t(vertexCount) * 4);
        std::memcpy(mStaging.data() + size_t(vertexCount) * 16, indices, size_t(lineCount) * 4);
        benchmark::DoNotOptimize(mStaging.data());
        ++calls;
        lines += lineCount;
    }
    uint64_t calls = 0;
    uint64_t lines = 0;

private:
    std::vector<uint8_t> mStaging;
};

constexpr int32_t kLines = 100000;

PhysicsVec3 LineEnd(int32_t i, float dz) {
    return {float(i % 300), float(i / 300), dz};
}

void BM_DebugLinesBatch(benchmark::State& state) {
    StagingTarget target;
    CPhysicsDebugLines lines(&target);
    lines.maxDistance = 1e9f;
    // Agreement: every line reaches the target, in two draws (65,536 vertices each at most).
    lines.Begin();
    for (int32_t i = 0; i < kLines; ++i) {
        lines.DrawLine(LineEnd(i, 0), LineEnd(i, 1), {1, 0, 0});
    }
    lines.Flush();
    if (!Agrees(state, target.lines == uint64_t(kLines) ? 1 : 0, 1, 1.0)) {
        return;
    }
    for (auto _ : state) {
        lines.Begin();
        for (int32_t i = 0; i < kLines; ++i) {
            lines.DrawLine(LineEnd(i, 0), LineEnd(i, 1), {1, 0, 0});
        }
        lines.Flush();
    }
    state.counters["draws_per_frame"] = double(target.calls) / double(state.iterations() + 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_DebugLinesOneDrawPerLine(benchmark::State& state) {
    StagingTarget target;
    static const uint16_t kPair[2] = {0, 1};
    auto frame = [&] {
        for (int32_t i = 0; i < kLines; ++i) {
            const PhysicsVec3 a = LineEnd(i, 0), b = LineEnd(i, 1);
            const float positions[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
            const vertix::video::SColor colours[2] = {vertix::video::SColor(255, 0, 0, 255),
                                                      vertix::video::SColor(255, 0, 0, 255)};
            target.DrawLines(positions, kPair, colours, 2, 1);
        }
    };
    frame();
    if (!Agrees(state, target.lines == uint64_t(kLines) ? 1 : 0, 1, 1.0)) {
        return;
    }
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

}  // namespace

BENCHMARK(BM_WorldToScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectRayTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmIntersectRayTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AngleBetween2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmOrientedAngle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodGroupMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Re2LodGroupMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebugLinesBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugLinesOneDrawPerLine)->Unit(benchmark::kMillisecond);
