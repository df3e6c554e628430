// The image writers: which writer takes a name, the exact bytes of TGA, DDS
// and PVR headers, and round trips through our readers (and ImageMagick for
// PNG).
#include "vertix/video/image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../core/tests/capturing_logger.h"
#include "../../tests/stub_driver.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {
namespace {

using Bytes = std::vector<uint8_t>;

// A write file that keeps its bytes; `limit` makes writes short past it.
class CByteWriteFile : public io::IWriteFile {
public:
    explicit CByteWriteFile(std::string fileName) : name(std::move(fileName)) {}
    int32_t write(const void* data, uint32_t size) override {
        // The comparison comes first because the subtraction is unsigned and would wrap to a huge
        // value once the limit is passed.
        const size_t room = bytes.size() < limit ? limit - bytes.size() : 0;
        const size_t n = std::min<size_t>(size, room);
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
                     static_cast<const uint8_t*>(data) + n);
        // The count really kept is returned, so a writer notices a short write by comparing it
        // with the size it asked for.
        return static_cast<int32_t>(n);
    }
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return static_cast<int64_t>(bytes.size()); }
    const char* getFileName() const override { return name.c_str(); }
    const char* getFullPath() const override { return name.c_str(); }
    void close() override {}

    std::string name;
    Bytes bytes;
    // By default there is no limit; a test lowers it before writing to provoke a failure.
    size_t limit = SIZE_MAX;
};

// Reads a little-endian word whatever the byte order of the host. The top byte is widened to
// unsigned before its shift, since a byte of 0x80 or more shifted by 24 does not fit an int. The
// caller must make sure that at + 3 is inside the vector.
uint32_t u32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<uint32_t>(b[at + 3]) << 24);
}

Ref<io::IReadFile> writtenFile(const Bytes& bytes, const char* name) {
    // The file gets its own copy and so does not depend on the vector's lifetime. The extra byte
    // is outside the length passed on.
    auto* copy = new uint8_t[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), name, true);
}

