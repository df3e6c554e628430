/*
 * Builds the quaternion that turns one direction onto another, normalising both first so that
 * their lengths do not matter. Nearly equal and nearly opposite directions have their own
 * branches, as the general formula divides by a value that reaches zero for opposite ones.
 */
#include "vertix/core/rotate_towards.h"

#include <cmath>

namespace vertix::core {
namespace {

vector3df unitOrZeroForRotation(vector3df v) {
    if (v.getLengthSQ() > 0.0f) {
        v.normalize();
    }
    return v;
}

}  // namespace

quaternion RotateTowardsVector(const vector3df& fromIn, const vector3df& toIn) {
    const vector3df from = unitOrZeroForRotation(fromIn);
    const vector3df to = unitOrZeroForRotation(toIn);
    const float d = from.dotProduct(to);
    if (d >= 0.999999f) {
        return quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (d <= -0.999999f) {
        // Any axis perpendicular to from will do for a half turn. This is the X axis crossed with
        // from, or the Y axis when from lies almost along X and that product would vanish.
        vector3df axis = from.y * from.y + from.z * from.z > 1e-6f
                             ? vector3df(0.0f, -from.z, from.y)
                             : vector3df(from.z, 0.0f, -from.x);
        axis = unitOrZeroForRotation(axis);
        // cosf of a quarter turn in single precision: a half turn's w.
        return quaternion(axis.x, axis.y, axis.z, -4.371139e-8f);
    }
    // s is twice the cosine of the half angle. For a right angle d is 0, s is 1.414, and both w
    // and the axis length come to 0.707.
    const float s = std::sqrt(2.0f * (1.0f + d));
    const vector3df axis = from.crossProduct(to) / s;
    return quaternion(axis.x, axis.y, axis.z, s * 0.5f);
}

}  // namespace vertix::core
