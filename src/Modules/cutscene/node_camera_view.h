// A view source of the camera view stack that follows a camera node: it
// takes the node's position, field of view, up vector and aim every time
// the view is computed. The cut-scene pushes one while it plays.
#pragma once

#include "transform.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {
class ICameraSceneNode;
}

// The node as a camera node; null for other nodes (and null).
vertix::scene::ICameraSceneNode* AsCameraNode(vertix::scene::ISceneNode* node);

// The view a view source computes: position, three values the followed
// camera leaves 0, and the field of view in degrees.
struct CameraViewOutput {
    vertix::core::vector3df position;
    float reserved[3] = {0.0f, 0.0f, 0.0f};
    float fovDegrees = 0.0f;
};

class CNodeCameraView : public CTransform {
public:
    CNodeCameraView() = default;
    ~CNodeCameraView() override = default;

    // Takes a counted reference to the node (null lets go of it).
    void SetNode(vertix::scene::ISceneNode* node);
    vertix::scene::ISceneNode* GetNode() const { return mNode.get(); }

    // With flag 0 and a node set: the view from the node; otherwise nothing.
    virtual void ComputeView(int32_t flag, CameraViewOutput& out);
    // up and forward from the last computed view, right = forward x up; the
    // placement's angles are not used.
    void ComputeAxes(const CameraPlacement& placement, vertix::core::vector3df& right,
                     vertix::core::vector3df& forward, vertix::core::vector3df& up) override;

private:
    vertix::Ref<vertix::scene::ISceneNode> mNode;
};