Ref<CImage> patternImage(uint32_t format, uint32_t w, uint32_t h) {
    Ref<CImage> image(new CImage(format, core::dimension2d<uint32_t>(w, h)));
    for (uint32_t i = 0; i < image->getDataSize(); ++i) {
        // 37 is odd, so the byte values repeat only after 256 steps: 11, 48, 85, 122 and so on.
        // Neighbouring bytes differ, which makes a swapped channel or a shifted row show up in a
        // comparison.
        image->getData()[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    return image;
}

class CWriterTexture : public ITexture {
public:
    CWriterTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("writer", driver, d, d.pixelFormat, d.layout) {}
};

TEST(ImageWriters, TheFirstAcceptingWriterTakesTheName) {
    struct SCase {
        const char* name;
        int writer;  // index into the creation order, -1 none
    };
    // The names with two extensions pin down how each writer matches. "shot.jpeg.png" and
    // "e.jpg.bak" show that JPG wants its extension at the end, while "x.tga.dds" and "d.png.bak"
    // show that TGA and PNG also take theirs from the middle of a name.
    const SCase cases[] = {
        {"shot.JPEG", 0}, {"shot.jpg", 0}, {"shot.jpeg.png", 2}, {"x.tga.dds", 1},  {"a.TGA", 1},
        {"b.dds", 3},     {"c.PVR", 4},    {"d.png.bak", 2},     {"e.jpg.bak", -1}, {"f.bmp", -1},
    };
    // The expected indices in the cases refer to this order, so moving an entry means renumbering
    // them.
    Ref<IImageWriter> writers[] = {
        Ref<IImageWriter>(createImageWriterJPG()), Ref<IImageWriter>(createImageWriterTGA()),
        Ref<IImageWriter>(createImageWriterPNG()), Ref<IImageWriter>(createImageWriterDDS()),
        Ref<IImageWriter>(createImageWriterPVR())};
    for (const SCase& c : cases) {
        int first = -1;
        // The loop ends at the first acceptance, which is why "x.tga.dds" gives 1 although the DDS
        // writer comes later.
        for (int i = 0; i < 5 && first < 0; ++i) {
            if (writers[i]->acceptsWriteExtension(c.name)) {
                first = i;
            }
        }
        EXPECT_EQ(first, c.writer) << c.name;
    }
    // "x.tga.dds" really is written as TGA.
    Ref<CImage> image = patternImage(EPF_R8G8B8A8, 2, 2);
    CByteWriteFile file("x.tga.dds");
    ASSERT_TRUE(writeImageToFile(&file, image.get(), 0));
    // Byte 2 is the TGA image type, 2 for uncompressed true colour; a DDS file would have the 'S'
    // of its magic here.
    EXPECT_EQ(file.bytes[2], 2);
    // The signature is 17 characters and its terminating zero is part of the footer, hence 18
    // bytes.
    EXPECT_EQ(std::memcmp(file.bytes.data() + file.bytes.size() - 18, "TRUEVISION-XFILE.", 18), 0);
}

TEST(ImageWriters, TgaOfRgbaIsBgraWithHeaderAndFooter) {
    Ref<CImage> image = patternImage(EPF_R8G8B8A8, 3, 2);
    CByteWriteFile file("p.tga");
    Ref<IImageWriter> tga(createImageWriterTGA());
    ASSERT_TRUE(tga->writeImage(&file, image.get(), 0));
    // Header, 3 x 2 pixels of 4 bytes and footer: 18 + 24 + 26 = 68 bytes.
    ASSERT_EQ(file.bytes.size(), 18u + 6u * 4u + 26u);
    // Width 3 and height 2 are little-endian 16-bit values at bytes 12 and 14, followed by 32 bits
    // per pixel. The last byte, 0x28, combines 8 alpha bits with the flag 0x20 for rows stored
    // from the top, so the pixels below are compared in the image's own row order.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28};
    EXPECT_EQ(std::memcmp(file.bytes.data(), header, 18), 0);
    const uint8_t* src = image->getData();
    for (int p = 0; p < 6; ++p) {
        const uint8_t* px = file.bytes.data() + 18 + p * 4;
        // Red and blue change places; green and alpha stay where they are.
        EXPECT_EQ(px[0], src[p * 4 + 2]);
        EXPECT_EQ(px[1], src[p * 4 + 1]);
        EXPECT_EQ(px[2], src[p * 4 + 0]);
        EXPECT_EQ(px[3], src[p * 4 + 3]);
    }
    // The footer starts at 18 + 24 = 42 with two 4-byte offsets, which are zero as the file has no
    // extension or developer area; the signature follows at 50.
    EXPECT_EQ(u32At(file.bytes, 18 + 24), 0u);
    EXPECT_EQ(u32At(file.bytes, 18 + 28), 0u);
    EXPECT_EQ(std::memcmp(file.bytes.data() + 18 + 32, "TRUEVISION-XFILE.", 18), 0);

    // A short write fails the file.
    CByteWriteFile shortFile("s.tga");
    // 30 bytes hold the 18-byte header and 12 of the 24 pixel bytes, so the file breaks off in the
    // middle of the pixels.
    shortFile.limit = 30;
    EXPECT_FALSE(tga->writeImage(&shortFile, image.get(), 0));
}

TEST(ImageWriters, DdsCubeTextureWithLevels) {
    Ref<test::CStubDriver> driver(new test::CStubDriver);
    STextureDescription d;
    d.type = ETT_CUBE_MAP;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 4;
    d.height = 4;
    d.mipmaps = 1;
    boost::intrusive_ptr<ITexture> texture(new CWriterTexture(driver.get(), d));
    // The texture has to be mapped once so that it has client memory to fill and write.
    ASSERT_NE(texture->map(1, 0, 0), nullptr);
    texture->unmap();
    ASSERT_EQ(texture->getLevelCount(), 3u);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 3; ++level) {
            auto* data = static_cast<uint8_t*>(texture->getFaceLevelData(face, level));
            // Each block gets its own value, for example 5 * 16 + 2 = 82 for the last one. Levels
            // stay below 16, so no two blocks share a value and a block in the wrong place is
            // noticed.
            std::fill(data, data + texture->getLevelSize(level),
                      static_cast<uint8_t>(face * 16 + level));
        }
    }
    CByteWriteFile file("cube.dds");
    Ref<IImageWriter> writer(createImageWriterDDS());
    ASSERT_TRUE(writer->writeTexture(&file, texture.get(), 0));
    const Bytes& b = file.bytes;
    // The 4-byte magic and the 124-byte header make 128; each face adds 64 + 16 + 4 = 84 bytes,
    // for 632 in all.
    ASSERT_EQ(b.size(), 128u + 6u * (64u + 16u + 4u));
    EXPECT_EQ(std::memcmp(b.data(), "DDS ", 4), 0);
    // Offsets are written as 4 + n because header fields are counted from after the magic. The
    // flags are the required set, the mipmap count and the pitch.
    EXPECT_EQ(u32At(b, 4 + 4), 0x1007u | 0x20000u | 0x8u);
    EXPECT_EQ(u32At(b, 4 + 24), 3u);
    // The capability bits say texture, complex and mipmapped; the word after them marks a cube map
    // with all six faces present.
    EXPECT_EQ(u32At(b, 4 + 104), 0x401008u);
    EXPECT_EQ(u32At(b, 4 + 108), 0xFE00u);
    // 18 level blocks, face by face.
    size_t at = 128;
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 3; ++level) {
            EXPECT_EQ(b[at], face * 16 + level);
            // Each level has a quarter of the bytes of the one before: 64, 16, 4. Only the first
            // byte of each block is checked, which is enough to prove the order.
            at += 64u >> (2 * level);
        }
    }
    // Our reader takes the file back as the same cube.
    Ref<IImageReader> dds(createImageReaderDDS());
    Ref<io::IReadFile> in = writtenFile(b, "cube.dds");
    STextureDescription back;
    ASSERT_TRUE(dds->readHeader(in.get(), back));
    EXPECT_EQ(back.type, ETT_CUBE_MAP);
    EXPECT_EQ(back.pixelFormat, EPF_R8G8B8A8);
    // The description's mipmaps is a flag here, so it is 1 although the file holds 3 levels.
    EXPECT_EQ(back.mipmaps, 1);
}

