// Speed of the hot pixel conversions, in pixels per second (read the items
// rate as megapixels when divided by a million): RGBA8 to and from the
// 16-bit formats, and ETC1 and PVRTC decoding.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/pixel_format_desc.h"

namespace {

using namespace vertix::video;

std::vector<uint8_t> convBenchBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    std::mt19937 rng(5);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}

void BM_Convert(benchmark::State& state) {
    const uint32_t from = static_cast<uint32_t>(state.range(0));
    const uint32_t to = static_cast<uint32_t>(state.range(1));
    const uint32_t side = 1024;
    const std::vector<uint8_t> in =
        convBenchBytes(pixel_format::computeImageSize(from, side, side));
    std::vector<uint8_t> out(pixel_format::computeImageSize(to, side, side));
    for (auto _ : state) {
        pixel_format::convert(from, in.data(), 0, to, out.data(), 0, side, side, false, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetLabel(std::string(getPixelFormatName(from)) + " -> " + getPixelFormatName(to));
}
BENCHMARK(BM_Convert)
    ->Args({EPF_R8G8B8A8, EPF_R5G6B5})
    ->Args({EPF_R5G6B5, EPF_R8G8B8A8})
    ->Args({EPF_R8G8B8A8, EPF_R4G4B4A4})
    ->Args({EPF_R4G4B4A4, EPF_R8G8B8A8})
    ->Args({EPF_R8G8B8A8, EPF_B8G8R8A8})
    ->Args({EPF_COMPRESSED_RGB8_ETC, EPF_R8G8B8})
    ->Args({EPF_COMPRESSED_RGB8_ETC, EPF_R8G8B8A8})
    ->Args({EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_R8G8B8A8})
    ->Args({EPF_COMPRESSED_RGBA_PVRTC_2BPP, EPF_R8G8B8A8})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
