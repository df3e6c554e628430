// Processor skinning of a 10,000-vertex mesh (positions and normals, two
// influences per vertex over 32 joints), beside a plain loop that does the
// same arithmetic over the same influence lists. Both must produce the same
// vertices before either is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vertix/collada/collada_skinned_mesh.h"

namespace {

using namespace vertix;

constexpr uint32_t kVertices = 10000;
constexpr uint32_t kJoints = 32;

struct SSkinWork {
    std::vector<core::matrix4> matrices;
    std::vector<std::vector<collada::SInfluence>> lists;
    std::vector<collada::SJointInfluences> joints;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> out;

    SSkinWork()
        : matrices(kJoints), lists(kJoints), positions(3 * kVertices), normals(3 * kVertices) {
        for (uint32_t j = 0; j < kJoints; ++j) {
            float* m = matrices[j].pointer();
            m[0] = 0.9f + 0.001f * j;
            m[1] = 0.1f;
            m[4] = -0.1f;
            m[5] = 0.95f;
            m[12] = 0.5f * j;
        }
        // Vertex count stays within the u16 index of one buffer's influences:
        // the mesh is 10,000 vertices in one buffer.
        for (uint32_t v = 0; v < kVertices; ++v) {
            positions[3 * v] = static_cast<float>(v % 100);
            positions[3 * v + 1] = static_cast<float>(v / 100);
            positions[3 * v + 2] = 0.25f * static_cast<float>(v % 7);
            normals[3 * v + 2] = 1.0f;
            const uint32_t a = v % kJoints;
            const uint32_t b = (v + 1) % kJoints;
            lists[a].push_back({0.75f, static_cast<uint16_t>(v), 0});
            lists[b].push_back({0.25f, static_cast<uint16_t>(v), 0});
        }
        for (const auto& list : lists) {
            joints.push_back({list.data(), static_cast<uint32_t>(list.size())});
        }
        out.resize(6 * kVertices);
    }
};

void processorSkin(SSkinWork& work) {
    collada::skinOnProcessor(work.matrices, work.joints, kVertices,
                             reinterpret_cast<const uint8_t*>(work.positions.data()), 12,
                             reinterpret_cast<const uint8_t*>(work.normals.data()), 12,
                             reinterpret_cast<uint8_t*>(work.out.data()), 24,
                             reinterpret_cast<uint8_t*>(work.out.data() + 3), 24);
}

// The same influences and arithmetic in a bare loop over float arrays.
void plainSkin(SSkinWork& work) {
    float* out = work.out.data();
    std::memset(out, 0, work.out.size() * sizeof(float));
    for (uint32_t j = 0; j < kJoints; ++j) {
        const float* m = work.matrices[j].pointer();
        for (const collada::SInfluence& influence : work.lists[j]) {
            const float w = influence.weight;
            const float* p = &work.positions[3 * influence.vertex];
            const float* n = &work.normals[3 * influence.vertex];
            float* o = out + 6 * influence.vertex;
            for (int r = 0; r < 3; ++r) {
                o[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
                o[3 + r] += w * (m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]);
            }
        }
    }
}

// Both sides skin once and must agree (to rounding) before either is timed.
bool skinTheSame() {
    SSkinWork ours;
    SSkinWork plain;
    processorSkin(ours);
    plainSkin(plain);
    for (size_t i = 0; i < ours.out.size(); ++i) {
        if (std::fabs(ours.out[i] - plain.out[i]) > 1e-4f * (1.0f + std::fabs(plain.out[i]))) {
            return false;
        }
    }
    return true;
}

void BM_ProcessorSkinning10kVertices(benchmark::State& state) {
    if (!skinTheSame()) {
        state.SkipWithError("the processor skinning and the plain loop disagree");
        return;
    }
    SSkinWork work;
    for (auto _ : state) {
        processorSkin(work);
        benchmark::DoNotOptimize(work.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ProcessorSkinning10kVertices);

void BM_PlainLoopSkinning10kVertices(benchmark::State& state) {
    if (!skinTheSame()) {
        state.SkipWithError("the processor skinning and the plain loop disagree");
        return;
    }
    SSkinWork work;
    for (auto _ : state) {
        plainSkin(work);
        benchmark::DoNotOptimize(work.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainLoopSkinning10kVertices);

}  // namespace

BENCHMARK_MAIN();