// Written with our writers and read with our readers, images come back
// byte for byte (JPEG within its loss).
TEST(ImageWriters, RoundTripsReadBackEqual) {
    struct SCase {
        const char* name;
        uint32_t format;
        // A creation function rather than a reader, so each case runs with a fresh one.
        IImageReader* (*reader)();
        int tolerance;  // -1: compare through readHeader/loadData is not needed
    };
    const SCase cases[] = {
        {"r.png", EPF_R8G8B8A8, createImageReaderPNG, 0},
        {"r.png", EPF_R8G8B8, createImageReaderPNG, 0},
        {"r.png", EPF_B8G8R8, createImageReaderPNG, 0},
        {"r.tga", EPF_B8G8R8A8, createImageReaderTGA, 0},
        {"r.dds", EPF_COMPRESSED_RGBA_S3TC_DXT1, createImageReaderDDS, 0},
        {"r.dds", EPF_COMPRESSED_RGBA_S3TC_DXT5, createImageReaderDDS, 0},
        {"r.pvr", EPF_R8G8B8A8, createImageReaderPVR, 0},
        {"r.pvr", EPF_COMPRESSED_RGB8_ETC, createImageReaderPVR, 0},
    };
    for (const SCase& c : cases) {
        Ref<CImage> image = patternImage(c.format, 16, 8);
        CByteWriteFile file(c.name);
        ASSERT_TRUE(writeImageToFile(&file, image.get(), 0)) << c.name << " " << c.format;
        Ref<IImageReader> reader(c.reader());
        Ref<io::IReadFile> in = writtenFile(file.bytes, c.name);
        Ref<CImage> back(reader->loadImage(in.get()));
        ASSERT_TRUE(back) << c.name << " " << c.format;
        // The image returned by loadImage already carries a reference and Ref takes another; this
        // gives the first one back, or the image would leak. It has to follow the null check.
        back->drop();
        EXPECT_EQ(back->getDimension().width, 16u);
        EXPECT_EQ(back->getDimension().height, 8u);
        // A reader may answer in another pixel format than the one written, so this copy is
        // converted back to the case's format to make the bytes comparable.
        Ref<CImage> same(new CImage(c.format, back.get()));
        if (back->getPixelFormat() != c.format && !pixel_format::isCompressed(c.format)) {
            ASSERT_EQ(same->getPixelFormat(), c.format) << c.name;
        }
        // The loaded image is compared directly when its format already matches, so a conversion
        // cannot hide a difference.
        const CImage* compared = back->getPixelFormat() == c.format ? back.get() : same.get();
        // For block formats this counts blocks: 16 x 8 in DXT1 is 4 x 2 blocks of 8 bytes, 64
        // bytes in all.
        const uint32_t size = pixel_format::computeImageSize(c.format, 16, 8);
        EXPECT_EQ(std::memcmp(compared->getData(), image->getData(), size), 0)
            << c.name << " " << c.format;
    }
}

