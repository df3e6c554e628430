/*
 * Turns a reference frame into three camera axes with quaternions, removes a dying transform from
 * its owner's list, and formats text into a fixed-size buffer. The axis computation only reads the
 * stored frame, so calls do not build on one another.
 */
#include "transform.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "vertix/core/quaternion.h"

using vertix::core::quaternion;
using vertix::core::vector3df;

namespace {

// The right-handed rotation by `degrees` about `axis`; a zero axis turns
// nothing.
quaternion AxisAngle(vector3df axis, float degrees) {
    if (axis.getLengthSQ() == 0.0f) {
        return quaternion();
    }
    axis.normalize();
    // Quaternions take half the angle, hence 360 rather than 180: 90 degrees gives π/4.
    const double half = degrees * 3.14159265358979323846 / 360.0;
    const float s = static_cast<float>(std::sin(half));
    return quaternion(axis.x * s, axis.y * s, axis.z * s, static_cast<float>(std::cos(half)));
}

vector3df Turn(const quaternion& q, const vector3df& v) {
    // The conjugate stands in for the inverse, which holds only for unit quaternions such as those
    // from AxisAngle.
    const quaternion r = q * quaternion(v.x, v.y, v.z, 0.0f) * q.getConjugate();
    return vector3df(r.x, r.y, r.z);
}

}  // namespace

CTransform::~CTransform() {
    // The list must outlive the transform, or be detached first with SetOwner(nullptr).
    if (mOwner != nullptr) {
        const auto it = std::find(mOwner->begin(), mOwner->end(), this);
        if (it != mOwner->end()) {
            mOwner->erase(it);
        }
    }
}

void CTransform::ComputeAxes(const CameraPlacement& placement, vector3df& right, vector3df& forward,
                             vector3df& up) {
    const float pitch = placement.rotation.x;
    const float yaw = placement.rotation.y;
    const float roll = placement.rotation.z;
    vector3df upAxis = mUp;
    vector3df forwardAxis = Turn(AxisAngle(mUp, yaw), mForward);
    // Each turn leaves its own axis unchanged, so yaw skips up, pitch skips right and roll skips
    // forward. With no yaw, (0, 1, 0) × (0, 0, 1) gives right as (1, 0, 0).
    vector3df rightAxis = forwardAxis.crossProduct(upAxis);
    const quaternion pitchTurn = AxisAngle(rightAxis, pitch);
    forwardAxis = Turn(pitchTurn, forwardAxis);
    upAxis = Turn(pitchTurn, upAxis);
    const quaternion rollTurn = AxisAngle(forwardAxis, roll);
    rightAxis = Turn(rollTurn, rightAxis);
    upAxis = Turn(rollTurn, upAxis);
    right = rightAxis.normalize();
    forward = forwardAxis.normalize();
    up = upAxis.normalize();
}

int FormatToBuffer256(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A result of 256 or more means the text was cut, and a negative one means formatting failed.
    const int length = std::vsnprintf(buffer, 256, format, args);
    va_end(args);
    return length;
}
