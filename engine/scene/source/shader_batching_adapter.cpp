/*
 * Merges draws that share a shader into one batch: it derives a packed vertex layout from the
 * shader's attributes, converts source vertices and indices into it, and keeps one material to
 * draw the result. The constructor fixes layout_ and stride_, which the stream setup methods later
 * apply to a buffer or a batch. getBatchMaterial creates batchMaterial_ and attributeMap_ on its
 * first success and refreshes the material from the given source on every successful call. It has
 * to run before the stream setup methods if these are to point attributeMap_ at their streams, and
 * before any compatibility test against the batch can succeed. appendToBatch then feeds items
 * through batchStreams.
 */
#include "vertix/scene/shader_batching_adapter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vertix/core/stream_batcher.h"
#include "vertix/core/text_utils.h"
#include "vertix/scene/dynamic_mesh_buffer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/technique_modifiers.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// Serves both as the fill value of the readAs table and as the findStream result that means the
// stream is absent.
constexpr uint8_t kNotStored = 255;

// Adding 3 and clearing the low two bits moves to the next multiple of four: 13 becomes 16, while
// 12 and 0 stay as they are.
uint32_t roundUpTo4(uint32_t value) {
    return (value + 3u) & ~3u;
}

// How a shader attribute is stored in a batch vertex: value type and count;
// a count of 0 when it is not stored.
void getBatchStorage(uint32_t attribute, uint8_t& type, uint8_t& count) {
    // The defaults describe an attribute that is not stored. An attribute that matches no branch
    // below keeps count 0, and the constructor then leaves it out of the layout.
    type = EVVT_FLOAT;
    count = 0;
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD13) {
        count = 2;
    } else if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1) {
        type = EVVT_UBYTE;
        count = 4;
    } else if (attribute == EVA_INSTANCE_ID) {
        type = EVVT_UBYTE;
        count = 1;
    } else if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
               (attribute >= EVA_TANGENT0 && attribute < EVA_BINORMAL0 + 4)) {
        count = 3;
    }
}

// Tests bit 0 of the flags in both record lists of a stage; a null list counts as having no
// flagged record. The constructor keeps the result in skipFlagged_, which canBatch hands to the
// material comparison.
bool hasSkipFlag(const SShaderStageParameters& stage) {
    for (uint32_t i = 0; i < stage.count; ++i) {
        if (stage.records != nullptr && (stage.records[i].flags & 1u) != 0) {
            return true;
        }
    }
    for (uint32_t i = 0; i < stage.extraCount; ++i) {
        if (stage.extraRecords != nullptr && (stage.extraRecords[i].flags & 1u) != 0) {
            return true;
        }
    }
    return false;
}

// The batch material's name suffix: ten letters or digits of the
// process-wide sequence.
std::string makeBatchNameSuffix() {
    return core::makeRandomString(10);
}

// The stream batcher reads texture matrices through this view of a material.
// `renderer`, when given, stands in for the material's own (its passes with
// the vertex inputs filled in).
class CBatchSourceParameters final : public detail::IMaterialParameterReader {
public:
    // Holds the material by reference and the renderer by bare pointer, so both must outlive this
    // object. batchStreams meets that by building it on the stack for a single batch call.
    CBatchSourceParameters(const CMaterial& material, const CMaterialRenderer* renderer)
        : material_(material), renderer_(renderer) {}

    bool getParameter(uint16_t id, uint32_t index, core::vector2d<float>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index, core::vector3d<float>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index, core::vector4d<float>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index, core::CMatrix3<float>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index, core::CMatrix4<float>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index,
                      boost::intrusive_ptr<ITexture>& out) const override {
        return material_.getParameter(id, index, out);
    }
    bool getParameter(uint16_t id, uint32_t index, SColor& out) const override {
        return material_.getParameter(id, index, out);
    }
    const CMaterialRenderer* getMaterialRenderer() const override {
        return renderer_ != nullptr ? renderer_ : material_.getRenderer();
    }

private:
    const CMaterial& material_;
    const CMaterialRenderer* renderer_;
};

}  // namespace

