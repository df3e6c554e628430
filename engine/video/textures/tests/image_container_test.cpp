// The GPU texture containers: KTX, PVR and DDS files read into descriptions
// and textures, their refusals, and the files ImageMagick writes.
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
#include "kqtools/image_fixtures.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pvrtc.h"

namespace vertix::video {
namespace {

using kqtools::ImageBytes;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// A plain texture for the tests. The format and layout passed to the base are the ones in the
// description, so the level buffers follow what a reader's header step announced, and the tests
// read them back through getFaceLevelData.
class CContainerTexture : public ITexture {
public:
    CContainerTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("container", driver, d, d.pixelFormat, d.layout) {}
};

// The file owns a copy: fixtures are often temporaries.
Ref<io::IReadFile> containerFile(const ImageBytes& bytes, const char* name) {
    // One byte more than the contents, so even an empty fixture gets an allocation of at least one
    // byte. The file's length is given as bytes.size(), so the extra, unset byte is not part of
    // it.
    auto* copy = new uint8_t[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), name, true);
}

// Byte i is start + 7 * i, cut to eight bits: start 3 gives 3, 10, 17, and i = 37 wraps to 6. As 7
// is odd, 256 neighbouring bytes all differ, so data read from a slightly wrong offset fails the
// compare.
ImageBytes patternBytes(size_t size, uint8_t start) {
    ImageBytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(start + i * 7);
    }
    return bytes;
}

class ImageContainers : public ::testing::Test {
protected:
    // Reads the header, makes a texture of it and loads the data.
    TexturePtr load(IImageReader& reader, const ImageBytes& bytes, const char* name,
                    STextureDescription* out = nullptr) {
        // One file object serves both steps, as in real use: the header is read first and its
        // description then steers loadData. A null result does not tell which of the two steps
        // refused.
        Ref<io::IReadFile> file = containerFile(bytes, name);
        STextureDescription d;
        if (!reader.readHeader(file.get(), d)) {
            return nullptr;
        }
        // Handed out before the data is loaded, so the caller has the description even when
        // loadData fails afterwards. If the header itself is refused, *out stays as it was.
        if (out) {
            *out = d;
        }
        TexturePtr texture(new CContainerTexture(driver.get(), d));
        if (!reader.loadData(file.get(), d, texture.get())) {
            return nullptr;
        }
        return texture;
    }

    const uint8_t* level(const TexturePtr& texture, uint32_t face, uint32_t lvl) {
        return static_cast<const uint8_t*>(texture->getFaceLevelData(face, lvl));
    }

    // GoogleTest builds a new fixture object for each test, so driver and readers are not shared
    // between tests. Within one test the same reader takes several files in turn, so it must carry
    // nothing over from a refused file.
    Ref<test::CStubDriver> driver{new test::CStubDriver};
    Ref<IImageReader> ktx{createImageReaderKTX()};
    Ref<IImageReader> pvr{createImageReaderPVR()};
    Ref<IImageReader> dds{createImageReaderDDS()};
};

// ---- KTX ----

// A file whose header is under test, followed by `room` bytes standing for
// its data: headers claiming more than the file holds are refused.
ImageBytes ktxWithRoom(const kqtools::KtxTexture& t, size_t room) {
    // Callers leave t.levels empty, so the builder supplies the header and the zeros appended here
    // stand in for the levels. The room must cover what the header claims, or the size check would
    // hide the rule being tested.
    ImageBytes bytes = kqtools::buildKtx(t);
    bytes.resize(bytes.size() + room, 0);
    return bytes;
}

// Sets the four fields that most cases vary and leaves the rest at the struct's defaults. For
// compressed formats callers pass 0 for format and type and then set glInternalFormat.
kqtools::KtxTexture ktx2D(uint32_t glFormat, uint32_t glType, uint32_t w, uint32_t h) {
    kqtools::KtxTexture t;
    t.glFormat = glFormat;
    t.glType = glType;
    t.pixelWidth = w;
    t.pixelHeight = h;
    return t;
}

TEST_F(ImageContainers, KtxBigEndianTexelsAndSizeWordsLoadInNativeOrder) {
    for (bool bigEndian : {false, true}) {
        kqtools::KtxTexture t = ktx2D(0x1907, 0x8363, 4, 2);  // RGB 5_6_5
        t.bigEndian = bigEndian;
        t.elementSize = 2;
        // Key/value data lies between the 64-byte header and the first size word. A reader that
        // did not skip these 8 bytes would take 0x55555555 for the image size.
        t.keyValueData = ImageBytes(8, 0x55);
        // Rows of 4 texels at 2 bytes are 8 bytes long, already a multiple of four, so no row
        // padding mixes into this byte order test.
        const ImageBytes texels = patternBytes(4 * 2 * 2, 3);
        t.levels = {{texels}};
        STextureDescription d;
        TexturePtr texture = load(*ktx, kqtools::buildKtx(t), "t.ktx", &d);
        ASSERT_TRUE(texture) << bigEndian;
        EXPECT_EQ(d.pixelFormat, EPF_R5G6B5);
        // The same native-order texels are expected from both files, so the order in which a file
        // was written must not show in the texture.
        EXPECT_EQ(std::memcmp(level(texture, 0, 0), texels.data(), texels.size()), 0) << bigEndian;
    }
}

TEST_F(ImageContainers, KtxMipChainsMustBeComplete) {
    struct SCase {
        uint32_t levels;
        bool accepted;
        uint8_t mipmaps;
    };
    // 64 x 32 halves down to 1 x 1 in seven levels: 64, 32, 16, 8, 4, 2, 1. Six is therefore
    // incomplete, while 0 and 1 both mean no chain. The mipmaps field is a flag and not a count,
    // so seven levels give 1.
    for (const SCase& c :
         {SCase{6, false, 0}, SCase{7, true, 1}, SCase{0, true, 0}, SCase{1, true, 0}}) {
        vertix::test::ScopedCapture capture;
        kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, 64, 32);
        t.numberOfMipmapLevels = c.levels;
        // The full RGBA8 chain holds 2731 texels, or 10924 bytes, so 16384 bytes of room are
        // enough for each row of the table and a refusal can come from the level count alone.
        Ref<io::IReadFile> file = containerFile(ktxWithRoom(t, 16384), "m.ktx");
        STextureDescription d;
        EXPECT_EQ(ktx->readHeader(file.get(), d), c.accepted) << c.levels;
        if (c.accepted) {
            EXPECT_EQ(d.mipmaps, c.mipmaps);
        } else {
            EXPECT_TRUE(capture->sawLine("loading m.ktx: incomplete mipmap chain not supported"));
        }
    }
}

