/*
 * Runs the OpenGL ES layer against a real context: creating and sharing contexts, giving a
 * drawable's storage to a renderbuffer, presenting it and reading the picture back. The rendering
 * tests make a context current, size a drawable, bind a renderbuffer and only then ask for
 * storage, since each step relies on the one before. The current context belongs to a thread, so
 * the fixture releases it after each test. The last test covers the PNG reader and writer without
 * a context.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <atomic>
#include <thread>

#include "platform/image.h"
#include "platform/native_thread.h"
#include "platform/view.h"
#include "platform_fixture.h"
#include "temp_sandbox.h"

namespace {

using platform::Drawable;
using platform::GLApi;
using platform::GLContext;

// The framebuffer calls of the current API: core names from ES 2 on, the OES
// extension's names in ES 1.1.
struct Fbo {
    // Looks the functions up by name, so for ES 1.1 "glGenFramebuffers" becomes
    // "glGenFramebuffersOES". The pointers belong to the API given here; the test builds the
    // object after making a context of that API current.
    explicit Fbo(GLApi api) {
        const char* ext = api == GLApi::kOpenGLES1 ? "OES" : "";
        auto load = [ext](const char* name) {
            return platform::GetGLProcAddress((std::string(name) + ext).c_str());
        };
        gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(load("glGenFramebuffers"));
        bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(load("glBindFramebuffer"));
        del = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(load("glDeleteFramebuffers"));
        genRb = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(load("glGenRenderbuffers"));
        bindRb = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(load("glBindRenderbuffer"));
        delRb = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(load("glDeleteRenderbuffers"));
        attach =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(load("glFramebufferRenderbuffer"));
        status =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(load("glCheckFramebufferStatus"));
        // Clearing belongs to the core of ES 1.1 as well, so these two names take no suffix.
        clearColor =
            reinterpret_cast<PFNGLCLEARCOLORPROC>(platform::GetGLProcAddress("glClearColor"));
        clear = reinterpret_cast<PFNGLCLEARPROC>(platform::GetGLProcAddress("glClear"));
    }
    PFNGLGENFRAMEBUFFERSPROC gen;
    PFNGLBINDFRAMEBUFFERPROC bind;
    PFNGLDELETEFRAMEBUFFERSPROC del;
    PFNGLGENRENDERBUFFERSPROC genRb;
    PFNGLBINDRENDERBUFFERPROC bindRb;
    PFNGLDELETERENDERBUFFERSPROC delRb;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status;
    PFNGLCLEARCOLORPROC clearColor;
    PFNGLCLEARPROC clear;
};

class GLContextTest : public PlatformTest {
protected:
    void TearDown() override {
        // Releases the context before the base class cleans up, so none is current on this thread
        // during that work, even when a test stopped early.
        GLContext::SetCurrent(nullptr);
        PlatformTest::TearDown();
    }
};

class EveryApi : public GLContextTest, public ::testing::WithParamInterface<GLApi> {};

TEST_P(EveryApi, ClearsTheDrawableAndReadsTheColourBack) {
    const GLApi api = GetParam();
    std::unique_ptr<GLContext> context = GLContext::Create(api);
    ASSERT_NE(context, nullptr) << "no OpenGL ES context of API " << static_cast<int>(api);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    EXPECT_EQ(GLContext::Current(), context.get());

    Fbo gl(api);
    ASSERT_NE(gl.gen, nullptr);
    Drawable drawable;
    // The size has to be set before storage is requested; a drawable without one is refused.
    drawable.SetPixelSize(8, 4);
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    gl.gen(1, &framebuffer);
    gl.genRb(1, &renderbuffer);
    gl.bind(GL_FRAMEBUFFER, framebuffer);
    gl.bindRb(GL_RENDERBUFFER, renderbuffer);
    // Storage goes to the renderbuffer bound at this moment, so the bind above must come first.
    // The drawable remembers that renderbuffer's name, as the next check shows.
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&drawable));
    EXPECT_EQ(drawable.Renderbuffer(), renderbuffer);
    // The core constants serve ES 1.1 too, because the OES extension gives its framebuffer enums
    // the same values.
    gl.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(gl.status(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    gl.clearColor(1.0f, 0.0f, 1.0f, 1.0f);
    gl.clear(GL_COLOR_BUFFER_BIT);
    // The request has to precede the present, which is when the pixels are read.
    drawable.RequestCapture();
    ASSERT_TRUE(context->PresentRenderbuffer());
    EXPECT_EQ(drawable.PresentCount(), 1u);
    const platform::Image& picture = drawable.LastCapture();
    ASSERT_EQ(picture.width, 8);
    ASSERT_EQ(picture.height, 4);
    // From the top byte down a pixel holds alpha, blue, green and red. Red 1, green 0, blue 1 and
    // alpha 1 therefore read as FF, FF, 00, FF.
    EXPECT_EQ(picture.Pixel(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(picture.Pixel(7, 3), 0xFFFF00FFu);

    // Without a request, presenting reads nothing back.
    gl.clearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl.clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->PresentRenderbuffer());
    // The green frame was presented but not captured, so the last capture still shows the colour
    // of the first one.
    EXPECT_EQ(drawable.LastCapture().Pixel(0, 0), 0xFFFF00FFu);
    // The read-back restored the framebuffer binding it found.
    GLint bound = 0;
    reinterpret_cast<PFNGLGETINTEGERVPROC>(platform::GetGLProcAddress("glGetIntegerv"))(
        GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);

    gl.del(1, &framebuffer);
    gl.delRb(1, &renderbuffer);
}

INSTANTIATE_TEST_SUITE_P(Apis, EveryApi,
                         ::testing::Values(GLApi::kOpenGLES1, GLApi::kOpenGLES2,
                                           GLApi::kOpenGLES3));

TEST_F(GLContextTest, PresentingARenderbufferThatBacksNoDrawableFails) {
    auto context = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->PresentRenderbuffer());  // not current
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // This renderbuffer has storage of its own, not a drawable's, so there is nothing to present
    // it to, even with the context current.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    EXPECT_FALSE(context->PresentRenderbuffer());

    Drawable empty;  // no size yet
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(&empty));
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(GLContextTest, DetachingTheDrawableEndsItsPresents) {
    auto context = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    Drawable drawable;
    drawable.SetPixelSize(2, 2);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&drawable));
    // Shows that presenting works with this very setup, so the failure below can only come from
    // the detaching.
    EXPECT_TRUE(context->PresentRenderbuffer());
    // A null drawable cuts the link: the drawable loses its storage, and the renderbuffer, though
    // still bound, can no longer be presented.
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(nullptr));
    EXPECT_FALSE(drawable.HasStorage());
    EXPECT_FALSE(context->PresentRenderbuffer());
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(GLContextTest, ContextsOfOneShareGroupSeeEachOthersObjects) {
    auto main = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(main, nullptr);
    auto spare = GLContext::Create(GLApi::kOpenGLES2, main.get());
    ASSERT_NE(spare, nullptr);
    auto stranger = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(spare->ShareGroup(), main->ShareGroup());
    EXPECT_NE(stranger->ShareGroup(), main->ShareGroup());
    EXPECT_EQ(GLContext::Create(GLApi::kOpenGLES1, main.get()), nullptr);  // one API a group

    ASSERT_TRUE(GLContext::SetCurrent(main.get()));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture object when it is first bound. Without this line
    // glIsTexture would say false in the sharing context too.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Completes the commands of this context before another thread looks at the texture through a
    // second one.
    glFinish();

    // A worker thread borrows the spare context, as the engine's loaders do.
    std::atomic<bool> sharedThere{false};
    // Both flags start at the wrong answer. A failed assertion in the worker leaves only the
    // lambda, and the checks after the join then fail as well.
    std::atomic<bool> strangerSees{true};
    std::thread worker([&] {
        ASSERT_TRUE(GLContext::SetCurrent(spare.get()));
        sharedThere = glIsTexture(texture) == GL_TRUE;
        ASSERT_TRUE(GLContext::SetCurrent(stranger.get()));
        strangerSees = glIsTexture(texture) == GL_TRUE;
        // The worker lets go of its context before it ends, so none stays current on a thread that
        // is gone.
        ASSERT_TRUE(GLContext::SetCurrent(nullptr));
        EXPECT_EQ(GLContext::Current(), nullptr);
    });
    // The join comes before the flags are read and the texture is deleted; the worker also uses
    // locals of this function by reference.
    worker.join();
    EXPECT_TRUE(sharedThere.load());
    EXPECT_FALSE(strangerSees.load());
    glDeleteTextures(1, &texture);
}

TEST_F(GLContextTest, AContextCurrentOnOneThreadCannotBeMadeCurrentOnAnother) {
    auto context = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    std::atomic<bool> taken{true};
    // EGL allows a context to be current on one thread at a time, so the second thread is turned
    // down until the first lets go.
    std::thread other([&] { taken = GLContext::SetCurrent(context.get()); });
    other.join();
    EXPECT_FALSE(taken.load());
    // The refused attempt takes nothing away from this thread, which still has its context.
    EXPECT_EQ(GLContext::Current(), context.get());
    context.reset();  // destroying the current context releases it
    EXPECT_EQ(GLContext::Current(), nullptr);
}

TEST_F(GLContextTest, MaxApiSettingStandsForAnOlderDevice) {
    platform::SetSetting("gl.maxApi", "2");
    // The limit is inclusive: a maximum of 2 refuses ES 3 and still grants ES 2. It is read at
    // each creation, so the change to 1 below takes effect at once.
    EXPECT_EQ(GLContext::Create(GLApi::kOpenGLES3), nullptr);
    EXPECT_NE(GLContext::Create(GLApi::kOpenGLES2), nullptr);
    platform::SetSetting("gl.maxApi", "1");
    EXPECT_EQ(GLContext::Create(GLApi::kOpenGLES2), nullptr);
    EXPECT_NE(GLContext::Create(GLApi::kOpenGLES1), nullptr);
}

// The multisampled path a GL view takes: draw into a 4-sample framebuffer,
// discard depth and stencil, resolve into the drawable's renderbuffer with a
// blit and present that.
TEST_F(GLContextTest, MultisampledFramebufferResolvesIntoTheDrawable) {
    auto context = GLContext::Create(GLApi::kOpenGLES3);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    ASSERT_GE(maxSamples, 2);
    // Four samples, or fewer if the driver offers fewer: a maximum of 2 gives 2, a maximum of 8
    // gives 4.
    const GLsizei samples = maxSamples < 4 ? maxSamples : 4;

    platform::View view(platform::Rect{0, 0, 16, 8});
    // The view is measured in points and its drawable in pixels, so 16 by 8 at a factor of 2
    // becomes 32 by 16.
    view.SetContentScaleFactor(2.0f);
    Drawable& drawable = view.GetDrawable();
    EXPECT_EQ(drawable.PixelWidth(), 32);
    EXPECT_EQ(drawable.PixelHeight(), 16);

    GLuint resolveFbo = 0, resolveRb = 0, viewFbo = 0, colorRb = 0, depthRb = 0;
    glGenFramebuffers(1, &resolveFbo);
    glGenFramebuffers(1, &viewFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glGenRenderbuffers(1, &resolveRb);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb);
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&drawable));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb);
    GLint width = 0, height = 0;
    // The size is read back from OpenGL and used for the multisampled buffers, which keeps both
    // framebuffers equal in size, as the resolving blit needs.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);

    glBindFramebuffer(GL_FRAMEBUFFER, viewFbo);
    glGenRenderbuffers(1, &colorRb);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    // The sample count must match the colour buffer's, or the framebuffer is incomplete. The
    // packed format lets one renderbuffer serve as both depth and stencil.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const GLenum discard[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // The earlier bind to GL_FRAMEBUFFER set the read target too, so this already addresses the
    // multisampled framebuffer. Colour is left out of the list because the blit still has to read
    // it.
    glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 2, discard);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, viewFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    // Resolving samples requires source and target rectangles to be identical, so this blit can
    // neither scale nor flip.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Presenting uses the bound renderbuffer, and the last one bound was the depth buffer. Without
    // this line the present would have no drawable behind it.
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb);
    drawable.RequestCapture();
    ASSERT_TRUE(context->PresentRenderbuffer());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The last pixel of a 32 by 16 picture. Opaque blue has 0xFF in the alpha and blue bytes,
    // which fixes blue in the third byte and red in the lowest.
    EXPECT_EQ(drawable.LastCapture().Pixel(31, 15), 0xFFFF0000u);

    const std::string png = root_ + "/frame.png";
    ASSERT_TRUE(drawable.WriteLastCapture(png));
    platform::Image loaded;
    ASSERT_TRUE(platform::ReadPng(png, loaded));
    EXPECT_EQ(loaded.width, 32);
    // PNG is lossless, so the bytes must survive the round trip exactly.
    EXPECT_EQ(loaded.rgba, drawable.LastCapture().rgba);

    GLuint renderbuffers[] = {resolveRb, colorRb, depthRb};
    glDeleteRenderbuffers(3, renderbuffers);
    GLuint framebuffers[] = {resolveFbo, viewFbo};
    glDeleteFramebuffers(2, framebuffers);
}

TEST_F(GLContextTest, ReadBackKeepsRowsTopDownAndFormat565StillReadsAsRgba) {
    auto context = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    Drawable drawable;
    drawable.SetPixelSize(4, 4);
    drawable.SetColorFormat(Drawable::ColorFormat::kRGB565);
    GLuint fbo = 0, rb = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&drawable));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the bottom row (OpenGL's row 0) is white.
    glEnable(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, whose origin is the lower left corner, so the second clear
    // touches one row and the black above it stays.
    glScissor(0, 0, 4, 1);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    drawable.SetCaptureEveryPresent(true);
    ASSERT_TRUE(context->PresentRenderbuffer());
    // OpenGL counts rows from the bottom and the picture from the top, so in a height of 4 row 0
    // lands on row 3. Full 565 channels widen to 0xFF, and the missing alpha reads as opaque.
    EXPECT_EQ(drawable.LastCapture().Pixel(0, 3), 0xFFFFFFFFu);
    EXPECT_EQ(drawable.LastCapture().Pixel(0, 0), 0xFF000000u);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
}

TEST_F(GLContextTest, ScreenshotSettingWritesEveryNthPresent) {
    platform::SetSetting("screenshot.every", "2");
    platform::SetSetting("screenshot.folder", root_);
    auto context = GLContext::Create(GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    Drawable drawable;
    drawable.SetPixelSize(3, 2);
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    // No framebuffer is set up in this test; a renderbuffer with the drawable's storage is enough
    // for presenting and for the screenshots.
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&drawable));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(context->PresentRenderbuffer());
    }
    platform::Image shot;
    // Files carry the number of the present, padded to six digits. Of four presents with an
    // interval of 2, the second and fourth are written and the first is not.
    EXPECT_FALSE(platform::ReadPng(root_ + "/frame_000001.png", shot));
    EXPECT_TRUE(platform::ReadPng(root_ + "/frame_000002.png", shot));
    ASSERT_TRUE(platform::ReadPng(root_ + "/frame_000004.png", shot));
    EXPECT_EQ(shot.width, 3);
    EXPECT_EQ(shot.height, 2);
    glDeleteRenderbuffers(1, &rb);
}

TEST(Png, RejectsFilesThatAreNotPngAndWritesNothingForAnEmptyImage) {
    const std::string folder = platform::testing::MakeTempFolder("platform-png");
    ASSERT_FALSE(folder.empty());
    platform::Image image;
    EXPECT_FALSE(platform::WritePng(folder + "/empty.png", image));
    image.width = 2;
    image.height = 2;
    // A 2 by 2 picture needs 2 * 2 * 4 = 16 bytes. The writer has to compare that with the buffer,
    // or it would read past the three bytes that are there.
    image.rgba.resize(3);  // shorter than the size says
    EXPECT_FALSE(platform::WritePng(folder + "/short.png", image));
    FILE* file = std::fopen((folder + "/bad.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The text begins with the genuine eight-byte PNG signature, so the refusal has to come from
    // what follows it and not from the first bytes.
    const char junk[] = "\x89PNG\r\n\x1a\n but not really";
    std::fwrite(junk, 1, sizeof(junk), file);
    std::fclose(file);
    platform::Image loaded;
    EXPECT_FALSE(platform::ReadPng(folder + "/bad.png", loaded));
    EXPECT_FALSE(platform::ReadPng(folder + "/missing.png", loaded));
    // Neither failed read leaves a partial picture behind in the output image.
    EXPECT_TRUE(loaded.Empty());
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
