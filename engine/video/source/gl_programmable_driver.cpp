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

const float kNoScaleOffset[4] = {1, 1, 0, 0};
const float kNoScale[3] = {1, 1, 1};
const float kNoOffset[3] = {0, 0, 0};

void setDriverCapability(GLenum capability, bool on) {
    if (on) {
        gl().glEnable(capability);
    } else {
        gl().glDisable(capability);
    }
}

GLint location(const SShaderParameter& record) {
    return static_cast<GLint>(record.index);
}

// Uniform uploads that skip values the current program holds already.
template <class D, class V>
bool uniformHeld(D* driver, GLint loc, GLsizei count, const V* values, uint32_t components) {
    return count > 0 && driver->isUniformHeld(loc, values,
                                              components * static_cast<uint32_t>(count) *
                                                  static_cast<uint32_t>(sizeof(V)));
}
#define VERTIX_SEND_UNIFORM(name, call, components, type)                \
    template <class D>                                                   \
    void name(D* driver, GLint loc, GLsizei count, const type* values) { \
        if (!uniformHeld(driver, loc, count, values, components)) {      \
            call;                                                        \
        }                                                                \
    }
VERTIX_SEND_UNIFORM(sendUniform1i, gl().glUniform1iv(loc, count, values), 1, GLint)
VERTIX_SEND_UNIFORM(sendUniform2i, gl().glUniform2iv(loc, count, values), 2, GLint)
VERTIX_SEND_UNIFORM(sendUniform3i, gl().glUniform3iv(loc, count, values), 3, GLint)
VERTIX_SEND_UNIFORM(sendUniform4i, gl().glUniform4iv(loc, count, values), 4, GLint)
VERTIX_SEND_UNIFORM(sendUniform1f, gl().glUniform1fv(loc, count, values), 1, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform2f, gl().glUniform2fv(loc, count, values), 2, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform3f, gl().glUniform3fv(loc, count, values), 3, GLfloat)
VERTIX_SEND_UNIFORM(sendUniform4f, gl().glUniform4fv(loc, count, values), 4, GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix2f, gl().glUniformMatrix2fv(loc, count, GL_FALSE, values), 4,
                    GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix3f, gl().glUniformMatrix3fv(loc, count, GL_FALSE, values), 9,
                    GLfloat)
VERTIX_SEND_UNIFORM(sendUniformMatrix4f, gl().glUniformMatrix4fv(loc, count, GL_FALSE, values), 16,
                    GLfloat)
#undef VERTIX_SEND_UNIFORM

// Whether a material value of this type is sent as it is stored, from the
// value bytes alone: no texture, light, stream dequantisation or matrix
// block takes part in what reaches the program.
bool isPlainUniformValue(uint32_t valueType, uint32_t type) {
    switch (valueType) {
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
        case ESPVT_FLOAT:
        case ESPVT_COLORF:
        case ESPVT_FLOAT2X2:
        case ESPVT_COLOR:
            return true;
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4:
            return type < ESPT_TEXCOORD_SCALE_OFFSET || type > ESPT_TEXCOORD_OFFSET;
        case ESPVT_FLOAT3X3:
            return type != ESPT_TEXTURE_MATRIX;
        default:
            return false;
    }
}

