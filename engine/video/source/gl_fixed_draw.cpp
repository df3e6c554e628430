// The ES 1.1 driver's draw path: the pass's fixed-function shader becomes GL
// state, the matrices follow the transforms, and the client arrays are
// pointed at the vertex streams (or at arrays generated on the processor).
#include <cstring>

#include "vertix/video/fixed_gl_commit.h"
#include "vertix/video/fixed_gl_draw_math.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/parameter_binding.h"
#include "vertix/video/texture.h"

namespace vertix::video {

// The draw state one driver keeps from draw to draw, made on first use by fixedDrawState. It mixes
// records of what GL already holds (material colours, client unit, level-of-detail bias), which
// outlive a draw, with things that belong to one draw (pushed matrices, generated arrays), which
// endPassDraw gives back.
struct SFixedDrawState {
    SFixedParameterCache cache;
    uint8_t colorGen = 0;
    // Held as a plain pointer that keeps nothing alive: the light must outlast its use as a colour
    // source.
    const CLight* colorGenLight = nullptr;
    uint32_t colorGenColor = 0;
    // What GL holds for the material ambient and diffuse (its start values).
    float materialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float materialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    // Shared by address between the commit context and the array setup, so both work from one
    // record of the client texture unit. 0 is the unit GL starts with.
    uint32_t clientUnit = 0;
    // The level-of-detail bias each texture unit's environment holds.
    float lodBias[8] = {};
    // The matrices pushed for the draw in progress, popped after it.
    uint32_t pushedMatrices = 0;
    // Generated arrays of the draw in progress; GL reads them at the draw.
    core::SScopedProcessArray<core::vector2d<float>> texCoords[8];
    // Like the texture coordinates above, kept here and not on setupArrays's stack, because GL
    // reads client arrays only when the draw call is made, after setupArrays has returned.
    core::SScopedProcessArray<core::vector4d<float>> colours;
    // The last pass pointed a client array at a generated array, freed at
    // its end: GL still holds that pointer until the next set-up.
    bool arraysFreed = false;
};

// The type is complete only in this source, while the driver's destructor stands in
// gl_fixed_driver.cpp. Deleting here runs the destructors of the generated arrays too.
void SFixedDrawStateDeleter::operator()(SFixedDrawState* state) const {
    delete state;
}

namespace {

// Gathers the driver's records into the context the commit functions take. Values are matched by
// position, so their order here must follow the declaration of SFixedCommitContext. The context
// carries addresses of driver members, so each method builds its own and drops it on return.
template <uint32_t T>
SFixedCommitContext makeFixedContext(SFixedShadowState& shadow, SFixedDrawState& d,
                                     uint32_t& activeUnit, uint32_t& identityMask,
                                     uint32_t clipPlanes, uint32_t& enabledAttributes) {
    return SFixedCommitContext{
        shadow,          activeUnit,      identityMask,       d.colorGen,
        d.colorGenLight, d.colorGenColor, d.materialAmbient,  d.materialDiffuse,
        clipPlanes,      glFixed(),       &enabledAttributes, &d.clientUnit};
}

// A plain function the array setup can call without knowing the driver's type. The owner must have
// been stored as exactly a TDriver pointer, as setupArrays does, since the cast back from void is
// not checked.
template <class TDriver>
const uint8_t* bindFixedStream(void* owner, IBuffer* buffer, bool& usable) {
    // Tells the caller whether there was a buffer at all; the pointer returned below is not
    // tested, and a null buffer is still passed on.
    usable = buffer != nullptr;
    return static_cast<TDriver*>(owner)->bindStreamBuffer(buffer);
}

// The first four numbers of a colour or float value, colours in [0, 1];
// false for the value types a fixed-function value cannot come from.
bool readFixedFloats(uint8_t valueType, const uint8_t* value, float out[4]) {
    // Cleared first so that short values leave zeros behind: an ESPVT_FLOAT2 of (3, 4) comes out
    // as (3, 4, 0, 0), and a refused type as four zeros.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    uint32_t floats = 0;
    switch (valueType) {
        case ESPVT_COLOR:
            for (int k = 0; k < 4; ++k) {
                // Bytes 255, 51, 0, 255 become 1.0, 0.2, 0.0, 1.0.
                out[k] = static_cast<float>(value[k]) / 255.0f;
            }
            return true;
        case ESPVT_FLOAT:
            floats = 1;
            break;
        case ESPVT_FLOAT2:
            floats = 2;
            break;
        case ESPVT_FLOAT3:
            floats = 3;
            break;
        case ESPVT_FLOAT4:
        case ESPVT_COLORF:
            floats = 4;
            break;
        default:
            return false;
    }
    // Copied as bytes because the value is a byte pointer with no promise of float alignment. The
    // count is at most 4 here, which is the size of the output.
    std::memcpy(out, value, floats * sizeof(float));
    return true;
}

// A texture transform as a 4x4 whose 2D part (elements 0, 1, 4, 5, and the
// translation in 8, 9) expandFixedTextureMatrix reads; a 3x3 value keeps
// its translation in elements 6, 7. False for other value types.
bool readFixedTextureMatrix(uint8_t valueType, const uint8_t* value, core::CMatrix4<float>& out) {
    if (valueType == ESPVT_FLOAT4X4) {
        // A pooled block, or the identity for an empty element.
        out = detail::readMatrixElement(value);
        return true;
    }
    if (valueType == ESPVT_FLOAT3X3) {
        float t[9];
        std::memcpy(t, value, sizeof t);
        // With t[6] = 0.5 and t[7] = 0.25, the translation lands in elements 8 and 9 as 0.5 and
        // 0.25. The third column's entries t[2], t[5] and t[8] are dropped, as a 2D transform does
        // not use them.
        const float expanded[16] = {t[0], t[1], 0, 0, t[3], t[4], 0, 0,
                                    t[6], t[7], 1, 0, 0,    0,    0, 1};
        out = core::CMatrix4<float>(expanded);
        return true;
    }
    return false;
}

}  // namespace

// Creates the state on the first call, so callers may use the reference without a null check. It
// stays the same object for later calls, which is what lets its records of GL state be relied on.
template <uint32_t T>
SFixedDrawState& CFixedGLDriver<T>::fixedDrawState() {
    if (drawState == nullptr) {
        drawState.reset(new SFixedDrawState());
    }
    return *drawState;
}

// The way bindFixedStream gets to the base class's buffer binding, so stream binds pass through
// the same call as other buffer binds.
template <uint32_t T>
const uint8_t* CFixedGLDriver<T>::bindStreamBuffer(IBuffer* buffer) {
    return this->bindBufferObject(buffer);
}

// Makes a shader current and commits its fixed-function state. A null or incomplete shader sends
// nothing to GL but still becomes the current one, and the parameter and array methods below then
// refuse to work until a complete one is set.
template <uint32_t T>
void CFixedGLDriver<T>::setFixedShader(CFixedGLShader* shader) {
    IShader* previous = this->currentShader.get();
    if (shader != nullptr && shader->isComplete()) {
        SFixedDrawState& d = fixedDrawState();
        SFixedCommitContext c =
            makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                                clipPlaneCount, this->enabledAttributes);
        // The commit is told the shader whose state went before. After a null or incomplete shader
        // there is none to name, so it gets null.
        const CFixedGLShader* before = previous != nullptr && previous->isComplete()
                                           ? static_cast<const CFixedGLShader*>(previous)
                                           : nullptr;
        commitFixedShader(c, before, *shader);
    }
    if (shader != previous) {
        // The alpha test follows the shader's flags in the render-state commit.
        this->renderStateDirty = true;
    }
    // Assigned last, because previous is a plain pointer and this may let go of the shader it
    // points to, which the commit above still reads.
    this->currentShader = shader;
}

