/*
 * Loads a skin (joint names, inverse bind matrices, joint boxes and vertex influences) from a
 * collada database and deforms a source mesh's buffers by the joints' matrices. A skin block is
 * shared between meshes through a use count, with loading and unloading done under one
 * process-wide lock, and CSkinView checks its bytes before they are used. Each buffer has a state
 * holding its output and its technique, either hardware or processor, which is chosen again once
 * the material's shaders are linked. onAnimate only marks the skin and its box as out of date;
 * update then skins once, and the box is worked out at the next read. The scene node at the end
 * places the mesh with the bind shape included and derives its world box from the skinned one.
 */
#include "vertix/collada/collada_skinned_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "vertex_decoding.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/collada/mesh_state_word.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Controller entry fields.
constexpr uint32_t kSkinControllerData = 16;
// Byte offset in the controller record, as is the data offset above: the name's text is looked up
// at 8 and the skin's on-demand block at 16.
constexpr uint32_t kSkinControllerName = 8;
// A skin block is published with state 1 and marked ready with 2 once its
// vertex buffer exists.
constexpr uint8_t kSkinLoaded = 1;
// The lock-free path in acquireSkin accepts only this value, because state 1 is already set while
// the influences and the vertex buffer are still being made.
constexpr uint8_t kSkinReady = 2;
// Attributes skinning rewrites.
constexpr uint32_t kSkinPositionAttribute = video::EVA_POSITION;
// Directions skinned with the joints' rotations, in output order.
constexpr uint32_t kSkinDirectionAttributes[] = {
    video::EVA_NORMAL,        video::EVA_TANGENT0,      video::EVA_TANGENT0 + 1,
    video::EVA_TANGENT0 + 2,  video::EVA_TANGENT0 + 3,  video::EVA_BINORMAL0,
    video::EVA_BINORMAL0 + 1, video::EVA_BINORMAL0 + 2, video::EVA_BINORMAL0 + 3};
// Must equal the length of the list above, since it sizes the per-direction arrays in
// skinBufferOnProcessor.
constexpr uint32_t kSkinDirectionAttributeCount = 9;

// The relocation entries, 8 bytes each, are counted in the unpacked size but are not skin data:
// 1000 unpacked bytes with 5 relocations leave 960.
uint64_t skinBlockDataSize(const SOnDemandBlock& block) {
    const int64_t relocations = block.relocationCount;
    // A negative count or one larger than the block gives 0, which CSkinView then refuses as too
    // small. Without the test the unsigned subtraction below would wrap to a huge size.
    if (relocations < 0 || block.unpackedSize < 8 * static_cast<uint64_t>(relocations)) {
        return 0;
    }
    return block.unpackedSize - 8 * static_cast<uint64_t>(relocations);
}

// The `size` bytes a rel field at `field` names inside [base, base + total).
const uint8_t* skinResolve(const uint8_t* base, uint64_t total, const void* field, uint64_t size) {
    // The offset counts from the field itself, not from the block's start: a field at byte 16
    // holding 48 names byte 64.
    const auto* at = static_cast<const uint8_t*>(field);
    if (at < base || static_cast<uint64_t>(at - base) + 4 > total) {
        return nullptr;
    }
    int32_t rel = 0;
    // Copied rather than dereferenced, so the field needs no particular alignment.
    std::memcpy(&rel, at, 4);
    const int64_t target = (at - base) + static_cast<int64_t>(rel);
    // An offset of 0 means there is no target. The size is compared with the room left after the
    // target rather than added to it, so a very large size cannot wrap around and pass.
    if (rel == 0 || target < 0 || static_cast<uint64_t>(target) > total ||
        size > total - static_cast<uint64_t>(target)) {
        return nullptr;
    }
    return base + target;
}

// A zero-terminated text that lies whole inside the block.
const char* skinText(const uint8_t* base, uint64_t total, const void* pointerField) {
    // Unlike a rel field, this one holds a full 8-byte address, which is compared with the block's
    // own address range before it is read.
    uint64_t address = 0;
    std::memcpy(&address, pointerField, 8);
    const auto begin = reinterpret_cast<uintptr_t>(base);
    if (address < begin || address >= begin + total) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(address);
    const uint64_t left = begin + total - address;
    // The search for the terminator stops at the block's end, so a text running past it gives null
    // instead of a read outside.
    return std::memchr(text, 0, left) != nullptr ? text : nullptr;
}

// Grows the box by the eight transformed corners and does not reset it, so a caller can gather
// several joints' boxes in one. Two corners would not do, because under a rotation any of the
// eight can become an extreme.
void transformSkinBox(const core::matrix4& m, const float* box, core::aabbox3df& out) {
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the corner number pick the maximum in x, y and z: corner 5 (binary
        // 101) takes the maximum x, the minimum y and the maximum z.
        const core::vector3df p((corner & 1) ? box[3] : box[0], (corner & 2) ? box[4] : box[1],
                                (corner & 4) ? box[5] : box[2]);
        out.addInternalPoint(m.transformVect(p));
    }
}

// The six floats are the minimum x, y, z followed by the maximum. A box with a NaN in it fails as
// well, since comparisons with NaN are false.
bool skinBoxValid(const float* box) {
    return box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

// The first vertex of primitive group `group`: buffer `group` of the source
// mesh starts there, and so do its records in the skin's per-vertex data.
// The mesh data was checked when its geometry was prepared.
uint32_t groupFirstVertex(const SMeshData* mesh, uint32_t group) {
    if (mesh == nullptr || group >= mesh->groupCount || mesh->groups == 0) {
        return 0;
    }
    // The groups field is an offset from its own address, so the field's address is the base here,
    // not the start of the mesh data.
    const auto* groups = reinterpret_cast<const uint8_t*>(&mesh->groups) + mesh->groups;
    uint32_t first = 0;
    std::memcpy(&first,
                groups + sizeof(SPrimitiveGroup) * group + offsetof(SPrimitiveGroup, firstVertex),
                sizeof(first));
    return first;
}

}  // namespace

// One lock serves the loading and unloading of every skin block. As a function-local static it is
// built at the first call, and the language makes that safe between threads.
std::mutex& skinLock() {
    static std::mutex lock;
    return lock;
}

// ---- CSkinView

