#include "vertix/collada/collada_skin_technique.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "vertex_decoding.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/buffer.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/vertex_streams_cache.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

constexpr uint32_t kSkinWeightsBit = 1u << video::EVA_SKIN_WEIGHTS;
constexpr uint32_t kSkinIndicesBit = 1u << video::EVA_SKIN_INDICES;
constexpr uint32_t kLightVectorBit = 1u << video::EVA_COLOR0;
// Directions the processor turns with the joints, in output order.
constexpr uint32_t kDirectionAttributes[] = {
    video::EVA_NORMAL,        video::EVA_TANGENT0,      video::EVA_TANGENT0 + 1,
    video::EVA_TANGENT0 + 2,  video::EVA_TANGENT0 + 3,  video::EVA_BINORMAL0,
    video::EVA_BINORMAL0 + 1, video::EVA_BINORMAL0 + 2, video::EVA_BINORMAL0 + 3};
// The attributes the processor writes decoded when they are stored quantised.
constexpr uint32_t kDecodedAttributes[] = {video::EVA_POSITION,      video::EVA_NORMAL,
                                           video::EVA_TANGENT0,      video::EVA_TANGENT0 + 1,
                                           video::EVA_TANGENT0 + 2,  video::EVA_TANGENT0 + 3,
                                           video::EVA_BINORMAL0,     video::EVA_BINORMAL0 + 1,
                                           video::EVA_BINORMAL0 + 2, video::EVA_BINORMAL0 + 3};

// The material technique the buffer draws with (null without a renderer).
const video::STechnique* materialTechnique(const video::CMaterial* material) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    return material->getRenderer()->getTechnique(material->getTechniqueIndex());
}

// The output buffer of a skinned source buffer: the source's index data and
// streams (sharing its vertex buffers), plus the skin attributes read from
// the skin's vertex buffer and, for a light vector, a colour stream of four
// floats the processor fills. With `decode` (the processor's outputs) a
// quantised position or integer direction becomes a stream of three floats
// the processor fills with the decoded, skinned values, drawn without the
// position's record. The output keeps the source's attribute map unless the
// material's renderer can map the new streams.
void setUpSkinOutputStreams(SSkinnedBufferState& state, const scene::CMeshBuffer& source,
                            const CSkinView& skin, bool lightVector, bool decode) {
    if (source.streams == nullptr) {
        return;
    }
    const video::CVertexStreams& in = *source.streams;
    const SSkinData* data = skin.get();
    video::IBuffer* skinBuffer = data != nullptr ? data->vertexBuffer : nullptr;
    const uint32_t k = data != nullptr ? data->influencesPerVertex : 0;
    const uint32_t skinStride = 4 + 4 * k;
    const uint64_t skinOffset = uint64_t(skinStride) * state.firstVertex;
    const bool withSkin =
        skinBuffer != nullptr && k != 0 &&
        skinOffset + uint64_t(skinStride) * in.getVertexCount() <= skinBuffer->getSize();
    const uint32_t mask = in.getAttributeMask() |
                          (withSkin ? kSkinWeightsBit | kSkinIndicesBit : 0u) |
                          (lightVector ? kLightVectorBit : 0u);

    if (state.output == nullptr) {
        state.output = source.clone();
    }
    Ref<video::CVertexStreams> out =
        video::CVertexStreams::allocate(in.getTexcoordSetCount(), mask);
    out->copyStreams(in, ~(kSkinWeightsBit | kSkinIndicesBit), 0, false);
    out->setVertexCount(in.getVertexCount());
    uint16_t flags = in.getFlags();
    std::memcpy(out->getDequantization(), in.getDequantization(),
                sizeof(float) *
                    std::min(out->getDequantizationFloatCount(), in.getDequantizationFloatCount()));
    for (uint32_t attribute : kDecodedAttributes) {
        if (!decode || !storedQuantized(in, attribute)) {
            continue;
        }
        video::SVertexStream& stream = out->getStream(out->findStream(attribute));
        stream.buffer = nullptr;
        stream.type = video::EVVT_FLOAT;
        stream.count = 3;
        stream.offset = 0;
        stream.stride = 0;
        if (attribute == video::EVA_POSITION) {
            flags &= static_cast<uint16_t>(~video::CVertexStreams::kQuantizedPosition);
        }
    }
    out->setFlags(flags);
    state.skinIndexStream = 255;
    if (withSkin) {
        const uint8_t indexes = out->findStream(video::EVA_SKIN_INDICES);
        const uint8_t weights = out->findStream(video::EVA_SKIN_WEIGHTS);
        video::SVertexStream& i = out->getStream(indexes);
        i.buffer = Ref<video::IBuffer>(skinBuffer);
        i.type = video::EVVT_UBYTE;
        i.count = 4;
        i.offset = static_cast<uint32_t>(skinOffset);
        i.stride = static_cast<uint16_t>(skinStride);
        video::SVertexStream& w = out->getStream(weights);
        w.buffer = Ref<video::IBuffer>(skinBuffer);
        w.type = video::EVVT_FLOAT;
        w.count = static_cast<uint8_t>(k);
        w.offset = static_cast<uint32_t>(skinOffset + 4);
        w.stride = static_cast<uint16_t>(skinStride);
        state.skinIndexStream = indexes;
    }
    if (lightVector) {
        video::SVertexStream& colour = out->getStream(out->findStream(video::EVA_COLOR0));
        colour.buffer = nullptr;
        colour.type = video::EVVT_FLOAT;
        colour.count = 4;
        colour.offset = 0;
        colour.stride = 0;
    }
    out->updateSharedBufferFlag(false);
    state.output->streams = out;

    video::CMaterialRenderer* renderer =
        state.material != nullptr ? state.material->getRenderer() : nullptr;
    if (renderer != nullptr && (withSkin || lightVector)) {
        Ref<video::CMaterialVertexAttributeMap> map = video::CMaterialVertexAttributeMap::allocate(
            Ref<video::CMaterialRenderer>(renderer), out.get());
        if (map != nullptr) {
            state.attributeMap = map;
        }
    }
}

