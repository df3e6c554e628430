/*
 * Brings GL from the applied state a to the pending state p by sending only the calls whose values
 * differ. applyRenderState() walks through the state groups, hands the larger ones to helpers and
 * finally copies p into a; applyFramebufferState() compares in the same way but leaves a to its
 * caller. Enumerated fields become GL constants through the lookup tables, and the context tells
 * which calls the fixed-function or shader driver can take. The scheme holds only while a matches
 * what GL really has, because a wrong entry there suppresses a call that is needed.
 */
#include "vertix/video/gl_render_state.h"

#include "vertix/logger.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_functions.h"

namespace vertix::video {

namespace {

// This is 1/255, so a byte of 255 maps to about 1.0 and 128 to about 0.502.
constexpr float kByteToFloat = 0.003921569f;

// Padded to eight entries with GL_FUNC_ADD, so that any three-bit index finds a valid constant.
const GLenum kBlendEquations[8] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX,           GL_FUNC_ADD,
                                   GL_FUNC_ADD, GL_FUNC_ADD};
// Sixteen entries cover any four-bit index; the last one repeats GL_ONE as padding.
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

// Shift 0 reads red, 8 green, 16 blue and 24 alpha. For example, 0xFF000080 gives red of about
// 0.502, no green or blue, and full alpha.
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

void sendBlendEquation(const SRenderState& s, const SGLRenderStateContext& context) {
    if (context.fixedFunction) {
        if (!context.blendEquation) {
            // Only plain adding of both parts can do without the extension.
            if (s.getBlendEquation() != 0 || s.getBlendEquationAlpha() != s.getBlendEquation()) {
                logWithHint("Blend equation not supported", "ignoring", ELL_ERROR);
            }
        } else if (context.blendSeparate) {
            glFixed().glBlendEquationSeparateOES(kBlendEquations[s.getBlendEquation()],
                                                 kBlendEquations[s.getBlendEquationAlpha()]);
        } else {
            // Without the separate extension the colour equation governs alpha too, and the alpha
            // equation of the state is dropped.
            glFixed().glBlendEquationOES(kBlendEquations[s.getBlendEquation()]);
        }
        return;
    }
    gl().glBlendEquationSeparate(kBlendEquations[s.getBlendEquation()],
                                 kBlendEquations[s.getBlendEquationAlpha()]);
}

// Sends all the factors in one call. Fixed-function GL without separate blending gets the colour
// pair only, which it then uses for alpha as well.
void sendBlendFunc(const SRenderState& s, const SGLRenderStateContext& context) {
    if (context.fixedFunction) {
        if (context.blendSeparate) {
            glFixed().glBlendFuncSeparateOES(
                kBlendFactors[s.getBlendSrc()], kBlendFactors[s.getBlendDst()],
                kBlendFactors[s.getBlendSrcAlpha()], kBlendFactors[s.getBlendDstAlpha()]);
        } else {
            glFixed().glBlendFunc(kBlendFactors[s.getBlendSrc()], kBlendFactors[s.getBlendDst()]);
        }
        return;
    }
    gl().glBlendFuncSeparate(kBlendFactors[s.getBlendSrc()], kBlendFactors[s.getBlendDst()],
                             kBlendFactors[s.getBlendSrcAlpha()],
                             kBlendFactors[s.getBlendDstAlpha()]);
}

void sendBlendColor(const SRenderState& s, const SGLRenderStateContext& context) {
    if (context.fixedFunction) {
        return;  // ES 1.1 has no blend colour
    }
    gl().glBlendColor(channel(s.blendColor, 0), channel(s.blendColor, 8), channel(s.blendColor, 16),
                      channel(s.blendColor, 24));
}

void sendStencilFunc(const SRenderState& s) {
    gl().glStencilFunc(kCompareFuncs[s.getStencilFunc()], static_cast<GLint>(s.getStencilRef()),
                       s.getStencilMask());
}

// Falls back to the clamping operations on ES 1.1: a stencil value at its maximum then stays there
// instead of wrapping to 0, and 0 stays 0 when decremented.
GLenum stencilOp(uint32_t op, const SGLRenderStateContext& context) {
    const GLenum value = kStencilOps[op];
    if (context.fixedFunction) {
        // ES 1.1 has no wrapping increment or decrement.
        if (value == GL_INCR_WRAP) {
            return GL_INCR;
        }
        if (value == GL_DECR_WRAP) {
            return GL_DECR;
        }
    }
    return value;
}

void sendStencilOp(const SRenderState& s, const SGLRenderStateContext& context) {
    gl().glStencilOp(stencilOp(s.getStencilFail(), context),
                     stencilOp(s.getStencilDepthFail(), context),
                     stencilOp(s.getStencilPass(), context));
}

// Called only when blending was on before and stays on, so each group can be compared with what GL
// already has.
void applyBlendChanges(const SRenderState& p, const SRenderState& a,
                       const SGLRenderStateContext& context) {
    if (p.getBlendEquation() != a.getBlendEquation() ||
        p.getBlendEquationAlpha() != a.getBlendEquationAlpha()) {
        sendBlendEquation(p, context);
    }
    if (context.fixedFunction && !context.blendSeparate) {
        // Only the colour factors reach GL: they are sent when they differ
        // from the applied colour factors or from the applied alpha ones.
        if (p.getBlendSrc() != a.getBlendSrc() || p.getBlendDst() != a.getBlendDst() ||
            p.getBlendSrc() != a.getBlendSrcAlpha() || p.getBlendDst() != a.getBlendDstAlpha()) {
            sendBlendFunc(p, context);
        }
    } else if ((p.word0 & 0xFFFFu) != (a.word0 & 0xFFFFu)) {
        sendBlendFunc(p, context);
    }
    if (p.blendColor != a.blendColor) {
        sendBlendColor(p, context);
    }
}

void applyDepthState(const SRenderState& p, const SRenderState& a) {
    // While the test was off, changes to function and write flag were copied into the applied
    // state without reaching GL. Switching it on must therefore send both, even if they look
    // equal.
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
    // Factor and units are sent again when no offset was active before, since the applied copy may
    // hold values that GL was not given. Otherwise a change in either one sends the pair.
    if (!a.getPolygonOffsetAny() || p.polygonOffsetFactor != a.polygonOffsetFactor ||
        p.polygonOffsetUnits != a.polygonOffsetUnits) {
        gl().glPolygonOffset(p.polygonOffsetFactor, p.polygonOffsetUnits);
    }
}

void applyStencilChanges(const SRenderState& p, const SRenderState& a,
                         const SGLRenderStateContext& context) {
    // Reference, mask and function share one GL call, so a change in any of them sends all three.
    // The same goes for the three operations below.
    if (p.getStencilRef() != a.getStencilRef() || p.getStencilMask() != a.getStencilMask() ||
        p.getStencilFunc() != a.getStencilFunc()) {
        sendStencilFunc(p);
    }
    if (p.getStencilFail() != a.getStencilFail() ||
        p.getStencilDepthFail() != a.getStencilDepthFail() ||
        p.getStencilPass() != a.getStencilPass()) {
        sendStencilOp(p, context);
    }
}

void applyMiscState(const SRenderState& p, const SRenderState& a,
                    const SGLRenderStateContext& context) {
    // Alpha testing follows the current shader's flags, not the render state. What GL has is
    // tracked through the two context pointers, so the block is skipped if either is null or no
    // shader is current.
    if (context.hasAlphaTestFeature && context.shaderCurrent && context.alphaTestEnabled &&
        context.alphaFunction) {
        // Bit 0x100 switches the test on and the low three bits index kCompareFuncs. Flags of
        // 0x106, for example, mean on with function 6, GL_GEQUAL.
        const bool on = (context.shaderFlags & 0x100u) != 0;
        if (on) {
            const auto function = static_cast<uint8_t>(context.shaderFlags & 7u);
            const bool switchedOn = *context.alphaTestEnabled == 0;
            if (switchedOn) {
                gl().glEnable(kGLAlphaTest);
                *context.alphaTestEnabled = 1;
            }
            // Switching on sends function and reference whatever the comparison says, because the
            // reference may have changed while the test was off. The shader driver has no
            // glAlphaFunc, so there the function is only recorded.
            if (context.fixedFunction && (switchedOn || *context.alphaFunction != function ||
                                          p.alphaReference != a.alphaReference)) {
                glFixed().glAlphaFunc(kCompareFuncs[function], p.alphaReference);
            }
            *context.alphaFunction = function;
        } else if (*context.alphaTestEnabled != 0) {
            gl().glDisable(kGLAlphaTest);
            *context.alphaTestEnabled = 0;
        }
    }
    if (p.getFrontFace() != a.getFrontFace()) {
        // Flipping the image vertically reverses the winding on screen, so flipY swaps the two
        // entries: front face 0 becomes index 1, GL_CW.
        gl().glFrontFace(kFrontFaces[p.getFrontFace() ^ (context.flipY ? 1u : 0u)]);
    }
    // The requested widths are compared, not the clamped ones. A width of 12 on a limit of 8 is
    // sent once as 8, and asking for 12 again sends nothing.
    if (p.lineWidth != a.lineWidth) {
        gl().glLineWidth(clampLineWidth(p.lineWidth, context.maxLineWidth));
    }
    // Only the fixed-function API has glPointSize; shaders write the point size themselves.
    if (context.fixedFunction && p.pointSize != a.pointSize) {
        glFixed().glPointSize(p.pointSize);
    }
    if (p.getAlphaToCoverage() != a.getAlphaToCoverage()) {
        setEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, p.getAlphaToCoverage());
    }
}

}  // namespace

