// Geometry records of a binary scene file and the mesh buffers built from
// them. A geometry record in the image names an on-demand mesh-data block;
// that block describes the vertex streams (strides, start offsets, component
// types and counts, optional dequantisation records), holds the descriptor of
// the vertex-data block and one primitive group per drawable piece, each with
// its own index-data block. The first mesh that needs a geometry loads these
// blocks, turns them into graphics buffers kept in the block's runtime slots
// and drops the raw bytes; later meshes of the same geometry share the
// buffers (and, when asked, the mesh buffers themselves).
//
// Every offset and size read from a block is checked against the block it
// lies in before it is followed, and every stream and index range against the
// vertex and index data; a damaged geometry is refused whole.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "vertix/collada/binary_resource_file.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/mesh.h"

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

namespace vertix::video {
class IBuffer;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::collada {

class CColladaDatabase;

// How a mesh creates one of its graphics buffers (the factory answers them
// per geometry).
struct SBufferCreationParams {
    // Buffer usage code of the video driver; 9 = none.
    uint32_t usage = 9;
    // Not 0: the buffer is bound once right after it is created ...
    uint32_t bindAfterCreate = 0;
    // ... with these bind flags.
    uint32_t bindFlags = 6;
};

// One entry of the directory's geometry table (24 bytes, in the image).
struct SGeometryRecord {
    // Pointer field: the geometry's name.
    uint64_t name;
    uint64_t unused;
    // 0 = a mesh; other kinds are never built as plain meshes.
    uint32_t kind;
    // Self-relative offset of the mesh-data block's SOnDemandBlock.
    int32_t meshData;

    const char* getName() const { return reinterpret_cast<const char*>(name); }
};
static_assert(sizeof(SGeometryRecord) == 24);

// A vertex input of a primitive group (8 bytes).
struct SVertexInput {
    uint32_t semantic;
    // Stream number; bit 7 marks the input disabled.
    uint8_t stream;
    uint8_t padding[3];
};
static_assert(sizeof(SVertexInput) == 8);

// Decoded component k = stored value * scale[k] + offset[k].
struct SStreamDequantization {
    float scale[3];
    float offset[3];
};
static_assert(sizeof(SStreamDequantization) == 24);

// One drawable piece of a geometry (88 bytes, in the mesh-data block).
struct SPrimitiveGroup {
    // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 line loop, 5 points.
    uint32_t primitive;
    uint32_t unused[4];
    uint32_t inputCount;
    int32_t inputs;
    uint32_t firstVertex;
    uint32_t lastVertex;
    uint32_t indexCount;
    SOnDemandBlock indexData;
    // Runtime slots: the shared mesh buffer (with sharing on) and the index
    // buffer, each holding one reference.
    scene::CMeshBuffer* meshBuffer;
    video::IBuffer* indexBuffer;
};
static_assert(sizeof(SPrimitiveGroup) == 88);

// The data of a geometry's mesh-data block (120 bytes, then the arrays its
// offsets name).
struct SMeshData {
    uint32_t unused0[3];
    // Self-relative offsets of u32 tables indexed by stream number.
    int32_t strides;
    uint32_t unused1;
    int32_t startOffsets;
    uint32_t unused2;
    int32_t componentTypes;
    uint32_t unused3;
    int32_t componentCounts;
    uint32_t unused4;
    // Table of self-relative offsets to SStreamDequantization; 0 = plain.
    int32_t dequantizations;
    SOnDemandBlock vertexData;
    // Runtime slot: the vertex buffer, holding one reference.
    video::IBuffer* vertexBuffer;
    uint32_t groupCount;
    int32_t groups;
    float box[6];
};
static_assert(sizeof(SMeshData) == 120);

// The lock every preparation and release of a mesh-data block runs under.
std::mutex& geometryLock();

// Use counts of a descriptor. tryAcquire takes a use only when the count is
// not 0; release answers the count left.
bool tryAcquireOnDemandBlock(SOnDemandBlock& block);
void acquireOnDemandBlock(SOnDemandBlock& block);
int32_t releaseOnDemandBlock(SOnDemandBlock& block);

// Reads a scene file's on-demand blocks: offset 0 is the scene file's first
// byte, even when the scene file sits inside an archive.
class COnDemandReader {
public:
    // Opens the scene file by the resource file's name through the file
    // system; a file that cannot be opened leaves the reader without one.
    COnDemandReader(const CBinaryResourceFile& file, io::CFileSystem* fileSystem);
    // Reads from `opened`, the file the scene file was loaded from.
    COnDemandReader(const CBinaryResourceFile& file, io::IReadFile* opened);
    virtual ~COnDemandReader();

