// The shortest rotation between two directions, shared by the hero's
// steering and the particle emitters' path tangents.
#pragma once
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

namespace vertix::core {

// The shortest-arc rotation carrying `from` onto `to` (both normalised
// first). Opposite vectors give a half turn about an axis perpendicular to
// `from`, with w the single-precision cosine of a quarter turn.
quaternion RotateTowardsVector(const vector3df& from, const vector3df& to);

}  // namespace vertix::core
