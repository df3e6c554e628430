// Conversions between the engine's vectors and Bullet's. Private to the
// physics library.
#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"

inline btVector3 ToBt(const vertix::core::vector3df& v) {
    return btVector3(v.x, v.y, v.z);
}
inline vertix::core::vector3df FromBt(const btVector3& v) {
    return vertix::core::vector3df(v.x(), v.y(), v.z());
}
inline vertix::core::quaternion FromBt(const btQuaternion& q) {
    return vertix::core::quaternion(q.x(), q.y(), q.z(), q.w());
}
