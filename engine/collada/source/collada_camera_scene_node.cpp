/*
 * Sets up a camera from its database record: the up vector comes from the up axis stored in the
 * file's root, and projection, aspect and clip distances come from the record. The general camera
 * leaves its aiming to the tracker it derives from, which follows the node given to setTargetNode.
 * The free camera instead derives up vector and target from its absolute matrix whenever it is
 * registered for drawing, so that matrix has to be up to date by then.
 */
#include "vertix/collada/collada_camera_scene_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "construction_scope.h"

namespace vertix::collada {

namespace {

template <class T>
T readCameraField(const uint8_t* record, uint32_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

core::vector3df readCameraVector(const uint8_t* record, uint32_t offset) {
    float v[3];
    std::memcpy(v, record + offset, sizeof(v));
    return core::vector3df(v[0], v[1], v[2]);
}

}  // namespace

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& db, const uint8_t* record)
    : scene::CCameraTargetTrackerSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f)),
      uid_(record ? imageText(db, record + kCameraId) : nullptr),
      database_(db),
      record_(record) {
    // Runs even when the record is null, since the up axis belongs to the whole file. A value
    // other than 0, 1 or 2 leaves the up vector the base class chose.
    if (const uint8_t* root = database_.getRoot()) {
        switch (readCameraField<uint32_t>(root, kRootUpAxis)) {
            case 0:
                setUpVector(core::vector3df(1.0f, 0.0f, 0.0f));
                break;
            case 1:
                setUpVector(core::vector3df(0.0f, 1.0f, 0.0f));
                break;
            case 2:
                setUpVector(core::vector3df(0.0f, 0.0f, 1.0f));
                break;
            default:
                break;
        }
    }
    if (record_ == nullptr) {
        return;
    }
    // One field serves both projections: the half height of the view when orthogonal, otherwise
    // the vertical field of view.
    const float size = readCameraField<float>(record_, kCameraFovOrHalfHeight);
    if (readCameraField<int32_t>(record_, kCameraProjection) != 0) {
        setIsOrthogonal(true);
        setOrthoHalfHeight(size);
    } else {
        setFovy(size);
    }
    setAspect(readCameraField<float>(record_, kCameraAspect));
    setZNear(readCameraField<float>(record_, kCameraNear));
    setZFar(readCameraField<float>(record_, kCameraFar));
}

// Releasing `owned_` in the body makes it go before the remaining members and the base class are
// destroyed.
CCameraSceneNode::~CCameraSceneNode() {
    owned_.reset();
}

const char* CCameraSceneNode::getUID() const {
    return uid_ ? uid_ : "";
}

// Can return null, unlike getUID, which replaces a missing text with an empty one.
const char* CCameraSceneNode::getTargetReference() const {
    return record_ ? imageText(database_, record_ + kCameraTarget) : nullptr;
}

void CCameraSceneNode::setTargetNode(scene::ISceneNode* target) {
    trackedNode_ = Ref<scene::ISceneNode>(target);
}

// The result is a void pointer, so the casts matter: the two base classes can lie at different
// addresses within the object. A caller must cast back to exactly the type used here,
// IRootTargetedCamera for the one id and ISceneNode for the other.
void* CCameraSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CCameraSceneNode");
    static const core::STypeId targeted = core::registerTypeName("collada::IRootTargetedCamera");
    if (id == targeted) {
        return static_cast<IRootTargetedCamera*>(this);
    }
    return id == own ? static_cast<scene::ISceneNode*>(this)
                     : scene::CCameraTargetTrackerSceneNode::getObjectOfType(id);
}

CCameraFreeSceneNode::CCameraFreeSceneNode(const CColladaDatabase& db, const uint8_t* record)
    : CCameraSceneNode(db, record) {}

CCameraFreeSceneNode::~CCameraFreeSceneNode() = default;

bool CCameraFreeSceneNode::registerItem(uint32_t item) {
    if (const uint8_t* record = getRecord()) {
        const core::matrix4& m = getAbsoluteMatrix();
        // Up is a direction, so it is only rotated; the camera's position must not be added to it.
        setUpVector(m.rotateVect(readCameraVector(record, kCameraUp)));
        const core::vector3df p = getSortPosition();
        // However far the camera is from the origin, its target stays far
        // enough in front of it for the view to keep its precision.
        const float s = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), 1.0f});
        // Here the full transform is used, so the target starts from the camera's own position. At
        // (2000, -50, 3) the scale is 2000, and a look vector (0, 0, -1) puts the target 2000
        // units ahead before any scaling by the matrix. Close to the origin the scale does not
        // drop below 1.
        setTarget(m.transformVect(readCameraVector(record, kCameraLook) * s));
    }
    // The tracker's own step would aim the camera again (at its tracked node
    // or down its -Z axis); only the camera-pass registration is wanted here.
    return scene::CCameraSceneNode::registerItem(item);
}

void* CCameraFreeSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CCameraFreeSceneNode");
    return id == own ? static_cast<scene::ISceneNode*>(this)
                     : CCameraSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
