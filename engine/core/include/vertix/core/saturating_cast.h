// Conversions of outside numbers (file attributes, wheel deltas) that never
// overflow: a float beyond int32 takes the nearest end, a NaN gives 0.
#pragma once

#include <cstdint>

namespace vertix::core {

// Truncated toward zero and saturated.
inline int32_t truncateToInt32(float f) {
    if (!(f == f)) {
        return 0;
    }
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(f);
}

// A wide sum or product brought back to int32 at the nearest end.
inline int32_t saturateToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace vertix::core