// Commits one value outside a pass's bindings. The current shader's vertex state word goes along
// with it, so a complete shader is needed; without one nothing is committed and the answer is
// false.
template <uint32_t T>
bool CFixedGLDriver<T>::setFixedValueParameter(uint8_t type, uint32_t unit, const float* values) {
    const IShader* current = this->currentShader.get();
    if (current == nullptr || !current->isComplete()) {
        return false;
    }
    const uint32_t word = static_cast<const CFixedGLShader*>(current)->getVertexState();
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    return commitFixedValueParameter(c, d.cache, type, unit, word, values);
}

// Needs a complete current shader like setFixedValueParameter. The answer is true whenever the
// light was handed on to commitFixedLightParameter.
template <uint32_t T>
bool CFixedGLDriver<T>::setFixedLightParameter(uint32_t light, const CLight& value, uint8_t type) {
    const IShader* current = this->currentShader.get();
    if (current == nullptr || !current->isComplete()) {
        return false;
    }
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    commitFixedLightParameter(c, d.cache, light, value, type);
    return true;
}

// Sets the pass's shader when it is not yet current, then commits the first run of the pass's
// bindings, those that hold for the whole pass. The later runs wait for
// commitCurrentMaterialIndirectParameters, which checks that this shader is still the current one.
template <uint32_t T>
void CFixedGLDriver<T>::applyPassShader(uint32_t pass) {
    const SRenderPass* p = this->getCurrentPass(pass);
    if (p == nullptr) {
        return;
    }
    // Every shader of this driver comes from its fixed-function manager.
    IShader* shader = p->shader.get();
    if (shader != this->currentShader.get()) {
        setFixedShader(static_cast<CFixedGLShader*>(shader));
    }
    if (shader == nullptr || !shader->isComplete()) {
        return;
    }
    const CMaterial* material = this->currentMaterial.get();
    // A count larger than the list becomes 0, so the end pointer below cannot run past the
    // bindings.
    const size_t perPass = p->perPassCount <= p->bindings.size() ? p->perPassCount : 0;
    // The global manager is null here: per-pass bindings take their values from the material's own
    // block.
    commitFixedBindings(*static_cast<const CFixedGLShader*>(shader),
                        &material->getRenderer()->getParameterDefinitions(), nullptr,
                        material->getValues(), material->getValueSize(), p->bindings.data(),
                        p->bindings.data() + perPass);
}

