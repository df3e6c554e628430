// Transform and placement of game objects: the placement record, moving with
// the enemies' ground snap, the axes and their timed blend, writing the
// transform into the scene node, and the small geometric queries.
#include "game_object.h"

#include <cmath>

#include "motion_component.h"
#include "object_axes.h"
#include "object_components.h"
#include "object_manager.h"

using vertix::core::aabbox3df;
using vertix::core::quaternion;

namespace {

// The ground snap looks this far above and below the new position, in the
// collision group and mask of walkable ground.
constexpr float kGroundSnapReach = 50.0f;
// These apply to the snap only; GetHeightAboveGround and RayCast use the object's own motion group
// and mask.
constexpr int32_t kGroundSnapGroup = 1;
constexpr int32_t kGroundSnapMask = 2;
// Height queries cast down to here.
constexpr float kGroundDepth = -50000.0f;
// Motion modes up to this value let the carrier place the object.
// Bounding box of an object without a scene node: 100 × 100 × 100 around
// its feet, scaled.
constexpr float kNodelessHalfWidth = 50.0f;
constexpr float kNodelessHeight = 100.0f;
constexpr uint32_t kOwnBoundingBoxFlag = 0x800;

}  // namespace

// Nodes carrying the flag are located by the centre of their world bounding box, the others by the
// translation of their absolute matrix.
Vec3 PlacedNodePosition(vertix::scene::ISceneNode& node) {
    if ((node.getFlags() & kOwnBoundingBoxFlag) != 0) {
        return node.getWorldBoundingBox().getCenter();
    }
    return node.getAbsoluteMatrix().getTranslation();
}

// The id is set before SetPosition because that call already reports the object to the manager.
void CGameObject::ApplyPlacement(const PlacementRecord& record) {
    id = record.objectId;
    SetPosition(record.position);
    // Home keeps the recorded point, while `position` may have been snapped to the ground by the
    // call above.
    homePosition = record.position;
    rotation = record.rotation;
    SetScale(record.scale);
    active = record.active;
    SetVisible(record.visible != 0);
    stateId = record.stateId;
    const ObjectAxes axes = AxesFromEuler(record.rotation);
    SetOrientation(axes.forward, axes.up, 0);
    // The record can only add these flags; a zero field leaves a flag that is already set.
    if (record.visible != 0) {
        flags |= object_flags::kVisible;
    }
    if (record.gridFiled != 0) {
        flags |= object_flags::kGridFiled;
    }
}

// Stores the new position, then updates the node if the object is attached, then tells the
// manager, which therefore sees the final, snapped position.
void CGameObject::SetPosition(const Vec3& newPosition) {
    if (newPosition.x == position.x && newPosition.y == position.y && newPosition.z == position.z) {
        return;
    }
    previousPosition = position;
    positionDirty = 1;
    Vec3 target = newPosition;
    // Only enemies with a fall speed or fall acceleration are snapped. When no ground is found,
    // `target` keeps the requested point.
    if (IsEnemy() && motion != nullptr &&
        (motion->fallSpeedInit > 0.0f || motion->fallAcc > 0.0f)) {
        FindGroundSnap(newPosition, target);
    }
    position = target;
    if (IsAttached()) {
        SyncSceneNode(false);
    }
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        manager->OnObjectMoved(*this);
    }
}

// Writes `ground` only on success, which SetPosition relies on. A point at height 120 is tested
// from 170 down to 70, so ground further away than 50 is not found.
bool CGameObject::FindGroundSnap(const Vec3& point, Vec3& ground) {
    const ObjectServices& services = Services();
    if (services.collision == nullptr) {
        return false;
    }
    Vec3 hit;
    Vec3 normal;
    const Vec3 from(point.x, point.y, point.z + kGroundSnapReach);
    const Vec3 to(point.x, point.y, point.z - kGroundSnapReach);
    // A hit exactly at the origin is what a failed query leaves behind.
    if (services.collision->RayTestIgnoring(
            from, to, kGroundSnapGroup, kGroundSnapMask, hit, normal,
            motion != nullptr ? motion->GetCollisionObject() : nullptr, nullptr) &&
        !(hit.x == 0.0f && hit.y == 0.0f && hit.z == 0.0f)) {
        ground = hit;
        return true;
    }
    return false;
}

void CGameObject::MoveTo(const Vec3& target) {
    SetPosition(target);
}

void CGameObject::SetScale(const Vec3& newScale) {
    // Only a real change marks the scale dirty; the node receives it at the next SyncSceneNode.
    if (newScale.x != scale.x || newScale.y != scale.y || newScale.z != scale.z) {
        scaleDirty = 1;
    }
    scale = newScale;
}

