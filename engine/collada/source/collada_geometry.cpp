/*
 * Turns mesh data stored in a binary resource file into graphics buffers and mesh buffers, on
 * demand and shared between threads. prepareGeometry finds a record's descriptor, loads the block,
 * validates it, makes the vertex and index buffers and publishes the result by setting the
 * descriptor's state byte to 1. Use counts in the descriptors decide who tears a block down, and
 * geometryLock serialises loading, preparation and teardown, while a block already prepared is
 * picked up without it. Each successful prepareGeometry takes one use, which releaseGeometry gives
 * back. The hooks at the end load blocks ahead of time and release unused ones.
 */
#include "vertix/collada/collada_geometry.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

constexpr uint32_t kGroupBytes = sizeof(SPrimitiveGroup);
// Root-directory offset of the geometry table (count, then its offset).
constexpr uint32_t kRootGeometryTable = 0xA4;
// File semantics the stream rules can take: 0 to 16 and 18 to 27.
constexpr uint32_t kLastSemantic = 27;

// validateMeshData skips the inputs this refuses, so buildMeshBuffer has to apply the same test:
// an input let in there but skipped during validation would reach a stream nobody checked.
bool takenSemantic(uint32_t semantic) {
    return semantic <= kLastSemantic && semantic != 17;
}

// Bytes of a descriptor's data, 0 when its sizes contradict each other.
uint64_t onDemandDataSize(const SOnDemandBlock& block) {
    // Eight bytes per relocation are taken off the unpacked size: 1000 bytes with 3 relocations
    // leave 976 bytes of data. The count is tested for a negative value before the cast, which
    // would otherwise make it huge.
    const int64_t relocations = block.relocationCount;
    if (relocations < 0 || block.unpackedSize < 8 * static_cast<uint64_t>(relocations)) {
        return 0;
    }
    return block.unpackedSize - 8 * static_cast<uint64_t>(relocations);
}

uint8_t* onDemandData(const SOnDemandBlock& block) {
    // The acquire load makes the bytes behind the pointer visible to a thread that sees the
    // pointer itself, even when another thread stored it.
    return __atomic_load_n(&block.data, __ATOMIC_ACQUIRE);
}

// A self-relative offset at `field` inside [base, base + size), naming
// `bytes` bytes that must lie in it too, aligned for T; null when it is 0,
// leaves or is misaligned.
template <class T = uint8_t>
T* resolveInBlock(uint8_t* base, uint64_t size, const int32_t* field, uint64_t bytes) {
    const auto* at = reinterpret_cast<const uint8_t*>(field);
    // The field itself is bounds-checked too, but only after it has been read, so callers pass
    // fields they know to be readable.
    if (*field == 0 || at < base || at + 4 > base + size) {
        return nullptr;
    }
    // The offset counts from the field, not from the block: a field at 0x40 holding 0x20 names
    // 0x60, and one holding -0x50 gives a negative target and is refused. The sum is 64-bit, so it
    // can't wrap.
    const int64_t target = (at - base) + static_cast<int64_t>(*field);
    // Comparing what is left of the block with `bytes` avoids adding target and bytes, a sum that
    // could overflow for a huge count.
    if (target < 0 || static_cast<uint64_t>(target) > size ||
        size - static_cast<uint64_t>(target) < bytes ||
        reinterpret_cast<uintptr_t>(base + target) % alignof(T) != 0) {
        return nullptr;
    }
    return reinterpret_cast<T*>(base + target);
}

// The tables of a mesh-data block, resolved for `streams` stream numbers.
struct STables {
    const uint32_t* strides = nullptr;
    const uint32_t* starts = nullptr;
    const uint32_t* types = nullptr;
    const uint32_t* counts = nullptr;
    const int32_t* dequantizations = nullptr;
};

bool resolveTables(uint8_t* base, uint64_t size, const SMeshData& mesh, uint32_t streams,
                   STables& out) {
    // Each table holds one 4-byte entry per stream. The dequantisation table is only checked as an
    // array here; its entries are self-relative offsets that still have to be resolved one by one.
    const uint64_t bytes = 4ull * streams;
    out.strides = resolveInBlock<const uint32_t>(base, size, &mesh.strides, bytes);
    out.starts = resolveInBlock<const uint32_t>(base, size, &mesh.startOffsets, bytes);
    out.types = resolveInBlock<const uint32_t>(base, size, &mesh.componentTypes, bytes);
    out.counts = resolveInBlock<const uint32_t>(base, size, &mesh.componentCounts, bytes);
    out.dequantizations = resolveInBlock<const int32_t>(base, size, &mesh.dequantizations, bytes);
    return out.strides != nullptr && out.starts != nullptr && out.types != nullptr &&
           out.counts != nullptr && out.dequantizations != nullptr;
}

