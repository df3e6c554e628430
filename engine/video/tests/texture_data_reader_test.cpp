#include "vertix/video/texture_data_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "resource_descriptions.h"
#include "shader_test_support.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {
namespace {

// An image file as a sequential reader expects it: the faces one after the
// other, each with its levels from the largest down; every byte of a level
// is (face * 16 + level), so a byte tells where it came from.
std::vector<uint8_t> makeImageFile(const STextureDescription& d) {
    const uint32_t faces = d.type == ETT_CUBE_MAP ? 6 : 1;
    const uint32_t levels = d.mipmaps ? getFullLevelCount(d.width, d.height, d.depth) : 1;
    std::vector<uint8_t> bytes;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            uint32_t size = pixel_format::computeLevelSize(d.pixelFormat, d.width, d.height,
                                                           d.depth, level, false);
            bytes.insert(bytes.end(), size, static_cast<uint8_t>(face * 16 + level));
        }
    }
    return bytes;
}

STextureDescription description(uint32_t size, uint32_t format, bool mipmaps,
                                uint32_t type = ETT_2D) {
    STextureDescription d = test::textureDescription(format, size, size, type);
    d.mipmaps = mipmaps ? 1 : 0;
    return d;
}

class TextureDataReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
    }
    void TearDown() override { setLogger(nullptr); }

    static boost::intrusive_ptr<ITexture> texture(const STextureDescription& d) {
        return boost::intrusive_ptr<ITexture>(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    }
    // Loads `bytes` as a file of `file` into the texture.
    bool load(const std::vector<uint8_t>& bytes, const STextureDescription& file, ITexture* target,
              bool nativeByteOrder = true) {
        Ref<io::IReadFile> read =
            io::createMemoryReadFile(bytes.data(), int64_t(bytes.size()), "image.bin", false);
        CSequentialTextureReader reader(read.get(), file);
        reader.nativeByteOrder = nativeByteOrder ? 1 : 0;
        bool ok = loadTextureFromReader(reader, file, target);
        lastWholeChain_ = reader.wholeChain != 0;
        return ok;
    }
    static uint8_t firstByte(ITexture* t, uint32_t face, uint32_t level) {
        return *static_cast<uint8_t*>(t->getFaceLevelData(face, level));
    }

    Ref<testing::CLineLogger> logger_;
    bool lastWholeChain_ = false;
};

TEST_F(TextureDataReaderTest, SmallerTexturesTakeTheMatchingFileLevels) {
    STextureDescription file = description(256, EPF_R8G8B8A8, true);
    std::vector<uint8_t> bytes = makeImageFile(file);

    auto withMipmaps = texture(description(64, EPF_R8G8B8A8, true));
    ASSERT_EQ(withMipmaps->getLevelCount(), 7u);
    ASSERT_TRUE(load(bytes, file, withMipmaps.get())) << logger_->all();
    for (uint32_t level = 0; level < 7; ++level) {
        EXPECT_EQ(firstByte(withMipmaps.get(), 0, level), 2 + level) << level;
    }
    EXPECT_EQ(withMipmaps->getState().mapState, 0);

    auto single = texture(description(64, EPF_R8G8B8A8, false));
    ASSERT_TRUE(load(bytes, file, single.get())) << logger_->all();
    const auto* data = static_cast<const uint8_t*>(single->getData());
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[single->getLevelSize(0) - 1], 2);
}

TEST_F(TextureDataReaderTest, TexturesLargerThanTheFileAreRefused) {
    STextureDescription small = description(64, EPF_R8G8B8A8, false);
    auto big = texture(description(128, EPF_R8G8B8A8, false));
    EXPECT_FALSE(load(makeImageFile(small), small, big.get()));

    STextureDescription wide = small;
    wide.width = 100;
    auto square = texture(small);
    EXPECT_FALSE(load(makeImageFile(wide), wide, square.get()));
    EXPECT_EQ(logger_->count("loading image.bin: requested texture size too large"), 2);
}