// Commits the rest of the pass's bindings, which lie in three runs in one list. With 7 bindings,
// perPassCount 2 and perDrawCount 3, applyPassShader has taken 0 and 1, the material supplies 2 to
// 4 here, and the global parameters supply 5 and 6.
template <uint32_t T>
void CFixedGLDriver<T>::commitCurrentMaterialIndirectParameters(uint32_t pass,
                                                                CVertexStreams* streams,
                                                                const uint8_t* attributeMap) {
    (void)streams;
    (void)attributeMap;
    const SRenderPass* p = this->getCurrentPass(pass);
    const IShader* current = this->currentShader.get();
    // The bindings were made for the pass's shader, so they are not applied while another one is
    // current. applyPassShader has to come first.
    if (p == nullptr || current == nullptr || !current->isComplete() ||
        p->shader.get() != current) {
        return;
    }
    const auto& shader = *static_cast<const CFixedGLShader*>(current);
    if (fixed_state::getLightCount(shader.getVertexState()) != 0) {
        // Lights and clip planes are given in world space.
        glFixed().glLoadMatrixf(this->getTransform(ETS_VIEW).pointer());
        // GL transforms light positions and clip planes by the model-view matrix current when they
        // are given, hence the view alone for now. Marking the world dirty makes commitMatrices
        // load the full product again before the draw; without it the geometry would be drawn
        // without its world transform.
        matrixDirty |= kWorldDirty;
    }
    const size_t total = p->bindings.size();
    const size_t perPass = p->perPassCount <= total ? p->perPassCount : total;
    // Both ends are clamped to the list's size, so counts that overshoot shorten or empty the
    // later runs. In the example above perPass is 2 and this is 5.
    const size_t material = perPass + p->perDrawCount <= total ? perPass + p->perDrawCount : total;
    const SShaderParameterBinding* bindings = p->bindings.data();
    const CMaterial* m = this->currentMaterial.get();
    commitFixedBindings(shader, &m->getRenderer()->getParameterDefinitions(), nullptr,
                        m->getValues(), m->getValueSize(), bindings + perPass, bindings + material);
    // Without global parameters the last run is left alone, and GL keeps whatever those values
    // were before.
    if (this->globalParameters != nullptr) {
        commitFixedBindings(shader, nullptr, this->globalParameters, nullptr, 0,
                            bindings + material, bindings + total);
    }
}

