#include "vertix/collada/collada_skin_technique.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vertix/collada/scene_construction.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/buffer.h"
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
// Directions the processor turns with the joints, in output order.
constexpr uint32_t kDirectionAttributes[] = {
    video::EVA_NORMAL,        video::EVA_TANGENT0,      video::EVA_TANGENT0 + 1,
    video::EVA_TANGENT0 + 2,  video::EVA_TANGENT0 + 3,  video::EVA_BINORMAL0,
    video::EVA_BINORMAL0 + 1, video::EVA_BINORMAL0 + 2, video::EVA_BINORMAL0 + 3};

// The material technique the buffer draws with (null without a renderer).
const video::STechnique* materialTechnique(const video::CMaterial* material) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    return material->getRenderer()->getTechnique(material->getTechniqueIndex());
}

// The output buffer of a skinned source buffer: the source's index data and
// streams (sharing its vertex buffers), plus the skin attributes read from
// the skin's vertex buffer. The output keeps the source's attribute map
// unless the material's renderer can map the new streams.
void setUpSkinOutputStreams(SSkinnedBufferState& state, const scene::CMeshBuffer& source,
                            const CSkinView& skin) {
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
    const uint32_t mask =
        in.getAttributeMask() | (withSkin ? kSkinWeightsBit | kSkinIndicesBit : 0u);

    if (state.output == nullptr) {
        state.output = source.clone();
    }
    Ref<video::CVertexStreams> out =
        video::CVertexStreams::allocate(in.getTexcoordSetCount(), mask);
    out->copyStreams(in, ~(kSkinWeightsBit | kSkinIndicesBit), 0, false);
    out->setVertexCount(in.getVertexCount());
    out->setFlags(in.getFlags());
    std::memcpy(out->getDequantization(), in.getDequantization(),
                sizeof(float) *
                    std::min(out->getDequantizationFloatCount(), in.getDequantizationFloatCount()));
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
    out->updateSharedBufferFlag(false);
    state.output->streams = out;

    video::CMaterialRenderer* renderer =
        state.material != nullptr ? state.material->getRenderer() : nullptr;
    if (renderer != nullptr && withSkin) {
        Ref<video::CMaterialVertexAttributeMap> map = video::CMaterialVertexAttributeMap::allocate(
            Ref<video::CMaterialRenderer>(renderer), out.get());
        if (map != nullptr) {
            state.attributeMap = map;
        }
    }
}

// A buffer of its own for the processor's positions (and normals).
void createProcessorOutput(SSkinnedBufferState& state, video::IVideoDriver* driver) {
    state.outputVertices = nullptr;
    state.processorMask = 0;
    if (state.output == nullptr || state.output->streams == nullptr || driver == nullptr) {
        return;
    }
    video::CVertexStreams& streams = *state.output->streams;
    const uint8_t p = streams.findStream(video::EVA_POSITION);
    if (p == 255) {
        return;
    }
    const video::SVertexStream& position = streams.getStream(p);
    if (position.type != video::EVVT_FLOAT || position.count < 3) {
        // Quantised positions are drawn as stored (not skinned).
        return;
    }
    // Normals, tangents and binormals of three floats follow the position in
    // one record, in attribute order. Other forms (quantised, or tangents
    // carrying a handedness in w) are drawn as stored.
    uint32_t directions = 0;
    uint32_t directionCount = 0;
    for (uint32_t attribute : kDirectionAttributes) {
        const uint8_t d = streams.findStream(attribute);
        if (d != 255 && streams.getStream(d).type == video::EVVT_FLOAT &&
            streams.getStream(d).count == 3) {
            directions |= 1u << attribute;
            ++directionCount;
        }
    }
    state.hasNormals = (directions & (1u << video::EVA_NORMAL)) != 0;
    state.outputStride = 12 * (1 + directionCount);
    const uint32_t vertexCount = streams.getVertexCount();
    if (vertexCount == 0) {
        return;
    }
    video::IBuffer::SDescription description;
    description.type = video::EBT_VERTEX;
    description.usage = video::EBU_DYNAMIC_DRAW;
    description.size = vertexCount * state.outputStride;
    auto* bytes = new uint8_t[description.size]();
    description.clientData = bytes;
    description.ownsData = true;
    state.outputVertices = driver->createBuffer(description);
    if (state.outputVertices == nullptr) {
        delete[] bytes;
        return;
    }
    video::SVertexStream& outPosition = streams.getStream(p);
    outPosition.buffer = state.outputVertices;
    outPosition.offset = 0;
    outPosition.stride = static_cast<uint16_t>(state.outputStride);
    outPosition.count = 3;
    state.processorMask = 1u << video::EVA_POSITION;
    uint32_t offset = 12;
    for (uint32_t attribute : kDirectionAttributes) {
        if ((directions & (1u << attribute)) == 0) {
            continue;
        }
        video::SVertexStream& out = streams.getStream(streams.findStream(attribute));
        out.buffer = state.outputVertices;
        out.offset = offset;
        out.stride = static_cast<uint16_t>(state.outputStride);
        out.count = 3;
        state.processorMask |= 1u << attribute;
        offset += 12;
    }
    streams.updateSharedBufferFlag(false);
}

