// GL textures on a real context: a texture made by the driver, uploaded
// and sampled; the texture-unit cache and the dirty sampling state; storage
// and unpack alignment of uploads; the description check. Built for the
// ES 3.0 and the ES 2.0 test programs.
#include "vertix/video/gl_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../core/tests/capturing_logger.h"
#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "resource_descriptions.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/pvrtc.h"

namespace vertix::video {
namespace {

using test::CTestGLDriver;
using test::kSize;
using test::textureDescription;
using TexturePtr = boost::intrusive_ptr<ITexture>;

class GLTexture : public test::GLContextFixture {
protected:
    // The base class creates the context first. Its fatal assertions return from its own SetUp
    // alone, so the failure flag has to be asked here before a driver is built on a context that
    // may not exist.
    void SetUp() override {
        GLContextFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        driver = Ref<CTestGLDriver>(new CTestGLDriver());
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize));
    }
    void TearDown() override {
        // The program and the driver go while the context still exists, and the base class tears
        // that down last. Textures held by a test body are gone by then, because its locals end
        // before TearDown runs.
        if (program_ != 0) {
            gl().glDeleteProgram(program_);
        }
        driver = nullptr;
        GLContextFixture::TearDown();
    }

    // A program drawing a full-target quad with texture unit 0; the
    // quad's corners map to texture coordinates (0, 0) to (1, 1).
    void drawTexturedQuad() {
        // Built at the first draw and kept for later draws of the same test. The assertion leaves
        // this helper alone, so a test goes on to its pixel checks even when the program could not
        // be built.
        if (program_ == 0) {
            program_ = buildProgram();
            ASSERT_NE(program_, 0u);
        }
        // Strip order: bottom left, bottom right, top left, top right. The vertex shader turns -1
        // into 0 and 1 into 1 for the texture coordinates. The array is static because attribute 0
        // stays enabled and keeps pointing at it after the return.
        static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With a buffer bound to GL_ARRAY_BUFFER, the pointer given to glVertexAttribPointer would
        // be read as an offset into that buffer, so none may be bound here.
        driver->bindBufferCached(EBT_VERTEX, 0);
        gl().glUseProgram(program_);
        gl().glUniform1i(gl().glGetUniformLocation(program_, "u_texture"), 0);
        gl().glViewport(0, 0, kSize, kSize);
        gl().glDisable(GL_DEPTH_TEST);
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, corners);
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl().glUseProgram(0);
    }
    static GLuint buildProgram() {
        return test::linkTestProgram(
            "attribute vec2 a_position;\n"
            "varying vec2 v_uv;\n"
            "void main() { v_uv = a_position * 0.5 + 0.5;\n"
            "  gl_Position = vec4(a_position, 0.0, 1.0); }\n",
            "precision mediump float;\n"
            "uniform sampler2D u_texture;\n"
            "varying vec2 v_uv;\n"
            "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n");
    }
    // A 2 x 2 RGBA8 texture with four colours, nearest filtering.
    TexturePtr makeChecker() {
        // Returns null when the driver refuses the texture. Callers assert on the result before
        // using it.
        TexturePtr texture =
            driver->createTextureImpl("checker", textureDescription(EPF_R8G8B8A8, 2, 2));
        if (!texture) {
            return texture;
        }
        // Texels run row by row: index 1 is (1, 0) and index 2 is (0, 1). This gives red and green
        // in row 0, blue and white in row 1.
        uint32_t* texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
        texels[0] = test::kRed;
        texels[1] = test::kGreen;
        texels[2] = test::kBlue;
        texels[3] = 0xFFFFFFFFu;
        texture->unmap();
        // Linear filtering would mix neighbouring texels and spoil the exact colour comparisons
        // near the middle of the target.
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
        return texture;
    }

    Ref<CTestGLDriver> driver;
    GLuint program_ = 0;
};

