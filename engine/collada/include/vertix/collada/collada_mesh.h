// Meshes built from a scene file. IColladaMesh is the base every such mesh
// derives from: on top of the engine mesh it lets the scene nodes drive a mesh
// per buffer (work before and after a buffer is registered or drawn, buffer
// preparation, the world transform to draw with) and keeps the mesh's name
// and the scene file it came from. CColladaMesh is the static mesh of one
// geometry record: one mesh buffer per primitive group, over graphics buffers
// shared by every mesh of that geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/collada/collada_geometry.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/mesh.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::collada {

// What beginBuffer answers.
enum E_BUFFER_BEGIN : uint32_t {
    // Queue the buffer; endBuffer must follow its draw.
    EBB_DRAW_AND_END = 4,
    // Not queued this frame, but the mesh box is refreshed.
    EBB_REFRESH_BOX_ONLY = 5,
    // Queue and draw normally.
    EBB_DRAW = 16,
};

// Phases of beginBuffer.
enum E_BUFFER_PHASE : uint32_t {
    EBP_REGISTER = 0,
    EBP_DRAW = 1,
};

class IColladaMesh : public scene::IMesh {
public:
    const char* getName() const { return name_ != nullptr ? name_ : ""; }
    const SGeometrySource& getSource() const { return source_; }
    // Bit i set: buffer i needs no per-buffer begin and end at draw time.
    uint64_t getBufferBits() const { return bufferBits_; }

    // Called once per frame before the buffers are registered.
    virtual void update() {}
    // 0 static, 2 skinned.
    virtual uint32_t getMeshKind() const = 0;
    virtual void onAnimate(float timeMs) { (void)timeMs; }
    // See E_BUFFER_BEGIN; a static mesh always draws normally.
    virtual uint32_t beginBuffer(uint32_t phase, video::IVideoDriver* driver, uint32_t buffer);
    virtual void endBuffer(video::IVideoDriver* driver, uint32_t buffer);
    virtual void prepareBuffers(video::IVideoDriver* driver, bool sharesProcessBuffer,
                                const SBufferCreationParams& vertexParams,
                                const SBufferCreationParams& indexParams);
    // Sets the driver's world transform for the next draws.
    virtual void setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                                   const core::aabbox3df& box);
    // The loaded mesh-data block, or null.
    virtual const SMeshData* getMeshData() const = 0;
    // Gives buffer i a mesh buffer of this mesh's own (meshes of one geometry
    // share theirs); false when i is out of range or the mesh keeps its
    // buffers.
    virtual bool replaceBuffer(uint32_t i, const Ref<scene::CMeshBuffer>& buffer) {
        (void)i;
        (void)buffer;
        return false;
    }

    // The mesh as an IColladaMesh* for the id of "collada::IColladaMesh".
    void* cast(core::STypeId id) override;

    // The state word (mesh_state_word.h: bits 0-5 and 8; the other bits are
    // the mesh class's own).
    uint32_t getStateWord() const { return stateWord_; }
    // The requested state (0 or 1); the effective state follows it at the
    // mesh's next update.
    void setRequestedState(uint32_t value);
    // A parent mesh's effective state, in force for this mesh's next update.
    void imposeEffectiveState(uint32_t value);

protected:
    explicit IColladaMesh(const SGeometrySource& source) : source_(source) {}
    ~IColladaMesh() override = default;

    const char* name_ = nullptr;
    SGeometrySource source_;
    uint64_t bufferBits_ = 0;
    uint32_t stateWord_ = 0;
};

// The collada mesh behind an engine mesh, or null when it is none.
IColladaMesh* asColladaMesh(scene::IMesh* mesh);

class CColladaMesh : public IColladaMesh {
public:
    // Prepares the geometry (see prepareGeometry) and takes one mesh buffer
    // per primitive group. A geometry that cannot be prepared leaves a mesh
    // without buffers (isValid() false).
    CColladaMesh(const SGeometrySource& source, video::IVideoDriver* driver,
                 const SGeometryRecord* record, const SBufferCreationParams& vertexParams,
                 const SBufferCreationParams& indexParams, bool sharesProcessBuffer,
                 uint32_t meshBufferFlag);

    bool isValid() const { return hold_ != nullptr; }
    const SGeometryRecord* getRecord() const { return record_; }

    Ref<scene::IMesh> clone() const override;
    uint32_t getBufferCount() const override { return static_cast<uint32_t>(entries_.size()); }
    Ref<scene::CMeshBuffer> getBuffer(uint32_t i) const override;
    Ref<video::CMaterial> getMaterial(uint32_t i) const override;
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t i) const override;
    void setMaterial(uint32_t i, const Ref<video::CMaterial>& material,
                     const Ref<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    void setBoundingBox(const core::aabbox3df& box) override { box_ = box; }
    uint32_t getMeshKind() const override { return 0; }
    const SMeshData* getMeshData() const override;
    bool replaceBuffer(uint32_t i, const Ref<scene::CMeshBuffer>& buffer) override {
        if (i >= entries_.size() || buffer == nullptr) {
            return false;
        }
        entries_[i].buffer = buffer;
        return true;
    }

    // State-word bit of the plain mesh: a request that went off keeps the
    // mesh effective for one more update.
    static constexpr uint32_t kStateLingers = 1u << 11;
    void setStateLingers(bool on) {
        stateWord_ = on ? stateWord_ | kStateLingers : stateWord_ & ~kStateLingers;
    }
    // Refreshes the state word.
    void update() override;

protected:
    // Gives back the use of the mesh-data block under the geometry lock.
    ~CColladaMesh() override;

private:
    struct SEntry {
        Ref<scene::CMeshBuffer> buffer;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialVertexAttributeMap> attributeMap;
    };
    // A clone: shares the entries, holds no use of the block.
    explicit CColladaMesh(const CColladaMesh& other);

    std::vector<SEntry> entries_;
    SOnDemandBlock* hold_ = nullptr;
    const SGeometryRecord* record_ = nullptr;
    core::aabbox3df box_;
};

// What the default factory's createMesh calls: a static mesh of `record`;
// null when the record is not a mesh or cannot be prepared.
Ref<IColladaMesh> createColladaMesh(const SGeometrySource& source, video::IVideoDriver* driver,
                                    const SGeometryRecord* record,
                                    const SBufferCreationParams& vertexParams,
                                    const SBufferCreationParams& indexParams,
                                    bool sharesProcessBuffer, uint32_t meshBufferFlag);

// The same for a database (getGeometrySource).
Ref<IColladaMesh> createColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                    const SGeometryRecord* record,
                                    const SBufferCreationParams& vertexParams,
                                    const SBufferCreationParams& indexParams,
                                    bool sharesProcessBuffer, uint32_t meshBufferFlag);

}  // namespace vertix::collada