// Points the processor's streams back at the state's own vertex buffer
// (the layout is the same as the lent buffer's).
void restoreOwnStreams(SSkinnedBufferState& state) {
    if (state.outputVertices == nullptr || state.output == nullptr ||
        state.output->streams == nullptr) {
        return;
    }
    video::CVertexStreams& streams = *state.output->streams;
    for (uint32_t i = 0; i < streams.getStreamCount(); ++i) {
        video::SVertexStream& stream = streams.getStream(i);
        if (stream.attribute < 32 && (state.processorMask & (1u << stream.attribute)) != 0) {
            stream.buffer = state.outputVertices;
            stream.stride = static_cast<uint16_t>(state.outputStride);
        }
    }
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
                                   video::IVideoDriver*, bool, const SBufferCreationParams&) {
    setUpSkinOutputStreams(state, source, *skin_);
    state.outputVertices = nullptr;
    state.processorMask = 0;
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

bool CSoftwareSkinTechnique::apply(SSkinnedBufferState& state, scene::CMeshBuffer& source,
                                   video::IVideoDriver* driver, bool sharesProcessBuffer,
                                   const SBufferCreationParams&) {
    setUpSkinOutputStreams(state, source, *skin_);
    if (sharesProcessBuffer) {
        // The shared processing buffer is filled elsewhere: nothing of ours.
        state.outputVertices = nullptr;
        state.processorMask = 0;
    } else {
        createProcessorOutput(state, driver);
    }
    state.shaderSkinning =
        skinningShaderJointCapacity(materialTechnique(state.material.get())) != 0;
    state.skinnedAtDraw = false;
    // Processor vertices are skinned into a buffer lent for each draw, and
    // a skinning shader is handed identities right before each draw (a
    // shared material may carry another mesh's joints): both are per-draw
    // work.
    return !sharesProcessBuffer && state.processorMask == 0 && !state.shaderSkinning;
}

uint32_t CSoftwareSkinTechnique::beginDraw(uint32_t phase, uint32_t index,
                                           video::IVideoDriver* driver, SSkinnedBufferState& state,
                                           scene::CMeshBuffer& source) {
    if (phase != EBP_DRAW) {
        return EBB_DRAW;
    }
    video::CVertexStreams* streams =
        state.output != nullptr ? state.output->streams.get() : nullptr;
    const uint32_t count = streams != nullptr ? streams->getVertexCount() : 0;
    const uint8_t p = streams != nullptr ? streams->findStream(video::EVA_POSITION) : 255;
    if (state.processorMask == 0 || driver == nullptr || count == 0 || p == 255 ||
        driver->prepareVertexStreams(0, 0, count, state.processorMask, *streams, nullptr) !=
            video::EVSCR_SUCCESS) {
        // Nothing lent: the own buffer, skinned at the update, is drawn.
        if (state.shaderSkinning) {
            inDraw_ = true;
            const uint32_t mask = state.processorMask;
            state.processorMask = 0;
            skinBuffer(index, state, source);
            state.processorMask = mask;
            inDraw_ = false;
        }
        restoreOwnStreams(state);
        return EBB_DRAW;
    }
    // The lent block is not cleared: the processor writes every vertex.
    Ref<video::IBuffer> own = state.outputVertices;
    state.outputVertices = streams->getStream(p).buffer;
    inDraw_ = true;
    skinBuffer(index, state, source);
    inDraw_ = false;
    state.outputVertices = own;
    state.skinnedAtDraw = true;
    return EBB_DRAW_AND_END;
}

void CSoftwareSkinTechnique::endDraw(uint32_t, video::IVideoDriver* driver,
                                     SSkinnedBufferState& state) {
    if (driver == nullptr || state.output == nullptr || state.output->streams == nullptr ||
        state.processorMask == 0) {
        return;
    }
    // Only a lent buffer goes back: an end without a lending begin keeps
    // the own buffer.
    const video::CVertexStreams& streams = *state.output->streams;
    const uint8_t p = streams.findStream(video::EVA_POSITION);
    if (p == 255 || streams.getStream(p).buffer == nullptr ||
        streams.getStream(p).buffer == state.outputVertices) {
        return;
    }
    driver->releaseVertexStreams(0, *state.output->streams, state.processorMask, nullptr);
    restoreOwnStreams(state);
}

void CSoftwareSkinTechnique::skinBufferWithMaterial(uint32_t index, SSkinnedBufferState& state,
                                                    scene::CMeshBuffer& source,
                                                    video::CMaterial* material) {
    refreshJoints();
    // Once the buffer is skinned at its draws the update leaves it alone.
    if (state.processorMask != 0 && (inDraw_ || !state.skinnedAtDraw)) {
        skinBufferOnProcessor(*skin_, index, state, source, jointMatrices());
        state.writtenThisFrame |= state.processorMask;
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
    const uint16_t mask = renderer->findParameterByKind(video::ESPT_WEIGHT_MASK, 0);
    if (mask != video::kInvalidParameterId && skin_->get() != nullptr) {
        const uint32_t k = skin_->get()->influencesPerVertex;
        material->setParameter(mask, 0,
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

}  // namespace vertix::collada
