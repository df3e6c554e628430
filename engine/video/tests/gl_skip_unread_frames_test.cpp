// Runs that leave the pixels of unread frames undrawn ("gl.skipUnreadFrames"):
// the screen's drawable keeps its last drawn picture through a frame whose
// present nobody reads, draws a frame a capture reads, an off-screen target
// its owner redraws in every frame is left undrawn in such a frame too on
// the programmable drivers (any other always draws), and a read frame that
// goes on from undrawn pixels (the screen's or a target's) is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_test_support.h"
#include "platform/gl_context.h"
#include "platform/settings.h"

namespace vertix::video::test {
namespace {

class SkipUnreadFrames : public GLContextFixture {
public:
    void SetUp() override {
        platform::SetSetting("gl.skipUnreadFrames", "1");
        GLContextFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The view's framebuffer: its colour is the drawable's renderbuffer.
        drawable_.SetPixelSize(kSize, kSize);
        gl().glGenFramebuffers(1, &screen_);
        gl().glGenRenderbuffers(1, &screenColor_);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
        gl().glBindRenderbuffer(GL_RENDERBUFFER, screenColor_);
        ASSERT_TRUE(context_->RenderbufferStorageFromDrawable(&drawable_));
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       screenColor_);
        ASSERT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // A context without a window starts with an empty viewport.
        gl().glViewport(0, 0, kSize, kSize);
        rawRead_ =
            reinterpret_cast<PFNGLREADPIXELSPROC>(platform::GetGLProcAddress("glReadPixels"));
        ASSERT_NE(rawRead_, nullptr);
#if !defined(VERTIX_TEST_GLES1)
        program_ = linkTestProgram(
            "attribute vec4 a_position; void main() { gl_Position = a_position; }",
            "precision mediump float; void main() { gl_FragColor = vec4(1, 0, 0, 1); }");
        ASSERT_NE(program_, 0u);
        textured_ = linkTestProgram(
            "attribute vec4 a_position; varying vec2 v_uv;"
            "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = a_position; }",
            "precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;"
            "void main() { gl_FragColor = texture2D(u_texture, v_uv); }");
        ASSERT_NE(textured_, 0u);
        gl().glGenTextures(1, &copy_);
#endif
    }
    void TearDown() override {
        if (context_ != nullptr) {
            gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
            context_->RenderbufferStorageFromDrawable(nullptr);
            gl().glDeleteFramebuffers(1, &screen_);
            gl().glDeleteRenderbuffers(1, &screenColor_);
#if !defined(VERTIX_TEST_GLES1)
            gl().glDeleteProgram(program_);
            gl().glDeleteProgram(textured_);
            gl().glDeleteTextures(1, &copy_);
#endif
        }
        platform::ClearSetting("gl.skipUnreadFrames");
        // The table without the wrappers for the tests that follow.
        if (context_ != nullptr) {
            gl().load();
        }
        GLContextFixture::TearDown();
    }

