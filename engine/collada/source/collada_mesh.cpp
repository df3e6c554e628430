/*
 * Builds meshes from collada geometry records and keeps their buffers, materials and state word
 * ready for drawing. The factory screens the record, the constructor has prepareGeometry produce
 * the buffers, and the destructor gives the geometry back through hold_. Materials arrive later
 * through setMaterial and share the buffers' indices. The base class supplies neutral hooks around
 * drawing, and its type id lets asColladaMesh recover the interface from a general mesh.
 */
#include "vertix/collada/collada_mesh.h"

#include <limits>
#include <mutex>

#include "vertix/collada/mesh_state_word.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

// ---- IColladaMesh

uint32_t IColladaMesh::beginBuffer(uint32_t phase, video::IVideoDriver* driver, uint32_t buffer) {
    (void)phase;
    (void)driver;
    (void)buffer;
    // A mesh that does not override this lets its buffers be queued and drawn with no preparation.
    return EBB_DRAW;
}

void IColladaMesh::endBuffer(video::IVideoDriver* driver, uint32_t buffer) {
    (void)driver;
    (void)buffer;
}

void IColladaMesh::prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                                  const SBufferCreationParams& vertexParams,
                                  const SBufferCreationParams& indexParams) {
    (void)driver;
    (void)sharesProcessBuffer;
    (void)vertexParams;
    (void)indexParams;
}

void IColladaMesh::setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                                     const core::aabbox3df& box) {
    if (driver != nullptr) {
        driver->setTransform(video::ETS_WORLD, matrix, box, 0);
    }
}

void* IColladaMesh::cast(core::STypeId id) {
    // The name must match the one in asColladaMesh letter for letter, because the two ids are
    // compared for equality. Being static, it is registered on the first call and reused
    // afterwards.
    static const core::STypeId own = core::registerTypeName("collada::IColladaMesh");
    return id == own ? static_cast<IColladaMesh*>(this) : scene::IMesh::cast(id);
}

void IColladaMesh::setRequestedState(uint32_t value) {
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    collada::setRequestedState(stateWord_, value);
}

void IColladaMesh::imposeEffectiveState(uint32_t value) {
    collada::imposeEffectiveState(stateWord_, value);
}

IColladaMesh* asColladaMesh(scene::IMesh* mesh) {
    static const core::STypeId own = core::registerTypeName("collada::IColladaMesh");
    // cast() returns an IColladaMesh address as void*, so casting back to exactly that type is
    // valid. A null mesh or one of another type gives null.
    return mesh != nullptr ? static_cast<IColladaMesh*>(mesh->cast(own)) : nullptr;
}

// ---- CColladaMesh

namespace {

// The box starts inside out, so the first point merged in replaces both edges: for x = 3, min(big,
// 3) and max(-big, 3) both give 3. Starting from zeros would wrongly keep the origin inside the
// box.
core::aabbox3df emptyMeshBox() {
    core::aabbox3df box;
    const float big = std::numeric_limits<float>::max();
    box.minEdge = core::vector3df(big, big, big);
    box.maxEdge = core::vector3df(-big, -big, -big);
    return box;
}

}  // namespace

// Early returns leave a mesh with no entries and the inside-out box, since a constructor has no
// result to report. The factory therefore asks isValid() afterwards. The record is kept by
// pointer, not copied.
CColladaMesh::CColladaMesh(const SGeometrySource& source, video::IVideoDriver* driver,
                           const SGeometryRecord* record, const SBufferCreationParams& vertexParams,
                           const SBufferCreationParams& indexParams, bool sharesProcessBuffer,
                           uint32_t meshBufferFlag)
    : IColladaMesh(source), record_(record), box_(emptyMeshBox()) {
    (void)meshBufferFlag;
    if (record == nullptr) {
        return;
    }
    name_ = record->getName();
    SPreparedGeometry prepared;
    if (!prepareGeometry(source, driver, *record, vertexParams, indexParams, sharesProcessBuffer,
                         prepared)) {
        return;
    }
    hold_ = prepared.meshData;
    entries_.reserve(prepared.buffers.size());
    for (Ref<scene::CMeshBuffer>& buffer : prepared.buffers) {
        // Buffers are moved out of the prepared result; material and attribute map stay null until
        // setMaterial fills them.
        entries_.push_back({std::move(buffer), nullptr, nullptr});
    }
    box_ = prepared.box;
    setEffectiveAndPending(stateWord_, 0);
}

