// A layer's draw lists sorted as a frame sorts them: 4096 solid entries over
// 32 materials and eight rendering layers, and 4096 transparent entries at
// random distances. Ours is the in-place heap sort the layer draw uses (no
// allocation, equal entries in no particular order); the peer is std::sort
// with the same order. Both sort a fresh copy of the same list each time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "layer_render_lists.h"
#include "parameter_renderer.h"
#include "vertix/video/material.h"

namespace {

constexpr int kEntries = 4096;
constexpr int kMaterials = 32;

// The entries hold plain pointers taken from materials, so the lists are usable only while the
// fixture lives. The materials are therefore made before the first entry.
struct SFixture {
    vertix::Ref<vertix::video::CMaterialRenderer> renderer;
    std::vector<vertix::Ref<vertix::video::CMaterial>> materials;
    std::vector<SRenderEntry> solid;
    std::vector<SRenderEntry> transparent;

    SFixture() {
        renderer = pipeline_test::ParameterRenderer({{"Tint", vertix::video::ESPVT_FLOAT}},
                                                    {"main"});
        for (int i = 0; i < kMaterials; ++i) {
            materials.emplace_back(new vertix::video::CMaterial(renderer, 0));
            // Gives each material its own value, 0 to 31, so that no two carry the same parameter.
            materials.back()->setParameter(0, 0, static_cast<float>(i));
        }
        // The fixed seed gives the same lists on each run. The standard fixes the output of
        // mt19937 but not that of its distributions, which is why the draws below are reduced with
        // a plain remainder.
        std::mt19937 random(7);
        for (int i = 0; i < kEntries; ++i) {
            SRenderEntry entry;
            entry.data = static_cast<uint64_t>(i);
            entry.material = materials[random() % kMaterials].get();
            entry.renderingLayer = static_cast<int32_t>(random() % 8);
            // The solid copy is stored before the key is drawn, so it keeps the entry's initial
            // key. The transparent copy has the same data, material and layer plus a key from 0 to
            // 99999, a range in which a float holds each whole number exactly.
            solid.push_back(entry);
            entry.key = static_cast<float>(random() % 100000);
            transparent.push_back(entry);
        }
    }
};

// Built on the first call, which main makes for its check, so no benchmark times the construction.
const SFixture& Fixture() {
    static const SFixture fixture;
    return fixture;
}

// Refilling the list is part of the measured time, equally for both sorts. The reserve outside the
// loop means that assign finds room for all the entries and does not allocate.
template <class Sort>
void Run(benchmark::State& state, const std::vector<SRenderEntry>& source, Sort sort) {
    std::vector<SRenderEntry> list;
    list.reserve(source.size());
    for (auto _ : state) {
        list.assign(source.begin(), source.end());
        sort(list);
        // Nothing reads the sorted list, so this keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(list.data());
    }
    // Makes the reported rate entries per second rather than sorts: 10 iterations count as 40960
    // items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

void BM_LayerSolidHeapSort(benchmark::State& state) {
    // The last argument, -1, has to match the one in the std::sort peer and in main's check, or
    // the two would be sorting by different orders.
    Run(state, Fixture().solid, [](std::vector<SRenderEntry>& l) { SortSolidEntries(l, -1); });
}
BENCHMARK(BM_LayerSolidHeapSort);

void BM_LayerSolidStdSort(benchmark::State& state) {
    Run(state, Fixture().solid, [](std::vector<SRenderEntry>& l) {
        // The comparison is wrapped in a lambda, not passed as a function pointer, so that
        // std::sort can inline the call.
        std::sort(l.begin(), l.end(), [](const SRenderEntry& a, const SRenderEntry& b) {
            return SolidEntryBefore(a, b, -1);
        });
    });
}
BENCHMARK(BM_LayerSolidStdSort);

void BM_LayerTransparentHeapSort(benchmark::State& state) {
    Run(state, Fixture().transparent,
        [](std::vector<SRenderEntry>& l) { SortTransparentEntries(l, -1); });
}
BENCHMARK(BM_LayerTransparentHeapSort);

void BM_LayerTransparentStdSort(benchmark::State& state) {
    Run(state, Fixture().transparent, [](std::vector<SRenderEntry>& l) {
        std::sort(l.begin(), l.end(), [](const SRenderEntry& a, const SRenderEntry& b) {
            return TransparentEntryBefore(a, b, -1);
        });
    });
}
BENCHMARK(BM_LayerTransparentStdSort);

// Before timing: the two sorts must give the same order, position by
// position, up to entries the order holds equal.
template <class Before, class Sort>
bool SameOrder(const std::vector<SRenderEntry>& source, Before before, Sort sort) {
    std::vector<SRenderEntry> ours = source;
    std::vector<SRenderEntry> peer = source;
    sort(ours);
    std::sort(peer.begin(), peer.end(), before);
    for (size_t i = 0; i < ours.size(); ++i) {
        // Two entries count as equal when neither comes before the other. If the order ties
        // entries 5 and 9, one sort may leave 5, 9 and the other 9, 5, and both positions still
        // pass.
        if (before(ours[i], peer[i]) || before(peer[i], ours[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Checks both orders before the benchmark library starts, so a disagreement returns 1 and no
// timings are printed for sorts that do different work.
int main(int argc, char** argv) {
    const SFixture& f = Fixture();
    const bool solid = SameOrder(
        f.solid, [](const SRenderEntry& a, const SRenderEntry& b) { return SolidEntryBefore(a, b, -1); },
        [](std::vector<SRenderEntry>& l) { SortSolidEntries(l, -1); });
    const bool transparent = SameOrder(
        f.transparent,
        [](const SRenderEntry& a, const SRenderEntry& b) { return TransparentEntryBefore(a, b, -1); },
        [](std::vector<SRenderEntry>& l) { SortTransparentEntries(l, -1); });
    if (!solid || !transparent) {
        // Names one list only: if both disagree, solid is false and the message says "solid".
        std::fprintf(stderr, "bench_layer_sort: the heap sort and std::sort disagree (%s)\n",
                     solid ? "transparent" : "solid");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