TEST(ImageWriters, JpegRoundTripStaysWithinTolerance) {
    Ref<CImage> image(new CImage(EPF_R8G8B8, core::dimension2d<uint32_t>(32, 16)));
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = image->getData() + y * image->getPitch() + x * 3;
            // The slopes stay within a byte, at most 31 * 8 = 248 and 15 * 16 = 240. Smooth
            // gradients lose little in JPEG, unlike the byte pattern of patternImage, which would
            // exceed any small tolerance.
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 128;
        }
    }
    CByteWriteFile file("q.jpg");
    ASSERT_TRUE(writeImageToFile(&file, image.get(), 95));
    Ref<IImageReader> jpg(createImageReaderJPG());
    Ref<io::IReadFile> in = writtenFile(file.bytes, "q.jpg");
    Ref<CImage> back(jpg->loadImage(in.get()));
    ASSERT_TRUE(back);
    back->drop();
    Ref<CImage> rgb(new CImage(EPF_R8G8B8, back.get()));
    ASSERT_EQ(rgb->getPixelFormat(), static_cast<uint32_t>(EPF_R8G8B8));
    int worst = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32 * 3; ++x) {
            // Both bytes are promoted to int before the subtraction, so a negative difference is
            // kept for abs. Each image is addressed with its own pitch, as the two need not match.
            worst = std::max(worst, std::abs(rgb->getData()[y * rgb->getPitch() + x] -
                                             image->getData()[y * image->getPitch() + x]));
        }
    }
    // The bound applies to the worst single channel value, not to an average.
    EXPECT_LE(worst, 12);
}

