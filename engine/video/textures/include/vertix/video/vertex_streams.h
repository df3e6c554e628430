// Where each vertex attribute of a mesh comes from (CVertexStreams) and how
// its primitives are indexed (CPrimitiveStream), with the primitive-count
// rules of each primitive type. A description is shared by reference between
// meshes, batches and the driver.
#pragma once

#include <cstdint>
#include <utility>

#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"
#include "vertix/video/change_stamp.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::video {

enum E_PRIMITIVE_TYPE : uint32_t {
    EPT_POINTS = 0,
    EPT_LINE_STRIP = 1,
    EPT_LINE_LOOP = 2,
    EPT_LINES = 3,
    EPT_TRIANGLE_STRIP = 4,
    EPT_TRIANGLE_FAN = 5,
    EPT_TRIANGLES = 6,
    EPT_QUAD_STRIP = 7,
    EPT_QUADS = 8,
};

enum E_INDEX_TYPE : uint32_t {
    EIT_8BIT = 0,
    EIT_16BIT = 1,
    EIT_32BIT = 2,
};

// Bytes of one index; 0 for an unknown type.
uint32_t getIndexTypeSize(uint32_t indexType);
// Primitives drawn from n indices (or vertices).
uint32_t getPrimitiveCount(uint32_t primitiveType, uint32_t indices);
// The name the driver counts its primitives by.
inline uint32_t getPrimitiveCountFromIndexCount(uint32_t primitiveType, uint32_t count) {
    return getPrimitiveCount(primitiveType, count);
}
// Triangles drawn from n indices (or vertices).
uint32_t getTriangleCount(uint32_t primitiveType, uint32_t indices);
// Indices that p primitives take. 64-bit, so that no count wraps.
uint64_t getIndexCount(uint32_t primitiveType, uint64_t primitives);

// One vertex attribute's stream.
struct SVertexStream {
    Ref<IBuffer> buffer;
    // Byte offset of the first element in the buffer.
    uint32_t offset = 0;
    uint16_t attribute = EVA_NONE;
    // E_VERTEX_VALUE_TYPE, 255 = none.
    uint8_t type = 255;
    uint8_t count = 0;
    uint8_t extra = 0;
    uint16_t stride = 0;
};

// Byte i = index of attribute i's stream record, 255 where absent. Shared by
// reference between the meshes and the materials that bind one description.
class CStreamAttributeMap : public IRefCounted {
public:
    CStreamAttributeMap() {
        for (uint8_t& b : map) {
            b = 255;
        }
    }
    uint8_t map[EVA_COUNT];
};

// The value type and component count an attribute gets when a buffer is laid
// out for it (CVertexStreams::setBuffer).
struct SVertexAttributeFormat {
    uint8_t type;
    uint8_t count;
};
SVertexAttributeFormat getDefaultAttributeFormat(uint32_t attribute);

class CVertexStreams : public IRefCounted {
public:
    // Flag bits.
    static constexpr uint16_t kSharedBuffer = 0x1;
    static constexpr uint16_t kBuffersHaveData = 0x2;
    // Positions are quantised: the first dequantisation record applies.
    static constexpr uint16_t kQuantizedPosition = 0x4;
    // Texture coordinate set k is quantised (bit 3 + k).
    static constexpr uint16_t quantizedTexcoordFlag(uint32_t set) {
        return static_cast<uint16_t>(0x8u << set);
    }

    // Position is always present, the texture coordinates are the first
    // `texcoordSets` ones and attributes 15 to 29 come from `mask`. Every
    // stream starts empty.
    static Ref<CVertexStreams> allocate(uint32_t texcoordSets, uint32_t mask);
    // allocate() with the number of texture-coordinate bits of `mask`.
    static Ref<CVertexStreams> allocateFromMask(uint32_t mask);

    uint32_t getAttributeMask() const { return mask_; }
    uint8_t getStreamCount() const { return streamCount_; }
    uint8_t getTexcoordSetCount() const { return texcoordSets_; }
    uint32_t getVertexCount() const { return vertexCount_; }
    void setVertexCount(uint32_t count) {
        touch();
        vertexCount_ = count;
    }
    uint16_t getFlags() const { return flags_; }
    void setFlags(uint16_t flags) {
        touch();
        flags_ = flags;
    }

    // A new stamp at every change of the description. The records are
    // written in place through the non-const accessors (getStream, begin,
    // end, findStream, getDequantization), so each of those takes a new stamp
    // when called: a write must go through a call made after the last draw
    // that used the old values, never through a record kept from before it.
    uint64_t getChangeStamp() const { return changeStamp_; }

    // Stream records in attribute order; `index` below getStreamCount().
    SVertexStream& getStream(uint32_t index) {
        touch();
        return streams_[index];
    }
    const SVertexStream& getStream(uint32_t index) const { return streams_[index]; }
    // Index of the attribute's stream, 255 when absent.
    uint8_t findStream(uint32_t attribute) const;
    // Byte i = index of attribute i's stream, 255 where absent.
    void buildAttributeMap(uint8_t map[EVA_COUNT]) const;

