/*
 * Starts up the ES 1.1 driver and keeps GL in step with its shadow records. The entry table is
 * loaded first, through setupShaderHandler; driverInit then sets the starting state that the draw
 * path counts on, such as model-view being the current matrix mode. Transform changes only set
 * dirty bits here, and commitMatrices turns them into GL loads at the next draw. The two restore
 * methods work the other way round: they send the recorded state to GL in full, without comparing,
 * for when GL can no longer be assumed to match it.
 */
#include "vertix/video/gl_fixed_driver.h"

#include <cstdio>
#include <cstring>

#include "platform/gl_context.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_render_state.h"

namespace vertix::video {

// Looks up each entry by its own name. The result covers only the entries tested at the end:
// others, such as the separate blend calls, may be null without failing the load, and their
// callers test a feature first.
bool SGLFixedFunctions::load() {
#define VERTIX_GL_FIXED_LOAD(name, type) \
    name = reinterpret_cast<type>(platform::GetGLProcAddress(#name));
    VERTIX_GL_FIXED_FUNCTIONS(VERTIX_GL_FIXED_LOAD)
#undef VERTIX_GL_FIXED_LOAD
    return glAlphaFunc && glEnableClientState && glDisableClientState && glLightModelfv &&
           glLightfv && glMatrixMode && glLoadMatrixf && glTexEnvi && glVertexPointer &&
           glShadeModel && glFogf && glClipPlanef;
}

// One table shared by all callers. Its entries are null until setupShaderHandler has loaded them.
SGLFixedFunctions& glFixed() {
    static SGLFixedFunctions table;
    return table;
}

// Starts each unit's record at the default environment, so a restore before any shader was
// committed still sends defined values.
SFixedShadowState::SFixedShadowState() {
    for (STexEnvRecord& record : texEnv) {
        setDefaultTexEnv(record);
    }
}

namespace {

// The tables below are indexed by values stored in the shadow records, so the order of their
// entries must match those values.
constexpr GLenum kFixedEnvModes[6] = {GL_MODULATE, GL_REPLACE, GL_DECAL,
                                      GL_BLEND,    GL_ADD,     GL_COMBINE};
// The last entry repeats GL_MODULATE so that all eight values of a 3-bit field find a mode and no
// range check is needed.
constexpr GLenum kFixedCombineModes[8] = {GL_MODULATE,    GL_REPLACE,  GL_ADD,      GL_ADD_SIGNED,
                                          GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB, GL_MODULATE};
constexpr GLenum kFixedSources[4] = {GL_TEXTURE, GL_CONSTANT, GL_PREVIOUS, GL_PRIMARY_COLOR};
constexpr GLenum kFixedOperands[4] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA};
// The first index picks colour (0) or alpha (1), the second the combiner argument.
constexpr GLenum kFixedSourceNames[2][3] = {{GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                            {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA}};
constexpr GLenum kFixedOperandNames[2][3] = {
    {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
    {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
constexpr GLenum kFixedFogModes[4] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum kFixedHints[3] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE};
constexpr const char kPowerVRMBX[] = "PowerVR MBX";

void setFixedEnabled(GLenum capability, bool on) {
    if (on) {
        gl().glEnable(capability);
    } else {
        gl().glDisable(capability);
    }
}

// Cuts one field out of a packed word. For word 0x2B (binary 101011), shift 3 and width 3 give 5,
// which kFixedCombineModes maps to GL_SUBTRACT.
uint32_t combinerField(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> shift) & ((1u << width) - 1u);
}

// ES 1.1 has no wrapping increment and decrement.
uint32_t getFixedStencilOp(uint32_t op) {
    const uint32_t value = getGLStencilOp(op);
    if (value == GL_INCR_WRAP) {
        // This one clamps: with 8 stencil bits, 255 stays 255 where the wrapping form would go to
        // 0.
        return GL_INCR;
    }
    if (value == GL_DECR_WRAP) {
        return GL_DECR;
    }
    return value;
}

}  // namespace

template <uint32_t T>
CFixedGLDriver<T>::CFixedGLDriver(IDevice* device)
    : CCommonGLDriver<T>(device, new CFixedGLShaderManager()) {}

template <uint32_t T>
CFixedGLDriver<T>::~CFixedGLDriver() = default;

// The cast holds because the constructor gives the base class a CFixedGLShaderManager.
template <uint32_t T>
CFixedGLShaderManager* CFixedGLDriver<T>::getFixedShaderManager() const {
    return static_cast<CFixedGLShaderManager*>(this->getShaderManager());
}

template <uint32_t T>
uint32_t CFixedGLDriver<T>::setupShaderHandler(uint32_t contextVersion) {
    // No shading language: the context version stands in, so that a usable
    // context answers non-zero.
    return glFixed().load() ? contextVersion : 0u;
}

// Skips the GL call when the unit is already active. That works only while unit changes also
// update activeTextureUnit, as this does.
template <uint32_t T>
void CFixedGLDriver<T>::selectTextureUnit(uint32_t unit) {
    if (this->activeTextureUnit != unit) {
        gl().glActiveTexture(GL_TEXTURE0 + unit);
        this->activeTextureUnit = unit;
    }
}

template <uint32_t T>
bool CFixedGLDriver<T>::driverInit(const core::dimension2d<int32_t>&) {
    // Early PowerVR MBX drivers (version "(n)" with n <= 48) corrupt partial
    // updates of compressed levels: uploads then re-specify them whole.
    if (this->rendererName.compare(0, std::strlen(kPowerVRMBX), kPowerVRMBX) == 0) {
        const char* version = reinterpret_cast<const char*>(gl().glGetString(GL_VERSION));
        const char* open = version != nullptr ? std::strchr(version, '(') : nullptr;
        int build = 0;
        // A version string ending in "(47)" turns the workaround on and "(54)" does not. Without a
        // bracket or a number after it, the flag is left as it was.
        if (open != nullptr && std::sscanf(open + 1, "%d", &build) == 1 && build <= 48) {
            this->mbxQuirk = true;
        }
    }
    bool ambientSet = false;
    for (float c : shadow.lightModelAmbient) {
        ambientSet = ambientSet || c < -1e-6f || c > 1e-6f;
    }
    // The shared ambient light is brought to zero in all components, in the record and in GL
    // together. If the record is already within 1e-6 of zero, no call is made.
    if (ambientSet) {
        for (float& c : shadow.lightModelAmbient) {
            c = 0.0f;
        }
        glFixed().glLightModelfv(GL_LIGHT_MODEL_AMBIENT, shadow.lightModelAmbient);
    }
    glFixed().glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Everything is marked dirty so that the first commitMatrices loads both matrices, whatever GL
    // held before.
    matrixDirty = kProjectionDirty | kViewDirty | kWorldDirty;
    this->renderMode = 2;
    glFixed().glEnableClientState(GL_VERTEX_ARRAY);
    glFixed().glMatrixMode(GL_MODELVIEW);
    // Starts at 0, so a query that writes nothing leaves the driver with no clip planes. The count
    // is capped at 6: a context with 8 gives 6, one with 1 gives 1.
    GLint planes = 0;
    gl().glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    clipPlaneCount = static_cast<uint32_t>(planes) >= 6u ? 6u : static_cast<uint32_t>(planes);
    // GL divides the point size by the square root of a + b*d + c*d*d, with d the eye distance.
    // With these factors a size of 10 at distance 2 is drawn at about 1.58.
    const GLfloat attenuation[3] = {0.0f, 0.0f, 10.01f};
    glFixed().glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    glFixed().glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 60.0f);
    // No unit is assumed to hold an identity texture matrix until one has been loaded.
    identityTextureMatrixMask = 0;
    return true;
}

template <uint32_t T>
void CFixedGLDriver<T>::applyShadowRenderState() {
    const SRenderState& a = this->appliedRenderState;
    setFixedEnabled(GL_BLEND, a.getBlend());
    // The alpha test and its function come from the driver's own fields, as the shader decides
    // them; only the reference value is part of the render state.
    setFixedEnabled(GL_ALPHA_TEST, this->alphaTestEnabled != 0);
    glFixed().glAlphaFunc(getGLCompareFunc(this->alphaFunction), a.alphaReference);
    const bool separate = this->features.test(EDF_BLEND_SEPARATE);
    if (this->features.test(EDF_BLEND_EQUATION)) {
        // The separate equation needs both features. With only EDF_BLEND_SEPARATE, the equation is
        // left alone and just the factors below are split.
        if (separate) {
            glFixed().glBlendEquationSeparateOES(getGLBlendEquation(a.getBlendEquation()),
                                                 getGLBlendEquation(a.getBlendEquationAlpha()));
        } else {
            glFixed().glBlendEquationOES(getGLBlendEquation(a.getBlendEquation()));
        }
    }
    if (separate) {
        glFixed().glBlendFuncSeparateOES(
            getGLBlendFactor(a.getBlendSrc()), getGLBlendFactor(a.getBlendDst()),
            getGLBlendFactor(a.getBlendSrcAlpha()), getGLBlendFactor(a.getBlendDstAlpha()));
    } else {
        glFixed().glBlendFunc(getGLBlendFactor(a.getBlendSrc()), getGLBlendFactor(a.getBlendDst()));
    }
    this->resendCommonShadowState();
    glFixed().glPointSize(a.pointSize);
    gl().glStencilOp(getFixedStencilOp(a.getStencilFail()),
                     getFixedStencilOp(a.getStencilDepthFail()),
                     getFixedStencilOp(a.getStencilPass()));
    // Binds the recorded buffer for both targets again, since later binds may be skipped on the
    // strength of that record.
    for (uint32_t b = 0; b < 2; ++b) {
        gl().glBindBuffer(CCommonGLDriverBase::getGLBufferTarget(b), this->getBoundBuffer(b));
    }
}

// Sends the common state first, then the fixed-function state that ES 1.1 adds: lighting, fog,
// texture environments and clip planes.
template <uint32_t T>
void CFixedGLDriver<T>::restoreShadowState() {
    applyShadowRenderState();
    SGLFixedFunctions& f = glFixed();
    setFixedEnabled(GL_LIGHTING, shadow.lighting != 0);
    const uint32_t lightLimit = this->limits.lightCount;
    // Goes through all lights, not just the enabled ones, to switch off any that GL still has on.
    // With a limit of 8 and 3 enabled, lights 0 to 2 go on and 3 to 7 off.
    for (uint32_t i = 0; i < lightLimit; ++i) {
        setFixedEnabled(GL_LIGHT0 + i, i < shadow.enabledLightCount);
    }
    f.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, shadow.lightModelAmbient);
    f.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, shadow.lightModelTwoSide != 0 ? 1.0f : 0.0f);
    setFixedEnabled(GL_NORMALIZE, shadow.normalize != 0);
    setFixedEnabled(GL_COLOR_MATERIAL, shadow.colorMaterial != 0);
    f.glShadeModel(shadow.shadeModelSmooth != 0 ? GL_SMOOTH : GL_FLAT);
    setFixedEnabled(GL_FOG, shadow.fog != 0);
    // A fog mode of none has no GL counterpart, so GL keeps its old mode, which has no effect
    // while fog is disabled.
    if (shadow.fogMode != EFGM_NONE && shadow.fogMode < 4) {
        f.glFogf(GL_FOG_MODE, static_cast<GLfloat>(kFixedFogModes[shadow.fogMode]));
    }
    glFixed().glHint(GL_FOG_HINT, kFixedHints[shadow.fogHint < 3 ? shadow.fogHint : 2]);
    f.glFogf(GL_FOG_START, shadow.fogStart);
    f.glFogf(GL_FOG_END, shadow.fogEnd);
    f.glFogf(GL_FOG_DENSITY, shadow.fogDensity);
    const uint32_t units = this->limits.textureUnits;
    for (uint32_t u = 0; u < units && u < 8; ++u) {
        selectTextureUnit(u);
        setFixedEnabled(GL_TEXTURE_2D, u < shadow.activeUnitCount);
        const STexEnvRecord& r = shadow.texEnv[u];
        // The packed word holds the colour mode in bits 0-2, the alpha mode in 3-5, the colour and
        // alpha operands in 6-11 and 12-17, and the colour and alpha sources in 18-23 and 24-29,
        // two bits per argument.
        const uint32_t c = r.combiner;
        f.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
                    static_cast<GLint>(kFixedEnvModes[r.envMode < 6 ? r.envMode : 0]));
        f.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB,
                    static_cast<GLint>(kFixedCombineModes[combinerField(c, 0, 3)]));
        f.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA,
                    static_cast<GLint>(kFixedCombineModes[combinerField(c, 3, 3)]));
        for (uint32_t n = 0; n < 3; ++n) {
            // For the second argument (n = 1) the shift is 20, so bits 20 and 21 choose the colour
            // source.
            f.glTexEnvi(GL_TEXTURE_ENV, kFixedSourceNames[0][n],
                        static_cast<GLint>(kFixedSources[combinerField(c, 18 + 2 * n, 2)]));
            f.glTexEnvi(GL_TEXTURE_ENV, kFixedSourceNames[1][n],
                        static_cast<GLint>(kFixedSources[combinerField(c, 24 + 2 * n, 2)]));
            f.glTexEnvi(GL_TEXTURE_ENV, kFixedOperandNames[0][n],
                        static_cast<GLint>(kFixedOperands[combinerField(c, 6 + 2 * n, 2)]));
            f.glTexEnvi(GL_TEXTURE_ENV, kFixedOperandNames[1][n],
                        static_cast<GLint>(kFixedOperands[combinerField(c, 12 + 2 * n, 2)]));
        }
        f.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, r.rgbScale);
        f.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, r.alphaScale);
    }
    for (uint32_t k = 0; k < clipPlaneCount; ++k) {
        // A mask of 0b101 enables planes 0 and 2 and disables the others up to clipPlaneCount.
        setFixedEnabled(GL_CLIP_PLANE0 + k, (shadow.clipPlaneEnabled & (1u << k)) != 0);
    }
}

// Loads nothing: it marks which matrix is out of date, so several changes between two draws cost a
// single load. The box is taken over only with a world transform, as it describes the object being
// placed.
template <uint32_t T>
bool CFixedGLDriver<T>::setTransformImpl(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>&,
                                         const core::aabbox3d<float>& box, uint32_t) {
    switch (state) {
        case ETS_PROJECTION:
            matrixDirty |= kProjectionDirty;
            break;
        case ETS_VIEW:
            matrixDirty |= kViewDirty;
            break;
        case ETS_WORLD:
            matrixDirty |= kWorldDirty;
            this->currentBoundingBox = box;
            break;
        default:
            break;
    }
    return false;
}

// Logs an error and answers false; neither GL nor the arguments are touched.
template <uint32_t T>
bool CFixedGLDriver<T>::writeFramebufferImpl(const core::rect<int32_t>&, uint32_t, uint32_t,
                                             uint32_t, const void*) {
    logf(ELL_ERROR, "writeFramebufferImpl: writing color/depth/stencil not supported");
    return false;
}

// Covers the members whose bodies are in this source; those in gl_fixed_draw.cpp are instantiated
// there one by one.
template class CFixedGLDriver<2>;

}  // namespace vertix::video