TEST_F(TextureDataReaderTest, CubeMapFacesLandAtTheirPlaces) {
    // Level 0 only: the whole file in one read.
    STextureDescription file = description(64, EPF_R8G8B8A8, false, ETT_CUBE_MAP);
    auto cube = texture(file);
    ASSERT_TRUE(load(makeImageFile(file), file, cube.get())) << logger_->all();
    EXPECT_TRUE(lastWholeChain_);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(firstByte(cube.get(), face, 0), face * 16) << face;
    }
    // A smaller cube: one read per face, the skipped levels in between.
    STextureDescription mipmapped = description(64, EPF_R8G8B8A8, true, ETT_CUBE_MAP);
    auto smaller = texture(description(16, EPF_R8G8B8A8, true, ETT_CUBE_MAP));
    ASSERT_TRUE(load(makeImageFile(mipmapped), mipmapped, smaller.get())) << logger_->all();
    EXPECT_FALSE(lastWholeChain_);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(firstByte(smaller.get(), face, 0), face * 16 + 2) << face;
        EXPECT_EQ(firstByte(smaller.get(), face, 4), face * 16 + 6) << face;
    }
}

TEST_F(TextureDataReaderTest, OtherByteOrderIsSwappedLevelByLevel) {
    STextureDescription file = description(8, EPF_R5G6B5, true);
    std::vector<uint8_t> bytes = makeImageFile(file);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = 0x12;
        bytes[i + 1] = 0x34;
    }
    // Without client data every level is mapped when it is read.
    auto target = texture(file);
    ASSERT_EQ(target->getData(), nullptr);
    ASSERT_TRUE(load(bytes, file, target.get(), false)) << logger_->all();
    EXPECT_EQ(target->getState().mapState, 0);
    for (uint32_t level = 0; level < target->getLevelCount(); ++level) {
        const auto* p = static_cast<const uint8_t*>(target->getFaceLevelData(0, level));
        EXPECT_EQ(p[0], 0x34) << level;
        EXPECT_EQ(p[1], 0x12) << level;
    }
    // With client data the pieces go through one mapping of the whole layout.
    ASSERT_NE(target->getData(), nullptr);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = 0xAB;
    }
    ASSERT_TRUE(load(bytes, file, target.get(), false)) << logger_->all();
    EXPECT_EQ(target->getState().mapState, 0);
    EXPECT_EQ(static_cast<const uint8_t*>(target->getFaceLevelData(0, 3))[1], 0xAB);
}

TEST_F(TextureDataReaderTest, ShortFilesFailAndOtherFormatsAreConvertedWithTheTextureUnmapped) {
    STextureDescription file = description(16, EPF_R8G8B8A8, true);
    std::vector<uint8_t> bytes = makeImageFile(file);
    bytes.resize(bytes.size() - 1);
    auto direct = texture(file);
    EXPECT_FALSE(load(bytes, file, direct.get()));
    EXPECT_EQ(direct->getState().mapState, 0);
    auto swapped = texture(file);
    EXPECT_FALSE(load(bytes, file, swapped.get(), false));
    EXPECT_EQ(swapped->getState().mapState, 0);
    EXPECT_EQ(logger_->count("loading image.bin: read error"), 2);

    // Different level sizes go through a staging block and are converted to
    // the texture's format; a format pair the converter refuses ends the load
    // without a message of the loader's own.
    auto other = texture(description(16, EPF_R5G6B5, true));
    std::vector<uint8_t> whole = makeImageFile(file);
    std::fill(whole.begin(), whole.begin() + 16 * 16 * 4, 0xFF);
    EXPECT_TRUE(load(whole, file, other.get()));
    EXPECT_EQ(other->getState().mapState, 0);
    EXPECT_EQ(firstByte(other.get(), 0, 0), 0xFF);
    EXPECT_EQ(firstByte(other.get(), 0, 1), 0x00);

    STextureDescription rgbFloat = description(4, EPF_RGB32F, false);
    auto refused = texture(description(4, EPF_RGBA32F, false));
    EXPECT_FALSE(load(makeImageFile(rgbFloat), rgbFloat, refused.get()));
    EXPECT_EQ(refused->getState().mapState, 0);
    EXPECT_EQ(logger_->count("loading image.bin"), 2);
}

}  // namespace
}  // namespace vertix::video
