// Decoding a 2048 x 2048 PNG and JPEG through the engine's readers beside the
// bare libpng and libjpeg loops on the same bytes: the readers' own work (file
// callbacks, row tables, the image) should stay within a tenth of the
// library's decoding time.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"

namespace {

// Side of the square picture in pixels. The encoders, the bare decoders and the layout check all
// rely on it, so the buffers and row tables follow when it changes.
constexpr uint32_t kSide = 2048;

// A picture with gradients and some texture, so that neither codec meets a
// trivially compressible image.
std::vector<uint8_t> benchPicture() {
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    // A fixed seed makes the picture the same on every run and in both codecs. The generator below
    // relies on unsigned arithmetic wrapping around.
    uint32_t state = 12345;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
            // The gradient runs from 0 to 255 and the top three bits of the state add 0 to 7. A
            // sum such as 255 + 7 = 262 wraps to 6 in the byte.
            p[0] = uint8_t(x / 8 + (state >> 29));
            p[1] = uint8_t(y / 8 + ((x ^ y) & 7));
            // The largest sum is 2047 + 2047 = 4094, and 4094 / 16 = 255, so this channel does not
            // wrap.
            p[2] = uint8_t((x + y) / 16);
        }
    }
    return rgb;
}

// Encoded once, at the first call, and kept for the process. The benchmarks ask for it before
// their timed loops, so encoding stays out of the measurement.
const std::vector<uint8_t>& benchPng() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> rgb = benchPicture();
        png_image image;
        // libpng's simplified interface expects the structure zeroed, with the version set, before
        // it is used.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With a null buffer this call only works out the size needed. The second call writes the
        // file and sets `size` to the bytes used, to which the vector is then cut.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& benchJpeg() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> rgb = benchPicture();
        jpeg_compress_struct c;
        jpeg_error_mgr error;
        // The error handler has to be in place before jpeg_create_compress, which may already
        // report an error through it.
        c.err = jpeg_std_error(&error);
        jpeg_create_compress(&c);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Starting from a null buffer, libjpeg allocates the output itself and may replace it as
        // it grows. `buffer` and `size` are final after jpeg_finish_compress, and the caller has
        // to free the memory.
        jpeg_mem_dest(&c, &buffer, &size);
        c.image_width = kSide;
        c.image_height = kSide;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first, and the quality
        // afterwards so that it is not overwritten.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        // jpeg_write_scanlines moves next_scanline on by the rows it took, which is what ends the
        // loop.
        while (c.next_scanline < kSide) {
            JSAMPROW row = &rgb[size_t(c.next_scanline) * kSide * 3];
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        std::vector<uint8_t> out(buffer, buffer + size);
        jpeg_destroy_compress(&c);
        std::free(buffer);
        return out;
    }();
    return bytes;
}

// The reader's pixels of the picture, as rows of RGB bytes; empty when it
// refuses it or gives another layout.
std::vector<uint8_t> pixelsThroughReader(vertix::video::IImageReader* reader,
                                         const std::vector<uint8_t>& bytes, const char* name) {
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(bytes.data(), int64_t(bytes.size()), name, false);
    // The image comes with a reference that belongs to the caller, hence the drop further down, on
    // the refused layout too.
    vertix::video::CImage* image = reader->loadImage(file.get());
    std::vector<uint8_t> pixels;
    // Rows must be tightly packed at 2048 * 3 = 6144 bytes, or the copy below would take padding
    // for pixels. The data may be longer than one picture; only the first 2048 rows are compared.
    if (image != nullptr && image->getPitch() == kSide * 3 &&
        image->getDataSize() >= kSide * kSide * 3) {
        pixels.assign(image->getData(), image->getData() + size_t(kSide) * kSide * 3);
    }
    if (image != nullptr) {
        image->drop();
    }
    return pixels;
}