    // The bound framebuffer's pixel (x, y) as GL holds it, read past the
    // wrappers so that the check reports nothing.
    uint32_t heldPixel(int x, int y) const {
        uint8_t p[4] = {};
        rawRead_(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    // Whether the context has GL_RASTERIZER_DISCARD (ES 3.0 on).
    static bool discards() {
        const char* version = reinterpret_cast<const char*>(gl().glGetString(GL_VERSION));
        return kTestApi != platform::GLApi::kOpenGLES1 && version != nullptr &&
               std::string(version).rfind("OpenGL ES 3", 0) == 0;
    }
    void clearTo(float r, float g, float b) {
        gl().glClearColor(r, g, b, 1.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
    }
    // A red square over the whole framebuffer, as the driver draws one.
    void drawRed() {
        static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
#if defined(VERTIX_TEST_GLES1)
        using VertexPointer = void(GL_APIENTRY*)(GLint, GLenum, GLsizei, const void*);
        using ClientState = void(GL_APIENTRY*)(GLenum);
        using Color = void(GL_APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
        reinterpret_cast<ClientState>(platform::GetGLProcAddress("glEnableClientState"))(
            0x8074 /* GL_VERTEX_ARRAY */);
        reinterpret_cast<VertexPointer>(platform::GetGLProcAddress("glVertexPointer"))(2, GL_FLOAT,
                                                                                       0, kQuad);
        reinterpret_cast<Color>(platform::GetGLProcAddress("glColor4f"))(1, 0, 0, 1);
#else
        gl().glUseProgram(program_);
        gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
#endif
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
#if !defined(VERTIX_TEST_GLES1)
    // A render-to-texture target: a framebuffer with a kSize x kSize
    // texture as its colour, which its owner redraws in every frame.
    struct STextureTarget {
        GLuint framebuffer = 0;
        GLuint texture = 0;
        GLuint depthStencil = 0;
    };
    STextureTarget makeTextureTarget() {
        STextureTarget target;
        gl().glGenTextures(1, &target.texture);
        fillTexture(target.texture, 0);
        gl().glGenFramebuffers(1, &target.framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    target.texture, 0);
        // Depth and stencil in one buffer, as the shadow map's texture has.
        gl().glGenRenderbuffers(1, &target.depthStencil);
        gl().glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencil);
        gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, kSize, kSize);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       target.depthStencil);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       target.depthStencil);
        EXPECT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        SetFramebufferRedrawnEachFrame(target.framebuffer, true);
        return target;
    }
    void releaseTextureTarget(const STextureTarget& target) {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
        gl().glDeleteFramebuffers(1, &target.framebuffer);
        gl().glDeleteTextures(1, &target.texture);
        gl().glDeleteRenderbuffers(1, &target.depthStencil);
    }
    // Gives `texture` kSize x kSize pixels of one colour (0xAABBGGRR).
    void fillTexture(GLuint texture, uint32_t colour) {
        std::vector<uint32_t> pixels(kSize * kSize, colour);
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.data());
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // `texture` over the whole framebuffer bound.
    void drawTexture(GLuint texture) {
        static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl().glUseProgram(textured_);
        gl().glActiveTexture(GL_TEXTURE0);
        gl().glBindTexture(GL_TEXTURE_2D, texture);
        gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl().glBindTexture(GL_TEXTURE_2D, 0);
    }
    // `texture` drawn over the screen.
    void showTexture(GLuint texture) {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
        drawTexture(texture);
    }
#endif
    // One frame: `draw` into the screen, then the present.
    template <typename Draw>
    void frame(bool read, Draw&& draw) {
        if (read) {
            drawable_.RequestCapture();
        }
        gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
        draw();
        gl().glBindRenderbuffer(GL_RENDERBUFFER, screenColor_);
        ASSERT_TRUE(context_->PresentRenderbuffer());
    }

    platform::Drawable drawable_;
    GLuint screen_ = 0;
    GLuint screenColor_ = 0;
    GLuint program_ = 0;
    GLuint textured_ = 0;
    // A texture an unread frame copies a target's pixels into.
    GLuint copy_ = 0;
    PFNGLREADPIXELSPROC rawRead_ = nullptr;
};

TEST_F(SkipUnreadFrames, OnlyTheFramesACaptureReadsAreDrawnIntoTheScreen) {
    frame(true, [&] { clearTo(0, 1, 0); });
    EXPECT_EQ(drawable_.LastCapture().Pixel(3, 3), kGreen);

    // Nobody reads this frame: its clear and draw reach GL and change no
    // pixel (before ES 3.0 the clear goes through an empty scissor box and
    // the draw through an empty viewport).
    GLint givenBox[4] = {};
    gl().glGetIntegerv(GL_SCISSOR_BOX, givenBox);
    frame(false, [&] {
        clearTo(0, 0, 1);
        EXPECT_EQ(heldPixel(3, 3), kGreen);
        EXPECT_EQ(heldPixel(kSize - 1, kSize - 1), kGreen);
        drawRed();
        EXPECT_EQ(heldPixel(3, 3), kGreen);
        EXPECT_EQ(heldPixel(kSize - 1, kSize - 1), kGreen);
    });
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The driver's own state is as it left it.
    GLint viewport[4] = {};
    gl().glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kSize);
    EXPECT_EQ(viewport[3], kSize);
    GLint scissor = 1;
    gl().glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(scissor, 0);
    GLint box[4] = {};
    gl().glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), std::vector<GLint>(givenBox, givenBox + 4));
    if (discards()) {
        GLint discarding = 1;
        gl().glGetIntegerv(GL_RASTERIZER_DISCARD, &discarding);
        EXPECT_EQ(discarding, 0);
    }

    // The next frame is captured: it is drawn whole.
    ::testing::internal::CaptureStderr();
    frame(true, [&] {
        clearTo(0, 1, 0);
        drawRed();
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(drawable_.LastCapture().Pixel(3, 3), kRed);
}

TEST_F(SkipUnreadFrames, OffScreenTargetsDrawInEveryFrame) {
    frame(true, [&] { clearTo(0, 1, 0); });
    // The fixture's own framebuffer is no drawable's, and nobody said it is
    // redrawn in every frame: a texture or target drawn now may be shown by
    // a later frame.
    frame(false, [&] {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        clearTo(0, 1, 0);
        drawRed();
        EXPECT_EQ(readPixel(3, 3), kRed);
    });
}

#if !defined(VERTIX_TEST_GLES1)
TEST_F(SkipUnreadFrames, OffScreenTargetsOfUnreadFramesAreLeftUndrawn) {
    STextureTarget target = makeTextureTarget();
    frame(true, [&] {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        clearTo(0, 0, 1);
        EXPECT_EQ(heldPixel(3, 3), kBlue);
    });
    // Nobody reads this frame: the target's clear and draw reach GL and
    // change none of its pixels.
    frame(false, [&] {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        clearTo(0, 1, 0);
        EXPECT_EQ(heldPixel(3, 3), kBlue);
        drawRed();
        EXPECT_EQ(heldPixel(kSize - 1, kSize - 1), kBlue);
    });
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint scissor = 1;
    gl().glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(scissor, 0);
    // A read frame draws the target afresh and shows it on the screen.
    ::testing::internal::CaptureStderr();
    frame(true, [&] {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        clearTo(0, 1, 0);
        drawRed();
        EXPECT_EQ(heldPixel(3, 3), kRed);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
        clearTo(0, 0, 1);
        drawTexture(target.texture);
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(drawable_.LastCapture().Pixel(3, 3), kRed);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    releaseTextureTarget(target);
}

TEST_F(SkipUnreadFrames, AReadFrameGoingOnFromAnUndrawnTargetIsReported) {
    struct Case {
        const char* what;
        // What the read frame does after the unread one drew the target.
        void (*read)(SkipUnreadFrames& test, const STextureTarget& target);
        const char* report;
    };
    const Case cases[] = {
        {"cleared whole, drawn, then sampled",
         [](SkipUnreadFrames& t, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             t.clearTo(0, 1, 0);
             t.drawRed();
             t.showTexture(target.texture);
         },
         nullptr},
        {"drawn over",
         [](SkipUnreadFrames& t, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             t.drawRed();
         },
         "[video] a read frame draws over"},
        {"sampled",
         [](SkipUnreadFrames& t, const STextureTarget& target) { t.showTexture(target.texture); },
         "[video] a read frame samples"},
        {"cleared through a scissor box, then sampled",
         [](SkipUnreadFrames& t, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             gl().glEnable(GL_SCISSOR_TEST);
             gl().glScissor(0, 0, kSize / 2, kSize);
             t.clearTo(0, 1, 0);
             gl().glDisable(GL_SCISSOR_TEST);
             t.showTexture(target.texture);
         },
         "[video] a read frame samples"},
        {"cleared but for the stencil the unread frame left alone, then drawn with it",
         [](SkipUnreadFrames& t, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
             gl().glEnable(GL_STENCIL_TEST);
             t.drawRed();
             gl().glDisable(GL_STENCIL_TEST);
         },
         nullptr},
        {"read back",
         [](SkipUnreadFrames&, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             uint8_t pixel[4] = {};
             gl().glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
         },
         "[video] a read frame reads"},
        {"copied into another texture in the unread frame, which is sampled",
         [](SkipUnreadFrames& t, const STextureTarget& target) {
             gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
             t.clearTo(0, 1, 0);
             t.showTexture(t.copy_);
         },
         "[video] a read frame samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STextureTarget target = makeTextureTarget();
        fillTexture(copy_, 0xFF00FF00u);
        frame(true, [&] { clearTo(0, 1, 0); });
        frame(false, [&] {
            gl().glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
            clearTo(0, 0, 1);
            drawRed();
            gl().glBindTexture(GL_TEXTURE_2D, copy_);
            gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kSize, kSize);
        });
        ::testing::internal::CaptureStderr();
        frame(true, [&] {
            gl().glBindFramebuffer(GL_FRAMEBUFFER, screen_);
            clearTo(0, 0, 0);
            c.read(*this, target);
        });
        const std::string output = ::testing::internal::GetCapturedStderr();
        if (c.report == nullptr) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_NE(output.find(c.report), std::string::npos) << output;
        }
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        releaseTextureTarget(target);
    }
}
#endif

TEST_F(SkipUnreadFrames, AReadFrameGoingOnFromUndrawnPixelsIsReported) {
    enum class Step { kClearThenDraw, kDraw, kRead, kPresentOnly };
    struct Case {
        const char* what;
        Step step;
        const char* report;
    };
    const Case cases[] = {
        {"cleared, then drawn", Step::kClearThenDraw, nullptr},
        {"drawn over the last frame", Step::kDraw, "[video] a read frame draws over"},
        {"read back", Step::kRead, "[video] a read frame reads"},
        {"presented without a draw", Step::kPresentOnly, "[platform] a read frame shows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame(true, [&] { clearTo(0, 1, 0); });
        frame(false, [&] { drawRed(); });
        ::testing::internal::CaptureStderr();
        frame(true, [&] {
            if (c.step == Step::kClearThenDraw) {
                clearTo(0, 1, 0);
            }
            if (c.step == Step::kRead) {
                uint8_t pixel[4] = {};
                gl().glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            } else if (c.step != Step::kPresentOnly) {
                drawRed();
            }
        });
        const std::string output = ::testing::internal::GetCapturedStderr();
        if (c.report == nullptr) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_NE(output.find(c.report), std::string::npos) << output;
        }
    }
}

}  // namespace
}  // namespace vertix::video::test