TEST_F(ImageContainers, KtxFullChainLoadsEveryLevel) {
    kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, 4, 4);
    t.numberOfMipmapLevels = 3;
    // RGBA8 levels of 4 x 4, 2 x 2 and 1 x 1 take 64, 16 and 4 bytes. Each starts its pattern at
    // another value, so a level filled from its neighbour's data is noticed.
    std::vector<ImageBytes> data = {patternBytes(64, 1), patternBytes(16, 2), patternBytes(4, 3)};
    t.levels = {{data[0]}, {data[1]}, {data[2]}};
    TexturePtr texture = load(*ktx, kqtools::buildKtx(t), "c.ktx");
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getLevelCount(), 3u);
    for (uint32_t l = 0; l < 3; ++l) {
        EXPECT_EQ(std::memcmp(level(texture, 0, l), data[l].data(), data[l].size()), 0) << l;
    }
}

TEST_F(ImageContainers, KtxHeaderRefusalsAndTypes) {
    struct SCase {
        uint32_t width, height, depth, faces, arrays;
        const char* message;  // null: accepted
        uint32_t type;
    };
    // The first six rows are refused and the last four accepted. In the file a 0 means that the
    // dimension is absent: 4, 0, 0 is 1D, 4, 4, 0 is 2D and 4, 4, 2 is 3D. Six faces need a height
    // and no depth.
    const SCase cases[] = {
        {4, 4, 1, 6, 0, "loading h.ktx: invalid cube map dimensions", 0},
        {4, 0, 0, 6, 0, "loading h.ktx: invalid cube map dimensions", 0},
        {4, 4, 0, 3, 0, "loading h.ktx: invalid number of faces in file", 0},
        {4, 4, 0, 1, 2, "loading h.ktx: texture arrays not supported", 0},
        {0, 4, 0, 1, 0, "loading h.ktx: null width in file", 0},
        {4, 0, 2, 1, 0, "loading h.ktx: invalid dimensions in file (height == 0 while detph > 0)",
         0},
        {4, 0, 0, 1, 0, nullptr, ETT_1D},
        {4, 4, 0, 1, 0, nullptr, ETT_2D},
        {4, 4, 2, 1, 0, nullptr, ETT_3D},
        {4, 4, 0, 6, 0, nullptr, ETT_CUBE_MAP},
    };
    for (const SCase& c : cases) {
        vertix::test::ScopedCapture capture;
        kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, c.width, c.height);
        t.pixelDepth = c.depth;
        t.numberOfFaces = c.faces;
        t.numberOfArrayElements = c.arrays;
        // The largest accepted row is the cube, 6 faces of 64 bytes, so 1024 bytes of room keep
        // the data size check out of the way.
        Ref<io::IReadFile> file = containerFile(ktxWithRoom(t, 1024), "h.ktx");
        STextureDescription d;
        const bool ok = ktx->readHeader(file.get(), d);
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(capture->sawLine(c.message)) << c.message;
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(d.type, c.type);
            // Absent dimensions come out as 1, so later size products do not become zero: the 1D
            // row 4 x 0 x 0 is described as 4 x 1 x 1.
            EXPECT_EQ(d.height, std::max(c.height, 1u));
            EXPECT_EQ(d.depth, std::max(c.depth, 1u));
        }
    }
}

TEST_F(ImageContainers, KtxFormatsFromTheTables) {
    struct SCase {
        uint32_t glFormat, glType, internal;
        bool bigEndian;
        uint32_t format;
        uint32_t layout;
    };
    // Uncompressed rows are looked up by format and type, compressed ones by the internal format
    // with the other two at 0. 0x8035 and 0x8367 pack a texel into one 32-bit word, so the file's
    // byte order decides which channel comes first, and the same pair maps to two mirrored
    // formats.
    const SCase cases[] = {
        {0x1907, 0x8033, 0, false, EPF_UNKNOWN, ETL_LINEAR},  // RGB with 4_4_4_4
        {0x1908, 0x8035, 0, false, EPF_A8B8G8R8, ETL_LINEAR},
        {0x1908, 0x8035, 0, true, EPF_R8G8B8A8, ETL_LINEAR},
        {0x80E1, 0x8367, 0, false, EPF_B8G8R8A8, ETL_LINEAR},
        {0x80E1, 0x8367, 0, true, EPF_A8R8G8B8, ETL_LINEAR},
        {0x1909, 0x1406, 0, false, EPF_LF, ETL_LINEAR},
        {0x84F9, 0x84FA, 0, false, EPF_DEPTH24_STENCIL8, ETL_LINEAR},
        {0, 0, 0x8D64, false, EPF_COMPRESSED_RGB8_ETC, ETL_LINEAR},
        {0, 0, 0x8C02, false, EPF_COMPRESSED_RGBA_PVRTC_4BPP, ETL_SWIZZLED},
        {0, 0, 0x93F1, false, EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_4BPP, ETL_SWIZZLED},
        {0, 0, 0x87EE, false, EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA, ETL_LINEAR},
        {0, 0, 0x1234, false, EPF_UNKNOWN, ETL_LINEAR},
    };
    for (const SCase& c : cases) {
        kqtools::KtxTexture t = ktx2D(c.glFormat, c.glType, 8, 8);
        t.glInternalFormat = c.internal;
        t.bigEndian = c.bigEndian;
        Ref<io::IReadFile> file = containerFile(ktxWithRoom(t, 1024), "f.ktx");
        STextureDescription d;
        // An unlisted combination is no refusal here: the header is still accepted and the
        // description says EPF_UNKNOWN, so callers have to look at the format as well as at the
        // result.
        ASSERT_TRUE(ktx->readHeader(file.get(), d)) << c.glFormat << " " << c.glType;
        EXPECT_EQ(d.pixelFormat, c.format)
            << std::hex << c.glFormat << " " << c.glType << " " << c.internal;
        EXPECT_EQ(d.layout, c.layout);
    }
    vertix::test::ScopedCapture capture;
    // 12 is not a power of two. The file has no level data at all, yet the NPOT message is the one
    // expected, so that rule must report without waiting for a data size check.
    kqtools::KtxTexture npot = ktx2D(0, 0, 12, 8);
    npot.glInternalFormat = 0x8C00;
    Ref<io::IReadFile> file = containerFile(kqtools::buildKtx(npot), "n.ktx");
    STextureDescription d;
    EXPECT_FALSE(ktx->readHeader(file.get(), d));
    EXPECT_TRUE(capture->sawLine("loading n.ktx: NPOT PVRTC textures not supported"));
}

