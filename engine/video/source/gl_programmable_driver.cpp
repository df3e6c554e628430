#include "vertix/video/gl_programmable_driver.h"

#include <cstring>

#include "vertix/logger.h"
#include "vertix/timer.h"
#include "vertix/video/change_stamp.h"
#include "vertix/video/gl_buffer.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_query.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/light_uniforms.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/parameter_binding.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

#include "gl_uniform_upload.h"

namespace vertix::video {

namespace {

// GL has no GL_ALPHA_TEST in its ES headers: only drivers whose context
// reports the alpha-test feature ever send it.
constexpr GLenum kDriverGLAlphaTest = 0x0BC0;

const GLenum kVertexValueTypes[EVVT_COUNT] = {
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT,
};

const float kSemanticConstants[5][4] = {
    {0, 0, 0, 1},  // position, texture coordinates, skin weights and indices
    {0, 0, 1, 1},  // normal
    {1, 1, 1, 1},  // colours, custom
    {1, 0, 0, 1},  // tangents
    {0, 1, 0, 1},  // binormals
};
const float kZeroVec4[4] = {0, 0, 0, 0};

void setDriverCapability(GLenum capability, bool on) {
    if (on) {
        gl().glEnable(capability);
    } else {
        gl().glDisable(capability);
    }
}

}  // namespace

const float* getSemanticConstantValue(uint32_t semantic) {
    if (semantic == EVA_NORMAL) {
        return kSemanticConstants[1];
    }
    if (semantic == EVA_COLOR0 || semantic == EVA_COLOR1 || semantic == EVA_CUSTOM) {
        return kSemanticConstants[2];
    }
    if (semantic >= EVA_TANGENT0 && semantic < EVA_TANGENT0 + 4) {
        return kSemanticConstants[3];
    }
    if (semantic >= EVA_BINORMAL0 && semantic < EVA_BINORMAL0 + 4) {
        return kSemanticConstants[4];
    }
    if (semantic == EVA_INSTANCE_ID) {
        return kZeroVec4;
    }
    return kSemanticConstants[0];
}

void buildPassBindings(SRenderPass& pass, const std::vector<SShaderParameterDef>& definitions,
                       const CGlobalMaterialParameterManager* globals) {
    pass.bindings.clear();
    pass.automaticParameters.clear();
    pass.perPassCount = 0;
    pass.perDrawCount = 0;
    if (pass.shader == nullptr) {
        return;
    }
    IVideoDriver* driver = globals != nullptr ? globals->getDriver() : nullptr;
    const SShaderStageParameters& stage = pass.shader->getStage(0);
    std::vector<SShaderParameterBinding> global;
    auto findDefinition = [&definitions](const char* name) -> uint16_t {
        for (size_t d = 0; d < definitions.size() && d < kInvalidParameterId; ++d) {
            if (definitions[d].name == name) {
                return static_cast<uint16_t>(d);
            }
        }
        return kInvalidParameterId;
    };
    for (uint16_t i = 0; i < stage.count; ++i) {
        const uint8_t type = stage.records[i].type;
        const char* name = stage.records[i].name.c_str();
        // The driver computes the automatic types itself; a texture-coordinate
        // scale or offset is the material's when it has a parameter of that
        // name (combined with the stream's dequantisation), else automatic.
        if (i < stage.frontCount) {
            pass.automaticParameters.push_back(i);
            continue;
        }
        const uint16_t d = findDefinition(name);
        if (type >= ESPT_TEXCOORD_SCALE_OFFSET && type <= ESPT_TEXCOORD_OFFSET &&
            d == kInvalidParameterId) {
            pass.automaticParameters.push_back(i);
            continue;
        }
        if (d != kInvalidParameterId) {
            pass.bindings.push_back({i, d});
            continue;
        }
        if (globals == nullptr) {
            continue;
        }
        // The driver's own globals (lights, fogs, ...) by type and index,
        // then any global of the uniform's name.
        uint16_t id = driver != nullptr ? driver->getGlobalParameterID(pass.shader.get(), i, 0, 0)
                                        : kInvalidParameterId;
        if (id == kInvalidParameterId) {
            id = globals->getId(name);
        }
        if (id != kInvalidParameterId) {
            global.push_back({i, id});
        }
    }
    pass.perDrawCount = static_cast<uint16_t>(pass.bindings.size());
    pass.bindings.insert(pass.bindings.end(), global.begin(), global.end());
}

template <uint32_t T>
CProgrammableGLDriver<T>::CProgrammableGLDriver(IDevice* device)
    : CGLSLShaderHandler<T>(),
      CCommonGLDriver<T>(device, new CProgrammableShaderManager(device, this, true)) {
    this->driverLimit = 8;
}

template <uint32_t T>
CProgrammableGLDriver<T>::~CProgrammableGLDriver() {
    if (objectArrays.empty() || !kqf::App::HasCurrentContext() ||
        gl().glDeleteVertexArrays == nullptr) {
        return;
    }
    useDefaultVertexArray();
    std::vector<GLuint> names;
    for (const SObjectArrays& arrays : objectArrays) {
        if (arrays.vertexArray != 0) {
            names.push_back(arrays.vertexArray);
        }
    }
    if (!names.empty()) {
        gl().glDeleteVertexArrays(static_cast<GLsizei>(names.size()), names.data());
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::switchVertexArray(int32_t slot) {
    if (slot == boundObjectArrays) {
        return;
    }
    const uint32_t deletions = CCommonGLDriverBase::getBufferDeletions();
    const uint32_t index = this->getBoundBuffer(EBT_INDEX);
    if (boundObjectArrays < 0) {
        defaultIndexName = index;
        defaultIndexDeletions = deletions;
    } else {
        objectArrays[static_cast<size_t>(boundObjectArrays)].indexName = index;
        objectArrays[static_cast<size_t>(boundObjectArrays)].indexDeletions = deletions;
    }
    const SObjectArrays* arrays =
        slot >= 0 ? &objectArrays[static_cast<size_t>(slot)] : nullptr;
    gl().glBindVertexArray(arrays != nullptr ? arrays->vertexArray : 0u);
    boundObjectArrays = slot;
    // A deleted name may have come back for another buffer: what the array
    // holds is then unknown, and the next index bind is sent.
    constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    const uint32_t held = arrays != nullptr ? arrays->indexName : defaultIndexName;
    const uint32_t heldDeletions =
        arrays != nullptr ? arrays->indexDeletions : defaultIndexDeletions;
    this->setBoundBuffer(EBT_INDEX, heldDeletions == deletions ? held : kUnknown);
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::objectArraySet(const CVertexStreams* streams) {
    // Every bit of the address mixed into the set: streams lie a fixed size
    // apart among the other allocations, which a plain modulus or a single
    // multiplication folds onto few sets, and a set of more streams than
    // ways drawn in turn specifies each of them again at every draw.
    uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(streams));
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    return static_cast<uint32_t>(hash % kObjectArraySets) * kObjectArrayWays;
}

template <uint32_t T>
int32_t CProgrammableGLDriver<T>::findHeldObjectArrays(const CShader* shader,
                                                       const CVertexStreams* streams,
                                                       const CPrimitiveStream& primitives,
                                                       uint64_t clock) {
    const IBuffer* index = primitives.getIndexBuffer();
    if (objectArrays.empty() || index == nullptr) {
        return -1;
    }
    const uint32_t first = objectArraySet(streams);
    for (uint32_t way = 0; way < kObjectArrayWays; ++way) {
        SObjectArrays& arrays = objectArrays[first + way];
        if (arrays.streams != streams) {
            continue;
        }
        if (!arrays.specified || arrays.shader != shader || arrays.passMap != repeated.passMap) {
            return -1;
        }
        if (arrays.clock == clock && arrays.drawnIndex == index) {
            return static_cast<int32_t>(first + way);
        }
        if (index->getType() != EBT_INDEX || (index->getUsage() & 0x8Fu) == EBU_NONE ||
            !index->isBound()) {
            return -1;
        }
        if (arrays.clock == clock) {
            return static_cast<int32_t>(first + way);
        }
        // The buffers are the streams' own while their stamp holds; a buffer
        // takes a stamp whenever it is marked for an upload.
        bool holds = arrays.streamsStamp == streams->getChangeStamp() &&
                     arrays.programStamp == shader->getProgramStamp();
        for (uint32_t b = 0; holds && b < arrays.bufferCount; ++b) {
            holds = arrays.bufferStamps[b] == arrays.buffers[b]->getChangeStamp() &&
                    (arrays.buffers[b]->getFlags() & (IBuffer::kDirty | IBuffer::kPending)) == 0;
        }
        if (!holds) {
            return -1;
        }
        arrays.clock = clock;
        return static_cast<int32_t>(first + way);
    }
    return -1;
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::bindObjectArrays(CShader* shader, CVertexStreams* streams,
                                                const CPrimitiveStream& primitives,
                                                const uint8_t* map, const uint8_t** indexBase) {
    if constexpr (T != 16) {
        return false;
    } else {
        const IBuffer* index = primitives.getIndexBuffer();
        if (gl().glBindVertexArray == nullptr || gl().glGenVertexArrays == nullptr ||
            index == nullptr || index->getType() != EBT_INDEX ||
            (index->getUsage() & 0x8Fu) == EBU_NONE || !index->isBound()) {
            return false;
        }
        // Only streams that a vertex array object can hold: every attribute
        // the shader reads from a bound GL buffer (client memory and the
        // constants of missing attributes are not array-object state), none
        // per instance.
        const CVertexStreams& view = *streams;
        const uint32_t count = shader->getVertexAttributeCount();
        const SShaderVertexAttribute* attributes = shader->getVertexAttributes();
        const IBuffer* buffers[kRepeatedBuffers] = {};
        uint32_t bufferCount = 0;
        for (uint32_t a = 0; a < count; ++a) {
            const uint32_t semantic = attributes[a].semantic;
            const uint8_t streamIndex = semantic < EVA_COUNT ? map[semantic] : 255;
            if (streamIndex == 255 || streamIndex >= view.getStreamCount() ||
                attributes[a].index >= 32) {
                return false;
            }
            const SVertexStream& stream = view.getStream(streamIndex);
            const IBuffer* buffer = stream.buffer.get();
            if (buffer == nullptr || stream.extra != 0 || stream.type >= EVVT_COUNT ||
                (buffer->getUsage() & 0x8Fu) == EBU_NONE || !buffer->isBound() ||
                (buffer->getFlags() & (IBuffer::kDirty | IBuffer::kPending)) != 0) {
                return false;
            }
            bool known = false;
            for (uint32_t b = 0; b < bufferCount; ++b) {
                known = known || buffers[b] == buffer;
            }
            if (!known) {
                if (bufferCount == kRepeatedBuffers) {
                    return false;
                }
                buffers[bufferCount++] = buffer;
            }
        }
        if (objectArrays.empty()) {
            objectArrays.resize(kObjectArraySets * kObjectArrayWays);
        }
        // The way holding these streams, else the one used longest ago.
        const uint32_t first = objectArraySet(streams);
        uint32_t chosen = first;
        for (uint32_t way = 0; way < kObjectArrayWays; ++way) {
            const SObjectArrays& candidate = objectArrays[first + way];
            if (candidate.streams == streams) {
                chosen = first + way;
                break;
            }
            if (candidate.lastUse < objectArrays[chosen].lastUse) {
                chosen = first + way;
            }
        }
        const auto slot = static_cast<int32_t>(chosen);
        SObjectArrays& arrays = objectArrays[chosen];
        arrays.lastUse = ++objectArrayUses;
        if (arrays.vertexArray == 0) {
            GLuint name = 0;
            gl().glGenVertexArrays(1, &name);
            if (name == 0) {
                return false;
            }
            arrays.vertexArray = name;
        }
        bool holds = arrays.specified && arrays.streams == streams &&
                     arrays.streamsStamp == view.getChangeStamp() && arrays.shader == shader &&
                     arrays.programStamp == shader->getProgramStamp() &&
                     arrays.passMap == repeated.passMap && arrays.bufferCount == bufferCount;
        for (uint32_t b = 0; holds && b < bufferCount; ++b) {
            holds = arrays.buffers[b] == buffers[b] &&
                    arrays.bufferStamps[b] == buffers[b]->getChangeStamp();
        }
        switchVertexArray(slot);
        if (!holds) {
            uint32_t enabled = 0;
            for (uint32_t a = 0; a < count; ++a) {
                const SShaderVertexAttribute& attribute = attributes[a];
                const uint32_t semantic = attribute.semantic;
                const SVertexStream& stream = view.getStream(map[semantic]);
                const uint8_t* base = nullptr;
                bindBufferForDrawing(stream.buffer.get(), &base);
                const uint32_t components =
                    stream.count < attribute.arraySize || attribute.arraySize == 0
                        ? stream.count
                        : attribute.arraySize;
                const bool normalized = stream.type != EVVT_FLOAT && semantic < 32 &&
                                        ((kNormalizedSemanticMask >> semantic) & 1u) != 0;
                gl().glVertexAttribPointer(
                    attribute.index, static_cast<GLint>(components), kVertexValueTypes[stream.type],
                    normalized ? GL_TRUE : GL_FALSE, stream.stride,
                    reinterpret_cast<const void*>(static_cast<uintptr_t>(stream.offset)));
                enabled |= 1u << attribute.index;
            }
            uint32_t changed = arrays.enabledMask ^ enabled;
            while (changed != 0) {
                const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(changed));
                if ((enabled >> bit) & 1u) {
                    gl().glEnableVertexAttribArray(bit);
                } else {
                    gl().glDisableVertexAttribArray(bit);
                }
                changed &= changed - 1;
            }
            arrays.enabledMask = enabled;
            arrays.streams = streams;
            arrays.streamsStamp = view.getChangeStamp();
            arrays.shader = shader;
            arrays.programStamp = shader->getProgramStamp();
            arrays.passMap = repeated.passMap;
            arrays.bufferCount = bufferCount;
            for (uint32_t b = 0; b < bufferCount; ++b) {
                arrays.buffers[b] = buffers[b];
                arrays.bufferStamps[b] = buffers[b]->getChangeStamp();
            }
            arrays.specified = true;
            // Looked at once more before the clock stands for its stamps.
            arrays.clock = 0;
        }
        *indexBase = bindBufferObject(primitives.getIndexBuffer());
        return true;
    }
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::programOf(IShader* shader) {
    if (shader == nullptr) {
        return 0;
    }
    auto* s = static_cast<CShader*>(shader);
    if ((s->getFlags() & IShader::kUsed) == 0) {
        s->prepare();
    }
    return s->isComplete() ? s->getGLProgram() : 0;
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::getCurrentShaderFlags(uint32_t& flags) const {
    flags = this->currentShader != nullptr ? this->currentShader->getFlags() : 0;
    return this->currentShader != nullptr;
}

// ---- Shadow state ----

template <uint32_t T>
bool CProgrammableGLDriver<T>::isUniformHeld(int32_t location, const void* bytes, uint32_t size) {
    auto* shader = static_cast<CShader*>(this->currentShader.get());
    return shader != nullptr && shader->getGLProgram() != 0 &&
           shader->isUniformSent(uniformEpoch, location, bytes, size);
}

template <uint32_t T>
void CProgrammableGLDriver<T>::applyShadowRenderState() {
    const SRenderState& a = this->appliedRenderState;
    setDriverCapability(GL_BLEND, a.getBlend());
    if (this->features.test(EDF_ALPHA_TEST)) {
        setDriverCapability(kDriverGLAlphaTest, this->alphaTestEnabled != 0);
    }
    const bool separate = this->features.test(EDF_BLEND_SEPARATE);
    if (this->features.test(EDF_BLEND_EQUATION)) {
        // Without separate equations both take the colour equation.
        gl().glBlendEquationSeparate(
            getGLBlendEquation(a.getBlendEquation()),
            getGLBlendEquation(separate ? a.getBlendEquationAlpha() : a.getBlendEquation()));
    }
    gl().glBlendFuncSeparate(getGLBlendFactor(a.getBlendSrc()), getGLBlendFactor(a.getBlendDst()),
                             getGLBlendFactor(separate ? a.getBlendSrcAlpha() : a.getBlendSrc()),
                             getGLBlendFactor(separate ? a.getBlendDstAlpha() : a.getBlendDst()));
    this->resendCommonShadowState();
    gl().glStencilOp(getGLStencilOp(a.getStencilFail()), getGLStencilOp(a.getStencilDepthFail()),
                     getGLStencilOp(a.getStencilPass()));
    for (uint32_t k = 0; k < 4; ++k) {
        if (this->hasExtension(EGLX_ARRAY_BUFFER + k)) {
            gl().glBindBuffer(CCommonGLDriverBase::getGLBufferTarget(k), this->getBoundBuffer(k));
        }
    }
    if (this->features.test(EDF_TRANSFORM_FEEDBACK)) {
        setDriverCapability(GL_RASTERIZER_DISCARD, this->rasterizerDiscard != 0);
        if constexpr (T == 16) {
            // The capture in progress keeps its object bound.
            const auto* feedback =
                static_cast<const CGLTransformFeedback<T>*>(this->activeTransformFeedback);
            gl().glBindTransformFeedback(GL_TRANSFORM_FEEDBACK,
                                         feedback != nullptr ? feedback->getGLName() : 0u);
        }
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::restoreShadowState() {
    // Someone else drew on the context: what the programs hold and where the
    // attributes point are no longer known.
    ++uniformEpoch;
    sentPointerMask = 0;
    repeated = SRepeatedDraw();
    useDefaultVertexArray();
    if (!objectArrays.empty()) {
        // The other hand may have bound an array object of its own, or
        // changed one of ours while it was bound: each is specified again
        // before its next use.
        gl().glBindVertexArray(0);
        for (SObjectArrays& arrays : objectArrays) {
            arrays.specified = false;
            arrays.indexDeletions = CCommonGLDriverBase::getBufferDeletions() - 1u;
        }
    }
    for (SCommittedMaterialList& record : committedLists) {
        record = SCommittedMaterialList();
    }
    applyShadowRenderState();
    if (this->currentShader != nullptr) {
        gl().glUseProgram(programOf(this->currentShader.get()));
        const int32_t count = this->maxVertexAttributes;
        for (int32_t i = 0; i < count; ++i) {
            if (i < 32 && (this->enabledAttributes & (1u << i)) != 0) {
                gl().glEnableVertexAttribArray(static_cast<GLuint>(i));
            } else {
                gl().glDisableVertexAttribArray(static_cast<GLuint>(i));
            }
        }
        // The divisors are vertex-array state too: what the cache believes is
        // sent again, or a per-instance stream left by the other hand would
        // step wrongly in the next draw.
        if (this->features.test(EDF_INSTANCED_ARRAYS)) {
            for (int32_t i = 0; i < count && i < 30; ++i) {
                sendDivisor(static_cast<uint32_t>(i), this->cachedDivisors[i]);
            }
        }
    }
    if (this->currentMaterial != nullptr) {
        const SRenderPass* pass = this->getCurrentPass(0);
        if (pass != nullptr && pass->shader != nullptr && pass->shader->isComplete()) {
            const SShaderParameterBinding* first = pass->bindings.data();
            const uint32_t count =
                pass->perPassCount <= pass->bindings.size() ? pass->perPassCount : 0;
            commitMaterialParameters(pass->shader.get(), this->currentMaterial.get(), first,
                                     first + count, nullptr, nullptr, 0);
        }
    }
}

// ---- Interface operations ----

template <uint32_t T>
void CProgrammableGLDriver<T>::setOption(uint32_t option, bool on) {
    if ((option & EDO_PROGRAM_BINARIES) != 0 && on != this->hasOption(EDO_PROGRAM_BINARIES)) {
        if (on) {
            auto text = [](GLenum name) {
                return reinterpret_cast<const char*>(gl().glGetString(name));
            };
            on = this->openProgramBinaryCache(text(GL_EXTENSIONS), text(GL_VERSION),
                                              text(GL_RENDERER), text(GL_VENDOR));
        } else {
            this->dropProgramBinaries();
        }
    }
    IVideoDriver::setOption(option, on);
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::writeFramebufferImpl(const core::rect<int32_t>&, uint32_t, uint32_t,
                                                    uint32_t, const void*) {
    gl().glUseProgram(0);
    log("writeFramebufferImpl: writing color/depth/stencil not supported", ELL_ERROR);
    gl().glUseProgram(programOf(this->currentShader.get()));
    return false;
}

// ---- Buffers and vertex arrays ----

template <uint32_t T>
bool CProgrammableGLDriver<T>::bindBufferForDrawing(IBuffer* buffer, const uint8_t** base) {
    *base = nullptr;
    if (buffer == nullptr) {
        return false;
    }
    if ((buffer->getUsage() & 0x8Fu) == EBU_NONE) {
        *base = static_cast<const uint8_t*>(buffer->getClientData());
        // Client memory is read with no buffer bound to the target.
        this->bindBufferCached(buffer->getType(), 0);
        return *base != nullptr;
    }
    auto* glBuffer = static_cast<CBuffer*>(buffer);
    glBuffer->bindForDrawing();
    return glBuffer->isBound();
}

template <uint32_t T>
const uint8_t* CProgrammableGLDriver<T>::bindBufferObject(IBuffer* buffer) {
    const uint8_t* base = nullptr;
    bindBufferForDrawing(buffer, &base);
    return base;
}

template <uint32_t T>
void CProgrammableGLDriver<T>::sendDivisor(uint32_t location, uint32_t divisor) {
    // ES 3.0 has the divisor in core; ES 2.0 only through the extension.
    if constexpr (T == 16) {
        gl().glVertexAttribDivisor(location, divisor);
    } else {
        gl().glVertexAttribDivisorEXT(location, divisor);
    }
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::setupArrays(CShader* shader, CVertexStreams* streams,
                                           const uint8_t* attributeMap) {
    // The arrays change: what the last draw's record says of them is over.
    repeated.geometryValid = false;
    useDefaultVertexArray();
    uint32_t newMask = 0;
    bool anyInstanced = false;
    // A deleted buffer's name may now stand for another buffer.
    const uint32_t deletions = CCommonGLDriverBase::getBufferDeletions();
    if (deletions != sentPointerDeletions) {
        sentPointerMask = 0;
        sentPointerDeletions = deletions;
    }
    IBuffer* lastBuffer = nullptr;
    const uint8_t* base = nullptr;
    bool usable = false;
    // What GL has bound as the vertex buffer changes only where a stream's
    // buffer is bound below, so it is read there, once per buffer rather
    // than once per attribute (each read of the cache costs a full barrier).
    uint32_t boundVertexBuffer = 0;
    const uint32_t count = shader != nullptr ? shader->getVertexAttributeCount() : 0;
    const SShaderVertexAttribute* attributes =
        shader != nullptr ? shader->getVertexAttributes() : nullptr;
    for (uint32_t a = 0; a < count; ++a) {
        const SShaderVertexAttribute& attribute = attributes[a];
        const GLuint location = attribute.index;
        const uint32_t semantic = attribute.semantic;
        const uint8_t streamIndex =
            (attributeMap != nullptr && semantic < EVA_COUNT) ? attributeMap[semantic] : 255;
        if (streams == nullptr || streamIndex == 255 || streamIndex >= streams->getStreamCount()) {
            gl().glVertexAttrib4fv(location, getSemanticConstantValue(semantic));
            continue;
        }
        const SVertexStream& stream =
            static_cast<const CVertexStreams*>(streams)->getStream(streamIndex);
        // A per-instance stream on a context that cannot step attributes per
        // instance would be read per vertex: every instance gets the
        // semantic's constant instead.
        const uint32_t divisor = stream.extra;
        if (divisor != 0 && !this->features.test(EDF_INSTANCED_ARRAYS)) {
            gl().glVertexAttrib4fv(location, getSemanticConstantValue(semantic));
            continue;
        }
        if (stream.buffer.get() != lastBuffer) {
            lastBuffer = stream.buffer.get();
            usable = bindBufferForDrawing(lastBuffer, &base);
            boundVertexBuffer = this->getBoundBuffer(EBT_VERTEX);
        }
        if (!usable || stream.type >= EVVT_COUNT) {
            gl().glVertexAttrib4fv(location, getSemanticConstantValue(semantic));
            continue;
        }
        const uint32_t components = stream.count < attribute.arraySize || attribute.arraySize == 0
                                        ? stream.count
                                        : attribute.arraySize;
        const bool normalized = stream.type != EVVT_FLOAT && semantic < 32 &&
                                ((kNormalizedSemanticMask >> semantic) & 1u) != 0;
        // A bound buffer object has no client base: GL takes the offset
        // itself as the pointer (adding it to a null pointer is undefined).
        const void* pointer =
            base != nullptr ? static_cast<const void*>(base + stream.offset)
                            : reinterpret_cast<const void*>(static_cast<uintptr_t>(stream.offset));
        const SSentPointer wanted{boundVertexBuffer,
                                  pointer,
                                  static_cast<int32_t>(components),
                                  kVertexValueTypes[stream.type],
                                  static_cast<int32_t>(stream.stride),
                                  normalized};
        if (location >= 32 || (sentPointerMask & (1u << location)) == 0 ||
            !(sentPointers[location] == wanted)) {
            gl().glVertexAttribPointer(location, static_cast<GLint>(components),
                                       kVertexValueTypes[stream.type],
                                       normalized ? GL_TRUE : GL_FALSE, stream.stride, pointer);
            if (location < 32) {
                sentPointers[location] = wanted;
                sentPointerMask |= 1u << location;
            }
        }
        if (this->features.test(EDF_INSTANCED_ARRAYS) && location < 30 &&
            this->cachedDivisors[location] != divisor) {
            sendDivisor(location, divisor);
            this->cachedDivisors[location] = static_cast<uint8_t>(divisor);
        }
        anyInstanced = anyInstanced || divisor != 0;
        if (location < 32) {
            newMask |= 1u << location;
        }
    }
    uint32_t changed = this->enabledAttributes ^ newMask;
    while (changed != 0) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(changed));
        if ((newMask >> bit) & 1u) {
            gl().glEnableVertexAttribArray(bit);
        } else {
            gl().glDisableVertexAttribArray(bit);
        }
        changed &= changed - 1;
    }
    this->enabledAttributes = newMask;
    return anyInstanced;
}

template <uint32_t T>
void CProgrammableGLDriver<T>::drawVertexPrimitiveList(CVertexStreams* streams,
                                                       const CPrimitiveStream& primitives,
                                                       uint32_t instanceCount) {
    // The repeated road first: it is taken only with the recorded program,
    // which was complete, and whose completeness changes only with a link
    // or unload, each taking a stamp the road looks at.
    if (repeated.valid && drawRepeated(streams, primitives, instanceCount)) {
        return;
    }
    // Without a program GL's result is undefined: a material whose shader
    // failed draws nothing rather than garbage.
    if (this->currentMaterial != nullptr &&
        (this->currentShader == nullptr || !this->currentShader->isComplete())) {
        // The target and its pending clears are still committed.
        this->commitRenderTarget();
        return;
    }
    repeated.valid = false;
    // The common road binds the index buffer before it sets up the arrays:
    // into the default vertex array, which the set-up is for.
    useDefaultVertexArray();
    CCommonGLDriver<T>::drawVertexPrimitiveList(streams, primitives, instanceCount);
    // Recorded from the second draw in a row with the same material: a draw
    // that changes material every time pays nothing for the road.
    const CMaterial* material = this->currentMaterial.get();
    const uint64_t stamp = material != nullptr ? material->getChangeStamp() : 0;
    if (material != nullptr && material == lastCommonDrawMaterial &&
        stamp == lastCommonDrawMaterialStamp) {
        recordRepeatedDraw(streams, primitives, instanceCount);
    }
    lastCommonDrawMaterial = material;
    lastCommonDrawMaterialStamp = stamp;
}

template <uint32_t T>
void CProgrammableGLDriver<T>::recordRepeatedDraw(CVertexStreams* streams,
                                                  const CPrimitiveStream& primitives,
                                                  uint32_t instanceCount) {
    SRepeatedDraw& r = repeated;
    r.valid = false;
    r.geometryValid = false;
    // Before the stamps are read (see SRepeatedDraw::clock).
    r.clock = nextChangeStamp();
    const CMaterial* material = this->currentMaterial.get();
    const CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (streams == nullptr || instanceCount != 0 || renderer == nullptr ||
        this->activeTransformFeedback != nullptr || this->getMaterialPassCount() != 1) {
        return;
    }
    const SRenderPass* p = this->getCurrentPass(0);
    auto* shader = static_cast<CShader*>(this->currentShader.get());
    if (p == nullptr || shader == nullptr || p->shader.get() != shader || !shader->isComplete() ||
        shader->getStage(0).extraFrontCount + shader->getStage(1).extraFrontCount != 0) {
        return;
    }
    const size_t total = p->bindings.size();
    const size_t perPass = p->perPassCount <= total ? p->perPassCount : total;
    const size_t perDraw = perPass + p->perDrawCount <= total ? p->perDrawCount : total - perPass;
    // Globals change without the material knowing; a per-draw list that is
    // not held (textures, lights, stream-dependent values) is sent again.
    if ((this->globalParameters != nullptr && perPass + perDraw < total) ||
        (perDraw != 0 && committedLists[0].pass != p)) {
        return;
    }
    r.matrixCount = 0;
    for (uint16_t ref : p->automaticParameters) {
        const SShaderParameter* record = findShaderParameterRecord(*shader, ref, 0);
        if (record == nullptr || record->index == 0xFFFFFFFFu) {
            continue;
        }
        if (record->type < kFirstMatrixType || record->type >= kFirstMatrixType + kMatrixCount ||
            r.matrixCount == kRepeatedMatrices) {
            return;
        }
        r.matrices[r.matrixCount++] = {location(*record), static_cast<uint8_t>(record->type),
                                       static_cast<uint8_t>(record->valueType)};
    }
    const IRenderTarget* current = this->getCurrentRenderTarget();
    if (current != this->boundRenderTarget.get() ||
        (this->boundRenderTarget != nullptr && this->boundRenderTarget->isDirty()) ||
        (this->renderTargetTop != nullptr && this->renderTargetTop->firstClear != -1)) {
        return;
    }
    const uint8_t* passMap = this->getMaterialPassAttributeMap(0);
    uint8_t defaultMap[EVA_COUNT];
    const uint8_t* map = passMap;
    if (map == nullptr) {
        std::memset(defaultMap, 255, sizeof(defaultMap));
        streams->buildAttributeMap(defaultMap);
        map = defaultMap;
    }
    // A quantised position moves the world matrix for the draw.
    if (findDequantization(streams, map, EVA_POSITION) != nullptr) {
        return;
    }
    const CMaterialVertexAttributeMap* maps = this->currentAttributeMap.get();
    r.material = material;
    r.materialStamp = material->getChangeStamp();
    r.renderer = renderer;
    r.rendererStamp = renderer->getChangeStamp();
    r.shader = shader;
    r.programStamp = shader->getProgramStamp();
    r.attributeMaps = maps;
    r.attributeMapsStamp = maps != nullptr ? maps->getChangeStamp() : 0;
    r.passMap = passMap;
    r.list = committedLists[0];
    r.epoch = uniformEpoch;
    r.technique = this->currentTechnique;
    r.blending = p->renderState.getBlend();
    r.valid = true;
    recordRepeatedGeometry(shader, streams, primitives, map);
}

template <uint32_t T>
void CProgrammableGLDriver<T>::recordRepeatedGeometry(CShader* shader,
                                                      const CVertexStreams* streams,
                                                      const CPrimitiveStream& primitives,
                                                      const uint8_t* map) {
    SRepeatedDraw& r = repeated;
    r.geometryValid = false;
    r.arraysSlot = -1;
    r.bufferCount = 0;
    // A buffer whose GL side is missing or failed is tried again by every
    // draw's set-up: only usable ones are recorded.
    auto usable = [](const IBuffer* buffer) {
        return (buffer->getUsage() & 0x8Fu) == EBU_NONE ? buffer->getClientData() != nullptr
                                                        : buffer->isBound();
    };
    const uint32_t count = shader->getVertexAttributeCount();
    const SShaderVertexAttribute* attributes = shader->getVertexAttributes();
    for (uint32_t a = 0; a < count; ++a) {
        const uint32_t semantic = attributes[a].semantic;
        const uint8_t index = semantic < EVA_COUNT ? map[semantic] : 255;
        if (index == 255 || index >= streams->getStreamCount()) {
            continue;
        }
        const SVertexStream& stream = streams->getStream(index);
        const IBuffer* buffer = stream.buffer.get();
        if (stream.extra != 0 || buffer == nullptr || !usable(buffer)) {
            return;
        }
        bool known = false;
        for (uint32_t b = 0; b < r.bufferCount; ++b) {
            known = known || r.buffers[b] == buffer;
        }
        if (!known) {
            if (r.bufferCount == kRepeatedBuffers) {
                return;
            }
            r.buffers[r.bufferCount] = buffer;
            r.bufferStamps[r.bufferCount] = buffer->getChangeStamp();
            ++r.bufferCount;
        }
    }
    const IBuffer* index = primitives.getIndexBuffer();
    r.indexBuffer = index;
    r.indexBase = nullptr;
    r.indexName = 0;
    if (index != nullptr) {
        if (index->getType() != EBT_INDEX || !usable(index)) {
            return;
        }
        if ((index->getUsage() & 0x8Fu) == EBU_NONE) {
            r.indexBase = static_cast<const uint8_t*>(index->getClientData());
        } else {
            r.indexName = static_cast<const CBuffer*>(index)->getGLName();
        }
        if (this->getBoundBuffer(EBT_INDEX) != r.indexName) {
            return;
        }
        r.indexStamp = index->getChangeStamp();
    }
    r.streams = streams;
    r.streamsStamp = streams->getChangeStamp();
    r.geometryValid = true;
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::drawRepeated(CVertexStreams* streams,
                                            const CPrimitiveStream& primitives,
                                            uint32_t instanceCount) {
    SRepeatedDraw& r = repeated;
    const CMaterial* material = this->currentMaterial.get();
    auto* shader = static_cast<CShader*>(this->currentShader.get());
    const CMaterialVertexAttributeMap* maps = this->currentAttributeMap.get();
    if (instanceCount != 0 || streams == nullptr || material != r.material || shader != r.shader ||
        maps != r.attributeMaps || uniformEpoch != r.epoch ||
        this->currentTechnique != r.technique || this->activeTransformFeedback != nullptr ||
        !(committedLists[0] == r.list)) {
        return false;
    }
    // Read before anything is looked at: a stamp taken from here on shows
    // at the next draw.
    const uint64_t clock = nextChangeStamp();
    const bool unchanged = clock == r.clock;
    if (!unchanged) {
        const CMaterialRenderer* renderer = material->getRenderer();
        if (material->getChangeStamp() != r.materialStamp || renderer != r.renderer ||
            renderer->getChangeStamp() != r.rendererStamp ||
            shader->getProgramStamp() != r.programStamp ||
            (maps != nullptr && maps->getChangeStamp() != r.attributeMapsStamp)) {
            return false;
        }
    }
    if (this->getCurrentRenderTarget() != this->boundRenderTarget.get() ||
        (this->boundRenderTarget != nullptr && this->boundRenderTarget->isDirty()) ||
        (this->renderTargetTop != nullptr && this->renderTargetTop->firstClear != -1)) {
        return false;
    }
    IBuffer* index = primitives.getIndexBuffer();
    // The vertex array bound is the one the record was drawn from.
    bool sameGeometry = r.geometryValid && streams == r.streams && index == r.indexBuffer &&
                        r.arraysSlot == boundObjectArrays &&
                        (index == nullptr || this->getBoundBuffer(EBT_INDEX) == r.indexName);
    if (sameGeometry && !unchanged) {
        // The arrays' own record is looked at below.
        sameGeometry = r.arraysSlot < 0 && streams->getChangeStamp() == r.streamsStamp &&
                       (index == nullptr || index->getChangeStamp() == r.indexStamp);
        for (uint32_t b = 0; sameGeometry && b < r.bufferCount; ++b) {
            sameGeometry = r.buffers[b]->getChangeStamp() == r.bufferStamps[b];
        }
    }
    const uint8_t* map = r.passMap;
    uint8_t defaultMap[EVA_COUNT];
    // The streams' own array object, when it holds them: their map and
    // dequantisation were looked at when it was specified.
    const int32_t heldArrays =
        sameGeometry ? -1 : findHeldObjectArrays(shader, streams, primitives, clock);
    if (!sameGeometry && heldArrays < 0) {
        if (map == nullptr) {
            std::memset(defaultMap, 255, sizeof(defaultMap));
            streams->buildAttributeMap(defaultMap);
            map = defaultMap;
        }
        if (findDequantization(streams, map, EVA_POSITION) != nullptr) {
            return false;
        }
    }

    // What the common road does for such a draw, without the steps the
    // record shows to hold.
    this->flags |= EDFL_COMMITTING;
    // An index type of 255 draws the vertices in order.
    const bool indexed = index != nullptr && primitives.getIndexType() != 255;
    const uint32_t primitiveType = primitives.getPrimitiveType();
    const uint32_t elements = indexed ? primitives.getIndexCount() : primitives.getVertexCount();
    this->countDrawCall(
        primitiveType == EPT_TRIANGLES ? elements / 3 : video::getPrimitiveCount(primitiveType, elements),
        r.blending);
    if (this->framebufferStateDirty) {
        this->commitFramebufferState();
    }
    if (this->renderStateDirty) {
        this->commitRenderState();
    }
    const uint8_t* indexBase = r.indexBase;
    bool ownArrays = false;
    uint32_t indexName = 0;
    if (heldArrays >= 0) {
        switchVertexArray(heldArrays);
        SObjectArrays& arrays = this->objectArrays[static_cast<size_t>(heldArrays)];
        arrays.lastUse = ++objectArrayUses;
        // The array object most often holds this index buffer already, with
        // nothing to upload: known without looking at the buffer while no
        // stamp was taken since it was last drawn so.
        indexBase = nullptr;
        if (arrays.drawnIndex == index && arrays.clock == clock &&
            this->getBoundBuffer(EBT_INDEX) == arrays.drawnIndexName) {
            indexName = arrays.drawnIndexName;
        } else {
            indexName = static_cast<const CBuffer*>(index)->getGLName();
            if (this->getBoundBuffer(EBT_INDEX) != indexName ||
                (index->getFlags() & (IBuffer::kDirty | IBuffer::kPending)) != 0) {
                indexBase = bindBufferObject(index);
                indexName = static_cast<const CBuffer*>(index)->getGLName();
            }
            // Recorded as of this draw's clock: a stamp the upload took
            // shows at the next draw.
            arrays.drawnIndex = index;
            arrays.drawnIndexName = indexName;
        }
        ownArrays = true;
    } else if (!sameGeometry) {
        ownArrays = bindObjectArrays(shader, streams, primitives, map, &indexBase);
        if (!ownArrays) {
            useDefaultVertexArray();
            indexBase = index != nullptr ? bindBufferObject(index) : nullptr;
        }
    }
    for (uint32_t m = 0; m < r.matrixCount; ++m) {
        const typename SRepeatedDraw::SMatrixUniform& uniform = r.matrices[m];
        const uint32_t type = uniform.type;
        const uint32_t bit = 1u << (type - kFirstMatrixType);
        core::CMatrix4<float>& entry = matrixCache[type - kFirstMatrixType];
        if ((matrixDirty & bit) == 0) {
            // Unchanged since it was last computed: the program most likely
            // holds it, which the check finds without a call into GL.
            if (uniform.declared == ESPVT_FLOAT4X4) {
                sendUniformMatrix4f(this, uniform.location, 1, entry.pointer());
                continue;
            }
        } else if (uniform.declared == ESPVT_FLOAT4X4) {
            // A new value, as after every new world matrix: sent without
            // comparing it with the old one, and noted as sent.
            constexpr uint32_t kWorldViewProjection = 72;
            constexpr uint32_t kViewProjection = 73;
            constexpr uint32_t kWorld = 70;
            if (type == kWorldViewProjection &&
                (matrixDirty & (1u << (kViewProjection - kFirstMatrixType))) == 0) {
                entry = matrixCache[kViewProjection - kFirstMatrixType] *
                        matrixCache[kWorld - kFirstMatrixType];
                matrixDirty &= ~bit;
            } else {
                updateMatrixForShader(type, 0);
            }
            gl().glUniformMatrix4fv(uniform.location, 1, GL_FALSE, entry.pointer());
            shader->noteMatrixSent(uniformEpoch, uniform.location, entry.pointer());
            continue;
        }
        const core::CMatrix4<float>& value =
            (matrixDirty & bit) != 0 ? updateMatrixForShader(type, 0) : entry;
        if (uniform.declared == ESPVT_FLOAT4X4) {
            sendUniformMatrix4f(this, uniform.location, 1, value.pointer());
        } else if (uniform.declared == ESPVT_FLOAT3X3) {
            const float m3[9] = {value[0], value[1], value[2], value[4], value[5],
                                 value[6], value[8], value[9], value[10]};
            sendUniformMatrix3f(this, uniform.location, 1, m3);
        } else if (uniform.declared == ESPVT_FLOAT2X2) {
            const float m2[4] = {value[0], value[1], value[4], value[5]};
            sendUniformMatrix2f(this, uniform.location, 1, m2);
        }
    }
    bool instancing = false;
    if (heldArrays >= 0) {
        // The record stands for the array object's own, whose stamps are
        // looked at again once one was taken.
        SRepeatedDraw& record = repeated;
        record.arraysSlot = heldArrays;
        record.bufferCount = 0;
        record.indexBuffer = index;
        record.indexBase = nullptr;
        record.indexName = indexName;
        record.streams = streams;
        record.geometryValid = this->getBoundBuffer(EBT_INDEX) == record.indexName;
    } else if (!sameGeometry) {
        if (!ownArrays) {
            instancing = setupArrays(shader, streams, map);
        }
        recordRepeatedGeometry(shader, streams, primitives, map);
    }
    const SRenderState& applied = this->appliedRenderState;
    if (applied.getDepthTest() && applied.getDepthWrite()) {
        this->depthWritten = true;
    }
    if (this->appliedFramebufferState.getStencilWriteMask() != 0 && applied.getStencilTest()) {
        this->stencilWritten = true;
    }
    // An indexed triangle list drawn filled, the common case, is one call;
    // the rest (lines, points, quads, unindexed or instanced) take the common
    // road's draw.
    const uint32_t indexType = primitives.getIndexType();
    if (indexed && !instancing && indexType < 3 && primitiveType == EPT_TRIANGLES &&
        this->appliedRenderState.getPolygonMode() == EPM_FILL) {
        static constexpr GLenum kIndexTypes[3] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT,
                                                  GL_UNSIGNED_INT};
        const GLsizei indexCount = static_cast<GLsizei>(elements);
        if (indexCount > 0) {
            gl().glDrawElements(GL_TRIANGLES, indexCount, kIndexTypes[indexType],
                                reinterpret_cast<const void*>(
                                    reinterpret_cast<uintptr_t>(indexBase) +
                                    primitives.getIndexOffset()));
        }
    } else {
        this->drawStream(primitives, indexBase, instancing ? 1 : 0);
    }
    this->endPassDraw();
    this->flags &= ~EDFL_COMMITTING;
    ++repeatedDraws;
    r.clock = clock;
    return true;
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) {
    return setupArrays(static_cast<CShader*>(this->currentShader.get()), streams, attributeMap);
}

// ---- Shaders and passes ----

template <uint32_t T>
void CProgrammableGLDriver<T>::commitShader(IShader* shader) {
    if constexpr (T == 16) {
        if (this->transformFeedbackActive) {
            gl().glEndTransformFeedback();
        }
    }
    this->transformFeedbackActive = false;
    gl().glUseProgram(programOf(shader));
    if (this->features.test(EDF_ALPHA_TEST)) {
        const bool wants = shader != nullptr && (shader->getFlags() & IShader::kHasAlphaTest) != 0;
        if (wants) {
            if (this->alphaTestEnabled == 0) {
                gl().glEnable(kDriverGLAlphaTest);
                this->alphaTestEnabled = 1;
            }
            this->alphaFunction = shader->getAlphaFunc();
        } else if (this->alphaTestEnabled != 0) {
            gl().glDisable(kDriverGLAlphaTest);
            this->alphaTestEnabled = 0;
        }
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::applyPassShader(uint32_t pass) {
    const SRenderPass* p = this->getCurrentPass(pass);
    IShader* shader = p != nullptr ? p->shader.get() : nullptr;
    if (shader != this->currentShader.get()) {
        commitShader(shader);
        this->currentShader = shader;
    }
    if (p != nullptr && shader != nullptr && shader->isComplete()) {
        const uint32_t count = p->perPassCount <= p->bindings.size() ? p->perPassCount : 0;
        if (count != 0) {
            // Another material's values may land where a record's list put
            // its own, this pass index's record included.
            forgetCommittedListsOf(shader, kRecordedPasses);
        }
        commitMaterialParameters(shader, this->currentMaterial.get(), p->bindings.data(),
                                 p->bindings.data() + count, nullptr, nullptr, 0);
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::forgetCommittedListsOf(const IShader* shader, uint32_t pass) {
    for (uint32_t i = 0; i < kRecordedPasses; ++i) {
        if (i != pass && committedLists[i].shader == shader) {
            committedLists[i] = SCommittedMaterialList();
        }
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::onClearMaterial() {
    if (this->currentShader != nullptr) {
        commitShader(nullptr);
    }
}

template class CProgrammableGLDriver<8>;
template class CProgrammableGLDriver<16>;

}  // namespace vertix::video