// Null means either no groups or groups that don't fit, and callers tell the two apart by
// groupCount. The block must be loaded and at least a header long, because the header is read
// straight away.
SPrimitiveGroup* primitiveGroupsOf(const SOnDemandBlock& meshData) {
    uint8_t* base = onDemandData(meshData);
    auto* mesh = reinterpret_cast<SMeshData*>(base);
    if (mesh->groupCount == 0) {
        return nullptr;
    }
    return resolveInBlock<SPrimitiveGroup>(base, onDemandDataSize(meshData), &mesh->groups,
                                           uint64_t{kGroupBytes} * mesh->groupCount);
}

// Each input takes 8 bytes. The offset is relative to the field inside the group, so `group` must
// be the one in the block and not a copy.
SVertexInput* vertexInputsOf(const SOnDemandBlock& meshData, SPrimitiveGroup& group) {
    return resolveInBlock<SVertexInput>(onDemandData(meshData), onDemandDataSize(meshData),
                                        &group.inputs, 8ull * group.inputCount);
}

// onDemandDataSize returns 0 for an empty block as well as for contradictory sizes, so this
// separate test is what tells a damaged descriptor from an empty one.
bool descriptorSane(const SOnDemandBlock& block) {
    return block.relocationCount >= 0 &&
           block.unpackedSize >= 8 * static_cast<uint64_t>(block.relocationCount);
}

// Checks every offset, count and range of a loaded mesh-data block against
// the block and against the sizes its vertex and index descriptors give.
bool validateMeshData(const SOnDemandBlock& meshData, const char*& why) {
    uint8_t* base = onDemandData(meshData);
    const uint64_t size = onDemandDataSize(meshData);
    if (base == nullptr || size < sizeof(SMeshData)) {
        why = "its mesh data is shorter than its header";
        return false;
    }
    const auto& mesh = *reinterpret_cast<const SMeshData*>(base);
    if (!descriptorSane(mesh.vertexData)) {
        why = "its vertex block's sizes contradict each other";
        return false;
    }
    const uint64_t vertexBytes = onDemandDataSize(mesh.vertexData);
    SPrimitiveGroup* groups = primitiveGroupsOf(meshData);
    if (mesh.groupCount != 0 &&
        (groups == nullptr || reinterpret_cast<uint8_t*>(groups) < base + sizeof(SMeshData))) {
        why = "its primitive groups leave the mesh data";
        return false;
    }
    // The header and the groups hold runtime slots and descriptors that
    // preparation writes: the arrays read after validation must lie apart
    // from them, or those writes would change what was checked.
    const uint8_t* groupsBegin = reinterpret_cast<const uint8_t*>(groups);
    const uint8_t* groupsEnd = groupsBegin + uint64_t{kGroupBytes} * mesh.groupCount;
    // A range passes if it starts after the header and lies wholly before or wholly after the
    // group array. With no groups the two group pointers mean nothing, so groupCount is tested
    // first.
    auto apart = [&](const void* at, uint64_t bytes) {
        const auto* begin = static_cast<const uint8_t*>(at);
        return begin >= base + sizeof(SMeshData) &&
               (mesh.groupCount == 0 || begin + bytes <= groupsBegin || begin >= groupsEnd);
    };
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        SPrimitiveGroup& group = groups[g];
        if (group.primitive > 5 || group.lastVertex < group.firstVertex ||
            !descriptorSane(group.indexData)) {
            why = "a primitive group is malformed";
            return false;
        }
        // Both ends are inclusive: vertices 10 to 13 make 4. The 64-bit sum matters for 0 to
        // 0xFFFFFFFF, which would wrap to 0 in 32 bits.
        const uint64_t vertexCount = uint64_t{group.lastVertex} - group.firstVertex + 1;
        // Indices are 2 bytes wide up to 65535 vertices and 4 bytes from 65536 on. prepareGeometry
        // derives the same choice from last minus first (65535 or more is wide), and the two must
        // stay in step.
        const uint64_t indexSize = vertexCount < 65536 ? 2 : 4;
        if (uint64_t{group.indexCount} * indexSize > onDemandDataSize(group.indexData)) {
            why = "a primitive group has more indices than its index block holds";
            return false;
        }
        const SVertexInput* inputs =
            group.inputCount != 0 ? vertexInputsOf(meshData, group) : nullptr;
        if (inputs == nullptr || !apart(inputs, 8ull * group.inputCount)) {
            why = "a primitive group's inputs leave the mesh data";
            return false;
        }
        bool position = false;
        for (uint32_t i = 0; i < group.inputCount; ++i) {
            const SVertexInput& input = inputs[i];
            // The first input with semantic 0 decides. If its stream has bit 0x80 set, the loop
            // ends without a position and the group is refused, even if a later input would do;
            // buildMeshBuffer likewise looks only at the first entry of a semantic.
            if (input.semantic == 0 && !position) {
                if ((input.stream & 0x80) != 0) {
                    break;
                }
                position = true;
            }
            if ((input.stream & 0x80) != 0 || !takenSemantic(input.semantic)) {
                continue;
            }
            const uint32_t s = input.stream;
            STables tables;
            // Stream s needs s + 1 entries in each table, so stream 5 needs 24 bytes. Checking
            // this for each used stream also covers the highest one, which is the length
            // buildMeshBuffer resolves.
            const uint64_t tableBytes = 4ull * (s + 1);
            if (!resolveTables(base, size, mesh, s + 1, tables) ||
                !apart(tables.strides, tableBytes) || !apart(tables.starts, tableBytes) ||
                !apart(tables.types, tableBytes) || !apart(tables.counts, tableBytes) ||
                !apart(tables.dequantizations, tableBytes)) {
                why = "a stream table leaves the mesh data";
                return false;
            }
            const uint32_t type = tables.types[s] & 0xFFFFu;
            const uint32_t count = tables.counts[s];
            const uint64_t stride = tables.strides[s];
            // The limits on count and stride are what allow buildMeshBuffer to store them in 8 and
            // 16 bits without loss.
            if (type >= video::EVVT_COUNT || count < 1 || count > 4 || stride > 0xFFFF) {
                why = "a stream has a bad component type, count or stride";
                return false;
            }
            // This is the end of the last vertex's value, counted from the start of the vertex
            // data and not from firstVertex. With start 16, stride 24, last vertex 9 and three
            // 4-byte components it is 16 + 216 + 12 = 244, so the vertex block must hold at least
            // 244 bytes.
            const uint64_t end = uint64_t{tables.starts[s]} + stride * group.lastVertex +
                                 uint64_t{video::VertexValueTypeSize[type]} * count;
            if (end > vertexBytes) {
                why = "a stream reaches past the vertex data";
                return false;
            }
            // A zero entry means the stream has no dequantisation record, which is valid. Any
            // other value must name a whole, aligned record.
            if (tables.dequantizations[s] != 0) {
                const auto* record = resolveInBlock<const SStreamDequantization>(
                    base, size, &tables.dequantizations[s], sizeof(SStreamDequantization));
                if (record == nullptr || !apart(record, sizeof(SStreamDequantization))) {
                    why = "a dequantisation record leaves the mesh data";
                    return false;
                }
            }
        }
        if (!position) {
            why = "a primitive group has no position input";
            return false;
        }
    }
    return true;
}

