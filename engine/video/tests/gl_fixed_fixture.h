// The fixed-function driver with two texture units on a real OpenGL ES 1.1
// context, initialised for the whole target.
#pragma once

#include <gtest/gtest.h>

#include "gl_test_support.h"
#include "vertix/video/gl_fixed_driver.h"

namespace vertix::video::test {

class GLFixedFixture : public GLDrawFixture {
protected:
    void SetUp() override {
        core::SConstString::TPool::initHeap();
        core::SConstStringArray::initHeap();
        GLDrawFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        driver = Ref<CFixedGLDriverFinal<2>>(new CFixedGLDriverFinal<2>(nullptr));
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->initPlatform(nullptr));
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize));
    }
    void TearDown() override {
        driver = nullptr;
        drawingDriver_ = nullptr;
        GLDrawFixture::TearDown();
    }

    Ref<CFixedGLDriverFinal<2>> driver;
};

}  // namespace vertix::video::test