TEST_F(GLTexture, TwoByTwoTextureSampledWithNearestFiltering) {
    TexturePtr texture = makeChecker();
    ASSERT_TRUE(texture);
    // Binding is also what uploads: after it nothing is pending, and the 2 x 2 texels of 4 bytes
    // are counted as 16 bytes.
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    EXPECT_TRUE(texture->isBound());
    EXPECT_FALSE(texture->hasFailed());
    EXPECT_FALSE(texture->hasPendingChanges());
    EXPECT_EQ(driver->getMemory(0), 16u);
    drawTexturedQuad();
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Texel row 0 is the bottom row of the target; with nearest filtering the
    // two pixels on either side of the middle keep their texels' colours.
    EXPECT_EQ(readPixel(8, 8), test::kRed);
    // On a target 32 pixels wide, the centre of pixel 15 samples at 15.5 / 32 * 2 = 0.97, still
    // texel 0, and pixel 16 at 1.03, already texel 1.
    EXPECT_EQ(readPixel(15, 8), test::kRed);
    EXPECT_EQ(readPixel(16, 8), test::kGreen);
    EXPECT_EQ(readPixel(24, 8), test::kGreen);
    EXPECT_EQ(readPixel(8, 24), test::kBlue);
    EXPECT_EQ(readPixel(24, 24), 0xFFFFFFFFu);

    // A changed texel reaches GL at the next bind.
    uint32_t* texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    texels[3] = test::kRed;
    texture->unmap();
    // The texture already sits in unit 0, so this proves that a cached binding does not hold back
    // pending texel changes.
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    drawTexturedQuad();
    EXPECT_EQ(readPixel(24, 24), test::kRed);

    // This drops the last reference. The unit cache must not keep the texture alive nor go on
    // answering a deleted one, and its 16 bytes leave the memory count.
    texture.reset();
    EXPECT_EQ(driver->getMemory(0), 0u);
    EXPECT_EQ(driver->getBoundTexture(ETT_2D, 0), nullptr);
}

TEST_F(GLTexture, CleanTexturesAreNotSentAgain) {
    TexturePtr texture = makeChecker();
    ASSERT_TRUE(texture);
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    {
        // Recording begins after the first bind, so the initial upload is not in the log and a
        // repeated bind must leave it empty, without even a glBindTexture.
        test::CGLCallRecorder recorder;
        ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
        EXPECT_TRUE(test::glCallLog().calls.empty());
        // Only the changed parameter is sent.
        texture->setMagFilter(ETFT_LINEAR);
        ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
        EXPECT_EQ(test::glCallLog().count("glTexParameteri"), 1u);
        EXPECT_EQ(
            test::glCallLog().count("glTexSubImage2D") + test::glCallLog().count("glTexImage2D"),
            0u);
        // Null only clears the cache entry.
        test::glCallLog() = test::SGLCallLog();
        ASSERT_TRUE(driver->bindTextureToUnit(1, nullptr, ETT_2D));
        EXPECT_TRUE(test::glCallLog().calls.empty());
    }
    // Units run from 0 to the count minus one, so the count itself is the first value refused.
    EXPECT_FALSE(driver->bindTextureToUnit(driver->getTextureUnitCount(), texture.get(), ETT_2D));
}

TEST_F(GLTexture, FirstUploadAllocatesThenReplacesLevels) {
    STextureDescription d = textureDescription(EPF_R8G8B8A8, 8, 8);
    d.mipmaps = 1;
    TexturePtr texture = driver->createTextureImpl("chain", d);
    ASSERT_TRUE(texture);
    // A full chain from 8 x 8 has the sizes 8, 4, 2 and 1, hence four levels.
    ASSERT_EQ(texture->getLevelCount(), 4u);
    // Mapping and unmapping marks a level as changed even though nothing is written. The contents
    // do not matter here, just which calls are made.
    for (uint32_t level = 0; level < 4; ++level) {
        ASSERT_NE(texture->map(1, 0, level), nullptr);
        texture->unmap();
    }
    test::CGLCallRecorder recorder;
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    EXPECT_FALSE(texture->hasFailed());
    // With texture storage one call allocates the whole chain and each level is then filled by
    // glTexSubImage2D. Without it, each glTexImage2D allocates and fills one level. The two
    // storage names are added up because either entry point may be the one in use.
    if (driver->hasExtension(EGLX_TEXTURE_STORAGE)) {
        EXPECT_EQ(test::glCallLog().count("glTexStorage2D") +
                      test::glCallLog().count("glTexStorage2DEXT"),
                  1u);
        EXPECT_EQ(test::glCallLog().count("glTexSubImage2D"), 4u);
    } else {
        EXPECT_EQ(test::glCallLog().count("glTexImage2D"), 4u);
    }
    // One changed level is the only one sent again.
    test::glCallLog() = test::SGLCallLog();
    // Level 2 already has its 2 x 2 storage in GL, so it is replaced in place on both paths and
    // never allocated again.
    ASSERT_NE(texture->map(1, 0, 2), nullptr);
    texture->unmap();
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    EXPECT_EQ(test::glCallLog().count("glTexSubImage2D"), 1u);
    EXPECT_EQ(test::glCallLog().count("glTexImage2D"), 0u);
}