TEST(ImageWriters, PngOfArgbStoresRgbaForAnIndependentReader) {
    // The exit status tells whether the tool can be run; without it the test is skipped rather
    // than failed.
    if (std::system("convert -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    Ref<CImage> image = patternImage(EPF_A8R8G8B8, 4, 2);
    CByteWriteFile file("argb.png");
    ASSERT_TRUE(writeImageToFile(&file, image.get(), 0));
    const std::filesystem::path dir = std::filesystem::current_path() / "image_writer_magick";
    std::filesystem::create_directories(dir);
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // command reads it.
        std::ofstream out(dir / "argb.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
    }
    // The "rgba:" prefix asks for bare samples without a header, so the output can be compared by
    // position.
    const std::string command = "convert " + (dir / "argb.png").string() +
                                " rgba:" + (dir / "out.rgba").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "out.rgba", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators are used because they do not skip bytes that look like whitespace.
    const Bytes rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cleaning up before the size check means that a failed assertion there leaves no directory
    // behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(rgba.size(), 4u * 2u * 4u);
    // A8R8G8B8 is one little-endian word: bytes B, G, R, A in memory.
    for (uint32_t p = 0; p < 8; ++p) {
        // getPixel resolves the format's byte order, so the expected channels do not depend on the
        // memory layout. Pixel 6, for example, is column 2 of row 1.
        const SColor c = image->getPixel(p % 4, p / 4);
        EXPECT_EQ(rgba[p * 4 + 0], c.getRed()) << p;
        EXPECT_EQ(rgba[p * 4 + 1], c.getGreen()) << p;
        EXPECT_EQ(rgba[p * 4 + 2], c.getBlue()) << p;
        EXPECT_EQ(rgba[p * 4 + 3], c.getAlpha()) << p;
    }
}

// A TGA written from a 16-bit format other than 5-5-5 keeps every channel:
// grey with alpha comes back grey with its 8-bit alpha, and 5-6-5 keeps all
// 64 greens, read by ImageMagick. A 5-5-5 source stays a 16-bit file.
TEST(ImageWriters, TgaOfSixteenBitFormatsKeepsTheirChannels) {
    if (std::system("convert -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const std::filesystem::path dir = std::filesystem::current_path() / "image_writer_tga16";
    std::filesystem::create_directories(dir);
    // Passes a written file through ImageMagick and returns its pixels as R, G, B, A bytes. It
    // uses EXPECT because ASSERT returns without a value, which a function with a result cannot
    // do; callers check the size before indexing.
    auto readBack = [&](const CByteWriteFile& file) {
        {
            std::ofstream out(dir / "x.tga", std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()),
                      static_cast<std::streamsize>(file.bytes.size()));
        }
        // A depth of 8 fixes one byte per sample, so the result is always four bytes per pixel
        // whatever depth the source had.
        const std::string command = "convert " + (dir / "x.tga").string() +
                                    " -depth 8 rgba:" + (dir / "x.rgba").string() +
                                    " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dir / "x.rgba", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    Ref<CImage> greyAlpha = patternImage(EPF_L8A8, 8, 4);
    CByteWriteFile greyFile("la.tga");
    ASSERT_TRUE(writeImageToFile(&greyFile, greyAlpha.get(), 0));
    const Bytes grey = readBack(greyFile);
    ASSERT_EQ(grey.size(), 8u * 4u * 4u);
    for (uint32_t p = 0; p < 32; ++p) {
        // L8A8 keeps the grey byte first and its alpha second; the grey must come back in all
        // three colour channels.
        const uint8_t l = greyAlpha->getData()[p * 2];
        const uint8_t a = greyAlpha->getData()[p * 2 + 1];
        EXPECT_EQ(grey[p * 4 + 0], l) << p;
        EXPECT_EQ(grey[p * 4 + 1], l) << p;
        EXPECT_EQ(grey[p * 4 + 2], l) << p;
        EXPECT_EQ(grey[p * 4 + 3], a) << p;
    }

    // Every 6-bit green (and 5-bit red) once.
    Ref<CImage> c565(new CImage(EPF_R5G6B5, core::dimension2d<uint32_t>(64, 1)));
    for (uint32_t x = 0; x < 64; ++x) {
        // Green takes the six bits from bit 5 and counts every pixel; red sits at bit 11 and
        // advances every second pixel. The last pixel, x = 63, is 31 << 11 | 63 << 5 = 0xFFE0,
        // with blue left at 0.
        const uint16_t v = uint16_t(((x / 2) << 11) | (x << 5));
        std::memcpy(c565->getData() + x * 2, &v, 2);
    }
    CByteWriteFile file565("c565.tga");
    ASSERT_TRUE(writeImageToFile(&file565, c565.get(), 0));
    // Byte 16 is the pixel depth. 24 bits leave room for all six green bits, where a 16-bit TGA
    // has only five per colour.
    EXPECT_EQ(file565.bytes[16], 24);
    const Bytes rgb = readBack(file565);
    ASSERT_EQ(rgb.size(), 64u * 4u);
    for (uint32_t x = 1; x < 64; ++x) {
        // Strictly rising values prove 64 distinct greens; with the lowest bit lost, x = 0 and x =
        // 1 would already be equal.
        EXPECT_LT(rgb[(x - 1) * 4 + 1], rgb[x * 4 + 1]) << "green " << x;
        EXPECT_EQ(rgb[x * 4 + 3], 255) << x;
    }

    Ref<CImage> c555 = patternImage(EPF_A1R5G5B5, 4, 2);
    CByteWriteFile file555("c555.tga");
    ASSERT_TRUE(writeImageToFile(&file555, c555.get(), 0));
    EXPECT_EQ(file555.bytes[16], 16);
    // The 4 x 2 pixels of 2 bytes follow the 18-byte header unchanged, with no channel swap as for
    // RGBA.
    EXPECT_EQ(std::memcmp(file555.bytes.data() + 18, c555->getData(), 16), 0);
    std::filesystem::remove_all(dir);
}

// The refusal messages print the numbers they name.
TEST(ImageWriters, RefusalsAndTheirMessages) {
    // Must exist before the first refused write, since the messages are looked up in what it
    // captured.
    vertix::test::ScopedCapture capture;
    Ref<CImage> bgr = patternImage(EPF_B8G8R8, 2, 2);
    CByteWriteFile pvrFile("a.pvr");
    EXPECT_FALSE(writeImageToFile(&pvrFile, bgr.get(), 0));
    CByteWriteFile pngFile("a.png");
    Ref<CImage> dxt = patternImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, 4, 4);
    EXPECT_FALSE(writeImageToFile(&pngFile, dxt.get(), 0));
    CByteWriteFile jpgFile("a.jpg");
    EXPECT_FALSE(writeImageToFile(&jpgFile, dxt.get(), 0));
    const std::vector<std::string> lines = capture->lines();
    // find compares whole lines, so the format number has to appear exactly like this, in four
    // hexadecimal digits.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Pixel format 0x000c not supported by PVR"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "PGNWriter: can only handle fixed bit width RGB/L+A formats"),
              lines.end());
}

}  // namespace
}  // namespace vertix::video