// With a null shader layout_ stays empty, so the stream setup methods describe no attributes.
CShaderBatchingAdapter::CShaderBatchingAdapter(IShader* shader) : shader_(shader) {
    if (shader_ == nullptr) {
        return;
    }
    skipFlagged_ = hasSkipFlag(shader_->getStage(0)) || hasSkipFlag(shader_->getStage(1));
    const SShaderVertexAttribute* attributes = shader_->getVertexAttributes();
    uint32_t offset = 0;
    uint8_t nextTexcoord = EVA_TEXCOORD0;
    for (uint32_t i = 0; attributes != nullptr && i < shader_->getVertexAttributeCount(); ++i) {
        SBatchAttribute entry;
        entry.attribute = attributes[i].semantic;
        // This is the index in the shader's own attribute list, so it keeps counting over
        // attributes that are skipped below and can differ from the index in layout_.
        entry.position = static_cast<uint8_t>(i);
        getBatchStorage(entry.attribute, entry.type, entry.count);
        if (entry.count == 0) {
            continue;
        }
        entry.readAs = entry.attribute;
        // Texture coordinates are renumbered without gaps, in the order the shader lists them: a
        // shader using sets 0 and 3 gets readAs values for sets 0 and 1. Other attributes are read
        // under their own number.
        if (entry.attribute >= EVA_TEXCOORD0 && entry.attribute <= EVA_TEXCOORD13) {
            entry.readAs = nextTexcoord++;
        }
        // Each attribute starts on a four-byte boundary. With four-byte floats, a position takes
        // bytes 0 to 11, a color 12 to 15 and a texture coordinate 16 to 23; a one-byte instance
        // id at 24 then ends at 25, and the stride is rounded up to 28.
        entry.offset = roundUpTo4(offset);
        offset = entry.offset + entry.count * VertexValueTypeSize[entry.type];
        layout_.push_back(entry);
    }
    stride_ = roundUpTo4(offset);
}

// Returns a renderer whose pass lists its vertex inputs, or null when the material's own renderer
// can be used as it is or has no usable pass. The pointer is owned by inputViews_, so callers must
// not keep it beyond the adapter's life.
const CMaterialRenderer* CShaderBatchingAdapter::getInputView(const CMaterial& material,
                                                              uint8_t technique) {
    CMaterialRenderer* renderer = material.getRenderer();
    const SRenderPass* pass = renderer != nullptr ? renderer->getPass(technique, 0) : nullptr;
    if (pass == nullptr || !pass->inputs.empty() || pass->shader == nullptr) {
        return nullptr;
    }
    // A view is reused for the same renderer and technique. Since an entry holds a reference to
    // its source renderer, that address cannot be taken by a different renderer while the entry
    // exists. The pass is copied when the view is made, so later changes to the source pass do not
    // reach it.
    for (const SInputView& view : inputViews_) {
        if (view.source == renderer && view.technique == technique) {
            return view.view.get();
        }
    }
    // The pass lists no vertex inputs (renderers made by the creation
    // protocol leave them to the shader): the batch converts the shader's
    // attributes, each without texture-matrix records.
    std::vector<STechnique> techniques(static_cast<size_t>(technique) + 1);
    // The copied pass sits at its original technique number, so callers can go on using the same
    // index. For technique 2 the vector has three entries, of which 0 and 1 stay empty.
    techniques[technique].passes.push_back(*pass);
    SRenderPass& copy = techniques[technique].passes.back();
    const SShaderVertexAttribute* attributes = pass->shader->getVertexAttributes();
    for (uint32_t i = 0; attributes != nullptr && i < pass->shader->getVertexAttributeCount();
         ++i) {
        SShaderVertexInput input;
        input.attribute = attributes[i].semantic;
        // Points just past the last parameter record, which is how an input ends up with no
        // records: with 5 records in the pass, every input gets 5. The loop adds no parameters, so
        // the value is the same for all inputs.
        input.firstParameter = static_cast<uint16_t>(copy.parameters.size());
        copy.inputs.push_back(input);
    }
    SInputView view;
    view.source = Ref<CMaterialRenderer>(renderer);
    view.technique = technique;
    view.view = Ref<CMaterialRenderer>(new CMaterialRenderer(std::move(techniques), {}, nullptr));
    inputViews_.push_back(view);
    // The result points at the renderer and not at the vector's element, so it stays valid when
    // inputViews_ grows and moves its entries.
    return inputViews_.back().view.get();
}

