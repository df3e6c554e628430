// The scene node that shows one mesh of a scene file: it registers every
// drawable buffer of its mesh for the passes it belongs to, draws a
// registered buffer on the main thread (a draw asked elsewhere travels there
// as a task and the caller waits), forwards animation time to the mesh and
// answers box, material and name queries from the mesh.
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"

namespace vertix::collada {

class CMeshSceneNode : public scene::IMeshSceneNode {
public:
    // Node flag bit: the transformed box is computed from the vertices.
    static constexpr uint32_t kPreciseBoxFlag = 0x800;
    // Node flag bit: animation time is passed on to the mesh.
    static constexpr uint32_t kAnimateMeshFlag = 0x1000;

    // Takes a reference to the mesh (may be null). `nameHolder`, when given,
    // is the node's UID and must outlive the node (it lies in a loaded image).
    CMeshSceneNode(IColladaMesh* mesh, const char* nameHolder = nullptr, int32_t id = 0,
                   const core::vector3df& position = core::vector3df(0.0f, 0.0f, 0.0f),
                   const core::quaternion& rotation = core::quaternion(),
                   const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));

    // Item n draws buffer n - 1.
    void render(uint64_t data) override;
    // Queues each drawable buffer (pass 3, and pass 8 with flag 0x4000).
    // Always true.
    bool registerItem(uint32_t item) override;
    void advanceAnimation(float timeMs) override;
    // Vertex count of buffer item - 1; 0 when there is none.
    uint32_t getVertexCount(uint32_t item) const;
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getWorldBoundingBox() override;
    const char* getUID() const override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override;
    void setAutomaticCulling(uint32_t item, uint32_t mode) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    uint32_t getType() const override { return kTypeColladaMesh; }
    // A mesh node is not cloned: null.
    Ref<scene::ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

    CMeshSceneNode* getMeshSceneNode() { return this; }
    Ref<IColladaMesh> getMesh() const { return mesh_; }

    // 0 draws normally; otherwise each buffer is drawn instanced that many
    // times (nothing where the driver cannot).
    void setInstanceCount(uint32_t count) { instanceCount_ = count; }
    uint32_t getInstanceCount() const { return instanceCount_; }
    uint32_t getBatchAttributeMask() const { return batchAttributeMask_; }

    // Draws a mesh buffer with the current material.
    static void drawMeshBuffer(video::IVideoDriver* driver, scene::CMeshBuffer& buffer);

protected:
    ~CMeshSceneNode() override;

    // Step 6 of a draw: material, then the buffer; main thread only.
    void drawBuffer(video::IVideoDriver* driver, uint32_t buffer);
    // Makes `mesh` the node's mesh: nodes that show several meshes point
    // the mesh node's code at each in turn.
    void setMeshCursor(IColladaMesh* mesh) { mesh_ = mesh; }

    uint32_t batchAttributeMask_ = 0xFFFFFFFFu;

private:
    const char* nameHolder_ = nullptr;
    Ref<IColladaMesh> mesh_;
    uint32_t instanceCount_ = 0;
    mutable std::unique_ptr<char[]> composedName_;
    int32_t cullingMode_ = 0;
    core::aabbox3df worldBox_;
};

}  // namespace vertix::collada
