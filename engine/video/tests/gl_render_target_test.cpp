// Render targets on a real context: drawing into a texture target and then
// with that texture on the screen, multisampled targets and their resolve,
// read-backs of off-screen targets, and screenshots of a rotated screen.
// Built for ES 3.0 and, in a program of its own, for a real ES 2.0 context.
#include "vertix/video/gl_render_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "shader_test_support.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/image.h"
#include "vertix/video/screen_framebuffer.h"

namespace vertix::video {
namespace {

using test::kRGBA8;
using test::kSize;

// The test driver with a program that draws either its colour or the
// texture of unit 0 (sampler uniforms start at unit 0), its texture
// coordinates taken from the clip-space position.
class CRenderTargetTestDriver : public test::CTestGLDriver {
public:
    void restoreShadowState() override {
        gl().glDisable(GL_DEPTH_TEST);
        renderState.setDepthTest(false);
        appliedRenderState.setDepthTest(false);
    }

    void useColor(float r, float g, float b) {
        setColor(r, g, b, 1.0f);
        textured_ = 0.0f;
    }
    void useTexture() { textured_ = 1.0f; }
    SDriverFeatures& featuresForTest() { return features; }
    IFramebuffer* screen() { return getScreenFramebuffer(); }

protected:
    const char* vertexSource() const override {
        return "attribute vec3 a_position;\n"
               "varying vec2 v_uv;\n"
               "void main() {\n"
               "  v_uv = a_position.xy * 0.5 + 0.5;\n"
               "  gl_Position = vec4(a_position, 1.0);\n"
               "}\n";
    }
    const char* fragmentSource() const override {
        return "precision mediump float;\n"
               "uniform vec4 u_color;\n"
               "uniform float u_textured;\n"
               "uniform sampler2D u_texture;\n"
               "varying vec2 v_uv;\n"
               "void main() {\n"
               "  gl_FragColor = mix(u_color, texture2D(u_texture, v_uv), u_textured);\n"
               "}\n";
    }
    void onProgramLinked(GLuint program) override {
        texturedLocation_ = gl().glGetUniformLocation(program, "u_textured");
    }
    void setExtraUniforms() override { gl().glUniform1fv(texturedLocation_, 1, &textured_); }

private:
    GLint texturedLocation_ = -1;
    float textured_ = 0.0f;
};

class GLRenderTarget : public test::GLDriverFixture<CRenderTargetTestDriver> {
protected:
    void SetUp() override {
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
        GLDriverFixture::SetUp();
    }
    void TearDown() override {
        GLDriverFixture::TearDown();
        setLogger(nullptr);
        logger_ = nullptr;
    }

    boost::intrusive_ptr<ITexture> colorTexture(uint32_t width, uint32_t height) {
        STextureDescription d;
        d.type = ETT_2D;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = width;
        d.height = height;
        d.renderTarget = 1;
        boost::intrusive_ptr<ITexture> texture = driver->createTexture("target", d);
        if (texture) {
            texture->setMinFilter(ETFT_NEAREST);
            texture->setMagFilter(ETFT_NEAREST);
        }
        return texture;
    }
    // A quad covering the whole destination, in clip space.
    Ref<CVertexStreams> fullQuad() {
        const float positions[18] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
        return positionStreams(positions, 6);
    }
    // Green target with a red triangle in the middle.
    void drawGreenWithRedTriangle() {
        driver->setClearColor(SColor(0, 255, 0, 255));
        driver->clearBuffers(ECB_COLOR);
        driver->useColor(1, 0, 0);
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawPrimitives(streams.get(), triangles(3));
    }
    // The pixels of a texture, read through a plain target on it.
    std::vector<uint32_t> readTexture(const boost::intrusive_ptr<ITexture>& texture) {
        const int32_t w = static_cast<int32_t>(texture->getWidth());
        const int32_t h = static_cast<int32_t>(texture->getHeight());
        Ref<IRenderTarget> reader = driver->createRenderTargetForTexture(texture, 0, EAAM_NONE);
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
        if (!reader) {
            ADD_FAILURE() << "no reading target";
            return pixels;
        }
        driver->pushRenderTarget(reader.get());
        EXPECT_TRUE(driver->readFramebuffer(core::rect<int32_t>(0, 0, w, h), kRGBA8, w * 4u,
                                            pixels.data(), 0, 0, 0));
        driver->popRenderTarget();
        return pixels;
    }

