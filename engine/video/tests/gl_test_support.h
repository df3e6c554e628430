// A real OpenGL ES context for the GL driver tests (Mesa, surfaceless EGL),
// drawing into a framebuffer object of its own that stands in for the view's
// framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl_test_driver.h"
#include "kqf/thread.h"
#include "platform/gl_context.h"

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

}  // namespace vertix::video::test
