// The ES 1.1 driver's draw path: the pass's fixed-function shader becomes GL
// state, the matrices follow the transforms, and the client arrays are
// pointed at the vertex streams (or at arrays generated on the processor).
#include <cstring>

#include "vertix/video/fixed_gl_commit.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/material.h"

namespace vertix::video {

struct SFixedDrawState {
    SFixedParameterCache cache;
    uint8_t colorGen = 0;
    const CLight* colorGenLight = nullptr;
    uint32_t colorGenColor = 0;
    // What GL holds for the material ambient and diffuse (its start values).
    float materialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float materialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    uint32_t clientUnit = 0;
    // The matrices pushed for the draw in progress, popped after it.
    uint32_t pushedMatrices = 0;
    // Generated arrays of the draw in progress; GL reads them at the draw.
    core::SScopedProcessArray<core::vector2d<float>> texCoords[8];
    core::SScopedProcessArray<core::vector4d<float>> colours;
};

void SFixedDrawStateDeleter::operator()(SFixedDrawState* state) const {
    delete state;
}

namespace {

template <uint32_t T>
SFixedCommitContext makeFixedContext(SFixedShadowState& shadow, SFixedDrawState& d,
                                     uint32_t& activeUnit, uint32_t& identityMask,
                                     uint32_t clipPlanes) {
    return SFixedCommitContext{
        shadow,          activeUnit,        identityMask,      d.colorGen, d.colorGenLight,
        d.colorGenColor, d.materialAmbient, d.materialDiffuse, clipPlanes, glFixed()};
}

template <class TDriver>
const uint8_t* bindFixedStream(void* owner, IBuffer* buffer, bool& usable) {
    usable = buffer != nullptr;
    return static_cast<TDriver*>(owner)->bindStreamBuffer(buffer);
}

}  // namespace

template <uint32_t T>
SFixedDrawState& CFixedGLDriver<T>::fixedDrawState() {
    if (drawState == nullptr) {
        drawState.reset(new SFixedDrawState());
    }
    return *drawState;
}

template <uint32_t T>
const uint8_t* CFixedGLDriver<T>::bindStreamBuffer(IBuffer* buffer) {
    return this->bindBufferObject(buffer);
}

template <uint32_t T>
void CFixedGLDriver<T>::setFixedShader(CFixedGLShader* shader) {
    IShader* previous = this->currentShader.get();
    if (shader != nullptr && shader->isComplete()) {
        SFixedDrawState& d = fixedDrawState();
        SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                    identityTextureMatrixMask, clipPlaneCount);
        const CFixedGLShader* before = previous != nullptr && previous->isComplete()
                                           ? static_cast<const CFixedGLShader*>(previous)
                                           : nullptr;
        commitFixedShader(c, before, *shader);
    }
    if (shader != previous) {
        // The alpha test follows the shader's flags in the render-state commit.
        this->renderStateDirty = true;
    }
    this->currentShader = shader;
}

template <uint32_t T>
bool CFixedGLDriver<T>::setFixedValueParameter(uint8_t type, uint32_t unit, const float* values) {
    const IShader* current = this->currentShader.get();
    if (current == nullptr || !current->isComplete()) {
        return false;
    }
    const uint32_t word = static_cast<const CFixedGLShader*>(current)->getVertexState();
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                identityTextureMatrixMask, clipPlaneCount);
    return commitFixedValueParameter(c, d.cache, type, unit, word, values);
}

template <uint32_t T>
bool CFixedGLDriver<T>::setFixedLightParameter(uint32_t light, const CLight& value, uint8_t type) {
    const IShader* current = this->currentShader.get();
    if (current == nullptr || !current->isComplete()) {
        return false;
    }
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                identityTextureMatrixMask, clipPlaneCount);
    commitFixedLightParameter(c, d.cache, light, value, type);
    return true;
}

template <uint32_t T>
void CFixedGLDriver<T>::applyPassShader(uint32_t pass) {
    CMaterial* material = this->currentMaterial.get();
    if (material == nullptr || material->getRenderer() == nullptr || pass > 255) {
        return;
    }
    const SRenderPass* p =
        material->getRenderer()->getPass(this->currentTechnique, static_cast<uint8_t>(pass));
    // Every shader of this driver comes from its fixed-function manager.
    IShader* shader = p != nullptr ? p->shader.get() : nullptr;
    if (shader != this->currentShader.get()) {
        setFixedShader(static_cast<CFixedGLShader*>(shader));
    }
}

