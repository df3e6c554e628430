#include "vertix/core/transform_box.h"

#include <algorithm>
#include <cstring>

namespace vertix::core {

// Each output extent is the translation plus, per input axis, the smaller
// (or larger) of the two ends' contributions: no corner needs to be formed.
void TransformBox(const float m[16], float box[6]) {
    float result[6];
    for (int axis = 0; axis < 3; ++axis) {
        float low = m[12 + axis];
        float high = m[12 + axis];
        for (int k = 0; k < 3; ++k) {
            const float e0 = box[k] * m[4 * k + axis];
            const float e1 = box[3 + k] * m[4 * k + axis];
            low += std::min(e0, e1);
            high += std::max(e0, e1);
        }
        result[axis] = low;
        result[3 + axis] = high;
    }
    std::memcpy(box, result, sizeof(result));
}

}  // namespace vertix::core
