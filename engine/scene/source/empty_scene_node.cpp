#include "vertix/scene/empty_scene_node.h"

namespace vertix::scene {

CEmptySceneNode::CEmptySceneNode(int32_t id)
    : ISceneNode(id, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                 core::vector3df(1.0f, 1.0f, 1.0f)) {}

CEmptySceneNode::CEmptySceneNode(int32_t id, const core::vector3df& position,
                                 const core::quaternion& rotation, const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale) {}

Ref<ISceneNode> CEmptySceneNode::clone() {
    Ref<CEmptySceneNode> copy(new CEmptySceneNode(getID()));
    copy->copyMembersFrom(this);
    copy->box_ = box_;
    return copy;
}

void* CEmptySceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CEmptySceneNode");
    return id == own ? static_cast<void*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
