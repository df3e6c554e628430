// The object frame arithmetic beside GLM, the library a user would pick for
// it: placement angles to axes (GLM's Z·Y·X Euler matrix applied to the
// default frame), the blend between two frames' quaternions (glm::slerp) and
// the orthonormal frame from a forward and up pair (glm::orthonormalize with
// a cross product). Each pair is checked to agree on every input before it is
// timed; each iteration processes the whole input set.
#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/orthonormalize.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "object_axes.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

constexpr size_t kCount = 4096;
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

struct Inputs {
    std::vector<vector3df> angles;         // degrees
    std::vector<quaternion> from, to;      // unit quaternions
    std::vector<float> t;                  // blend positions
    std::vector<vector3df> forwards, ups;  // frames to orthonormalise
};

float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        uint32_t state = 2024;
        for (size_t i = 0; i < kCount; ++i) {
            in.angles.emplace_back(Uniform(state, -180, 180), Uniform(state, -180, 180),
                                   Uniform(state, -180, 180));
            const vector3df a(Uniform(state, -180, 180), Uniform(state, -180, 180),
                              Uniform(state, -180, 180));
            in.from.push_back(QuaternionFromPair(AxesFromEuler(a).forward, AxesFromEuler(a).up));
            // Every fourth target lies within a few degrees, where the blend turns linear.
            const float spread = i % 4 == 0 ? 5.0f : 180.0f;
            const vector3df b(a.x + Uniform(state, -spread, spread),
                              a.y + Uniform(state, -spread, spread),
                              a.z + Uniform(state, -spread, spread));
            in.to.push_back(QuaternionFromPair(AxesFromEuler(b).forward, AxesFromEuler(b).up));
            in.t.push_back(Uniform(state, 0, 1));
            in.forwards.emplace_back(Uniform(state, -1, 1), Uniform(state, -1, 1),
                                     Uniform(state, 0.2f, 1));
            in.ups.emplace_back(Uniform(state, -0.3f, 0.3f), Uniform(state, -0.3f, 0.3f),
                                Uniform(state, 0.5f, 2));
        }
        return in;
    }();
    return inputs;
}

glm::vec3 Glm(const vector3df& v) {
    return {v.x, v.y, v.z};
}

glm::quat Glm(const quaternion& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

bool Near(const vector3df& a, const glm::vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

void GlmEuler(const vector3df& degrees, glm::vec3& forward, glm::vec3& up) {
    const glm::mat3 m(
        glm::eulerAngleZYX(degrees.z * kDegrees, degrees.y * kDegrees, degrees.x * kDegrees));
    forward = m * glm::vec3(0, -1, 0);
    up = m * glm::vec3(0, 0, 1);
}

void GlmOrthonormalise(glm::vec3& forward, glm::vec3& up, glm::vec3& right) {
    forward = glm::normalize(forward);
    up = glm::orthonormalize(up, forward);
    right = glm::normalize(glm::cross(forward, up));
}

// Our side takes its sines in double precision, GLM in float.
bool EulerAgrees() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < kCount; ++i) {
        const ObjectAxes ours = AxesFromEuler(in.angles[i]);
        glm::vec3 forward, up;
        GlmEuler(in.angles[i], forward, up);
        if (!Near(ours.forward, forward, 2e-6f) || !Near(ours.up, up, 2e-6f)) {
            return false;
        }
    }
    return true;
}

// Both take the shorter arc but negate different ends, so the answers may
// differ in sign, which is the same rotation. Below 1 - a·b = 0.05 ours blends
// linearly (GLM only next to 1), which bends the path by up to 5e-4 per component there
// (the linear path's own deviation from the arc at that angle).
bool SlerpAgrees() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < kCount; ++i) {
        const quaternion ours = QuaternionSlerp(in.from[i], in.to[i], in.t[i]);
        const glm::quat theirs = glm::slerp(Glm(in.from[i]), Glm(in.to[i]), in.t[i]);
        const float sign =
            ours.dotProduct(quaternion(theirs.x, theirs.y, theirs.z, theirs.w)) < 0 ? -1.0f : 1.0f;
        const bool linear = 1.0f - std::fabs(in.from[i].dotProduct(in.to[i])) < 0.05f;
        const float tolerance = linear ? 5e-4f : 2e-6f;
        if (std::fabs(ours.x - sign * theirs.x) > tolerance ||
            std::fabs(ours.y - sign * theirs.y) > tolerance ||
            std::fabs(ours.z - sign * theirs.z) > tolerance ||
            std::fabs(ours.w - sign * theirs.w) > tolerance) {
            return false;
        }
    }
    return true;
}

