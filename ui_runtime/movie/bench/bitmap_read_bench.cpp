// Reading a 512 x 512 DefineBitsLossless2 bitmap, the size of the pause
// menu's map: the runtime's reader (its straight colours from a table, four
// pixels a step) beside what a user would write instead, zlib's uncompress
// of the pixels followed by a division for each colour byte. Both must give
// the same pixels before either is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"

namespace {

constexpr int32_t kSide = 512;

// A picture of mostly opaque pixels with soft edges: every eighth pixel of a
// row takes an alpha of its own.
struct Picture {
    Picture() {
        argb.resize(size_t{kSide} * kSide * 4);
        uint32_t x = 2463534242u;
        for (size_t i = 0; i < argb.size(); i += 4) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const uint8_t a = (i / 4) % 8 == 0 ? static_cast<uint8_t>(x >> 24) : 255;
            argb[i] = a;
            for (size_t c = 1; c < 4; ++c) {
                // Premultiplied: no colour above its alpha.
                argb[i + c] = static_cast<uint8_t>(((x >> (8 * c)) & 0xFF) * a / 255);
            }
        }
        uLongf size = compressBound(argb.size());
        packed.resize(size);
        compress2(packed.data(), &size, argb.data(), argb.size(), 6);
        packed.resize(size);
        // A movie of the one tag (long form) after a header with an empty stage.
        std::vector<uint8_t> body = {1, 0, 5, kSide & 0xFF, kSide >> 8, kSide & 0xFF, kSide >> 8};
        body.insert(body.end(), packed.begin(), packed.end());
        movie = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
        movie.push_back(static_cast<uint8_t>((36 << 6) | 0x3F));
        movie.push_back(static_cast<uint8_t>(36 >> 2));
        for (int i = 0; i < 4; ++i) {
            movie.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
        }
        movie.insert(movie.end(), body.begin(), body.end());
        movie.insert(movie.end(), {0, 0});
        for (int i = 0; i < 4; ++i) {
            movie[4 + i] = static_cast<uint8_t>(movie.size() >> (8 * i));
        }
    }
    std::vector<uint8_t> argb;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> movie;
};

const Picture& picture() {
    static const Picture p;
    return p;
}

// The runtime's reader; the pixels are copied out for the comparison only.
bool readByRuntime(std::vector<uint8_t>* pixels) {
    const Picture& p = picture();
    swf::MovieSource source;
    if (!source.openMemory(p.movie.data(), static_cast<int32_t>(p.movie.size())) ||
        source.stream().openTag() != 36) {
        return false;
    }
    swf::RefPtr<swf::BitmapDefinition> bitmap(swf::readBitmapTag(source.stream(), 36, false));
    const swf::ImageRgba* image = bitmap ? bitmap->image() : nullptr;
    if (image == nullptr || image->width != kSide || image->height != kSide) {
        return false;
    }
    if (pixels != nullptr) {
        pixels->assign(image->data, image->data + size_t{kSide} * kSide * 4);
    }
    return true;
}

// Uncompress, then each pixel's colour divided by its alpha.
bool readByDivision(std::vector<uint8_t>& pixels) {
    const Picture& p = picture();
    pixels.resize(p.argb.size());
    uLongf size = pixels.size();
    if (uncompress(pixels.data(), &size, p.packed.data(), p.packed.size()) != Z_OK ||
        size != pixels.size()) {
        return false;
    }
    for (size_t i = 0; i < pixels.size(); i += 4) {
        uint8_t* q = &pixels[i];
        const uint8_t a = q[0];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = a == 0 ? 0 : uint32_t{q[c + 1]} * 255u / a;
            q[c] = static_cast<uint8_t>(v > 255u ? 255u : v);
        }
        q[3] = a;
    }
    return true;
}

bool samePixels() {
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    return readByRuntime(&a) && readByDivision(b) && a == b;
}

void BM_RuntimeReadsLossless512(benchmark::State& state) {
    if (!samePixels()) {
        state.SkipWithError("the two reads differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(readByRuntime(nullptr));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_RuntimeReadsLossless512)->Unit(benchmark::kMillisecond);

void BM_UncompressThenDivide512(benchmark::State& state) {
    if (!samePixels()) {
        state.SkipWithError("the two reads differ");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readByDivision(pixels));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_UncompressThenDivide512)->Unit(benchmark::kMillisecond);

}  // namespace
