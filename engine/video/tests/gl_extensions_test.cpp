/*
 * Feeds hand-written version and extension strings through the capability code and checks the bits
 * and features that come out. The path is the same throughout: initGLExtensions judges the version
 * for a driver type and fills a CGLExtensionSet, applyGLExtensionMask then drops bits that driver
 * type must not use, and computeGLFeatures turns the remaining bits, the version and a few limits
 * into SDriverFeatures. The order matters, since the features are read from the masked set. The
 * log is part of the result, so refusals and half-supported pairs are checked by their lines.
 */
#include "vertix/video/gl_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturing_logger.h"
#include "vertix/logger.h"

namespace vertix::video {
namespace {

class GLCapabilities : public ::testing::Test {
protected:
    // Keeps the engine's log lines while the test runs.
    vertix::test::ScopedCapture logger;
};

// The version is major * 100 + minor * 10, so "3.1" gives 310 and a lone "3" gives 300. Numbers
// after the first pair, such as Mesa's 24.2, are ignored. Text without digits and a null pointer
// both give 0.
TEST(GLVersion, ParsesTheFirstNumbersOfTheText) {
    struct Case {
        const char* text;
        uint32_t version;
    };
    // The "\xC3\xA9" entry holds bytes above 0x7F, which are negative where char is signed; the
    // parser has to step over them like any other non-digit.
    const Case cases[] = {
        {"OpenGL ES 2.0 Mesa 24.2", 200},
        {"OpenGL ES 3.0", 300},
        {"OpenGL ES-CM 1.1", 110},
        {"OpenGL ES 3.1 Mesa", 310},
        {"OpenGL ES 3", 300},
        {"no digits here", 0},
        {"\xC3\xA9 2.0", 200},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseGLVersion(c.text), c.version) << c.text;
    }
    EXPECT_EQ(parseGLVersion(nullptr), 0u);
}

TEST_F(GLCapabilities, EachDriverTypeAcceptsItsVersionsOnly) {
    struct Case {
        uint32_t type;
        const char* version;
        uint32_t limit;
        uint32_t expected;
    };
    // A limit of 0 means no cap. A limit of 200 lowers a 3.2 context to 200, which the ES 2 driver
    // accepts and the ES 3 driver refuses with 0.
    const Case cases[] = {
        {kGLDriverES1, "OpenGL ES-CM 1.1", 0, 110}, {kGLDriverES1, "OpenGL ES 2.0", 0, 0},
        {kGLDriverES3, "OpenGL ES 2.0", 0, 0},      {kGLDriverES2, "OpenGL ES 2.0", 0, 200},
        {kGLDriverES2, "OpenGL ES 3.2", 0, 320},    {kGLDriverES3, "OpenGL ES 3.2", 200, 0},
        {kGLDriverES2, "OpenGL ES 3.2", 200, 200},  {kGLDriverES2, "garbage", 0, 0},
    };
    for (const Case& c : cases) {
        CGLExtensionSet set;
        // Without this, lines from the previous case would break the count of exactly one line
        // below.
        logger->clear();
        EXPECT_EQ(initGLExtensions(c.type, c.limit, c.version, "", set), c.expected)
            << c.type << " " << c.version;
        if (c.expected == 0) {
            const std::vector<std::string> lines = logger->lines();
            EXPECT_TRUE(lines.size() == 1 &&
                        lines[0].rfind("insufficient OpenGL|ES version (", 0) == 0)
                << c.version;
        }
    }
    CGLExtensionSet set;
    logger->clear();
    initGLExtensions(kGLDriverES3, 0, "OpenGL ES 2.0", "", set);
    EXPECT_TRUE(logger->sawLine("insufficient OpenGL|ES version (2.0)"));
}

TEST_F(GLCapabilities, NamesAreMatchedWithoutCaseAndTheLastOneCounts) {
    CGLExtensionSet set;
    // The unknown name in the middle sets no bit but must not stop the scan, and the log repeats
    // every name in the case it was given.
    ASSERT_EQ(initGLExtensions(kGLDriverES2, 0, "OpenGL ES 2.0",
                               "gl_oes_texture_npot GL_unknown_thing GL_OES_depth_texture", set),
              200u);
    EXPECT_TRUE(set.test(EGLE_OES_texture_npot));
    // A list without a trailing space keeps its last name.
    EXPECT_TRUE(set.test(EGLE_OES_depth_texture));
    // The list goes to the debug level: a start shows it only when asked to.
    EXPECT_EQ(logger->linesAt(ELL_DEBUG),
              (std::vector<std::string>{"Available OpenGL extensions:", "\tgl_oes_texture_npot",
                                        "\tGL_unknown_thing", "\tGL_OES_depth_texture"}));
    EXPECT_STREQ(getGLExtensionName(EGLE_IMG_texture_npot), "GL_IMG_texture_npot");
    // Index 0 is a real extension, so 0 cannot serve as a "no extension" value.
    EXPECT_STREQ(getGLExtensionName(0), "GL_ARB_multitexture");
}

TEST_F(GLCapabilities, DerivedBitsFollowVersionAndExtensions) {
    CGLExtensionSet es3;
    // With a null extension list, each bit below can come only from version 300.
    initGLExtensions(kGLDriverES3, 0, "OpenGL ES 3.0", nullptr, es3);
    for (uint32_t bit : {EGLX_DRAW_BUFFERS, EGLX_TEXTURE_STORAGE, EGLX_INVALIDATE_FRAMEBUFFER,
                         EGLX_TEXTURE_SWIZZLE, EGLX_ARRAY_BUFFER, EGLX_ELEMENT_ARRAY_BUFFER,
                         EGLX_PIXEL_PACK_BUFFER, EGLX_PIXEL_UNPACK_BUFFER}) {
        EXPECT_TRUE(es3.test(bit)) << bit;
    }
    CGLExtensionSet es2;
    // On ES 2.0 the invalidate bit comes from the discard extension, while array buffers need no
    // extension.
    initGLExtensions(kGLDriverES2, 0, "OpenGL ES 2.0", "GL_EXT_discard_framebuffer ", es2);
    EXPECT_TRUE(es2.test(EGLX_INVALIDATE_FRAMEBUFFER));
    EXPECT_FALSE(es2.test(EGLX_TEXTURE_STORAGE));
    EXPECT_FALSE(es2.test(EGLX_PIXEL_PACK_BUFFER));
    EXPECT_TRUE(es2.test(EGLX_ARRAY_BUFFER));
}

TEST_F(GLCapabilities, NpotFeaturesOnES2) {
    struct Case {
        const char* extensions;
        bool npot;
    };
    // Limited NPOT support holds in both cases; full NPOT and wrapping depend on the extension.
    for (const Case& c : {Case{"GL_OES_texture_npot ", true}, Case{"", false}}) {
        CGLExtensionSet set;
        initGLExtensions(kGLDriverES2, 0, "OpenGL ES 2.0", c.extensions, set);
        applyGLExtensionMask(kGLDriverES2, set);
        SDriverFeatures f;
        computeGLFeatures(kGLDriverES2, 200, set, {8, 8, 0}, f);
        EXPECT_TRUE(f.test(EDF_TEXTURE_NPOT_LIMITED));
        EXPECT_EQ(f.test(EDF_TEXTURE_NPOT), c.npot);
        EXPECT_EQ(f.test(EDF_TEXTURE_NPOT_WRAP), c.npot);
    }
}

TEST_F(GLCapabilities, InstancedDrawComesFromTheExtensionOnES2AndTheVersionOnES3) {
    // Both drivers get this same list, so the differences below come from driver type and version
    // alone.
    const char* extensions = "GL_EXT_draw_instanced GL_APPLE_sync GL_OES_texture_3D ";
    CGLExtensionSet es2;
    initGLExtensions(kGLDriverES2, 0, "OpenGL ES 2.0", extensions, es2);
    applyGLExtensionMask(kGLDriverES2, es2);
    EXPECT_TRUE(es2.test(EGLE_EXT_draw_instanced));
    EXPECT_FALSE(es2.test(EGLE_OES_texture_3D));
    SDriverFeatures f2;
    computeGLFeatures(kGLDriverES2, 200, es2, {8, 0, 0}, f2);
    EXPECT_TRUE(f2.test(EDF_INSTANCED_DRAW));
    EXPECT_TRUE(f2.test(EDF_SYNC));
    EXPECT_FALSE(f2.test(EDF_TEXTURE_3D));

    CGLExtensionSet es3;
    initGLExtensions(kGLDriverES3, 0, "OpenGL ES 3.0", extensions, es3);
    applyGLExtensionMask(kGLDriverES3, es3);
    // The mask removes the extension bit on ES 3, yet the instancing feature stays on because
    // version 300 provides it.
    EXPECT_FALSE(es3.test(EGLE_EXT_draw_instanced));
    SDriverFeatures f3;
    computeGLFeatures(kGLDriverES3, 300, es3, {8, 0, 4}, f3);
    EXPECT_TRUE(f3.test(EDF_INSTANCED_DRAW));
    EXPECT_TRUE(f3.test(EDF_MULTISAMPLE));
    EXPECT_TRUE(f3.test(EDF_BUFFER_MAP_RANGE));
    EXPECT_TRUE(f3.test(EDF_FRAMEBUFFER_OBJECT));
    EXPECT_FALSE(f3.test(EDF_GENERATE_MIPMAP_COMPRESSED));
}

TEST_F(GLCapabilities, HalfASeparateBlendPairIsLoggedOnES1) {
    CGLExtensionSet set;
    // Only the function half of the pair is listed; separate blending needs the equation half too.
    initGLExtensions(kGLDriverES1, 0, "OpenGL ES-CM 1.1", "GL_OES_blend_func_separate ", set);
    applyGLExtensionMask(kGLDriverES1, set);
    SDriverFeatures f;
    // Cleared here so that the expected line can come only from computeGLFeatures.
    logger->clear();
    computeGLFeatures(kGLDriverES1, 110, set, {2, 0, 0}, f);
    EXPECT_FALSE(f.test(EDF_BLEND_SEPARATE));
    EXPECT_TRUE(f.test(EDF_ALPHA_TEST));
    EXPECT_TRUE(logger->sawLine(
        "OpenGL|ES driver init: separate blend func without separate blend equation not "
        "supported"));
}

}  // namespace
}  // namespace vertix::video