CSkinView::CSkinView(const SSkinData* skin, uint64_t size) {
    // Each check that fails returns before skin_ is set, so a view holds either a fully checked
    // skin or none, and the getters below can rely on that.
    if (skin == nullptr || size < sizeof(SSkinData) ||
        reinterpret_cast<uintptr_t>(skin) % alignof(SSkinData) != 0) {
        return;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(skin);
    const uint64_t joints = skin->jointCount;
    // A joint needs a 64-byte matrix, so a block of 6400 bytes can hold at most 100 joints.
    // Influences stop at 4 because a vertex record has room for four joint index bytes.
    if (joints > size / 64 || skin->influencesPerVertex < 1 || skin->influencesPerVertex > 4) {
        return;
    }
    // A skin without joints needs no tables, so their offsets are checked only when there is
    // something to find.
    if (joints != 0 &&
        (skinResolve(base, size, &skin->inverseBindMatrices, 64 * joints) == nullptr ||
         skinResolve(base, size, &skin->joints, 8 * joints) == nullptr)) {
        return;
    }
    if (joints != 0 && skin->hasJointBoxes != 0 &&
        skinResolve(base, size, &skin->jointBoxes, 24 * joints) == nullptr) {
        return;
    }
    if (skinText(base, size, &skin->sourceUrl) == nullptr) {
        return;
    }
    // Matrices and boxes are read as floats in place.
    auto aligned = [&](const int32_t& field, uint64_t bytes) {
        const uint8_t* at = skinResolve(base, size, &field, bytes);
        return at != nullptr && reinterpret_cast<uintptr_t>(at) % alignof(float) == 0;
    };
    if (joints != 0 && (!aligned(skin->inverseBindMatrices, 64 * joints) ||
                        (skin->hasJointBoxes != 0 && !aligned(skin->jointBoxes, 24 * joints)))) {
        return;
    }
    const uint8_t* table =
        joints != 0 ? skinResolve(base, size, &skin->joints, 8 * joints) : nullptr;
    // The name table holds one 8-byte address per joint. A single unreadable name refuses the
    // whole skin, as joints are bound to scene nodes by name.
    for (uint64_t j = 0; j < joints; ++j) {
        if (reinterpret_cast<uintptr_t>(table + 8 * j) % 4 != 0 ||
            skinText(base, size, table + 8 * j) == nullptr) {
            return;
        }
    }
    // Set last, after the whole block has passed.
    skin_ = skin;
    size_ = size;
}

// Gives an empty text, not null, for an unknown joint or an empty view, so callers can use the
// result as a string without a test.
const char* CSkinView::getJointName(uint32_t joint) const {
    if (skin_ == nullptr || joint >= skin_->jointCount) {
        return "";
    }
    const auto* base = reinterpret_cast<const uint8_t*>(skin_);
    const uint8_t* table = skinResolve(base, size_, &skin_->joints, 8ull * skin_->jointCount);
    const char* text = table != nullptr ? skinText(base, size_, table + 8ull * joint) : nullptr;
    return text != nullptr ? text : "";
}

// Returns 16 floats inside the skin block, not a copy, so the pointer is good only while the block
// stays loaded. Null for a joint out of range.
const float* CSkinView::getInverseBindMatrix(uint32_t joint) const {
    if (skin_ == nullptr || joint >= skin_->jointCount) {
        return nullptr;
    }
    const uint8_t* at = skinResolve(reinterpret_cast<const uint8_t*>(skin_), size_,
                                    &skin_->inverseBindMatrices, 64ull * skin_->jointCount);
    return at != nullptr ? reinterpret_cast<const float*>(at + 64ull * joint) : nullptr;
}

// Null means the skin carries no boxes or the joint is out of range. Otherwise the six floats
// belong to the skin block, at 24 bytes per joint.
const float* CSkinView::getJointBox(uint32_t joint) const {
    if (skin_ == nullptr || skin_->hasJointBoxes == 0 || joint >= skin_->jointCount) {
        return nullptr;
    }
    const uint8_t* at = skinResolve(reinterpret_cast<const uint8_t*>(skin_), size_,
                                    &skin_->jointBoxes, 24ull * skin_->jointCount);
    return at != nullptr ? reinterpret_cast<const float*>(at + 24ull * joint) : nullptr;
}

const char* CSkinView::getSourceName() const {
    if (skin_ == nullptr) {
        return "";
    }
    const char* url = skinText(reinterpret_cast<const uint8_t*>(skin_), size_, &skin_->sourceUrl);
    if (url == nullptr) {
        return "";
    }
    // The source is stored as a URL fragment, so "#body" becomes "body", the form the database
    // lookups in attachSourceMesh take.
    return url[0] == '#' ? url + 1 : url;
}

// ---- skinning arithmetic

core::matrix4 skinningMatrix(const CSkinView& skin, const core::matrix4* joint, uint32_t j) {
    // The product first takes a vertex from bind space into the joint's own space, then places it
    // with the joint's current matrix. A joint without a node or a matrix gets a
    // default-constructed matrix instead.
    const float* inverse = skin.getInverseBindMatrix(j);
    if (joint == nullptr || inverse == nullptr) {
        return core::matrix4();
    }
    return *joint * core::matrix4(inverse);
}

core::aabbox3df computeSkinBox(const CSkinView& skin,
                               const std::vector<const core::matrix4*>& jointMatrices) {
    core::aabbox3df box;
    // Every joint counts: a skin of 256 joints must not be taken as one of 0.
    const size_t count = jointMatrices.size();
    for (size_t j = 0; j < count; ++j) {
        const core::matrix4* matrix = jointMatrices[j];
        // A joint not bound to a node has no place in the scene and adds nothing. If that holds
        // for each joint the box stays empty, which recomputeBoundingBox tests for.
        if (matrix == nullptr) {
            continue;
        }
        // Joint boxes lie in the joint's own space, so they are moved by the plain joint matrix,
        // without the inverse bind matrix.
        if (skin.get() != nullptr && skin.get()->hasJointBoxes != 0) {
            const float* jointBox = skin.getJointBox(static_cast<uint32_t>(j));
            if (jointBox != nullptr && skinBoxValid(jointBox)) {
                transformSkinBox(*matrix, jointBox, box);
            }
        } else {
            // Without joint boxes the only known point of a joint is its origin, held in elements
            // 12 to 14 of the matrix. Such a box encloses the joints, not the surface around them.
            box.addInternalPoint(core::vector3df((*matrix)[12], (*matrix)[13], (*matrix)[14]));
        }
    }
    return box;
}

void skinOnProcessor(const std::vector<core::matrix4>& matrices,
                     const std::vector<SJointInfluences>& joints, uint32_t vertexCount,
                     const uint8_t* positions, uint32_t inStride, const uint8_t* normals,
                     uint32_t normalStride, uint8_t* outPositions, uint32_t outStride,
                     uint8_t* outNormals, uint32_t outNormalStride) {
    // Wraps the single normal stream as a direction list of one entry. If either normal pointer is
    // null, only positions are skinned.
    const SSkinDirection normal{normals, normalStride, outNormals, outNormalStride};
    const bool withNormals = normals != nullptr && outNormals != nullptr;
    skinOnProcessor(matrices, joints, vertexCount, positions, inStride, outPositions, outStride,
                    withNormals ? &normal : nullptr, withNormals ? 1 : 0);
}

// Walks the influences joint by joint and adds each weighted share to its vertex: if two joints
// with weights 0.75 and 0.25 move a vertex to x = 4 and x = 8, it ends at 3 + 2 = 5. Weights are
// used as they are, so they should sum to 1.
void skinOnProcessor(const std::vector<core::matrix4>& matrices,
                     const std::vector<SJointInfluences>& joints, uint32_t vertexCount,
                     const uint8_t* positions, uint32_t inStride, uint8_t* outPositions,
                     uint32_t outStride, const SSkinDirection* directions,
                     uint32_t directionCount) {
    if (directions == nullptr) {
        directionCount = 0;
    }
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // The sums below need a start at zero. Clearing comes before any input is read, so output
        // and input must not overlap, and a vertex without influences stays at the origin.
        std::memset(outPositions + size_t(v) * outStride, 0, 12);
        for (uint32_t d = 0; d < directionCount; ++d) {
            std::memset(directions[d].out + size_t(v) * directions[d].outStride, 0, 12);
        }
    }
    // Matrices and lists are paired by joint index; a surplus in either is ignored.
    const size_t jointCount = std::min(matrices.size(), joints.size());
    for (size_t j = 0; j < jointCount; ++j) {
        const float* m = matrices[j].pointer();
        const SJointInfluences& list = joints[j];
        for (uint32_t i = 0; i < list.count; ++i) {
            const SInfluence& influence = list.influences[i];
            // Vertex numbers come from the file, so one past the buffer is skipped instead of
            // written outside it.
            if (influence.vertex >= vertexCount) {
                continue;
            }
            const float w = influence.weight;
            float p[3];
            std::memcpy(p, positions + size_t(influence.vertex) * inStride, 12);
            float* out =
                reinterpret_cast<float*>(outPositions + size_t(influence.vertex) * outStride);
            for (int r = 0; r < 3; ++r) {
                // The matrix is stored column by column, with the translation in elements 12 to
                // 14. The sums are made in place through a float pointer, so the output address
                // must be aligned for floats.
                out[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
            }
            for (uint32_t d = 0; d < directionCount; ++d) {
                const SSkinDirection& direction = directions[d];
                float n[3];
                std::memcpy(n, direction.in + size_t(influence.vertex) * direction.inStride, 12);
                float* outN = reinterpret_cast<float*>(direction.out + size_t(influence.vertex) *
                                                                           direction.outStride);
                for (int r = 0; r < 3; ++r) {
                    // A direction turns with the joint but does not move, so the translation is
                    // left out. The result is not normalised: blended or scaled joints can change
                    // its length.
                    outN[r] += w * (m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]);
                }
            }
        }
    }
}

