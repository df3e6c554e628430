// Sends the render state and the framebuffer state to GL, comparing the
// pending record with the applied one field by field so that an unchanged
// state costs no GL call. Shared by the ES 2.0 and ES 3.0 drivers; the driver
// wraps these with its own records and dirty flags.
#pragma once

#include <cstdint>

#include "vertix/video/render_state.h"

namespace vertix::video {

// What the render-state application needs of the driver besides the records.
struct SGLRenderStateContext {
    // The projection is flipped (offscreen targets): the winding is reversed.
    bool flipY = false;
    // EDF_ALPHA_TEST, and whether a shader is current with its flags
    // (bit 8 alpha test on, bits 0-2 its function).
    bool hasAlphaTestFeature = false;
    bool shaderCurrent = false;
    uint32_t shaderFlags = 0;
    // The driver's shadow of GL_ALPHA_TEST and the last alpha function.
    uint8_t* alphaTestEnabled = nullptr;
    uint8_t* alphaFunction = nullptr;
    // OpenGL ES 1.1: blending through the OES entry points as the features
    // allow (EDF_BLEND_EQUATION, EDF_BLEND_SEPARATE), no blend colour, the
    // fixed alpha test's function sent with it, the point size, and the
    // stencil operations without wrapping.
    bool fixedFunction = false;
    bool blendEquation = false;
    bool blendSeparate = false;
    // The widest line GL draws (its aliased line range); 0 when unknown.
    float maxLineWidth = 0.0f;
};

// What glLineWidth is given for a record's width: GL refuses widths at or
// below zero (and NaN) with an error and leaves the old width in force, so
// those become 1; widths past the driver's range become its widest.
float clampLineWidth(float width, float maximum);

// Colour mask, clear colour, clear depth, dither and clear stencil, each
// only when it differs. The caller copies pending to applied afterwards.
void applyFramebufferState(const SFramebufferState& pending, const SFramebufferState& applied);

// Sends what differs and makes `applied` a copy of `pending`.
void applyRenderState(const SRenderState& pending, SRenderState& applied,
                      const SGLRenderStateContext& context);

// GL values of the record's fields.
uint32_t getGLBlendFactor(uint32_t factor);
uint32_t getGLBlendEquation(uint32_t equation);
uint32_t getGLCompareFunc(uint32_t func);
uint32_t getGLStencilOp(uint32_t op);
uint32_t getGLCullFace(uint32_t face);

}  // namespace vertix::video
