// The glyph atlas's best-fit placement of 2000 glyph rectangles (cell-sized,
// as the bitmap-font provider asks for them) beside stb_rect_pack's skyline
// packer, the library a user would pick instead. Both place the same
// rectangles in the same 2048 x 1024 atlas; each run reports how many it
// placed and the share of the atlas they cover.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/script/texture_cache.h"

#include "stb_rect_pack.h"

namespace {

constexpr int kAtlasWidth = 2048;
constexpr int kAtlasHeight = 1024;
constexpr int kGlyphs = 2000;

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

int64_t totalArea() {
    int64_t area = 0;
    for (const Size& s : glyphSizes()) {
        area += static_cast<int64_t>(s.w) * s.h;
    }
    return area;
}

int placeWithAtlas() {
    swf::TextureCache atlas(kAtlasWidth, kAtlasHeight, 4, swf::SwfString(""));
    int placed = 0;
    uint64_t key = 0;
    for (const Size& s : glyphSizes()) {
        placed += atlas.add(++key, s.w, s.h) != nullptr ? 1 : 0;
    }
    return placed;
}

int placeWithStb() {
    static std::vector<stbrp_node> nodes(kAtlasWidth);
    std::vector<stbrp_rect> rects(glyphSizes().size());
    for (size_t i = 0; i < rects.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        rects[i].w = glyphSizes()[i].w;
        rects[i].h = glyphSizes()[i].h;
    }
    stbrp_context context;
    stbrp_init_target(&context, kAtlasWidth, kAtlasHeight, nodes.data(),
                      static_cast<int>(nodes.size()));
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    int placed = 0;
    for (const stbrp_rect& r : rects) {
        placed += r.was_packed ? 1 : 0;
    }
    return placed;
}

void report(benchmark::State& state, int placed) {
    state.counters["placed"] = placed;
    state.counters["fill"] = static_cast<double>(totalArea()) * placed / kGlyphs /
                             (static_cast<double>(kAtlasWidth) * kAtlasHeight);
}

void BM_GlyphAtlasBestFit(benchmark::State& state) {
    int placed = 0;
    for (auto _ : state) {
        placed = placeWithAtlas();
        benchmark::DoNotOptimize(placed);
    }
    report(state, placed);
}

void BM_StbRectPack(benchmark::State& state) {
    int placed = 0;
    for (auto _ : state) {
        placed = placeWithStb();
        benchmark::DoNotOptimize(placed);
    }
    report(state, placed);
}

BENCHMARK(BM_GlyphAtlasBestFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbRectPack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Both sides must place every rectangle before their times mean the same.
    const int atlas = placeWithAtlas();
    const int stb = placeWithStb();
    if (atlas != kGlyphs || stb != kGlyphs) {
        std::fprintf(stderr, "placed %d (atlas) and %d (stb_rect_pack) of %d glyphs\n", atlas, stb,
                     kGlyphs);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
