// What the writers' shared operations hand to a writer's own level writing:
// the description, the level count and the level pointers, face by face.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../tests/stub_driver.h"
#include "vertix/io/write_file.h"
#include "vertix/video/image.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/texture.h"

namespace vertix::video {
namespace {

// Keeps what the base class's writeImage and writeTexture pass down, so the tests can check it
// afterwards. It copies the level pointers but not the pixels, so the image or texture must stay
// alive until the pointers are compared.
class CRecordingWriter : public IImageWriter {
public:
    bool acceptsWriteExtension(const char*) const override { return true; }
    bool writeLevels(io::IWriteFile*, const STextureDescription& description,
                     const void* const* levels, uint32_t levelCount,
                     uint32_t parameter) const override {
        ++calls;
        seen = description;
        count = levelCount;
        seenParameter = parameter;
        // The level array has one entry per face and level: a cube with 5 levels is read as 6 * 5
        // = 30 pointers, while other types count as one face.
        const uint32_t faces = description.type == ETT_CUBE_MAP ? 6 : 1;
        pointers.assign(levels, levels + faces * levelCount);
        return true;
    }

    // The recorded fields are mutable because writeLevels is const.
    mutable int calls = 0;
    mutable STextureDescription seen;
    mutable uint32_t count = 0;
    mutable uint32_t seenParameter = 0;
    mutable std::vector<const void*> pointers;
};

class CBaseWriterTexture : public ITexture {
public:
    CBaseWriterTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("base writer", driver, d, d.pixelFormat, d.layout) {}
};

// Any write file will do: the recording writer writes nothing.
class CUnusedWriteFile : public io::IWriteFile {
public:
    int32_t write(const void*, uint32_t) override { return 0; }
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return 0; }
    const char* getFileName() const override { return "unused"; }
    const char* getFullPath() const override { return "unused"; }
    void close() override {}
};
// One object can serve all the tests because it holds no state.
CUnusedWriteFile gUnusedWriteFile;
io::IWriteFile* const kNoFile = &gUnusedWriteFile;

TEST(ImageWriterBase, ImageLevelsAreTheFullChainWhenItHasMipmaps) {
    struct Case {
        uint32_t mipLevels;
        uint32_t expectedCount;
    };
    // mipLevels counts the levels below the top one: 256 >> 8 is 1, so 8 smaller levels make a
    // chain of 9, and 0 leaves the top level alone.
    for (const Case c : {Case{8, 9}, Case{0, 1}}) {
        const uint32_t w = 256;
        const uint32_t h = 64;
        // 256 × 64 RGBA8 and its smaller levels down to 1 × 1.
        uint32_t bytes = 0;
        // The shorter side reaches 1 at level 6 and must stay there: without the max, levels 7 and
        // 8 (2 x 1 and 1 x 1) would add no bytes and the buffer would be too small for the chain.
        for (uint32_t l = 0; l <= c.mipLevels; ++l) {
            bytes += std::max(w >> l, 1u) * std::max(h >> l, 1u) * 4;
        }
        // The image adopts the array, so the test must not delete it.
        Ref<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<uint32_t>(w, h),
                                     new uint8_t[bytes](), bytes, c.mipLevels, true, true));
        ASSERT_EQ(image->hasMipMaps(), c.mipLevels != 0);
        CRecordingWriter writer;
        ASSERT_TRUE(writer.writeImage(kNoFile, image.get(), 42));
        SCOPED_TRACE(c.mipLevels);
        EXPECT_EQ(writer.calls, 1);
        EXPECT_EQ(writer.count, c.expectedCount);
        EXPECT_EQ(writer.seenParameter, 42u);
        EXPECT_EQ(writer.seen.type, static_cast<uint32_t>(ETT_2D));
        EXPECT_EQ(writer.seen.width, w);
        EXPECT_EQ(writer.seen.height, h);
        EXPECT_EQ(writer.seen.depth, 1u);
        EXPECT_EQ(writer.seen.mipmaps, c.mipLevels != 0 ? 1 : 0);
        for (uint32_t l = 0; l < c.expectedCount; ++l) {
            EXPECT_EQ(writer.pointers[l], image->getLevelData(l));
        }
    }
}

TEST(ImageWriterBase, CubeTexturePassesEveryLevelOfEveryFace) {
    Ref<test::CStubDriver> driver(new test::CStubDriver);
    STextureDescription d;
    d.type = ETT_CUBE_MAP;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 16;
    d.height = 16;
    d.mipmaps = 1;
    boost::intrusive_ptr<ITexture> texture(new CBaseWriterTexture(driver.get(), d));
    // Mapping gives the texture its client memory, which the level pointers below refer to.
    ASSERT_NE(texture->map(1, 0, 0), nullptr);
    texture->unmap();
    ASSERT_EQ(texture->getLevelCount(), 5u);
    CRecordingWriter writer;
    ASSERT_TRUE(writer.writeTexture(kNoFile, texture.get(), 0));
    EXPECT_EQ(writer.count, 5u);
    EXPECT_EQ(writer.seen.mipmaps, 1);
    ASSERT_EQ(writer.pointers.size(), 30u);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 5; ++level) {
            // Levels are grouped by face, not by size: face 2, level 3 is entry 2 * 5 + 3 = 13.
            EXPECT_EQ(writer.pointers[face * 5 + level], texture->getFaceLevelData(face, level));
        }
    }
}

TEST(ImageWriterBase, TextureWithoutClientDataIsNotWritten) {
    Ref<test::CStubDriver> driver(new test::CStubDriver);
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 4;
    d.height = 4;
    boost::intrusive_ptr<ITexture> texture(new CBaseWriterTexture(driver.get(), d));
    // This texture is never mapped, so there are no pixels to pass on.
    ASSERT_EQ(texture->getData(), nullptr);
    CRecordingWriter writer;
    EXPECT_FALSE(writer.writeTexture(kNoFile, texture.get(), 0));
    // The recording writer accepts everything, so the false above comes from the shared code,
    // before writeLevels is reached.
    EXPECT_EQ(writer.calls, 0);
}

}  // namespace
}  // namespace vertix::video
