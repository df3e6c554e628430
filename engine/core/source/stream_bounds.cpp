/*
 * Computes the axis-aligned box around the elements of a vertex stream, read from raw memory at a
 * given stride. The plain version picks a template instance by value type, while the transformed
 * one handles floats only and moves each point through a matrix first. At most three components
 * count, and missing ones are taken as 0.
 */
#include "vertix/core/stream_bounds.h"

#include <algorithm>
#include <cstring>

#include "vertix/video/vertex_attribute.h"

namespace vertix::core {

namespace {

// Widens in the stream's own type, so that unsigned values compare as
// unsigned and signed ones as signed; the corners become floats at the end.
template <class T>
void boundsOf(const uint8_t* p, uint32_t components, uint32_t stride, uint32_t count,
              aabbox3d<float>& box) {
    const uint32_t n = std::min(components, 3u);
    T lo[3] = {};
    T hi[3] = {};
    for (uint32_t c = 0; c < n; ++c) {
        // The first element seeds both corners, so a box away from the origin is not stretched to
        // include it. This needs a count of at least 1, which the caller ensures.
        std::memcpy(&lo[c], p + c * sizeof(T), sizeof(T));
        hi[c] = lo[c];
    }
    for (uint32_t e = 1; e < count; ++e) {
        const uint8_t* el = p + static_cast<size_t>(e) * stride;
        for (uint32_t c = 0; c < n; ++c) {
            T v;
            std::memcpy(&v, el + c * sizeof(T), sizeof(T));
            // A NaN in a later float element fails both tests and leaves the corners as they are.
            if (v < lo[c])
                lo[c] = v;
            if (v > hi[c])
                hi[c] = v;
        }
    }
    box.minEdge = {static_cast<float>(lo[0]), static_cast<float>(lo[1]), static_cast<float>(lo[2])};
    box.maxEdge = {static_cast<float>(hi[0]), static_cast<float>(hi[1]), static_cast<float>(hi[2])};
}

}  // namespace

void computeStreamBounds(const void* first, uint32_t valueType, uint32_t components,
                         uint32_t stride, uint32_t count, aabbox3d<float>& box) {
    // An unknown type leaves the box untouched, even for an empty stream. With a known type, a
    // count of 0 sets the box to the origin and never reads first.
    if (valueType >= video::EVVT_COUNT) {
        return;
    }
    if (count == 0) {
        box = aabbox3d<float>(0, 0, 0, 0, 0, 0);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(first);
    switch (valueType) {
        case video::EVVT_BYTE:
            boundsOf<int8_t>(p, components, stride, count, box);
            break;
        case video::EVVT_UBYTE:
            boundsOf<uint8_t>(p, components, stride, count, box);
            break;
        case video::EVVT_SHORT:
            boundsOf<int16_t>(p, components, stride, count, box);
            break;
        case video::EVVT_USHORT:
            boundsOf<uint16_t>(p, components, stride, count, box);
            break;
        case video::EVVT_INT:
            boundsOf<int32_t>(p, components, stride, count, box);
            break;
        case video::EVVT_UINT:
            boundsOf<uint32_t>(p, components, stride, count, box);
            break;
        // Types without a case of their own are read as floats.
        default:
            boundsOf<float>(p, components, stride, count, box);
            break;
    }
}

void computeTransformedStreamBounds(const void* first, uint32_t valueType, uint32_t components,
                                    uint32_t stride, uint32_t count, aabbox3d<float>& box,
                                    const CMatrix4<float>& matrix) {
    // Other types leave the box as the caller passed it.
    if (valueType != video::EVVT_FLOAT) {
        return;
    }
    if (count == 0) {
        box = aabbox3d<float>(0, 0, 0, 0, 0, 0);
        return;
    }
    const uint32_t n = std::min(components, 3u);
    const auto* p = static_cast<const uint8_t*>(first);
    for (uint32_t e = 0; e < count; ++e) {
        // Missing components enter the transform as 0, so the matrix can still move a
        // two-component point along z.
        float v[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(v, p + static_cast<size_t>(e) * stride, n * sizeof(float));
        const vector3d<float> t = matrix.transformVect(vector3d<float>(v[0], v[1], v[2]));
        // The first point replaces whatever the box held; later ones only widen it.
        if (e == 0) {
            box.reset(t);
        } else {
            box.addInternalPoint(t);
        }
    }
}

}  // namespace vertix::core