TEST_F(GLTexture, MappingABoundTextureWithoutClientDataWarnsOfTheNewBlock) {
    STextureDescription d = textureDescription(EPF_R8G8B8A8, 8, 8);
    d.mipmaps = 1;
    TexturePtr texture = driver->createTextureImpl("dropped", d);
    ASSERT_TRUE(texture);
    ASSERT_NE(texture->map(1, 0, 0), nullptr);
    texture->unmap();
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    // The texels have reached GL by now, so the client copy can be dropped. The map below then
    // finds no block to point into and has to allocate one.
    texture->setData(nullptr, true, false);
    ASSERT_EQ(texture->getData(), nullptr);
    vertix::test::CapturingLogger logger;
    // The logger is installed for this one call, so other warnings cannot enter the comparison. It
    // is removed before the checks because it is a local that must not stay installed after the
    // test ends.
    setLogger(&logger);
    void* level = texture->map(1, 0, 2);
    setLogger(nullptr);
    EXPECT_NE(level, nullptr);
    EXPECT_NE(texture->getData(), nullptr);
    EXPECT_EQ(logger.linesAt(ELL_WARNING),
              std::vector<std::string>{"CTexture::mapImpl reallocating client data"});
    texture->unmap();
}

// GL takes each row to start at a multiple of the unpack alignment. A 6-byte row divides by 2 but
// not by 4, a 7-byte row just by 1. The 8-byte row is expected at 4, although 8 would divide it
// too.
TEST_F(GLTexture, UnpackAlignmentFollowsTheLevelPitch) {
    struct SCase {
        uint32_t format;
        uint32_t width;
        GLint alignment;
    };
    // Pitches 6, 7 and 8 bytes.
    const SCase cases[] = {{EPF_R8G8B8, 2, 2}, {EPF_L8, 7, 1}, {EPF_R8G8B8A8, 2, 4}};
    for (const SCase& c : cases) {
        TexturePtr texture =
            driver->createTextureImpl("pitch", textureDescription(c.format, c.width, 1));
        ASSERT_TRUE(texture);
        ASSERT_NE(texture->map(1, 0, 0), nullptr);
        texture->unmap();
        ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
        GLint alignment = 0;
        // The alignment is still set after the upload, so the value used for this texture can be
        // read back from GL.
        gl().glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << c.format;
        EXPECT_FALSE(texture->hasFailed()) << c.format;
    }
}

TEST_F(GLTexture, GLErrorsAreDrainedAndNamed) {
    vertix::test::ScopedCapture capture;
    EXPECT_FALSE(driver->checkGLError());
    // No capability has this value, so GL records GL_INVALID_ENUM. The first check reads and logs
    // it, which clears it, and the second finds nothing. The check before this line makes sure no
    // older error is counted.
    gl().glEnable(0x1234);
    EXPECT_TRUE(driver->checkGLError());
    EXPECT_FALSE(driver->checkGLError());
    const std::vector<std::string> lines = capture->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GL_INVALID_ENUM");
}

