// The game's camera scene node: every camera a scene file describes is built
// as this node when the game's factory builds the scene. It keeps all of the
// engine's free collada camera and only adds its own construction, so the
// camera animations film through nodes of one known class.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_forwarding_factory.h"
#include "vertix/core/type_registry.h"

class CGameCameraSceneNode : public vertix::collada::CCameraFreeSceneNode {
public:
    CGameCameraSceneNode(const vertix::collada::CColladaDatabase& db, const uint8_t* record);

protected:
    ~CGameCameraSceneNode() override;
};

// The type-id lookups of the camera node names, each under the registry's
// spin lock: the id of (type name, `name`), created when `create` is set,
// else -1 when the pair is unknown.
struct CTypedNameRegistry {
    static int32_t GetColladaFreeCameraNodeId(vertix::core::CTypeRegistry* registry,
                                              const char* name, bool create);
    static int32_t GetColladaCameraNodeId(vertix::core::CTypeRegistry* registry, const char* name,
                                          bool create);
    static int32_t GetCameraTargetTrackerNodeId(vertix::core::CTypeRegistry* registry,
                                                const char* name, bool create);
};

// The factory the game builds scene files with: the wrapped factory for
// everything but cameras, which become CGameCameraSceneNode.
class CGameCameraColladaFactory : public vertix::collada::CForwardingColladaFactory {
public:
    explicit CGameCameraColladaFactory(vertix::collada::CColladaFactory* wrapped)
        : CForwardingColladaFactory(wrapped) {}
    vertix::Ref<vertix::scene::ISceneNode> createCameraSceneNode(
        vertix::collada::CColladaDatabase& db, const uint8_t* cameraRecord) override;

    // One per process, over the engine's default factory.
    static CGameCameraColladaFactory& Get();
};
