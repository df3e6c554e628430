// Decoding a screen's worth of friend avatars (nine 256 x 256 JPEG files, as
// the social screen shows nine rows) through the engine's libjpeg reader,
// the one the texture manager uses, beside stb_image, the single-header
// decoder a game might pick instead. Both must give the same pixels before
// either is timed; nine decodes should stay within one 16 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

// The implementation is stb_image_impl.c, built without the sanitizers.
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"

namespace {

constexpr int kSide = 256;
constexpr int kAvatars = 9;

// A face-like picture per friend: a tinted gradient with a disc and noise,
// so that no two avatars compress alike.
std::vector<uint8_t> avatarPicture(int friendIndex) {
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    uint32_t state = 977u * uint32_t(friendIndex + 1);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            state = state * 1664525u + 1013904223u;
            const int dx = x - 128;
            const int dy = y - 110;
            const bool face = dx * dx + dy * dy < 70 * 70;
            uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
            p[0] = uint8_t(face ? 220 - friendIndex * 9 : x / 2 + (state >> 30));
            p[1] = uint8_t(face ? 180 + (y & 15) : y / 2 + friendIndex * 20);
            p[2] = uint8_t(face ? 150 : (x + y) / 4 + (state >> 29));
        }
    }
    return rgb;
}

// Full-resolution chroma: both decoders then differ at most in their
// inverse transforms, which the exact check below would show.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

const std::vector<std::vector<uint8_t>>& avatars() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kAvatars; ++i) {
            out.push_back(encodeJpeg(avatarPicture(i)));
        }
        return out;
    }();
    return files;
}

std::vector<uint8_t> throughEngine(vertix::video::IImageReader* reader,
                                   const std::vector<uint8_t>& bytes) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        bytes.data(), int64_t(bytes.size()), "facebook_101.jpg", false);
    vertix::video::CImage* image = reader->loadImage(file.get());
    std::vector<uint8_t> pixels;
    if (image != nullptr && image->getPitch() == kSide * 3 &&
        image->getDataSize() >= size_t(kSide) * kSide * 3) {
        pixels.assign(image->getData(), image->getData() + size_t(kSide) * kSide * 3);
    }
    if (image != nullptr) {
        image->drop();
    }
    return pixels;
}

std::vector<uint8_t> throughStb(const std::vector<uint8_t>& bytes) {
    int w = 0;
    int h = 0;
    int n = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 3);
    std::vector<uint8_t> pixels;
    if (data != nullptr && w == kSide && h == kSide) {
        pixels.assign(data, data + size_t(kSide) * kSide * 3);
    }
    stbi_image_free(data);
    return pixels;
}

// The largest difference of one channel between the two decoders over all
// nine avatars; -1 when either refused one, or when the differences are more
// than rounding (their mean above a quarter step).
int largestDifference(vertix::video::IImageReader* reader) {
    int largest = 0;
    uint64_t total = 0;
    uint64_t count = 0;
    for (const std::vector<uint8_t>& file : avatars()) {
        const std::vector<uint8_t> a = throughEngine(reader, file);
        const std::vector<uint8_t> b = throughStb(file);
        if (a.empty() || a.size() != b.size()) {
            return -1;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            const int difference = std::abs(int(a[i]) - int(b[i]));
            largest = std::max(largest, difference);
            total += uint64_t(difference);
        }
        count += a.size();
    }
    std::fprintf(stderr, "channel differences: largest %d, mean %.3f\n", largest,
                 double(total) / double(count));
    return double(total) / double(count) > 0.25 ? -1 : largest;
}

// The decoders' inverse transforms and colour conversions round
// differently (the JPEG standard lets a decoder's inverse transform stray by
// a step per coefficient): a few steps at the worst pixel, with almost every
// pixel equal, is the same picture; a misread is far more.
constexpr int kSameWithin = 4;

void BM_NineAvatarsEngineReader(benchmark::State& state) {
    vertix::Ref<vertix::video::IImageReader> reader(vertix::video::createImageReaderJPG());
    const int difference = largestDifference(reader.get());
    state.counters["maxdiff"] = difference;
    if (difference < 0 || difference > kSameWithin) {
        state.SkipWithError("the engine's and stb_image's pixels differ");
        return;
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : avatars()) {
            vertix::Ref<vertix::io::IReadFile> memory = vertix::io::createMemoryReadFile(
                file.data(), int64_t(file.size()), "facebook_101.jpg", false);
            vertix::video::CImage* image = reader->loadImage(memory.get());
            if (image == nullptr) {
                state.SkipWithError("the reader refused an avatar");
                return;
            }
            benchmark::DoNotOptimize(image->getData());
            image->drop();
        }
    }
}

void BM_NineAvatarsStbImage(benchmark::State& state) {
    vertix::Ref<vertix::video::IImageReader> reader(vertix::video::createImageReaderJPG());
    const int difference = largestDifference(reader.get());
    state.counters["maxdiff"] = difference;
    if (difference < 0 || difference > kSameWithin) {
        state.SkipWithError("the engine's and stb_image's pixels differ");
        return;
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : avatars()) {
            int w = 0;
            int h = 0;
            int n = 0;
            stbi_uc* data = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 3);
            if (data == nullptr) {
                state.SkipWithError("stb_image refused an avatar");
                return;
            }
            benchmark::DoNotOptimize(data);
            stbi_image_free(data);
        }
    }
}

}  // namespace

BENCHMARK(BM_NineAvatarsEngineReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NineAvatarsStbImage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
