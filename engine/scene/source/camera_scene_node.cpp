/*
 * Computes a camera's projection and view matrices and, from their product, the six frustum planes
 * and a box around the visible volume. Setters only mark the projection dirty; it is rebuilt when
 * next asked for or in updateView. registerItem runs updateView and queues the camera for the
 * camera pass if it is the active one, and render then hands the matrices to the driver. The view
 * depends on position, target and up vector, not on the node's rotation. The tracking camera picks
 * a new target first and then follows the same path.
 */
#include "vertix/scene/camera_scene_node.h"

#include <cmath>

#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {

using core::vector3df;

// Takes a copy because normalize works in place; the caller's vector stays as it was.
vector3df cameraNormalized(vector3df v) {
    return v.normalize();
}

}  // namespace

// The point where three planes meet, or (0, 0, 0) when they do not meet in
// one point: the first two planes give a line, the third cuts it.
vector3df intersectPlanes(const core::plane3df& p1, const core::plane3df& p2,
                          const core::plane3df& p3) {
    // Planes satisfy normal . p + d = 0. For x = 2, y = 3 and z = 5 the d values are -2, -3 and
    // -5: l is 0, det is 1, point is (2, 3, 0), dir is (0, 0, 1) and t is 5, which gives (2, 3,
    // 5).
    const vector3df& n1 = p1.normal;
    const vector3df& n2 = p2.normal;
    const float len1 = n1.getLengthSQ();
    const float len2 = n2.getLengthSQ();
    const float l = n1.dotProduct(n2);
    const float det = len1 * len2 - l * l;
    // For unit normals det is the squared sine of the angle between the planes, so nearly parallel
    // planes stop here before the division.
    if (std::fabs(det) < 1e-8f) {
        return vector3df(0.0f, 0.0f, 0.0f);
    }
    const float invDet = 1.0f / det;
    const vector3df dir = n1.crossProduct(n2);
    const vector3df point =
        n1 * ((p2.d * l - p1.d * len2) * invDet) + n2 * ((p1.d * l - p2.d * len1) * invDet);
    const float denominator = p3.normal.dotProduct(dir);
    if (denominator == 0.0f) {
        return vector3df(0.0f, 0.0f, 0.0f);
    }
    const float t = -(p3.d + p3.normal.dotProduct(point)) / denominator;
    return point + dir * t;
}

core::matrix4 makeLookAtView(const vector3df& eye, const vector3df& target, const vector3df& up) {
    const vector3df forward = cameraNormalized(target - eye);
    vector3df upward = cameraNormalized(up);
    const float dp = std::fabs(forward.dotProduct(upward));
    // An up vector parallel to the line of sight would make the cross product below zero and leave
    // no x axis. Looking straight down with up (0, 1, 0), dp is 1 and up becomes (0.5, 1, 0),
    // which gives the x axis (0, 0, 1).
    if (dp >= 1.0f - 1e-6f && dp <= 1.0f + 1e-6f) {
        upward.x += 0.5f;
    }
    const vector3df z = cameraNormalized(eye - target);
    const vector3df x = cameraNormalized(upward.crossProduct(z));
    // Needs no normalising: z and x are perpendicular unit vectors.
    const vector3df y = z.crossProduct(x);
    core::matrix4 view;
    view[0] = x.x;
    view[4] = x.y;
    view[8] = x.z;
    // The last row moves the eye to the origin. With the eye at (0, 0, 10) and the target at the
    // origin, view[14] is -10, so the target lies at z = -10: the camera looks along its negative
    // z axis.
    view[12] = -x.dotProduct(eye);
    view[1] = y.x;
    view[5] = y.y;
    view[9] = y.z;
    view[13] = -y.dotProduct(eye);
    view[2] = z.x;
    view[6] = z.y;
    view[10] = z.z;
    view[14] = -z.dotProduct(eye);
    view[3] = 0.0f;
    view[7] = 0.0f;
    view[11] = 0.0f;
    view[15] = 1.0f;
    return view;
}

// --- ICameraSceneNode ---

ICameraSceneNode::ICameraSceneNode(int32_t id, const vector3df& position, const vector3df& rotation,
                                   const vector3df& scale)
    : ISceneNode(id, position, eulerToQuaternion(rotation), scale) {
    receiverFlag = true;
}

void ICameraSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

void* ICameraSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("ICameraSceneNode");
    // The void pointer carries the address of exactly this class, so the caller must cast it back
    // to the class whose id it asked for. Unknown ids go up the chain of base classes.
    return id == own ? static_cast<void*>(this) : ISceneNode::getObjectOfType(id);
}

// --- CCameraSceneNode ---

CCameraSceneNode::CCameraSceneNode(int32_t id, const vector3df& position, const vector3df& target,
                                   bool infiniteFar)
    : ICameraSceneNode(id, position, vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)),
      target_(target),
      infiniteFar_(infiniteFar) {}

// Clearing the dirty bit keeps the given matrix in use. It lasts until something marks the
// projection dirty, such as setZNear or a change of scene manager; the rebuild then overwrites it.
void CCameraSceneNode::setProjectionMatrix(const core::matrix4& matrix, bool orthogonal) {
    frustum_.matrices[SCameraFrustum::EM_PROJECTION] = matrix;
    orthogonal_ = orthogonal;
    cameraFlags_ &= static_cast<uint16_t>(~kProjectionDirty);
}

const core::matrix4& CCameraSceneNode::getProjectionMatrix() {
    if (isProjectionDirty()) {
        rebuildProjection();
    }
    return frustum_.matrices[SCameraFrustum::EM_PROJECTION];
}