template <uint32_t T>
void CFixedGLDriver<T>::bindFixedTexture(uint32_t unit, ITexture* requested, uint32_t samplerType) {
    // A missing or failed texture draws its placeholder; one whose data is
    // still loading shows its proxy. The reference keeps what is bound alive
    // over the bind.
    const Ref<ITexture> shown = this->getTextureToBind(requested, samplerType);
    ITexture* texture = shown.get();
    if (texture != nullptr && texture->hasState()) {
        const uint32_t type = texture->getType();
        // Asked before the bind, since afterwards the unit holds the texture either way and a new
        // binding could not be told from an old one. The test below asks again to make sure the
        // bind took effect.
        const bool bound = this->getBoundTexture(type, unit) == texture;
        this->bindTextureToUnit(unit, texture, type);
        // A new binding brings the texture's level-of-detail bias to the
        // unit, where the context can take one.
        if (!bound && unit < 8 && this->getBoundTexture(type, unit) == texture &&
            this->hasExtension(EGLE_EXT_texture_lod_bias)) {
            SFixedDrawState& d = fixedDrawState();
            const float bias = texture->getState().lodBias;
            // The bias belongs to the unit's environment, not to the texture, so it has to follow
            // each new binding. Two textures with bias -0.5 bound to unit 1 in turn cost one GL
            // call, not two.
            if (bias != d.lodBias[unit]) {
                selectTextureUnit(unit);
                glFixed().glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
                d.lodBias[unit] = bias;
            }
        }
        return;
    }
    // No texture to sample: the unit must not keep sampling the texture an
    // earlier draw left bound there.
    if (this->bindTextureToUnit(unit, nullptr, ETT_2D)) {
        selectTextureUnit(unit);
        gl().glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// Sends one run of bindings to GL. Values come either from the material (definitions with a value
// block) or from the global manager, and the callers pass null for the other source. Each binding
// is resolved to a value, its definition and the shader's record, and then goes by type to a
// texture, texture matrix, light or plain value commit.
template <uint32_t T>
void CFixedGLDriver<T>::commitFixedBindings(const CFixedGLShader& shader,
                                            const std::vector<SShaderParameterDef>* definitions,
                                            const CGlobalMaterialParameterManager* globals,
                                            const uint8_t* values, uint32_t valueSize,
                                            const SShaderParameterBinding* first,
                                            const SShaderParameterBinding* end) {
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    SGLFixedFunctions& f = glFixed();
    bool textureMatrixLoaded = false;
    for (const SShaderParameterBinding* b = first; b != end; ++b) {
        SBoundParameter bound;
        // A binding that cannot be resolved, or whose definition has no elements, is passed over
        // and the rest of the run still goes through.
        if (!readBoundParameter(shader, *b, definitions, globals, values, valueSize, bound) ||
            bound.definition->arraySize == 0) {
            continue;
        }
        const SShaderParameter& record = *bound.record;
        const SShaderParameterDef& def = *bound.definition;
        // The parameter's own type decides; a definition that names none
        // takes the type of the record it feeds.
        const uint8_t type = def.type != ESPT_UNKNOWN ? def.type : record.type;
        switch (type) {
            case ESPT_TEXTURE: {
                if (!isSamplerValueType(def.valueType)) {
                    break;
                }
                ITexture* texture = nullptr;
                // The value block stores the pointer itself as raw bytes, so it is copied out
                // rather than read through a cast.
                std::memcpy(&texture, bound.value, sizeof texture);
                // The sampler kind is counted from ESPVT_SAMPLER1D, which gives 0.
                bindFixedTexture(record.subId, texture, def.valueType - ESPVT_SAMPLER1D);
                break;
            }
            case ESPT_TEXTURE_MATRIX: {
                core::CMatrix4<float> m;
                // Units from 8 up are refused before the unit is selected or its bit in the
                // identity mask is touched.
                if (record.subId >= 8 || !readFixedTextureMatrix(def.valueType, bound.value, m)) {
                    break;
                }
                float expanded[16];
                expandFixedTextureMatrix(&m, expanded);
                selectTextureUnit(record.subId);
                // The matrix mode is switched once for the whole run, however many units get a
                // matrix, and switched back after the loop.
                if (!textureMatrixLoaded) {
                    f.glMatrixMode(GL_TEXTURE);
                    textureMatrixLoaded = true;
                }
                f.glLoadMatrixf(expanded);
                // The unit no longer counts as holding the identity. For unit 2 a mask of 0b0111
                // becomes 0b0011.
                identityTextureMatrixMask &= ~(1u << record.subId);
                break;
            }
            case ESPT_LIGHT: {
                if (def.valueType != ESPVT_LIGHT) {
                    break;
                }
                const CLight* light = nullptr;
                std::memcpy(&light, bound.value, sizeof light);
                if (light == nullptr) {
                    break;
                }
                // While a colour generator is active the light is only remembered as its source,
                // and no GL light is set. The pointer is kept, not a copy of the light.
                if (d.colorGen != ECG_NONE) {
                    d.colorGenLight = light;
                } else {
                    // The record's own type goes along, not the resolved one, which is ESPT_LIGHT
                    // throughout this case and would tell the commit nothing.
                    commitFixedLightParameter(c, d.cache, record.subId, *light, record.type);
                }
                break;
            }
            default: {
                float numbers[4];
                // Any other type is treated as up to four floats. A value type readFixedFloats
                // refuses changes nothing.
                if (readFixedFloats(def.valueType, bound.value, numbers)) {
                    commitFixedValueParameter(c, d.cache, type, record.subId,
                                              shader.getVertexState(), numbers);
                }
                break;
            }
        }
    }
    // Model-view is the mode the driver keeps between operations: other methods load that matrix
    // without setting the mode, and would overwrite a texture matrix if this were left out.
    if (textureMatrixLoaded) {
        f.glMatrixMode(GL_MODELVIEW);
    }
}

// Loads the matrices that changed since the last draw, then lets the streams push their own on
// top. The result is handed to popFixedStreamMatrices once the draw is over.
template <uint32_t T>
uint32_t CFixedGLDriver<T>::commitMatrices(const CFixedGLShader& shader,
                                           const CVertexStreams& streams,
                                           const uint8_t* attributeMap) {
    SGLFixedFunctions& f = glFixed();
    // Computed even when nothing is dirty, because the stream matrices below need it. The world
    // transform applies first, then the view.
    const core::CMatrix4<float> modelView =
        this->getTransform(ETS_VIEW) * this->getTransform(ETS_WORLD);
    if ((matrixDirty & (kViewDirty | kWorldDirty)) != 0) {
        f.glLoadMatrixf(modelView.pointer());
        matrixDirty &= ~(kViewDirty | kWorldDirty);
    }
    if ((matrixDirty & kProjectionDirty) != 0) {
        // A copy, so the flip does not reach the stored projection; flipping that in place would
        // turn it over again at each load.
        core::CMatrix4<float> projection = this->getTransform(ETS_PROJECTION);
        this->applyFlipY(projection);
        f.glMatrixMode(GL_PROJECTION);
        f.glLoadMatrixf(projection.pointer());
        f.glMatrixMode(GL_MODELVIEW);
        matrixDirty &= ~kProjectionDirty;
    }
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    return pushFixedStreamMatrices(c, shader, streams, attributeMap, modelView);
}

// Prepares everything GL reads from the client side for one draw: matrices first, then the array
// pointers. It runs with the primitives that drawVertexPrimitiveList has stored, as its own
// parameters do not include them.
template <uint32_t T>
bool CFixedGLDriver<T>::setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) {
    const IShader* current = this->currentShader.get();
    // Leaving here pushes nothing, and pushedMatrices is still 0 from the last endPassDraw, so the
    // later pop stays balanced.
    if (streams == nullptr || drawPrimitives == nullptr || current == nullptr ||
        !current->isComplete()) {
        return false;
    }
    const CFixedGLShader& shader = *static_cast<const CFixedGLShader*>(current);
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    // Kept so that endPassDraw pops exactly what was pushed; a mismatch would shift the GL matrix
    // stack a little further with each draw.
    d.pushedMatrices = commitMatrices(shader, *streams, attributeMap);
    SFixedArraySetup s;
    s.streams = streams;
    s.attributeMap = attributeMap;
    s.primitives = drawPrimitives;
    s.modelView = this->getTransform(ETS_VIEW) * this->getTransform(ETS_WORLD);
    this->getTransform(ETS_WORLD).getInverse(s.inverseWorld);
    // The callback and the owner go together: bindFixedStream casts the owner back to this very
    // driver type.
    s.bind = &bindFixedStream<CFixedGLDriver<T>>;
    s.owner = this;
    s.enabledAttributes = &this->enabledAttributes;
    s.clientUnit = &d.clientUnit;
    s.boundArrayBuffer = &this->boundBuffers[0];
    // The setup fills arrays owned by the draw state, so they are still there when the draw call
    // reads them.
    s.texCoords = d.texCoords;
    s.colours = &d.colours;
    setupFixedArrays(c, d.cache, shader, s);
    // Set while the arrays are still alive. It becomes meaningful once endPassDraw has freed them,
    // and it holds until the next setup overwrites it.
    d.arraysFreed = s.pointsAtGenerated;
    return false;
}

// Draws again with the client pointers the last setupArrays left in GL, which works only if those
// pointed at the streams themselves.
template <uint32_t T>
void CFixedGLDriver<T>::redrawPrimitives(const CPrimitiveStream& primitives,
                                         uint32_t instanceCount) {
    // The arrays generated for the last draw covered its vertex range only
    // and were freed after it: drawing again would read freed memory, and
    // regenerating needs the streams a redraw does not get.
    if (fixedDrawState().arraysFreed) {
        log("redraw after a draw with generated arrays: nothing drawn", ELL_WARNING);
        return;
    }
    CCommonGLDriver<T>::redrawPrimitives(primitives, instanceCount);
}

// Without a complete shader the render target is still committed but nothing is drawn.
template <uint32_t T>
void CFixedGLDriver<T>::drawVertexPrimitiveList(CVertexStreams* streams,
                                                const CPrimitiveStream& primitives,
                                                uint32_t instanceCount) {
    if (this->currentShader == nullptr || !this->currentShader->isComplete()) {
        this->commitRenderTarget();
        return;
    }
    // Points at the caller's argument, so it is valid only during the base class's draw. Clearing
    // it afterwards makes a setupArrays call outside a draw return early instead of reading a
    // stale pointer.
    drawPrimitives = &primitives;
    CCommonGLDriver<T>::drawVertexPrimitiveList(streams, primitives, instanceCount);
    drawPrimitives = nullptr;
}

// Undoes what setupArrays did for one draw. It must come after the draw call, since GL reads the
// generated arrays only then. Zeroing the count means a second call has no matrices left to pop.
template <uint32_t T>
void CFixedGLDriver<T>::endPassDraw() {
    SFixedDrawState& d = fixedDrawState();
    SFixedCommitContext c =
        makeFixedContext<T>(shadow, d, this->activeTextureUnit, identityTextureMatrixMask,
                            clipPlaneCount, this->enabledAttributes);
    popFixedStreamMatrices(c, d.pushedMatrices);
    d.pushedMatrices = 0;
    d.colours.reset(0);
    for (auto& array : d.texCoords) {
        array.reset(0);
    }
}

// The class is instantiated in gl_fixed_driver.cpp, where the bodies above are not visible, so
// each member defined in this source is instantiated by name. A new member added here needs its
// own line, or the link fails.
template SFixedDrawState& CFixedGLDriver<2>::fixedDrawState();
template const uint8_t* CFixedGLDriver<2>::bindStreamBuffer(IBuffer*);
template void CFixedGLDriver<2>::setFixedShader(CFixedGLShader*);
template bool CFixedGLDriver<2>::setFixedValueParameter(uint8_t, uint32_t, const float*);
template bool CFixedGLDriver<2>::setFixedLightParameter(uint32_t, const CLight&, uint8_t);
template void CFixedGLDriver<2>::applyPassShader(uint32_t);
template void CFixedGLDriver<2>::commitCurrentMaterialIndirectParameters(uint32_t, CVertexStreams*,
                                                                         const uint8_t*);
template void CFixedGLDriver<2>::bindFixedTexture(uint32_t, ITexture*, uint32_t);
template void CFixedGLDriver<2>::commitFixedBindings(const CFixedGLShader&,
                                                     const std::vector<SShaderParameterDef>*,
                                                     const CGlobalMaterialParameterManager*,
                                                     const uint8_t*, uint32_t,
                                                     const SShaderParameterBinding*,
                                                     const SShaderParameterBinding*);
template uint32_t CFixedGLDriver<2>::commitMatrices(const CFixedGLShader&, const CVertexStreams&,
                                                    const uint8_t*);
template bool CFixedGLDriver<2>::setupArrays(CVertexStreams*, const uint8_t*);
template void CFixedGLDriver<2>::drawVertexPrimitiveList(CVertexStreams*, const CPrimitiveStream&,
                                                         uint32_t);
template void CFixedGLDriver<2>::endPassDraw();
template void CFixedGLDriver<2>::redrawPrimitives(const CPrimitiveStream&, uint32_t);

}  // namespace vertix::video