// A block straight from the file holds no runtime state; a damaged one might.
void clearRuntimeState(SOnDemandBlock& meshData) {
    // Call this only after validateMeshData, which proves that the groups can be walked, and only
    // on a block just loaded. On a block already in use it would forget buffers that still hold a
    // reference and data that is still loaded.
    auto& mesh = *reinterpret_cast<SMeshData*>(onDemandData(meshData));
    auto reset = [](SOnDemandBlock& block) {
        block.useCount = 0;
        block.state = 0;
        block.data = nullptr;
    };
    reset(mesh.vertexData);
    mesh.vertexBuffer = nullptr;
    SPrimitiveGroup* groups = primitiveGroupsOf(meshData);
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        reset(groups[g].indexData);
        groups[g].meshBuffer = nullptr;
        groups[g].indexBuffer = nullptr;
    }
}

template <class T>
void dropRuntimeSlot(T*& slot) {
    T* object = slot;
    // The slot is emptied before the reference is given up, so it never points at an object that
    // drop may just have destroyed.
    slot = nullptr;
    if (object != nullptr) {
        object->drop();
    }
}

// Releases everything a validated mesh-data block holds: its graphics
// buffers, shared mesh buffers and any loaded vertex or index data.
void releaseContents(SOnDemandBlock& meshData) {
    // The drops balance the grabs made when prepareGeometry and addPreparedBuffers filled the
    // slots. It also works on a block that was loaded but never prepared, as clearRuntimeState
    // left its slots null.
    auto& mesh = *reinterpret_cast<SMeshData*>(onDemandData(meshData));
    SPrimitiveGroup* groups = primitiveGroupsOf(meshData);
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        dropRuntimeSlot(groups[g].meshBuffer);
        dropRuntimeSlot(groups[g].indexBuffer);
        unloadOnDemandBlock(groups[g].indexData);
        groups[g].indexData.useCount = 0;
    }
    dropRuntimeSlot(mesh.vertexBuffer);
    unloadOnDemandBlock(mesh.vertexData);
    mesh.vertexData.useCount = 0;
}

// Opens the reader on first need.
class CLazyReader {
public:
    explicit CLazyReader(const SGeometrySource& source) : source_(source) {}
    // Returns null only when the source names no file. A reader that is returned may still have
    // failed to open, in which case its reads give 0. A file the source already has open is
    // preferred to opening one by name.
    COnDemandReader* get() {
        if (!reader_ && source_.file != nullptr) {
            if (source_.openedFile != nullptr) {
                reader_ =
                    std::make_unique<COnDemandReader>(*source_.file, source_.openedFile.get());
            } else {
                reader_ = std::make_unique<COnDemandReader>(*source_.file, source_.fileSystem);
            }
        }
        return reader_.get();
    }

private:
    const SGeometrySource& source_;
    std::unique_ptr<COnDemandReader> reader_;
};

