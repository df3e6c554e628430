// Game Center's photos as PNG bytes: avatars of 50 to 200 pixels a side
// encoded by libpng (as the backend does, with its default compression and
// with its fastest) beside stb_image_write. Every encoding is decoded by
// libpng and checked equal to the picture before anything is timed.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

// A photo-like picture: smooth gradients with a little noise.
platform::Image Avatar(int side) {
    platform::Image image;
    image.width = side;
    image.height = side;
    // The seed is fixed, so the same side gives the same picture on every call. Run() relies on
    // this: it builds the picture anew after CheckEqual() has checked its own copy.
    uint32_t noise = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Three bits of the generator give a jitter of 0 to 7, added to red only. The cast
            // keeps the low eight bits: at side 200 the last column has 199 * 255 / 200 = 253, and
            // a jitter of 3 makes 256, stored as 0.
            const uint8_t jitter = static_cast<uint8_t>((noise >> 16) & 7);
            image.rgba.insert(image.rgba.end(),
                              {static_cast<uint8_t>(x * 255 / side + jitter),
                               static_cast<uint8_t>(y * 255 / side), static_cast<uint8_t>(
                                                                         (x + y) * 127 / side),
                               0xFF});
        }
    return image;
}

// stb hands over the encoded bytes through this callback; context is the vector that EncodeStb()
// passed, and each call appends to it.
void StbSink(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool EncodeStb(const platform::Image& image, std::vector<uint8_t>& out) {
    // StbSink only appends, so without this a reused vector would still hold the previous PNG in
    // front.
    out.clear();
    return stbi_write_png_to_func(StbSink, &out, image.width, image.height, 4, image.rgba.data(),
                                  image.width * 4) != 0;
}

bool DecodesTo(const std::vector<uint8_t>& png, const platform::Image& image) {
    png_image reader;
    std::memset(&reader, 0, sizeof reader);
    reader.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&reader, png.data(), png.size()) == 0)
        return false;
    // The format is set between the two read calls because PNG_IMAGE_SIZE depends on it: with four
    // bytes a pixel, a 50 by 50 picture needs 10000. The row stride of 0 below means tightly
    // packed rows, the layout of image.rgba.
    reader.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reader));
    const bool read = png_image_finish_read(&reader, nullptr, pixels.data(), 0, nullptr) != 0;
    return read && static_cast<int>(reader.width) == image.width &&
           static_cast<int>(reader.height) == image.height && pixels == image.rgba;
}

// Checks every encoder on every size before timing; a mismatch ends the run.
void CheckEqual(int side) {
    const platform::Image image = Avatar(side);
    std::vector<uint8_t> bytes;
    // The numbers are the ones Run() takes: 0 is EncodePng with its last argument false, 1 the
    // same with true, 2 is stb. A new encoder needs a branch in both places.
    for (int encoder = 0; encoder < 3; ++encoder) {
        const bool made = encoder == 2 ? EncodeStb(image, bytes)
                                       : platform::EncodePng(image, bytes, encoder == 1);
        if (!made || !DecodesTo(bytes, image)) {
            std::fprintf(stderr, "encoder %d at %d px does not decode to the picture\n", encoder,
                         side);
            std::exit(1);
        }
    }
}

void Run(benchmark::State& state, int encoder) {
    const int side = static_cast<int>(state.range(0));
    // Stands outside the timed loop, so the check costs nothing in the result. It covers all three
    // encoders at this side, not just the one being measured.
    CheckEqual(side);
    const platform::Image image = Avatar(side);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (encoder == 2)
            EncodeStb(image, bytes);
        else
            platform::EncodePng(image, bytes, encoder == 1);
        benchmark::DoNotOptimize(bytes.data());
    }
    // The size of the last encoding, shown beside the time so that speed can be weighed against
    // compression.
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_LibpngDefault(benchmark::State& state) {
    Run(state, 0);
}
void BM_LibpngFast(benchmark::State& state) {
    Run(state, 1);
}
void BM_StbImageWrite(benchmark::State& state) {
    Run(state, 2);
}

BENCHMARK(BM_LibpngDefault)->Arg(50)->Arg(100)->Arg(200);
BENCHMARK(BM_LibpngFast)->Arg(50)->Arg(100)->Arg(200);
BENCHMARK(BM_StbImageWrite)->Arg(50)->Arg(100)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