// ---- CColladaSkinnedMesh

CColladaSkinnedMesh::CColladaSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* controllerRecord, CRootSceneNode* root)
    : ISkinnedMesh(getGeometrySource(db)) {
    if (controllerRecord == nullptr) {
        return;
    }
    // Set before the skin is acquired, because the messages for a refused skin print it.
    name_ = db.getText(controllerRecord + kSkinControllerName);
    acquireSkin(db, driver, controllerRecord);
    // Without a usable skin there is no source mesh and no buffer state, so the mesh reports zero
    // buffers.
    if (skin_.isValid()) {
        attachSourceMesh(db, driver, root);
    }
    setEffectiveAndPending(stateWord_, 0);
}

CColladaSkinnedMesh::~CColladaSkinnedMesh() {
    if (block_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(skinLock());
    // Only the last user unloads. The nested data goes first, because the vertex buffer pointer
    // and the influences block are stored inside the data that the final unload frees.
    if (releaseOnDemandBlock(*block_) == 0 && block_->data != nullptr) {
        auto* skin = reinterpret_cast<SSkinData*>(block_->data);
        if (skin->vertexBuffer != nullptr) {
            // Gives back the reference acquireSkin took with grab when it stored the raw pointer.
            skin->vertexBuffer->drop();
            skin->vertexBuffer = nullptr;
        }
        if (releaseOnDemandBlock(skin->influences) <= 0) {
            unloadOnDemandBlock(skin->influences);
        }
        unloadOnDemandBlock(*block_);
    }
}

void CColladaSkinnedMesh::acquireSkin(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* controllerRecord) {
    uint8_t* at = db.resolve(controllerRecord + kSkinControllerData, sizeof(SOnDemandBlock));
    SOnDemandBlock* block = at != nullptr ? onDemandBlockAt(at) : nullptr;
    if (block == nullptr) {
        return;
    }
    // Fast path: a skin another mesh loaded, shared without the lock.
    bool held = tryAcquireOnDemandBlock(*block);
    // The acquire load pairs with the release store at the end of loading: a thread that sees the
    // ready state also sees the influences and the vertex buffer written before it.
    if (held &&
        std::atomic_ref<uint8_t>(block->state).load(std::memory_order_acquire) == kSkinReady) {
        block_ = block;
        skin_ =
            CSkinView(reinterpret_cast<const SSkinData*>(block->data), skinBlockDataSize(*block));
        return;
    }
    std::lock_guard<std::mutex> lock(skinLock());
    // The use count is raised once per mesh. If the attempt above succeeded but the skin was not
    // ready yet, that hold is kept and not taken again.
    if (!held) {
        acquireOnDemandBlock(*block);
    }
    // Recorded before loading, so the destructor gives the use count back even when the load below
    // fails.
    block_ = block;
    // Tested under the lock, since another thread may have finished loading the block while this
    // one waited.
    if (block->data == nullptr) {
        const SGeometrySource& source = getSource();
        if (source.file == nullptr) {
            return;
        }
        // Reads through the file the source already has open when there is one, and otherwise goes
        // through its file system.
        std::unique_ptr<COnDemandReader> reader =
            source.openedFile != nullptr
                ? std::make_unique<COnDemandReader>(*source.file, source.openedFile.get())
                : std::make_unique<COnDemandReader>(*source.file, source.fileSystem);
        uint8_t* data = loadOnDemandBlock(*block, *reader, kSkinLoaded);
        auto* skin = reinterpret_cast<SSkinData*>(data);
        // The view is checked before anything is written through the skin pointer, which may be
        // null or lead into damaged data at this point.
        const CSkinView view(skin, skinBlockDataSize(*block));
        if (!view.isValid()) {
            logf(ELL_ERROR, "skin \"%s\" refused: damaged skin block in %s", name_ ? name_ : "",
                 db.getName());
            if (data != nullptr) {
                unloadOnDemandBlock(*block);
            }
            return;
        }
        // Runtime slots of the file's bytes are never taken as loaded data.
        skin->vertexBuffer = nullptr;
        skin->vertexSkin.useCount = 0;
        skin->vertexSkin.data = nullptr;
        skin->vertexSkin.state = 0;
        skin->influences.useCount = 0;
        skin->influences.data = nullptr;
        skin->influences.state = 0;

        // Held for as long as the skin block stays loaded, because the influence lists point
        // straight into this data. The destructor releases it.
        acquireOnDemandBlock(skin->influences);
        if (loadOnDemandBlock(skin->influences, *reader, kSkinLoaded) == nullptr) {
            logf(ELL_ERROR, "skin \"%s\" refused: unreadable influence data in %s",
                 name_ ? name_ : "", db.getName());
            releaseOnDemandBlock(skin->influences);
            unloadOnDemandBlock(*block);
            return;
        }
        // Held only while its bytes are copied into the vertex buffer, and released again below.
        acquireOnDemandBlock(skin->vertexSkin);
        uint8_t* vertexSkin = loadOnDemandBlock(skin->vertexSkin, *reader, kSkinLoaded);
        const uint64_t vertexSkinSize = skinBlockDataSize(skin->vertexSkin);
        if (vertexSkin != nullptr && driver != nullptr && vertexSkinSize != 0) {
            // The buffer takes over this copy through ownsData. Only when no buffer was created
            // does the array have to be deleted here.
            auto* copy = new uint8_t[vertexSkinSize];
            std::memcpy(copy, vertexSkin, vertexSkinSize);
            video::IBuffer::SDescription description;
            description.type = video::EBT_VERTEX;
            description.usage = video::EBU_NONE;
            description.size = static_cast<uint32_t>(vertexSkinSize);
            // skinBufferOnProcessor reads the vertex records back from this client data, so the
            // buffer serves the processor as well as the driver.
            description.clientData = copy;
            description.ownsData = true;
            Ref<video::IBuffer> buffer = driver->createBuffer(description);
            if (buffer == nullptr) {
                delete[] copy;
            } else {
                // The Ref gives up its reference at the end of this block, and the extra one keeps
                // the buffer alive behind the raw pointer in the skin.
                buffer->grab();
                skin->vertexBuffer = buffer.get();
            }
        }
        if (releaseOnDemandBlock(skin->vertexSkin) == 0 && vertexSkin != nullptr) {
            unloadOnDemandBlock(skin->vertexSkin);
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Must come after the influences and the vertex buffer are in place, since from here on
        // other threads use the skin without the lock. A skin without a vertex buffer also becomes
        // ready and can be skinned from its influence lists.
        std::atomic_ref<uint8_t>(block->state).store(kSkinReady, std::memory_order_release);
    }
    // Each mesh builds its own view, also when the block had already been loaded by another.
    skin_ = CSkinView(reinterpret_cast<const SSkinData*>(block->data), skinBlockDataSize(*block));
}

void CColladaSkinnedMesh::attachSourceMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                           CRootSceneNode* root) {
    const char* name = skin_.getSourceName();
    // A damaged file can name a chain of controllers that leads back to
    // this skin: past a few levels the skin is left without a source.
    constexpr uint32_t kMaxSourceDepth = 8;
    // Counted per thread, so meshes built at the same time on other threads do not use up each
    // other's levels.
    thread_local uint32_t sourceDepth = 0;
    Ref<scene::IMesh> mesh;
    // A geometry is looked for first. Only a name that is no geometry is tried as a controller,
    // which lets one skin deform the result of another.
    if (db.findGeometry(name) != nullptr) {
        mesh = constructGeometry(db, driver, name);
    } else if (sourceDepth < kMaxSourceDepth) {
        ++sourceDepth;
        mesh = constructControllerByName(db, driver, name, root);
        --sourceDepth;
    }
    IColladaMesh* source = asColladaMesh(mesh.get());
    if (source == nullptr || source == this) {
        return;
    }
    sourceMesh_ = Ref<IColladaMesh>(source);
    driver_ = driver;
    // Serves as the box until the joints have been bound and a skinned box is worked out.
    box_ = source->getBoundingBox();
    // Both techniques are made up front, because applyTechnique chooses for each buffer separately
    // and may change its choice later.
    hardware_ = makeHardwareSkinTechnique(&skin_, &binding_);
    software_ = makeSoftwareSkinTechnique(&skin_, &binding_);
    hardware_->rebind(root_);
    software_->rebind(root_);
    // Without a source mesh this list stays empty, so an index checked against its size also
    // proves that sourceMesh_ is set.
    states_.resize(source->getBufferCount());
    for (uint32_t i = 0; i < states_.size(); ++i) {
        states_[i].firstVertex = groupFirstVertex(source->getMeshData(), i);
        states_[i].material = source->getMaterial(i);
        states_[i].attributeMap = source->getVertexAttributeMap(i);
        applyTechnique(driver, i);
    }
}

namespace {

// Whether the material has its technique and every shader of it is linked:
// before that the shaders' inputs (and so whether they skin) are not known.
bool techniqueShadersKnown(const video::STechnique* technique) {
    if (technique == nullptr) {
        return false;
    }
    for (const video::SRenderPass& pass : technique->passes) {
        // A pass without a shader does not hold the answer back, and one unlinked shader is enough
        // to make it false.
        if (pass.shader != nullptr && !pass.shader->isLinked()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Picks the technique for buffer i and lets it build the output, or returns early when nothing
// relevant has changed. With force set the output is laid out again even for the same technique.
void CColladaSkinnedMesh::applyTechnique(video::IVideoDriver* driver, uint32_t i, bool force) {
    SSkinnedBufferState& state = states_[i];
    Ref<scene::CMeshBuffer> source = sourceMesh_->getBuffer(i);
    if (source == nullptr || source->streams == nullptr) {
        return;
    }
    // The shader skins the buffer when its joint array covers every joint;
    // otherwise the processor does. A shader is linked at its first use:
    // until then the buffer is skinned on the processor and the choice is
    // made again at the next skinning.
    const video::CMaterial* material = state.material.get();
    const video::STechnique* technique =
        material != nullptr && material->getRenderer() != nullptr
            ? material->getRenderer()->getTechnique(material->getTechniqueIndex())
            : nullptr;
    // Read before it is overwritten below: the step from unsettled to settled is what triggers the
    // new layout.
    const bool wasSettled = state.techniqueSettled;
    state.techniqueSettled = techniqueShadersKnown(technique);
    ISkinTechnique* chosen =
        hardware_->accepts(technique, skin_.getJointCount()) ? hardware_.get() : software_.get();
    // While nothing is known yet the buffer keeps its output (no new
    // buffers every frame for a material that never gets a shader); once
    // the shaders are known the technique lays its streams out for what
    // they read.
    const bool skinningPass = skinningShaderJointCapacity(technique) != 0;
    // For an unlinked shader, the first call has no output and applies the processor technique,
    // and the next returns here. In the call that finds the shader linked, wasSettled is false and
    // techniqueSettled true, so the technique is applied once more; later calls return here again.
    if (!force && chosen == state.technique && state.output != nullptr &&
        (chosen == hardware_.get() || state.shaderSkinning == skinningPass) &&
        (wasSettled || !state.techniqueSettled)) {
        return;
    }
    state.technique = chosen;
    const bool noDrawWork =
        chosen->apply(state, *source, driver, sharesProcessBuffer_, vertexParams_);
    // The hardware technique answers false: it keeps its per-draw hook.
    if (i < 64) {
        // Buffer 3 is bit value 8. Buffers from 64 on have no bit, as shifting a 64-bit value that
        // far is undefined.
        const uint64_t bit = uint64_t{1} << i;
        bufferBits_ = noDrawWork ? bufferBits_ | bit : bufferBits_ & ~bit;
    }
}

// More than a query: it brings each buffer's technique up to date first, which can create new
// outputs. The loop does not stop at the first match, so the later buffers are updated too.
bool CColladaSkinnedMesh::needsProcessorSkinning() {
    bool processor = false;
    for (uint32_t i = 0; sourceMesh_ != nullptr && i < states_.size(); ++i) {
        applyTechnique(driver_, i);
        processor = processor || bufferNeedsProcessorSkinning(i);
    }
    return processor;
}

bool CColladaSkinnedMesh::bufferNeedsProcessorSkinning(uint32_t i) const {
    return i < states_.size() && states_[i].technique != nullptr &&
           states_[i].technique->needsProcessor();
}

// The pointer is borrowed from the shared skin and is null when the driver made no buffer. A
// caller that keeps it past this mesh's life must take its own reference.
video::IBuffer* CColladaSkinnedMesh::getSkinVertexBuffer() const {
    return skin_.isValid() ? skin_.get()->vertexBuffer : nullptr;
}

uint32_t CColladaSkinnedMesh::getBufferCount() const {
    return sourceMesh_ != nullptr ? sourceMesh_->getBufferCount() : 0;
}

Ref<scene::CMeshBuffer> CColladaSkinnedMesh::getBuffer(uint32_t i) const {
    // The output is filled in by the technique, so it can be null for a buffer whose source has no
    // streams.
    return i < states_.size() ? states_[i].output : nullptr;
}

Ref<video::CMaterial> CColladaSkinnedMesh::getMaterial(uint32_t i) const {
    return i < states_.size() ? states_[i].material : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CColladaSkinnedMesh::getVertexAttributeMap(
    uint32_t i) const {
    return i < states_.size() ? states_[i].attributeMap : nullptr;
}

void CColladaSkinnedMesh::setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                                      const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= states_.size()) {
        return;
    }
    states_[i].material = material;
    states_[i].attributeMap = attributeMap;
    // The new material's technique may skin differently: chosen and applied
    // again at the next skinning.
    states_[i].techniqueSettled = false;
    // With no technique set, beginBuffer falls back to a plain draw, and endBuffer returns lent
    // streams by itself until the next skinning chooses again.
    states_[i].technique = nullptr;
    // Passed on so that the source mesh and this state keep the same material. The index check
    // above also ensures that the source exists.
    sourceMesh_->setMaterial(i, material, attributeMap);
}

const core::aabbox3df& CColladaSkinnedMesh::getBoundingBox() const {
    // Worked out only when someone asks after a change, so this const call can write the box, the
    // flags and the joint binding.
    if (boxDirty_) {
        const_cast<CColladaSkinnedMesh*>(this)->recomputeBoundingBox();
    }
    return box_;
}

void CColladaSkinnedMesh::onAnimate(float timeMs) {
    // The source may itself be a skinned mesh, so it receives the step too.
    if (sourceMesh_ != nullptr) {
        sourceMesh_->onAnimate(timeMs);
    }
    flags_ &= ~kBoxRecomputed;
    // Skinned at the next update, once every joint has moved for this step.
    skinDirty_ = true;
    boxDirty_ = true;
}

void CColladaSkinnedMesh::update() {
    // World-space skins carry the previous request into the effective state.
    refreshState(stateWord_, (flags_ & kWorldSpace) != 0 ? 1u : 0u);
    if (skinDirty_) {
        // Cleared before skinning, so several updates after one onAnimate skin only once.
        skinDirty_ = false;
        skinNow();
    }
}

uint32_t CColladaSkinnedMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver,
                                          uint32_t buffer) {
    // A buffer that cannot be skinned is still drawn as it stands; only a technique can answer
    // otherwise.
    if (!isValid() || buffer >= states_.size() || states_[buffer].technique == nullptr) {
        return EBB_DRAW;
    }
    Ref<scene::CMeshBuffer> source = sourceMesh_->getBuffer(buffer);
    if (source == nullptr || source->streams == nullptr) {
        return EBB_DRAW;
    }
    return states_[buffer].technique->beginDraw(phase, buffer, driver, states_[buffer], *source);
}

void CColladaSkinnedMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    if (buffer >= states_.size()) {
        return;
    }
    SSkinnedBufferState& state = states_[buffer];
    // The technique that began the draw normally ends it. The other branch handles a setMaterial
    // call made between beginBuffer and endBuffer.
    if (state.technique != nullptr) {
        state.technique->endDraw(buffer, driver, state);
    } else if (state.lentMask != 0 && driver != nullptr && state.output != nullptr &&
               state.output->streams != nullptr) {
        // The material changed during the draw: the lent buffer still goes
        // back.
        driver->releaseVertexStreams(0, *state.output->streams, state.lentMask, nullptr);
        // Cleared so that a second endBuffer does not release the same streams again.
        state.lentMask = 0;
    }
}

void CColladaSkinnedMesh::prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                                         const SBufferCreationParams& vertexParams,
                                         const SBufferCreationParams& indexParams) {
    if (sourceMesh_ == nullptr) {
        return;
    }
    sourceMesh_->prepareBuffers(driver, false, indexParams, SBufferCreationParams{9, 2, 0});
    // Stored before the loop below, because applyTechnique hands both values to the techniques,
    // now and whenever it lays a buffer out later.
    sharesProcessBuffer_ = sharesProcessBuffer;
    vertexParams_ = vertexParams;
    // A null driver keeps the one from construction or from an earlier call.
    if (driver != nullptr) {
        driver_ = driver;
    }
    // The techniques lay their buffers out again with the factory's answers.
    for (uint32_t i = 0; i < states_.size(); ++i) {
        // Forced, since the technique may be unchanged while the creation parameters are new.
        applyTechnique(driver_, i, true);
    }
}

void CColladaSkinnedMesh::setWorldTransform(video::IVideoDriver* driver,
                                            const core::matrix4& matrix,
                                            const core::aabbox3df& box) {
    if (driver != nullptr) {
        driver->setTransform(video::ETS_WORLD, getRenderTransform(matrix), box, 0);
    }
}

const SMeshData* CColladaSkinnedMesh::getMeshData() const {
    return sourceMesh_ != nullptr ? sourceMesh_->getMeshData() : nullptr;
}

void* CColladaSkinnedMesh::cast(core::STypeId id) {
    // The type name is registered once, at the first call, and its id is kept for later
    // comparisons.
    static const core::STypeId own = core::registerTypeName("CColladaSkinnedMesh");
    static const core::STypeId skinned = core::registerTypeName("collada::ISkinnedMesh");
    if (id == own) {
        return this;
    }
    if (id == skinned) {
        // The cast matters, because the result travels as a void pointer: a base class may start
        // at another address than the whole object, and the caller can only cast back to the exact
        // type it asked for.
        return static_cast<ISkinnedMesh*>(this);
    }
    return IColladaMesh::cast(id);
}

// Skinning leaves the bind shape out of the vertices, so it is multiplied in here and acts before
// the node's matrix. A world-space skin gets a default-constructed matrix, with neither node nor
// bind shape.
core::matrix4 CColladaSkinnedMesh::getRenderTransform(const core::matrix4& nodeMatrix) {
    if ((flags_ & kWorldSpace) != 0) {
        return core::matrix4();
    }
    const float* bindShape = getBindShapeMatrix();
    return bindShape != nullptr ? nodeMatrix * core::matrix4(bindShape) : nodeMatrix;
}

const float* CColladaSkinnedMesh::getBindShapeMatrix() const {
    return skin_.isValid() ? skin_.get()->bindShape : nullptr;
}

void CColladaSkinnedMesh::setRootNode(CRootSceneNode* root, uint32_t flags) {
    // Only bit 0 of the flags is read; it asks for the names of the present joints to be kept.
    setJointRoot(root, (flags & 1u) != 0);
}

// Changes the tree in which the joints are looked up. The new binding is not made here but at the
// next refreshJoints.
void CColladaSkinnedMesh::setJointRoot(scene::ISceneNode* root, bool keepNames) {
    binding_.jointNames.clear();
    binding_.jointNames.max_load_factor(1.0f);
    // Must run while root_ is still the old root: it notes, for each joint name found there, the
    // unique id of its node. After the assignment below those nodes could no longer be found this
    // way.
    if (root_ != nullptr && keepNames) {
        for (uint32_t j = 0; j < skin_.getJointCount(); ++j) {
            const char* scope = skin_.getJointName(j);
            Ref<scene::ISceneNode> node = scene::findNodeByScopeID(root_, scope);
            if (node != nullptr) {
                binding_.jointNames.emplace(scope, node->getUID());
            }
        }
    }
    root_ = root;
    // Sets each bit, including bit 0, which makes refreshJoints bind the joints again.
    binding_.changeBits = ~0u;
    // Both techniques are created together in attachSourceMesh, so testing one covers the other.
    if (hardware_ != nullptr) {
        hardware_->rebind(root);
        software_->rebind(root);
    }
    boxDirty_ = true;
}

void CColladaSkinnedMesh::refreshJoints() {
    // Cheap to call before each use of the joint matrices, as the binding is skipped unless bit 0
    // asks for it.
    if ((binding_.changeBits & 1u) != 0) {
        bindSkinJoints(skin_, binding_, root_);
    }
}

void CColladaSkinnedMesh::skinNow() {
    if (!isValid()) {
        return;
    }
    // Comes first, because the techniques skin with the joint matrices this binds.
    refreshJoints();
    for (uint32_t i = 0; i < states_.size(); ++i) {
        Ref<scene::CMeshBuffer> source = sourceMesh_->getBuffer(i);
        // Buffers whose shaders were not linked yet, or whose material was replaced, get their
        // technique chosen here before they are skinned.
        if (!states_[i].techniqueSettled) {
            applyTechnique(driver_, i);
        }
        if (states_[i].technique != nullptr && source != nullptr && source->streams != nullptr) {
            // The mask of the last skinning moves to the "before" slot and the new one starts
            // empty. Both must happen before skinBuffer runs, or the earlier mask would be lost.
            states_[i].writtenFrameBefore = states_[i].writtenThisFrame;
            states_[i].writtenThisFrame = 0;
            states_[i].technique->skinBuffer(i, states_[i], *source);
        }
    }
}

namespace {

// Buffer i's influence lists, one per joint (count of `joints`), each
// checked against the influence block. False when the block holds no lists
// for the buffer (the lists are then empty).
bool readInfluenceLists(const SSkinData* skin, uint32_t i, std::vector<SJointInfluences>& joints) {
    const uint8_t* base = skin != nullptr ? skin->influences.data : nullptr;
    const uint64_t total = skin != nullptr ? skinBlockDataSize(skin->influences) : 0;
    uint32_t hasLists = 0;
    // The block starts with a 4-byte flag and a 4-byte offset to the buffer entries. Entries and
    // lists share one 8-byte form, a count followed by an offset.
    if (base != nullptr && total >= 8) {
        std::memcpy(&hasLists, base, 4);
    }
    // Asks for room up to and including entry i: buffer 2 needs 24 bytes, and its entry starts at
    // byte 16.
    const uint8_t* entries =
        hasLists != 0 ? skinResolve(base, total, base + 4, 8ull * (uint64_t(i) + 1)) : nullptr;
    if (entries == nullptr) {
        return false;
    }
    const uint8_t* entry = entries + 8ull * i;
    uint32_t listCount = 0;
    std::memcpy(&listCount, entry, 4);
    // The caller sizes the vector, one slot per joint, and surplus lists in the file are dropped.
    listCount = std::min<uint32_t>(listCount, static_cast<uint32_t>(joints.size()));
    const uint8_t* lists =
        listCount != 0 ? skinResolve(base, total, entry + 4, 8ull * listCount) : nullptr;
    for (uint32_t j = 0; j < listCount && lists != nullptr; ++j) {
        const uint8_t* list = lists + 8ull * j;
        uint32_t count = 0;
        std::memcpy(&count, list, 4);
        const uint8_t* influences =
            count != 0 ? skinResolve(base, total, list + 4, 8ull * count) : nullptr;
        // The influences are used in place, so they must be aligned. A list that fails a check
        // leaves its joint without influences, and the others are still read.
        if (influences != nullptr && reinterpret_cast<uintptr_t>(influences) % 4 == 0) {
            joints[j] = {reinterpret_cast<const SInfluence*>(influences), count};
        }
    }
    return true;
}

}  // namespace

// Skins vertex by vertex from the skin records, where skinOnProcessor goes joint by joint. The
// final position of a vertex is then known before its light vector is worked out, and each vertex
// is written whole.
void skinVerticesWithLight(const std::vector<core::matrix4>& matrices, const uint8_t* skinRecords,
                           uint32_t influences, uint32_t vertexCount, const uint8_t* positions,
                           uint32_t inStride, uint8_t* outPositions, uint32_t outStride,
                           const SSkinDirection* directions, uint32_t directionCount,
                           const SSkinLightVector& light, uint8_t* outColours,
                           uint32_t colourStride) {
    if (directions == nullptr) {
        directionCount = 0;
    }
    // At most four influences are used, but the stride follows the stored number. A record is four
    // index bytes followed by one float weight per influence: with 2 influences it takes 12 bytes,
    // with weights at 4 and 8.
    const uint32_t k = std::min<uint32_t>(influences, 4);
    const size_t recordStride = 4 + 4 * size_t(influences);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* record = skinRecords + v * recordStride;
        // The vertex's influences, up to its first zero weight.
        const float* used[4] = {};
        float weights[4] = {};
        uint32_t n = 0;
        for (uint32_t i = 0; i < k; ++i) {
            float w = 0.0f;
            std::memcpy(&w, record + 4 + 4 * i, 4);
            // Weights must be packed to the front: 0.6, 0.4, 0, 0 uses two joints, while a weight
            // placed after a zero is not seen.
            if (w == 0.0f) {
                break;
            }
            // An index without a matrix is dropped and n does not advance, so the first n slots
            // stay filled without gaps.
            if (record[i] < matrices.size()) {
                used[n] = matrices[record[i]].pointer();
                weights[n] = w;
                ++n;
            }
        }
        float p[3];
        std::memcpy(p, positions + size_t(v) * inStride, 12);
        float out[3] = {0, 0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            const float* m = used[i];
            for (int r = 0; r < 3; ++r) {
                out[r] +=
                    weights[i] * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
            }
        }
        // A vertex without a usable influence is written as the origin, so no old value is left in
        // the output.
        std::memcpy(outPositions + size_t(v) * outStride, out, 12);
        for (uint32_t d = 0; d < directionCount; ++d) {
            const SSkinDirection& direction = directions[d];
            float in[3];
            std::memcpy(in, direction.in + size_t(v) * direction.inStride, 12);
            float turned[3] = {0, 0, 0};
            for (uint32_t i = 0; i < n; ++i) {
                const float* m = used[i];
                for (int r = 0; r < 3; ++r) {
                    turned[r] += weights[i] * (m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2]);
                }
            }
            std::memcpy(direction.out + size_t(v) * direction.outStride, turned, 12);
        }
        if (outColours == nullptr) {
            continue;
        }
        // The light's direction at the vertex (where it travels), in world
        // space like the skinned position, turned back by each joint's
        // rotation into the vertex's bind space.
        core::vector3df toVertex;
        if (light.valid) {
            // In mode 1 the light's vector is itself the direction and is the same for each
            // vertex. Otherwise it is a position, and the direction runs from it to the skinned
            // vertex.
            toVertex = light.mode == 1 ? light.light
                                       : core::vector3df(out[0], out[1], out[2]) - light.light;
            // A vertex exactly at the light has no direction. The zero vector is kept instead of
            // dividing by its length.
            if (toVertex.getLengthSQ() != 0.0f) {
                toVertex.normalize();
            }
        }
        float l[3] = {0, 0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            const float* m = used[i];
            for (int r = 0; r < 3; ++r) {
                // Reads the matrix with rows and columns swapped compared with the position code.
                // For a pure rotation this transpose is the inverse, which turns the world
                // direction back to bind space.
                l[r] += weights[i] * (m[4 * r] * toVertex.x + m[4 * r + 1] * toVertex.y +
                                      m[4 * r + 2] * toVertex.z);
            }
        }
        const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // Joint directions can cancel out, and a zero or non-finite length must not be divided by.
        if (length != 0.0f && std::isfinite(length)) {
            for (float& c : l) {
                c /= length;
            }
        }
        // Packs components from -1..1 into 0..1: the direction (0, 0, -1) becomes (0.5, 0.5, 0),
        // and a zero vector becomes 0.5 in all three.
        const float colour[4] = {0.5f * l[0] + 0.5f, 0.5f * l[1] + 0.5f, 0.5f * l[2] + 0.5f, 1.0f};
        std::memcpy(outColours + size_t(v) * colourStride, colour, 16);
    }
}