CShaderBatchingAdapter::~CShaderBatchingAdapter() {
    inputViews_.clear();
    batchMaterial_ = nullptr;
    attributeMap_ = nullptr;
}

// Handles indices first and vertices second, and either half is skipped when its buffers are
// missing. A false result can come after the indices were already written, so a caller must not
// count the item as appended then.
bool CShaderBatchingAdapter::batchStreams(const SBatchSourceItem& source,
                                          const SBatchTargetItem& target,
                                          const core::CMatrix4<float>* transform) {
    if (source.primitives != nullptr && target.primitives != nullptr &&
        target.primitives->getIndexBuffer() != nullptr) {
        const uint32_t first = source.firstPrimitive;
        // Rebases indices from the source's vertex range to the target's. With the source starting
        // at vertex 100 and the target at 40 the shift is -60, so index 103 becomes 43. Both
        // operands are made signed first because the result may be negative.
        const int32_t shift =
            static_cast<int32_t>(target.firstVertex) - static_cast<int32_t>(source.firstVertex);
        // A result of zero is a failure only if there was something to convert; an item without
        // primitives passes.
        if (core::CStreamBatcher::batchIndices(*source.primitives, first,
                                               first + source.primitiveCount, *target.primitives,
                                               target.firstPrimitive, shift) == 0 &&
            source.primitiveCount != 0) {
            return false;
        }
    }
    if (source.streams == nullptr || target.streams == nullptr) {
        return true;
    }
    if (source.material == nullptr) {
        return false;
    }
    // from.material points at this local object, so it has to stay in scope until the batch call
    // returns.
    const CBatchSourceParameters parameters(*source.material,
                                            getInputView(*source.material, source.technique));
    core::SBatchSource from;
    from.attributeMap = source.attributes;
    from.streams = source.streams;
    from.firstVertex = source.firstVertex;
    from.endVertex = source.endVertex;
    from.material = &parameters;
    from.technique = source.technique;
    from.explicitTransform = transform;
    core::SBatchTarget to;
    to.attributeMap = target.attributes;
    to.streams = target.streams;
    to.firstVertex = static_cast<int32_t>(target.firstVertex);
    // Declared outside the if because from.explicitTransform may point to it during the batch
    // call. A caller that passes no transform gets this matrix instead.
    const core::CMatrix4<float> identity;
    if (from.explicitTransform == nullptr) {
        from.explicitTransform = &identity;
    }
    return core::CStreamBatcher::batch(from, to, nullptr, true, true, true);
}