namespace vertix::video {
namespace {

// Uncompressed DDS files come back through the texture path with the same
// format; luminance files carry their mask so that a reader can find it.
TEST(ImageWriters, DdsAndPvrUncompressedLevelsReadBackThroughTextures) {
    Ref<test::CStubDriver> driver(new test::CStubDriver);
    struct SCase {
        const char* name;
        uint32_t format;
        IImageReader* (*reader)();
    };
    const SCase cases[] = {
        {"u.dds", EPF_R8G8B8A8, createImageReaderDDS}, {"u.dds", EPF_L8, createImageReaderDDS},
        {"u.dds", EPF_R5G6B5, createImageReaderDDS},   {"u.pvr", EPF_R5G6B5, createImageReaderPVR},
        {"u.pvr", EPF_L8A8, createImageReaderPVR},     {"u.pvr", EPF_A8, createImageReaderPVR},
    };
    for (const SCase& c : cases) {
        Ref<CImage> image = patternImage(c.format, 8, 4);
        CByteWriteFile file(c.name);
        ASSERT_TRUE(writeImageToFile(&file, image.get(), 0)) << c.name << " " << c.format;
        Ref<IImageReader> reader(c.reader());
        Ref<io::IReadFile> in = writtenFile(file.bytes, c.name);
        STextureDescription d;
        // The header has to be read first: it fills the description that sizes the texture, and
        // loadData then uses both.
        ASSERT_TRUE(reader->readHeader(in.get(), d)) << c.name << " " << c.format;
        EXPECT_EQ(d.pixelFormat, c.format) << c.name;
        boost::intrusive_ptr<ITexture> texture(new CWriterTexture(driver.get(), d));
        ASSERT_TRUE(reader->loadData(in.get(), d, texture.get())) << c.name;
        // The stored bytes are compared without any conversion, so a change of channel order would
        // fail even if the format were reported correctly.
        EXPECT_EQ(std::memcmp(texture->getFaceLevelData(0, 0), image->getData(),
                              pixel_format::computeImageSize(c.format, 8, 4)),
                  0)
            << c.name << " " << c.format;
    }
}

// PNG samples are big-endian: 16-bit grey must be swapped on the way out,
// or a reader that keeps the high byte gets the low one.
TEST(ImageWriters, PngGreyKeepsItsSamples) {
    Ref<IImageReader> png(createImageReaderPNG());
    for (uint32_t format : {EPF_L8, EPF_L16}) {
        Ref<CImage> image = patternImage(format, 8, 4);
        CByteWriteFile file("g.png");
        ASSERT_TRUE(writeImageToFile(&file, image.get(), 0)) << format;
        // The 8-byte signature, the 8 bytes of chunk length and type and the 8 bytes of width and
        // height put the bit depth at 24, with the colour type after it.
        EXPECT_EQ(file.bytes[24], format == EPF_L16 ? 16 : 8);  // bit depth
        EXPECT_EQ(file.bytes[25], 0);                           // grey
        Ref<io::IReadFile> in = writtenFile(file.bytes, "g.png");
        Ref<CImage> back(png->loadImage(in.get()));
        ASSERT_TRUE(back) << format;
        back->drop();
        const uint32_t step = format == EPF_L16 ? 2 : 1;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* src = image->getData() + y * image->getPitch() + x * step;
                // L16 is little-endian in memory, so the high byte is the second one. The first
                // sample is made of 11 and 48, and 48 must come back; 11 would mean that the bytes
                // were written unswapped.
                const uint8_t want = format == EPF_L16 ? src[1] : src[0];
                // The step comes from the format the reader chose, which need not be the one
                // written; only the first channel is compared.
                const uint8_t* got = back->getData() + y * back->getPitch() +
                                     x * pixel_format::getDesc(back->getPixelFormat()).BytesPerUnit;
                EXPECT_EQ(got[0], want) << format << " " << x << "," << y;
            }
        }
    }
}