// Skins one buffer into its mapped output and returns false, with nothing written, when the input
// does not suit. The mask selects the attributes to write and must contain the position.
bool skinBufferOnProcessor(const CSkinView& skinView, uint32_t i, SSkinnedBufferState& state,
                           const scene::CMeshBuffer& source,
                           const std::vector<core::matrix4>& matrices, uint32_t mask, bool discard,
                           const SSkinLightVector* light) {
    if (!skinView.isValid() || state.output == nullptr || state.output->streams == nullptr ||
        source.streams == nullptr || (mask & (1u << kSkinPositionAttribute)) == 0) {
        return false;
    }
    const video::CVertexStreams& streams = *source.streams;
    const video::CVertexStreams& outStreams = *state.output->streams;
    const uint32_t vertexCount = outStreams.getVertexCount();
    const uint8_t positionStream = streams.findStream(kSkinPositionAttribute);
    const uint8_t outPositionStream = outStreams.findStream(kSkinPositionAttribute);
    // findStream answers 255 for a missing attribute. The output may have fewer vertices than the
    // source but not more, since each output vertex reads the source vertex of the same number.
    if (positionStream == 255 || outPositionStream == 255 || vertexCount == 0 ||
        vertexCount > streams.getVertexCount()) {
        return false;
    }
    // Every output stream lies in the buffer the position stream writes.
    const video::SVertexStream& outPosition = outStreams.getStream(outPositionStream);
    video::IBuffer* target = outPosition.buffer.get();
    auto fits = [&](const video::SVertexStream& s, uint32_t bytes) {
        // A stride of 0 means tightly packed. The last vertex needs only its own bytes, not a full
        // stride: offset 12, stride 24 and 100 vertices of 12 bytes need 12 + 2376 + 12 = 2400
        // bytes.
        const uint64_t stride = s.stride != 0 ? s.stride : bytes;
        return target != nullptr && s.buffer.get() == target &&
               s.offset + stride * (vertexCount - 1) + bytes <= target->getSize();
    };
    if (!fits(outPosition, 12)) {
        return false;
    }
    // The source's values as three floats each: quantised positions and
    // integer directions decoded as the driver would draw them.
    std::vector<float> decoded[1 + kSkinDirectionAttributeCount];
    uint32_t inStride = 0;
    const uint8_t* positions =
        readVertexFloats(streams, kSkinPositionAttribute, vertexCount, decoded[0], inStride);
    if (positions == nullptr) {
        return false;
    }
    // Normals, tangents and binormals the processor writes.
    SSkinDirection directions[kSkinDirectionAttributeCount];
    uint32_t outOffsets[kSkinDirectionAttributeCount];
    uint32_t directionCount = 0;
    for (uint32_t attribute : kSkinDirectionAttributes) {
        // A direction that is not asked for, is missing on either side or does not fit is skipped,
        // and the remaining ones are still skinned.
        if ((mask & (1u << attribute)) == 0) {
            continue;
        }
        const uint8_t in = streams.findStream(attribute);
        const uint8_t outIndex = outStreams.findStream(attribute);
        if (in == 255 || outIndex == 255) {
            continue;
        }
        const video::SVertexStream& to = outStreams.getStream(outIndex);
        uint32_t fromStride = 0;
        const uint8_t* data = readVertexFloats(streams, attribute, vertexCount,
                                               decoded[1 + directionCount], fromStride);
        if (data == nullptr || !fits(to, 12)) {
            continue;
        }
        // The output pointer stays null here, because the buffer is mapped only later. Until then
        // the offset is kept separately under the same index.
        directions[directionCount] = {data, fromStride, nullptr, to.stride != 0 ? to.stride : 12u};
        outOffsets[directionCount] = to.offset;
        // Advances only for an accepted direction, so a rejected one leaves its slot in decoded
        // for the next.
        ++directionCount;
    }
    // The light vector's colours.
    const uint8_t colourIndex =
        (mask & (1u << video::EVA_COLOR0)) != 0 && light != nullptr && light->mode != 0
            ? outStreams.findStream(video::EVA_COLOR0)
            : static_cast<uint8_t>(255);
    const video::SVertexStream* colours =
        colourIndex != 255 ? &outStreams.getStream(colourIndex) : nullptr;
    // The colour is written as four floats, 16 bytes per vertex. Any other format leaves the
    // colours out, and positions and directions are still skinned.
    if (colours != nullptr &&
        (colours->type != video::EVVT_FLOAT || colours->count != 4 || !fits(*colours, 16))) {
        colours = nullptr;
    }

    // The vertices' own skin records (joint indexes and weights), from the
    // group's first vertex on.
    const SSkinData* skin = skinView.get();
    const uint32_t k = skin->influencesPerVertex;
    const uint64_t recordStride = 4 + 4ull * k;
    const uint8_t* records = nullptr;
    // With first vertex 100, 50 vertices and 4 influences, a record takes 20 bytes, so the buffer
    // must hold 3000 bytes and reading starts at byte 2000.
    if (skin->vertexBuffer != nullptr && skin->vertexBuffer->getClientData() != nullptr &&
        (uint64_t(state.firstVertex) + vertexCount) * recordStride <=
            skin->vertexBuffer->getSize()) {
        records = static_cast<const uint8_t*>(skin->vertexBuffer->getClientData()) +
                  state.firstVertex * recordStride;
    }

    // The influence lists of this buffer, each checked against its block.
    std::vector<SJointInfluences> joints(matrices.size());
    const bool lists = readInfluenceLists(skin, i, joints);
    // The light vector is worked out vertex by vertex; so is a buffer
    // without influence lists, from the skin records (what it writes into
    // is not kept from draw to draw, so it must be written whole).
    const bool byVertex = records != nullptr && (colours != nullptr || !lists);
    // Records serve when a light vector is wanted or the lists are missing, and the lists serve
    // otherwise. With neither there is nothing to skin from.
    if (!byVertex && !lists) {
        return false;
    }

    // Mapped only after the checks above, so none of their early returns can leave the buffer
    // mapped. With discard set the old contents are given up, and attributes not written here are
    // lost.
    auto* out = static_cast<uint8_t*>(target->map(video::EBMA_WRITE, 0, target->getSize(),
                                                  discard ? video::EBMF_INVALIDATE_RANGE : 0u));
    if (out == nullptr) {
        return false;
    }
    for (uint32_t d = 0; d < directionCount; ++d) {
        // The offsets gathered earlier become addresses now that the mapping is known.
        directions[d].out = out + outOffsets[d];
    }
    const uint32_t outStride = outPosition.stride != 0 ? outPosition.stride : 12u;
    if (byVertex) {
        // Passed when there are no colours to write. The light is then not read, because the
        // output colour pointer is null.
        const SSkinLightVector none;
        skinVerticesWithLight(matrices, records, k, vertexCount, positions, inStride,
                              out + outPosition.offset, outStride, directions, directionCount,
                              colours != nullptr ? *light : none,
                              colours != nullptr ? out + colours->offset : nullptr,
                              colours != nullptr && colours->stride != 0 ? colours->stride : 16u);
    } else {
        skinOnProcessor(matrices, joints, vertexCount, positions, inStride,
                        out + outPosition.offset, outStride, directions, directionCount);
        // Colours can reach this branch only when the skin records are missing or too short.
        if (colours != nullptr) {
            // No skin records to turn the light with: a neutral vector.
            const float neutral[4] = {0.5f, 0.5f, 0.5f, 1.0f};
            const uint32_t stride = colours->stride != 0 ? colours->stride : 16u;
            for (uint32_t v = 0; v < vertexCount; ++v) {
                std::memcpy(out + colours->offset + size_t(v) * stride, neutral, 16);
            }
        }
    }
    target->unmap();
    return true;
}