// Returns the one shared batch material, loaded with the source's current parameters, or null if
// the source lacks a renderer or that pass, or if creation fails. The next successful call
// overwrites the values, so use the result before preparing another source. Only the first success
// picks the renderer; later sources change just render state and parameters.
Ref<CMaterial> CShaderBatchingAdapter::getBatchMaterial(CMaterial* source, uint8_t technique) {
    if (source == nullptr || source->getRenderer() == nullptr) {
        return nullptr;
    }
    CMaterialRenderer* sourceRenderer = source->getRenderer();
    const SRenderPass* sourcePass = sourceRenderer->getPass(technique, 0);
    if (sourcePass == nullptr) {
        return nullptr;
    }
    if (!batchMaterial_) {
        IVideoDriver* driver = shader_ != nullptr ? shader_->getDriver() : nullptr;
        CMaterialRendererManager* manager =
            driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
        if (manager == nullptr) {
            return nullptr;
        }
        const std::string rendererName = manager->makeUniqueName(sourceRenderer->getName());
        // The subset holds a single technique, so whichever one the source uses becomes technique
        // 0 here. That is why the batch material is addressed with technique 0 and pass 0
        // everywhere else.
        Ref<CMaterialRenderer> subset =
            createSubsetRenderer(*manager, sourceRenderer, &technique, 1, rendererName.c_str(), 0);
        if (!subset) {
            return nullptr;
        }
        batchRendererId_ = subset->getId();
        subset->initParametersToIdentity();
        // The renderer is this adapter's own and exists to be batched: the
        // driver's 2D batch takes only draws of batchable techniques.
        if (const STechnique* batchTechnique = subset->getTechnique(0)) {
            const_cast<STechnique*>(batchTechnique)->batchable = true;
        }
        std::string name = source->getName();
        // A source named "rock" gives "rock_" and the suffix; an unnamed source gives the suffix
        // alone, without a leading underscore.
        if (!name.empty()) {
            name += '_';
        }
        name += makeBatchNameSuffix();
        batchMaterial_ = Ref<CMaterial>(new CMaterial(subset, 0));
        batchMaterial_->setName(name.c_str());
        attributeMap_ = CMaterialVertexAttributeMap::allocate(subset);
        // Placeholder entry without streams; setupBatchVertexStreams or buildBatchVertexFormat
        // replaces it once the real streams are known.
        attributeMap_->set(0, 0, Ref<CPassAttributeMap>(new CPassAttributeMap(nullptr)));
    } else if (const SRenderPass* batchPass = batchMaterial_->getRenderer()->getPass(0, 0)) {
        // Equal states are left alone, so the change mark is set only when the state really
        // differs.
        if (!(batchPass->renderState == sourcePass->renderState)) {
            // The batch renderer is this adapter's own: its pass follows the
            // source's render state, and the driver is told it changed.
            auto* pass = const_cast<SRenderPass*>(batchPass);
            pass->renderState = sourcePass->renderState;
            pass->renderStateChanged = 1;
        }
    }
    copyParameters(*source);
    return batchMaterial_;
}