void CCameraSceneNode::setZNear(float value) {
    near_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setZFar(float value) {
    far_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setAspect(float value) {
    aspect_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setFovy(float value) {
    fovy_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setInfiniteFar(bool value) {
    infiniteFar_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setOrthoHalfHeight(float value) {
    orthoHalfHeight_ = value;
    cameraFlags_ |= kProjectionDirty;
}
void CCameraSceneNode::setIsOrthogonal(bool orthogonal) {
    // Compared before the assignment, so setting the same mode again keeps a matrix given through
    // setProjectionMatrix.
    if (orthogonal != orthogonal_) {
        cameraFlags_ |= kProjectionDirty;
    }
    orthogonal_ = orthogonal;
}

bool CCameraSceneNode::onEvent(const kqf::CoreEvent& event) {
    if (!inputReceiverEnabled_) {
        return false;
    }
    // The loop runs over its own list of counted references, so a handler may add or remove
    // animators meanwhile. The first animator that takes the event ends the search.
    const std::vector<Ref<ISceneNodeAnimator>> animators = getAnimators();
    for (const Ref<ISceneNodeAnimator>& animator : animators) {
        if (animator->acceptsEvents() && animator->onEvent(event)) {
            return true;
        }
    }
    return false;
}

void CCameraSceneNode::rebuildProjection() {
    core::matrix4& m = frustum_.matrices[SCameraFrustum::EM_PROJECTION];
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0f;
    }
    const float n = near_;
    const float f = far_;
    if (orthogonal_) {
        const float h = orthoHalfHeight_;
        // The visible height is twice orthoHalfHeight_ and the width is that times the aspect.
        // Depth runs from -1 at z = -near to 1 at z = -far.
        m[0] = 2.0f / (2.0f * h * aspect_);
        m[5] = 2.0f / (2.0f * h);
        m[10] = 2.0f / (n - f);
        m[14] = (n + f) / (n - f);
        m[15] = 1.0f;
    } else {
        // The field of view is the full vertical angle in radians: pi / 2 gives t = 1, so m[5] is
        // 1 and, with an aspect of 2, m[0] is 0.5.
        const float t = static_cast<float>(std::tan(static_cast<double>(fovy_) / 2.0));
        m[0] = (1.0f / t) / aspect_;
        m[5] = 1.0f / t;
        // Makes the clip w equal to -z, the distance in front of the camera, which gives the
        // perspective divide.
        m[11] = -1.0f;
        m[15] = 0.0f;
        if (infiniteFar_) {
            // The limit of the formulas below as far grows without bound: depth is still -1 at the
            // near plane and approaches 1 with distance.
            m[10] = -1.0f;
            m[14] = -2.0f * n;
        } else {
            m[10] = -(n + f) / (f - n);
            m[14] = -2.0f * n * f / (f - n);
        }
    }
    cameraFlags_ &= static_cast<uint16_t>(~kProjectionDirty);
    ++projectionBuilds_;
}

void CCameraSceneNode::updateView() {
    // Must come first: the combined matrix and the planes below are derived from the projection.
    if (isProjectionDirty()) {
        rebuildProjection();
    }
    const vector3df eye = getSortPosition();
    core::matrix4& view = frustum_.matrices[SCameraFrustum::EM_VIEW];
    view = makeLookAtView(eye, target_, up_);

    const core::matrix4& projection = frustum_.matrices[SCameraFrustum::EM_PROJECTION];
    core::matrix4& combined = frustum_.matrices[SCameraFrustum::EM_VIEW_PROJECTION];
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // View comes first because points are row vectors here, with the translation in
                // elements 12 to 14.
                sum += view[4 * a + k] * projection[4 * k + b];
            }
            combined[4 * a + b] = sum;
        }
    }
    core::matrix4& inverse = frustum_.matrices[SCameraFrustum::EM_VIEW_INVERSE];
    if (!view.getInverse(inverse)) {
        inverse = view;
    }

    frustum_.cameraPosition = getSortPosition();

    const core::matrix4& c = combined;
    // Column j gives clip coordinate j as a function of a world point. A visible point has -w <=
    // x, y, z <= w, so each plane is the w column plus or minus another: w + x >= 0 is the left
    // side.
    auto column = [&c](int j) { return core::plane3df(c[j], c[4 + j], c[8 + j], c[12 + j]); };
    auto sub = [](const core::plane3df& a, const core::plane3df& b) {
        return core::plane3df(a.normal - b.normal, a.d - b.d);
    };
    auto add = [](const core::plane3df& a, const core::plane3df& b) {
        return core::plane3df(a.normal + b.normal, a.d + b.d);
    };
    const core::plane3df k0 = column(0);
    const core::plane3df k1 = column(1);
    const core::plane3df k2 = column(2);
    const core::plane3df k3 = column(3);
    core::plane3df* planes = frustum_.planes;
    planes[SCameraFrustum::EP_FAR] = sub(k3, k2);
    planes[SCameraFrustum::EP_NEAR] = add(k3, k2);
    planes[SCameraFrustum::EP_LEFT] = add(k3, k0);
    planes[SCameraFrustum::EP_RIGHT] = sub(k3, k0);
    planes[SCameraFrustum::EP_BOTTOM] = add(k3, k1);
    planes[SCameraFrustum::EP_TOP] = sub(k3, k1);
    for (int i = 0; i < SCameraFrustum::EP_COUNT; ++i) {
        const float length = planes[i].normal.getLength();
        if (length > 0.0f) {
            // The negative scale turns the normals outward, so a point inside has a negative
            // distance to the planes. A zero normal is left alone; the infinite projection gives
            // one for the far plane, as m[10] equals m[11].
            const float scale = -1.0f / length;
            planes[i].normal = planes[i].normal * scale;
            planes[i].d *= scale;
        }
    }

    core::aabbox3df& box = frustum_.boundingBox;
    box.reset(eye);
    const core::plane3df& farPlane = planes[SCameraFrustum::EP_FAR];
    const core::plane3df& nearPlane = planes[SCameraFrustum::EP_NEAR];
    const core::plane3df& left = planes[SCameraFrustum::EP_LEFT];
    const core::plane3df& right = planes[SCameraFrustum::EP_RIGHT];
    const core::plane3df& bottom = planes[SCameraFrustum::EP_BOTTOM];
    const core::plane3df& top = planes[SCameraFrustum::EP_TOP];
    box.addInternalPoint(intersectPlanes(farPlane, top, left));
    box.addInternalPoint(intersectPlanes(farPlane, top, right));
    box.addInternalPoint(intersectPlanes(farPlane, bottom, left));
    box.addInternalPoint(intersectPlanes(farPlane, bottom, right));
    // In perspective the eye is the tip of the pyramid, so the eye and the far corners already
    // enclose the near ones. An orthogonal volume does not narrow towards the eye and needs its
    // near corners too.
    if (orthogonal_) {
        box.addInternalPoint(intersectPlanes(nearPlane, top, left));
        box.addInternalPoint(intersectPlanes(nearPlane, top, right));
        box.addInternalPoint(intersectPlanes(nearPlane, bottom, left));
        box.addInternalPoint(intersectPlanes(nearPlane, bottom, right));
    }
    viewComputed_ = true;
}

void CCameraSceneNode::render(uint64_t data) {
    (void)data;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    // Rebuilds a dirty projection, so a setter called after registerItem still reaches the driver.
    const core::matrix4& projection = getProjectionMatrix();
    driver->setTransform(video::ETS_PROJECTION, projection, 0);
    driver->setTransform(video::ETS_VIEW, getViewMatrix(), 0);
}

bool CCameraSceneNode::registerItem(uint32_t item) {
    // Done for inactive cameras too, so their matrices and planes are current even though they are
    // not queued.
    updateView();
    CSceneManager* manager = getSceneManager();
    if (manager != nullptr && manager->getActiveCamera() == this) {
        manager->getRegistrationTarget()->addToRenderPass(this, nullptr, nullptr, 0, ESNRP_CAMERA,
                                                          nullptr, kNodeRenderingLayer);
    }
    (void)item;
    return true;
}

void CCameraSceneNode::remove() {
    CSceneManager* manager = getSceneManager();
    // Cleared before the base class removes the node, so that the manager does not keep a removed
    // camera as its active one.
    if (manager != nullptr && manager->getActiveCamera() == this) {
        manager->setCurrentCamera(nullptr);
    }
    ISceneNode::remove();
}

float CCameraSceneNode::aspectFromRenderTarget() const {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (target == nullptr) {
        return 4.0f / 3.0f;
    }
    const core::dimension2d<int32_t>& size = target->getSize();
    // A target without height would divide by zero, so it gets the same 4:3 as a missing target.
    if (size.height == 0) {
        return 4.0f / 3.0f;
    }
    return static_cast<float>(size.width) / static_cast<float>(size.height);
}

void CCameraSceneNode::onSceneManagerChanged(CSceneManager* manager) {
    (void)manager;
    // Read through getSceneManager, not the parameter, so the node must already be linked to the
    // new manager. An aspect set earlier is replaced.
    aspect_ = aspectFromRenderTarget();
    cameraFlags_ |= kProjectionDirty;
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out,
                                           io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    // The names must match those in deserializeAttributes. The orthogonal mode, its half height
    // and the infinite-far switch are not stored here.
    out->addVector3d("Target", target_, false);
    out->addVector3d("UpVector", up_, false);
    out->addFloat("Fovy", fovy_, false);
    out->addFloat("Aspect", aspect_, false);
    out->addFloat("ZNear", near_, false);
    out->addFloat("ZFar", far_, false);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in,
                                             io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    target_ = in->getVector3d("Target");
    up_ = in->getVector3d("UpVector");
    fovy_ = in->getFloat("Fovy");
    // The stored aspect is not trusted: the target the scene draws into decides.
    aspect_ = aspectFromRenderTarget();
    near_ = in->getFloat("ZNear");
    far_ = in->getFloat("ZFar");
    cameraFlags_ |= kProjectionDirty;
}

void* CCameraSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CCameraSceneNode");
    return id == own ? static_cast<void*>(this) : ICameraSceneNode::getObjectOfType(id);
}