void CGameObject::FaceDirection(const Vec3& direction, int32_t ms) {
    Vec3 flat(direction.x, direction.y, 0.0f);
    // A purely vertical direction leaves a zero vector, which must not be normalised;
    // SetOrientation then ignores it and the object keeps its facing.
    if (flat.x != 0.0f || flat.y != 0.0f) {
        flat.normalize();
    }
    SetOrientation(flat, Vec3(0.0f, 0.0f, 1.0f), ms);
}

// With `ms` below 1 the axes change at once and any running blend is cancelled; otherwise only the
// blend is set up and UpdateOrientationBlend moves the axes.
void CGameObject::SetOrientation(const Vec3& newForward, const Vec3& newUp, int32_t ms) {
    // Directions no longer than about 0.01 are refused, since no facing can be taken from them.
    if (newForward.getLengthSQ() <= 1e-4f) {
        return;
    }
    orientationMode = ms;
    if (ms < 1) {
        blendDuration = 0;
        blendElapsed = 0;
        forward = newForward;
        up = newUp;
        up.normalize();
        // An up vector along the forward axis would leave the right axis undefined, so it is
        // tilted along x first.
        if (NearlyParallel(forward, up)) {
            up.x += 0.5f;
            up.normalize();
        }
        right = Orthonormalise(forward, up);
        blendTargetForward = forward;
        blendTargetUp = up;
        return;
    }
    // The blend starts from the axes as they are now, so a turn ordered in the middle of another
    // continues without a jump.
    blendSourceForward = forward;
    blendSourceUp = up;
    blendTargetForward = newForward;
    blendTargetForward.normalize();
    blendTargetUp = newUp;
    blendTargetUp.normalize();
    blendDuration = ms;
    blendElapsed = 0;
}

// A `blendDuration` below 1 means that no blend is running.
void CGameObject::UpdateOrientationBlend(int32_t dt) {
    if (blendDuration < 1) {
        return;
    }
    blendElapsed += dt;
    // After 50 of 200 ms the slerp factor is 0.25. The axes are worked out anew from source and
    // target each time, so errors do not build up over the frames.
    if (blendElapsed < blendDuration) {
        const quaternion source = QuaternionFromPair(blendSourceForward, blendSourceUp);
        const quaternion target = QuaternionFromPair(blendTargetForward, blendTargetUp);
        const quaternion q = QuaternionSlerp(
            source, target, static_cast<float>(blendElapsed) / static_cast<float>(blendDuration));
        forward = RotateByQuaternion(q, kDefaultForward);
        up = RotateByQuaternion(q, kDefaultUp);
        right = Orthonormalise(forward, up);
        return;
    }
    blendDuration = 0;
    blendElapsed = 0;
    // The last step takes the target axes themselves rather than a slerp result. The parallel
    // check is made here because SetOrientation skips it for timed turns.
    forward = blendTargetForward;
    up = blendTargetUp;
    if (NearlyParallel(forward, up)) {
        up.x += 0.5f;
        up.normalize();
    }
    right = Orthonormalise(forward, up);
    blendTargetUp = up;
}

quaternion CGameObject::GetOrientationQuaternion() const {
    return QuaternionFromAxes(forward, up, right);
}

// Copies rotation, position and scale into the node, each only if it changed or `force` is set,
// and recomputes the absolute transform once at the end.
void CGameObject::SyncSceneNode(bool force) {
    // The motion component keeps no movement of its own to apply here: the
    // physics step places the object as it runs.
    PreSyncHook();
    // Objects without a node still get the OnNodeSynced call, so work that hangs on it runs for
    // them too.
    if (sceneNode == nullptr) {
        OnNodeSynced();
        return;
    }
    const ObjectServices& services = Services();
    // Nothing is written while the physics world is stepping. The dirty flags stay set, so a later
    // sync still carries the change over.
    if (motion != nullptr && services.collision != nullptr && services.collision->IsStepping()) {
        return;
    }
    // A node under another parent has a transform relative to that parent, so the object's world
    // position is written there only when forced.
    if (sceneNode->getParent() != services.sceneRoot && !force) {
        return;
    }
    bool wrote = force;
    const quaternion q = GetOrientationQuaternion();
    // A quaternion and its negative describe the same rotation, hence the absolute value; for unit
    // quaternions it reaches 1 when the rotations match.
    if (force || std::fabs(q.dotProduct(sceneNode->getRotation())) < 1.0f) {
        sceneNode->setRotation(q);
        wrote = true;
    }
    if (force || positionDirty != 0) {
        positionDirty = 0;
        sceneNode->setPosition(position);
        wrote = true;
    }
    if (force || scaleDirty != 0) {
        scaleDirty = 0;
        sceneNode->setScale(scale);
        wrote = true;
    }
    if (wrote) {
        sceneNode->recomputeAbsoluteTransform(true, false);
        OnNodeSynced();
    }
}

