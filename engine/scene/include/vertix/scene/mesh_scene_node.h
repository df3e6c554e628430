// Nodes that draw meshes. IMeshSceneNode makes a node one item for the scene
// culler and lets it take part in the render-target passes;
// IRegistrableMeshSceneNode keeps a node that holds driver-dependent
// resources registered as a driver listener with the scene manager it belongs
// to. CMeshSceneNode shows a mesh at the node's place: one render item per
// mesh buffer, drawn with the buffer's material, optionally instanced.
#pragma once

#include <cstdint>

#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {

class IMeshSceneNode : public ISceneNode {
public:
    // One item for the culler.
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    // Flag 0x4000: the items are registered for the render-target passes too.
    void setRendersIntoTargetPasses(bool value) override;
    bool getRendersIntoTargetPasses() const override;
    void* getObjectOfType(core::STypeId id) override;

protected:
    IMeshSceneNode(int32_t id, const core::vector3df& position, const core::quaternion& rotation,
                   const core::vector3df& scale)
        : ISceneNode(id, position, rotation, scale) {}
};

class IRegistrableMeshSceneNode : public IMeshSceneNode, public IVideoDriverListener {
public:
    // Moves the driver-listener registration to the node's new manager.
    void onSceneManagerChanged(CSceneManager* manager) override;
    void* getObjectOfType(core::STypeId id) override;

    // For the game's registrable nodes; the engine never calls these two.
    virtual void onReserved73() = 0;
    virtual Ref<IRefCounted> getReserved74() = 0;
    // Called by CSceneManager::setVideoDriver on every registered listener.
    void onVideoDriverChanged() override = 0;

    CSceneManager* getRegisteredManager() const { return registeredManager_; }

protected:
    IRegistrableMeshSceneNode(int32_t id, const core::vector3df& position,
                              const core::quaternion& rotation, const core::vector3df& scale)
        : IMeshSceneNode(id, position, rotation, scale) {}
    // Leaves the listener list of the manager it is registered with.
    ~IRegistrableMeshSceneNode() override;

private:
    CSceneManager* registeredManager_ = nullptr;
};

inline constexpr uint32_t kTypeMesh = makeTypeCode('m', 'e', 's', 'h');

class CMeshSceneNode : public IMeshSceneNode {
public:
    // Takes a reference to the mesh (which may be null).
    CMeshSceneNode(IMesh* mesh, int32_t id, const core::vector3df& position,
                   const core::quaternion& rotation = core::quaternion(),
                   const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));

    // Data i + 1 draws mesh buffer i.
    void render(uint64_t data) override;
    // One solid-or-transparent item per mesh buffer (and one render-target
    // item each with flag 0x4000). Always true.
    bool registerItem(uint32_t item) override;
    // The mesh's box in local space; the empty box without a mesh.
    const core::aabbox3df& getBoundingBox() const override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override;
    // The culling mode lives in its own field; the item is ignored.
    void setAutomaticCulling(uint32_t item, uint32_t mode) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    uint32_t getType() const override { return kTypeMesh; }
    // A node over a clone of the mesh (shared buffers and materials), with
    // culling mode 2 and no instancing whatever this node has.
    Ref<ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

    virtual void setMesh(IMesh* mesh);
    virtual IMesh* getMesh() const { return mesh_.get(); }

    // 0 draws normally; otherwise each buffer is drawn instanced that many
    // times (nothing where the driver cannot draw instanced).
    void setInstanceCount(uint32_t count) { instanceCount_ = count; }
    uint32_t getInstanceCount() const { return instanceCount_; }

protected:
    ~CMeshSceneNode() override = default;

private:
    Ref<IMesh> mesh_;
    uint32_t automaticCulling_ = 0;
    uint32_t instanceCount_ = 0;
};

}  // namespace vertix::scene
