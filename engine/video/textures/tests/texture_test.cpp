// The texture's shared state without a GPU: the description turned into
// levels, wraps and filters, client-data layout and mapping, level-0-only
// data on drivers that cannot generate mipmaps.
#include "vertix/video/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../../core/tests/capturing_logger.h"
#include "../../tests/stub_driver.h"
#include "vertix/io/attributes.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {
namespace {

// A stub driver whose feature set the test chooses.
class CFeatureDriver : public test::CStubDriver {
public:
    // Changes the answer for later checks only. A test sets a feature before the call that depends
    // on it, as with the mirrored wrap, which is refused until its feature is on.
    void setFeature(uint32_t feature, bool on) { features.set(feature, on); }
};

class CStateTexture : public ITexture {
public:
    // The constructor takes format and layout apart from the description; passing the
    // description's own values keeps the two in agreement.
    CStateTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("state", driver, d, d.pixelFormat, d.layout) {}
};

using TexturePtr = boost::intrusive_ptr<ITexture>;

// Fields not set here keep the defaults of STextureDescription, so tests differ only in type,
// format, size and whether a mipmap chain is wanted.
STextureDescription description(uint32_t type, uint32_t format, uint32_t w, uint32_t h,
                                bool mipmaps) {
    STextureDescription d;
    d.type = type;
    d.pixelFormat = format;
    d.width = w;
    d.height = h;
    d.mipmaps = mipmaps ? 1 : 0;
    return d;
}

// Googletest builds a new fixture for each test, so features switched on and textures registered
// in one test do not reach the next.
class TextureState : public ::testing::Test {
protected:
    Ref<CFeatureDriver> driver{new CFeatureDriver};
};

// Width 100 is not a power of two and the stub has no feature switched on, so the texture must
// fall back while it is constructed. The 128 x 64 texture on the same driver shows that size alone
// makes the difference.
TEST_F(TextureState, NPOTWithoutDriverSupportKeepsOneLevelAndClampedWraps) {
    vertix::test::ScopedCapture capture;
    TexturePtr npot(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 100, 64, true)));
    EXPECT_EQ(npot->getLevelCount(), 1u);
    EXPECT_EQ(capture->countLine("initializing texture state: disabling mipmaps because driver "
                                 "does not support NPOT mipmaps"),
              1);
    // One refusal for each of the three axes. The count is taken before the second texture exists,
    // so it covers the first one alone.
    EXPECT_EQ(capture->countLine("set wrap mode Repeat failed"), 3);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(npot->getWrap(axis), ETW_CLAMP_TO_EDGE);
    }
    EXPECT_EQ(npot->getMinFilter(), ETFT_LINEAR);

    TexturePtr pot(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 128, 64, true)));
    // The longer side decides the chain: 128, 64, 32, 16, 8, 4, 2, 1 makes 8 levels, which puts
    // the highest LOD at 7 and leaves a last level of one 4-byte pixel.
    EXPECT_EQ(pot->getLevelCount(), 8u);
    EXPECT_EQ(pot->getWrap(0), ETW_REPEAT);
    EXPECT_EQ(pot->getMinFilter(), ETFT_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(pot->getMaxLOD(), 7.0f);
    // The chain's levels follow each other inside the face.
    EXPECT_EQ(pot->getLevelSize(0), 128u * 64u * 4u);
    EXPECT_EQ(pot->getLevelSize(7), 4u);
    EXPECT_EQ(pot->getFaceDataSize(),
              pixel_format::computeChainSize(EPF_R8G8B8A8, 128, 64, 8, false));
}

TEST_F(TextureState, CubeMapFacesAre128ByteAlignedAndClamped) {
    TexturePtr cube(
        new CStateTexture(driver.get(), description(ETT_CUBE_MAP, EPF_R8G8B8, 5, 5, false)));
    for (uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(cube->getWrap(axis), ETW_CLAMP_TO_EDGE);
    }
    const uint32_t face = 5 * 5 * 3;
    // Each face starts on a 128-byte boundary, but the last one gets no padding: five faces at 128
    // bytes plus 75 bytes of pixels give 715, not 768.
    EXPECT_EQ(cube->getClientDataSize(), face + 5 * 128);
    uint8_t* first = static_cast<uint8_t*>(cube->map(1, 0, 0));
    ASSERT_NE(first, nullptr);
    cube->unmap();
    // The pointer taken from the mapping is still compared after unmap, so this relies on
    // unmapping leaving the client data where it was.
    EXPECT_EQ(static_cast<uint8_t*>(cube->getFaceLevelData(5, 0)) - first, 5 * 128);
}

