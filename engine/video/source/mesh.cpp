/*
 * Builds, copies and bounds meshes and their buffers. Vertex stream descriptions come from a
 * geometry in memory, which yields a complete mesh buffer, or from a serialised layout, which
 * yields streams without vertex buffers. Both store six dequantisation floats per record, the
 * position first and the texture coordinate sets after it. A mesh shares its buffers, materials
 * and attribute maps by reference, and its stored bounding box has to be recomputed after buffers
 * are added.
 */
#include "vertix/scene/mesh.h"

#include <algorithm>
#include <cstring>

#include "vertix/io/read_file.h"
#include "vertix/logger.h"

namespace vertix::scene {

using video::CVertexStreams;
using video::SVertexStream;

// Each output axis starts at the translation and adds the smaller product per input axis to the
// low end and the larger to the high end, which bounds all eight corners without visiting them. An
// x range of 0 to 2 with factor -1 and translation 5 becomes 5 - 2 = 3 to 5 + 0 = 5. The matrix's
// fourth row is ignored, so projections do not fit here.
core::aabbox3d<float> transformBoxByMatrix(const core::aabbox3d<float>& box,
                                           const core::CMatrix4<float>& m) {
    core::aabbox3d<float> out;
    for (int j = 0; j < 3; ++j) {
        float lo = m[12 + j];
        float hi = m[12 + j];
        for (int i = 0; i < 3; ++i) {
            const float a = m[i * 4 + j] * box.minEdge[i];
            const float b = m[i * 4 + j] * box.maxEdge[i];
            lo += std::min(a, b);
            hi += std::max(a, b);
        }
        out.minEdge[j] = lo;
        out.maxEdge[j] = hi;
    }
    return out;
}

// ---- Mesh buffer ----

CMeshBuffer::~CMeshBuffer() {
    if (ownsAttachment_) {
        delete attachment_;
    }
}

void CMeshBuffer::setAttachment(IMeshBufferAttachment* attachment, bool owned) {
    // Passing the current attachment again changes just its ownership; deleting it would leave
    // attachment_ dangling.
    if (ownsAttachment_ && attachment_ != attachment) {
        delete attachment_;
    }
    attachment_ = attachment;
    ownsAttachment_ = owned;
}

void CMeshBuffer::onHook() {
    if (attachment_ != nullptr) {
        attachment_->onMeshBufferHook();
    }
}

// The copy gets its own stream description but refers to the same index buffer. The attachment is
// not carried over, so an owned one keeps a single owner.
Ref<CMeshBuffer> CMeshBuffer::clone() const {
    Ref<CMeshBuffer> copy(new CMeshBuffer);
    copy->streams = streams != nullptr ? streams->clone() : nullptr;
    copy->indexBuffer = indexBuffer;
    copy->indexOffset = indexOffset;
    copy->indexCount = indexCount;
    copy->vertexOffset = vertexOffset;
    copy->vertexCount = vertexCount;
    copy->indexType = indexType;
    copy->primitiveType = primitiveType;
    copy->extra = extra;
    return copy;
}

video::CPrimitiveStream CMeshBuffer::getPrimitiveStream() const {
    video::CPrimitiveStream p(indexBuffer, static_cast<video::E_INDEX_TYPE>(indexType),
                              static_cast<video::E_PRIMITIVE_TYPE>(primitiveType));
    // The offset counts indices while the stream takes bytes: with 2-byte indices, 6 becomes 12.
    p.setIndexRange(indexOffset * video::getIndexTypeSize(indexType), indexCount);
    // vertexCount acts as the end of the range here. Offset 10 with count 100 gives 90 vertices;
    // with count 4 it gives 0 instead of wrapping.
    const uint32_t end = std::max(vertexCount, vertexOffset);
    p.setVertexRange(vertexOffset, end - vertexOffset, end);
    return p;
}

namespace {

// Geometry primitive codes to engine primitive types.
constexpr uint16_t kGeometryPrimitives[6] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP,
                                             video::EPT_LINES,     video::EPT_LINE_STRIP,
                                             video::EPT_LINE_LOOP, video::EPT_POINTS};

// The first entry with the semantic decides: if its index has the top bit set or is out of range,
// the result is null. The pointer leads into the geometry and is valid only while its attributes
// stay in place.
const SGeometry::SAttribute* findGeometryAttribute(const SGeometry& geometry, uint32_t semantic) {
    for (const SGeometry::SEntry& e : geometry.entries) {
        if (e.semantic != semantic) {
            continue;
        }
        if ((e.index & 0x80) != 0 || e.index >= geometry.attributes.size()) {
            return nullptr;
        }
        return &geometry.attributes[e.index];
    }
    return nullptr;
}

}  // namespace

