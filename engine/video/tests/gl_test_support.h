// A real OpenGL ES context for the GL driver tests (Mesa, surfaceless EGL),
// drawing into a framebuffer object of its own that stands in for the view's
// framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gl_test_driver.h"
#include "kqf/thread.h"
#include "platform/gl_context.h"
#include "resource_descriptions.h"

namespace vertix::video::test {

// A current context with a 32 x 32 RGBA8 + depth framebuffer bound.
class GLContextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = platform::GLContext::Create(kTestApi);
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(platform::GLContext::SetCurrent(context_.get()));
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        ASSERT_TRUE(gl().load());
        gl().glGenFramebuffers(1, &framebuffer_);
        gl().glGenRenderbuffers(2, renderbuffers_);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       renderbuffers_[0]);
        gl().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
        gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       renderbuffers_[1]);
        ASSERT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    void TearDown() override {
        if (context_ != nullptr) {
            gl().glDeleteFramebuffers(1, &framebuffer_);
            gl().glDeleteRenderbuffers(2, renderbuffers_);
        }
        platform::GLContext::SetCurrent(nullptr);
    }

    // Pixel (x, y), y from the bottom as GL counts, as 0xAABBGGRR.
    static uint32_t readPixel(int x, int y) {
        uint8_t p[4] = {};
        gl().glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }

    std::unique_ptr<platform::GLContext> context_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {};
};

// The engine's pixel-format number of RGBA8, as the read-backs take it.
constexpr uint32_t kRGBA8 = 15;
// Opaque colours as the read-backs give them (0xAABBGGRR).
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

// Drawing helpers over whichever driver the derived fixture makes: it sets
// drawingDriver_ once its driver exists.
class GLDrawFixture : public GLContextFixture {
protected:
    // A triangle covering the middle of the target at depth z, with its
    // positions in a GPU buffer (or client memory with EBU_NONE).
    Ref<CVertexStreams> triangle(float z, uint32_t usage = EBU_STATIC_DRAW) {
        const float positions[9] = {-0.8f, -0.8f, z, 0.8f, -0.8f, z, 0.0f, 0.8f, z};
        return positionStreams(positions, 3, usage);
    }
    // Streams of `count` xyz positions.
    Ref<CVertexStreams> positionStreams(const float* positions, uint32_t count,
                                        uint32_t usage = EBU_STATIC_DRAW) {
        Ref<CVertexStreams> streams = CVertexStreams::allocate(0, 0);
        SVertexStream& s = streams->getStream(0);
        s.buffer = drawingDriver_->createBuffer(
            bufferDescription(EBT_VERTEX, usage, count * 12u, positions));
        s.attribute = EVA_POSITION;
        s.type = EVVT_FLOAT;
        s.count = 3;
        s.stride = 12;
        streams->setVertexCount(count);
        return streams;
    }
    // Two triangles over the whole target, with a second stream of
    // `components` floats a vertex for `attribute` (6 vertices' worth).
    Ref<CVertexStreams> fullTargetQuad(uint16_t attribute, const float* values, uint8_t components,
                                       uint32_t usage = EBU_STATIC_DRAW) {
        const float xy[18] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 0);
        Ref<CVertexStreams> positions = positionStreams(xy, 6);
        streams->getStream(0) = positions->getStream(0);
        SVertexStream& s = streams->getStream(1);
        s.attribute = attribute;
        s.buffer = drawingDriver_->createBuffer(
            bufferDescription(EBT_VERTEX, usage, 6u * components * 4u, values));
        s.type = EVVT_FLOAT;
        s.count = components;
        s.stride = static_cast<uint16_t>(components * 4u);
        streams->setVertexCount(6);
        return streams;
    }
    static CPrimitiveStream triangles(uint32_t vertices) {
        CPrimitiveStream p(nullptr, EIT_16BIT, EPT_TRIANGLES);
        p.setVertexRange(0, vertices, vertices);
        return p;
    }
    // The driver's read-back of the whole target (rows from the top).
    std::vector<uint32_t> screenshot() {
        std::vector<uint32_t> pixels(kSize * kSize);
        EXPECT_TRUE(drawingDriver_->readFramebuffer(core::rect<int32_t>(0, 0, kSize, kSize), kRGBA8,
                                                    kSize * 4, 0, pixels.data()));
        return pixels;
    }

public:
    // Each channel of two 0xAABBGGRR colours within the tolerance.
    static bool near(uint32_t a, uint32_t b, uint32_t tolerance = 2) {
        for (int k = 0; k < 4; ++k) {
            const int x = static_cast<int>((a >> (8 * k)) & 0xFF);
            const int y = static_cast<int>((b >> (8 * k)) & 0xFF);
            if (std::abs(x - y) > static_cast<int>(tolerance)) {
                return false;
            }
        }
        return true;
    }

protected:
    IVideoDriver* drawingDriver_ = nullptr;
};

// The drawing helpers over a test driver of type TDriver (the common GL
// layer with the fixed program, or a driver derived from it), initialised
// for the whole target.
template <class TDriver = CTestGLDriver>
class GLDriverFixture : public GLDrawFixture {
protected:
    void SetUp() override {
        GLDrawFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        driver = Ref<TDriver>(new TDriver());
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize));
    }
    void TearDown() override {
        driver = nullptr;
        drawingDriver_ = nullptr;
        GLDrawFixture::TearDown();
    }

    Ref<TDriver> driver;
};

}  // namespace vertix::video::test
