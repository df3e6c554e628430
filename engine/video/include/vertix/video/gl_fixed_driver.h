// The video driver of the OpenGL ES 1.1 fixed-function pipeline. It has no
// shader programs: its shaders describe fixed-function state (the vertex-state
// word and the pixel-state record of fixed_gl_shader.h), and the driver keeps
// a shadow copy of every piece of GL state it sets so that only changes reach
// GL (restoreShadowState sends everything).
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/core/matrix4.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_common_driver.h"
#include "vertix/video/material_renderer.h"

namespace vertix::video {

// The cached fixed-function state. Defaults are GL's own start values.
struct SFixedShadowState {
    uint8_t lighting = 0;
    uint8_t enabledLightCount = 0;
    uint8_t lightModelTwoSide = 0;
    uint8_t normalize = 0;
    uint8_t colorMaterial = 0;
    uint8_t shadeModelSmooth = 1;
    uint8_t fog = 0;
    uint8_t fogMode = EFGM_NONE;  // E_FIXED_FOG_MODE
    uint8_t fogHint = 2;          // "Don't Care"
    uint8_t activeUnitCount = 0;
    uint8_t clipPlaneEnabled = 0;  // bit per plane
    float lightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    float fogDensity = 1.0f;
    float fogColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    STexEnvRecord texEnv[8];

    SFixedShadowState();
};

// The draw path's state (parameter cache, the per-draw generated arrays),
// defined with the draw path so that its header need not come in here.
struct SFixedDrawState;
struct SFixedDrawStateDeleter {
    void operator()(SFixedDrawState* state) const;
};

template <uint32_t T>
class CFixedGLDriver : public CCommonGLDriver<T> {
public:
    // Matrix dirty bits.
    static constexpr uint32_t kProjectionDirty = 1u;
    static constexpr uint32_t kViewDirty = 2u;
    static constexpr uint32_t kWorldDirty = 4u;

    // ---- Interface operations ----
    void restoreShadowState() override;
    bool setTransformImpl(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                          const core::aabbox3d<float>& box, uint32_t index) override;
    uint32_t getMaxUserClipPlanes() const override { return clipPlaneCount; }
    void onClearMaterial() override {}
    bool writeFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                              uint32_t pitch, uint32_t flip, const void* source) override;

    // Draws through the common layer once a fixed-function shader is
    // current; before that the target and its pending clears are committed
    // and nothing is drawn (no client array would be set up).
    void drawVertexPrimitiveList(CVertexStreams* streams, const CPrimitiveStream& primitives,
                                 uint32_t instanceCount) override;
    // Draws again with the last draw's state, unless that draw pointed GL at
    // generated arrays: they are gone, so nothing is drawn (with a warning).
    void redrawPrimitives(const CPrimitiveStream& primitives, uint32_t instanceCount) override;

    // ES 1.1 specific GL set-up after the common initialisation; true.
    bool driverInit(const core::dimension2d<int32_t>& screenSize) override;

    CFixedGLShaderManager* getFixedShaderManager() const;
    const SFixedShadowState& getShadowState() const { return shadow; }
    uint32_t getMatrixDirty() const { return matrixDirty; }
    uint32_t getIdentityTextureMatrixMask() const { return identityTextureMatrixMask; }
    uint32_t getCurrentVertexColor() const { return currentVertexColor; }

    // Selects texture unit u (glActiveTexture only when it changes).
    void selectTextureUnit(uint32_t unit);

protected:
    explicit CFixedGLDriver(IDevice* device);
    ~CFixedGLDriver() override;

    // CCommonGLDriver hooks. The draw path (commitShader, setupArrays, the
    // parameter commit) is in the fixed-function draw sources.
    uint32_t setupShaderHandler(uint32_t contextVersion) override;
    void applyPassShader(uint32_t pass) override;
    bool setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) override;
    // Pops the pass's matrix pushes (texture matrices first, while the
    // texture mode the pushes left is current) and frees its generated
    // arrays, so that the next pass starts from the unpushed stacks.
    void endPassDraw() override;
    // The render state part of restoreShadowState, with the ES 1.1 entry
    // points (OES blending, fixed alpha test, point size).
    void applyShadowRenderState();

    // ---- Fixed-function draw path (gl_fixed_draw.cpp) ----