// The attributes of the output streams the processor can write: float
// positions (three components written) and three-float directions (a
// quantised source's among them, laid out as floats). Other forms (tangents
// carrying a handedness in w) are drawn as stored.
uint32_t processorWritable(const video::CVertexStreams& streams) {
    uint32_t mask = 0;
    const uint8_t p = streams.findStream(video::EVA_POSITION);
    if (p == 255 || streams.getStream(p).type != video::EVVT_FLOAT ||
        streams.getStream(p).count < 3) {
        return 0;
    }
    mask |= 1u << video::EVA_POSITION;
    for (uint32_t attribute : kDirectionAttributes) {
        const uint8_t d = streams.findStream(attribute);
        if (d != 255 && streams.getStream(d).type == video::EVVT_FLOAT &&
            streams.getStream(d).count == 3) {
            mask |= 1u << attribute;
        }
    }
    return mask;
}

// The union of the vertex inputs of the technique's pass shaders; every
// attribute while the technique or a shader's inputs are not known.
uint32_t techniqueInputs(const video::STechnique* technique) {
    if (technique == nullptr || technique->passes.empty()) {
        return ~0u;
    }
    uint32_t mask = 0;
    for (const video::SRenderPass& pass : technique->passes) {
        if (pass.shader == nullptr || pass.shader->getVertexAttributeMask() == 0) {
            return ~0u;
        }
        mask |= pass.shader->getVertexAttributeMask();
    }
    return mask;
}

// Skinnable attributes the processor can write that the technique reads
// (or was given the frame before).
uint32_t processorAttributes(const SSkinnedBufferState& state, const scene::CMeshBuffer& source,
                             uint32_t extra, bool lightVector) {
    if (state.output == nullptr || state.output->streams == nullptr || source.streams == nullptr) {
        return 0;
    }
    const video::CVertexStreams& out = *state.output->streams;
    const uint32_t wanted = techniqueInputs(materialTechnique(state.material.get())) | extra;
    uint32_t mask =
        kSkinnableAttributes & source.streams->getAttributeMask() & wanted & processorWritable(out);
    // Without positions nothing is skinned.
    if ((mask & 1u) == 0) {
        return 0;
    }
    if (lightVector && out.findStream(video::EVA_COLOR0) != 255) {
        mask |= kLightVectorBit;
    }
    return mask;
}