// Loads a sub-block (state 1) for the moment it takes to make a graphics
// buffer of it. The last use hands the loaded data to the buffer as its
// client data and clears the block's pointer; while others still use the
// block the buffer gets a copy of its own.
Ref<video::IBuffer> createBlockBuffer(SOnDemandBlock& block, CLazyReader& reader,
                                      video::IVideoDriver* driver, uint32_t kind,
                                      const SBufferCreationParams& params,
                                      bool (*check)(const uint8_t*, uint64_t, const void*),
                                      const void* checkContext) {
    // The use is taken before looking at the data, so the count is at least 1 from here on. It is
    // given back either by the exchange below or by releaseOnDemandBlock, never by both.
    acquireOnDemandBlock(block);
    uint8_t* data = onDemandData(block);
    if (data == nullptr) {
        COnDemandReader* r = reader.get();
        data = r != nullptr ? loadOnDemandBlock(block, *r, 1) : nullptr;
    }
    const uint64_t size = onDemandDataSize(block);
    uint8_t* client = nullptr;
    bool released = false;
    if (data != nullptr && (check == nullptr || check(data, size, checkContext))) {
        // Giving back the only use and taking the data is one step, so no
        // other user can take a use of the block in between.
        int32_t only = 1;
        // With this call as the only user the count goes from 1 to 0 and the data changes hands
        // without a copy. With another user the count is 2, the exchange fails, and the release
        // further down brings it back to 1.
        if (__atomic_compare_exchange_n(&block.useCount, &only, 0, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            released = true;
            client = __atomic_exchange_n(&block.data, nullptr, __ATOMIC_ACQ_REL);
            // With the pointer taken, state returns to 0 so that the block counts as not loaded
            // and a later call reads it from the file again.
            __atomic_store_n(&block.state, uint8_t{0}, __ATOMIC_RELEASE);
        } else {
            // Array new: the buffer frees its client data with array delete.
            client = new uint8_t[size != 0 ? size : 1];
            if (size != 0) {
                std::memcpy(client, data, size);
            }
        }
    }
    // Reached after a copy, a failed load or a failed check. Only the user that brings the count
    // to 0 unloads the data, so others keep theirs.
    if (!released && releaseOnDemandBlock(block) == 0) {
        unloadOnDemandBlock(block);
    }
    Ref<video::IBuffer> buffer;
    if (client != nullptr) {
        video::IBuffer::SDescription description;
        description.type = kind;
        description.usage = params.usage;
        description.size = static_cast<uint32_t>(size);
        description.clientData = client;
        description.ownsData = true;
        description.hostBufferCount = 1;
        buffer = driver != nullptr ? driver->createBuffer(description) : nullptr;
        if (buffer == nullptr) {
            delete[] client;
        } else if (params.bindAfterCreate != 0) {
            buffer->bind(params.bindFlags, 0);
        }
    }
    return buffer;
}

// Travels through the untyped context pointer of createBlockBuffer to indicesInRange. The limit is
// inclusive and relative to the group's first vertex: for vertices 100 to 149 it is 49. `wide`
// selects 4-byte indices over 2-byte ones.
struct SIndexCheck {
    uint32_t count;
    uint32_t limit;
    bool wide;
};

// Every stored index must name a vertex of the group's range.
bool indicesInRange(const uint8_t* data, uint64_t size, const void* context) {
    const auto& check = *static_cast<const SIndexCheck*>(context);
    const uint64_t width = check.wide ? 4 : 2;
    if (uint64_t{check.count} * width > size) {
        return false;
    }
    for (uint32_t i = 0; i < check.count; ++i) {
        // Values are copied out with memcpy, so the index data needs no particular alignment, and
        // a narrow index is widened for a single comparison.
        uint32_t value = 0;
        if (check.wide) {
            std::memcpy(&value, data + 4 * i, 4);
        } else {
            uint16_t narrow = 0;
            std::memcpy(&narrow, data + 2 * i, 2);
            value = narrow;
        }
        if (value > check.limit) {
            return false;
        }
    }
    return true;
}

// Data alone is not enough: a block loaded ahead of time has data but state 0. Call this while
// holding a use, or the block may be torn down right after the answer.
bool isMeshDataPrepared(const SOnDemandBlock& block) {
    return onDemandData(block) != nullptr && __atomic_load_n(&block.state, __ATOMIC_ACQUIRE) != 0;
}

void copyMeshDataBox(const SOnDemandBlock& meshData, core::aabbox3df& box) {
    const auto& mesh = *reinterpret_cast<const SMeshData*>(onDemandData(meshData));
    box.minEdge = core::vector3df(mesh.box[0], mesh.box[1], mesh.box[2]);
    box.maxEdge = core::vector3df(mesh.box[3], mesh.box[4], mesh.box[5]);
}

// The buffers of a block found prepared.
void addPreparedBuffers(SOnDemandBlock& meshData, bool share, SPreparedGeometry& out) {
    auto& mesh = *reinterpret_cast<SMeshData*>(onDemandData(meshData));
    SPrimitiveGroup* groups = primitiveGroupsOf(meshData);
    // Slots are filled in ascending order, so a filled last slot means the earlier groups have had
    // their turn and the lock can be skipped. They are empty when the block was first prepared
    // without sharing.
    if (share && mesh.groupCount != 0 &&
        __atomic_load_n(&groups[mesh.groupCount - 1].meshBuffer, __ATOMIC_ACQUIRE) == nullptr) {
        std::lock_guard<std::mutex> lock(geometryLock());
        for (uint32_t g = 0; g < mesh.groupCount; ++g) {
            // Tested again under the lock, since another thread may have filled the slot while
            // this one waited.
            if (groups[g].meshBuffer == nullptr) {
                Ref<scene::CMeshBuffer> built = buildMeshBuffer(meshData, g, 0);
                if (built != nullptr) {
                    // This reference belongs to the slot and lives on after `built` goes out of
                    // scope; releaseContents drops it.
                    built->grab();
                    __atomic_store_n(&groups[g].meshBuffer, built.get(), __ATOMIC_RELEASE);
                }
            }
        }
    }
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        if (share) {
            out.buffers.emplace_back(__atomic_load_n(&groups[g].meshBuffer, __ATOMIC_ACQUIRE));
        } else {
            out.buffers.push_back(buildMeshBuffer(meshData, g, 0));
        }
    }
    copyMeshDataBox(meshData, out.box);
}

