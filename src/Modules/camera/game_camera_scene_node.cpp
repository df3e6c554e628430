/*
 * Makes the cameras of a scene file come out as the game's own node type, and looks up ids for
 * three camera type names. The factory replaces only the camera step and passes on the database
 * and record it is given. The id lookups share one helper and differ just in the type name they
 * hand to it.
 */
#include "game_camera_scene_node.h"

CGameCameraSceneNode::CGameCameraSceneNode(const vertix::collada::CColladaDatabase& db,
                                           const uint8_t* record)
    : CCameraFreeSceneNode(db, record) {}

// The base releases the tracked target and the description.
CGameCameraSceneNode::~CGameCameraSceneNode() = default;

namespace {

// Without a registry the answer is -1, even when create is set.
int32_t LookUpTypedName(vertix::core::CTypeRegistry* registry, const char* typeName,
                        const char* name, bool create) {
    if (registry == nullptr) {
        return -1;
    }
    // The registry takes its own spin lock around the find and the insert.
    return registry->getTypeId(typeName, name, create).value;
}

}  // namespace

int32_t CTypedNameRegistry::GetColladaFreeCameraNodeId(vertix::core::CTypeRegistry* registry,
                                                       const char* name, bool create) {
    return LookUpTypedName(registry, "collada::CCameraFreeSceneNode", name, create);
}

int32_t CTypedNameRegistry::GetColladaCameraNodeId(vertix::core::CTypeRegistry* registry,
                                                   const char* name, bool create) {
    return LookUpTypedName(registry, "collada::CCameraSceneNode", name, create);
}

int32_t CTypedNameRegistry::GetCameraTargetTrackerNodeId(vertix::core::CTypeRegistry* registry,
                                                         const char* name, bool create) {
    return LookUpTypedName(registry, "CCameraTargetTrackerSceneNode", name, create);
}

// The wrapped factory is not asked here; the node is built directly from the record.
vertix::Ref<vertix::scene::ISceneNode> CGameCameraColladaFactory::createCameraSceneNode(
    vertix::collada::CColladaDatabase& db, const uint8_t* cameraRecord) {
    return vertix::Ref<vertix::scene::ISceneNode>(new CGameCameraSceneNode(db, cameraRecord));
}

// The factory is built on the first call, which is also when the engine's default factory is
// fetched to be wrapped.
CGameCameraColladaFactory& CGameCameraColladaFactory::Get() {
    static CGameCameraColladaFactory factory(&vertix::collada::CColladaFactory::getDefault());
    return factory;
}