// --- CCameraTargetTrackerSceneNode ---

CCameraTargetTrackerSceneNode::CCameraTargetTrackerSceneNode(int32_t id, const vector3df& position)
    : CCameraSceneNode(id, position, vector3df(0.0f, 0.0f, 100.0f), false) {}

CCameraTargetTrackerSceneNode::~CCameraTargetTrackerSceneNode() {
    trackedNode_.reset();
}

bool CCameraTargetTrackerSceneNode::registerItem(uint32_t item) {
    if (trackedNode_) {
        const vector3df target = trackedNode_->getSortPosition();
        target_ = target;
        // Brings the absolute transform up to date before the eye position is read from it.
        recomputeAbsoluteTransform();
        const vector3df eye = getSortPosition();
        // Written without the rotation-changed flag: the relative matrix shows
        // it only when it is next rebuilt for another reason.
        rotation_ = eulerToQuaternion(target - eye);
    } else {
        const core::matrix4& m = getAbsoluteMatrix();
        // With nothing to track, the target lies 100 units along the negative local z axis: an
        // unrotated, unscaled node at (5, 0, 0) looks at (5, 0, -100).
        target_ = vector3df(m[12] - 100.0f * m[8], m[13] - 100.0f * m[9], m[14] - 100.0f * m[10]);
    }
    // The target must be set by now, because the base call builds the view from it.
    return CCameraSceneNode::registerItem(item);
}

void* CCameraTargetTrackerSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CCameraTargetTrackerSceneNode");
    return id == own ? static_cast<void*>(this) : CCameraSceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
