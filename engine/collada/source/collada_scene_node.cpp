/*
 * Builds a scene node from a raw node record in a collada database: the constructor copies name,
 * transform and visibility out of the record, while the UID, scope ID and extra data are looked up
 * through it on each call. The node keeps only a pointer to the record and a database handle, so
 * the record must stay readable as long as the node uses it. Resetting goes back to the record's
 * transform, and bounding boxes are gathered from the children upwards.
 */
#include "vertix/collada/collada_scene_node.h"

#include <cstring>

#include "vertix/scene/mesh.h"

namespace vertix::collada {

namespace {

// Records need not be aligned for floats: read them byte-wise.
core::vector3df sceneNodeReadVector(const uint8_t* field) {
    float v[3];
    std::memcpy(v, field, sizeof v);
    return core::vector3df(v[0], v[1], v[2]);
}

core::quaternion sceneNodeReadRotation(const uint8_t* field) {
    float q[4];
    std::memcpy(q, field, sizeof q);
    return core::quaternion(q[0], q[1], q[2], q[3]);
}

const char* sceneNodeText(const char* text) {
    return text != nullptr ? text : "";
}

// Level-of-detail meshes count as meshes: a node whose only mesh is one would
// otherwise keep no box, and the culler drops it as too small to see.
bool sceneNodeIsMeshLike(uint32_t type) {
    return type == kTypeColladaMesh || type == kTypeColladaSkinnedMesh ||
           type == kTypeColladaModularSkinnedMesh || type == kTypeColladaLevelOfDetail;
}

}  // namespace

CSceneNode::CSceneNode(const CColladaDatabase& database, const uint8_t* nodeRecord)
    : scene::ISceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                        core::vector3df(1.0f, 1.0f, 1.0f)),
      database_(database),
      record_(nodeRecord) {
    // Without a record the node keeps the identity transform given to the base class; clone()
    // relies on this path.
    if (record_ == nullptr) {
        return;
    }
    setName(sceneNodeText(database_.getText(record_ + kNodeRecordName)));
    applyRecordTransform();
    int32_t visible = 0;
    std::memcpy(&visible, record_ + kNodeVisible, sizeof visible);
    setVisible(visible != 0);
}

CSceneNode::~CSceneNode() = default;

void CSceneNode::applyRecordTransform() {
    setPosition(sceneNodeReadVector(record_ + kNodePosition));
    setRotation(sceneNodeReadRotation(record_ + kNodeRotation));
    setScale(sceneNodeReadVector(record_ + kNodeScale));
}

const char* CSceneNode::getUID() const {
    return record_ != nullptr ? sceneNodeText(database_.getText(record_ + kNodeRecordId)) : "";
}

const char* CSceneNode::getScopeID() const {
    return record_ != nullptr ? sceneNodeText(database_.getText(record_ + kNodeRecordScopeId)) : "";
}

const uint8_t* CSceneNode::getExtraData() const {
    if (record_ == nullptr) {
        return nullptr;
    }
    // Asks for eight bytes because getExtraValue() copies that many from the result.
    return database_.resolve(record_ + kNodeRecordExtra, sizeof(uint64_t));
}

uint64_t CSceneNode::getExtraValue() const {
    const uint8_t* extra = getExtraData();
    if (extra == nullptr) {
        // A zero result is ambiguous: no extra data, or a stored value of zero.
        return 0;
    }
    uint64_t value = 0;
    std::memcpy(&value, extra, sizeof value);
    return value;
}

Ref<scene::ISceneNode> CSceneNode::clone() {
    Ref<CSceneNode> copy(new CSceneNode(database_, nullptr));
    // Set after construction, so the record's transform is not applied to the copy, yet a later
    // reset can still return to it.
    copy->record_ = record_;
    copy->copyMembersFrom(this);
    copy->box_ = box_;
    return copy;
}

void* CSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CSceneNode");
    // The pointer travels as void*, so callers must cast it back to exactly CSceneNode*.
    return id == own ? static_cast<void*>(this) : scene::ISceneNode::getObjectOfType(id);
}

void CSceneNode::resetTransformation(bool recursive) {
    if (record_ != nullptr) {
        applyRecordTransform();
    }
    // A node without a record keeps its transform but still passes the reset on.
    if (!recursive) {
        return;
    }
    for (scene::ISceneNode* child : getChildren()) {
        // Only collada nodes know a record to go back to.
        static const core::STypeId colladaNode = core::registerTypeName("collada::CSceneNode");
        if (auto* node = static_cast<CSceneNode*>(child->getObjectOfType(colladaNode))) {
            node->resetTransformation(true);
        }
    }
}

void CSceneNode::recalculateBoundingBox() {
    static const core::STypeId colladaNode = core::registerTypeName("collada::CSceneNode");
    // The first box replaces the old one, so the result can shrink; with no contributing child,
    // box_ stays unchanged.
    bool first = true;
    for (scene::ISceneNode* child : getChildren()) {
        const uint32_t type = child->getType();
        if (type == kTypeColladaNode || type == kTypeColladaBillboard) {
            if (auto* node = static_cast<CSceneNode*>(child->getObjectOfType(colladaNode))) {
                // The child's box must be current before it is merged below.
                node->recalculateBoundingBox();
            }
        } else if (!sceneNodeIsMeshLike(type)) {
            continue;
        }
        // Brings the child's box into this node's space: x 0..1 under a translation of 5 becomes
        // 5..6, and merging -1..1 then gives -1..6.
        const core::aabbox3df box =
            scene::transformBoxByMatrix(child->getBoundingBox(), child->getRelativeMatrix());
        if (first) {
            box_ = box;
            first = false;
        } else {
            box_.addInternalBox(box);
        }
    }
}

}  // namespace vertix::collada