    // The record of `attribute`, searching forward from `from` while the ids
    // are smaller; end() when absent.
    SVertexStream* findStream(uint32_t attribute, SVertexStream* from);
    const SVertexStream* findStream(uint32_t attribute, const SVertexStream* from) const;
    SVertexStream* begin() {
        touch();
        return streams_;
    }
    SVertexStream* end() {
        touch();
        return streams_ + streamCount_;
    }
    const SVertexStream* begin() const { return streams_; }
    const SVertexStream* end() const { return streams_ + streamCount_; }

    // A new block with the same header, records (buffers referenced again)
    // and dequantisation records.
    Ref<CVertexStreams> clone() const;
    // A new map of this description's records.
    Ref<CStreamAttributeMap> createAttributeMap() const;
    // For n (slot, attribute id) byte pairs sets map[slot] to the index of the
    // attribute's record when there is one (slots past the map are skipped).
    // With `advance` the search goes on from the last match (pairs sorted by
    // id), else it starts from the first record each time.
    void updateAttributeMap(CStreamAttributeMap& map, const uint8_t* pairs, uint32_t n,
                            bool advance) const;

    // Lays out one interleaved vertex in `buffer` for the attributes of
    // `mask`, in record order, each with its default type and count; records
    // outside `mask` are cleared unless `keepOthers`. Answers the stride.
    uint32_t setBuffer(const Ref<IBuffer>& buffer, uint32_t mask, bool keepOthers,
                       bool markUnshared);
    // Copies the records of the attributes in mask & both masks from
    // `source`, moving their offsets by `addOffset`. Answers the attributes
    // copied.
    uint32_t copyStreams(const CVertexStreams& source, uint32_t mask, uint32_t addOffset,
                         bool markUnshared);
    // Own records whose attribute is in mask & own mask take the next entry
    // of `records` in turn; every other record is cleared. Answers
    // mask & own mask.
    uint32_t setStreams(const SVertexStream* records, uint32_t mask, bool markUnshared);
    // Bit 0 cleared with `clear`, else set exactly when every non-empty
    // buffer of the records is the same buffer.
    void updateSharedBufferFlag(bool clear);
    // Recomputes bits 0 and 1 (bit 1: every buffer has client data).
    void updateFlags(bool clear);
    void addOffset(uint32_t bytes);
    // Box of the positions of vertices [first, last), dequantised when the
    // positions are quantised. False, with an all-zero box, when there is no
    // position buffer, the range is empty or reaches past the buffer, or the
    // buffer cannot be mapped.
    bool computeBoundingBox(uint32_t first, uint32_t last, core::aabbox3d<float>& box) const;

    // Dequantisation records: (texture-coordinate set count + 1) × six
    // floats (scale x, y, z, offset x, y, z); positions first, then each set.
    float* getDequantization() {
        touch();
        return dequantization_;
    }
    const float* getDequantization() const { return dequantization_; }
    uint32_t getDequantizationFloatCount() const { return (texcoordSets_ + 1u) * 6u; }

private:
    CVertexStreams() = default;
    CVertexStreams(const CVertexStreams&) = default;

    void touch() { changeStamp_ = takeChangeStamp(); }

    uint64_t changeStamp_ = takeChangeStamp();
    uint32_t mask_ = 0;
    uint32_t vertexCount_ = 0;
    uint8_t texcoordSets_ = 0;
    uint8_t streamCount_ = 0;
    uint16_t flags_ = kSharedBuffer | kBuffersHaveData;
    SVertexStream streams_[EVA_COUNT];
    float dequantization_[(14 + 1) * 6] = {};
};

// The index data of a mesh's primitives.
class CPrimitiveStream {
public:
    CPrimitiveStream() = default;
    CPrimitiveStream(Ref<IBuffer> indexBuffer, E_INDEX_TYPE indexType,
                     E_PRIMITIVE_TYPE primitiveType)
        : indexBuffer_(std::move(indexBuffer)),
          indexType_(indexType),
          primitiveType_(primitiveType) {}

    // May be null: the primitives then use the vertices in order.
    IBuffer* getIndexBuffer() const { return indexBuffer_.get(); }
    E_INDEX_TYPE getIndexType() const { return indexType_; }
    E_PRIMITIVE_TYPE getPrimitiveType() const { return primitiveType_; }
    // Byte offset of the first index in the index buffer, and the count.
    uint32_t getIndexOffset() const { return indexOffset_; }
    uint32_t getIndexCount() const { return indexCount_; }
    // The vertices the primitives use: first, count and one past the last.
    uint32_t getFirstVertex() const { return firstVertex_; }
    uint32_t getVertexCount() const { return vertexCount_; }
    uint32_t getEndVertex() const { return endVertex_; }
    void setIndexRange(uint32_t offset, uint32_t count) {
        indexOffset_ = offset;
        indexCount_ = count;
    }
    void setVertexRange(uint32_t first, uint32_t count, uint32_t end) {
        firstVertex_ = first;
        vertexCount_ = count;
        endVertex_ = end;
    }

private:
    Ref<IBuffer> indexBuffer_;
    E_INDEX_TYPE indexType_ = EIT_16BIT;
    E_PRIMITIVE_TYPE primitiveType_ = EPT_TRIANGLES;
    uint32_t indexOffset_ = 0;
    uint32_t indexCount_ = 0;
    uint32_t firstVertex_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t endVertex_ = 0;
};

}  // namespace vertix::video