public:
    // Makes `shader` current and sends the state in which it differs from
    // the previous one (null: none current, draws are skipped).
    void setFixedShader(CFixedGLShader* shader);
    // Sends one material, fog or light-model value (four floats) of the
    // current shader; false for types the fixed pipeline does not take.
    bool setFixedValueParameter(uint8_t type, uint32_t unit, const float* values);
    // Sends one parameter (position, colours, attenuation, ...) of GL light
    // `light` from `value`; false while no shader is current.
    bool setFixedLightParameter(uint32_t light, const CLight& value, uint8_t type);

protected:
    // The passes, render states and attribute maps of the current material.
    uint32_t getPassCount() const override { return this->getMaterialPassCount(); }
    const SRenderState* getPassRenderState(uint32_t pass) const override {
        return this->getMaterialPassRenderState(pass);
    }
    const uint8_t* getPassAttributeMap(uint32_t pass) const override {
        return this->getMaterialPassAttributeMap(pass);
    }
    // Before a pass draws: a lit shader gets its lights and clip planes in
    // world space (the view matrix is loaded first), then the pass's
    // material bindings after its per-pass ones and its global bindings
    // reach GL.
    void commitCurrentMaterialIndirectParameters(uint32_t pass, CVertexStreams* streams,
                                                 const uint8_t* attributeMap) override;
    // Commits the bindings [first, end) of the current shader from the
    // material's definitions and value block (null `globals`) or from the
    // global parameters (null `definitions`).
    void commitFixedBindings(const CFixedGLShader& shader,
                             const std::vector<SShaderParameterDef>* definitions,
                             const CGlobalMaterialParameterManager* globals, const uint8_t* values,
                             uint32_t valueSize, const SShaderParameterBinding* first,
                             const SShaderParameterBinding* end);
    // The "texture" parameter: what the driver renders for the texture (its
    // proxy while its data loads, the placeholder of `samplerType` for a
    // missing or failed one) on the record's unit.
    void bindFixedTexture(uint32_t unit, ITexture* requested, uint32_t samplerType);
    // Loads view x world and the projection when dirty, then pushes the
    // stream decoding matrices; answers the pushed-matrix mask.
    uint32_t commitMatrices(const CFixedGLShader& shader, const CVertexStreams& streams,
                            const uint8_t* attributeMap);
    std::unique_ptr<SFixedDrawState, SFixedDrawStateDeleter> drawState;
    // The primitive stream of the draw in progress (setupArrays offsets the
    // generated arrays by its first vertex).
    const CPrimitiveStream* drawPrimitives = nullptr;
    SFixedDrawState& fixedDrawState();
    // The current shader's flags for the render-state commit (alpha test).
    bool getCurrentShaderFlags(uint32_t& flags) const override {
        flags = this->currentShader != nullptr ? this->currentShader->getFlags() : 0;
        return this->currentShader != nullptr;
    }

public:
    // bindBufferObject for the array set-up's callback.
    const uint8_t* bindStreamBuffer(IBuffer* buffer);

protected:
    // ---- end of the draw path ----

    uint32_t clipPlaneCount = 0;
    uint32_t matrixDirty = 0;
    uint32_t identityTextureMatrixMask = 0;
    uint32_t currentVertexColor = 0;
    SFixedShadowState shadow;
};

template <uint32_t T>
class CFixedGLDriverFinal final : public CFixedGLDriver<T> {
public:
    explicit CFixedGLDriverFinal(IDevice* device) : CFixedGLDriver<T>(device) {}
    bool initPlatform(const kqf::PlatformInfo*) override { return true; }

protected:
    ~CFixedGLDriverFinal() override { this->releaseDriverResources(); }
};

extern template class CFixedGLDriver<2>;

}  // namespace vertix::video