// The streams of skinnable attributes the processor writes but not now: no
// buffer, three floats, so nothing unskinned is drawn from them.
void clearUnwrittenStreams(video::CVertexStreams& streams, uint32_t written) {
    const uint32_t writable = processorWritable(streams);
    for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
        video::SVertexStream& stream = streams.getStream(i);
        const uint32_t bit = stream.attribute < 32 ? 1u << stream.attribute : 0u;
        if ((bit & kSkinnableAttributes & writable) == 0 || (bit & written) != 0) {
            continue;
        }
        stream.buffer = nullptr;
        stream.type = video::EVVT_FLOAT;
        stream.count = 3;
        stream.offset = 0;
        stream.stride = 0;
    }
    streams.updateSharedBufferFlag(false);
}

// Gives a buffer the driver lent for a draw back to it; the streams keep
// their layout without a buffer.
void giveBackLentBuffer(SSkinnedBufferState& state, video::IVideoDriver* driver) {
    if (state.lentMask == 0 || driver == nullptr || state.output == nullptr ||
        state.output->streams == nullptr) {
        return;
    }
    driver->releaseVertexStreams(0, *state.output->streams, state.lentMask, nullptr);
    state.lentMask = 0;
}

// The driver keeps a material's values committed while the material stays
// current; joint matrices change between draws of the same material.
void markSkinParametersWritten(video::CMaterial& material) {
    material.setHashDirty(material.getTechniqueIndex(), true);
}

}  // namespace

// ---- shared

void bindSkinJoints(const CSkinView& skin, SSkinBinding& binding, scene::ISceneNode* root) {
    const uint32_t count = skin.getJointCount();
    binding.jointMatrices.assign(count, nullptr);
    for (uint32_t j = 0; j < count && root != nullptr; ++j) {
        const char* scope = skin.getJointName(j);
        Ref<scene::ISceneNode> node;
        if (!binding.jointNames.empty()) {
            // A ScopeID missing from the map gets an empty entry (no node).
            const std::string& uid = binding.jointNames[scope];
            node = uid.empty() ? nullptr : scene::findNodeByUID(root, uid.c_str());
        } else {
            node = scene::findNodeByScopeID(root, scope);
        }
        binding.jointMatrices[j] = node != nullptr ? &node->getAbsoluteMatrix() : nullptr;
    }
    binding.changeBits &= ~1u;
}

uint32_t skinningShaderJointCapacity(const video::STechnique* technique) {
    if (technique == nullptr) {
        return 0;
    }
    for (const video::SRenderPass& pass : technique->passes) {
        const video::IShader* shader = pass.shader.get();
        if (shader == nullptr || (shader->getFlags() & video::IShader::kSkinned) == 0) {
            continue;
        }
        const video::SShaderStageParameters& stage = shader->getStage(0);
        const uint16_t index = shader->getParameterIndexByType(video::ESPT_BONE_MATRICES, 0);
        if (index == video::IShader::kNotFound || index >= stage.count ||
            stage.records == nullptr) {
            return 0;
        }
        const uint16_t size = stage.records[index].arraySize;
        return size != 0 ? size : 1;
    }
    return 0;
}

void ISkinTechnique::skinBuffer(uint32_t index, SSkinnedBufferState& state,
                                scene::CMeshBuffer& source) {
    // The material is held for the call: a track may swap it meanwhile.
    Ref<video::CMaterial> material = state.material;
    skinBufferWithMaterial(index, state, source, material.get());
}

void ISkinTechnique::rebind(scene::ISceneNode* root) {
    root_ = root;
    binding_->changeBits |= 1u;
}

void ISkinTechnique::refreshJoints() {
    if ((binding_->changeBits & 1u) != 0) {
        bindSkinJoints(*skin_, *binding_, root_);
    }
}

uint32_t ISkinTechnique::beginDraw(uint32_t, uint32_t, video::IVideoDriver*, SSkinnedBufferState&,
                                   scene::CMeshBuffer&) {
    return EBB_DRAW;
}

void ISkinTechnique::endDraw(uint32_t, video::IVideoDriver*, SSkinnedBufferState&) {}

