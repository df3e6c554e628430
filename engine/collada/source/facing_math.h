// Private helpers shared by the nodes that turn to face the camera
// (billboards and coronas).
#pragma once

#include <cmath>

#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"
#include "vertix/scene/scene_node.h"

namespace vertix::collada {

// A node's reference point: its box centre when it sorts by its box, else
// its world position.
inline core::vector3df facingReferencePoint(scene::ISceneNode* node) {
    if ((node->getFlags() & scene::ESNF_SORT_BY_BOX_CENTER) != 0) {
        return node->getWorldBoundingBox().getCenter();
    }
    return node->getAbsoluteMatrix().getTranslation();
}

// The rotation by `angle` about the unit `axis` (x, y, z, w quaternion).
inline core::matrix4 facingAxisRotation(const core::vector3df& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    const float x = axis.x * s;
    const float y = axis.y * s;
    const float z = axis.z * s;
    const float w = std::cos(angle * 0.5f);
    core::matrix4 m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

}  // namespace vertix::collada
