// Appends one drawable (a vertex range and a primitive range of a mesh buffer
// with its material) to a batch: a shared set of vertex and index buffers
// that goes to the driver in one draw call. Vertices are converted attribute
// by attribute following the inputs of the material's shader; primitives
// become a triangle list shifted to the drawable's place in the batch.
//
// Every element read or written is checked against its buffer first: a
// drawable that does not fit the batch's buffers is refused, never written
// past their end.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/matrix4.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::scene {
class ISceneNode;
}

namespace vertix::core {

// The drawable.
struct SBatchSource {
    // Source stream index per attribute id, 255 = absent (30 bytes).
    const uint8_t* attributeMap = nullptr;
    const video::CVertexStreams* streams = nullptr;
    // The vertex range [firstVertex, endVertex).
    uint32_t firstVertex = 0;
    uint32_t endVertex = 0;
    const video::detail::IMaterialParameterReader* material = nullptr;
    // Technique of the material; the shader of its first pass gives the inputs.
    uint8_t technique = 0;
    // Written into "instance_id" when the drawable has no such stream.
    uint8_t instanceId = 0;
    // When set, replaces the node's transformation for positions and directions.
    const CMatrix4<float>* explicitTransform = nullptr;
};

// The batch.
struct SBatchTarget {
    // Target stream index per attribute id (30 bytes).
    const uint8_t* attributeMap = nullptr;
    video::CVertexStreams* streams = nullptr;
    // Where the drawable's vertices go.
    int32_t firstVertex = 0;
    // Attributes (bit per id) the call may write.
    uint32_t updateMask = 0xFFFFFFFFu;
};

class CStreamBatcher {
public:
    // Writes primitives [first, end) of `source` as triangles starting at
    // triangle `targetFirstTriangle` of `target`'s index buffer, each index
    // plus `vertexOffset` (target first vertex minus source first vertex).
    // Answers the bytes of indices written; 0 on failure, with nothing
    // written when the triangles would not fit the target buffer.
    static uint32_t batchIndices(const video::CPrimitiveStream& source, uint32_t first,
                                 uint32_t end, const video::CPrimitiveStream& target,
                                 uint32_t targetFirstTriangle, int32_t vertexOffset);

    // Appends the source's vertices to the target. `node` supplies the
    // transformation unless the source has an explicit one (may be null when
    // neither positions nor directions are transformed). True when every
    // vertex input was handled; on failure the inputs handled so far stay
    // written.
    static bool batch(const SBatchSource& source, const SBatchTarget& target,
                      const scene::ISceneNode* node, bool transformPositions,
                      bool transformDirections, bool applyTextureMatrices);

    // The texture matrix of vertex input `input` of `pass` for a target
    // stream of `componentCount` components: the product, in list order, of
    // what each parameter record bound to the input contributes. `texture`
    // (may be null) receives the last texture met. Identity and no texture
    // after an error.
    static CMatrix4<float> getTextureMatrix(const video::detail::IMaterialParameterReader* material,
                                            const video::SRenderPass& pass, uint32_t componentCount,
                                            uint32_t input,
                                            boost::intrusive_ptr<video::ITexture>* texture);
};

}  // namespace vertix::core