// Use counts, the state byte and the data pointer are written into a
// descriptor at run time: one that overlaps a geometry record or another
// geometry's descriptor (a damaged table) would have those writes land in
// the other. Records may share one descriptor.
bool descriptorOverlapsGeometries(const CBinaryResourceFile& file, const uint8_t* descriptor) {
    const uint8_t* root = file.getRoot();
    if (root == nullptr) {
        return false;
    }
    uint32_t count = 0;
    std::memcpy(&count, root + kRootGeometryTable, 4);
    // The product is formed in 64 bits and compared with the image size before it is narrowed, so
    // an oversized count gives no table. Without a table there is nothing to compare with, and the
    // answer is false.
    const uint64_t bytes = uint64_t{count} * sizeof(SGeometryRecord);
    const uint8_t* table = bytes != 0 && bytes <= file.getImage().imageSize()
                               ? resolveBinaryOffset(file.getImage(), root + kRootGeometryTable + 4,
                                                     static_cast<uint32_t>(bytes))
                               : nullptr;
    if (table == nullptr) {
        return false;
    }
    // Both ranges are half-open, so descriptors that sit back to back don't overlap.
    auto overlaps = [descriptor](const uint8_t* begin, size_t size) {
        return begin < descriptor + sizeof(SOnDemandBlock) && descriptor < begin + size;
    };
    if (overlaps(table, bytes)) {
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* other = resolveBinaryOffset(
            file.getImage(),
            table + i * sizeof(SGeometryRecord) + offsetof(SGeometryRecord, meshData),
            sizeof(SOnDemandBlock));
        // An equal address is a shared descriptor and is allowed; only a partial overlap counts as
        // damage.
        if (other != nullptr && other != descriptor && overlaps(other, sizeof(SOnDemandBlock))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Guards loading, preparation, teardown and the late filling of shared mesh-buffer slots, for all
// geometries together. The mutex is created on first use, which the language makes thread-safe.
std::mutex& geometryLock() {
    static std::mutex lock;
    return lock;
}

// Joins existing users but never becomes the first: a count of 2 becomes 3, while 0 stays 0 and
// gives false. A block nobody uses may be in the middle of teardown, so its first use has to be
// taken under geometryLock.
bool tryAcquireOnDemandBlock(SOnDemandBlock& block) {
    int32_t count = __atomic_load_n(&block.useCount, __ATOMIC_ACQUIRE);
    while (count != 0) {
        // A failed exchange reloads `count`, so the loop tests for 0 again before each new
        // attempt. The weak form may also fail without a real change, which the loop absorbs.
        if (__atomic_compare_exchange_n(&block.useCount, &count, count + 1, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            return true;
        }
    }
    return false;
}

// Unlike tryAcquireOnDemandBlock this can raise the count from 0, so for mesh data it is called
// with geometryLock held.
void acquireOnDemandBlock(SOnDemandBlock& block) {
    __atomic_add_fetch(&block.useCount, 1, __ATOMIC_ACQ_REL);
}

// Returns the count that is left. The caller that gets 0 was the last user and has to unload the
// block.
int32_t releaseOnDemandBlock(SOnDemandBlock& block) {
    return __atomic_sub_fetch(&block.useCount, 1, __ATOMIC_ACQ_REL);
}

// ---- the reader

COnDemandReader::COnDemandReader(const CBinaryResourceFile& file, io::CFileSystem* fileSystem)
    : resource_(file) {
    Ref<io::IReadFile> opened;
    if (fileSystem != nullptr) {
        opened = fileSystem->createAndOpenFile(file.getName().c_str());
    }
    // A scene file unpacked at load time is read from its copy even when
    // the name no longer opens.
    open(opened.get());
}

COnDemandReader::COnDemandReader(const CBinaryResourceFile& file, io::IReadFile* opened)
    : resource_(file) {
    open(opened);
}

COnDemandReader::~COnDemandReader() = default;

bool COnDemandReader::open(io::IReadFile* opened) {
    // A null `opened` is passed on as well, and the resource file decides what to read from. If it
    // yields nothing, file_ stays null and read returns 0.
    file_ = resource_.openOnDemandReader(opened);
    return file_ != nullptr;
}

int32_t COnDemandReader::read(uint32_t size, uint32_t offset, void* destination) {
    if (file_ == nullptr || !file_->seek(offset, false)) {
        return 0;
    }
    return file_->read(destination, size);
}

uint8_t* loadOnDemandBlock(SOnDemandBlock& block, COnDemandReader& reader, uint8_t state) {
    return loadOnDemandBlock(block, reader.getFile(), state);
}

// ---- geometry

SOnDemandBlock* getMeshDataBlock(const CBinaryResourceFile& file, const SGeometryRecord& record) {
    if (reinterpret_cast<uintptr_t>(&record) % alignof(SGeometryRecord) != 0) {
        return nullptr;
    }
    const uint8_t* at =
        resolveBinaryOffset(file.getImage(), &record.meshData, sizeof(SOnDemandBlock));
    // The descriptor holds a pointer and counters that are accessed atomically in place, hence the
    // 8-byte alignment.
    if (at == nullptr || reinterpret_cast<uintptr_t>(at) % 8 != 0 ||
        descriptorOverlapsGeometries(file, at)) {
        return nullptr;
    }
    // The const is cast away because the descriptor inside the file image doubles as the shared
    // run-time state of the block.
    return reinterpret_cast<SOnDemandBlock*>(const_cast<uint8_t*>(at));
}

// Expects a validated block whose vertex buffer and index buffer for this group are already in
// their slots, as both pointers are copied from there. Returns null if the block isn't loaded, the
// group doesn't exist or no input has a usable stream.
Ref<scene::CMeshBuffer> buildMeshBuffer(const SOnDemandBlock& meshData, uint32_t group,
                                        uint32_t extraMask) {
    uint8_t* base = onDemandData(meshData);
    if (base == nullptr) {
        return nullptr;
    }
    const uint64_t size = onDemandDataSize(meshData);
    const auto& mesh = *reinterpret_cast<const SMeshData*>(base);
    if (group >= mesh.groupCount) {
        return nullptr;
    }
    SPrimitiveGroup& source = primitiveGroupsOf(meshData)[group];
    const SVertexInput* inputs = vertexInputsOf(meshData, source);
    uint32_t streams = 0;
    for (uint32_t i = 0; i < source.inputCount; ++i) {
        if ((inputs[i].stream & 0x80) == 0 && takenSemantic(inputs[i].semantic)) {
            // The highest used stream sets the table length: streams 0, 2 and 5 give 6 attributes.
            // Gaps keep their place, so an attribute's index is its stream number.
            streams = std::max<uint32_t>(streams, inputs[i].stream + 1u);
        }
    }
    STables tables;
    if (streams == 0 || !resolveTables(base, size, mesh, streams, tables)) {
        return nullptr;
    }

    scene::SGeometry geometry;
    geometry.vertexBuffer = mesh.vertexBuffer;
    geometry.attributes.resize(streams);
    for (uint32_t s = 0; s < streams; ++s) {
        scene::SGeometry::SAttribute& a = geometry.attributes[s];
        a.offset = tables.starts[s];
        a.type = static_cast<uint8_t>(tables.types[s] & 0xFFFFu);
        a.count = static_cast<uint8_t>(tables.counts[s]);
        a.stride = static_cast<uint16_t>(tables.strides[s]);
    }
    // Semantics the rules never take stay out, so that no code aliases one.
    for (uint32_t i = 0; i < source.inputCount; ++i) {
        if (takenSemantic(inputs[i].semantic)) {
            geometry.entries.push_back(
                {static_cast<uint8_t>(inputs[i].semantic), inputs[i].stream});
        }
    }
    // The first entry of a semantic settles the matter, even if it has no stream or no record;
    // `out` is then left as it was.
    auto record = [&](uint32_t semantic, scene::SGeometry::SDequantization& out) {
        for (const scene::SGeometry::SEntry& e : geometry.entries) {
            if (e.semantic != semantic) {
                continue;
            }
            if ((e.index & 0x80) != 0) {
                return;
            }
            const auto* d = resolveInBlock<const SStreamDequantization>(
                base, size, &tables.dequantizations[e.index], sizeof(SStreamDequantization));
            if (d != nullptr) {
                out.present = true;
                std::memcpy(out.scale, d->scale, sizeof out.scale);
                std::memcpy(out.offset, d->offset, sizeof out.offset);
            }
            return;
        }
    };
    record(0, geometry.positionDequantization);
    // Semantics 4 to 16 fill the texture coordinate sets 0 to 12, so semantic 6 goes to set 2.
    for (uint32_t set = 0; set < 13; ++set) {
        record(4 + set, geometry.texcoordDequantization[set]);
    }
    scene::SGeometry::SSubMesh sub;
    sub.primitiveCode = source.primitive;
    sub.firstVertex = source.firstVertex;
    sub.lastVertex = source.lastVertex;
    sub.indexCount = source.indexCount;
    sub.indexBuffer = source.indexBuffer;
    geometry.subMeshes.push_back(sub);
    return scene::CMeshBuffer::createFromGeometry(geometry, 0, extraMask);
}

// On success the caller owns one use of out.meshData and must return it through releaseGeometry.
// On failure `out` is empty and no use is kept.
bool prepareGeometry(const SGeometrySource& source, video::IVideoDriver* driver,
                     const SGeometryRecord& record, const SBufferCreationParams& vertexParams,
                     const SBufferCreationParams& indexParams, bool share, SPreparedGeometry& out) {
    out = SPreparedGeometry();
    if (reinterpret_cast<uintptr_t>(&record) % alignof(SGeometryRecord) != 0) {
        logf(ELL_ERROR, "geometry record refused: it is not aligned");
        return false;
    }
    const char* name = record.getName() != nullptr ? record.getName() : "";
    SOnDemandBlock* meshData =
        source.file != nullptr ? getMeshDataBlock(*source.file, record) : nullptr;
    if (meshData == nullptr) {
        logf(ELL_ERROR, "geometry \"%s\": no mesh data", name);
        return false;
    }
    // This is the path without the lock. The use is taken first, because teardown happens only
    // when the count falls to 0; only then is it sound to look at the state.
    bool held = tryAcquireOnDemandBlock(*meshData);
    if (held && isMeshDataPrepared(*meshData)) {
        addPreparedBuffers(*meshData, share, out);
        out.meshData = meshData;
        return true;
    }
    std::unique_lock<std::mutex> lock(geometryLock());
    if (!held) {
        // Another thread may have prepared the block while this one waited for the lock, so both
        // the use and the state are tried again.
        held = tryAcquireOnDemandBlock(*meshData);
    }
    if (held && isMeshDataPrepared(*meshData)) {
        // addPreparedBuffers may take geometryLock itself, and locking a std::mutex twice in one
        // thread is undefined behaviour.
        lock.unlock();
        addPreparedBuffers(*meshData, share, out);
        out.meshData = meshData;
        return true;
    }
    if (!held) {
        acquireOnDemandBlock(*meshData);
    }

    CLazyReader reader(source);
    const char* why = nullptr;
    bool loadedHere = false;
    // readGeometryBlocks may have loaded the data already. In that case it has cleared the runtime
    // state too, and doing so again would lose the vertex and index data it loaded.
    if (onDemandData(*meshData) == nullptr) {
        COnDemandReader* r = reader.get();
        loadedHere = r != nullptr && loadOnDemandBlock(*meshData, *r, 0) != nullptr;
        if (!loadedHere) {
            why = "its mesh data can't be read";
        }
    }
    bool ok = why == nullptr && validateMeshData(*meshData, why);
    if (ok && loadedHere) {
        clearRuntimeState(*meshData);
    }
    if (ok) {
        auto& mesh = *reinterpret_cast<SMeshData*>(onDemandData(*meshData));
        Ref<video::IBuffer> vertices = createBlockBuffer(
            mesh.vertexData, reader, driver, video::EBT_VERTEX, vertexParams, nullptr, nullptr);
        // The slot can be full from an earlier attempt: if that one failed while another thread
        // held a use, the contents stayed, and the waiting thread starts over here.
        dropRuntimeSlot(mesh.vertexBuffer);
        if (vertices == nullptr) {
            ok = false;
            why = "its vertex buffer can't be made";
        } else {
            vertices->grab();
            mesh.vertexBuffer = vertices.get();
        }
        SPrimitiveGroup* groups = primitiveGroupsOf(*meshData);
        for (uint32_t g = 0; ok && g < mesh.groupCount; ++g) {
            SPrimitiveGroup& group = groups[g];
            // The number of vertices minus one, and so the largest index allowed. Vertices 0 to
            // 65534 give 65534 and narrow indices; 0 to 65535 give 65535 and wide ones.
            const uint32_t range = group.lastVertex - group.firstVertex;
            const SIndexCheck check{group.indexCount, range, range >= 65535};
            Ref<video::IBuffer> indices =
                createBlockBuffer(group.indexData, reader, driver, video::EBT_INDEX, indexParams,
                                  indicesInRange, &check);
            if (indices == nullptr) {
                ok = false;
                why = "an index buffer can't be made or names a vertex out of its range";
                break;
            }
            dropRuntimeSlot(group.indexBuffer);
            indices->grab();
            group.indexBuffer = indices.get();
            // Must come after the index buffer is stored, because buildMeshBuffer reads it from
            // the group's slot.
            Ref<scene::CMeshBuffer> buffer = buildMeshBuffer(*meshData, g, 0);
            if (buffer == nullptr) {
                ok = false;
                why = "a mesh buffer can't be built";
                break;
            }
            if (share) {
                dropRuntimeSlot(group.meshBuffer);
                buffer->grab();
                group.meshBuffer = buffer.get();
            }
            out.buffers.push_back(buffer);
        }
    }
    if (!ok) {
        logf(ELL_ERROR, "geometry \"%s\" refused: %s", name, why);
        out.buffers.clear();
        // Only the last user tears down. The block is validated again because validation may be
        // the very step that failed, and the groups of a malformed block must not be walked; its
        // memory is unloaded either way.
        if (releaseOnDemandBlock(*meshData) == 0 && onDemandData(*meshData) != nullptr) {
            const char* ignored = nullptr;
            if (validateMeshData(*meshData, ignored)) {
                releaseContents(*meshData);
            }
            unloadOnDemandBlock(*meshData);
        }
        return false;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Publishes the block and must come after all slots are written: from here on other threads
    // read them without the lock as soon as they see a state other than 0.
    __atomic_store_n(&meshData->state, uint8_t{1}, __ATOMIC_RELEASE);
    copyMeshDataBox(*meshData, out.box);
    out.meshData = meshData;
    return true;
}

// Leaves openedFile unset, so CLazyReader opens the file by name. Without a manager the file
// system is null.
SGeometrySource getGeometrySource(const CColladaDatabase& database) {
    SGeometrySource source;
    source.file = database.getFile();
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    source.fileSystem = manager != nullptr ? manager->getFileSystem() : nullptr;
    return source;
}

// Loads a geometry's blocks ahead of time from a reader that is already open. It takes no use, so
// the count stays 0 and releaseGeometryBlocks can still free the data if nobody prepares it.
void readGeometryBlocks(const CColladaDatabase& database, uint8_t* geometry,
                        io::IReadFile* reader) {
    CBinaryResourceFile* file = database.getFile();
    if (file == nullptr || geometry == nullptr ||
        reinterpret_cast<uintptr_t>(geometry) % alignof(SGeometryRecord) != 0) {
        return;
    }
    const auto& record = *reinterpret_cast<const SGeometryRecord*>(geometry);
    SOnDemandBlock* meshData = record.kind == 0 ? getMeshDataBlock(*file, record) : nullptr;
    if (meshData == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(geometryLock());
    if (onDemandData(*meshData) != nullptr) {
        return;
    }
    // State 0 marks the data as loaded but not prepared, so prepareGeometry doesn't take its path
    // without the lock.
    if (loadOnDemandBlock(*meshData, reader, 0) == nullptr) {
        return;
    }
    const char* why = nullptr;
    if (!validateMeshData(*meshData, why)) {
        logf(ELL_ERROR, "geometry \"%s\" refused: %s",
             record.getName() != nullptr ? record.getName() : "", why);
        unloadOnDemandBlock(*meshData);
        return;
    }
    clearRuntimeState(*meshData);
    auto& mesh = *reinterpret_cast<SMeshData*>(onDemandData(*meshData));
    // The results here and in the loop are not checked: createBlockBuffer loads a missing block
    // itself when the geometry is prepared.
    loadOnDemandBlock(mesh.vertexData, reader, 1);
    SPrimitiveGroup* groups = primitiveGroupsOf(*meshData);
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        loadOnDemandBlock(groups[g].indexData, reader, 1);
    }
}

void releaseGeometryBlocks(const CColladaDatabase& database, uint8_t* geometry) {
    CBinaryResourceFile* file = database.getFile();
    if (file == nullptr || geometry == nullptr ||
        reinterpret_cast<uintptr_t>(geometry) % alignof(SGeometryRecord) != 0) {
        return;
    }
    const auto& record = *reinterpret_cast<const SGeometryRecord*>(geometry);
    SOnDemandBlock* meshData = getMeshDataBlock(*file, record);
    if (meshData == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(geometryLock());
    // A block still in use is left alone; the last releaseGeometry then tears it down.
    if (onDemandData(*meshData) == nullptr ||
        __atomic_load_n(&meshData->useCount, __ATOMIC_ACQUIRE) != 0) {
        return;
    }
    const char* ignored = nullptr;
    if (validateMeshData(*meshData, ignored)) {
        releaseContents(*meshData);
    }
    unloadOnDemandBlock(*meshData);
}

void installGeometryHooks() {
    // The current hooks are read first so that only the two geometry entries change and the others
    // survive.
    SBinaryFileHooks hooks = CBinaryResourceFileManager::getHooks();
    hooks.readGeometry = readGeometryBlocks;
    hooks.releaseGeometry = releaseGeometryBlocks;
    CBinaryResourceFileManager::setHooks(hooks);
}

void releaseGeometry(SOnDemandBlock& meshData) {
    // The lock is taken before the count drops, so prepareGeometry can't take a first use between
    // the count reaching 0 and the end of the teardown.
    std::lock_guard<std::mutex> lock(geometryLock());
    if (releaseOnDemandBlock(meshData) != 0 || onDemandData(meshData) == nullptr) {
        return;
    }
    const char* ignored = nullptr;
    if (validateMeshData(meshData, ignored)) {
        releaseContents(meshData);
    }
    unloadOnDemandBlock(meshData);
}

}  // namespace vertix::collada