// Texture-matrix dequantisation of 2D texture coordinates: M × translate
// (offset) × scale(scale), with `rows` floats per column and the translation
// in column 2.
void applyTextureDequantization(float* m, const float* record, int rows) {
    const float sx = record[0];
    const float sy = record[1];
    const float ox = record[3];
    const float oy = record[4];
    for (int r = 0; r < 2; ++r) {
        const float c0 = m[0 * rows + r];
        const float c1 = m[1 * rows + r];
        m[2 * rows + r] += ox * c0 + oy * c1;
        m[0 * rows + r] = c0 * sx;
        m[1 * rows + r] = c1 * sy;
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

// ---- Transformations and the matrix cache ----

template <uint32_t T>
void CProgrammableGLDriver<T>::applyProjectionCompensation(core::CMatrix4<float>& m) const {
    this->applyFlipY(m);
    if (!this->isScreenCurrent()) {
        return;
    }
    const IVideoDriver::IFramebuffer* screen = this->getScreenFramebuffer();
    const int32_t orientation = screen != nullptr ? screen->getOrientation() : 0;
    if (orientation == 1 || orientation == 3) {
        for (int c = 0; c < 4; ++c) {
            const float x = m[4 * c];
            m[4 * c] = m[4 * c + 1];
            m[4 * c + 1] = x;
        }
    }
    for (int c = 0; c < 4; ++c) {
        if (orientation == 2 || orientation == 3) {
            m[4 * c + 1] = -m[4 * c + 1];
        }
        if (orientation == 1 || orientation == 2) {
            m[4 * c] = -m[4 * c];
        }
    }
}

template <uint32_t T>
bool CProgrammableGLDriver<T>::setTransformImpl(E_TRANSFORMATION_STATE state,
                                                const core::CMatrix4<float>& matrix,
                                                const core::aabbox3d<float>& box, uint32_t index) {
    switch (state) {
        case ETS_PROJECTION: {
            core::CMatrix4<float> projection = matrix;
            applyProjectionCompensation(projection);
            matrixCache[68 - kFirstMatrixType] = projection;
            matrixDirty |= kProjectionDirty;
            core::CMatrix4<float> compensation;
            applyProjectionCompensation(compensation);
            matrixCache[67 - kFirstMatrixType] = compensation;
            matrixDirty |= kCompensationDirty;
            return false;
        }
        case ETS_VIEW:
            matrixCache[69 - kFirstMatrixType] = matrix;
            matrixDirty |= kViewDirty;
            return false;
        case ETS_WORLD:
            matrixCache[70 - kFirstMatrixType] = matrix;
            matrixDirty |= kWorldDirty;
            this->currentBoundingBox = box;
            return index != 0;
        default:
            return index != 0;
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::serializeExtraTransforms(io::IAttributes* attributes) const {
    if (attributes != nullptr) {
        attributes->addMatrix("Projection Compensation", matrixCache[0], false);
    }
}

template <uint32_t T>
const core::CMatrix4<float>& CProgrammableGLDriver<T>::updateMatrixForShader(uint32_t type,
                                                                             uint32_t) {
    if (type < kFirstMatrixType || type >= kFirstMatrixType + kMatrixCount) {
        static const core::CMatrix4<float> identity;
        return identity;
    }
    auto entry = [this](uint32_t t) -> core::CMatrix4<float>& {
        return matrixCache[t - kFirstMatrixType];
    };
    auto fresh = [&](uint32_t t) -> const core::CMatrix4<float>& {
        if ((matrixDirty >> (t - kFirstMatrixType)) & 1u) {
            updateMatrixForShader(t, 0);
        }
        return entry(t);
    };
    const core::CMatrix4<float>& pc = entry(67);
    const core::CMatrix4<float>& p = entry(68);
    const core::CMatrix4<float>& v = entry(69);
    const core::CMatrix4<float>& w = entry(70);
    core::CMatrix4<float>& out = entry(type);
    switch (type) {
        case 71:
            out = v * w;
            break;
        case 72:
            out = fresh(73) * w;
            break;
        case 73:
            out = p * v;
            break;
        case 74:
            w.getInverse(out);
            break;
        case 75:
            v.getInverse(out);
            break;
        case 89:
            p.getInverse(out);
            break;
        case 92:
            pc.getInverse(out);
            break;
        case 76:
            fresh(73).getInverse(out);
            break;
        case 77:
            fresh(71).getInverse(out);
            break;
        case 78:
            fresh(72).getInverse(out);
            break;
        case 79:
            out = fresh(74).getTransposed();
            break;
        case 80:
            out = fresh(75).getTransposed();
            break;
        case 91:
            out = fresh(89).getTransposed();
            break;
        case 94:
            out = fresh(92).getTransposed();
            break;
        case 81:
            out = fresh(76).getTransposed();
            break;
        case 83:
            out = fresh(77).getTransposed();
            break;
        case 84:
            out = fresh(78).getTransposed();
            break;
        case 82:
            out = fresh(73).getTransposed();
            break;
        case 87:
            out = fresh(71).getTransposed();
            break;
        case 88:
            out = fresh(72).getTransposed();
            break;
        case 85:
            out = w.getTransposed();
            break;
        case 86:
            out = v.getTransposed();
            break;
        case 90:
            out = p.getTransposed();
            break;
        case 93:
            out = pc.getTransposed();
            break;
        default:
            break;
    }
    matrixDirty &= ~(1u << (type - kFirstMatrixType));
    return out;
}

// ---- Parameter commit ----

template <uint32_t T>
const float* CProgrammableGLDriver<T>::findDequantization(CVertexStreams* streams,
                                                          const uint8_t* attributeMap,
                                                          uint32_t semantic,
                                                          uint32_t* recordIndex) const {
    if (streams == nullptr || attributeMap == nullptr || semantic >= EVA_COUNT) {
        return nullptr;
    }
    // Read through the const view: a non-const read would take the streams
    // a new change stamp at every draw.
    const CVertexStreams& view = *streams;
    const uint8_t index = attributeMap[semantic];
    if (index == 255 || index >= streams->getStreamCount()) {
        return nullptr;
    }
    const uint32_t own = view.getStream(index).attribute;
    if (own > view.getTexcoordSetCount()) {
        return nullptr;
    }
    const uint16_t presence = own == 0 ? CVertexStreams::kQuantizedPosition
                                       : CVertexStreams::quantizedTexcoordFlag(own - 1);
    if ((view.getFlags() & presence) == 0) {
        return nullptr;
    }
    if (recordIndex != nullptr) {
        *recordIndex = own;
    }
    return view.getDequantization() + own * 6;
}

template <uint32_t T>
const core::CMatrix4<float>& CProgrammableGLDriver<T>::getInverseWorld() {
    constexpr uint32_t kInverseWorld = 74;
    if ((matrixDirty >> (kInverseWorld - kFirstMatrixType)) & 1u) {
        return updateMatrixForShader(kInverseWorld, 0);
    }
    return matrixCache[kInverseWorld - kFirstMatrixType];
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitTextureSubParameter(const SShaderParameter& record,
                                                             int32_t loc, ITexture* texture,
                                                             uint32_t unit) {
    if (texture == nullptr || !texture->hasState()) {
        return unit;
    }
    const uint8_t declared = record.valueType;
    const float size[3] = {static_cast<float>(texture->getWidth()),
                           static_cast<float>(texture->getHeight()),
                           static_cast<float>(texture->getDepth())};
    const float inverse[3] = {1.0f / size[0], 1.0f / size[1], 1.0f / size[2]};
    const GLint whole[3] = {static_cast<GLint>(texture->getWidth()),
                            static_cast<GLint>(texture->getHeight()),
                            static_cast<GLint>(texture->getDepth())};
    ITexture* alpha = texture->getState().alphaTexture.get();
    const GLint alphaChannel =
        alpha != nullptr ? static_cast<GLint>((texture->getState().secondWord >> 13) & 3u) : 3;
    float scale[3];
    float offset[2];
    texture->getTextureCoordinateScaleOffset(scale, offset);
    // One size of the texture: as an integer where declared "int".
    const auto oneSize = [&](uint32_t axis, bool inverted) {
        if (inverted) {
            gl().glUniform1fv(loc, 1, &inverse[axis]);
        } else if (declared == ESPVT_INT) {
            gl().glUniform1i(loc, whole[axis]);
        } else {
            gl().glUniform1fv(loc, 1, &size[axis]);
        }
    };
    switch (record.type) {
        case ESPT_TEXTURE_BIAS:
            gl().glUniform1fv(loc, 1, &texture->getState().lodBias);
            break;
        case ESPT_TEXTURE_SIZE:
            if (declared == ESPVT_INT2) {
                gl().glUniform2iv(loc, 1, whole);
            } else if (declared == ESPVT_INT3) {
                gl().glUniform3iv(loc, 1, whole);
            } else if (declared == ESPVT_FLOAT2) {
                gl().glUniform2fv(loc, 1, size);
            } else if (declared == ESPVT_FLOAT3) {
                gl().glUniform3fv(loc, 1, size);
            }
            break;
        case ESPT_TEXTURE_SIZE_INV:
            if (declared == ESPVT_FLOAT2) {
                gl().glUniform2fv(loc, 1, inverse);
            } else {
                gl().glUniform3fv(loc, 1, inverse);
            }
            break;
        case ESPT_TEXTURE_SIZE_PLUS_INV: {
            const float both[4] = {size[0], size[1], inverse[0], inverse[1]};
            gl().glUniform4fv(loc, 1, both);
            break;
        }
        case ESPT_TEXTURE_WIDTH:
        case ESPT_TEXTURE_WIDTH_INV:
        case ESPT_TEXTURE_HEIGHT:
        case ESPT_TEXTURE_HEIGHT_INV:
        case ESPT_TEXTURE_DEPTH:
        case ESPT_TEXTURE_DEPTH_INV: {
            const uint32_t k = record.type - ESPT_TEXTURE_WIDTH;
            oneSize(k / 2, (k & 1u) != 0);
            break;
        }
        case ESPT_TEXTURE_MIPMAP_COUNT:
            if (declared == ESPVT_INT) {
                gl().glUniform1i(loc, static_cast<GLint>(texture->getLevelCount()));
            } else {
                const float levels = static_cast<float>(texture->getLevelCount());
                gl().glUniform1fv(loc, 1, &levels);
            }
            break;
        case ESPT_TEXTURE_ALPHA: {
            ITexture* source = alpha != nullptr ? alpha : texture;
            const Ref<ITexture> shown = this->getTextureForRendering(source);
            if (this->bindTextureToUnit(unit, shown.get(), shown->getType())) {
                gl().glUniform1i(loc, static_cast<GLint>(unit++));
            }
            break;
        }
        case ESPT_TEXTURE_ALPHA_CHANNEL:
            gl().glUniform1i(loc, alphaChannel);
            break;
        case ESPT_TEXTURE_ALPHA_CHANNEL_MASK: {
            float mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            mask[alphaChannel] = 1.0f;
            gl().glUniform4fv(loc, 1, mask);
            break;
        }
        case ESPT_TEXTURE_OFFSET: {
            const float value[3] = {offset[0], offset[1], 0.0f};
            gl().glUniform3fv(loc, 1, value);
            break;
        }
        case ESPT_TEXTURE_SCALE:
            gl().glUniform3fv(loc, 1, scale);
            break;
        case ESPT_TEXTURE_SCALE_OFFSET: {
            const float value[4] = {scale[0], scale[1], offset[0], offset[1]};
            gl().glUniform4fv(loc, 1, value);
            break;
        }
        default:
            break;
    }
    return unit;
}

template <uint32_t T>
void CProgrammableGLDriver<T>::commitLightUniform(const SShaderParameter& record,
                                                  const CLight& light) {
    const bool objectSpace =
        record.type == ESPT_LIGHT_POSITION_OS || record.type == ESPT_LIGHT_DIRECTION_OS;
    const SLightUniformValue v = computeLightUniform(record.type, record.valueType, light,
                                                     objectSpace ? &getInverseWorld() : nullptr);
    const GLint loc = location(record);
    switch (v.call) {
        case ELUC_1F:
            sendUniform1f(this, loc, 1, v.values);
            break;
        case ELUC_1I:
            sendUniform1i(this, loc, 1, &v.integer);
            break;
        case ELUC_2FV:
            sendUniform2f(this, loc, 1, v.values);
            break;
        case ELUC_3FV:
            sendUniform3f(this, loc, 1, v.values);
            break;
        case ELUC_4FV:
            sendUniform4f(this, loc, 1, v.values);
            break;
        case ELUC_MATRIX4FV:
            sendUniformMatrix4f(this, loc, 1, v.values);
            break;
        case ELUC_NONE:
            break;
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::commitTexcoordUniform(const SShaderParameter& record,
                                                     CVertexStreams* streams,
                                                     const uint8_t* attributeMap,
                                                     const float* value, uint32_t components,
                                                     STexcoordScaleMemory& scales) {
    uint32_t recordIndex = 0;
    const float* dequantization =
        findDequantization(streams, attributeMap, record.subId, &recordIndex);
    float out[4];
    combineTexcoordUniform(record.type, components, value, dequantization, recordIndex, scales,
                           out);
    const GLint loc = location(record);
    if (components == 2) {
        sendUniform2f(this, loc, 1, out);
    } else if (components == 3) {
        sendUniform3f(this, loc, 1, out);
    } else {
        sendUniform4f(this, loc, 1, out);
    }
}

template <uint32_t T>
void CProgrammableGLDriver<T>::commitCurrentMaterialIndirectParameters(
    uint32_t pass, CVertexStreams* streams, const uint8_t* attributeMap) {
    const SRenderPass* p = this->getCurrentPass(pass);
    if (p == nullptr || p->shader == nullptr || !p->shader->isComplete()) {
        return;
    }
    IShader* shader = p->shader.get();
    const size_t total = p->bindings.size();
    const size_t perPass = p->perPassCount <= total ? p->perPassCount : total;
    const size_t perDraw = perPass + p->perDrawCount <= total ? p->perDrawCount : total - perPass;
    const SShaderParameterBinding* bindings = p->bindings.data();
    // An empty list sends nothing: most passes bind no global, and many no
    // material value, and the list's walk costs a call a draw either way.
    uint32_t unit = 0;
    // Every list below writes to this program: what another pass index
    // recorded of it no longer holds.
    forgetCommittedListsOf(shader, pass);
    SCommittedMaterialList* record = pass < kRecordedPasses ? &committedLists[pass] : nullptr;
    if (perDraw == 0 && record != nullptr) {
        // This pass's globals and automatic values may overwrite what the
        // record's list sent.
        *record = SCommittedMaterialList();
    }
    if (perDraw != 0) {
        const CMaterial* material = this->currentMaterial.get();
        const CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
        const auto* program = static_cast<const CShader*>(shader);
        const bool held = record != nullptr && renderer != nullptr && record->pass == p &&
                          record->shader == shader &&
                          record->programStamp == program->getProgramStamp() &&
                          record->material == material &&
                          record->materialStamp == material->getChangeStamp() &&
                          record->renderer == renderer &&
                          record->rendererStamp == renderer->getChangeStamp() &&
                          record->epoch == uniformEpoch;
        if (!held) {
            listHeldOnlyPlainValues = true;
            unit = commitMaterialParameters(shader, material, bindings + perPass,
                                            bindings + perPass + perDraw, streams, attributeMap, 0);
            if (record != nullptr) {
                *record = SCommittedMaterialList();
                if (listHeldOnlyPlainValues && renderer != nullptr) {
                    *record = {p,
                               shader,
                               program->getProgramStamp(),
                               material,
                               material->getChangeStamp(),
                               renderer,
                               renderer->getChangeStamp(),
                               uniformEpoch};
                }
            }
        }
    }
    if (this->globalParameters != nullptr && perPass + perDraw < total) {
        commitGlobalParameters(shader, this->globalParameters, bindings + perPass + perDraw,
                               bindings + total, streams, attributeMap, unit);
    }
    const uint16_t* automatic = p->automaticParameters.data();
    commitCurrentMaterialAutomaticParameters(
        shader, automatic, automatic + p->automaticParameters.size(), streams, attributeMap, 0);
    const uint32_t s0 = shader->getStage(0).extraFrontCount;
    const uint32_t s1 = shader->getStage(1).extraFrontCount;
    if (s0 + s1 > 0) {
        uint16_t stackRefs[32];
        std::vector<uint16_t> heapRefs;
        uint16_t* refs = stackRefs;
        if (s0 + s1 > 32) {
            heapRefs.resize(s0 + s1);
            refs = heapRefs.data();
        }
        for (uint32_t i = 0; i < s0; ++i) {
            refs[i] = static_cast<uint16_t>(i);
        }
        for (uint32_t i = 0; i < s1; ++i) {
            refs[s0 + i] = static_cast<uint16_t>(0x4000u + i);
        }
        commitCurrentMaterialAutomaticParameters(shader, refs, refs + s0 + s1, streams,
                                                 attributeMap, 1);
    }
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitMaterialParameters(
    IShader* shader, const CMaterial* material, const SShaderParameterBinding* first,
    const SShaderParameterBinding* end, CVertexStreams* streams, const uint8_t* attributeMap,
    uint32_t unit) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return unit;
    }
    return commitParameterList(shader, &material->getRenderer()->getParameterDefinitions(), nullptr,
                               material->getValues(), material->getValueSize(), first, end, streams,
                               attributeMap, unit);
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitGlobalParameters(
    IShader* shader, const CGlobalMaterialParameterManager* globals,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit) {
    if (globals == nullptr) {
        return unit;
    }
    return commitParameterList(shader, nullptr, globals, nullptr, 0, first, end, streams,
                               attributeMap, unit);
}

template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitParameterList(
    IShader* shader, const std::vector<SShaderParameterDef>* defs,
    const CGlobalMaterialParameterManager* globals, const uint8_t* values, uint32_t valueSize,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit) {
    // A texture-coordinate scale seen in this list combines with the offset
    // after it.
    STexcoordScaleMemory texcoordScales;
    for (const SShaderParameterBinding* b = first; b != end; ++b) {
        SBoundParameter bound;
        if (!readBoundParameter(*shader, *b, defs, globals, values, valueSize, bound)) {
            listHeldOnlyPlainValues = false;
            continue;
        }
        const SShaderParameter* record = bound.record;
        const SShaderParameterDef* def = bound.definition;
        const uint8_t* value = bound.value;
        const uint32_t valueType = def->valueType;
        if (!isPlainUniformValue(valueType, record->type)) {
            listHeldOnlyPlainValues = false;
        }
        if (valueType < ESPVT_INT || valueType > ESPVT_LIGHT) {
            continue;
        }
        // The value block holds the definition's elements: never upload more.
        const GLsizei count = static_cast<GLsizei>(
            record->arraySize < def->arraySize ? record->arraySize : def->arraySize);
        const GLint loc = location(*record);
        const auto* f = reinterpret_cast<const GLfloat*>(value);
        const auto* i = reinterpret_cast<const GLint*>(value);
        switch (valueType) {
            case ESPVT_INT:
                sendUniform1i(this, loc, count, i);
                break;
            case ESPVT_INT2:
                sendUniform2i(this, loc, count, i);
                break;
            case ESPVT_INT3:
                sendUniform3i(this, loc, count, i);
                break;
            case ESPVT_INT4:
                sendUniform4i(this, loc, count, i);
                break;
            case ESPVT_FLOAT:
                sendUniform1f(this, loc, count, f);
                break;
            case ESPVT_FLOAT2:
            case ESPVT_FLOAT3:
            case ESPVT_FLOAT4:
                if (streams != nullptr && record->type >= ESPT_TEXCOORD_SCALE_OFFSET &&
                    record->type <= ESPT_TEXCOORD_OFFSET) {
                    commitTexcoordUniform(*record, streams, attributeMap, f,
                                          valueType - ESPVT_FLOAT + 1, texcoordScales);
                    break;
                }
                if (valueType == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, count, f);
                } else if (valueType == ESPVT_FLOAT4) {
                    sendUniform4f(this, loc, count, f);
                } else if (record->valueType == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, 1, f);
                } else {
                    sendUniform3f(this, loc, count, f);
                }
                break;
            case ESPVT_COLORF:
                sendUniform4f(this, loc, count, f);
                break;
            case ESPVT_FLOAT2X2:
                sendUniformMatrix2f(this, loc, count, f);
                break;
            case ESPVT_FLOAT3X3:
            case ESPVT_FLOAT4X4: {
                const int size = valueType == ESPVT_FLOAT3X3 ? 9 : 16;
                const float* record3 = nullptr;
                if (count == 1 && record->type == ESPT_TEXTURE_MATRIX) {
                    record3 = findDequantization(streams, attributeMap, record->subId);
                }
                float m[16];
                const float* data = f;
                // 4x4 matrices are pooled blocks (null: the identity): gather
                // them for the upload.
                std::vector<float> gathered;
                if (valueType == ESPVT_FLOAT4X4) {
                    gathered.resize(static_cast<size_t>(count) * 16);
                    for (GLsizei e = 0; e < count; ++e) {
                        const core::CMatrix4<float> block = detail::readMatrixElement(
                            value +
                            static_cast<size_t>(e) * getShaderParameterElementSize(ESPVT_FLOAT4X4));
                        std::memcpy(gathered.data() + static_cast<size_t>(e) * 16, block.pointer(),
                                    sizeof(float) * 16);
                    }
                    data = gathered.data();
                    f = data;
                }
                if (record3 != nullptr) {
                    std::memcpy(m, f, sizeof(float) * size);
                    applyTextureDequantization(m, record3, size == 9 ? 3 : 4);
                    data = m;
                }
                if (size == 9) {
                    sendUniformMatrix3f(this, loc, count, data);
                } else {
                    sendUniformMatrix4f(this, loc, count, data);
                }
                break;
            }
            case ESPVT_COLOR: {
                float stackColors[4 * 8];
                std::vector<float> heapColors;
                float* colors = stackColors;
                if (count > 8) {
                    heapColors.resize(static_cast<size_t>(count) * 4);
                    colors = heapColors.data();
                }
                constexpr float k = 1.0f / 255.0f;
                for (GLsizei e = 0; e < count; ++e) {
                    for (int c = 0; c < 4; ++c) {
                        colors[e * 4 + c] = static_cast<float>(value[e * 4 + c]) * k;
                    }
                }
                sendUniform4f(this, loc, count, colors);
                break;
            }
            case ESPVT_LIGHT: {
                // The value holds a light pointer; a null light sends
                // nothing, so the uniform keeps a defined earlier value.
                const CLight* light = nullptr;
                std::memcpy(&light, value, sizeof light);
                if (light != nullptr) {
                    commitLightUniform(*record, *light);
                }
                break;
            }
            case ESPVT_SAMPLER1D:
            case ESPVT_SAMPLER2D:
            case ESPVT_SAMPLER3D:
            case ESPVT_SAMPLERCUBE:
            case ESPVT_SAMPLERRECT: {
                const uint32_t samplerType = valueType - ESPVT_SAMPLER1D;
                if (isTexturePropertyShaderParameterType(record->type)) {
                    // A property of the texture, not a sampler of its own.
                    ITexture* texture = nullptr;
                    std::memcpy(&texture, value, sizeof texture);
                    const Ref<ITexture> shown = this->getTextureToBind(texture, samplerType);
                    unit = commitTextureSubParameter(*record, loc, shown.get(), unit);
                    break;
                }
                // Every element of a sampler array gets its own unit with its
                // own texture; the units then reach the array's elements in
                // one call.
                GLint stackUnits[8];
                std::vector<GLint> heapUnits;
                GLint* units = stackUnits;
                if (count > 8) {
                    heapUnits.resize(static_cast<size_t>(count));
                    units = heapUnits.data();
                }
                GLsizei bound = 0;
                for (GLsizei e = 0; e < count; ++e) {
                    ITexture* texture = nullptr;
                    std::memcpy(&texture, value + static_cast<size_t>(e) * sizeof texture,
                                sizeof texture);
                    // A missing or failed texture draws its placeholder; one
                    // whose data is still loading shows its proxy. The
                    // reference keeps what is bound alive over the bind.
                    const Ref<ITexture> shown = this->getTextureToBind(texture, samplerType);
                    if (!this->bindTextureToUnit(unit, shown.get(), samplerType)) {
                        break;
                    }
                    units[bound++] = static_cast<GLint>(unit++);
                }
                if (bound != 0) {
                    sendUniform1i(this, loc, bound, units);
                }
                break;
            }
            default:
                break;
        }
    }
    return unit;
}

template <uint32_t T>
void CProgrammableGLDriver<T>::commitCurrentMaterialAutomaticParameters(
    IShader* shader, const uint16_t* first, const uint16_t* end, CVertexStreams* streams,
    const uint8_t* attributeMap, uint32_t set) {
    const float* position = findDequantization(streams, attributeMap, EVA_POSITION);
    if (position != nullptr) {
        core::CMatrix4<float>& w = matrixCache[70 - kFirstMatrixType];
        float t[4];
        for (int r = 0; r < 4; ++r) {
            t[r] = w[r] * position[3] + w[4 + r] * position[4] + w[8 + r] * position[5] + w[12 + r];
        }
        for (int r = 0; r < 4; ++r) {
            w[12 + r] = t[r];
            w[r] *= position[0];
            w[4 + r] *= position[1];
            w[8 + r] *= position[2];
        }
        matrixDirty |= kWorldDirty;
    }
    // Zeroed only when a uniform asks for them: most draws do not, and
    // clearing both blocks cost more than the rest of a simple draw's list.
    float gi[18];
    bool giComputed = false;
    float irradiance[IVideoDriver::IIrradianceSource::kBlockSize];
    bool irradianceComputed = false;
    for (const uint16_t* ref = first; ref != end; ++ref) {
        const SShaderParameter* record = findShaderParameterRecord(*shader, *ref, set);
        if (record == nullptr || record->index == 0xFFFFFFFFu) {
            continue;
        }
        const GLint loc = location(*record);
        const uint32_t type = record->type;
        const uint32_t declared = record->valueType;
        if (type >= kFirstMatrixType && type < kFirstMatrixType + kMatrixCount) {
            const core::CMatrix4<float>& m = ((matrixDirty >> (type - kFirstMatrixType)) & 1u)
                                                 ? updateMatrixForShader(type, 0)
                                                 : matrixCache[type - kFirstMatrixType];
            if (declared == ESPVT_FLOAT4X4) {
                sendUniformMatrix4f(this, loc, 1, m.pointer());
            } else if (declared == ESPVT_FLOAT3X3) {
                const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
                sendUniformMatrix3f(this, loc, 1, m3);
            } else if (declared == ESPVT_FLOAT2X2) {
                const float m2[4] = {m[0], m[1], m[4], m[5]};
                sendUniformMatrix2f(this, loc, 1, m2);
            }
            continue;
        }
        switch (type) {
            case ESPT_TEXCOORD_SCALE_OFFSET: {
                const float* d = findDequantization(streams, attributeMap, record->subId);
                const float v[4] = {d ? d[0] : kNoScaleOffset[0], d ? d[1] : kNoScaleOffset[1],
                                    d ? d[3] : kNoScaleOffset[2], d ? d[4] : kNoScaleOffset[3]};
                sendUniform4f(this, loc, 1, v);
                break;
            }
            case ESPT_TEXCOORD_SCALE:
            case ESPT_TEXCOORD_OFFSET: {
                const float* d = findDequantization(streams, attributeMap, record->subId);
                const bool scale = type == ESPT_TEXCOORD_SCALE;
                const float* v =
                    d != nullptr ? d + (scale ? 0 : 3) : (scale ? kNoScale : kNoOffset);
                if (declared == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, 1, v);
                } else {
                    sendUniform3f(this, loc, 1, v);
                }
                break;
            }
            case ESPT_ALPHA_REF:
                sendUniform1f(this, loc, 1, &this->appliedRenderState.alphaReference);
                break;
            case ESPT_POINT_SIZE:
                sendUniform1f(this, loc, 1, &this->appliedRenderState.pointSize);
                break;
            case ESPT_CAMERA_NEAR_AND_FAR: {
                const core::CMatrix4<float>& proj = this->transforms[ETS_PROJECTION];
                const float v[2] = {proj[14] / (proj[10] - 1.0f), proj[14] / (proj[10] + 1.0f)};
                if (declared == ESPVT_INT2) {
                    const GLint iv[2] = {static_cast<GLint>(v[0]), static_cast<GLint>(v[1])};
                    sendUniform2i(this, loc, 1, iv);
                } else if (declared == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, 1, v);
                }
                break;
            }
            case ESPT_EYE_POSITION:
            case ESPT_EYE_POSITION_IN_OBJECT_SPACE: {
                const uint32_t source = type == ESPT_EYE_POSITION ? 75 : 77;
                const core::CMatrix4<float>& m = ((matrixDirty >> (source - kFirstMatrixType)) & 1u)
                                                     ? updateMatrixForShader(source, 0)
                                                     : matrixCache[source - kFirstMatrixType];
                if (declared == ESPVT_FLOAT4) {
                    sendUniform4f(this, loc, 1, m.pointer() + 12);
                } else {
                    sendUniform3f(this, loc, 1, m.pointer() + 12);
                }
                break;
            }
            case ESPT_VIEWPORT:
            case ESPT_VIEWPORT_DIMENSIONS:
            case ESPT_VIEWPORT_DIMENSIONS_INVERSE: {
                const IRenderTarget* target = this->getCurrentRenderTarget();
                if (target == nullptr) {
                    break;
                }
                const core::rect<int32_t>& r = target->getViewport();
                const GLint iv[4] = {r.upperLeftCorner.x, r.upperLeftCorner.y, r.getWidth(),
                                     r.getHeight()};
                const GLfloat fv[4] = {static_cast<float>(iv[0]), static_cast<float>(iv[1]),
                                       static_cast<float>(iv[2]), static_cast<float>(iv[3])};
                if (type == ESPT_VIEWPORT) {
                    if (declared == ESPVT_INT4) {
                        sendUniform4i(this, loc, 1, iv);
                    } else if (declared == ESPVT_FLOAT4) {
                        sendUniform4f(this, loc, 1, fv);
                    }
                } else if (type == ESPT_VIEWPORT_DIMENSIONS) {
                    if (declared == ESPVT_INT2) {
                        sendUniform2i(this, loc, 1, iv + 2);
                    } else if (declared == ESPVT_FLOAT2) {
                        sendUniform2f(this, loc, 1, fv + 2);
                    }
                } else if (declared == ESPVT_FLOAT2) {
                    const GLfloat inv[2] = {1.0f / fv[2], 1.0f / fv[3]};
                    sendUniform2f(this, loc, 1, inv);
                }
                break;
            }
            case ESPT_TIME: {
                const uint32_t ms = CTimer::getTime();
                if (declared == ESPVT_INT) {
                    const GLint v = static_cast<GLint>(ms);
                    sendUniform1i(this, loc, 1, &v);
                } else if (declared == ESPVT_FLOAT) {
                    const GLfloat v = static_cast<float>(ms) / 1000.0f;
                    sendUniform1f(this, loc, 1, &v);
                }
                break;
            }
            case ESPT_GI_BASIS_COLORS:
            case ESPT_GI_HOTSPOT_POSITION:
            case ESPT_GI_HOTSPOT_COLOR: {
                // One request per call; without a provider the values stay
                // zero.
                if (!giComputed) {
                    std::memset(gi, 0, sizeof gi);
                    this->computeGlobalIllumination(gi);
                    giComputed = true;
                }
                // The block holds four basis colours and one of each hotspot
                // value: never send more.
                const GLsizei limit = type == ESPT_GI_BASIS_COLORS ? 4 : 1;
                const GLsizei count =
                    record->arraySize < limit ? static_cast<GLsizei>(record->arraySize) : limit;
                const float* v = type == ESPT_GI_BASIS_COLORS       ? gi
                                 : type == ESPT_GI_HOTSPOT_POSITION ? gi + 12
                                                                    : gi + 15;
                sendUniform3f(this, loc, count, v);
                break;
            }
            case ESPT_IRRADIANCE_CAR:
            case ESPT_IRRADIANCE_CAG:
            case ESPT_IRRADIANCE_CAB:
            case ESPT_IRRADIANCE_CBR:
            case ESPT_IRRADIANCE_CBG:
            case ESPT_IRRADIANCE_CBB:
            case ESPT_IRRADIANCE_CC:
            case ESPT_IRRADIANCE_SPECULAR_DIRECTION:
            case ESPT_IRRADIANCE_SPECULAR_INTENSITY: {
                // One request per call; without a source the values stay
                // zero.
                if (!irradianceComputed) {
                    std::memset(irradiance, 0, sizeof irradiance);
                    this->computeIrradiance(irradiance);
                    irradianceComputed = true;
                }
                // The block holds one value of each: never send more, however
                // long the uniform's array.
                const GLsizei count = record->arraySize != 0 ? 1 : 0;
                if (type <= ESPT_IRRADIANCE_CBB) {
                    sendUniform4f(this, loc, count, irradiance + 4 * (type - ESPT_IRRADIANCE_CAR));
                } else {
                    sendUniform3f(this, loc, count,
                                  irradiance + 24 + 3 * (type - ESPT_IRRADIANCE_CC));
                }
                break;
            }
            default:
                break;
        }
    }
    if (position != nullptr) {
        matrixCache[70 - kFirstMatrixType] = this->transforms[ETS_WORLD];
        matrixDirty |= kWorldDirty;
    }
}

template class CProgrammableGLDriver<8>;
template class CProgrammableGLDriver<16>;

}  // namespace vertix::video
