// The pixel-format table on emulated contexts: what each format becomes.
#include <gtest/gtest.h>

#include "gl_test_support.h"

namespace vertix::video {
namespace {

class GLPixelFormats : public ::testing::Test {
protected:
    // Leaves out the optional support flag, so a check through this helper sees the substitute
    // alone and not whether the use is supported.
    uint32_t as(uint32_t format, uint32_t use) const {
        return driver->getSubstituteFormat(format, use);
    }
    // GoogleTest builds a new fixture for each test, so a context emulated in one test cannot
    // carry over into the next.
    Ref<test::CTestGLDriver> driver{new test::CTestGLDriver()};
};

TEST_F(GLPixelFormats, PlainES2SubstitutesWhatItLacks) {
    driver->emulateContext(kGLDriverES2, "OpenGL ES 2.0", "");
    // Both fallbacks take 16 bits a pixel, but alpha survives only where it was asked for: 4+4+4+4
    // here, 5+6+5 for the format without alpha.
    EXPECT_EQ(as(EPF_R8G8B8A8, EPFU_RENDER_TEXTURE), EPF_R4G4B4A4);
    EXPECT_EQ(as(EPF_R8G8B8, EPFU_RENDER_TEXTURE), EPF_R5G6B5);
    EXPECT_EQ(as(EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPFU_TEXTURE), EPF_R8G8B8A8);
    EXPECT_EQ(as(EPF_A8R8G8B8, EPFU_TEXTURE), EPF_R8G8B8A8);
    EXPECT_EQ(as(EPF_COMPRESSED_RGB8_ETC, EPFU_TEXTURE), EPF_R8G8B8);
}

TEST_F(GLPixelFormats, ES3KeepsFormatsAndSwizzles) {
    driver->emulateContext(kGLDriverES3, "OpenGL ES 3.0", "");
    EXPECT_EQ(as(EPF_A8R8G8B8, EPFU_TEXTURE), EPF_A8R8G8B8);
    const SGLPixelFormat& argb = driver->getGLPixelFormat(EPF_A8R8G8B8);
    // ARGB texels uploaded in RGBA order put alpha in the red slot and red in the green one, so
    // red must be read from green and, at the far end, alpha from red.
    EXPECT_EQ(argb.swizzle[0], static_cast<uint32_t>(GL_GREEN));
    EXPECT_EQ(argb.swizzle[3], static_cast<uint32_t>(GL_RED));
    // ETC2 decoders also read ETC1 data, so the older format can be uploaded under this name.
    EXPECT_EQ(driver->getGLPixelFormat(EPF_COMPRESSED_RGB8_ETC).internalFormat,
              static_cast<uint32_t>(GL_COMPRESSED_RGB8_ETC2));
    EXPECT_EQ(as(EPF_R8G8B8A8, EPFU_RENDER_TEXTURE), EPF_R8G8B8A8);
}

TEST_F(GLPixelFormats, FormatsWithoutARecordStayThemselves) {
    driver->emulateContext(kGLDriverES2, "OpenGL ES 2.0", "");
    EXPECT_EQ(as(EPF_L16, EPFU_TEXTURE), EPF_L8);
    // Starts as true so that the later check proves the call cleared it.
    bool supported = true;
    EXPECT_EQ(driver->getSubstituteFormat(EPF_L16, EPFU_RENDER_BUFFER, &supported), EPF_L16);
    EXPECT_FALSE(supported);
    for (uint32_t f : {EPF_B4G4R4A4, EPF_B8G8R8X8, EPF_COMPRESSED_SRGB8_ETC}) {
        const SGLPixelFormat& r = driver->getGLPixelFormat(f);
        EXPECT_EQ(r.textureFormat, EPF_UNKNOWN) << f;
        EXPECT_EQ(r.internalFormat, 0u) << f;
    }
    EXPECT_EQ(driver->getSubstituteFormat(EPF_UNKNOWN, EPFU_TEXTURE), EPF_UNKNOWN);
}

TEST_F(GLPixelFormats, FloatTexturesFollowTheirExtensions) {
    driver->emulateContext(kGLDriverES2, "OpenGL ES 2.0", "GL_OES_texture_float ");
    EXPECT_EQ(as(EPF_RGB32F, EPFU_TEXTURE), EPF_RGB32F);
    EXPECT_EQ(as(EPF_RGBA32F, EPFU_TEXTURE), EPF_RGBA32F);
    // Half floats have an extension of their own, so these fall back to 8 bits with the same
    // channels.
    EXPECT_EQ(as(EPF_RGB16F, EPFU_TEXTURE), EPF_R8G8B8);
    EXPECT_EQ(as(EPF_RGBA16F, EPFU_TEXTURE), EPF_R8G8B8A8);
}

TEST_F(GLPixelFormats, StencilRenderBuffersOnES1) {
    driver->emulateContext(kGLDriverES1, "OpenGL ES-CM 1.1", "GL_OES_stencil4 ");
    EXPECT_EQ(as(EPF_STENCIL8, EPFU_RENDER_BUFFER), EPF_STENCIL4);
    // The substitute may be wider than the request: 1 bit grows to 4, while 8 shrink to 4.
    EXPECT_EQ(as(EPF_STENCIL1, EPFU_RENDER_BUFFER), EPF_STENCIL4);
}

TEST_F(GLPixelFormats, NamesForMessages) {
    EXPECT_STREQ(getPixelFormatName(EPF_R8G8B8A8), "R8G8B8A8");
    EXPECT_STREQ(getPixelFormatName(EPF_UNKNOWN), "unknown");
}

}  // namespace
}  // namespace vertix::video
