// The BMP and TGA readers on files written by Pillow and ImageMagick at test
// time, and on small hand-made files for the damaged cases.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image_reader_fixtures.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"

#if defined(__SANITIZE_ADDRESS__)
#define VERTIX_BMP_TEST_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VERTIX_BMP_TEST_ALLOCATIONS 1
#endif
#endif
#if VERTIX_BMP_TEST_ALLOCATIONS
#include <sanitizer/allocator_interface.h>
#endif

namespace vertix::video::imgtest {
namespace {

using Expect = std::function<void(uint32_t, uint32_t, uint8_t*)>;
using Bytes = std::vector<uint8_t>;

void btPut16(uint8_t* o, uint32_t v) {
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
}
uint32_t btTo5551(SRgba c) {
    return uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 3) << 6 | uint32_t(c.b >> 3) << 1 | 1u;
}
Expect btPaletteOf(uint32_t colours) {
    return [colours](uint32_t x, uint32_t y, uint8_t* o) {
        btPut16(o, btTo5551(paletteColour(drawIndex(x, y, colours))));
    };
}
void btBgrOf(uint32_t x, uint32_t y, uint8_t* o) {
    const SRgba c = drawRgba(x, y);
    o[0] = c.b;
    o[1] = c.g;
    o[2] = c.r;
}
void btRgbOf(uint32_t x, uint32_t y, uint8_t* o) {
    const SRgba c = drawRgba(x, y);
    o[0] = c.r;
    o[1] = c.g;
    o[2] = c.b;
}
void btBgraOf(uint32_t x, uint32_t y, uint8_t* o) {
    btBgrOf(x, y, o);
    o[3] = drawRgba(x, y).a;
}
void btGreyOf(uint32_t x, uint32_t y, uint8_t* o) {
    o[0] = drawGrey(x, y);
}

// A bitmap file with a 40-byte information header.
Bytes btMakeBmp(uint16_t bpp, uint32_t compression, int32_t width, int32_t height, const Bytes& gap,
                const Bytes& data, uint32_t colorsUsed = 0) {
    Bytes f(54, 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f[at + i] = uint8_t(v >> (8 * i));
        }
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(54 + gap.size() + data.size()));
    put32(10, uint32_t(54 + gap.size()));
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    f[26] = 1;
    f[28] = uint8_t(bpp);
    put32(30, compression);
    put32(34, uint32_t(data.size()));
    put32(46, colorsUsed);
    f.insert(f.end(), gap.begin(), gap.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

class BmpReaderTest : public ImageReaderTest {
protected:
    Ref<IImageReader> reader_{createImageReaderBMP()};
};

struct SBmpCase {
    const char* file;
    uint32_t headerFormat;
    uint32_t imageFormat;
    Expect pixels;  // of the image; the texture holds the same unless noted
    Expect texels;  // of a texture of the header's format, when it differs
};

TEST_F(BmpReaderTest, ReadsFilesOfEveryDepthFromIndependentWriters) {
    const SBmpCase cases[] = {
        // Pillow
        {"one.bmp", EPF_R5G5B5A1, EPF_R5G5B5A1,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             btPut16(o, (drawGrey(x, y) & 16) ? 0xFFFF : 0x0001);
         },
         nullptr},
        {"p8.bmp", EPF_R5G5B5A1, EPF_R5G5B5A1, btPaletteOf(200), nullptr},
        {"grey8.bmp", EPF_R5G5B5A1, EPF_R5G5B5A1,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             const uint8_t g = drawGrey(x, y);
             btPut16(o, btTo5551({g, g, g, 255}));
         },
         nullptr},
        {"rgb24.bmp", EPF_B8G8R8, EPF_R8G8B8, btRgbOf, btBgrOf},
        {"rgba32.bmp", EPF_B8G8R8A8, EPF_B8G8R8A8, btBgraOf, nullptr},
        // ImageMagick: 4 bits, RLE8, bit masks
        {"p4.bmp", EPF_R5G5B5A1, EPF_R5G5B5A1, btPaletteOf(16), nullptr},
        {"rle8.bmp", EPF_R5G5B5A1, EPF_R5G5B5A1, btPaletteOf(200), nullptr},
        {"m565.bmp", EPF_R5G6B5, EPF_R5G6B5,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             const SRgba c = draw565(x, y);
             btPut16(o, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3));
         },
         nullptr},
        // Four masks that cover 16 bits, colours used 0: the free (alpha)
        // bits are set in every pixel of the whole-file image.
        {"m4444.bmp", EPF_A4R4G4B4, EPF_R4G4B4A4,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             const SRgba c = draw4444(x, y);
             btPut16(o, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 |
                            uint32_t(c.b >> 4) << 4 | 0xF);
         },
         [](uint32_t x, uint32_t y, uint8_t* o) {
             const SRgba c = draw4444(x, y);
             btPut16(o, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 |
                            uint32_t(c.g >> 4) << 4 | uint32_t(c.b >> 4));
         }},
        // 32-bit masks with colours used 0: pixels as stored, alpha kept.
        {"argb32.bmp", EPF_B8G8R8A8, EPF_B8G8R8A8, btBgraOf, nullptr},
    };
    for (const SBmpCase& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<CImage> image = loadImage(*reader_, c.file);
        ASSERT_TRUE(image) << logger_->all();
        EXPECT_EQ(image->getPixelFormat(), c.imageFormat);
        const uint32_t imageBytes = pixel_format::getDesc(c.imageFormat).BitsPerPixel / 8;
        EXPECT_TRUE(samePixels(image->getData(), image->getPitch(), kW, kH, imageBytes, c.pixels));

        STextureDescription header;
        boost::intrusive_ptr<ITexture> texture = loadTexture(*reader_, c.file, &header);
        ASSERT_TRUE(texture) << logger_->all();
        EXPECT_EQ(header.pixelFormat, c.headerFormat);
        const uint32_t bytes = pixel_format::getDesc(c.headerFormat).BitsPerPixel / 8;
        EXPECT_TRUE(samePixels(static_cast<uint8_t*>(texture->getData()), kW * bytes, kW, kH, bytes,
                               c.texels ? c.texels : c.pixels));
    }
}

