// A mesh node that shows one of several levels of detail, each a list of
// meshes. A level-of-detail selector picks the level once per frame from the
// camera and the node's world box; the node registers, draws and bounds the
// meshes of that level only. Each registered buffer carries a key: the level
// in bits 24-31, the mesh's place in the level in bits 16-23 and the buffer
// index plus one in bits 0-15.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/scene/lod_selector.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::collada {

class CRootSceneNode;

// The draw key of buffer `buffer` of mesh `mesh` of level `level`.
constexpr uint32_t makeLODDrawKey(uint32_t level, uint32_t mesh, uint32_t buffer) {
    return (level & 0xFFu) << 24 | (mesh & 0xFFu) << 16 | ((buffer + 1) & 0xFFFFu);
}

// Fields of the level-of-detail mesh instance data: +0 the controller's URL,
// then the sub-instance entries (kind, rel to the instance data).
inline constexpr uint32_t kLODMeshController = 0;
inline constexpr uint32_t kLODMeshEntryCount = 8;
inline constexpr uint32_t kLODMeshEntries = 12;
inline constexpr uint32_t kLODMeshInstanceSize = 16;

class CLODMeshSceneNode : public CMeshSceneNode {
public:
    // `nodeRecord` (may be null) lies in `database`'s image and gives the
    // node's UID (the node keeps the database, and so its file, loaded); the
    // level count is the selector's and stays fixed.
    CLODMeshSceneNode(Ref<scene::ILODSelector> selector, const CColladaDatabase* database,
                      const uint8_t* nodeRecord, int32_t id = 0,
                      const core::vector3df& position = core::vector3df(0.0f, 0.0f, 0.0f),
                      const core::quaternion& rotation = core::quaternion(),
                      const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));

    // Appends a mesh to a level; false for a level beyond the count or a
    // level already holding 256 meshes (keys address no more).
    bool addMesh(uint32_t level, IColladaMesh* mesh);
    uint32_t getLevelCount() const { return static_cast<uint32_t>(levels_.size()); }
    const std::vector<Ref<IColladaMesh>>& getLevel(uint32_t level) const;
    uint32_t getCurrentLevel() const { return currentLevel_; }
    scene::ILODSelector* getSelector() const { return selector_.get(); }

    // Selects the level once per engine frame, then animates the level's
    // meshes, each in turn.
    void advanceAnimation(float timeMs) override;
    // Chooses the level now (selection step of advanceAnimation).
    void selectLevel();
    void render(uint64_t data) override;
    bool registerItem(uint32_t item) override;
    // Registers the buffers of every level (as registerItem does for one).
    void registerEveryLevel();
    uint32_t getVertexCount(uint32_t key);
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getWorldBoundingBox() override;
    const char* getUID() const override;
    uint32_t getType() const override { return kTypeColladaLevelOfDetail; }
    // A node with the same selector, record and placement; no levels.
    Ref<scene::ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CLODMeshSceneNode() override;

private:
    // The keyed mesh made the cursor; false when the key names none.
    bool useKeyedMesh(uint32_t key);
    void registerLevel(uint32_t level, bool askMeshes);

    Ref<scene::ILODSelector> selector_;
    CColladaDatabase database_;
    const uint8_t* record_;
    uint32_t currentLevel_ = 0;
    uint32_t frameStamp_ = 0xFFFFFFFFu;
    mutable bool levelChanged_ = false;
    mutable core::aabbox3df localBox_;
    core::aabbox3df lodWorldBox_;
    std::vector<std::vector<Ref<IColladaMesh>>> levels_;
};

// The node of a level-of-detail mesh instance (kind 14) of a node record:
// one level per sub-instance the factory's mask keeps, renumbered from 0.
// Null without the controller or its selector.
Ref<scene::ISceneNode> constructLODMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* instance, const uint8_t* nodeRecord,
                                        CRootSceneNode* root);

// The selector for `mask` (bit n = level n) and `flag` under the id of a
// level-of-detail controller: the full one registered in `root`, or a
// reduced copy made once per (id, mask, flag) and shared through the root.
// Null when no selector is registered under the id.
Ref<scene::ILODSelector> getLevelSelector(uint32_t mask, bool flag, const char* id,
                                          CRootSceneNode* root);

}  // namespace vertix::collada