TEST_F(ImageContainers, KtxCubeFacesSkipTheirPadding) {
    kqtools::KtxTexture t = ktx2D(0x1907, 0x1401, 2, 1);  // 6 bytes per face
    t.numberOfFaces = 6;
    std::vector<ImageBytes> faces;
    for (uint8_t f = 0; f < 6; ++f) {
        faces.push_back(patternBytes(6, static_cast<uint8_t>(f * 40)));
    }
    t.levels = {faces};
    ImageBytes bytes = kqtools::buildKtx(t);
    // Header, one size word shared by the six faces, then six faces of 6 bytes padded to 8: 116
    // bytes. This checks the fixture itself, because without padding in the file the compare below
    // would prove nothing.
    ASSERT_EQ(bytes.size(), 64u + 4u + 6u * 8u);
    STextureDescription d;
    TexturePtr texture = load(*ktx, bytes, "cube.ktx", &d);
    ASSERT_TRUE(texture);
    EXPECT_EQ(d.type, ETT_CUBE_MAP);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(std::memcmp(level(texture, f, 0), faces[f].data(), 6), 0) << f;
    }
}

TEST_F(ImageContainers, KtxEtc1BlocksLoadAsTheyLie) {
    kqtools::KtxTexture t = ktx2D(0, 0, 8, 4);
    t.glInternalFormat = 0x8D64;
    // An 8 x 4 picture is two blocks side by side, 8 bytes each. The base colours are 5-bit values
    // per channel, and the last two arguments pick the modifier that is looked up again below.
    ImageBytes blocks = kqtools::makeEtc1SolidBlock(31, 0, 16, 0, 0);
    ImageBytes second = kqtools::makeEtc1SolidBlock(2, 20, 9, 5, 3);
    blocks.insert(blocks.end(), second.begin(), second.end());
    t.levels = {{blocks}};
    TexturePtr texture = load(*ktx, kqtools::buildKtx(t), "etc.ktx");
    ASSERT_TRUE(texture);
    EXPECT_EQ(std::memcmp(level(texture, 0, 0), blocks.data(), blocks.size()), 0);
    // The blocks decode to the colours their layout gives.
    uint8_t rgb[4][8 * 3];
    pixel_format::decodeETC1(level(texture, 0, 0), 16, &rgb[0][0], 8 * 3, 8, 4, false);
    const int bases[2][3] = {{31, 0, 16}, {2, 20, 9}};
    const int modifiers[2] = {kqtools::etc1Modifier(0, 0), kqtools::etc1Modifier(5, 3)};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int c5 = bases[x / 4][k];
                // A 5-bit channel widens to 8 bits by repeating its top bits: 31 becomes 255, 16
                // becomes 132, 20 becomes 165. The block's modifier is added to each channel
                // alike, and the clamp keeps sums such as 255 plus a positive modifier in range. x
                // / 4 picks the block.
                const int want = std::clamp(((c5 << 3) | (c5 >> 2)) + modifiers[x / 4], 0, 255);
                EXPECT_EQ(rgb[y][x * 3 + k], want) << x << "," << y << " " << k;
            }
        }
    }
}

// Luminance-float texels are 32 bits wide in the file while the format's
// table entry sizes its buffer at 16: the size word is checked against the
// buffer, so the load is refused instead of writing past it.
TEST_F(ImageContainers, KtxLevelLargerThanItsBufferIsRefused) {
    vertix::test::ScopedCapture capture;
    kqtools::KtxTexture t = ktx2D(0x1909, 0x1406, 16, 16);
    // The file agrees with itself, with 256 texels of 4 bytes making 1024. A buffer sized at 16
    // bits per texel has 512, so the refusal has to come from comparing the two.
    t.levels = {{ImageBytes(16 * 16 * 4, 0x3F)}};
    EXPECT_FALSE(load(*ktx, kqtools::buildKtx(t), "lf.ktx"));

    kqtools::KtxTexture lying = ktx2D(0x1908, 0x1401, 2, 2);
    // The data is right for 2 x 2 RGBA8. Only the size word is false, first larger than the level
    // and then with its top bit set, so these refusals are about that word.
    lying.levels = {{ImageBytes(16, 1)}};
    lying.overrideImageSize = true;
    lying.imageSize = 4096;
    EXPECT_FALSE(load(*ktx, kqtools::buildKtx(lying), "big.ktx"));
    lying.imageSize = 0x80000000u;  // negative as a signed size
    EXPECT_FALSE(load(*ktx, kqtools::buildKtx(lying), "neg.ktx"));
}

// KTX stores uncompressed rows padded to four bytes: RGB8, L8 and LA8 rows
// of most widths carry padding, which the load drops (a file's image size
// then exceeds the packed level, and was refused).
TEST_F(ImageContainers, KtxRowsPaddedToFourBytesLoadWithoutThePadding) {
    struct Case {
        uint32_t glFormat, bytesPerPixel, width, height;
        bool chain;
    };
    const Case cases[] = {
        {0x1907, 3, 3, 2, false},  // RGB8: rows of 9 bytes in 12
        {0x1909, 1, 3, 3, false},  // L8: 3 in 4
        {0x190A, 2, 3, 2, false},  // LA8: 6 in 8
        {0x1907, 3, 2, 2, true},   // RGB8 with its chain: 6 in 8, then 3 in 4
        {0x1909, 1, 2, 2, true},   // L8 with its chain: 2 in 4, then 1 in 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glFormat);
        kqtools::KtxTexture t = ktx2D(c.glFormat, 0x1401, c.width, c.height);
        std::vector<ImageBytes> packed;
        // Builds each level twice, packed for the compare and padded for the file. Both sizes
        // halve but stay at least 1, and the end is tested after the level is stored, so the 1 x 1
        // level is included; without a chain the loop stops after the top level.
        for (uint32_t w = c.width, h = c.height, k = 0;;
             w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++k) {
            const uint32_t pitch = w * c.bytesPerPixel;
            // Rounds up to the next multiple of four and leaves exact multiples alone: 9 becomes
            // 12, 8 stays 8.
            const uint32_t padded = (pitch + 3) & ~3u;
            ImageBytes rows = patternBytes(size_t(pitch) * h, uint8_t(k * 40 + 1));
            ImageBytes stored;
            for (uint32_t y = 0; y < h; ++y) {
                stored.insert(stored.end(), rows.begin() + y * pitch,
                              rows.begin() + (y + 1) * pitch);
                // The filler is not zero, so a padding byte taken for a texel shows up in the
                // compare instead of passing as empty data.
                stored.insert(stored.end(), padded - pitch, 0xEE);
            }
            packed.push_back(rows);
            t.levels.push_back({stored});
            if (!c.chain || (w == 1 && h == 1)) {
                break;
            }
        }
        t.numberOfMipmapLevels = uint32_t(t.levels.size());
        TexturePtr texture = load(*ktx, kqtools::buildKtx(t), "padded.ktx");
        ASSERT_TRUE(texture);
        for (uint32_t k = 0; k < packed.size(); ++k) {
            EXPECT_EQ(std::memcmp(level(texture, 0, k), packed[k].data(), packed[k].size()), 0)
                << "level " << k;
        }
    }
}