void CColladaSkinnedMesh::recomputeBoundingBox() {
    // The box is built from the joint matrices, so the binding must be current before it is read.
    refreshJoints();
    box_ = computeSkinBox(skin_, binding_.jointMatrices);
    // No bound joint, or no valid joint box, leaves the box empty. The source's unskinned box is
    // then used, so the mesh still has an extent.
    if (box_.isEmpty() && sourceMesh_ != nullptr) {
        box_ = sourceMesh_->getBoundingBox();
    }
    boxDirty_ = false;
    flags_ |= kBoxRecomputed;
}

// ---- CSkinnedMeshSceneNode

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(ISkinnedMesh* mesh)
    : CMeshSceneNode(mesh), skinned_(mesh) {
    batchAttributeMask_ = 0xFFFF7FFEu;
    setFlag(kPreciseBoxFlag | kAnimateMeshFlag, true);
}

CSkinnedMeshSceneNode::~CSkinnedMeshSceneNode() = default;

void CSkinnedMeshSceneNode::advanceAnimation(float timeMs) {
    CMeshSceneNode::advanceAnimation(timeMs);
}

// Returns a reference to renderMatrix_, which each call overwrites; copy it to keep a value. The
// result includes the bind shape, or leaves the node's matrix out for a world-space skin.
const core::matrix4& CSkinnedMeshSceneNode::getAbsoluteMatrix() const {
    const core::matrix4& own = CMeshSceneNode::getAbsoluteMatrix();
    renderMatrix_ = skinned_ != nullptr ? skinned_->getRenderTransform(own) : own;
    return renderMatrix_;
}

