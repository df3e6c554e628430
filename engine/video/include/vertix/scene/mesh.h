// Meshes and mesh buffers. A mesh buffer is one drawable piece of geometry:
// a vertex-stream description, an index buffer, the ranges to draw and the
// primitive type. A mesh is an ordered list of mesh buffers, each with the
// material it is drawn with and the map that binds its streams to the
// material's shader inputs, plus one bounding box for the whole. Both are
// shared by counted references.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/type_registry.h"
#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::io {
class IReadFile;
}

namespace vertix::scene {

// Something a mesh buffer carries for its users (skinning data, a batch
// record); told through the buffer's hook.
class IMeshBufferAttachment {
public:
    virtual ~IMeshBufferAttachment() = default;
    virtual void onMeshBufferHook() {}
};

// The index description that follows a vertex layout in a binary stream:
// six 32-bit values, the second the index type and the third the count.
struct SIndexInfo {
    uint32_t values[6] = {};
    uint32_t getIndexType() const { return values[1]; }
    uint32_t getIndexCount() const { return values[2]; }
};

// The geometry of a loaded scene file that mesh buffers are built from: one
// shared vertex buffer with per-attribute layouts, entries naming the
// attributes by semantic, and one record per sub-mesh.
struct SGeometry {
    struct SAttribute {
        uint32_t offset = 0;
        uint8_t type = video::EVVT_FLOAT;
        uint8_t count = 3;
        uint16_t stride = 0;
    };
    // A semantic code and the index of its attribute in `attributes`; an
    // index with bit 7 set marks the entry absent.
    struct SEntry {
        uint8_t semantic = 0;
        uint8_t index = 0x80;
    };
    struct SDequantization {
        bool present = false;
        float scale[3] = {1.0f, 1.0f, 1.0f};
        float offset[3] = {0.0f, 0.0f, 0.0f};
    };
    struct SSubMesh {
        // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 line loop, 5 points.
        uint32_t primitiveCode = 0;
        uint32_t firstVertex = 0;
        uint32_t lastVertex = 0;
        uint32_t indexCount = 0;
        Ref<video::IBuffer> indexBuffer;
    };

    Ref<video::IBuffer> vertexBuffer;
    // The semantic of the position entry.
    uint8_t positionSemantic = 0;
    std::vector<SAttribute> attributes;
    std::vector<SEntry> entries;
    SDequantization positionDequantization;
    SDequantization texcoordDequantization[13];
    std::vector<SSubMesh> subMeshes;
};

class CMeshBuffer : public IRefCounted {
public:
    CMeshBuffer() = default;

    Ref<video::CVertexStreams> streams;
    Ref<video::IBuffer> indexBuffer;
    // First index to draw and the count.
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;
    // First vertex, and one past the last vertex used.
    uint32_t vertexOffset = 0;
    uint32_t vertexCount = 0;
    // 1 = 16-bit indices, 2 = 32-bit.
    uint16_t indexType = video::EIT_16BIT;
    uint16_t primitiveType = video::EPT_TRIANGLES;
    uint8_t extra = 0;

    // `owned` attachments are destroyed with the buffer.
    void setAttachment(IMeshBufferAttachment* attachment, bool owned);
    IMeshBufferAttachment* getAttachment() const { return attachment_; }
    virtual void onHook();

    // A copy of the stream description over the same buffers and the same
    // index data; no attachment.
    Ref<CMeshBuffer> clone() const;
    // The draw call's index data for this buffer.
    video::CPrimitiveStream getPrimitiveStream() const;

    // A buffer over one sub-mesh of a geometry; null when the sub-mesh does
    // not exist or the geometry has no position attribute.
    static Ref<CMeshBuffer> createFromGeometry(const SGeometry& geometry, uint32_t subMesh,
                                               uint32_t extraMask);
    // Reads a vertex layout (and skips the vertex and index data that
    // follow it) from a binary stream. Null, with an error logged, when the
    // stream ends early or a record is out of range.
    static Ref<video::CVertexStreams> readVertexLayout(io::IReadFile* stream, SIndexInfo& indexInfo,
                                                       bool byteSwap);

protected:
    ~CMeshBuffer() override;

private:
    IMeshBufferAttachment* attachment_ = nullptr;
    bool ownsAttachment_ = false;
};

class IMesh : public core::IDynamicCastable, public virtual IRefCounted {
public:
    virtual void onHook() {}
    virtual Ref<IMesh> clone() const = 0;
    virtual uint32_t getBufferCount() const = 0;
    // Null when i is out of range.
    virtual Ref<CMeshBuffer> getBuffer(uint32_t i) const = 0;
    virtual Ref<video::CMaterial> getMaterial(uint32_t i) const = 0;
    virtual Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t i) const = 0;
    // Ignored when i is out of range. A replaced material that a scene
    // database lists is detached from it when the mesh held the last other
    // reference.
    virtual void setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                             const Ref<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
    virtual const core::aabbox3d<float>& getBoundingBox() const = 0;
    // The box transformed by the matrix into an axis-aligned box.
    virtual core::aabbox3d<float> getWorldBoundingBox(const core::CMatrix4<float>& matrix) const;
    virtual void setBoundingBox(const core::aabbox3d<float>& box) = 0;
    virtual int32_t getReserved() const { return 0; }
    virtual void onSecondHook() {}
    // The mesh for the id of "IMesh", else null.
    void* cast(core::STypeId id) override;

protected:
    ~IMesh() override = default;
};

class CMesh : public IMesh {
public:
    CMesh() = default;

    Ref<IMesh> clone() const override;
    uint32_t getBufferCount() const override { return static_cast<uint32_t>(entries_.size()); }
    Ref<CMeshBuffer> getBuffer(uint32_t i) const override;
    Ref<video::CMaterial> getMaterial(uint32_t i) const override;
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t i) const override;
    void setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                     const Ref<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return box_; }
    void setBoundingBox(const core::aabbox3d<float>& box) override { box_ = box; }

    // Appends an entry; ignored for a null buffer.
    void addMeshBuffer(const Ref<CMeshBuffer>& buffer, const Ref<video::CMaterial>& material,
                       const Ref<video::CMaterialVertexAttributeMap>& attributeMap);
    // The union of the buffers' position boxes over [vertex offset, vertex
    // count); the zero box without buffers.
    void recomputeBoundingBox();

protected:
    // Releases the materials by their database rule (see setMaterial).
    ~CMesh() override;

private:
    struct SEntry {
        Ref<CMeshBuffer> buffer;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
    };
    std::vector<SEntry> entries_;
    core::aabbox3d<float> box_;
};

// The smallest axis-aligned box enclosing `box` transformed by `matrix`
// (row vectors, translation in elements 12 to 14).
core::aabbox3d<float> transformBoxByMatrix(const core::aabbox3d<float>& box,
                                           const core::CMatrix4<float>& matrix);

}  // namespace vertix::scene
