// Transform and placement: the object's own position, axes, scale and
// orientation blend, mirrored into its scene node; ground snapping and ray
// tests. (The least the object needs until placement is written in full.)
#include "game_object.h"
#include "object_components.h"

void CGameObject::ApplyPlacement(const PlacementRecord& record) {
    id = record.objectId;
    position = record.position;
    homePosition = record.position;
    rotation = record.rotation;
    scale = record.scale;
    active = record.active;
    flags =
        record.visible != 0 ? (flags | object_flags::kVisible) : (flags & ~object_flags::kVisible);
    flags = record.gridFiled != 0 ? (flags | object_flags::kGridFiled)
                                  : (flags & ~object_flags::kGridFiled);
    stateId = record.stateId;
}

void CGameObject::SetPosition(const Vec3& newPosition) {
    previousPosition = position;
    position = newPosition;
    positionDirty = 1;
}

void CGameObject::MoveTo(const Vec3& target) {
    SetPosition(target);
}

void CGameObject::SetScale(const Vec3& newScale) {
    scale = newScale;
    scaleDirty = 1;
}

void CGameObject::FaceDirection(const Vec3&, int32_t) {}

void CGameObject::SetOrientation(const Vec3&, const Vec3&, int32_t) {}

void CGameObject::SyncSceneNode(bool) {}

float CGameObject::GetHeightAboveGround(float) {
    return 0.0f;
}

Vec3 CGameObject::RayCast(const Vec3&, const Vec3& to, int32_t, int32_t, Vec3*) {
    return to;
}

vertix::core::aabbox3df CGameObject::GetWorldBoundingBox() {
    return vertix::core::aabbox3df(position);
}

Vec3 CGameObject::GetCenter() const {
    return position;
}

Vec3 CGameObject::GetRootBonePosition() {
    return GetCenter();
}

Vec3 CGameObject::GetPlanarHeading() const {
    return Vec3(forward.x, forward.y, 0.0f);
}

vertix::core::quaternion CGameObject::GetOrientationQuaternion() const {
    return vertix::core::quaternion();
}

void CGameObject::UpdateOrientationBlend(int32_t) {}

void CLinkedObjectGroup::ApplyOwnerScale(CGameObject&) {}
