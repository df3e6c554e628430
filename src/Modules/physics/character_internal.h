// Helpers shared by the controller's sources.
#pragma once

#include <LinearMath/btVector3.h>

#include <cfloat>

namespace character_detail {

inline constexpr btScalar kEpsilon = FLT_EPSILON;

// Short vectors stay as they are: dividing them would only amplify noise.
inline btVector3 NormalisedIfLong(const btVector3& v) {
    return v.length2() >= kEpsilon ? v / v.length() : v;
}

}  // namespace character_detail