// This lookup and the ones below mask the index to the table size, so an oversized value wraps
// around instead of reading past the end: factor 17 gives entry 1, GL_ONE.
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

// Both states are const here, so the caller has to record p as applied afterwards, or the same
// differences are sent again next time.
void applyFramebufferState(const SFramebufferState& p, const SFramebufferState& a) {
    if (p.getColorMask() != a.getColorMask()) {
        // Bits 0 to 3 enable writing of red, green, blue and alpha. A mask of 7 writes colour and
        // leaves alpha untouched.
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

// A feature that is off in p gets at most a glDisable, and its parameters are not sent. Since a
// still takes them over at the end, a feature going from off to on has to send its full parameters
// rather than compare them.
void applyRenderState(const SRenderState& p, SRenderState& a,
                      const SGLRenderStateContext& context) {
    // Blending.
    if (p.getBlend()) {
        if (a.getBlend()) {
            applyBlendChanges(p, a, context);
        } else {
            gl().glEnable(GL_BLEND);
            sendBlendEquation(p, context);
            sendBlendFunc(p, context);
            sendBlendColor(p, context);
        }
    } else if (a.getBlend()) {
        gl().glDisable(GL_BLEND);
    }

    // Culling.
    if (p.getCull()) {
        // The face is sent along with the enable because it may have changed while culling was
        // off.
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
            applyStencilChanges(p, a, context);
        } else {
            gl().glEnable(GL_STENCIL_TEST);
            sendStencilFunc(p);
            sendStencilOp(p, context);
        }
    } else if (a.getStencilTest()) {
        gl().glDisable(GL_STENCIL_TEST);
    }

    applyMiscState(p, a, context);
    // The copy must come last: every step above compares against the old values in a, and an
    // earlier copy would hide the differences.
    a = p;
}

float clampLineWidth(float width, float maximum) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 1.
    if (!(width >= 1.0f)) {
        return 1.0f;
    }
    // A maximum below 1 counts as no limit: width 12 gives 8 with a maximum of 8, but stays 12
    // with a maximum of 0.
    return maximum >= 1.0f && width > maximum ? maximum : width;
}

}  // namespace vertix::video