    Ref<testing::CLineLogger> logger_;
};

TEST_F(GLRenderTarget, DrawsIntoATextureThenWithItOnTheScreen) {
    boost::intrusive_ptr<ITexture> texture = colorTexture(16, 16);
    ASSERT_TRUE(texture);
    Ref<IRenderTarget> target = driver->createRenderTargetForTexture(texture, 0, EAAM_NONE);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getSize(), core::dimension2d<int32_t>(16, 16));
    driver->beginScene(0);
    driver->pushRenderTarget(target.get());
    drawGreenWithRedTriangle();
    driver->popRenderTarget();

    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR);
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    driver->useTexture();
    Ref<CVertexStreams> quad = fullQuad();
    driver->drawPrimitives(quad.get(), triangles(6));
    driver->endScene();

    const std::vector<uint32_t> pixels = screenshot();
    EXPECT_TRUE(near(pixels[16 * kSize + 16], test::kRed)) << std::hex << pixels[16 * kSize + 16];
    EXPECT_TRUE(near(pixels[1 * kSize + 1], test::kGreen)) << std::hex << pixels[kSize + 1];
    EXPECT_TRUE(near(pixels[30 * kSize + 30], test::kGreen)) << std::hex << pixels[30 * kSize + 30];
    EXPECT_EQ(logger_->count("error binding render target"), 0) << logger_->all();
}