TEST_F(TextureState, ForcedClientDataStartsZeroed) {
    // Large enough that the allocator would hand back recycled bytes.
    TexturePtr texture(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 64, 32, false)));
    {
        // Leave garbage in the heap where the block may come from.
        std::vector<uint8_t*> noise;
        // Each block has the size of the texture's level, 64 x 32 x 4 = 8192 bytes, and is freed
        // before the mapping below. A block reused without clearing would then show 0xA5 bytes.
        for (int i = 0; i < 4; ++i) {
            noise.push_back(new uint8_t[64 * 32 * 4]);
            std::fill(noise.back(), noise.back() + 64 * 32 * 4, 0xA5);
        }
        for (uint8_t* block : noise) {
            delete[] block;
        }
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(texture->map(1, 0, 0));
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(std::all_of(pixels, pixels + texture->getClientDataSize(),
                            [](uint8_t b) { return b == 0; }));
    texture->unmap();
    // Mapping and unmapping is enough to mark the level dirty; no pixel was written here.
    EXPECT_TRUE(texture->isLevelDirty(0, 0));
}

TEST_F(TextureState, MappingIsNestedOnOneLevelOnly) {
    TexturePtr texture(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 16, 16, true)));
    void* level0 = texture->map(1, 0, 0);
    ASSERT_NE(level0, nullptr);
    // Level 1 is refused while level 0 is mapped. The refused call needs no unmap: the two unmaps
    // below pair with the two successful maps of level 0, after which level 1 can be mapped.
    EXPECT_EQ(texture->map(0, 0, 1), nullptr);
    EXPECT_EQ(texture->map(0, 0, 0), level0);
    texture->unmap();
    texture->unmap();
    EXPECT_NE(texture->map(0, 0, 1), nullptr);
    texture->unmap();
}

TEST_F(TextureState, SamplerSettersRefuseWhatTheTextureCannotDo) {
    vertix::test::ScopedCapture capture;
    TexturePtr one(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 16, 16, false)));
    // Cleared so that the later checks see only flags raised by the setters under test.
    one->getState().dirtyFlags = 0;
    one->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(one->getMinFilter(), ETFT_LINEAR);
    one->setWrap(0, ETW_MIRROR);
    EXPECT_EQ(one->getWrap(0), ETW_REPEAT);
    EXPECT_EQ(capture->countLine("set wrap mode Mirror failed"), 1);
    // Neither refused setter raised a flag, so a rejected value causes no state update.
    EXPECT_EQ(one->getState().dirtyFlags, 0);
    driver->setFeature(EDF_TEXTURE_MIRRORED_REPEAT, true);
    one->setWrap(0, ETW_MIRROR);
    EXPECT_EQ(one->getWrap(0), ETW_MIRROR);
    // The same call succeeds once the feature is on, and marks just the axis it changed.
    EXPECT_EQ(one->getState().dirtyFlags, ETD_WRAP_S);
    // Values below 1 are raised to 1, so 0.25 reads back as 1.
    one->setAnisotropy(0.25f);
    EXPECT_EQ(one->getAnisotropy(), 1.0f);
}

TEST_F(TextureState, Level0OnlyCompressedDataDisablesMipmapsWithoutGeneration) {
    vertix::test::ScopedCapture capture;
    // With generation switched on, the compressed format is the only reason left to drop the
    // chain.
    driver->setFeature(EDF_GENERATE_MIPMAP, true);
    TexturePtr texture(new CStateTexture(
        driver.get(), description(ETT_2D, EPF_COMPRESSED_RGBA_S3TC_DXT5, 16, 16, true)));
    texture->setMinFilter(ETFT_LINEAR);
    ASSERT_EQ(texture->getLevelCount(), 5u);
    // The buffer covers level 0 alone, while the texture still expects five levels (16, 8, 4, 2,
    // 1).
    texture->setData(new uint8_t[texture->getLevelSize(0)](), true, true);
    EXPECT_EQ(texture->getLevelCount(), 1u);
    // With the chain cut to one level, level 0 is the complete data, so the mark is cleared.
    EXPECT_FALSE(texture->isLevel0Only());
    EXPECT_EQ(texture->getMinFilter(), ETFT_NEAREST);
    EXPECT_EQ(capture->countLine("texture state: disabling mipmaps for texture with level 0 only "
                                 "data because compressed pixel format mipmap generation is not "
                                 "supported"),
              1);
}