// Expects batchMaterial_ to exist. Parameter ids may differ between the two renderers, so each
// batch parameter is looked up in the source by name; one without a counterpart keeps its value.
void CShaderBatchingAdapter::copyParameters(CMaterial& source) {
    CMaterial& batch = *batchMaterial_;
    CMaterialRenderer* batchRenderer = batch.getRenderer();
    const CMaterialRenderer* sourceRenderer = source.getRenderer();
    // The batch renderer keeps the material parameters the source's pass
    // binds, under their names.
    for (uint16_t id = 0; id < batchRenderer->getParameterCount(); ++id) {
        const SShaderParameterDef& def = batch.getParameterDef(id);
        if (!def.isValid() || (def.flags & 1u) != 0) {
            continue;
        }
        const uint16_t from = sourceRenderer->getParameterID(def.name.c_str());
        if (from == kInvalidParameterId) {
            continue;
        }
        const SShaderParameterDef& sourceDef = source.getParameterDef(from);
        const uint8_t type = batchRenderer->getParameterType(id);
        // Each continue in this switch moves on to the next parameter. Types that reach the
        // default break fall through to the element copy below.
        switch (type) {
            case ESPT_TEXTURE: {
                boost::intrusive_ptr<ITexture> texture;
                source.getParameter(from, 0, texture);
                // Set without testing whether the source had a texture, so that one from an
                // earlier source is not left bound.
                batch.setParameter(id, 0, texture);
                continue;
            }
            // The stream batcher gets the source's texture matrices while it converts the
            // vertices. The batch therefore uses identity values here and in the scale and offset
            // cases below, or the transform would be applied twice.
            case ESPT_TEXTURE_MATRIX:
                if (def.valueType == ESPVT_FLOAT4X4) {
                    batch.setParameter(id, 0, core::CMatrix4<float>());
                } else if (def.valueType == ESPVT_FLOAT3X3) {
                    batch.setParameter(id, 0, core::CMatrix3<float>());
                }
                continue;
            case ESPT_INSTANCE_TABLE:
                continue;
            case ESPT_TEXCOORD_SCALE_OFFSET:
                // Scale comes first and offset second: a scale of 1, 1 with an offset of 0, 0
                // leaves coordinates unchanged.
                batch.setParameter(id, 0, core::vector4d<float>(1, 1, 0, 0));
                continue;
            case ESPT_TEXCOORD_SCALE:
                if (def.valueType == ESPVT_FLOAT2) {
                    batch.setParameter(id, 0, core::vector2d<float>(1, 1));
                } else {
                    batch.setParameter(id, 0, core::vector3d<float>(1, 1, 1));
                }
                continue;
            case ESPT_TEXCOORD_OFFSET:
                if (def.valueType == ESPVT_FLOAT2) {
                    batch.setParameter(id, 0, core::vector2d<float>(0, 0));
                } else {
                    batch.setParameter(id, 0, core::vector3d<float>(0, 0, 0));
                }
                continue;
            default:
                break;
        }
        if (sourceDef.valueType != def.valueType) {
            continue;
        }
        // Copies the elements both arrays have. If the batch declares 4 and the source 2, elements
        // 0 and 1 are copied and 2 and 3 keep their earlier values.
        const uint32_t elements = std::min<uint32_t>(def.arraySize, sourceDef.arraySize);
        for (uint32_t e = 0; e < elements; ++e) {
            if (def.valueType == ESPVT_FLOAT4X4) {
                core::CMatrix4<float> m;
                if (source.getParameter(from, e, m)) {
                    batch.setParameter(id, e, m);
                }
            } else if (isSamplerValueType(def.valueType)) {
                boost::intrusive_ptr<ITexture> texture;
                if (source.getParameter(from, e, texture)) {
                    batch.setParameter(id, e, texture);
                }
            } else if (const uint8_t* value = source.getParameterElement(from, e)) {
                // Other value types are copied from the source's stored element, which is valid
                // because the value types were found equal above. A null element is skipped.
                batch.setParameter(id, e, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(def.valueType),
                                   value);
            }
        }
    }
}

// Null streams give the shared map, which is itself null until getBatchMaterial has succeeded.
// Given streams get a newly allocated map on each call, which is not kept here.
Ref<CMaterialVertexAttributeMap> CShaderBatchingAdapter::getAttributeMap(CVertexStreams* streams) {
    if (streams == nullptr) {
        return attributeMap_;
    }
    if (!batchMaterial_) {
        return nullptr;
    }
    return CMaterialVertexAttributeMap::allocate(
        Ref<CMaterialRenderer>(batchMaterial_->getRenderer()), streams);
}

CShaderBatchingAdapter::SBatchStreams CShaderBatchingAdapter::createBatchVertexStreams() const {
    SBatchStreams result;
    // Filling by bytes marks the whole table as not stored; the loop below then overwrites the
    // entries of attributes in the layout.
    std::memset(result.readAs, kNotStored, sizeof result.readAs);
    result.stride = stride_;
    result.streams = CVertexStreams::allocateFromMask(
        shader_ != nullptr ? shader_->getVertexAttributeMask() : 0);
    for (const SBatchAttribute& entry : layout_) {
        result.readAs[entry.attribute] = entry.readAs;
        const uint8_t index = result.streams->findStream(entry.readAs);
        if (index == kNotStored) {
            continue;
        }
        SVertexStream& stream = result.streams->getStream(index);
        stream.offset = entry.offset;
        stream.type = entry.type;
        stream.count = entry.count;
        stream.stride = static_cast<uint16_t>(stride_);
    }
    return result;
}

