// The per-shader batcher: merges many small draws whose materials use one
// shader into one vertex and index buffer drawn at once. It knows which
// parameter types may differ inside a batch, whether two materials may share
// one, the fixed vertex layout of the shader's batches, how a draw's vertices
// and indices are appended, and the material a batch is drawn with. As the
// shader's extension it is the batcher of the driver's 2D batch.
//
// Batch vertex layout: the shader's attributes in its order, interleaved,
// each offset rounded up to 4 bytes: texture coordinates as 2 floats,
// colours as 4 unsigned bytes, the instance id as 1 byte, positions,
// normals, tangents and binormals as 3 floats; skinning and custom
// attributes are not stored. The stride is rounded up to 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"
#include "vertix/video/batch_buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::scene {
class CDynamicMeshBuffer;
}

namespace vertix::video {

class CShaderBatchingAdapter : public IShaderExtension {
public:
    // One stored attribute of the batch vertex.
    struct SBatchAttribute {
        // The shader's attribute and the attribute id it is read through in
        // a stream set made by createBatchVertexStreams (texture coordinates
        // renumbered from texcoord0 without gaps).
        uint8_t attribute = EVA_NONE;
        uint8_t readAs = EVA_NONE;
        uint8_t type = EVVT_FLOAT;
        uint8_t count = 0;
        uint32_t offset = 0;
        // The attribute's position in the shader's list.
        uint8_t position = 0;
    };

    // A stream set laid out as the batch vertex (no buffer yet) and, per
    // shader attribute, the attribute id it is read through (255: not
    // stored).
    struct SBatchStreams {
        Ref<CVertexStreams> streams;
        uint8_t readAs[EVA_COUNT];
        uint32_t stride = 0;
    };

    // The parameter types that never prevent batching: bone matrices and
    // weight masks (bit t for type t).
    static constexpr uint64_t kIgnoredParameterTypes = 0x3000;

    // `shader` is not counted: the adapter lives in the shader's registry
    // entry.
    explicit CShaderBatchingAdapter(IShader* shader);
    CShaderBatchingAdapter(const CShaderBatchingAdapter&) = delete;
    CShaderBatchingAdapter& operator=(const CShaderBatchingAdapter&) = delete;

    // Appends the source's primitives (as triangles, when both sides are
    // indexed) and then its vertices, converted into the batch layout with
    // positions and directions transformed by `transform` (identity when
    // null). True when there is nothing to append or all of it was.
    bool batchStreams(const SBatchSourceItem& source, const SBatchTargetItem& target,
                      const core::CMatrix4<float>* transform);
    // The material batches of `source`'s technique draw with: made on the
    // first call (a subset renderer of the source's technique), its values
    // refreshed from the source on each call. Null when the driver has no
    // renderer manager to make it.
    Ref<CMaterial> getBatchMaterial(CMaterial* source, uint8_t technique) override;
    // A new map of the batch renderer over `streams`; for null the stored map.
    Ref<CMaterialVertexAttributeMap> getAttributeMap(CVertexStreams* streams) override;
    SBatchStreams createBatchVertexStreams() const;
    // Declares the batch layout on `buffer` and maps every attribute of the
    // shader to its own stream for the batch material's pass.
    void setupBatchVertexStreams(scene::CDynamicMeshBuffer& buffer);
    bool canBatchWithBatchMaterial(CMaterial* other, uint8_t otherTechnique);
    bool canBatch(CMaterial* a, uint8_t techniqueA, CMaterial* b, uint8_t techniqueB);
    static constexpr uint64_t getIgnoredParameterTypes() { return kIgnoredParameterTypes; }

    // The driver's 2D batch.
    bool appendToBatch(const SBatchSourceItem& source, const SBatchTargetItem& target,
                       IVideoDriver* driver) override;
    void buildBatchVertexFormat(CBatchBuffer& batch) override;
    bool acceptsMaterial(CMaterial* material, uint8_t technique) override;

    IShader* getShader() const { return shader_; }
    const std::vector<SBatchAttribute>& getLayout() const { return layout_; }
    uint32_t getStride() const { return stride_; }
    bool hasSkipFlaggedParameters() const { return skipFlagged_; }
    uint16_t getBatchRendererId() const { return batchRendererId_; }
    CMaterial* getStoredBatchMaterial() const { return batchMaterial_.get(); }

protected:
    ~CShaderBatchingAdapter() override;

private:
    // A renderer standing in for a source pass without vertex inputs.
    struct SInputView {
        Ref<CMaterialRenderer> source;
        uint8_t technique = 0;
        Ref<CMaterialRenderer> view;
    };

    void copyParameters(CMaterial& source);
    const CMaterialRenderer* getInputView(const CMaterial& material, uint8_t technique);

    IShader* shader_;
    Ref<CMaterialVertexAttributeMap> attributeMap_;
    Ref<CMaterial> batchMaterial_;
    uint16_t batchRendererId_ = 0xFFFF;
    bool skipFlagged_ = false;
    std::vector<SBatchAttribute> layout_;
    uint32_t stride_ = 0;
    std::vector<SInputView> inputViews_;
};

// A new adapter for `shader`: the factory a shader manager is given
// (CShaderManager::setExtensionFactory) so that every shader batches.
Ref<IShaderExtension> createShaderBatchingAdapter(IShader* shader);

}  // namespace vertix::video