// Sizes in the header are compared with the bytes present before a texture
// exists: a few kilobytes never make a texture of gigabytes.
TEST_F(ImageContainers, KtxHeaderLargerThanItsDataIsRefused) {
    vertix::test::ScopedCapture capture;
    // At 4 bytes per texel this width needs nearly 8 GiB. The size word of 4096 matches the bytes
    // present, so the lie can be found only by working out the size from the dimensions.
    kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, 0x7FFFFFFF, 1);
    t.levels = {{ImageBytes(4096, 0)}};
    t.overrideImageSize = true;
    t.imageSize = 4096;
    Ref<io::IReadFile> file = containerFile(kqtools::buildKtx(t), "wide.ktx");
    STextureDescription d;
    // Only readHeader is called, which pins the refusal to the step before a texture is built from
    // the description.
    EXPECT_FALSE(ktx->readHeader(file.get(), d));
    EXPECT_TRUE(capture->saw("needs more data than the file holds")) << capture->all();
    kqtools::KtxTexture dxt = ktx2D(0, 0, 64, 64);
    dxt.glInternalFormat = 0x83F1;
    // DXT1 takes half a byte per texel, so 64 x 64 needs 2048 bytes and the file has 2040. One
    // missing block is the smallest shortfall in whole blocks, so the check may not be a rough
    // one.
    dxt.levels = {{ImageBytes(64 * 64 / 2 - 8, 0)}};  // one block short
    file = containerFile(kqtools::buildKtx(dxt), "short-dxt.ktx");
    EXPECT_FALSE(ktx->readHeader(file.get(), d));
}

TEST_F(ImageContainers, KtxTruncatedDataFailsTheLoad) {
    kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, 4, 4);
    t.levels = {{patternBytes(64, 0)}};
    ImageBytes bytes = kqtools::buildKtx(t);
    // Leaves 54 of the level's 64 bytes. The helper returns null whether the header or the data
    // step refuses, so this test does not fix which of them notices.
    bytes.resize(bytes.size() - 10);
    EXPECT_FALSE(load(*ktx, bytes, "short.ktx"));
}

TEST_F(ImageContainers, KtxIsForTexturesOnly) {
    kqtools::KtxTexture t = ktx2D(0x1908, 0x1401, 1, 1);
    t.levels = {{ImageBytes(4, 9)}};
    const ImageBytes bytes = kqtools::buildKtx(t);
    Ref<io::IReadFile> file = containerFile(bytes, "x.ktx");
    EXPECT_FALSE(ktx->canLoadImage());
    EXPECT_EQ(ktx->loadImage(file.get()), nullptr);
    // The signature stands at the start of the file, and loadImage may have moved the position, so
    // rewind before asking.
    file->seek(0);
    EXPECT_TRUE(ktx->acceptsSignature(file.get()));
    // The extension is matched with its case and need not end the name.
    EXPECT_TRUE(ktx->acceptsExtension("a.ktx.bak"));
    EXPECT_FALSE(ktx->acceptsExtension("a.KTX"));
}

// ---- PVR ----

kqtools::PvrTexture pvr2D(uint32_t type, uint32_t w, uint32_t h, uint32_t levels) {
    kqtools::PvrTexture t;
    t.width = w;
    t.height = h;
    t.flags = type;
    // The count in a PVR header leaves out the top level, so 8 levels are stored as 7. The flag
    // 0x100 announces the chain; a single level sets neither.
    if (levels > 1) {
        t.flags |= 0x100;
        t.mipMapCount = levels - 1;
    }
    uint32_t size = 0;
    // Type 18 is sized as RGBA8 and whatever else is passed as 5:6:5, so a caller wanting another
    // type has to replace the flags or the surface itself.
    const uint32_t format = type == 18 ? EPF_R8G8B8A8 : EPF_R5G6B5;
    // The levels of a surface lie back to back, largest first and without padding, so one block of
    // the summed size holds them all. The max makes a level count of 0 still give the top level.
    for (uint32_t l = 0; l < std::max(levels, 1u); ++l) {
        size += pixel_format::computeLevelSize(format, w, h, l, false);
    }
    t.surfaces = {patternBytes(size, 5)};
    return t;
}

TEST_F(ImageContainers, PvrMipCountsAndCubeSurfaces) {
    {
        vertix::test::ScopedCapture capture;
        Ref<io::IReadFile> file = containerFile(kqtools::buildPvr(pvr2D(18, 128, 128, 8)), "a.pvr");
        STextureDescription d;
        EXPECT_TRUE(pvr->readHeader(file.get(), d));
        EXPECT_EQ(d.mipmaps, 1);
        kqtools::PvrTexture broken = pvr2D(18, 128, 128, 8);
        // The data still holds all 8 levels of the 128 x 128 picture; only the count drops from 7
        // to 6.
        broken.mipMapCount = 6;
        file = containerFile(kqtools::buildPvr(broken), "b.pvr");
        EXPECT_FALSE(pvr->readHeader(file.get(), d));
        EXPECT_TRUE(capture->sawLine("loading b.pvr: incomplete mipmap chain not supported"));
    }
    // A capture of its own, apart from the one in the block above, so the empty check at the end
    // speaks for the cube file alone: five surfaces are refused without a log line.
    vertix::test::ScopedCapture capture;
    kqtools::PvrTexture cube = pvr2D(18, 4, 4, 1);
    cube.flags |= 0x1000;
    cube.surfaceCount = 5;
    cube.surfaces.assign(5, cube.surfaces[0]);
    Ref<io::IReadFile> file = containerFile(kqtools::buildPvr(cube), "c.pvr");
    STextureDescription d;
    EXPECT_FALSE(pvr->readHeader(file.get(), d));
    EXPECT_TRUE(capture->lines().empty());
}