TEST_F(BmpReaderTest, PaletteIndicesBeyondTheColoursUsedAreOpaqueBlack) {
    // Two colours given, indices 0, 1 and 200.
    const Bytes palette = {0, 0, 255, 0, 255, 0, 0, 0};
    const Bytes rows = {0, 1, 200, 0};
    Ref<io::IReadFile> file = memoryFile(btMakeBmp(8, 0, 3, 1, palette, rows, 2), "few.bmp");
    Ref<CImage> image(reader_->loadImage(file.get()), false);
    ASSERT_TRUE(image) << logger_->all();
    const uint8_t* p = image->getData();
    EXPECT_EQ(p[0] | p[1] << 8, 0xF801);  // red
    EXPECT_EQ(p[2] | p[3] << 8, 0x003F);  // blue
    EXPECT_EQ(p[4] | p[5] << 8, 0x0001);  // beyond the palette: opaque black
}

TEST_F(BmpReaderTest, RunLengthStreamsDecodeWithinTheirRows) {
    // RLE4, 5 x 2: a run of 5 pixels alternating 1 and 2, end of line, an
    // absolute run of 3 pixels (3, 4, 5), end of bitmap. Colours 0-5.
    Bytes palette;
    for (uint8_t i = 0; i < 6; ++i) {
        palette.insert(palette.end(), {uint8_t(i * 40), 0, 0, 0});
    }
    const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1};
    Ref<io::IReadFile> file = memoryFile(btMakeBmp(4, 2, 5, 2, palette, rle4, 6), "rle4.bmp");
    Ref<CImage> image(reader_->loadImage(file.get()), false);
    ASSERT_TRUE(image) << logger_->all();
    auto blueIndex = [&image](uint32_t x, uint32_t y) {
        const uint8_t* p = image->getData() + y * image->getPitch() + x * 2;
        const uint32_t v = p[0] | p[1] << 8;
        return ((v >> 1) & 31) * 8 / 40;  // blue 5 bits back to the index
    };
    // The file's first row is the image's last.
    const uint32_t bottom[5] = {1, 2, 1, 2, 1};
    const uint32_t top[3] = {3, 4, 5};
    for (uint32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(blueIndex(x, 1), bottom[x]) << x;
    }
    for (uint32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(blueIndex(x, 0), top[x]) << x;
    }

    // RLE8 without an end-of-bitmap marker, a run far past the output and a
    // delta past the end: the decoder stops at the end of its buffers.
    const Bytes rle8 = {255, 1, 0, 2, 200, 200, 0, 5, 1, 1};
    file = memoryFile(btMakeBmp(8, 1, 4, 2, palette, rle8, 6), "rle8.bmp");
    image = Ref<CImage>(reader_->loadImage(file.get()), false);
    ASSERT_TRUE(image) << logger_->all();
    EXPECT_EQ(blueIndex(3, 1), 1u);
}

