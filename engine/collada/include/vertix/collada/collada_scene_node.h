// The node built for a node record of a binary scene file: an engine scene
// node that carries the record's name, transform and visibility and answers
// the record's id, scope id and extra data. It holds its database, so the
// scene file stays loaded as long as any of its nodes lives.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/scene/scene_node.h"

namespace vertix::collada {

// Type codes of the collada nodes ("dae" and one letter).
inline constexpr uint32_t kTypeColladaNode = scene::makeTypeCode('d', 'a', 'e', 'n');
inline constexpr uint32_t kTypeColladaBillboard = scene::makeTypeCode('d', 'a', 'e', 'b');
inline constexpr uint32_t kTypeColladaRoot = scene::makeTypeCode('d', 'a', 'e', 'r');
inline constexpr uint32_t kTypeColladaMesh = scene::makeTypeCode('d', 'a', 'e', 'm');
inline constexpr uint32_t kTypeColladaSkinnedMesh = scene::makeTypeCode('d', 'a', 'e', 's');
inline constexpr uint32_t kTypeColladaModularSkinnedMesh = scene::makeTypeCode('d', 'a', 'e', 'M');
inline constexpr uint32_t kTypeColladaLevelOfDetail = scene::makeTypeCode('d', 'a', 'e', 'l');
inline constexpr uint32_t kTypeColladaCamera = scene::makeTypeCode('d', 'a', 'e', 'c');
inline constexpr uint32_t kTypeColladaFreeCamera = scene::makeTypeCode('d', 'a', 'e', 'C');

// Fields of the 96-byte node record this node reads (pointer fields are
// 8 bytes, "rel" a self-relative s32).
inline constexpr uint32_t kNodeRecordId = 0;        // pointer: id text (the UID)
inline constexpr uint32_t kNodeRecordName = 8;      // pointer: name text
inline constexpr uint32_t kNodeRecordScopeId = 16;  // pointer: scope id text
inline constexpr uint32_t kNodeRecordExtra = 84;    // rel: extra block (8-byte value first)

class CSceneNode : public scene::ISceneNode {
public:
    // With a record: name, position, rotation, scale and visibility from it.
    CSceneNode(const CColladaDatabase& database, const uint8_t* nodeRecord);

    const CColladaDatabase& getDatabase() const { return database_; }
    const uint8_t* getNodeRecord() const { return record_; }

    // The record's id text, or "" without a record.
    const char* getUID() const override;
    // The record's scope id text, or "".
    const char* getScopeID() const override;
    // The record's extra block, or null.
    virtual const uint8_t* getExtraData() const;
    // The first 8 bytes of the extra block, or 0.
    virtual uint64_t getExtraValue() const;

    uint32_t getType() const override { return kTypeColladaNode; }
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    Ref<scene::ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

    // Re-applies the record's position, rotation and scale; `recursive` does
    // the same for every child.
    virtual void resetTransformation(bool recursive);
    // This node's box from its children: mesh-like children as they are,
    // collada nodes and billboards after computing their own; unchanged when
    // no child counts.
    virtual void recalculateBoundingBox();

protected:
    ~CSceneNode() override;
    void applyRecordTransform();

    CColladaDatabase database_;
    const uint8_t* record_;
    core::aabbox3df box_{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace vertix::collada
