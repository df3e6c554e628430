/*
 * Turns a node towards the active camera, either completely or only about its own up axis. The
 * settings are read once from the node record and then steer both the transform and the bounding
 * box. On each transform update the parent's matrix, the camera's view matrix and a reference
 * point for each go into computeRotation, which works from its arguments alone, and the resulting
 * rotation is placed between the parent's position and the parent's axes. The box is widened for
 * the turning beforehand, so it needs only the parent's matrix and not the current rotation.
 */
#include "vertix/collada/collada_billboard_scene_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_manager.h"

#include "facing_math.h"

namespace vertix::collada {

namespace {

// Expects twelve readable bytes at the field, at whatever alignment.
core::vector3df billboardRead(const uint8_t* field) {
    float v[3];
    std::memcpy(v, field, sizeof v);
    return core::vector3df(v[0], v[1], v[2]);
}

// Normalises; a zero vector stays zero.
core::vector3df billboardNormal(core::vector3df v) {
    const float length = v.getLength();
    if (length > 0.0f) {
        v = v * (1.0f / length);
    }
    return v;
}

// A frame: first axis in elements 0-2, second in 4-6, third in 8-10.
core::matrix4 billboardFrame(const core::vector3df& a, const core::vector3df& b,
                             const core::vector3df& c) {
    core::matrix4 m;
    m[0] = a.x;
    m[1] = a.y;
    m[2] = a.z;
    m[4] = b.x;
    m[5] = b.y;
    m[6] = b.z;
    m[8] = c.x;
    m[9] = c.y;
    m[10] = c.z;
    return m;
}

}  // namespace

CBillboardSceneNode::CBillboardSceneNode(const CColladaDatabase& database,
                                         const uint8_t* nodeRecord)
    : CSceneNode(database, nodeRecord) {
    // The result is not needed: when the node has no billboard data, the settings keep the values
    // they were constructed with.
    readSettings(database, nodeRecord, settings_);
}

CBillboardSceneNode::~CBillboardSceneNode() = default;

// The data block holds the mode, the facing, the front vector from byte 8 and the up vector from
// byte 20. When it cannot be reached, `out` stays as it was.
bool CBillboardSceneNode::readSettings(const CColladaDatabase& database, const uint8_t* nodeRecord,
                                       SBillboardSettings& out) {
    if (nodeRecord == nullptr) {
        return false;
    }
    const uint8_t* data = database.resolve(nodeRecord + kNodeBillboard, kBillboardDataSize);
    if (data == nullptr) {
        return false;
    }
    std::memcpy(&out.mode, data, 4);
    std::memcpy(&out.facing, data + 4, 4);
    out.front = billboardRead(data + 8);
    out.up = billboardRead(data + 20);
    return true;
}

core::matrix4 CBillboardSceneNode::computeRotation(const SBillboardSettings& settings,
                                                   const core::matrix4& parent,
                                                   const core::vector3df& position,
                                                   const core::vector3df& eye,
                                                   const core::matrix4& view) {
    // The rotation part of a view matrix is the inverse of the camera's own, so reading across it,
    // elements 0, 4, 8 and so on, gives the camera's axes in world space.
    const core::vector3df cameraX(view[0], view[4], view[8]);
    const core::vector3df cameraY(view[1], view[5], view[9]);
    const core::vector3df cameraZ(view[2], view[6], view[10]);
    // Front and up follow the parent's rotation. They are normalised afterwards because the parent
    // may also scale.
    const core::vector3df f = billboardNormal(parent.rotateVect(settings.front));
    const core::vector3df u = billboardNormal(parent.rotateVect(settings.up));
    // c points sideways and d is the up direction made perpendicular to f, so c, d and f form a
    // frame even if front and up are not at right angles. If the two are parallel, c and d become
    // zero.
    const core::vector3df c = billboardNormal(u.crossProduct(f));
    const core::vector3df d = billboardNormal(f.crossProduct(c));

    if (settings.mode == kBillboardAxial) {
        const core::vector3df v =
            settings.facing == kBillboardFaceCameraAxes ? cameraZ : billboardNormal(eye - position);
        // Crossing with u twice removes the part of v along u, leaving the direction to face
        // within the plane of rotation. With u = (0, 1, 0), v = (0.6, 0.8, 0) becomes (0.6, 0, 0)
        // and normalised (1, 0, 0). h is the front vector flattened in the same way.
        const core::vector3df g = billboardNormal(u.crossProduct(v).crossProduct(u));
        const core::vector3df h = billboardNormal(c.crossProduct(u));
        // Rounding can push the product of two unit vectors just past 1, where acos would return
        // not a number.
        float angle = std::acos(std::clamp(g.dotProduct(h), -1.0f, 1.0f));
        // acos only yields 0 to pi. The side of h on which g lies, seen along u, supplies the
        // sign.
        if (u.dotProduct(h.crossProduct(g)) < 0.0f) {
            angle = -angle;
        }
        return facingAxisRotation(u, angle);
    }

    core::matrix4 target;
    if (settings.facing == kBillboardFaceCameraAxes) {
        target = billboardFrame(cameraX, cameraY, cameraZ);
    } else {
        // The frame looks from the node to the eye and borrows the camera's up direction to settle
        // the roll. y needs no normalising, since z and x are already unit length and
        // perpendicular.
        const core::vector3df z = billboardNormal(eye - position);
        const core::vector3df x = billboardNormal(cameraY.crossProduct(z));
        const core::vector3df y = z.crossProduct(x);
        target = billboardFrame(x, y, z);
    }
    core::matrix4 inverse;
    // A frame without an inverse, as with parallel front and up, yields an all-zero matrix instead
    // of a rotation.
    if (!billboardFrame(c, d, f).getInverse(inverse)) {
        core::matrix4 zero;
        for (int i = 0; i < 16; ++i) {
            zero[i] = 0.0f;
        }
        return zero;
    }
    // Undoing the node's own frame first and then applying the target frame carries c, d and f
    // onto the target's x, y and z axes.
    return target * inverse;
}

bool CBillboardSceneNode::recomputeAbsoluteTransform() {
    scene::CSceneManager* manager = getSceneManager();
    // Without a manager, an active camera or a parent there is nothing to face, and the node is
    // transformed like an ordinary one.
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (parent_ == nullptr || camera == nullptr) {
        return CSceneNode::recomputeAbsoluteTransform();
    }
    const core::matrix4& parentMatrix = parent_->getAbsoluteMatrix();
    const core::vector3df position = facingReferencePoint(parent_);
    const core::vector3df eye = facingReferencePoint(camera);
    const core::matrix4 rotation =
        computeRotation(settings_, parentMatrix, position, eye, camera->getViewMatrix());
    core::matrix4 translation;
    translation.setTranslation(position);
    // The parent's position is cleared here because the translation matrix already supplies it;
    // otherwise it would be applied a second time and be rotated as well.
    core::matrix4 parentAxes = parentMatrix;
    parentAxes.setTranslation(core::vector3df(0.0f, 0.0f, 0.0f));
    const core::matrix4 product = translation * rotation * parentAxes;
    constexpr uint32_t kNeutral =
        scene::ESNF_POSITION_ZERO | scene::ESNF_ROTATION_IDENTITY | scene::ESNF_SCALE_ONE;
    // With zero position, identity rotation and unit scale the relative matrix would change
    // nothing, so the multiplication is skipped.
    if ((flags_ & kNeutral) == kNeutral) {
        absoluteTransformation_ = product;
        flags_ &= ~scene::ESNF_ABSOLUTE_IDENTITY;
    } else {
        absoluteTransformation_ = product * getRelativeMatrix();
    }
    return true;
}

// Rebuilt only while the dirty flag is set. The returned reference is to the cached box, so a
// later call can change what it shows.
const core::aabbox3df& CBillboardSceneNode::getWorldBoundingBox() {
    if ((flags_ & scene::ESNF_WORLD_BOX_DIRTY) != 0) {
        const core::matrix4 parentMatrix =
            parent_ != nullptr ? parent_->getAbsoluteMatrix() : core::matrix4();
        transformedBox_ = scene::transformBoxByMatrix(getBoundingBox(), parentMatrix);
        flags_ &= ~scene::ESNF_WORLD_BOX_DIRTY;
    }
    return transformedBox_;
}

void* CBillboardSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CBillboardSceneNode");
    return id == own ? static_cast<void*>(this) : CSceneNode::getObjectOfType(id);
}