// GLM removes the forward part of up; ours crosses twice. Both are exact up to
// float rounding, a few units of 1e-6 apart.
bool OrthonormaliseAgrees() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < kCount; ++i) {
        vector3df forward = in.forwards[i];
        vector3df up = in.ups[i];
        const vector3df right = Orthonormalise(forward, up);
        glm::vec3 gf = Glm(in.forwards[i]), gu = Glm(in.ups[i]), gr;
        GlmOrthonormalise(gf, gu, gr);
        if (!Near(forward, gf, 1e-5f) || !Near(up, gu, 1e-5f) || !Near(right, gr, 1e-5f)) {
            return false;
        }
    }
    return true;
}

void BM_ObjectAxesFromEuler(benchmark::State& state) {
    if (!EulerAgrees()) {
        state.SkipWithError("the axes differ from GLM's");
        return;
    }
    const Inputs& in = TheInputs();
    for (auto _ : state) {
        for (const vector3df& angles : in.angles) {
            ObjectAxes axes = AxesFromEuler(angles);
            benchmark::DoNotOptimize(axes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ObjectAxesFromEuler);

void BM_GlmAxesFromEuler(benchmark::State& state) {
    if (!EulerAgrees()) {
        state.SkipWithError("the axes differ from ours");
        return;
    }
    const Inputs& in = TheInputs();
    for (auto _ : state) {
        for (const vector3df& angles : in.angles) {
            glm::vec3 forward, up;
            GlmEuler(angles, forward, up);
            benchmark::DoNotOptimize(forward);
            benchmark::DoNotOptimize(up);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmAxesFromEuler);

void BM_ObjectQuaternionSlerp(benchmark::State& state) {
    if (!SlerpAgrees()) {
        state.SkipWithError("the blend differs from GLM's");
        return;
    }
    const Inputs& in = TheInputs();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            quaternion q = QuaternionSlerp(in.from[i], in.to[i], in.t[i]);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ObjectQuaternionSlerp);

void BM_GlmQuaternionSlerp(benchmark::State& state) {
    if (!SlerpAgrees()) {
        state.SkipWithError("the blend differs from ours");
        return;
    }
    const Inputs& in = TheInputs();
    std::vector<glm::quat> from, to;
    for (size_t i = 0; i < kCount; ++i) {
        from.push_back(Glm(in.from[i]));
        to.push_back(Glm(in.to[i]));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            glm::quat q = glm::slerp(from[i], to[i], in.t[i]);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmQuaternionSlerp);

void BM_ObjectOrthonormalise(benchmark::State& state) {
    if (!OrthonormaliseAgrees()) {
        state.SkipWithError("the frame differs from GLM's");
        return;
    }
    const Inputs& in = TheInputs();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            vector3df forward = in.forwards[i];
            vector3df up = in.ups[i];
            vector3df right = Orthonormalise(forward, up);
            benchmark::DoNotOptimize(right);
            benchmark::DoNotOptimize(up);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ObjectOrthonormalise);

void BM_GlmOrthonormalise(benchmark::State& state) {
    if (!OrthonormaliseAgrees()) {
        state.SkipWithError("the frame differs from ours");
        return;
    }
    const Inputs& in = TheInputs();
    std::vector<glm::vec3> forwards, ups;
    for (size_t i = 0; i < kCount; ++i) {
        forwards.push_back(Glm(in.forwards[i]));
        ups.push_back(Glm(in.ups[i]));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            glm::vec3 forward = forwards[i], up = ups[i], right;
            GlmOrthonormalise(forward, up, right);
            benchmark::DoNotOptimize(right);
            benchmark::DoNotOptimize(up);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GlmOrthonormalise);

}  // namespace

BENCHMARK_MAIN();