// Three pointers share the texture. Dropping one leaves it registered; dropping the last takes it
// out of the manager without an explicit removal call.
TEST_F(TextureState, ReleasingTheLastHolderBesidesTheManagerRemovesIt) {
    TexturePtr texture(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 4, 4, false)));
    ASSERT_NE(driver->getTextureManager()->registerTexture(texture.get(), "state.png"),
              kInvalidTextureId);
    TexturePtr second = texture;
    TexturePtr third = texture;
    second.reset();
    EXPECT_EQ(driver->getTextureManager()->getTextureCount(), 1u);
    third.reset();
    texture.reset();
    EXPECT_EQ(driver->getTextureManager()->getTextureCount(), 0u);
}

TEST_F(TextureState, SamplingStateSurvivesTheAttributeDump) {
    // Must come before setWrap, which would otherwise refuse the mirrored mode and leave nothing
    // to carry over. Both textures use this driver, so the restore can apply the mode too.
    driver->setFeature(EDF_TEXTURE_MIRRORED_REPEAT, true);
    TexturePtr source(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 16, 16, true)));
    source->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    source->setMagFilter(ETFT_NEAREST);
    source->setWrap(1, ETW_MIRROR);
    source->setAnisotropy(4.0f);
    source->setMaxLOD(2.0f);
    Ref<io::CAttributes> dump(new io::CAttributes());
    source->serializeAttributes(dump.get());
    EXPECT_STREQ(dump->getString("Bind Status").c_str(), "not bound");
    EXPECT_EQ(dump->getInt("Mipmap Count"), 5);
    EXPECT_STREQ(dump->getString("Pixel Format").c_str(), "R8G8B8A8");

    TexturePtr target(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 16, 16, true)));
    target->getState().dirtyFlags = 0;
    target->deserializeAttributes(dump.get());
    EXPECT_EQ(target->getMinFilter(), ETFT_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(target->getMagFilter(), ETFT_NEAREST);
    EXPECT_EQ(target->getWrap(1), ETW_MIRROR);
    EXPECT_EQ(target->getAnisotropy(), 4.0f);
    EXPECT_EQ(target->getMaxLOD(), 2.0f);
    // Only values that differ from the target's own raise a flag: axis 1 was mirrored and is
    // marked, while the wraps of the other axes were equal and are not.
    EXPECT_EQ(target->getState().dirtyFlags,
              ETD_MIN_FILTER | ETD_MAG_FILTER | ETD_WRAP_T | ETD_ANISOTROPY | ETD_MAX_LOD);
}

TEST_F(TextureState, ResetKeepsTheIdAndTheSamplingState) {
    TexturePtr texture(
        new CStateTexture(driver.get(), description(ETT_2D, EPF_R8G8B8A8, 16, 16, true)));
    const uint16_t id = driver->getTextureManager()->registerTexture(texture.get(), "reset.png");
    ASSERT_NE(id, kInvalidTextureId);
    texture->setMagFilter(ETFT_NEAREST);
    texture->setWrap(0, ETW_CLAMP_TO_EDGE);
    // Creates client data, so that the null check after the reset shows the old pixels were
    // dropped.
    ASSERT_NE(texture->map(1, 0, 0), nullptr);
    texture->unmap();
    texture->reset(description(ETT_2D, EPF_R5G6B5, 32, 8, true), EPF_R5G6B5, ETL_LINEAR);
    EXPECT_EQ(texture->getId(), id);
    EXPECT_EQ(texture->getWidth(), 32u);
    EXPECT_EQ(texture->getPixelFormat(), static_cast<uint32_t>(EPF_R5G6B5));
    // 32 x 8 gives the widths 32, 16, 8, 4, 2, 1: six levels, recomputed from the new size instead
    // of the earlier five.
    EXPECT_EQ(texture->getLevelCount(), 6u);
    EXPECT_EQ(texture->getData(), nullptr);
    EXPECT_EQ(texture->getMagFilter(), ETFT_NEAREST);
    EXPECT_EQ(texture->getWrap(0), ETW_CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getWrap(1), ETW_REPEAT);
    // The registration also has to survive the reset in working order: releasing the last pointer
    // still finds the entry and removes it.
    texture.reset();
    EXPECT_EQ(driver->getTextureManager()->getTextureCount(), 0u);
}

}  // namespace
}  // namespace vertix::video