std::vector<core::matrix4> ISkinTechnique::jointMatrices() const {
    std::vector<core::matrix4> matrices(skin_->getJointCount());
    for (uint32_t j = 0; j < matrices.size(); ++j) {
        const core::matrix4* joint =
            j < binding_->jointMatrices.size() ? binding_->jointMatrices[j] : nullptr;
        matrices[j] = skinningMatrix(*skin_, joint, j);
    }
    return matrices;
}

// ---- hardware

bool CHardwareSkinTechnique::accepts(const video::STechnique* technique, uint32_t jointCount) {
    // Without the skin attributes a skinning shader has nothing to read.
    if (skin_->get() == nullptr || skin_->get()->vertexBuffer == nullptr) {
        return false;
    }
    const uint32_t capacity = skinningShaderJointCapacity(technique);
    return capacity != 0 && capacity >= jointCount;
}

uint32_t CHardwareSkinTechnique::beginDraw(uint32_t phase, uint32_t index, video::IVideoDriver*,
                                           SSkinnedBufferState& state, scene::CMeshBuffer& source) {
    if (phase == EBP_DRAW) {
        skinBuffer(index, state, source);
    }
    return EBB_DRAW;
}

bool CHardwareSkinTechnique::apply(SSkinnedBufferState& state, scene::CMeshBuffer& source,
                                   video::IVideoDriver* driver, bool,
                                   const SBufferCreationParams&) {
    giveBackLentBuffer(state, driver);
    setUpSkinOutputStreams(state, source, *skin_, false, false);
    state.outputVertices = nullptr;
    state.processorMask = 0;
    state.processCache = nullptr;
    return false;
}

void CHardwareSkinTechnique::skinBufferWithMaterial(uint32_t, SSkinnedBufferState& state,
                                                    scene::CMeshBuffer&,
                                                    video::CMaterial* material) {
    refreshJoints();
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    SParameters parameters;
    auto found = parameters_.find(renderer->getId());
    if (found != parameters_.end() && renderer->getId() != video::kInvalidParameterId) {
        parameters = found->second;
    } else {
        parameters.jointMatrices = renderer->findParameterByKind(video::ESPT_BONE_MATRICES, 0);
        parameters.weightMask = renderer->findParameterByKind(video::ESPT_WEIGHT_MASK, 0);
        // Renderers not registered yet share id 0xFFFF: looked up every time.
        if (renderer->getId() != video::kInvalidParameterId) {
            parameters_[renderer->getId()] = parameters;
        }
    }
    if (parameters.jointMatrices != video::kInvalidParameterId) {
        const std::vector<core::matrix4> matrices = jointMatrices();
        for (uint32_t j = 0; j < matrices.size(); ++j) {
            material->setParameter(parameters.jointMatrices, j + state.jointOffset, matrices[j]);
        }
    }
    if (parameters.weightMask != video::kInvalidParameterId && skin_->get() != nullptr) {
        const uint32_t n =
            std::min<uint32_t>(state.influenceOverride != 255 ? state.influenceOverride
                                                              : skin_->get()->influencesPerVertex,
                               4);
        material->setParameter(parameters.weightMask, 0,
                               core::vector4d<float>(n > 0 ? 1.0f : 0.0f, n > 1 ? 1.0f : 0.0f,
                                                     n > 2 ? 1.0f : 0.0f, n > 3 ? 1.0f : 0.0f));
    }
    markSkinParametersWritten(*material);
}

// ---- software

uint8_t CSoftwareSkinTechnique::getLightingMode(const video::CMaterial* material) {
    return findLighting(material).mode;
}

CSoftwareSkinTechnique::SLighting CSoftwareSkinTechnique::findLighting(
    const video::CMaterial* material) {
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr) {
        return {};
    }
    const auto found =
        lighting_.find(uint32_t(material->getTechniqueIndex()) << 16 | renderer->getId());
    return found != lighting_.end() ? found->second : readLighting(material, driver_);
}

