// A camera's view frustum as the culler and the collision queries read it:
// the eye position, six unit planes (far, near, left, right, bottom, top)
// whose normals point out of the frustum, the frustum's bounding box and the
// camera's matrices. The camera rewrites it at every view update.
#pragma once

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/plane3d.h"
#include "vertix/core/vector3d.h"

namespace vertix::scene {

struct SCameraFrustum {
    enum E_PLANE : int { EP_FAR = 0, EP_NEAR, EP_LEFT, EP_RIGHT, EP_BOTTOM, EP_TOP, EP_COUNT };
    enum E_MATRIX : int {
        EM_PROJECTION = 0,
        EM_VIEW = 1,
        EM_UNUSED_2 = 2,
        // view × projection: world to clip space.
        EM_VIEW_PROJECTION = 3,
        // The inverse of the view: the camera's world matrix.
        EM_VIEW_INVERSE = 4,
        EM_UNUSED_5 = 5,
        EM_COUNT = 6
    };

    core::vector3df cameraPosition;
    // A point p is outside a plane when dot(normal, p) + d > 0.
    core::plane3df planes[EP_COUNT];
    core::aabbox3df boundingBox;
    core::matrix4 matrices[EM_COUNT];

    // Back to the defaults: planes (0, 1, 0, -0), empty box, identities.
    void reset() { *this = SCameraFrustum(); }
};

}  // namespace vertix::scene
