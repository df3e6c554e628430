/*
 * Checks which GL calls go out when a pending state is applied over a copy of what GL was last
 * given. The pending state is changed step by step and applied again, and the recorder lists the
 * names of the calls made. Because the applied copy carries over between steps, each expected list
 * holds the difference from the step before, not the whole state. The lists are compared in order,
 * so the sequence of calls is checked too.
 */
#include "vertix/video/gl_render_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gl_call_recorder.h"

namespace vertix::video {
namespace {

using test::CGLCallRecorder;
using test::glCallLog;

class GLRenderState : public ::testing::Test {
protected:
    // Sends `pending` against the applied copy; answers the calls made.
    std::vector<std::string> apply(const SRenderState& pending, bool flipY = false) {
        // Drops the calls of earlier steps, so the answer covers this one apply.
        recorder.reset();
        SGLRenderStateContext context;
        context.flipY = flipY;
        applyRenderState(pending, applied, context);
        return recorder.calls();
    }

    CGLCallRecorder recorder;
    // What GL is taken to hold. Applying brings it up to date, and each test starts from the
    // defaults.
    SRenderState applied;
};

TEST_F(GLRenderState, SameStateTwiceReachesGLOnce) {
    SRenderState s;
    s.setBlend(true);
    s.setCull(true);
    s.setDepthFunc(1);
    s.lineWidth = 2.0f;
    EXPECT_FALSE(apply(s).empty());
    EXPECT_TRUE(apply(s).empty());
    EXPECT_EQ(applied, s);
}

// GL refuses widths at or below zero and keeps the old one; movies and
// scales can ask for any width.
TEST(GLLineWidth, ClampedToWhatGLDraws) {
    struct Case {
        float width, maximum, sent;
    };
    // NaN gives 1 like the widths that are too small, and a maximum of 0 sets no upper limit: 40
    // stays 40.
    const Case cases[] = {{0.0f, 8.0f, 1.0f},     {-3.0f, 8.0f, 1.0f}, {0.5f, 8.0f, 1.0f},
                          {NAN, 8.0f, 1.0f},      {1.5f, 8.0f, 1.5f},  {40.0f, 8.0f, 8.0f},
                          {INFINITY, 8.0f, 8.0f}, {40.0f, 0.0f, 40.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(clampLineWidth(c.width, c.maximum), c.sent) << c.width << " " << c.maximum;
    }
}

TEST_F(GLRenderState, BlendingSwitchedOnSendsEverything) {
    SRenderState s;
    s.setBlend(true);
    // Factors equal to the applied ones are sent all the same.
    const std::vector<std::string> expected = {"glEnable", "glBlendEquationSeparate",
                                               "glBlendFuncSeparate", "glBlendColor"};
    EXPECT_EQ(apply(s), expected);
    // While on, only what changes.
    s.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(apply(s), std::vector<std::string>{"glBlendFuncSeparate"});
    s.setBlend(false);
    EXPECT_EQ(apply(s), std::vector<std::string>{"glDisable"});
}

TEST_F(GLRenderState, DepthOffSendsOnlyTheDisable) {
    SRenderState s;
    s.setDepthTest(false);
    s.setDepthWrite(false);
    // The depth write changed as well, but it is held back while the test is off and goes out with
    // the next enable.
    EXPECT_EQ(apply(s), std::vector<std::string>{"glDisable"});
    s.setDepthTest(true);
    const std::vector<std::string> on = {"glEnable", "glDepthFunc", "glDepthMask"};
    EXPECT_EQ(apply(s), on);
}

TEST_F(GLRenderState, OffsetSwitchesOneAndTwoNeverEnableTheFill) {
    for (uint32_t bit : {1u, 2u}) {
        // Without this the second pass would start from the factor 2 that the first one left
        // applied.
        applied = SRenderState();
        SRenderState s;
        s.setWord2Bit(bit, true);
        s.polygonOffsetFactor = 2.0f;
        EXPECT_EQ(apply(s), std::vector<std::string>{"glPolygonOffset"}) << bit;
        EXPECT_TRUE(apply(s).empty()) << bit;
    }
}

TEST_F(GLRenderState, FlippedTargetReversesTheWinding) {
    SRenderState s;
    s.setFrontFace(1);
    apply(s, false);
    EXPECT_EQ(glCallLog().frontFace, static_cast<GLenum>(GL_CW));
    // Both steps end at GL_CW: 1 asks for it directly, 0 gets it through the flip, as mirroring in
    // y reverses the winding.
    s.setFrontFace(0);
    apply(s, true);
    EXPECT_EQ(glCallLog().frontFace, static_cast<GLenum>(GL_CW));
}

TEST_F(GLRenderState, BlendColourBytesBecomeFloats) {
    SRenderState s;
    s.setBlend(true);
    // Alpha is the top byte: 0xFF becomes 255 / 255 = 1.0, and the three zero bytes become 0.0.
    s.blendColor = 0xFF000000u;
    apply(s);
    EXPECT_EQ(glCallLog().blendColor[0], 0.0f);
    EXPECT_EQ(glCallLog().blendColor[1], 0.0f);
    EXPECT_EQ(glCallLog().blendColor[2], 0.0f);
    EXPECT_FLOAT_EQ(glCallLog().blendColor[3], 1.0f);
}

TEST_F(GLRenderState, StencilAndCoverageFollowTheirSwitches) {
    SRenderState s;
    s.setStencilTest(true);
    const std::vector<std::string> on = {"glEnable", "glStencilFunc", "glStencilOp"};
    EXPECT_EQ(apply(s), on);
    s.setStencilRef(3);
    EXPECT_EQ(apply(s), std::vector<std::string>{"glStencilFunc"});
    s.setSampleCoverage(true, false);
    const std::vector<std::string> coverage = {"glEnable", "glSampleCoverage"};
    EXPECT_EQ(apply(s), coverage);
}

TEST(GLFramebufferState, SendsOnlyTheFieldsThatDiffer) {
    CGLCallRecorder recorder;
    SFramebufferState applied;
    SFramebufferState pending;
    // Two default states are equal, so nothing may be sent.
    applyFramebufferState(pending, applied);
    EXPECT_TRUE(recorder.calls().empty());
    pending.clearColor = 0xFF0000FFu;
    pending.setColorMask(0x7);
    pending.setDither(false);
    recorder.reset();
    applyFramebufferState(pending, applied);
    // The colour mask comes first although the clear colour was set before it: the order is that
    // of the apply, not of the setters.
    const std::vector<std::string> expected = {"glColorMask", "glClearColor", "glDisable"};
    EXPECT_EQ(recorder.calls(), expected);
}

}  // namespace
}  // namespace vertix::video