float CGameObject::GetHeightAboveGround(float offset) {
    if (motion == nullptr) {
        return 0.0f;
    }
    // A rider whose carrier has gone has no ground of its own this frame.
    if (carrierId != -1 && CGameObjectManager::GetInstance() != nullptr &&
        CGameObjectManager::GetInstance()->GetObject(carrierId) == nullptr) {
        return 0.0f;
    }
    // The node's placed position is preferred to `position`, as the two can differ, for example
    // when the node hangs under another parent.
    Vec3 start = position;
    if (sceneNode != nullptr && sceneNode->getParent() != nullptr) {
        start = PlacedNodePosition(*sceneNode);
    }
    // The offset raises the start of the ray and is part of the result: a start at 30 with offset
    // 50 over ground at 10 gives 70.
    start.z += offset;
    const ObjectServices& services = Services();
    // Without a collision service, or when the ray finds nothing, the answer is the height above z
    // = 0.
    if (services.collision == nullptr) {
        return start.z;
    }
    Vec3 hit;
    Vec3 normal;
    if (services.collision->RayTestIgnoring(start, Vec3(start.x, start.y, kGroundDepth),
                                            motion->group, motion->mask, hit, normal,
                                            motion->GetCollisionObject(), nullptr)) {
        return start.z - hit.z;
    }
    return start.z;
}

// A miss returns the zero vector and leaves `normal` unwritten, so a caller cannot tell it from a
// hit exactly at the origin.
Vec3 CGameObject::RayCast(const Vec3& from, const Vec3& to, int32_t group, int32_t mask,
                          Vec3* normal) {
    const ObjectServices& services = Services();
    if (motion == nullptr || services.collision == nullptr) {
        return Vec3();
    }
    // A negative group or mask stands for the object's own.
    if (group < 0) {
        group = motion->group;
    }
    if (mask < 0) {
        mask = motion->mask;
    }
    Vec3 hit;
    Vec3 hitNormal;
    if (!services.collision->RayTestIgnoring(from, to, group, mask, hit, hitNormal,
                                             motion->GetCollisionObject(), nullptr)) {
        return Vec3();
    }
    if (normal != nullptr) {
        *normal = hitNormal;
    }
    return hit;
}

aabbox3df CGameObject::GetWorldBoundingBox() {
    if (sceneNode != nullptr) {
        const aabbox3df& local = sceneNode->getBoundingBox();
        return aabbox3df(local.minEdge + position, local.maxEdge + position);
    }
    // The box stands on the object's position instead of being centred on it: at height 10 with
    // scale 2 it spans 10 to 210 in z and 100 to each side.
    return aabbox3df(
        Vec3(position.x - kNodelessHalfWidth * scale.x, position.y - kNodelessHalfWidth * scale.y,
             position.z),
        Vec3(position.x + kNodelessHalfWidth * scale.x, position.y + kNodelessHalfWidth * scale.y,
             position.z + kNodelessHeight * scale.z));
}

Vec3 CGameObject::GetCenter() const {
    return Vec3(position.x, position.y,
                position.z + (motion != nullptr ? motion->GetCentreHeight() : 0.0f));
}

// Without a node or the bone this falls back to the object's centre, whereas RootBoneWorldPoint
// falls back to its position.
Vec3 CGameObject::GetRootBonePosition() {
    if (sceneNode != nullptr) {
        const SceneNodeRef bone = vertix::scene::findNodeByName(sceneNode.get(), "Bip001");
        if (bone != nullptr) {
            return PlacedNodePosition(*bone);
        }
    }
    return GetCenter();
}

// An object facing straight up or down yields the zero vector, so callers cannot count on unit
// length.
Vec3 CGameObject::GetPlanarHeading() const {
    Vec3 heading(forward.x, forward.y, 0.0f);
    if (heading.x != 0.0f || heading.y != 0.0f) {
        heading.normalize();
    }
    return heading;
}

void CLinkedObjectGroup::ApplyOwnerScale(CGameObject& owner) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    // Ids that no longer resolve to an object are skipped. Members get the owner's scale as it is,
    // not multiplied by their own.
    for (const int32_t memberId : memberIds) {
        if (CGameObject* member = manager->GetObject(memberId)) {
            member->SetScale(owner.scale);
        }
    }
}
