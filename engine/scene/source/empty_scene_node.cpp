/*
 * Gives a scene node that carries a box on top of its base class and takes part in casting by type
 * id. The id comes from a shared registry under one fixed name, and a cast that does not match it
 * falls through to the base class.
 */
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
    // The base members come over in one call, so box_ has to be assigned by itself or the clone
    // would keep its default.
    copy->copyMembersFrom(this);
    copy->box_ = box_;
    return copy;
}

core::STypeId CEmptySceneNode::getTypeId(core::CTypeRegistry* registry, const char* instanceName,
                                         bool create) {
    return registry->getTypeId("CEmptySceneNode", instanceName, create);
}

core::STypeId CEmptySceneNode::registerTypeId(core::CTypeRegistry* registry,
                                              const char* instanceName) {
    return registry->getTypeId("CEmptySceneNode", instanceName, true);
}

void* CEmptySceneNode::getObjectOfType(core::STypeId id) {
    // Culling tasks cast on worker threads; the static's guard makes the
    // first registration happen once.
    static const core::STypeId own = getTypeId(core::CTypeRegistry::getInstance(), "", true);
    return id == own ? static_cast<void*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