const core::aabbox3df& CSkinnedMeshSceneNode::getWorldBoundingBox() {
    // Re-read every time: the skinned box moves with the joints.
    worldBox_ = getBoundingBox();
    // An empty box is left alone, because transforming its inverted corners would turn it into a
    // real box.
    if (!worldBox_.isEmpty()) {
        const float box[6] = {worldBox_.minEdge.x, worldBox_.minEdge.y, worldBox_.minEdge.z,
                              worldBox_.maxEdge.x, worldBox_.maxEdge.y, worldBox_.maxEdge.z};
        core::aabbox3df transformed;
        // Uses this class's getAbsoluteMatrix, so the box gets the same bind shape or world-space
        // treatment as the drawn mesh.
        transformSkinBox(getAbsoluteMatrix(), box, transformed);
        worldBox_ = transformed;
    }
    return worldBox_;
}

void* CSkinnedMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CSkinnedMeshSceneNode");
    // Ids other than its own go to the base class.
    return id == own ? this : CMeshSceneNode::getObjectOfType(id);
}

// ---- for modular meshes

Ref<scene::CMeshBuffer> CColladaSkinnedMesh::getSourceBuffer(uint32_t i) const {
    return sourceMesh_ != nullptr && i < states_.size() ? sourceMesh_->getBuffer(i) : nullptr;
}