TEST_F(ImageContainers, PvrRefusals) {
    struct SCase {
        uint32_t flags;
        uint32_t width;
        int extraBytes;
        const char* message;
    };
    const SCase cases[] = {
        {18 | 0x200, 4, 0, "loading r.pvr: twiddled format not supported"},
        {18, 4, 1, "loading r.pvr: file size mismatches header info"},
        // The type printed as the number it is.
        {3, 4, 0, "loading r.pvr: pixel format 0x03 not supported"},
        {0x25 + 0x80, 4, 0, "loading r.pvr: pixel format 0xa5 not supported"},
        {25, 12, 0, "loading r.pvr: NPOT PVRTC tetures not supported"},
    };
    for (const SCase& c : cases) {
        vertix::test::ScopedCapture capture;
        kqtools::PvrTexture t = pvr2D(18, c.width, 4, 1);
        // The flags are replaced after the surface was built for type 18, so the data keeps its
        // RGBA8 size, 64 bytes at width 4, whatever type the row names.
        t.flags = c.flags;
        t.surfaces[0].resize(t.surfaces[0].size() + static_cast<size_t>(c.extraBytes));
        // The header's size leaves out the extra bytes. In the second row the surface has 65 bytes
        // and the header says 64; in the other rows both agree, so their own rule is what refuses
        // them.
        t.dataSize = static_cast<uint32_t>(t.surfaces[0].size()) - c.extraBytes;
        Ref<io::IReadFile> file = containerFile(kqtools::buildPvr(t), "r.pvr");
        STextureDescription d;
        EXPECT_FALSE(pvr->readHeader(file.get(), d)) << c.message;
        EXPECT_TRUE(capture->sawLine(c.message)) << c.message;
    }
    // A data size that agrees with the file but not with the header's size:
    // 64 bytes never make a 4096 x 4096 texture.
    vertix::test::ScopedCapture capture;
    kqtools::PvrTexture wide = pvr2D(18, 4, 4, 1);
    wide.width = wide.height = 4096;
    Ref<io::IReadFile> file = containerFile(kqtools::buildPvr(wide), "w.pvr");
    STextureDescription d;
    EXPECT_FALSE(pvr->readHeader(file.get(), d));
    EXPECT_TRUE(capture->sawLine("loading w.pvr: file size mismatches header info"));
}

TEST_F(ImageContainers, PvrtcLoadsSwizzledAndDecodesLikeItsPayload) {
    const uint32_t size = static_cast<uint32_t>(getPVRTCDataSize(1, 16, 16));
    kqtools::PvrTexture t;
    t.width = 16;
    t.height = 16;
    t.flags = 24 | 0x200;  // 2 bpp, twiddled, no alpha flag
    t.surfaces = {patternBytes(size, 11)};
    const ImageBytes bytes = kqtools::buildPvr(t);
    Ref<io::IReadFile> file = containerFile(bytes, "p.pvr");
    STextureDescription d;
    ASSERT_TRUE(pvr->readHeader(file.get(), d));
    EXPECT_EQ(d.pixelFormat, EPF_COMPRESSED_RGBA_PVRTC_2BPP);
    EXPECT_EQ(d.layout, ETL_SWIZZLED);

    // The file is not rewound after readHeader, so the test relies on loadImage working from
    // wherever that call left the position.
    CImage* image = pvr->loadImage(file.get());
    ASSERT_NE(image, nullptr);
    // The two paths name the format differently: for this file without the alpha flag, readHeader
    // describes the RGBA variant while the image gets the RGB one.
    EXPECT_EQ(image->getPixelFormat(), EPF_COMPRESSED_RGB_PVRTC_2BPP);
    std::vector<uint8_t> fromImage(16 * 16 * 4);
    std::vector<uint8_t> fromPayload(16 * 16 * 4);
    // Image and payload go through the same decoder, so the test needs no reference picture: a
    // damaged image byte shows as soon as it changes a pixel.
    ASSERT_TRUE(decompressPVRTC(image->getData(), size, 1, 16, 16, fromImage.data()));
    ASSERT_TRUE(decompressPVRTC(t.surfaces[0].data(), size, 1, 16, 16, fromPayload.data()));
    EXPECT_EQ(fromImage, fromPayload);
    // loadImage answers a raw pointer whose reference belongs to the caller, so it is dropped by
    // hand, unlike the objects held in a Ref.
    image->drop();
}

TEST_F(ImageContainers, PvrChainLoadsIntoTheTexture) {
    kqtools::PvrTexture t = pvr2D(19, 8, 4, 4);
    STextureDescription d;
    TexturePtr texture = load(*pvr, kqtools::buildPvr(t), "chain.pvr", &d);
    ASSERT_TRUE(texture);
    EXPECT_EQ(d.pixelFormat, EPF_R5G6B5);
    // Walks the packed surface level by level. For 8 x 4 at 2 bytes per texel the levels take 64,
    // 16, 4 and 2 bytes and start at offsets 0, 64, 80 and 84.
    uint32_t offset = 0;
    for (uint32_t l = 0; l < 4; ++l) {
        const uint32_t s = pixel_format::computeLevelSize(EPF_R5G6B5, 8, 4, l, false);
        EXPECT_EQ(std::memcmp(level(texture, 0, l), t.surfaces[0].data() + offset, s), 0) << l;
        offset += s;
    }
}

// A header whose data size is smaller than its own levels would let the
// image's level table run past the block.
TEST_F(ImageContainers, PvrImageWithShortDataSizeIsCorrupt) {
    vertix::test::ScopedCapture capture;
    kqtools::PvrTexture t = pvr2D(18, 8, 8, 4);
    // Four RGBA8 levels from 8 x 8 down need 256 + 64 + 16 + 4 = 340 bytes. The stated size and
    // the real surface agree on 16, so only a comparison with the levels finds the fault.
    t.dataSize = 16;
    t.surfaces[0].resize(16);
    Ref<io::IReadFile> file = containerFile(kqtools::buildPvr(t), "s.pvr");
    EXPECT_EQ(pvr->loadImage(file.get()), nullptr);
    EXPECT_TRUE(capture->sawLine("corrupt PVR file s.pvr"));

    // Without the mip-map flag nothing bounds the count but the image itself.
    kqtools::PvrTexture unflagged = pvr2D(18, 8, 8, 1);
    unflagged.mipMapCount = 40;
    file = containerFile(kqtools::buildPvr(unflagged), "u.pvr");
    EXPECT_EQ(pvr->loadImage(file.get()), nullptr);
    // The same file with a count of 0 loads, which shows that the count of 40 was the sole cause
    // of the refusal above.
    unflagged.mipMapCount = 0;
    file = containerFile(kqtools::buildPvr(unflagged), "u.pvr");
    CImage* image = pvr->loadImage(file.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getMipLevelCount(), 0u);
    image->drop();
}

