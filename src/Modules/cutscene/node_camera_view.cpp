/*
 * Feeds the camera view stack from a scene node. SetNode picks the node, ComputeView copies its
 * position and, for a camera node, its field of view, and keeps up and forward unnormalised;
 * ComputeAxes then turns those two kept vectors into unit axes. ComputeView therefore has to run
 * before ComputeAxes.
 */
#include "node_camera_view.h"

#include "game_object.h"
#include "vertix/core/type_registry.h"
#include "vertix/scene/camera_scene_node.h"

vertix::scene::ICameraSceneNode* AsCameraNode(vertix::scene::ISceneNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    static const vertix::core::STypeId kCamera = vertix::core::registerTypeName("ICameraSceneNode");
    return static_cast<vertix::scene::ICameraSceneNode*>(node->getObjectOfType(kCamera));
}

void CNodeCameraView::SetNode(vertix::scene::ISceneNode* node) {
    mNode = vertix::Ref<vertix::scene::ISceneNode>(node);
}

void CNodeCameraView::ComputeView(int32_t flag, CameraViewOutput& out) {
    if (flag != 0 || mNode == nullptr) {
        return;
    }
    vertix::scene::ISceneNode* node = mNode.get();
    out.position = PlacedNodePosition(*node);
    out.reserved[0] = out.reserved[1] = out.reserved[2] = 0.0f;
    // Only camera nodes carry a field of view, an up vector and a target.
    vertix::scene::ICameraSceneNode* camera = AsCameraNode(node);
    if (camera == nullptr) {
        return;
    }
    // Radians to degrees: 1.0 becomes 57.295776.
    out.fovDegrees = camera->getFovy() * 57.295776f;
    mUp = camera->getUpVector();
    mForward = camera->getTarget() - out.position;
}

void CNodeCameraView::ComputeAxes(const CameraPlacement& /*placement*/,
                                  vertix::core::vector3df& right,
                                  vertix::core::vector3df& forward, vertix::core::vector3df& up) {
    up = mUp;
    forward = mForward;
    right = forward.crossProduct(up);
    // A forward parallel to up gives a zero cross product, which has no direction to normalise;
    // right then stays zero.
    if (right.getLengthSQ() != 0.0f) {
        right.normalize();
    }
    forward.normalize();
    up.normalize();
}
