/*
 * Works out where a dock point is, which way it faces and which screen rectangle stands for it.
 * Position changes here go through SetPosition, which also files the point in the dock manager's
 * grid; writing the position field directly would leave the grid behind. A moving point is placed
 * again by Update, either from a named model node or from an offset that Attach stored in the
 * target's frame. The target is held as an id and looked up on each use, so one that has vanished
 * shows up as null instead of a stale pointer.
 */
#include "dock_point.h"

#include <cmath>

#include "dock_manager.h"
#include "object_axes.h"
#include "object_manager.h"
#include "world_geometry.h"

using vertix::core::matrix4;
using vertix::core::quaternion;
using vertix::scene::ISceneNode;

namespace {

// The screen rectangle reaches a tenth of each screen side around the point.
constexpr float kScreenRectFraction = 0.05f;
constexpr float kScreenRectMaxDistance = 10000.0f;
const Vec3 kModelForward(0.0f, -1.0f, 0.0f);

CGameObject* liveTarget(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

// The rotation of Euler angles in degrees (x, then y, then z), normalised.
quaternion quaternionFromEulerDegrees(const Vec3& degrees) {
    // Quaternions take half the angle, so this one factor converts degrees to radians and halves
    // them. A turn of 90 degrees about z gives sz = cz = 0.707 and the result (0, 0, 0.707,
    // 0.707).
    constexpr double kHalfToRadians = 3.14159265358979323846 / 360.0;
    const double sx = std::sin(degrees.x * kHalfToRadians);
    const double cx = std::cos(degrees.x * kHalfToRadians);
    const double sy = std::sin(degrees.y * kHalfToRadians);
    const double cy = std::cos(degrees.y * kHalfToRadians);
    const double sz = std::sin(degrees.z * kHalfToRadians);
    const double cz = std::cos(degrees.z * kHalfToRadians);
    quaternion q(static_cast<float>(sx * cy * cz - cx * sy * sz),
                 static_cast<float>(cx * sy * cz + sx * cy * sz),
                 static_cast<float>(cx * cy * sz - sx * sy * cz),
                 static_cast<float>(cx * cy * cz + sx * sy * sz));
    return q.normalize();
}

}  // namespace

// --- Fixed points ---

void CDockPoint::ApplyPlacement(const PlacementRecord& record) {
    id = record.objectId;
    SetPosition(record.position);
    // The facing is written directly because SetFacing would drop its vertical part. A zero
    // rotation gives (0, -1, 0), and z = 90 gives (1, 0, 0).
    constexpr double kToRadians = 3.14159265358979323846 / 180.0;
    const double x = record.rotation.x * kToRadians;
    const double y = record.rotation.y * kToRadians;
    const double z = record.rotation.z * kToRadians;
    // The model's forward axis (0, -1, 0) turned by the placement rotation.
    facing = Vec3(
        static_cast<float>(std::cos(x) * std::sin(z) - std::sin(x) * std::sin(y) * std::cos(z)),
        static_cast<float>(-(std::sin(x) * std::sin(y) * std::sin(z) + std::cos(x) * std::cos(z))),
        static_cast<float>(-std::sin(x) * std::cos(y)));
}

void CDockPoint::SetPosition(const Vec3& newPosition) {
    position = newPosition;
    if (CDockManager* manager = CDockManager::GetInstance()) {
        manager->grid.File(*this);
    }
}

void CDockPoint::SetFacing(const Vec3& v) {
    facing = Vec3(v.x, v.y, 0.0f);
    NormaliseAxis(facing);
}

bool CDockPoint::GetScreenRect(int32_t rect[4]) {
    CDockManager* manager = CDockManager::GetInstance();
    const IDockView* view = manager != nullptr ? manager->View() : nullptr;
    DockCameraPose pose;
    if (view == nullptr || !view->GetCameraPose(pose)) {
        return false;
    }
    if (pose.position.getDistanceFrom(position) > kScreenRectMaxDistance) {
        return false;
    }
    Vec3 toPoint(position.x - pose.position.x, position.y - pose.position.y, 0.0f);
    Vec3 toTarget(pose.target.x - pose.position.x, pose.target.y - pose.position.y, 0.0f);
    NormaliseAxis(toPoint);
    NormaliseAxis(toTarget);
    // The test amounts to a dot product below 0.5, which is more than 60 degrees off the camera's
    // horizontal line of sight. At exactly 60 degrees the left side is 90 and the point still
    // passes; at 90 degrees it is 180 and the point is rejected.
    if (180.0f - 180.0f * toPoint.dotProduct(toTarget) > 90.0f) {
        return false;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!view->ProjectToScreen(position, x, y)) {
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    view->GetScreenSize(width, height);
    // The larger side sets the horizontal half-extent whichever way the screen is turned. At 1920
    // by 1080, a is 96 and b is 54, so the rectangle is 192 by 108 around the point.
    const int32_t larger = std::max(width, height);
    const int32_t smaller = std::min(width, height);
    const auto a = static_cast<int32_t>(static_cast<float>(larger) * kScreenRectFraction);
    const auto b = static_cast<int32_t>(static_cast<float>(smaller) * kScreenRectFraction);
    rect[0] = x - a;
    rect[1] = y - b;
    rect[2] = x + a;
    rect[3] = y + b;
    return true;
}

// --- Moving points ---

bool CMovingDockPoint::GetScreenRect(int32_t rect[4]) {
    CGameObject* target = liveTarget(targetId);
    if (target == nullptr) {
        return false;
    }
    target->UpdateScreenRect();
    for (int i = 0; i < 4; ++i) {
        rect[i] = target->screenRect[i];
    }
    return true;
}

bool CMovingDockPoint::followNode(CGameObject& target) {
    target.SyncSceneNode(false);
    ISceneNode* node = FindChildNodeNoCase(target.sceneNode.get(), nodeName);
    if (node == nullptr) {
        return false;
    }
    // The sort position is the box centre for nodes flagged to use it.
    MoveTo(node->getSortPosition());
    const quaternion turn =
        quaternionFromEulerDegrees(MatrixToEulerDegrees(node->getAbsoluteMatrix())) *
        node->getRotation();
    Vec3 turned = turn.getMatrix().rotateVect(kModelForward);
    NormaliseAxis(turned);
    // SetFacing flattens the vector and normalises it again, so a tilted node still gives a
    // horizontal facing.
    SetFacing(turned);
    return true;
}

void CMovingDockPoint::Update(int32_t /*dt*/) {
    if (targetId == -1) {
        return;
    }
    CGameObject* target = liveTarget(targetId);
    if (target == nullptr) {
        // Clearing the id ends the binding: a later object with the same number is not followed
        // unless the id is set again. This runs before the suspended check, so a suspended point
        // lets go of a lost target too.
        targetId = -1;
        return;
    }
    if (suspended) {
        return;
    }
    const bool targetShown = target->HasFlags(object_flags::kVisible) && target->active != 0;
    // While the point is not suspended, enabled mirrors whether the target is shown, so a value
    // set elsewhere lasts only until the next update. Only the frame that switches it off skips
    // the move; later frames keep following the hidden target.
    if (enabled && !targetShown) {
        enabled = false;
        return;
    }
    if (!enabled && targetShown) {
        enabled = true;
    }
    if (!nodeName.empty()) {
        followNode(*target);
        return;
    }
    const matrix4 rotation = target->GetOrientationQuaternion().getMatrix();
    MoveTo(target->position + rotation.rotateVect(localOffset));
    Vec3 turned = rotation.rotateVect(kModelForward);
    NormaliseAxis(turned);
    SetFacing(turned);
}

void CMovingDockPoint::Attach(const Vec3& where, int32_t targetObjectId, const std::string& node) {
    targetId = targetObjectId;
    nodeName = node;
    CGameObject* target = liveTarget(targetId);
    // A node binding is placed at once and ignores `where`. If the target is not found, the point
    // stays put.
    if (!nodeName.empty()) {
        if (target != nullptr) {
            followNode(*target);
        }
        return;
    }
    MoveTo(where);
    if (target == nullptr) {
        return;
    }
    // Undoing the target's rotation here lets Update apply the current one. With the target at
    // (100, 0, 0) turned 180 degrees about z and `where` at (100, 50, 0), the stored offset is (0,
    // -50, 0); once the target turns back to zero, the point sits at (100, -50, 0).
    const Vec3 worldOffset = where - target->position;
    matrix4 inverse;
    if (InvertMatrix4(target->GetOrientationQuaternion().getMatrix(), inverse)) {
        localOffset = inverse.rotateVect(worldOffset);
    } else {
        // A degenerate orientation keeps the offset in world orientation.
        localOffset = worldOffset;
    }
}
