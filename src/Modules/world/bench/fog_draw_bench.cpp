// Keeping the fog-of-war picture up to date while the hero walks: the fog
// drawing into the game's own canvas (CFogImageCanvas, the RGBA picture in
// memory the level draws the fog into) beside what one would write instead,
// a plain array of 32-bit pixels whose alpha each rectangle rewrites. Both
// run the same walk through the same fog logic; before timing, both pictures
// must agree byte for byte after a whole walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fog_of_war.h"

namespace {

constexpr int32_t kCells = 256;
constexpr int32_t kWalkFrames = 240;
// The level's map colour under the fog.
constexpr uint32_t kMapColour = 0xFF3C8C50u;

SFogSettings BenchMap() {
    SFogSettings s;
    s.rightDownX = float(kCells);
    s.rightDownY = float(kCells);
    s.unitSize = 1.0f;
    s.gridSize = 16.0f;
    s.unlockMin = 12.0f;
    s.unlockMax = 12.0f;
    return s;
}

// The other way: the picture as one 32-bit pixel per texel (0xAABBGGRR, rows
// from the top), a rectangle keeping each pixel's colour and setting its alpha.
class CPixelArrayFogCanvas : public IFogCanvas {
public:
    CPixelArrayFogCanvas() : pixels(size_t(kCells) * kCells, 0) {}
    int32_t Width() const override { return kCells; }
    int32_t Height() const override { return kCells; }
    bool Begin() override { return true; }
    void End() override {}
    void DrawMapImage() override {
        std::fill(pixels.begin(), pixels.end(), kMapColour | 0xFF000000u);
    }
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t rgba) override {
        const uint32_t alpha = rgba & 0xFF000000u;
        for (int32_t y = top; y < bottom; ++y) {
            uint32_t* row = &pixels[size_t(y) * kCells];
            for (int32_t x = left; x < right; ++x) {
                row[x] = (row[x] & 0x00FFFFFFu) | alpha;
            }
        }
    }
    std::vector<uint32_t> pixels;
};

// One frame of the hero's walk: a diagonal sweep over the map.
void WalkFrame(CFogOfWar& fog, int32_t frame) {
    const float t = float(frame % kWalkFrames) / float(kWalkFrames);
    fog.UpdateHero(8.0f + t * float(kCells - 16), 8.0f + t * float(kCells - 16) * 0.5f, 0.0f);
    fog.Tick(33);
}

// Both canvases after one whole walk, byte for byte; a walk that cleared
// nothing would compare two untouched pictures, so some cell must show.
bool SidesAgree() {
    CFogOfWar ours(BenchMap(), nullptr);
    CFogImageCanvas image(kCells, kCells, kMapColour);
    ours.SetCanvas(&image);
    CFogOfWar theirs(BenchMap(), nullptr);
    CPixelArrayFogCanvas array;
    theirs.SetCanvas(&array);
    for (int32_t frame = 0; frame < kWalkFrames; ++frame) {
        for (CFogOfWar* fog : {&ours, &theirs}) {
            WalkFrame(*fog, frame);
            fog->Draw(1);
        }
    }
    const std::vector<uint8_t>& rgba = image.Rgba();
    if (rgba.size() != array.pixels.size() * 4 ||
        std::memcmp(rgba.data(), array.pixels.data(), rgba.size()) != 0) {
        return false;
    }
    bool cleared = false;
    bool fogged = false;
    for (uint32_t pixel : array.pixels) {
        cleared = cleared || (pixel >> 24) != 0xFF;
        fogged = fogged || (pixel >> 24) == 0xFF;
    }
    return cleared && fogged;
}

// The walk, frame by frame; the map starts over (outside the timing) at the
// end of each walk.
void TimeWalk(benchmark::State& state, CFogOfWar& fog) {
    if (!SidesAgree()) {
        state.SkipWithError("the two pictures differ");
        return;
    }
    int32_t frame = 0;
    for (auto _ : state) {
        WalkFrame(fog, frame++);
        fog.Draw(1);
        if (frame % kWalkFrames == 0) {
            state.PauseTiming();
            fog.ResetAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FogDrawImageCanvas(benchmark::State& state) {
    CFogOfWar fog(BenchMap(), nullptr);
    CFogImageCanvas canvas(kCells, kCells, kMapColour);
    fog.SetCanvas(&canvas);
    TimeWalk(state, fog);
    benchmark::DoNotOptimize(canvas.Rgba().data());
}
BENCHMARK(BM_FogDrawImageCanvas)->Unit(benchmark::kMicrosecond);

void BM_FogDrawPixelArray(benchmark::State& state) {
    CFogOfWar fog(BenchMap(), nullptr);
    CPixelArrayFogCanvas canvas;
    fog.SetCanvas(&canvas);
    TimeWalk(state, fog);
    benchmark::DoNotOptimize(canvas.pixels.data());
}
BENCHMARK(BM_FogDrawPixelArray)->Unit(benchmark::kMicrosecond);

}  // namespace