// The rows of an off-screen target count from its own bottom edge: a
// flipped read of its top rows must not reach for the screen's height.
TEST_F(GLRenderTarget, FlippedReadOfAnOffscreenTargetUsesItsOwnHeight) {
    boost::intrusive_ptr<ITexture> texture = colorTexture(16, 8);
    ASSERT_TRUE(texture);
    Ref<IRenderTarget> target = driver->createRenderTargetForTexture(texture, 0, EAAM_NONE);
    ASSERT_TRUE(target);
    driver->beginScene(0);
    driver->pushRenderTarget(target.get());
    driver->setClearColor(SColor(0, 255, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    core::rect<int32_t> top(0, 0, 16, 4);
    target->setScissor(top);
    target->enableScissor(true);
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    target->enableScissor(false);

    // GL rows 0-3 are red, 4-7 green.
    std::vector<uint32_t> unflipped(16 * 4, 0);
    ASSERT_TRUE(driver->readFramebuffer(top, kRGBA8, 16 * 4, unflipped.data(), 2, 0, 0));
    std::vector<uint32_t> flipped(16 * 4, 0);
    ASSERT_TRUE(driver->readFramebuffer(top, kRGBA8, 16 * 4, flipped.data(), 1, 0, 0));
    driver->popRenderTarget();
    driver->endScene();
    for (size_t i = 0; i < flipped.size(); ++i) {
        ASSERT_EQ(unflipped[i], test::kRed) << i;
        ASSERT_EQ(flipped[i], test::kGreen) << i;
    }
}

TEST_F(GLRenderTarget, MultisampledTargetResolvesIntoItsTexture) {
    boost::intrusive_ptr<ITexture> texture = colorTexture(16, 16);
    ASSERT_TRUE(texture);
    Ref<IRenderTarget> target = driver->createRenderTargetForTexture(texture, 0, EAAM_4X);
    ASSERT_TRUE(target);
    const bool multisampling = driver->queryFeature(EDF_MULTISAMPLE);
#ifndef VERTIX_TEST_GLES2
    ASSERT_TRUE(multisampling);
#endif
    Ref<IRenderBuffer> depth;
    if (multisampling) {
        EXPECT_EQ(target->getAntialiasingMode(), EAAM_4X);
        EXPECT_GE(target->getSampleCount(), 2u);
        // Depth of a multisampled target is only ever drawn: discardable.
        depth = driver->createRenderBuffer({16, 16}, EPF_DEPTH16, true);
        ASSERT_TRUE(depth);
        auto* offscreen = static_cast<IOffscreenRenderTarget*>(target.get());
        EXPECT_FALSE(offscreen->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
        EXPECT_TRUE(offscreen->setRenderBuffer(EAT_DEPTH, depth.get(), 255, true));
    } else {
        EXPECT_EQ(logger_->count("render target multisampling not supported, using None instead "
                                 "of 4X"),
                  1)
            << logger_->all();
        EXPECT_EQ(target->getAntialiasingMode(), EAAM_NONE);
    }
    driver->beginScene(0);
    driver->pushRenderTarget(target.get());
    drawGreenWithRedTriangle();
    driver->popRenderTarget();
    driver->clearBuffers(ECB_COLOR);
    driver->endScene();

    const std::vector<uint32_t> pixels = readTexture(texture);
    EXPECT_TRUE(near(pixels[8 * 16 + 8], test::kRed)) << std::hex << pixels[8 * 16 + 8];
    EXPECT_TRUE(near(pixels[0], test::kGreen)) << std::hex << pixels[0];
    // Samples partly covered by the triangle's slanted edges blend the two
    // colours: proof that more than one sample was taken per pixel.
    int blended = 0;
    for (uint32_t p : pixels) {
        blended += !near(p, test::kRed, 8) && !near(p, test::kGreen, 8) ? 1 : 0;
    }
    if (multisampling) {
        EXPECT_GT(blended, 0);
        // The depth buffer never got single-sampled storage of its own.
        EXPECT_EQ(depth->getNativeName(), IRenderBuffer::kReleasedName);
        // The multisampled colour and depth storage are counted until the
        // target goes.
        EXPECT_EQ(driver->getMemory(ERBMC_STORAGE + 1), 16u * 16u * 4u * target->getSampleCount());
        EXPECT_EQ(driver->getMemory(ERBMC_DISCARDABLE + 1),
                  16u * 16u * 2u * target->getSampleCount());
        target = nullptr;
        EXPECT_EQ(driver->getMemory(ERBMC_STORAGE + 1), 0u);
        EXPECT_EQ(driver->getMemory(ERBMC_DISCARDABLE + 1), 0u);
    } else {
        EXPECT_EQ(blended, 0);
    }
    EXPECT_EQ(logger_->count("error binding render target"), 0) << logger_->all();
}

// Without framebuffer objects a target draws into the back buffer, and its
// pixels are copied into its colour texture when it is unbound.
TEST_F(GLRenderTarget, WithoutFramebufferObjectsTheTextureGetsACopy) {
    boost::intrusive_ptr<ITexture> texture = colorTexture(16, 16);
    ASSERT_TRUE(texture);
    Ref<IRenderTarget> target = driver->createRenderTargetForTexture(texture, 0, EAAM_NONE);
    ASSERT_TRUE(target);
    driver->featuresForTest().set(EDF_FRAMEBUFFER_OBJECT, false);
    driver->beginScene(0);
    driver->pushRenderTarget(target.get());
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    driver->popRenderTarget();
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR);
    driver->endScene();
    driver->featuresForTest().set(EDF_FRAMEBUFFER_OBJECT, true);
    for (uint32_t pixel : readTexture(texture)) {
        ASSERT_EQ(pixel, test::kRed);
    }
}

// The attachment points the last discard or invalidate named.
std::vector<GLenum>& discardedPoints() {
    static std::vector<GLenum> points;
    return points;
}
int& discardCalls() {
    static int calls = 0;
    return calls;
}

// Discarding a popped target's contents spares what the next target still
// draws into, and discards everything discardable before the screen.
TEST_F(GLRenderTarget, DiscardSparesAttachmentsTheNextTargetUses) {
    if (!driver->hasExtension(EGLX_INVALIDATE_FRAMEBUFFER)) {
        GTEST_SKIP() << "no framebuffer discard on this context";
    }
    const SGLFunctions saved = gl();
    auto record = [](GLenum, GLsizei count, const GLenum* points) {
        ++discardCalls();
        discardedPoints().assign(points, points + count);
    };
    gl().glInvalidateFramebuffer = record;
    gl().glDiscardFramebufferEXT = record;
    discardCalls() = 0;
    discardedPoints().clear();

    Ref<IRenderBuffer> shared = driver->createRenderBuffer({16, 16}, EPF_R8G8B8A8, true);
    ASSERT_TRUE(shared);
    Ref<IRenderTarget> first = driver->createRenderTargetWithSamples(EAAM_NONE);
    Ref<IRenderTarget> second = driver->createRenderTargetWithSamples(EAAM_NONE);
    ASSERT_TRUE(first && second);
    auto* a = static_cast<IOffscreenRenderTarget*>(first.get());
    auto* b = static_cast<IOffscreenRenderTarget*>(second.get());
    ASSERT_TRUE(a->setRenderBuffer(EAT_COLOR, shared.get(), 255, true));
    ASSERT_TRUE(b->setRenderBuffer(EAT_COLOR, shared.get(), 255, true));

    driver->beginScene(0);
    driver->pushRenderTarget(first.get());
    driver->clearBuffers(ECB_COLOR);
    driver->popRenderTarget();
    driver->pushRenderTarget(second.get());
    driver->clearBuffers(ECB_COLOR);
    // Committing the second target unbinds the first: neither has depth or
    // stencil, and the colour buffer goes on, so nothing is discarded.
    driver->popRenderTarget();
    EXPECT_EQ(discardCalls(), 0);
    driver->clearBuffers(ECB_COLOR);
    driver->endScene();
    gl() = saved;
    // Before the screen everything discardable of the second target goes.
    EXPECT_EQ(discardCalls(), 1);
    ASSERT_FALSE(discardedPoints().empty());
    EXPECT_EQ(discardedPoints()[0], static_cast<GLenum>(GL_COLOR_ATTACHMENT0));
    // The render buffer got one storage, shared by both framebuffers.
    EXPECT_NE(shared->getNativeName(), 0u);
    EXPECT_EQ(driver->getMemory(ERBMC_DISCARDABLE), 16u * 16u * 4u);
}

#ifndef VERTIX_TEST_GLES2
// A depth-only target draws into no colour buffer at all.
TEST_F(GLRenderTarget, DepthOnlyTargetHasNoDrawOrReadBuffer) {
    Ref<IRenderBuffer> depth = driver->createRenderBuffer({16, 16}, EPF_DEPTH16, false);
    Ref<IRenderTarget> target = driver->createRenderTargetWithSamples(EAAM_NONE);
    ASSERT_TRUE(depth && target);
    ASSERT_TRUE(static_cast<IOffscreenRenderTarget*>(target.get())
                    ->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
    test::CGLCallRecorder recorder;
    driver->beginScene(0);
    driver->pushRenderTarget(target.get());
    driver->clearBuffers(ECB_DEPTH);
    driver->popRenderTarget();
    driver->endScene();
    EXPECT_EQ(test::glCallLog().count("glDrawBuffers"), 1u);
    EXPECT_EQ(test::glCallLog().count("glReadBuffer"), 1u);
    EXPECT_EQ(test::glCallLog().count("glGenRenderbuffers"), 1u);
    EXPECT_EQ(logger_->count("error binding render target"), 0) << logger_->all();
}
#endif

// A screen region drawn in screen coordinates comes back at the same
// place in a screenshot, whatever the device's quarter turns.
TEST_F(GLRenderTarget, ScreenshotsUndoEveryScreenOrientation) {
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        driver->screen()->setOrientation(orientation);
        EXPECT_EQ(driver->screen()->getSize(), core::dimension2d<int32_t>(kSize, kSize));
        driver->beginScene(0);
        driver->setClearColor(SColor(0, 0, 255, 255));
        driver->clearBuffers(ECB_COLOR);
        core::rect<int32_t> corner(0, 0, 8, 4);
        driver->screen()->setScissor(corner);
        driver->screen()->enableScissor(true);
        driver->setClearColor(SColor(255, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR);
        driver->screen()->enableScissor(false);
        Ref<CImage> shot = driver->createScreenShot(core::rect<int32_t>(), kRGBA8);
        driver->endScene();
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->getDimension(), core::dimension2d<uint32_t>(kSize, kSize));
        std::vector<uint32_t> pixels(kSize * kSize);
        std::memcpy(pixels.data(), shot->getData(), pixels.size() * 4);
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const uint32_t expected = x < 8 && y < 4 ? test::kRed : test::kBlue;
                ASSERT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace vertix::video