CSoftwareSkinTechnique::SLighting CSoftwareSkinTechnique::readLighting(
    const video::CMaterial* material, video::IVideoDriver* driver) {
    // Only the fixed-function driver leaves colour generation to the mesh.
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    const video::STechnique* technique = materialTechnique(material);
    if (driver == nullptr || (driver->getDriverType() & 0x07u) == 0 || renderer == nullptr ||
        technique == nullptr || technique->passes.empty()) {
        return {};
    }
    const uint32_t key = uint32_t(material->getTechniqueIndex()) << 16 | renderer->getId();
    // Renderers not registered yet share id 0xFFFF: read every time.
    const bool cached = renderer->getId() != video::kInvalidParameterId;
    if (cached) {
        const auto found = lighting_.find(key);
        if (found != lighting_.end()) {
            return found->second;
        }
    }
    SLighting lighting;
    const video::SRenderPass& pass = technique->passes[0];
    const auto* shader = dynamic_cast<const video::CFixedGLShader*>(pass.shader.get());
    const uint32_t mode =
        shader != nullptr ? video::fixed_state::getColorGen(shader->getVertexState()) : 0u;
    if (mode == kLightingDirectional || mode == kLightingPoint) {
        lighting.mode = static_cast<uint8_t>(mode);
        // The first light the pass binds: material parameters come first in
        // the bindings, the driver's global parameters after them.
        const size_t total = pass.bindings.size();
        const size_t materialEnd = std::min<size_t>(pass.perPassCount + pass.perDrawCount, total);
        const std::vector<video::SShaderParameterDef>& definitions =
            renderer->getParameterDefinitions();
        const video::CGlobalMaterialParameterManager* globals = driver->getGlobalParameters();
        for (size_t b = 0; b < total && lighting.light == 0xFFFF; ++b) {
            const uint16_t id = pass.bindings[b].definition;
            if (b < materialEnd) {
                if (id < definitions.size() && definitions[id].type == video::ESPT_LIGHT) {
                    lighting.light = id;
                }
            } else if (globals != nullptr && (id & video::kGlobalParameterBit) == 0 &&
                       globals->getDefinition(id).isValid() &&
                       globals->getDefinition(id).type == video::ESPT_LIGHT) {
                lighting.light = static_cast<uint16_t>(id | video::kGlobalParameterBit);
            }
        }
    }
    if (cached) {
        lighting_[key] = lighting;
    }
    return lighting;
}

SSkinLightVector CSoftwareSkinTechnique::lightVector(const SLighting& lighting,
                                                     const video::CMaterial* material) const {
    SSkinLightVector vector;
    vector.mode = lighting.mode;
    if (lighting.mode == kLightingNone || lighting.light == 0xFFFF) {
        return vector;
    }
    Ref<video::CLight> light;
    if ((lighting.light & video::kGlobalParameterBit) != 0) {
        const video::CGlobalMaterialParameterManager* globals =
            driver_ != nullptr ? driver_->getGlobalParameters() : nullptr;
        if (globals == nullptr ||
            !globals->getParameter(
                static_cast<uint16_t>(lighting.light & ~video::kGlobalParameterBit), 0, light)) {
            return vector;
        }
    } else if (material == nullptr || !material->getParameter(lighting.light, 0, light)) {
        return vector;
    }
    const core::matrix4* frame = light != nullptr ? light->getTransformation() : nullptr;
    if (frame == nullptr) {
        return vector;
    }
    const core::matrix4& m = *frame;
    // A directional light shines along its z axis; a point light sits at
    // its translation.
    vector.light = lighting.mode == kLightingDirectional ? core::vector3df(m[8], m[9], m[10])
                                                         : core::vector3df(m[12], m[13], m[14]);
    vector.valid = true;
    return vector;
}