void CBillboardSceneNode::recalculateBoundingBox() {
    CSceneNode::recalculateBoundingBox();
    // The radius is the distance of the farther of the two corners from the origin. A box from
    // (-1, 0, 0) to (3, 4, 0) gives 5, so each axis becomes -5 to 5; with axial turning about (0,
    // 1, 0) the y range stays 0 to 4.
    const float r = std::max(box_.minEdge.getLength(), box_.maxEdge.getLength());
    const core::vector3df& up = settings_.up;
    const bool axial = settings_.mode == kBillboardAxial;
    // The comparison is exact, so only an up vector lying precisely on a positive axis keeps that
    // axis's range. A tilted one widens all three.
    const bool keepX = axial && up == core::vector3df(1.0f, 0.0f, 0.0f);
    const bool keepY = axial && up == core::vector3df(0.0f, 1.0f, 0.0f);
    const bool keepZ = axial && up == core::vector3df(0.0f, 0.0f, 1.0f);
    if (!keepX) {
        box_.minEdge.x = -r;
        box_.maxEdge.x = r;
    }
    if (!keepY) {
        box_.minEdge.y = -r;
        box_.maxEdge.y = r;
    }
    if (!keepZ) {
        box_.minEdge.z = -r;
        box_.maxEdge.z = r;
    }
}

}  // namespace vertix::collada