TEST_F(GLTexture, DescriptionCheckAdjustsOrRefuses) {
    struct SCase {
        const char* extensions;
        STextureDescription in;
        bool accepted;
        uint32_t format;
        uint32_t layout;
        const char* message;
    };
    STextureDescription pvrtc = textureDescription(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 64, 64);
    // Same description as the one above. The two rows differ in the extension string alone:
    // without PVRTC support the format is replaced, with it the layout is changed to swizzled.
    STextureDescription pvrtcLinear = pvrtc;
    STextureDescription cube = textureDescription(EPF_R8G8B8A8, 100, 100, ETT_CUBE_MAP);
    STextureDescription flat = textureDescription(EPF_R8G8B8A8, 100, 100);
    // The size is a power of two, so the layout is the sole reason for the refusal.
    STextureDescription tiled = textureDescription(EPF_R8G8B8A8, 64, 64);
    tiled.layout = ETL_TILED_32;
    STextureDescription swizzled = textureDescription(EPF_R8G8B8A8, 100, 64);
    swizzled.layout = ETL_SWIZZLED;
    STextureDescription depth3d = textureDescription(EPF_DEPTH16, 4, 4, ETT_3D);
    const SCase cases[] = {
        {"", pvrtc, true, EPF_R8G8B8A8, ETL_LINEAR,
         "creating t: COMPRESSED_RGBA_PVRTC_4BPP is not a supported texture pixel format; using "
         "R8G8B8A8 instead"},
        {"GL_IMG_texture_compression_pvrtc", pvrtcLinear, true, EPF_COMPRESSED_RGBA_PVRTC_4BPP,
         ETL_SWIZZLED,
         "creating t: Compressed PVR texture should be loaded as swizzled (is currently Linear)"},
        {"GL_APPLE_texture_2D_limited_npot", cube, false, 0, 0,
         "creating t: Cube Map NPOT (100x100x1) texture not supported"},
        {"GL_APPLE_texture_2D_limited_npot", flat, true, EPF_R8G8B8A8, ETL_LINEAR, nullptr},
        {"", tiled, false, 0, 0, "creating t: Tiled 32 layout not supported"},
        {"", swizzled, false, 0, 0,
         "creating t: swizzled textures must have power-of-two size (provided: 100x64x1)"},
        {"", depth3d, false, 0, 0, "creating t: DEPTH16 formats can only be used with 2D textures"},
    };
    for (const SCase& c : cases) {
        // Each row sets its own extension string, so no support carries over from the row before.
        // The capture starts afterwards and holds just what the description check logs.
        driver->emulateContext(8, "OpenGL ES 2.0", c.extensions);
        vertix::test::ScopedCapture capture;
        STextureDescription out;
        EXPECT_EQ(checkTextureDescription(driver.get(), out, "t", c.in), c.accepted)
            << c.extensions;
        // Format and layout are compared for accepted descriptions alone; the zeros in the refused
        // rows are not looked at.
        if (c.accepted) {
            EXPECT_EQ(out.pixelFormat, c.format);
            EXPECT_EQ(out.layout, c.layout);
        }
        const std::vector<std::string> lines = capture->lines();
        if (c.message != nullptr) {
            ASSERT_EQ(lines.size(), 1u) << c.message;
            EXPECT_EQ(lines[0], c.message);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(GLTexture, PVRTCIsDecodedOnTheProcessorWhereGLLacksIt) {
    if (driver->hasExtension(EGLE_IMG_texture_compression_pvrtc)) {
        GTEST_SKIP() << "this GL decodes PVRTC itself";
    }
    TexturePtr texture =
        driver->createTextureImpl("pvr", textureDescription(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 8, 8));
    ASSERT_TRUE(texture);
    // The texture is created in the format it is stored in, while the requested format stays
    // available beside it.
    EXPECT_EQ(texture->getPixelFormat(), static_cast<uint32_t>(EPF_R8G8B8A8));
    EXPECT_EQ(texture->getRequestedPixelFormat(),
              static_cast<uint32_t>(EPF_COMPRESSED_RGBA_PVRTC_4BPP));
    // At 4 bits a pixel, 8 x 8 pixels take 32 bytes. The fixed seed gives the same blocks in every
    // run.
    std::vector<uint8_t> blocks(getPVRTCDataSize(0, 8, 8));
    std::mt19937 random(7);
    for (uint8_t& b : blocks) {
        b = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> expected(8 * 8 * 4);
    ASSERT_TRUE(decompressPVRTC(blocks.data(), blocks.size(), 0, 8, 8, expected.data()));

    // Too little data stores nothing.
    EXPECT_FALSE(setPVRTCLevel(texture.get(), EPF_COMPRESSED_RGBA_PVRTC_4BPP, 0, 0, blocks.data(),
                               blocks.size() - 1));
    // The refused call, one byte short, must not even have allocated client data.
    EXPECT_EQ(texture->getData(), nullptr);
    ASSERT_TRUE(setPVRTCLevel(texture.get(), EPF_COMPRESSED_RGBA_PVRTC_4BPP, 0, 0, blocks.data(),
                              blocks.size()));
    const uint8_t* stored = static_cast<const uint8_t*>(texture->getLevelData(0));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored));

    texture->setMinFilter(ETFT_NEAREST);
    texture->setMagFilter(ETFT_NEAREST);
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    EXPECT_FALSE(texture->hasFailed());
    drawTexturedQuad();
    // Opaque texels only: blending plays no part in what the target keeps.
    uint32_t texel = 0;
    // Copied bytewise, so the buffer needs no alignment. On a little-endian machine alpha ends up
    // in the top byte, which is the one tested below. Each of the 8 texels spans 4 of the 32
    // pixels, so pixel (1, 1) shows texel (0, 0).
    std::memcpy(&texel, expected.data(), 4);
    if ((texel >> 24) == 0xFF) {
        EXPECT_EQ(readPixel(1, 1), texel);
    }
}

}  // namespace
}  // namespace vertix::video