template <uint32_t T>
uint32_t CFixedGLDriver<T>::commitMatrices(const CFixedGLShader& shader,
                                           const CVertexStreams& streams,
                                           const uint8_t* attributeMap) {
    SGLFixedFunctions& f = glFixed();
    const core::CMatrix4<float> modelView =
        this->getTransform(ETS_VIEW) * this->getTransform(ETS_WORLD);
    if ((matrixDirty & (kViewDirty | kWorldDirty)) != 0) {
        f.glLoadMatrixf(modelView.pointer());
        matrixDirty &= ~(kViewDirty | kWorldDirty);
    }
    if ((matrixDirty & kProjectionDirty) != 0) {
        core::CMatrix4<float> projection = this->getTransform(ETS_PROJECTION);
        this->applyFlipY(projection);
        f.glMatrixMode(GL_PROJECTION);
        f.glLoadMatrixf(projection.pointer());
        f.glMatrixMode(GL_MODELVIEW);
        matrixDirty &= ~kProjectionDirty;
    }
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                identityTextureMatrixMask, clipPlaneCount);
    return pushFixedStreamMatrices(c, shader, streams, attributeMap, modelView);
}

template <uint32_t T>
bool CFixedGLDriver<T>::setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) {
    const IShader* current = this->currentShader.get();
    if (streams == nullptr || drawPrimitives == nullptr || current == nullptr ||
        !current->isComplete()) {
        return false;
    }
    const CFixedGLShader& shader = *static_cast<const CFixedGLShader*>(current);
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                identityTextureMatrixMask, clipPlaneCount);
    // The previous pass's pushes come off before this pass pushes its own.
    popFixedStreamMatrices(c, d.pushedMatrices);
    d.pushedMatrices = commitMatrices(shader, *streams, attributeMap);
    SFixedArraySetup s;
    s.streams = streams;
    s.attributeMap = attributeMap;
    s.primitives = drawPrimitives;
    s.modelView = this->getTransform(ETS_VIEW) * this->getTransform(ETS_WORLD);
    this->getTransform(ETS_WORLD).getInverse(s.inverseWorld);
    s.bind = &bindFixedStream<CFixedGLDriver<T>>;
    s.owner = this;
    s.enabledAttributes = &this->enabledAttributes;
    s.clientUnit = &d.clientUnit;
    s.boundArrayBuffer = &this->boundBuffers[0];
    s.texCoords = d.texCoords;
    s.colours = &d.colours;
    setupFixedArrays(c, d.cache, shader, s);
    return false;
}

template <uint32_t T>
void CFixedGLDriver<T>::drawVertexPrimitiveList(CVertexStreams* streams,
                                                const CPrimitiveStream& primitives,
                                                uint32_t instanceCount) {
    if (this->currentShader == nullptr || !this->currentShader->isComplete()) {
        this->commitRenderTarget();
        return;
    }
    drawPrimitives = &primitives;
    CCommonGLDriver<T>::drawVertexPrimitiveList(streams, primitives, instanceCount);
    drawPrimitives = nullptr;
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c = makeFixedContext<T>(shadow, d, this->activeTextureUnit,
                                                identityTextureMatrixMask, clipPlaneCount);
    popFixedStreamMatrices(c, d.pushedMatrices);
    d.pushedMatrices = 0;
    for (auto& array : d.texCoords) {
        array.reset(0);
    }
    d.colours.reset(0);
}

template SFixedDrawState& CFixedGLDriver<2>::fixedDrawState();
template const uint8_t* CFixedGLDriver<2>::bindStreamBuffer(IBuffer*);
template void CFixedGLDriver<2>::setFixedShader(CFixedGLShader*);
template bool CFixedGLDriver<2>::setFixedValueParameter(uint8_t, uint32_t, const float*);
template bool CFixedGLDriver<2>::setFixedLightParameter(uint32_t, const CLight&, uint8_t);
template void CFixedGLDriver<2>::applyPassShader(uint32_t);
template uint32_t CFixedGLDriver<2>::commitMatrices(const CFixedGLShader&, const CVertexStreams&,
                                                    const uint8_t*);
template bool CFixedGLDriver<2>::setupArrays(CVertexStreams*, const uint8_t*);
template void CFixedGLDriver<2>::drawVertexPrimitiveList(CVertexStreams*, const CPrimitiveStream&,
                                                         uint32_t);

}  // namespace vertix::video