TEST_F(BmpReaderTest, SixteenBitTexturesWithoutMasksGetTheTopBitSet) {
    const Bytes rows = {0x00, 0x00, 0x1F, 0x00};  // two pixels, rows padded to 4
    Ref<io::IReadFile> file = memoryFile(btMakeBmp(16, 0, 2, 1, {}, rows), "a.bmp");
    STextureDescription d;
    ASSERT_TRUE(reader_->readHeader(file.get(), d));
    EXPECT_EQ(d.pixelFormat, EPF_A1R5G5B5);
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    ASSERT_TRUE(reader_->loadData(file.get(), d, texture.get())) << logger_->all();
    const uint8_t* t = static_cast<uint8_t*>(texture->getData());
    EXPECT_EQ(t[0] | t[1] << 8, 0x8000);
    EXPECT_EQ(t[2] | t[3] << 8, 0x801F);
}

TEST_F(BmpReaderTest, DamagedHeadersAreRefusedWithTheirMessages) {
    struct SCase {
        Bytes file;
        const char* message;
        bool wholeImage;  // the whole-image read refuses it with the same message
    } cases[] = {
        {btMakeBmp(16, 0, 2, 1, Bytes(8, 0), Bytes(4, 0)), "loading bad.bmp: corrupt BMP header",
         false},
        {btMakeBmp(24, 4, 2, 1, {}, Bytes(8, 0)),
         "loading bad.bmp: compression 4 mode not supported", true},
        {btMakeBmp(2, 0, 2, 1, {}, Bytes(4, 0)), "loading bad.bmp: invalid BMP BPP - 2", false},
        {btMakeBmp(24, 0, 40000, 40000, {}, Bytes(8, 0)), "loading bad.bmp: corrupt BMP header",
         true},
        // Images without pixels: their rows take no bytes, so nothing in the
        // file bounds them (found by fuzzing: a header of no width and
        // 1,543,503,880 rows walked every row for a minute and a half).
        {btMakeBmp(1, 0, 0, 0x5C000008, {}, {}), "loading bad.bmp: corrupt BMP header", true},
        {btMakeBmp(8, 0, 0, -0x40000000, {}, {}), "loading bad.bmp: corrupt BMP header", true},
        {btMakeBmp(1, 0, 0x40000000, 0, {}, {}), "loading bad.bmp: corrupt BMP header", true},
        {btMakeBmp(24, 1, 0, 0, {}, Bytes(8, 0)), "loading bad.bmp: corrupt BMP header", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        Ref<io::IReadFile> file = memoryFile(c.file, "bad.bmp");
        STextureDescription d;
        logger_->clear();
        EXPECT_FALSE(reader_->readHeader(file.get(), d));
        EXPECT_TRUE(logger_->saw(c.message)) << logger_->all();
        if (c.wholeImage) {
            logger_->clear();
            EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
            EXPECT_TRUE(logger_->saw(c.message)) << logger_->all();
        }
    }
    // A data offset far past the end of the file (found by fuzzing: the gap
    // before it was allocated first).
    Bytes farData = btMakeBmp(8, 1, 2, 2, {}, Bytes(12, 0));
    farData[10] = 0x00;
    farData[11] = 0x60;
    farData[12] = 0x9F;
    farData[13] = 0x1E;
    Ref<io::IReadFile> far = memoryFile(farData, "far.bmp");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(far.get()), false));
    EXPECT_TRUE(logger_->saw("loading far.bmp: corrupt BMP file")) << logger_->all();

    // Masks of a 32-bit format in a 16-bit file (found by fuzzing: the rows
    // were copied as 32-bit pixels).
    const Bytes wideMasks = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF};
    Ref<io::IReadFile> masks = memoryFile(btMakeBmp(16, 3, 2, 2, wideMasks, Bytes(8, 0)), "m.bmp");
    STextureDescription d;
    EXPECT_FALSE(reader_->readHeader(masks.get(), d));
    EXPECT_TRUE(logger_->saw("loading m.bmp: BMP format not supported")) << logger_->all();
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(masks.get()), false));
    d.width = d.height = 2;
    d.pixelFormat = EPF_R5G6B5;
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    EXPECT_FALSE(reader_->loadData(masks.get(), d, texture.get()));

    // Pixel data shorter than the rows it must hold.
    Ref<io::IReadFile> file = memoryFile(btMakeBmp(24, 0, 4, 4, {}, Bytes(10, 0)), "short.bmp");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
    EXPECT_TRUE(logger_->saw("loading short.bmp: corrupt BMP file")) << logger_->all();
}