TEST(ImageWriters, PvrHeaderFields) {
    Ref<CImage> image = patternImage(EPF_R8G8B8A8, 8, 4);
    CByteWriteFile file("h.pvr");
    ASSERT_TRUE(writeImageToFile(&file, image.get(), 0));
    const Bytes& b = file.bytes;
    // The header is 52 bytes and the single 8 x 4 level adds 128.
    ASSERT_EQ(b.size(), 52u + 8u * 4u * 4u);
    // Height comes before width, and the 8 x 4 image makes a mix-up visible. The 0 is the mipmap
    // count of an image with only its top level, and 128 is the pixel data size. The last four
    // values are the channel masks: red is 0xFF because the bytes R, G, B, A read as a
    // little-endian word put red lowest.
    const uint32_t expected[11] = {52, 4,    8,      0,        0x8012,     128,
                                   32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(u32At(b, static_cast<size_t>(i) * 4), expected[i]) << i;
    }
    // The eleven words above fill 44 bytes, so the tag comes next, followed by the surface count.
    EXPECT_EQ(std::memcmp(b.data() + 44, "PVR!", 4), 0);
    EXPECT_EQ(u32At(b, 48), 1u);
}

TEST(ImageWriters, TgaLevelsWriteTheFirstLevelWithAWarning) {
    vertix::test::ScopedCapture capture;
    Ref<CImage> image = patternImage(EPF_A1R5G5B5, 4, 4);
    STextureDescription d;
    d.pixelFormat = EPF_A1R5G5B5;
    d.width = 4;
    d.height = 4;
    d.mipmaps = 1;
    // All three entries point at the same full-size pixels; this does no harm because only the
    // first is to be written.
    const void* levels[3] = {image->getData(), image->getData(), image->getData()};
    Ref<IImageWriter> tga(createImageWriterTGA());
    CByteWriteFile file("l.tga");
    // Called directly, without writeImage, so the description is filled in by hand and has to
    // match the image.
    ASSERT_TRUE(tga->writeLevels(&file, d, levels, 3, 0));
    // Only the 32 bytes of the 4 x 4 level are there; the smaller levels would have added 8 and 2.
    EXPECT_EQ(file.bytes.size(), 18u + 4u * 4u * 2u + 26u);
    EXPECT_EQ(file.bytes[16], 16);
    // One alpha bit together with the same top-down flag 0x20 as in the 32-bit header.
    EXPECT_EQ(file.bytes[17], 0x21);
    const std::vector<std::string> lines = capture->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Trying to save texture with mipmaps in TGA: only the first level will "
                        "be used."),
              lines.end());
    // The array still has only 3 entries, where a cube with 3 levels needs 18, so the writer has
    // to refuse the type before it looks at any other face.
    d.type = ETT_CUBE_MAP;
    EXPECT_FALSE(tga->writeLevels(&file, d, levels, 3, 0));
}

}  // namespace
}  // namespace vertix::video
