// Saving a photo: one 1920 x 1080 RGB capture encoded as PNG by the writer
// the photo path uses (libpng with its default filters and compression),
// by libspng and by stb_image_write, each into memory so that only the
// encoder is timed. Each reports the encoded size as a counter: a faster
// encoder that writes a much larger file is no gain on a phone's storage.
#include <benchmark/benchmark.h>

#include <spng.h>

#include <cstdint>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "test_files.h"
#include "vertix/video/image.h"
#include "vertix/video/image_writer.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// A capture of a rendered scene rather than noise: smooth sky gradient,
// flat blocks and some fine detail, as the game's frames look.
const std::vector<uint8_t>& Capture() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t{kWidth} * kHeight * 3);
        uint32_t state = 7;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* px = &p[(size_t{y} * kWidth + x) * 3];
                if (y < kHeight / 3) {
                    px[0] = static_cast<uint8_t>(90 + y / 8);
                    px[1] = static_cast<uint8_t>(140 + y / 10);
                    px[2] = 230;
                } else {
                    const uint32_t block = (x / 120 + y / 90) % 5;
                    state = state * 1664525u + 1013904223u;
                    const uint8_t grain = static_cast<uint8_t>((state >> 28) & 7);
                    px[0] = static_cast<uint8_t>(60 + block * 30 + grain);
                    px[1] = static_cast<uint8_t>(50 + block * 20 + grain);
                    px[2] = static_cast<uint8_t>(40 + block * 25 + grain);
                }
            }
        }
        return p;
    }();
    return pixels;
}

using vertix::io::testing::MemoryWriteFile;

// Each encoder writes the capture into memory; an empty result is a failure.
std::vector<uint8_t> EncodePhotoPath() {
    vertix::Ref<vertix::video::CImage> image(new vertix::video::CImage(
        vertix::video::EPF_R8G8B8, vertix::core::dimension2d<uint32_t>(kWidth, kHeight)));
    std::memcpy(image->getData(), Capture().data(), Capture().size());
    vertix::Ref<vertix::video::IImageWriter> writer(vertix::video::createImageWriterPNG());
    vertix::Ref<MemoryWriteFile> file(new MemoryWriteFile());
    if (!writer->writeImage(file.get(), image.get(), 0)) {
        return {};
    }
    return std::vector<uint8_t>(file->bytes.begin(), file->bytes.end());
}

std::vector<uint8_t> EncodeSpng() {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = kWidth;
    ihdr.height = kHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    const int error = spng_encode_image(ctx, Capture().data(), Capture().size(), SPNG_FMT_PNG,
                                        SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    int taken = 0;
    void* png = error == 0 ? spng_get_png_buffer(ctx, &size, &taken) : nullptr;
    spng_ctx_free(ctx);
    std::vector<uint8_t> out;
    if (png != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(png);
        out.assign(bytes, bytes + size);
        std::free(png);
    }
    return out;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> EncodeStb() {
    std::vector<uint8_t> out;
    if (stbi_write_png_to_func(AppendBytes, &out, kWidth, kHeight, 3, Capture().data(),
                               kWidth * 3) == 0) {
        out.clear();
    }
    return out;
}

// Before timing, the file must decode (with libspng's decoder) to exactly
// the capture: an encoder that is fast because it writes something else
// would otherwise win.
bool DecodesToCapture(const std::vector<uint8_t>& png) {
    if (png.empty()) {
        return false;
    }
    spng_ctx* ctx = spng_ctx_new(0);
    std::vector<uint8_t> pixels;
    size_t size = 0;
    const bool decoded = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
                         spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0 &&
                         size == Capture().size() &&
                         (pixels.resize(size), spng_decode_image(ctx, pixels.data(), size,
                                                                 SPNG_FMT_RGB8, 0) == 0);
    spng_ctx_free(ctx);
    return decoded && pixels == Capture();
}

void RunEncoder(benchmark::State& state, std::vector<uint8_t> (*encode)()) {
    if (!DecodesToCapture(encode())) {
        state.SkipWithError("the encoder's file does not decode to the capture");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = encode();
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_PhotoPathPng(benchmark::State& state) {
    RunEncoder(state, EncodePhotoPath);
}
BENCHMARK(BM_PhotoPathPng)->Unit(benchmark::kMillisecond);

void BM_Spng(benchmark::State& state) {
    RunEncoder(state, EncodeSpng);
}
BENCHMARK(BM_Spng)->Unit(benchmark::kMillisecond);

void BM_StbImageWrite(benchmark::State& state) {
    RunEncoder(state, EncodeStb);
}
BENCHMARK(BM_StbImageWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