// ---- DDS ----

struct SDdsSpec {
    // The defaults describe a complete, acceptable file, one DXT1 block for a 4 x 4 picture
    // without mip levels, so a test changes just the fields its rule is about.
    uint32_t width = 4, height = 4, depth = 0, mipCount = 0;
    uint32_t flags = 0x1007;
    // 4 says that the FourCC names the format. Tests set 0x40 for colour masks or 0x20000 for
    // luminance instead, and then the masks count.
    uint32_t pfFlags = 4;
    const char* fourCC = "DXT1";
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t caps2 = 0;
    size_t dataBytes = 8;
};

ImageBytes buildDds(const SDdsSpec& s) {
    ImageBytes out = {'D', 'D', 'S', ' '};
    // The 4-byte magic and these 31 words make 128 bytes, the offset at which the tests expect the
    // pixel data. The words are copied in the host's order, which fits the little-endian format on
    // a little-endian machine.
    uint32_t h[31] = {};
    h[0] = 124;
    h[1] = s.flags;
    h[2] = s.height;
    h[3] = s.width;
    h[5] = s.depth;
    h[6] = s.mipCount;
    h[18] = 32;
    h[19] = s.pfFlags;
    if (s.fourCC) {
        // Copied as characters, so they keep their order in the file. With a null fourCC the word
        // stays 0.
        std::memcpy(&h[20], s.fourCC, 4);
    }
    for (int i = 0; i < 4; ++i) {
        // Red, green, blue and alpha masks. The bit count in h[21] before them stays 0, so the
        // luminance case below has to be accepted without it.
        h[22 + i] = s.masks[i];
    }
    h[26] = 0x1000;
    h[27] = s.caps2;
    const auto* p = reinterpret_cast<const uint8_t*>(h);
    out.insert(out.end(), p, p + sizeof h);
    const ImageBytes data = patternBytes(s.dataBytes, 17);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(ImageContainers, DdsHeaderRules) {
    struct SCase {
        SDdsSpec spec;
        const char* message;  // null: accepted
        uint32_t format;
        uint8_t mipmaps;
    };
    SDdsSpec partial;
    // 0x200 marks a cube map and 0x7C00 sets five of the six face bits, so one face is missing.
    partial.caps2 = 0x200 | 0x7C00;
    SDdsSpec mips8;
    mips8.width = 256;
    mips8.height = 128;
    // 256 x 128 needs nine levels to reach 1 x 1, so eight is one short. The data is only 8 bytes,
    // yet the chain message is expected, so the count must be judged even when the data is short
    // as well.
    mips8.mipCount = 8;
    SDdsSpec mips9 = mips8;
    mips9.mipCount = 9;
    mips9.dataBytes = 32768;  // the whole chain is in the file
    SDdsSpec mips1 = mips9;
    mips1.mipCount = 1;
    SDdsSpec shortChain = mips9;
    // The DXT1 top level takes 256 * 128 / 2 = 16384 bytes and the nine levels together 21864. The
    // top alone fits exactly, so a check that forgot the smaller levels would accept this file.
    shortChain.dataBytes = 16384;  // the top level only
    SDdsSpec luminance;
    luminance.pfFlags = 0x20000;
    luminance.fourCC = nullptr;
    luminance.masks[0] = 0xFF;
    luminance.dataBytes = 16;
    SDdsSpec zeroMasks;  // no channel at all: not a block format either
    zeroMasks.pfFlags = 0x40;
    zeroMasks.fourCC = nullptr;
    zeroMasks.dataBytes = 64;
    SDdsSpec unknown;
    unknown.fourCC = "AbC1";
    SDdsSpec npot;
    npot.fourCC = "PTC4";
    npot.width = 100;
    npot.height = 64;
    SDdsSpec badMasks;
    badMasks.pfFlags = 0x40;
    badMasks.fourCC = nullptr;
    // Two-bit channels that match no known format. The masks come back in the log message, which
    // lets the test see that they were read in the right order.
    badMasks.masks[0] = 0x3;
    badMasks.masks[1] = 0xC;
    const SCase cases[] = {
        {partial, "loading d.dds: partial cube map not supported", 0, 0},
        {mips8, "loading d.dds: only complete mipmap chains are supported; expected 9, got 8", 0,
         0},
        {mips9, nullptr, EPF_COMPRESSED_RGBA_S3TC_DXT1, 1},
        {mips1, nullptr, EPF_COMPRESSED_RGBA_S3TC_DXT1, 0},
        {luminance, nullptr, EPF_L8, 0},
        {shortChain,
         "loading d.dds: the header's 256x128x1 texture needs more data than the file holds", 0, 0},
        {zeroMasks,
         "loading d.dds: unknown pixel format (0x00000000, 0x00000000, 0x00000000, 0x00000000)",
         EPF_UNKNOWN, 0},
        {unknown, "loading d.dds: unknown FourCC -- AbC1", EPF_UNKNOWN, 0},
        {npot, "loading d.dds: NPOT PVRTC tetures not supported", 0, 0},
        {badMasks,
         "loading d.dds: unknown pixel format (0x00000003, 0x0000000c, 0x00000000, 0x00000000)",
         EPF_UNKNOWN, 0},
    };
    for (const SCase& c : cases) {
        vertix::test::ScopedCapture capture;
        Ref<io::IReadFile> file = containerFile(buildDds(c.spec), "d.dds");
        STextureDescription d;
        const bool ok = dds->readHeader(file.get(), d);
        if (c.message) {
            EXPECT_FALSE(ok) << c.message;
            EXPECT_TRUE(capture->sawLine(c.message)) << c.message;
            // For a refused row the format is compared only where the table says EPF_UNKNOWN, and
            // the mipmaps value is not looked at.
            if (c.format == EPF_UNKNOWN) {
                EXPECT_EQ(d.pixelFormat, EPF_UNKNOWN);
            }
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(d.pixelFormat, c.format);
            EXPECT_EQ(d.mipmaps, c.mipmaps);
        }
    }
}

TEST_F(ImageContainers, DdsImageHoldsExactlyItsLevels) {
    SDdsSpec spec;
    spec.fourCC = "DXT5";
    spec.width = 8;
    spec.height = 8;
    spec.dataBytes = 64;
    ImageBytes bytes = buildDds(spec);
    Ref<io::IReadFile> file = containerFile(bytes, "i.dds");
    CImage* image = dds->loadImage(file.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelFormat(), EPF_COMPRESSED_RGBA_S3TC_DXT5);
    // The data starts after the 128 bytes of magic and header: four DXT5 blocks of 16 bytes, kept
    // compressed and unchanged.
    EXPECT_EQ(std::memcmp(image->getData(), bytes.data() + 128, 64), 0);
    image->drop();
}

// A mip count far beyond what the file (or any chain) holds: no giant
// allocation, no read past the block, just no image.
TEST_F(ImageContainers, DdsImageMipCountBeyondTheDataIsRefused) {
    // 2 and 3 would be possible for a 4 x 4 picture but need 16 and 24 bytes, while 8 are present.
    // 1000 is longer than any chain of this size, and 0xFFFFFFFF would turn into -1 as a signed
    // count.
    for (uint32_t count : {2u, 3u, 1000u, 0xFFFFFFFFu}) {
        SDdsSpec spec;
        spec.mipCount = count;
        spec.dataBytes = 8;  // the 4 x 4 top level only
        Ref<io::IReadFile> file = containerFile(buildDds(spec), "m.dds");
        EXPECT_EQ(dds->loadImage(file.get()), nullptr) << count;
    }
    SDdsSpec complete;
    complete.mipCount = 3;
    // 4 x 4, 2 x 2 and 1 x 1 each take a whole 8-byte block, since a level cannot be smaller than
    // one. This file guards against a check that refuses mip counts in general.
    complete.dataBytes = 24;
    Ref<io::IReadFile> file = containerFile(buildDds(complete), "ok.dds");
    CImage* image = dds->loadImage(file.get());
    ASSERT_NE(image, nullptr);
    image->drop();
}

TEST_F(ImageContainers, DdsImageRefusesVolumesAndMaskFormats) {
    vertix::test::ScopedCapture capture;
    SDdsSpec volume;
    volume.flags |= 0x800000;
    volume.depth = 2;
    Ref<io::IReadFile> file = containerFile(buildDds(volume), "v.dds");
    EXPECT_EQ(dds->loadImage(file.get()), nullptr);
    SDdsSpec masks;
    // The default FourCC DXT1 is still in the header, but the flag now says that masks give the
    // format, so the FourCC must not be used.
    masks.pfFlags = 0x40;
    file = containerFile(buildDds(masks), "u.dds");
    EXPECT_EQ(dds->loadImage(file.get()), nullptr);
    // Both messages are looked for after both loads, so the test does not tie a line to its file.
    EXPECT_TRUE(capture->sawLine("UNSUPORTED DDS FORMAT TEXTURE"));
    EXPECT_TRUE(capture->sawLine("UNKNOWN DDS FORMAT TEXTURE"));
}

// ---- DDS files written by ImageMagick ----

// Decodes one DXT colour block (8 bytes) into 16 RGB triples; DXT1 blocks
// with colour0 <= colour1 use the three-colour mode.
void decodeDxtColour(const uint8_t* b, bool dxt1, uint8_t out[16][3]) {
    // The end colours are little-endian 5:6:5 words with red in the top bits. Scaling by 255 / 31
    // and 255 / 63 sends the lowest and highest values to exactly 0 and 255, which the comparison
    // with the drawn colours needs.
    const uint16_t c0 = static_cast<uint16_t>(b[0] | (b[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(b[2] | (b[3] << 8));
    int pal[4][3];
    for (int i = 0; i < 2; ++i) {
        const uint16_t c = i == 0 ? c0 : c1;
        pal[i][0] = ((c >> 11) & 31) * 255 / 31;
        pal[i][1] = ((c >> 5) & 63) * 255 / 63;
        pal[i][2] = (c & 31) * 255 / 31;
    }
    for (int k = 0; k < 3; ++k) {
        // DXT5 colour blocks use four colours whatever the order of the ends, hence the flag.
        // Between 255 and 0 this gives 170 and 85; the three-colour mode gives 127 and then black
        // as the last entry.
        if (!dxt1 || c0 > c1) {
            pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
        } else {
            pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
            pal[3][k] = 0;
        }
    }
    // The last byte is widened to unsigned before the shift, because a value of 0x80 or more moved
    // up by 24 bits would not fit a signed int. Each texel then takes two bits, the first texel
    // the lowest ones, row by row.
    const uint32_t bits = static_cast<uint32_t>(b[4] | (b[5] << 8) | (b[6] << 16)) |
                          (static_cast<uint32_t>(b[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const int index = (bits >> (2 * i)) & 3;
        for (int k = 0; k < 3; ++k) {
            out[i][k] = static_cast<uint8_t>(pal[index][k]);
        }
    }
}

// Decodes the interpolated alpha half of a DXT5 block.
void decodeDxt5Alpha(const uint8_t* b, uint8_t out[16]) {
    int pal[8] = {b[0], b[1]};
    // The order of the ends picks the mode. The larger first gives six steps between them: 255 and
    // 17 yield 221 as the next entry and 51 as the last. Otherwise there are four steps, and the
    // last two entries are fixed at 0 and 255.
    if (b[0] > b[1]) {
        for (int i = 1; i < 7; ++i) {
            pal[i + 1] = ((7 - i) * b[0] + i * b[1]) / 7;
        }
    } else {
        for (int i = 1; i < 5; ++i) {
            pal[i + 1] = ((5 - i) * b[0] + i * b[1]) / 5;
        }
        pal[6] = 0;
        pal[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits, and some cross byte borders, so the six bytes are joined
    // into one 64-bit value first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<uint8_t>(pal[(bits >> (3 * i)) & 7]);
    }
}

class MagickDds : public ImageContainers {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so machines without the convert
        // command report a skip instead of a failure.
        if (std::system("convert -version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "ImageMagick is not installed";
        }
        // CTest runs the tests of this fixture at the same time.
        dir = std::filesystem::current_path() /
              (std::string("magick_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // TearDown runs after a skip too, when dir is still empty. The error_code form does not
        // throw, so a failed clean-up does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Writes an 8 x 8 RGBA picture of four solid 4 x 4 quarters in colours
    // that 5:6:5 holds exactly, converts it and answers the file's bytes.
    ImageBytes magick(const std::string& options, bool alpha) {
        const std::string pam = (dir / "in.pam").string();
        const std::string out = (dir / "out.dds").string();
        std::ofstream f(pam, std::ios::binary);
        f << "P7\nWIDTH 8\nHEIGHT 8\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* c = colour(x, y);
                const uint8_t px[4] = {c[0], c[1], c[2], alpha ? c[3] : uint8_t{255}};
                f.write(reinterpret_cast<const char*>(px), 4);
            }
        }
        // Closed before the command runs: otherwise the end of the picture could still sit in the
        // stream's buffer and convert would read a cut-off file.
        f.close();
        const std::string command = "convert " + pam + " " + options + " -define dds:mipmaps=0 " +
                                    out + " > /dev/null 2>&1";
        // ASSERT macros need a void function, so a failure is noted and the function goes on. It
        // may then return no bytes, which is why callers check the size before reading on.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static const uint8_t* colour(uint32_t x, uint32_t y) {
        // Colour channels are 0 or 255, the values 5:6:5 gives back unchanged. Alpha takes other
        // values as well, since DXT5 stores its alpha ends in 8 bits.
        static const uint8_t kQuarters[4][4] = {
            {255, 0, 0, 255}, {0, 255, 0, 136}, {0, 0, 255, 255}, {255, 255, 255, 17}};
        // Quarters count left to right, then down: the pixel 5, 2 is in quarter 1 and the pixel 1,
        // 6 in quarter 2.
        return kQuarters[(y / 4) * 2 + x / 4];
    }

    std::filesystem::path dir;
};

TEST_F(MagickDds, CompressedFilesDecodeToTheDrawnPixels) {
    struct SCase {
        const char* options;
        uint32_t format;
        bool alpha;
    };
    const SCase cases[] = {
        {"-define dds:compression=dxt1", EPF_COMPRESSED_RGBA_S3TC_DXT1, false},
        {"-define dds:compression=dxt5", EPF_COMPRESSED_RGBA_S3TC_DXT5, true},
    };
    for (const SCase& c : cases) {
        const ImageBytes bytes = magick(c.options, c.alpha);
        ASSERT_GT(bytes.size(), 128u) << c.options;
        Ref<io::IReadFile> file = containerFile(bytes, "magick.dds");
        STextureDescription d;
        ASSERT_TRUE(dds->readHeader(file.get(), d)) << c.options;
        EXPECT_EQ(d.pixelFormat, c.format);
        CImage* image = dds->loadImage(file.get());
        ASSERT_NE(image, nullptr) << c.options;
        const uint32_t blockBytes = c.format == EPF_COMPRESSED_RGBA_S3TC_DXT1 ? 8 : 16;
        // Each block covers exactly one solid quarter, so the compression has no mixed colours to
        // approximate and the compare can ask for equality.
        for (uint32_t block = 0; block < 4; ++block) {
            const uint8_t* b = image->getData() + block * blockBytes;
            uint8_t rgb[16][3];
            // The colour half is the last 8 bytes of either kind: offset 0 in a DXT1 block, offset
            // 8 in a DXT5 block, whose alpha half comes first.
            decodeDxtColour(b + blockBytes - 8, blockBytes == 8, rgb);
            for (uint32_t i = 0; i < 16; ++i) {
                // Turns block and texel number into a picture position: block 3, texel 6 is x = 4
                // + 2 and y = 4 + 1.
                const uint32_t x = (block % 2) * 4 + i % 4;
                const uint32_t y = (block / 2) * 4 + i / 4;
                const uint8_t* want = colour(x, y);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(rgb[i][k], want[k]) << c.options << " " << x << "," << y;
                }
            }
            if (blockBytes == 16) {
                uint8_t alpha[16];
                decodeDxt5Alpha(b, alpha);
                for (uint32_t i = 0; i < 16; ++i) {
                    // The corner of the quarter stands for all its texels, because the quarter has
                    // one alpha throughout.
                    EXPECT_EQ(alpha[i], colour((block % 2) * 4, (block / 2) * 4)[3]) << i;
                }
            }
        }
        image->drop();
    }
}

TEST_F(MagickDds, UncompressedFilesLoadByTheirMasks) {
    for (bool alpha : {false, true}) {
        const ImageBytes bytes = magick("-define dds:compression=none", alpha);
        ASSERT_GT(bytes.size(), 128u);
        STextureDescription d;
        TexturePtr texture = load(*dds, bytes, "plain.dds", &d);
        ASSERT_TRUE(texture) << alpha;
        // No format is fixed here, because the tool chooses the channel order and depth. The
        // pixels are taken apart with the masks of whatever format the reader found.
        const SPixelFormatDesc& desc = pixel_format::getDesc(d.pixelFormat);
        ASSERT_EQ(desc.Flags & EPFF_COMPRESSED, 0u);
        const uint8_t* pixels = level(texture, 0, 0);
        const uint32_t bytesPerPixel = desc.BitsPerPixel / 8;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Cleared for each pixel, since a 24-bit format fills just three of the four bytes
                // and the rest must not keep old bits.
                uint32_t word = 0;
                std::memcpy(&word, pixels + (y * 8 + x) * bytesPerPixel, bytesPerPixel);
                const uint8_t* want = colour(x, y);
                for (int k = 0; k < 4; ++k) {
                    const uint32_t mask = desc.Masks[k];
                    // A format without alpha has an empty mask there. Besides having nothing to
                    // compare, __builtin_ctz is undefined for 0.
                    if (mask == 0) {
                        continue;
                    }
                    // Moves the channel down to bit 0: a mask of 0x00FF0000 has 16 trailing zeros.
                    // The result is compared with 8-bit colours as it is, so the channels have to
                    // be 8 bits wide.
                    const uint32_t value = (word & mask) >> __builtin_ctz(mask);
                    // Without alpha the picture was written with 255 throughout, while the colour
                    // table still lists values such as 136.
                    const uint8_t expected = (k == 3 && !alpha) ? 255 : want[k];
                    EXPECT_EQ(value, expected) << alpha << " " << x << "," << y << " " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vertix::video
