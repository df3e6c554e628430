#include "vertix/video/gl_render_state.h"

#include "vertix/video/gl_functions.h"

namespace vertix::video {

namespace {

constexpr float kByteToFloat = 0.003921569f;

const GLenum kBlendEquations[8] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX,           GL_FUNC_ADD,
                                   GL_FUNC_ADD, GL_FUNC_ADD};
const GLenum kBlendFactors[16] = {GL_ZERO,
                                  GL_ONE,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_CONSTANT_COLOR,
                                  GL_ONE_MINUS_CONSTANT_COLOR,
                                  GL_CONSTANT_ALPHA,
                                  GL_ONE_MINUS_CONSTANT_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_ONE};
const GLenum kCompareFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kCullFaces[4] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK, GL_BACK};
const GLenum kStencilOps[8] = {GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                               GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
const GLenum kFrontFaces[2] = {GL_CCW, GL_CW};

// GL_ALPHA_TEST exists only in ES 1.1 and through GL_QCOM_alpha_test.
constexpr GLenum kGLAlphaTest = 0x0BC0;

float channel(uint32_t packed, uint32_t shift) {
    return static_cast<float>((packed >> shift) & 0xFFu) * kByteToFloat;
}

void setEnabled(GLenum cap, bool on) {
    if (on) {
        gl().glEnable(cap);
    } else {
        gl().glDisable(cap);
    }
}

void sendBlendEquation(const SRenderState& s) {
    gl().glBlendEquationSeparate(kBlendEquations[s.getBlendEquation()],
                                 kBlendEquations[s.getBlendEquationAlpha()]);
}

void sendBlendFunc(const SRenderState& s) {
    gl().glBlendFuncSeparate(kBlendFactors[s.getBlendSrc()], kBlendFactors[s.getBlendDst()],
                             kBlendFactors[s.getBlendSrcAlpha()],
                             kBlendFactors[s.getBlendDstAlpha()]);
}

void sendBlendColor(const SRenderState& s) {
    gl().glBlendColor(channel(s.blendColor, 0), channel(s.blendColor, 8), channel(s.blendColor, 16),
                      channel(s.blendColor, 24));
}

void sendStencilFunc(const SRenderState& s) {
    gl().glStencilFunc(kCompareFuncs[s.getStencilFunc()], static_cast<GLint>(s.getStencilRef()),
                       s.getStencilMask());
}

void sendStencilOp(const SRenderState& s) {
    gl().glStencilOp(kStencilOps[s.getStencilFail()], kStencilOps[s.getStencilDepthFail()],
                     kStencilOps[s.getStencilPass()]);
}

void applyBlendChanges(const SRenderState& p, const SRenderState& a) {
    if (p.getBlendEquation() != a.getBlendEquation() ||
        p.getBlendEquationAlpha() != a.getBlendEquationAlpha()) {
        sendBlendEquation(p);
    }
    if ((p.word0 & 0xFFFFu) != (a.word0 & 0xFFFFu)) {
        sendBlendFunc(p);
    }
    if (p.blendColor != a.blendColor) {
        sendBlendColor(p);
    }
}

void applyDepthState(const SRenderState& p, const SRenderState& a) {
    if (!a.getDepthTest()) {
        gl().glEnable(GL_DEPTH_TEST);
        gl().glDepthFunc(kCompareFuncs[p.getDepthFunc()]);
        gl().glDepthMask(p.getDepthWrite() ? GL_TRUE : GL_FALSE);
        return;
    }
    if (p.getDepthFunc() != a.getDepthFunc()) {
        gl().glDepthFunc(kCompareFuncs[p.getDepthFunc()]);
    }
    if (p.getDepthWrite() != a.getDepthWrite()) {
        gl().glDepthMask(p.getDepthWrite() ? GL_TRUE : GL_FALSE);
    }
}

void applyPolygonOffset(const SRenderState& p, const SRenderState& a) {
    if (p.getPolygonOffsetFill() != a.getPolygonOffsetFill()) {
        setEnabled(GL_POLYGON_OFFSET_FILL, p.getPolygonOffsetFill());
    }
    if (!a.getPolygonOffsetAny() || p.polygonOffsetFactor != a.polygonOffsetFactor ||
        p.polygonOffsetUnits != a.polygonOffsetUnits) {
        gl().glPolygonOffset(p.polygonOffsetFactor, p.polygonOffsetUnits);
    }
}

void applyStencilChanges(const SRenderState& p, const SRenderState& a) {
    if (p.getStencilRef() != a.getStencilRef() || p.getStencilMask() != a.getStencilMask() ||
        p.getStencilFunc() != a.getStencilFunc()) {
        sendStencilFunc(p);
    }
    if (p.getStencilFail() != a.getStencilFail() ||
        p.getStencilDepthFail() != a.getStencilDepthFail() ||
        p.getStencilPass() != a.getStencilPass()) {
        sendStencilOp(p);
    }
}

void applyMiscState(const SRenderState& p, const SRenderState& a,
                    const SGLRenderStateContext& context) {
    if (context.hasAlphaTestFeature && context.shaderCurrent && context.alphaTestEnabled &&
        context.alphaFunction) {
        const bool on = (context.shaderFlags & 0x100u) != 0;
        if (on) {
            if (*context.alphaTestEnabled == 0) {
                gl().glEnable(kGLAlphaTest);
                *context.alphaTestEnabled = 1;
            }
            *context.alphaFunction = static_cast<uint8_t>(context.shaderFlags & 7u);
        } else if (*context.alphaTestEnabled != 0) {
            gl().glDisable(kGLAlphaTest);
            *context.alphaTestEnabled = 0;
        }
    }
    if (p.getFrontFace() != a.getFrontFace()) {
        gl().glFrontFace(kFrontFaces[p.getFrontFace() ^ (context.flipY ? 1u : 0u)]);
    }
    if (p.lineWidth != a.lineWidth) {
        gl().glLineWidth(p.lineWidth);
    }
    if (p.getAlphaToCoverage() != a.getAlphaToCoverage()) {
        setEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, p.getAlphaToCoverage());
    }
}

}  // namespace

