// The glyph cache's packing of 100,000 glyph rectangles into a 2048 x 2048
// texture, as the glyph provider inserts them (allocate, evict the oldest,
// else reset), beside stb_rect_pack's skyline packer, the library a user
// would pick instead, packing the same rectangles one at a time and
// starting over when full. Each run reports how many glyphs were placed
// and how often the texture was emptied.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/script/texture_cache.h"

#include "stb_rect_pack.h"

namespace {

constexpr int kAtlasWidth = 2048;
constexpr int kAtlasHeight = 2048;
constexpr int kGlyphs = 100000;

struct Size {
    int w, h;
};

// Glyph cells of 5 to 22 by 8 to 30 pixels plus the atlas's spare row and
// column, rounded up to 16-pixel cells, from a fixed seed.
const std::vector<Size>& glyphSizes() {
    static const std::vector<Size> sizes = [] {
        std::vector<Size> out;
        uint32_t state = 12345;
        auto next = [&state](int range) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
        };
        for (int i = 0; i < kGlyphs; ++i) {
            const int w = 5 + next(18);
            const int h = 8 + next(23);
            out.push_back({swf::TextureCache::roundUp(w + 1), swf::TextureCache::roundUp(h + 1)});
        }
        return out;
    }();
    return sizes;
}

struct Outcome {
    int placed = 0;
    int resets = 0;
};

Outcome placeWithCache() {
    swf::TextureCache cache(kAtlasWidth, kAtlasHeight, 1, swf::SwfString(""));
    Outcome out;
    uint64_t key = 0;
    for (const Size& s : glyphSizes()) {
        ++key;
        const swf::TextureCache::Entry* entry = cache.add(key, s.w, s.h);
        if (entry == nullptr) {
            entry = cache.addEvicting(key, s.w, s.h);
        }
        if (entry == nullptr) {
            cache.reset();
            ++out.resets;
            entry = cache.add(key, s.w, s.h);
        }
        out.placed += entry != nullptr ? 1 : 0;
    }
    return out;
}

Outcome placeWithStb() {
    static std::vector<stbrp_node> nodes(kAtlasWidth);
    stbrp_context context;
    stbrp_init_target(&context, kAtlasWidth, kAtlasHeight, nodes.data(),
                      static_cast<int>(nodes.size()));
    Outcome out;
    for (const Size& s : glyphSizes()) {
        stbrp_rect rect{};
        rect.w = s.w;
        rect.h = s.h;
        stbrp_pack_rects(&context, &rect, 1);
        if (!rect.was_packed) {
            stbrp_init_target(&context, kAtlasWidth, kAtlasHeight, nodes.data(),
                              static_cast<int>(nodes.size()));
            ++out.resets;
            stbrp_pack_rects(&context, &rect, 1);
        }
        out.placed += rect.was_packed ? 1 : 0;
    }
    return out;
}

void report(benchmark::State& state, const Outcome& outcome) {
    state.counters["placed"] = outcome.placed;
    state.counters["resets"] = outcome.resets;
}

void BM_GlyphCache100k(benchmark::State& state) {
    Outcome outcome;
    for (auto _ : state) {
        outcome = placeWithCache();
        benchmark::DoNotOptimize(outcome.placed);
    }
    report(state, outcome);
}

void BM_StbRectPack100k(benchmark::State& state) {
    Outcome outcome;
    for (auto _ : state) {
        outcome = placeWithStb();
        benchmark::DoNotOptimize(outcome.placed);
    }
    report(state, outcome);
}

BENCHMARK(BM_GlyphCache100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbRectPack100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both sides must place every rectangle before their times mean the same.
    const Outcome cache = placeWithCache();
    const Outcome stb = placeWithStb();
    if (cache.placed != kGlyphs || stb.placed != kGlyphs) {
        std::fprintf(stderr, "placed %d (glyph cache) and %d (stb_rect_pack) of %d glyphs\n",
                     cache.placed, stb.placed, kGlyphs);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