// Describes one sub-mesh over the geometry's own vertex and index buffers, without copying vertex
// data. Returns null for a sub-mesh out of range, a reversed vertex range or a missing position.
// Attributes that extraMask adds but the geometry lacks get a stream that is not bound here.
Ref<CMeshBuffer> CMeshBuffer::createFromGeometry(const SGeometry& geometry, uint32_t subMesh,
                                                 uint32_t extraMask) {
    if (subMesh >= geometry.subMeshes.size()) {
        return nullptr;
    }
    const SGeometry::SSubMesh& sub = geometry.subMeshes[subMesh];
    if (sub.lastVertex < sub.firstVertex) {
        logf(ELL_ERROR, "mesh buffer: sub-mesh %u ends before it starts", subMesh);
        return nullptr;
    }
    Ref<CMeshBuffer> buffer(new CMeshBuffer);
    buffer->primitiveType = sub.primitiveCode < 6 ? kGeometryPrimitives[sub.primitiveCode]
                                                  : uint16_t(video::EPT_TRIANGLES);
    buffer->indexBuffer = sub.indexBuffer;
    buffer->indexCount = sub.indexCount;
    // lastVertex is inclusive: 100 to 149 is 50 vertices.
    buffer->vertexCount = sub.lastVertex - sub.firstVertex + 1;
    // The width follows from the vertex count alone, so the index buffer must match it: 65535
    // vertices mean 16 bits, 65536 mean 32.
    buffer->indexType = buffer->vertexCount < 65536 ? video::EIT_16BIT : video::EIT_32BIT;

    // Attribute id -> geometry attribute, in the order the semantics map.
    const SGeometry::SAttribute* found[video::EVA_COUNT] = {};
    found[video::EVA_POSITION] = findGeometryAttribute(geometry, geometry.positionSemantic);
    if (found[video::EVA_POSITION] == nullptr) {
        logf(ELL_ERROR, "mesh buffer: the geometry has no position attribute");
        return nullptr;
    }
    // Stops at the first gap, so numbered attributes stay contiguous: with semantics 4 and 6 but
    // not 5, just the first texture coordinate set is mapped.
    const auto run = [&](uint32_t firstSemantic, uint32_t firstAttribute, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            const SGeometry::SAttribute* a = findGeometryAttribute(geometry, firstSemantic + k);
            if (a == nullptr) {
                break;
            }
            found[firstAttribute + k] = a;
        }
    };
    run(4, video::EVA_TEXCOORD0, 13);
    found[video::EVA_NORMAL] = findGeometryAttribute(geometry, 1);
    found[video::EVA_COLOR0] = findGeometryAttribute(geometry, 2);
    if (found[video::EVA_COLOR0] != nullptr) {
        found[video::EVA_COLOR1] = findGeometryAttribute(geometry, 3);
    }
    run(22, video::EVA_TANGENT0, 4);
    run(18, video::EVA_BINORMAL0, 4);
    found[video::EVA_SKIN_WEIGHTS] = findGeometryAttribute(geometry, 26);
    found[video::EVA_SKIN_INDICES] = findGeometryAttribute(geometry, 27);

    uint32_t mask = 0;
    for (uint32_t a = 0; a < video::EVA_COUNT; ++a) {
        if (found[a] != nullptr) {
            mask |= 1u << a;
        }
    }
    Ref<CVertexStreams> streams = CVertexStreams::allocateFromMask(extraMask | mask);
    for (SVertexStream& s : *streams) {
        const SGeometry::SAttribute* a =
            s.attribute < video::EVA_COUNT ? found[s.attribute] : nullptr;
        if (a == nullptr) {
            continue;
        }
        s.buffer = geometry.vertexBuffer;
        // Makes the sub-mesh's first vertex vertex 0 of the stream: offset 12, first vertex 100
        // and stride 32 give 3212.
        s.offset = a->offset + sub.firstVertex * a->stride;
        s.type = a->type;
        s.count = a->count;
        s.stride = a->stride;
    }
    streams->setVertexCount(buffer->vertexCount);

    float* records = streams->getDequantization();
    uint16_t flags = streams->getFlags();
    // A record is three scales, then three offsets. Texture coordinate set 2 goes to record 3,
    // floats 18 to 23.
    const auto copyRecord = [&](const SGeometry::SDequantization& d, uint32_t record) {
        std::memcpy(records + record * 6, d.scale, sizeof d.scale);
        std::memcpy(records + record * 6 + 3, d.offset, sizeof d.offset);
    };
    if (geometry.positionDequantization.present) {
        copyRecord(geometry.positionDequantization, 0);
        flags |= CVertexStreams::kQuantizedPosition;
    }
    for (uint32_t set = 0; set < 13 && set < streams->getTexcoordSetCount(); ++set) {
        if (geometry.texcoordDequantization[set].present) {
            copyRecord(geometry.texcoordDequantization[set], set + 1);
            flags |= CVertexStreams::quantizedTexcoordFlag(set);
        }
    }
    streams->setFlags(flags);
    buffer->streams = streams;
    return buffer;
}