// The copy shares buffers, materials and maps with the original through their references. hold_ is
// deliberately not carried over: with it, both destructors would release the same geometry.
CColladaMesh::CColladaMesh(const CColladaMesh& other)
    : IColladaMesh(other.source_),
      entries_(other.entries_),
      record_(other.record_),
      box_(other.box_) {
    name_ = other.name_;
    bufferBits_ = other.bufferBits_;
    stateWord_ = other.stateWord_;
}

void CColladaMesh::update() {
    // A plain mesh has no sub-meshes to impose its effective state on.
    refreshState(stateWord_, (stateWord_ & kStateLingers) != 0 ? 1u : 0u);
}

CColladaMesh::~CColladaMesh() {
    if (hold_ != nullptr) {
        releaseGeometry(*hold_);
    }
}

Ref<scene::IMesh> CColladaMesh::clone() const {
    return Ref<scene::IMesh>(new CColladaMesh(*this));
}

// An index past the end gives null instead of failing, and callers such as CMeshSceneNode::render
// rely on that to skip a buffer.
Ref<scene::CMeshBuffer> CColladaMesh::getBuffer(uint32_t i) const {
    return i < entries_.size() ? entries_[i].buffer : nullptr;
}

Ref<video::CMaterial> CColladaMesh::getMaterial(uint32_t i) const {
    return i < entries_.size() ? entries_[i].material : nullptr;
}

Ref<video::CMaterialVertexAttributeMap> CColladaMesh::getVertexAttributeMap(uint32_t i) const {
    return i < entries_.size() ? entries_[i].attributeMap : nullptr;
}

void CColladaMesh::setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                               const Ref<video::CMaterialVertexAttributeMap>& attributeMap) {
    // An index without a buffer is ignored, so setting materials never adds entries.
    if (i < entries_.size()) {
        entries_[i].material = material;
        entries_[i].attributeMap = attributeMap;
    }
}

const SMeshData* CColladaMesh::getMeshData() const {
    if (hold_ == nullptr) {
        return nullptr;
    }
    // The acquire load pairs with a release store of the same field, so a reader that sees the new
    // address also sees the data written before it.
    return reinterpret_cast<const SMeshData*>(__atomic_load_n(&hold_->data, __ATOMIC_ACQUIRE));
}

Ref<IColladaMesh> createColladaMesh(const SGeometrySource& source, video::IVideoDriver* driver,
                                    const SGeometryRecord* record,
                                    const SBufferCreationParams& vertexParams,
                                    const SBufferCreationParams& indexParams,
                                    bool sharesProcessBuffer, uint32_t meshBufferFlag) {
    // A table that puts a record off its alignment is damaged.
    if (record == nullptr || reinterpret_cast<uintptr_t>(record) % alignof(SGeometryRecord) != 0 ||
        record->kind != 0) {
        // Null is tested first and alignment second, so kind is read only through a usable
        // pointer. With an alignment of 8, for instance, address 0x1004 leaves a remainder of 4
        // and is refused.
        return nullptr;
    }
    Ref<CColladaMesh> mesh(new CColladaMesh(source, driver, record, vertexParams, indexParams,
                                            sharesProcessBuffer, meshBufferFlag));
    if (!mesh->isValid()) {
        // Returning here drops the only reference, so the rejected mesh is destroyed and callers
        // see null rather than a half-built object.
        return nullptr;
    }
    return mesh;
}

Ref<IColladaMesh> createColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                    const SGeometryRecord* record,
                                    const SBufferCreationParams& vertexParams,
                                    const SBufferCreationParams& indexParams,
                                    bool sharesProcessBuffer, uint32_t meshBufferFlag) {
    return createColladaMesh(getGeometrySource(database), driver, record, vertexParams, indexParams,
                             sharesProcessBuffer, meshBufferFlag);
}

}  // namespace vertix::collada