#if VERTIX_BMP_TEST_ALLOCATIONS
// The largest block allocated while `gBmpWatching` is set, seen through the
// address sanitizer's allocation hook (installed once for the process).
std::atomic<bool> gBmpWatching{false};
std::atomic<size_t> gBmpLargest{0};
void btOnMalloc(const volatile void*, size_t size) {
    if (gBmpWatching.load(std::memory_order_relaxed) &&
        size > gBmpLargest.load(std::memory_order_relaxed)) {
        gBmpLargest.store(size, std::memory_order_relaxed);
    }
}
void btOnFree(const volatile void*) {}
#endif

// Run-length data with a pixel width that neither RLE8 nor RLE4 has (found
// by fuzzing: 515 x 249 pixels of 16,136 bits made 258 MB of zeroed rows
// before the pairing was refused) is refused before its rows exist.
TEST_F(BmpReaderTest, RunLengthDataOfAnotherPixelWidthIsRefusedBeforeItsRows) {
#if VERTIX_BMP_TEST_ALLOCATIONS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(btOnMalloc, btOnFree);
    ASSERT_TRUE(hooked);
    struct SCase {
        uint16_t bpp;
        uint32_t compression;
    } cases[] = {{16136, 1}, {16136, 2}, {8, 2}, {4, 1}, {32, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bits, compression " + std::to_string(c.compression));
        Bytes bytes = btMakeBmp(0, c.compression, 515, 249, {}, Bytes(130, 0x11));
        bytes[28] = uint8_t(c.bpp);
        bytes[29] = uint8_t(c.bpp >> 8);
        Ref<io::IReadFile> file = memoryFile(bytes, "wide.bmp");
        logger_->clear();
        gBmpLargest = 0;
        gBmpWatching = true;
        Ref<CImage> image(reader_->loadImage(file.get()), false);
        gBmpWatching = false;
        EXPECT_FALSE(image);
        EXPECT_TRUE(logger_->saw("loading wide.bmp: corrupt BMP file")) << logger_->all();
        EXPECT_LT(gBmpLargest.load(), size_t(4096));
    }
#else
    GTEST_SKIP() << "allocations are watched through the address sanitizer";
#endif
}

// ---- TGA ----

Bytes btMakeTga(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
                const Bytes& payload, bool footer) {
    Bytes f(18, 0);
    f[2] = type;
    f[12] = uint8_t(w);
    f[13] = uint8_t(w >> 8);
    f[14] = uint8_t(h);
    f[15] = uint8_t(h >> 8);
    f[16] = depth;
    f[17] = descriptor;
    f.insert(f.end(), payload.begin(), payload.end());
    if (footer) {
        f.insert(f.end(), 8, 0);
        const char* text = "TRUEVISION-XFILE.";
        f.insert(f.end(), text, text + 18);
    }
    return f;
}

class TgaReaderTest : public ImageReaderTest {
protected:
    Ref<IImageReader> reader_{createImageReaderTGA()};
};

TEST_F(TgaReaderTest, ReadsPillowFilesOfBothOriginsAndRunLengths) {
    const SBmpCase cases[] = {
        {"rgb_bu.tga", EPF_B8G8R8, EPF_R8G8B8, btRgbOf, btBgrOf},
        {"rgb_td.tga", EPF_B8G8R8, EPF_R8G8B8, btRgbOf, btBgrOf},
        {"rgb_rle.tga", EPF_B8G8R8, EPF_R8G8B8, btRgbOf, btBgrOf},
        {"rgba_bu.tga", EPF_B8G8R8A8, EPF_B8G8R8A8, btBgraOf, nullptr},
        {"rgba_rle_td.tga", EPF_B8G8R8A8, EPF_B8G8R8A8, btBgraOf, nullptr},
        {"grey.tga", EPF_L8, EPF_L8, btGreyOf, nullptr},
    };
    for (const SBmpCase& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<io::IReadFile> file = fixture(c.file);
        EXPECT_TRUE(reader_->acceptsSignature(file.get()));
        Ref<CImage> image = loadImage(*reader_, c.file);
        ASSERT_TRUE(image) << logger_->all();
        EXPECT_EQ(image->getPixelFormat(), c.imageFormat);
        const uint32_t imageBytes = pixel_format::getDesc(c.imageFormat).BitsPerPixel / 8;
        EXPECT_TRUE(samePixels(image->getData(), image->getPitch(), kW, kH, imageBytes, c.pixels));

        STextureDescription header;
        boost::intrusive_ptr<ITexture> texture = loadTexture(*reader_, c.file, &header);
        ASSERT_TRUE(texture) << logger_->all();
        EXPECT_EQ(header.pixelFormat, c.headerFormat);
        const uint32_t bytes = pixel_format::getDesc(c.headerFormat).BitsPerPixel / 8;
        EXPECT_TRUE(samePixels(static_cast<uint8_t*>(texture->getData()), kW * bytes, kW, kH, bytes,
                               c.texels ? c.texels : c.pixels));
    }
}

TEST_F(TgaReaderTest, RunPacketsStayInsideTheirBuffers) {
    // 0x85 repeats its pixel 6 times.
    Ref<io::IReadFile> file =
        memoryFile(btMakeTga(10, 6, 1, 24, 0x20, {0x85, 1, 2, 3}, false), "run.tga");
    Ref<CImage> image(reader_->loadImage(file.get()), false);
    ASSERT_TRUE(image) << logger_->all();
    for (uint32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(image->getData()[x * 3], 3) << x;
        EXPECT_EQ(image->getData()[x * 3 + 2], 1) << x;
    }
    // A run longer than the image is cut at its end.
    file = memoryFile(btMakeTga(10, 2, 1, 24, 0x20, {0xFF, 9, 9, 9}, false), "long.tga");
    image = Ref<CImage>(reader_->loadImage(file.get()), false);
    ASSERT_TRUE(image) << logger_->all();
    EXPECT_EQ(image->getData()[3], 9);

    // Packets that need more input than the file holds fail.
    const Bytes truncated[] = {{0x09, 1, 2, 3}, {0x80, 1}, {}};
    for (const Bytes& payload : truncated) {
        file = memoryFile(btMakeTga(10, 10, 1, 24, 0x20, payload, false), "short.tga");
        EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
        STextureDescription d;
        file->seek(0);
        // No run-length data at all cannot stand for any pixel: refused
        // before a texture is made.
        const bool header = reader_->readHeader(file.get(), d);
        EXPECT_EQ(header, !payload.empty());
        if (!header) {
            continue;
        }
        boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
        EXPECT_FALSE(reader_->loadData(file.get(), d, texture.get()));
    }
    EXPECT_TRUE(logger_->saw("corrupt TGA run-length data")) << logger_->all();
}

TEST_F(TgaReaderTest, RecognitionAndRefusals) {
    Ref<io::IReadFile> plain = memoryFile(btMakeTga(2, 1, 1, 24, 0, {1, 2, 3}, false), "p.tga");
    EXPECT_FALSE(reader_->acceptsSignature(plain.get()));
    EXPECT_TRUE(reader_->acceptsExtension("p.tga"));
    EXPECT_TRUE(reader_->acceptsExtension("p.TGA.dds"));
    EXPECT_FALSE(reader_->acceptsExtension("p.Tga"));

    Ref<io::IReadFile> mapped = memoryFile(btMakeTga(1, 1, 1, 8, 0, {0}, true), "m.tga");
    STextureDescription d;
    EXPECT_FALSE(reader_->readHeader(mapped.get(), d));
    EXPECT_TRUE(logger_->saw("Unsupported TGA file type")) << logger_->all();
    Ref<io::IReadFile> deep = memoryFile(btMakeTga(2, 1, 1, 12, 0, {0, 0}, true), "d.tga");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(deep.get()), false));
    EXPECT_TRUE(logger_->saw("Unsupported TGA format")) << logger_->all();
    // Fewer pixel bytes than the header promises.
    Ref<io::IReadFile> cut = memoryFile(btMakeTga(2, 4, 4, 24, 0, {1, 2, 3}, false), "c.tga");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(cut.get()), false));
    EXPECT_TRUE(logger_->saw("loading c.tga: read error")) << logger_->all();
}

}  // namespace
}  // namespace vertix::video::imgtest