void decodeThroughReader(benchmark::State& state, vertix::video::IImageReader* created,
                         const std::vector<uint8_t>& bytes, const char* name,
                         const std::vector<uint8_t>& expected) {
    // Takes over the reader, so it is released on each way out of the function, the error returns
    // included.
    vertix::Ref<vertix::video::IImageReader> reader(created);
    // One untimed decode is compared byte for byte first. Timing means little unless both sides
    // produce the same pixels.
    if (pixelsThroughReader(reader.get(), bytes, name) != expected) {
        state.SkipWithError("the reader's pixels differ from the bare library's");
        return;
    }
    for (auto _ : state) {
        // Each pass opens its own file, so that the load starts at the first byte; this cost is
        // part of what is measured.
        vertix::Ref<vertix::io::IReadFile> file =
            vertix::io::createMemoryReadFile(bytes.data(), int64_t(bytes.size()), name, false);
        vertix::video::CImage* image = reader->loadImage(file.get());
        if (!image) {
            state.SkipWithError("the reader refused the file");
            break;
        }
        benchmark::DoNotOptimize(image->getData());
        image->drop();
    }
    // One iteration is 2048 * 2048, about 4.19 million pixels. kIsRate divides the sum by the
    // elapsed time.
    state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// ---- bare library loops, the same output the readers produce

struct SBareSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void bareRead(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<SBareSource*>(png_get_io_ptr(png));
    // `at` does not go beyond `size`, so the subtraction cannot wrap. Comparing what is left also
    // avoids an overflow in at + length.
    if (s->size - s->at < length) {
        // png_error does not return: it jumps to the setjmp point in barePngDecode, so the copy
        // below is not reached for short input.
        png_error(png, "Read Error");
    }
    std::memcpy(out, s->data + s->at, length);
    s->at += length;
}

// C-style frame: no object with a destructor lives here.
bool barePngDecode(const std::vector<uint8_t>& bytes, uint8_t* pixels, png_bytep* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    SBareSource source{bytes.data(), bytes.size(), 0};
    // Set before the first call that reads the file. `png` and `info` do not change after this
    // point, so their values are still valid here when libpng jumps back.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, bareRead);
    png_read_info(png, info);
    // No conversions were requested; the rows come out as the 3-byte RGB that was encoded.
    png_read_update_info(png, info);
    for (uint32_t y = 0; y < kSide; ++y) {
        // libpng writes through these pointers, so each must lead to its own 6144 bytes in
        // `pixels`. The caller owns both arrays, which keeps their destructors out of the frame
        // that is jumped over.
        rows[y] = pixels + size_t(y) * kSide * 3;
    }
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<uint8_t> barePngPixels() {
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
    std::vector<png_bytep> rows(kSide);
    if (!barePngDecode(benchPng(), pixels.data(), rows.data())) {
        pixels.clear();
    }
    return pixels;
}

void BM_PngThroughReader(benchmark::State& state) {
    // The expected pixels are computed as an argument, before the timed loop starts.
    decodeThroughReader(state, vertix::video::createImageReaderPNG(), benchPng(), "bench.png",
                        barePngPixels());
}

void BM_PngBareLibpng(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = benchPng();
    std::vector<png_bytep> rows(kSide);
    for (auto _ : state) {
        // Allocated anew in each pass, as the reader's side gets a new image in each pass. The row
        // table is reused.
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
        if (!barePngDecode(bytes, pixels.data(), rows.data())) {
            state.SkipWithError("libpng refused the file");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void bareJpegDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels) {
    jpeg_decompress_struct c;
    jpeg_error_mgr error;
    // As with the compressor, the handler must be set before the create call. The standard one
    // ends the process on a fatal error, so this function has no failure result.
    c.err = jpeg_std_error(&error);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    // jpeg_read_header fills in default output settings, so these two lines must come after it and
    // before jpeg_start_decompress.
    c.out_color_space = JCS_RGB;
    // Changes the decoded values and not only the speed. It has to agree with the reader's
    // setting, or the comparison before timing fails.
    c.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
        // The row address comes from output_scanline, which jpeg_read_scanlines moves on. `pixels`
        // must already hold the full picture.
        JSAMPROW row = &pixels[size_t(c.output_scanline) * kSide * 3];
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

void BM_JpegThroughReader(benchmark::State& state) {
    std::vector<uint8_t> expected(size_t(kSide) * kSide * 3);
    // The bare decoder supplies the reference here, so both JPEG benchmarks rest on the same
    // decoding settings.
    bareJpegDecode(benchJpeg(), expected);
    decodeThroughReader(state, vertix::video::createImageReaderJPG(), benchJpeg(), "bench.jpg",
                        expected);
}

void BM_JpegBareLibjpeg(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = benchJpeg();
    for (auto _ : state) {
        // The allocation is timed here too, matching the PNG loop and the image made by the
        // reader.
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
        bareJpegDecode(bytes, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// Each reader is followed by its bare library, so the two figures to compare stand next to each
// other in the report.
BENCHMARK(BM_PngThroughReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