bool CSoftwareSkinTechnique::apply(SSkinnedBufferState& state, scene::CMeshBuffer& source,
                                   video::IVideoDriver* driver, bool sharesProcessBuffer,
                                   const SBufferCreationParams& params) {
    driver_ = driver;
    // A buffer still lent for a draw goes back before the streams are laid
    // out again.
    giveBackLentBuffer(state, driver);
    const SLighting lighting = readLighting(state.material.get(), driver);
    const bool lightVector = lighting.mode != kLightingNone;
    setUpSkinOutputStreams(state, source, *skin_, lightVector, true);
    state.shaderSkinning =
        skinningShaderJointCapacity(materialTechnique(state.material.get())) != 0;
    state.skinnedAtDraw = false;
    state.writtenThisFrame = 0;
    state.lentMask = 0;
    state.outputVertices = nullptr;
    state.processorMask = 0;
    if (state.output == nullptr || state.output->streams == nullptr) {
        return false;
    }
    video::CVertexStreams& streams = *state.output->streams;
    const uint32_t vertexCount = streams.getVertexCount();
    const uint32_t wanted =
        processorAttributes(state, source, state.writtenFrameBefore, lightVector);
    uint32_t kept = 0;
    // A cache made with other buffer parameters is made again.
    if (state.processCache != nullptr && state.processCache->buffer != nullptr &&
        state.processCache->buffer->getUsage() != params.usage) {
        state.processCache = nullptr;
    }
    if (!sharesProcessBuffer && wanted != 0 && driver != nullptr && vertexCount != 0) {
        // The processor's attributes, interleaved in one buffer of the
        // driver's stream cache (client memory the driver uploads from).
        const uint32_t result =
            driver->packVertexStreams(vertexCount, wanted, streams, state.processCache,
                                      params.usage, true, true, params.bindAfterCreate != 0);
        if (result == video::EVSCR_SUCCESS && state.processCache != nullptr &&
            state.processCache->buffer != nullptr &&
            state.processCache->buffer->getClientData() != nullptr) {
            kept = wanted;
            state.outputVertices = state.processCache->buffer;
        } else {
            // The layout may have moved the streams' offsets: lay them again.
            setUpSkinOutputStreams(state, source, *skin_, lightVector, true);
        }
    }
    state.processorMask = kept;
    clearUnwrittenStreams(*state.output->streams, kept);
    // Per-draw work: a buffer skinned into a lent buffer at each draw, and
    // a skinning shader handed identities right before each draw (a shared
    // material may carry another mesh's joints).
    return !sharesProcessBuffer && !state.shaderSkinning && (kept != 0 || wanted == 0);
}

uint32_t CSoftwareSkinTechnique::beginDraw(uint32_t phase, uint32_t index,
                                           video::IVideoDriver* driver, SSkinnedBufferState& state,
                                           scene::CMeshBuffer& source) {
    video::CVertexStreams* streams =
        state.output != nullptr ? state.output->streams.get() : nullptr;
    const uint32_t count = streams != nullptr ? streams->getVertexCount() : 0;
    if (driver == nullptr || streams == nullptr || count == 0) {
        return EBB_DRAW;
    }
    auto skinInDraw = [&](uint32_t mask, bool discard) {
        inDraw_ = true;
        drawMask_ = mask;
        skinBuffer(index | (discard ? kDiscardBit : 0u), state, source);
        drawMask_ = 0;
        inDraw_ = false;
    };
    if (state.processorMask != 0 && state.processCache != nullptr) {
        // The cached buffer: checked (and skinned once per animation step)
        // when the buffer is registered; its draws need nothing more.
        if (phase != EBP_REGISTER) {
            if (state.shaderSkinning) {
                skinInDraw(0, false);
            }
            return EBB_DRAW;
        }
        const uint32_t result = driver->prepareVertexStreams(1, 0, count, state.processorMask,
                                                             *streams, &state.processCache);
        if ((result & video::EVSCR_SUCCESS) != 0) {
            state.outputVertices = state.processCache->buffer;
            // 5 lets the buffer keep its contents; otherwise they are
            // rewritten whole.
            skinInDraw(state.processorMask, result != 5);
            state.skinnedAtDraw = true;
        }
        return result;
    }
    if (phase != EBP_DRAW) {
        return EBB_DRAW;
    }
    // Without a cache: a buffer lent for this draw, given back at its end.
    const uint32_t mask =
        processorAttributes(state, source, 0, findLighting(state.material.get()).mode != 0);
    if (mask == 0) {
        if (state.shaderSkinning) {
            skinInDraw(0, false);
        }
        return EBB_DRAW;
    }
    const uint32_t result = driver->prepareVertexStreams(0, 0, count, mask, *streams, nullptr);
    if ((result & video::EVSCR_SUCCESS) == 0) {
        return result;
    }
    state.lentMask = mask;
    // The lent block is not cleared: the processor writes every vertex.
    skinInDraw(mask, true);
    return result;
}