    // Binds the reader to `opened`; false when it can't be read from.
    bool open(io::IReadFile* opened);
    // Reads `size` bytes at scene-file offset `offset`; the bytes read.
    virtual int32_t read(uint32_t size, uint32_t offset, void* destination);
    io::IReadFile* getFile() const { return file_.get(); }

private:
    const CBinaryResourceFile& resource_;
    Ref<io::IReadFile> file_;
};

// loadOnDemandBlock through a reader.
uint8_t* loadOnDemandBlock(SOnDemandBlock& block, COnDemandReader& reader, uint8_t state);

// Where a geometry's blocks are read from: the loaded scene file, and the
// file system that opens it by name or the file it was loaded from.
struct SGeometrySource {
    Ref<CBinaryResourceFile> file;
    io::CFileSystem* fileSystem = nullptr;
    Ref<io::IReadFile> openedFile;
};

// A database's geometries: its file, opened again through the resource-file
// manager's file system when a block must be read.
SGeometrySource getGeometrySource(const CColladaDatabase& database);

// The resource-file manager's hooks: read-ahead of a geometry record's blocks
// at load time (the record's kind must be 0; a damaged geometry is left
// unloaded; `reader` is the file's on-demand reader, openOnDemandReader), and
// release of what a record holds when its file goes.
void readGeometryBlocks(const CColladaDatabase& database, uint8_t* geometry, io::IReadFile* reader);
void releaseGeometryBlocks(const CColladaDatabase& database, uint8_t* geometry);
// Installs the two into the manager's hooks (keeping the others).
void installGeometryHooks();

// The mesh-data descriptor a geometry record names; null when the record or
// the descriptor is misaligned, the record's offset is 0 or leaves the image,
// or the descriptor overlaps a geometry record or another geometry's
// descriptor (run-time writes into it would land there).
SOnDemandBlock* getMeshDataBlock(const CBinaryResourceFile& file, const SGeometryRecord& record);

// What preparing a geometry for drawing hands to a mesh.
struct SPreparedGeometry {
    // The descriptor the mesh now holds one use of; null on failure.
    SOnDemandBlock* meshData = nullptr;
    std::vector<Ref<scene::CMeshBuffer>> buffers;
    core::aabbox3df box;
};

// Prepares the geometry's mesh-data block (loading it, its vertex and index
// blocks, creating the graphics buffers) unless it is prepared already, and
// builds one mesh buffer per primitive group: the groups' stored mesh buffers
// with `share`, else new ones over the shared graphics buffers. False, with
// nothing held and an error logged, for a damaged or unreadable geometry.
bool prepareGeometry(const SGeometrySource& source, video::IVideoDriver* driver,
                     const SGeometryRecord& record, const SBufferCreationParams& vertexParams,
                     const SBufferCreationParams& indexParams, bool share, SPreparedGeometry& out);
// Gives back a use taken by prepareGeometry: the last one releases the
// graphics buffers and mesh buffers in the block's slots and frees its data.
void releaseGeometry(SOnDemandBlock& meshData);

// A mesh buffer over group `group` of a prepared mesh-data block, with the
// attributes of `extraMask` added to its stream description; null when the
// group does not exist.
Ref<scene::CMeshBuffer> buildMeshBuffer(const SOnDemandBlock& meshData, uint32_t group,
                                        uint32_t extraMask);

}  // namespace vertix::collada