std::vector<core::matrix4> CColladaSkinnedMesh::getSkinningMatrices() {
    // Binds joints that are due first, so the result matches what the next skinning would use.
    refreshJoints();
    std::vector<core::matrix4> matrices(skin_.getJointCount());
    for (uint32_t j = 0; j < matrices.size(); ++j) {
        // The binding can hold fewer matrices than the skin has joints. A missing one is passed as
        // null, which skinningMatrix answers with a default matrix.
        const core::matrix4* joint =
            j < binding_.jointMatrices.size() ? binding_.jointMatrices[j] : nullptr;
        matrices[j] = skinningMatrix(skin_, joint, j);
    }
    return matrices;
}

// Returns one entry per joint, empty where the block has no usable list. The entries point into
// the skin's influence block, so they must not be used after this mesh has released it.
std::vector<SJointInfluences> CColladaSkinnedMesh::getInfluences(uint32_t i) const {
    std::vector<SJointInfluences> joints(skin_.getJointCount());
    readInfluenceLists(skin_.get(), i, joints);
    return joints;
}

uint8_t CColladaSkinnedMesh::getJointOffset(uint32_t i) const {
    return i < states_.size() ? states_[i].jointOffset : 0;
}

void CColladaSkinnedMesh::setJointOffset(uint32_t i, uint8_t offset) {
    if (i < states_.size()) {
        states_[i].jointOffset = offset;
    }
}

uint8_t CColladaSkinnedMesh::getInfluenceOverride(uint32_t i) const {
    // An index out of range answers 255, unlike the joint offset above, which answers 0.
    return i < states_.size() ? states_[i].influenceOverride : 255;
}

void CColladaSkinnedMesh::setInfluenceOverride(uint32_t i, uint8_t count) {
    if (i < states_.size()) {
        states_[i].influenceOverride = count;
    }
}

// Runs one buffer's technique with a material given by the caller. The buffer's own material and
// the written masks that skinNow shifts are not touched here.
void CColladaSkinnedMesh::runTechniquePass(uint32_t i, video::CMaterial* material) {
    Ref<scene::CMeshBuffer> source = getSourceBuffer(i);
    // getSourceBuffer returns null for an index out of range, so this test must come before
    // states_ is indexed.
    if (source == nullptr || source->streams == nullptr || states_[i].technique == nullptr) {
        return;
    }
    states_[i].technique->skinBufferWithMaterial(i, states_[i], *source, material);
}

}  // namespace vertix::collada