namespace {

// Reads little-endian values, reversing them when asked. Every read checks
// that the stream delivered all bytes.
class CLayoutReader {
public:
    CLayoutReader(io::IReadFile* file, bool byteSwap) : file_(file), swap_(byteSwap) {}

    bool bytes(void* out, uint32_t size) {
        // A failure sticks: later reads leave the file alone, so a caller can read a whole group
        // and test ok() once.
        ok_ = ok_ && file_->read(out, size) == static_cast<int32_t>(size);
        return ok_;
    }
    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint16_t v = 0;
        bytes(&v, 2);
        return swap_ ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        bytes(&v, 4);
        return swap_ ? __builtin_bswap32(v) : v;
    }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Skips `size` bytes, which must lie inside the stream.
    bool skip(uint64_t size) {
        const int64_t pos = file_->getPos();
        ok_ = ok_ && pos >= 0 && size <= static_cast<uint64_t>(file_->getSize() - pos) &&
              file_->seek(static_cast<int64_t>(size), true);
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    io::IReadFile* file_;
    bool swap_;
    bool ok_ = true;
};

// Whether a record's (type, count) pair marks quantised values: everything
// but the pair that reads as the 16-bit value 6.
bool isQuantizedPair(const SVertexStream& s) {
    return !(s.type == video::EVVT_FLOAT && s.count == 0);
}

}  // namespace

// Reads a stream description and steps over the vertex and index data, leaving the file just
// behind them. The order is one ignored byte, the record count, 12-byte records, the
// dequantisation floats, the vertex count, vertex data, index values and index data. On failure
// the result is null, and indexInfo may already be overwritten.
Ref<CVertexStreams> CMeshBuffer::readVertexLayout(io::IReadFile* stream, SIndexInfo& indexInfo,
                                                  bool byteSwap) {
    if (stream == nullptr) {
        return nullptr;
    }
    CLayoutReader in(stream, byteSwap);
    in.u8();
    const uint32_t n = in.u32();
    // The upper limit keeps the loop inside the fixed array below.
    if (!in.ok() || n == 0 || n > video::EVA_COUNT) {
        logf(ELL_ERROR, "vertex layout: bad stream count");
        return nullptr;
    }
    SVertexStream records[video::EVA_COUNT];
    uint32_t mask = 0;
    for (uint32_t i = 0; i < n; ++i) {
        SVertexStream& r = records[i];
        r.offset = in.u32();
        r.attribute = in.u16();
        // Single bytes bypass the swap in u16(), so it is done by hand: 06 00 in one byte order is
        // 00 06 in the other, and both give type 6, count 0.
        uint8_t pair[2];
        in.bytes(pair, 2);
        // The type and count bytes form one 16-bit value in the file.
        r.type = byteSwap ? pair[1] : pair[0];
        r.count = byteSwap ? pair[0] : pair[1];
        r.extra = in.u8();
        in.u8();
        r.stride = in.u16();
        // The range test must precede the shift. A repeated attribute is refused because both
        // records would fill the same stream.
        if (!in.ok() || r.attribute >= video::EVA_COUNT || (mask & (1u << r.attribute)) != 0) {
            logf(ELL_ERROR, "vertex layout: bad stream record %u", i);
            return nullptr;
        }
        mask |= 1u << r.attribute;
    }
    Ref<CVertexStreams> streams = CVertexStreams::allocateFromMask(mask);
    if (streams->getAttributeMask() != mask) {
        // The texture coordinates of a description are always the first sets.
        logf(ELL_ERROR, "vertex layout: texture coordinate sets are not contiguous");
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Matched by attribute, since the streams need not be in file order; the equal masks mean
        // that each record has its stream.
        SVertexStream* s = streams->findStream(records[i].attribute, streams->begin());
        s->buffer = nullptr;
        s->offset = records[i].offset;
        s->type = records[i].type;
        s->count = records[i].count;
        s->extra = records[i].extra;
        s->stride = records[i].stride;
    }
    streams->updateSharedBufferFlag(false);
    // Read after the shared buffer update, so that setFlags() below does not undo it.
    uint16_t flags = streams->getFlags();
    const auto setFlag = [&flags](uint16_t bit, bool on) {
        flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
    };
    // Taken by file order, not by attribute: the position must be record 0, with the texture
    // coordinate sets following in order.
    setFlag(CVertexStreams::kQuantizedPosition, isQuantizedPair(records[0]));
    const uint32_t sets = streams->getTexcoordSetCount();
    for (uint32_t set = 0; set < sets && set + 1 < n; ++set) {
        setFlag(CVertexStreams::quantizedTexcoordFlag(set), isQuantizedPair(records[set + 1]));
    }
    streams->setFlags(flags);

    float* dequantization = streams->getDequantization();
    // There is one record more than there are sets: 2 sets mean 3 records, 18 floats.
    for (uint32_t record = 0; record <= sets; ++record) {
        for (uint32_t k = 0; k < 6; ++k) {
            dequantization[record * 6 + k] = in.f32();
        }
    }
    const uint32_t vertexCount = in.u32();
    if (!in.ok()) {
        logf(ELL_ERROR, "vertex layout: stream ends before the vertex count");
        return nullptr;
    }
    streams->setVertexCount(vertexCount);
    // The first record's stride stands for the whole vertex. The product is formed in 64 bits so
    // that it cannot wrap.
    in.skip(uint64_t(vertexCount) * records[0].stride);
    // These values must be read before the skip below, which takes its size from indexInfo.
    for (uint32_t& v : indexInfo.values) {
        v = in.u32();
    }
    in.skip(uint64_t(indexInfo.getIndexCount()) *
            video::getIndexTypeSize(indexInfo.getIndexType()));
    if (!in.ok()) {
        logf(ELL_ERROR, "vertex layout: stream ends inside the vertex or index data");
        return nullptr;
    }
    return streams;
}