// Old streams are cleared first, so calling this again for the same buffer does not pile up
// attributes. The shared map follows the buffer or batch set up last.
void CShaderBatchingAdapter::setupBatchVertexStreams(scene::CDynamicMeshBuffer& buffer) {
    buffer.clearStreams();
    for (const SBatchAttribute& entry : layout_) {
        buffer.addStream(entry.attribute, entry.offset, entry.type, entry.count);
    }
    buffer.setStride(stride_);
    if (attributeMap_) {
        // Each attribute is read from its own stream of the buffer.
        attributeMap_->set(0, 0,
                           Ref<CPassAttributeMap>(new CPassAttributeMap(buffer.streams.get())));
    }
}

// Answers false until getBatchMaterial has made the batch material, since canBatch rejects a null
// material.
bool CShaderBatchingAdapter::canBatchWithBatchMaterial(CMaterial* other, uint8_t otherTechnique) {
    return canBatch(batchMaterial_.get(), 0, other, otherTechnique);
}

bool CShaderBatchingAdapter::canBatch(CMaterial* a, uint8_t techniqueA, CMaterial* b,
                                      uint8_t techniqueB) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return a->canBatchWith(techniqueA, *b, techniqueB, getIgnoredParameterTypes(), skipFlagged_);
}

// Reads the world matrix at the moment of the call, so the driver must already hold this item's
// transform. Without a driver, batchStreams falls back to its identity matrix.
bool CShaderBatchingAdapter::appendToBatch(const SBatchSourceItem& source,
                                           const SBatchTargetItem& target, IVideoDriver* driver) {
    const core::CMatrix4<float>* world =
        driver != nullptr ? &driver->getTransform(ETS_WORLD) : nullptr;
    return batchStreams(source, target, world);
}

void CShaderBatchingAdapter::buildBatchVertexFormat(CBatchBuffer& batch) {
    if (!batch.streams) {
        return;
    }
    // Every stream is detached first, so those outside the layout end up with no buffer instead of
    // one from an earlier setup.
    for (SVertexStream& stream : *batch.streams) {
        stream.buffer = nullptr;
    }
    // The string spells out the layout as attribute number and offset: attributes 0 and 8 at
    // offsets 0 and 12 give "batch 0@0 8@12". Type and count are left out because getBatchStorage
    // derives them from the attribute number.
    std::string format = "batch";
    for (const SBatchAttribute& entry : layout_) {
        const uint8_t index = batch.streams->findStream(entry.attribute);
        if (index == kNotStored) {
            continue;
        }
        SVertexStream& stream = batch.streams->getStream(index);
        stream.buffer = batch.vertexBuffer;
        stream.offset = entry.offset;
        stream.type = entry.type;
        stream.count = entry.count;
        stream.stride = static_cast<uint16_t>(stride_);
        format += ' ';
        format += std::to_string(entry.attribute);
        format += '@';
        format += std::to_string(entry.offset);
    }
    batch.streams->updateSharedBufferFlag(false);
    batch.vertexStride = stride_;
    batch.vertexFormat = format;
    if (attributeMap_) {
        attributeMap_->set(0, 0,
                           Ref<CPassAttributeMap>(new CPassAttributeMap(batch.streams.get())));
    }
}

// The reference returned is the adapter's first owner. A null shader is accepted and gives an
// adapter with an empty layout.
Ref<IShaderExtension> createShaderBatchingAdapter(IShader* shader) {
    return Ref<IShaderExtension>(new CShaderBatchingAdapter(shader));
}

bool CShaderBatchingAdapter::acceptsMaterial(CMaterial* material, uint8_t technique) {
    return canBatchWithBatchMaterial(material, technique);
}

}  // namespace vertix::video
