// Transform-feedback capture marks of the output buffers: a begin binds the
// outputs again only when a buffer changed since the last capture. Built
// for the ES 3.0 and the ES 2.0 test programs (the marks need no GL).
#include <gtest/gtest.h>

#include "gl_test_support.h"
#include "vertix/video/transform_feedback.h"

namespace vertix::video {
namespace {

class GLFeedbackMarks : public test::GLDriverFixture<> {
protected:
    void SetUp() override {
        core::SConstStringArray::initHeap();
        GLDriverFixture::SetUp();
    }
    Ref<IBuffer> outputBuffer() {
        return driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_DYNAMIC_COPY, 64));
    }
};

TEST_F(GLFeedbackMarks, OnlyChangedBuffersAreBoundAgain) {
    Ref<IBuffer> first = outputBuffer();
    Ref<IBuffer> second = outputBuffer();
    ASSERT_TRUE(first && second);
    const STransformFeedbackOutput outputs[2] = {{first, 0, 0}, {second, 0, 0}};
    STransformFeedbackDescription d;
    d.outputs = outputs;
    d.outputCount = 2;
    Ref<ITransformFeedback> feedback = driver->createTransformFeedback("marks", d);
    ASSERT_TRUE(feedback);
    // A new buffer counts as changed: the first begin binds both.
    EXPECT_TRUE(feedback->beginCaptureMarks());
    feedback->endCaptureMarks();
    feedback->clearOutputDirty();
    feedback->setBindingsDirty(false);

    // Nothing changed: nothing to bind, but both are captured until the end.
    EXPECT_FALSE(feedback->beginCaptureMarks());
    EXPECT_NE(first->getCaptureMarks() & IBuffer::kCaptured, 0);
    EXPECT_NE(second->getCaptureMarks() & IBuffer::kCaptured, 0);
    feedback->endCaptureMarks();
    EXPECT_EQ(first->getCaptureMarks(), 0);
    EXPECT_EQ(second->getCaptureMarks(), 0);

    // The second buffer changed (as a new GL name marks it): output 1
    // alone is bound again.
    second->setCaptureMark(IBuffer::kChangedSinceCapture, true);
    EXPECT_TRUE(feedback->beginCaptureMarks());
    EXPECT_FALSE(feedback->isOutputDirty(0));
    EXPECT_TRUE(feedback->isOutputDirty(1));
    EXPECT_TRUE(feedback->areBindingsDirty());
    EXPECT_EQ(first->getCaptureMarks() & IBuffer::kChangedSinceCapture, 0);
    EXPECT_EQ(second->getCaptureMarks() & IBuffer::kChangedSinceCapture, 0);
    feedback->endCaptureMarks();
    EXPECT_FALSE(feedback->beginCaptureMarks());
    feedback->endCaptureMarks();
}

}  // namespace
}  // namespace vertix::video