// ---- Mesh ----

namespace {

// A material that a scene database lists stays alive through the database's
// reference: when the mesh holds the only other one, the database lets go of
// it first, so that dropping ours frees it.
void releaseMeshMaterial(Ref<video::CMaterial>& material) {
    // With a count of 3, say the database, this mesh and a clone, the material stays listed.
    if (material != nullptr && material->getReferenceCount() == 2) {
        material->detachFromDatabase();
    }
    material = nullptr;
}

}  // namespace

CMesh::~CMesh() {
    for (SEntry& e : entries_) {
        releaseMeshMaterial(e.material);
    }
}

core::aabbox3d<float> IMesh::getWorldBoundingBox(const core::CMatrix4<float>& matrix) const {
    return transformBoxByMatrix(getBoundingBox(), matrix);
}

// For its own id the result is an IMesh* in a void*, so the caller must convert it back to exactly
// that type.
void* IMesh::cast(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("IMesh");
    return id == own ? static_cast<void*>(this) : core::IDynamicCastable::cast(id);
}

// Copies the list, not what it refers to, so a change inside a shared buffer or material shows in
// both meshes.
Ref<IMesh> CMesh::clone() const {
    Ref<CMesh> copy(new CMesh);
    copy->entries_ = entries_;
    copy->box_ = box_;
    return copy;
}

Ref<CMeshBuffer> CMesh::getBuffer(uint32_t i) const {
    return i < entries_.size() ? entries_[i].buffer : nullptr;
}

Ref<video::CMaterial> CMesh::getMaterial(uint32_t i) const {
    return i < entries_.size() ? entries_[i].material : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CMesh::getVertexAttributeMap(uint32_t i) const {
    return i < entries_.size() ? entries_[i].attributeMap : nullptr;
}

void CMesh::setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                        const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= entries_.size()) {
        return;
    }
    // Setting the same material again skips the release, which could detach it from the database.
    // keep takes its reference before the old material goes, in case that release destroys the Ref
    // the argument refers to.
    if (entries_[i].material != material) {
        Ref<video::CMaterial> keep = material;
        releaseMeshMaterial(entries_[i].material);
        entries_[i].material = std::move(keep);
    }
    entries_[i].attributeMap = attributeMap;
}

// A null buffer is dropped, because recomputeBoundingBox() reads through the buffer of each entry.
// The stored box is not updated here.
void CMesh::addMeshBuffer(const Ref<CMeshBuffer>& buffer, const Ref<video::CMaterial>& material,
                          const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (buffer == nullptr) {
        return;
    }
    entries_.push_back({buffer, material, attributeMap});
}

void CMesh::recomputeBoundingBox() {
    if (entries_.empty()) {
        box_ = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
        return;
    }
    // The loop just grows the box, so old extents must be cleared first. Buffers without streams
    // or a computable box add nothing.
    box_.makeEmpty();
    for (const SEntry& e : entries_) {
        core::aabbox3d<float> box;
        if (e.buffer->streams != nullptr &&
            e.buffer->streams->computeBoundingBox(e.buffer->vertexOffset, e.buffer->vertexCount,
                                                  box)) {
            box_.addInternalBox(box);
        }
    }
}

}  // namespace vertix::scene