uint32_t getGLBlendFactor(uint32_t factor) {
    return kBlendFactors[factor & 15u];
}
uint32_t getGLBlendEquation(uint32_t equation) {
    return kBlendEquations[equation & 7u];
}
uint32_t getGLCompareFunc(uint32_t func) {
    return kCompareFuncs[func & 7u];
}
uint32_t getGLStencilOp(uint32_t op) {
    return kStencilOps[op & 7u];
}
uint32_t getGLCullFace(uint32_t face) {
    return kCullFaces[face & 3u];
}

void applyFramebufferState(const SFramebufferState& p, const SFramebufferState& a) {
    if (p.getColorMask() != a.getColorMask()) {
        const uint32_t m = p.getColorMask();
        gl().glColorMask((m & 1u) ? GL_TRUE : GL_FALSE, (m & 2u) ? GL_TRUE : GL_FALSE,
                         (m & 4u) ? GL_TRUE : GL_FALSE, (m & 8u) ? GL_TRUE : GL_FALSE);
    }
    if (p.clearColor != a.clearColor) {
        gl().glClearColor(channel(p.clearColor, 0), channel(p.clearColor, 8),
                          channel(p.clearColor, 16), channel(p.clearColor, 24));
    }
    if (p.clearDepth != a.clearDepth) {
        gl().glClearDepthf(p.clearDepth);
    }
    if (p.getDither() != a.getDither()) {
        setEnabled(GL_DITHER, p.getDither());
    }
    if (p.getClearStencil() != a.getClearStencil()) {
        gl().glClearStencil(static_cast<GLint>(p.getClearStencil()));
    }
}

void applyRenderState(const SRenderState& p, SRenderState& a,
                      const SGLRenderStateContext& context) {
    // Blending.
    if (p.getBlend()) {
        if (a.getBlend()) {
            applyBlendChanges(p, a);
        } else {
            gl().glEnable(GL_BLEND);
            sendBlendEquation(p);
            sendBlendFunc(p);
            sendBlendColor(p);
        }
    } else if (a.getBlend()) {
        gl().glDisable(GL_BLEND);
    }

    // Culling.
    if (p.getCull()) {
        if (!a.getCull()) {
            gl().glEnable(GL_CULL_FACE);
            gl().glCullFace(kCullFaces[p.getCullFace()]);
        } else if (p.getCullFace() != a.getCullFace()) {
            gl().glCullFace(kCullFaces[p.getCullFace()]);
        }
    } else if (a.getCull()) {
        gl().glDisable(GL_CULL_FACE);
    }

    // Depth.
    if (p.getDepthTest()) {
        applyDepthState(p, a);
    } else if (a.getDepthTest()) {
        gl().glDisable(GL_DEPTH_TEST);
    }

    // Polygon offset.
    if (p.getPolygonOffsetAny()) {
        applyPolygonOffset(p, a);
    } else if (a.getPolygonOffsetFill()) {
        gl().glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Sample coverage.
    if (p.getSampleCoverageOn()) {
        if (!a.getSampleCoverageOn()) {
            gl().glEnable(GL_SAMPLE_COVERAGE);
            gl().glSampleCoverage(p.sampleCoverage,
                                  p.getSampleCoverageInvert() ? GL_TRUE : GL_FALSE);
        } else if (p.sampleCoverage != a.sampleCoverage ||
                   p.getSampleCoverageInvert() != a.getSampleCoverageInvert()) {
            gl().glSampleCoverage(p.sampleCoverage,
                                  p.getSampleCoverageInvert() ? GL_TRUE : GL_FALSE);
        }
    } else if (a.getSampleCoverageOn()) {
        gl().glDisable(GL_SAMPLE_COVERAGE);
    }

    // Stencil.
    if (p.getStencilTest()) {
        if (a.getStencilTest()) {
            applyStencilChanges(p, a);
        } else {
            gl().glEnable(GL_STENCIL_TEST);
            sendStencilFunc(p);
            sendStencilOp(p);
        }
    } else if (a.getStencilTest()) {
        gl().glDisable(GL_STENCIL_TEST);
    }

    applyMiscState(p, a, context);
    a = p;
}

}  // namespace vertix::video