void CSoftwareSkinTechnique::endDraw(uint32_t, video::IVideoDriver* driver,
                                     SSkinnedBufferState& state) {
    // Only a lent buffer goes back: an end without a lending begin keeps
    // the streams as they are.
    giveBackLentBuffer(state, driver);
}

void CSoftwareSkinTechnique::skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                                    scene::CMeshBuffer& source,
                                                    video::CMaterial* material) {
    refreshJoints();
    const bool discard = (index & kDiscardBit) != 0;
    index &= ~kDiscardBit;
    // In a draw: what beginDraw asks for. At an update: the cached buffer,
    // until the driver's check at registrations skins it.
    const uint32_t mask = inDraw_ ? drawMask_ : (state.skinnedAtDraw ? 0u : state.processorMask);
    // The cached buffer is skinned once per animation step; a lent one at
    // every draw.
    const bool cached = mask != 0 && state.lentMask == 0 && state.processorMask != 0;
    if (mask != 0 && !(cached && (state.writtenThisFrame & mask) == mask)) {
        const SLighting lighting = findLighting(material);
        const SSkinLightVector light = lightVector(lighting, material);
        if (skinBufferOnProcessor(*skin_, index, state, source, jointMatrices(), mask, discard,
                                  &light) &&
            cached) {
            state.writtenThisFrame |= mask;
        }
    }
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (!state.shaderSkinning || renderer == nullptr) {
        return;
    }
    // A skinning shader must leave the processor's vertices as they are.
    const uint16_t matrices = renderer->findParameterByKind(video::ESPT_BONE_MATRICES, 0);
    const video::SShaderParameterDef* definition =
        matrices != video::kInvalidParameterId &&
                matrices < renderer->getParameterDefinitions().size()
            ? &renderer->getParameterDefinitions()[matrices]
            : nullptr;
    for (uint32_t e = 0; definition != nullptr && e < definition->arraySize; ++e) {
        material->setParameter(matrices, e, core::matrix4());
    }
    const uint16_t mask16 = renderer->findParameterByKind(video::ESPT_WEIGHT_MASK, 0);
    if (mask16 != video::kInvalidParameterId && skin_->get() != nullptr) {
        const uint32_t k = skin_->get()->influencesPerVertex;
        material->setParameter(mask16, 0,
                               core::vector4d<float>(k > 0 ? 1.0f : 0.0f, k > 1 ? 1.0f : 0.0f,
                                                     k > 2 ? 1.0f : 0.0f, k > 3 ? 1.0f : 0.0f));
    }
    markSkinParametersWritten(*material);
}

Ref<ISkinTechnique> createHardwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding) {
    return Ref<ISkinTechnique>(new CHardwareSkinTechnique(skin, binding));
}

Ref<ISkinTechnique> createSoftwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding) {
    return Ref<ISkinTechnique>(new CSoftwareSkinTechnique(skin, binding));
}

namespace {

std::atomic<SkinTechniqueCreator> g_hardwareCreator{nullptr};
std::atomic<SkinTechniqueCreator> g_softwareCreator{nullptr};

}  // namespace

void setSkinTechniqueCreators(SkinTechniqueCreator hardware, SkinTechniqueCreator software) {
    g_hardwareCreator.store(hardware, std::memory_order_release);
    g_softwareCreator.store(software, std::memory_order_release);
}

Ref<ISkinTechnique> makeHardwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding) {
    const SkinTechniqueCreator creator = g_hardwareCreator.load(std::memory_order_acquire);
    Ref<ISkinTechnique> made = creator != nullptr ? creator(skin, binding) : nullptr;
    return made != nullptr ? made : createHardwareSkinTechnique(skin, binding);
}

Ref<ISkinTechnique> makeSoftwareSkinTechnique(const CSkinView* skin, SSkinBinding* binding) {
    const SkinTechniqueCreator creator = g_softwareCreator.load(std::memory_order_acquire);
    Ref<ISkinTechnique> made = creator != nullptr ? creator(skin, binding) : nullptr;
    return made != nullptr ? made : createSoftwareSkinTechnique(skin, binding);
}

}  // namespace vertix::collada
