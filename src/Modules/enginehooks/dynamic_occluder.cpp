/*
 * Turns the eight corners of a box into six outward faces and, for each camera, into the planes
 * that bound the space hidden behind that box. Read and SetCorners fill the corners, the bounding
 * box and the faces; Update then picks the faces turned to the camera, adds a plane through the
 * camera for each outline edge in view, and decides whether the occluder counts this frame.
 * OccludesBox tests a box against the planes Update left behind, so its answer has meaning only
 * after an Update that ended active.
 */
#include "dynamic_occluder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "vertix/io/read_file.h"
#include "vertix/logger.h"

using vertix::core::aabbox3df;
using vertix::core::vector3df;

namespace {

// Each face: the corners of its normal's cross product (b - a) x (c - a),
// then its four edges.
struct SFaceLayout {
    uint16_t a, b, c;
    uint16_t edges[4][2];
};

// Each of the 12 edges stands in exactly two faces, and the two list it in opposite directions (0
// to 1 in the first face, 1 to 0 in the third). Update relies on both: on the pairing to find the
// outline, and on the direction to turn the side planes outward.
constexpr SFaceLayout kFaceLayouts[6] = {
    {0, 1, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}}, {4, 7, 6, {{4, 7}, {7, 6}, {6, 5}, {5, 4}}},
    {0, 4, 5, {{0, 4}, {4, 5}, {5, 1}, {1, 0}}}, {3, 2, 6, {{3, 2}, {2, 6}, {6, 7}, {7, 3}}},
    {0, 3, 7, {{0, 3}, {3, 7}, {7, 4}, {4, 0}}}, {1, 5, 6, {{1, 5}, {5, 6}, {6, 2}, {2, 1}}},
};

// A zero-length vector stays zero.
vector3df normalisedOrZero(const vector3df& v) {
    // Corners that coincide or lie in a line give a cross product of length 0; dividing by it
    // would put NaN into the normal and from there into the planes.
    const float length = v.getLength();
    return length != 0.0f ? v * (1.0f / length) : v;
}

// The box corner farthest along the normal.
vector3df farthestCorner(const aabbox3df& box, const vector3df& n) {
    return {n.x >= 0.0f ? box.maxEdge.x : box.minEdge.x,
            n.y >= 0.0f ? box.maxEdge.y : box.minEdge.y,
            n.z >= 0.0f ? box.maxEdge.z : box.minEdge.z};
}

// The box corner nearest along the normal.
vector3df nearestCorner(const aabbox3df& box, const vector3df& n) {
    return {n.x >= 0.0f ? box.minEdge.x : box.maxEdge.x,
            n.y >= 0.0f ? box.minEdge.y : box.maxEdge.y,
            n.z >= 0.0f ? box.minEdge.z : box.maxEdge.z};
}

float planeValue(const SOccluderPlane& plane, const vector3df& p) {
    return plane.normal.dotProduct(p) + plane.d;
}

bool boxesOverlap(const aabbox3df& a, const aabbox3df& b) {
    // The comparisons are strict, so boxes that only share a side still overlap.
    return !(a.minEdge.x > b.maxEdge.x || a.maxEdge.x < b.minEdge.x || a.minEdge.y > b.maxEdge.y ||
             a.maxEdge.y < b.minEdge.y || a.minEdge.z > b.maxEdge.z || a.maxEdge.z < b.minEdge.z);
}

float clampInto(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

bool readFloat(vertix::io::IReadFile* stream, float* value) {
    uint8_t bytes[4];
    if (stream->read(bytes, 4) != 4) {
        return false;
    }
    // The bytes are joined lowest first whatever the machine's own byte order: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0.
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    std::memcpy(value, &bits, 4);
    return true;
}

}  // namespace

bool OccluderFaceOrder(const SOccluderFace& a, const SOccluderFace& b) {
    const vector3df& p = a.normal;
    const vector3df& q = b.normal;
    if (p.x != q.x) {
        return p.x < q.x;
    }
    if (p.y != q.y) {
        return p.y < q.y;
    }
    return p.z < q.z;
}

bool OccluderEdgeOrder(const SOccluderEdge& a, const SOccluderEdge& b) {
    return a.key < b.key;
}

// The box starts inside out, so the first corner replaces both of its edges in SetCorners.
CDynamicOccluder::CDynamicOccluder(void* owner)
    : mBox(vector3df(FLT_MAX, FLT_MAX, FLT_MAX), vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX)),
      mOwner(owner) {}

bool CDynamicOccluder::Read(int32_t id, vertix::io::IReadFile* stream) {
    if (stream == nullptr) {
        return false;
    }
    // All 96 bytes of a record go into this local array first, so a short stream returns before
    // any member is touched.
    vector3df corners[8];
    for (vector3df& corner : corners) {
        if (!readFloat(stream, &corner.x) || !readFloat(stream, &corner.y) ||
            !readFloat(stream, &corner.z)) {
            return false;
        }
    }
    SetCorners(id, corners);
    return true;
}

void CDynamicOccluder::SetCorners(int32_t id, const vector3df corners[8]) {
    for (uint32_t i = 0; i < 8; ++i) {
        mCorners[i] = corners[i];
        mBox.minEdge.x = std::min(mBox.minEdge.x, corners[i].x);
        mBox.minEdge.y = std::min(mBox.minEdge.y, corners[i].y);
        mBox.minEdge.z = std::min(mBox.minEdge.z, corners[i].z);
        mBox.maxEdge.x = std::max(mBox.maxEdge.x, corners[i].x);
        mBox.maxEdge.y = std::max(mBox.maxEdge.y, corners[i].y);
        mBox.maxEdge.z = std::max(mBox.maxEdge.z, corners[i].z);
    }
    BuildFaces();
    mGridId = id;
    mGridCenter = (mBox.minEdge + mBox.maxEdge) * 0.5f;
}

void CDynamicOccluder::BuildFaces() {
    mFaces.clear();
    for (const SFaceLayout& layout : kFaceLayouts) {
        SOccluderFace face;
        const vector3df& a = mCorners[layout.a];
        // Outward: the corner order turns the cross product inward.
        face.normal =
            normalisedOrZero((mCorners[layout.b] - a).crossProduct(mCorners[layout.c] - a));
        face.normal = face.normal * -1.0f;
        for (uint32_t e = 0; e < 4; ++e) {
            SOccluderEdge& edge = face.edges[e];
            edge.first = layout.edges[e][0];
            edge.second = layout.edges[e][1];
            const uint32_t low = std::min(edge.first, edge.second);
            const uint32_t high = std::max(edge.first, edge.second);
            // The smaller index goes into the upper half, so direction does not matter: 1 to 2 and
            // 2 to 1 both give 65538 (1 * 65536 + 2).
            edge.key = low << 16 | high;
        }
        std::sort(std::begin(face.edges), std::end(face.edges), OccluderEdgeOrder);
        mFaces.push_back(face);
    }
    std::sort(mFaces.begin(), mFaces.end(), OccluderFaceOrder);
    // The list gets its full length here because AddPlane writes by index and never grows it;
    // mPlanesInUse tells how many entries count.
    mPlanes.assign(kPlaneCapacity, SOccluderPlane());
    mSilhouette.clear();
    mSilhouette.reserve(12);
}

bool CDynamicOccluder::AddPlane(const vector3df& normal, float d) {
    if (mPlanesInUse >= mPlanes.size()) {
        return false;
    }
    mPlanes[mPlanesInUse].normal = normal;
    mPlanes[mPlanesInUse].d = d;
    ++mPlanesInUse;
    return true;
}

// Rejects a box only when even its nearest corner lies in front of one plane. A box beyond a
// corner of the frustum may cross every plane and still pass, which costs work but never drops a
// visible occluder.
bool CDynamicOccluder::BoxInView(const SOcclusionView& context, const aabbox3df& box) const {
    if (!boxesOverlap(box, context.frustumBox)) {
        return false;
    }
    for (const SOccluderPlane& plane : context.frustumPlanes) {
        if (planeValue(plane, nearestCorner(box, plane.normal)) > 0.0f) {
            return false;
        }
    }
    return true;
}

// An edge is dropped only when one single plane has both ends in front of it; ends outside two
// different planes keep it. Plane 0 is left out, so an edge wholly in front of it still counts as
// in view.
bool CDynamicOccluder::EdgeInFrustum(const SOcclusionView& context, const vector3df& a,
                                     const vector3df& b) {
    for (uint32_t i = 1; i < 6; ++i) {
        const SOccluderPlane& plane = context.frustumPlanes[i];
        if (planeValue(plane, a) > 0.0f && planeValue(plane, b) > 0.0f) {
            return false;
        }
    }
    return true;
}

// The cheap tests come first: enabled, depth, size, then view. A return before the planes are
// reset leaves those of an earlier frame in place with mActive false, so callers must ask IsActive
// before OccludesBox.
void CDynamicOccluder::Update(const SOcclusionView& context) {
    mActive = mEnabled;
    if (!mEnabled || mFaces.empty()) {
        mActive = false;
        return;
    }
    const float* m = context.viewProjection;
    const vector3df center = (mBox.minEdge + mBox.maxEdge) * 0.5f;
    const float w = m[3] * center.x + m[7] * center.y + m[11] * center.z + m[15];
    // Besides dropping boxes whose centre is behind or very near the camera, this keeps the
    // division by w below away from zero and negative values.
    if (w <= 1.0f) {
        mSizeMeasure = -1.0f;
        mActive = false;
        return;
    }
    const vector3df half = (mBox.maxEdge - mBox.minEdge) * 0.5f;
    const float s = half.getLengthSQ();
    // The size needed grows with depth. A 10 x 10 x 20 box has s = 25 + 25 + 100 = 150; with a
    // sizeFactor of 0.5 it passes at w = 100 (150 > 50) and fails at w = 400 (150 < 200).
    mActive = s > context.sizeFactor * w;
    mSizeMeasure = s / w;
    if (!mActive) {
        return;
    }
    if (!BoxInView(context, mBox)) {
        mActive = false;
        return;
    }

    const vector3df& camera = context.cameraPosition;
    mPlanesInUse = 0;
    mSilhouette.clear();
    for (const SOccluderFace& face : mFaces) {
        // Any corner of the face would do, since all of them should lie in its plane; the same
        // point fixes the plane's d below.
        const vector3df& r = mCorners[face.edges[0].first];
        if (face.normal.dotProduct(camera - r) > 0.0f) {
            mSilhouette.insert(mSilhouette.end(), std::begin(face.edges), std::end(face.edges));
            AddPlane(face.normal, -face.normal.dotProduct(r));
        }
    }
    // No face is turned to the camera when it stands inside the box, and such a box hides nothing.
    if (mPlanesInUse == 0) {
        mActive = false;
        return;
    }

    // Sorting brings equal keys together for the run count below. Three front faces give 12
    // entries: 3 shared edges twice each, and 6 single ones that form the outline.
    std::sort(mSilhouette.begin(), mSilhouette.end(), OccluderEdgeOrder);
    const uint32_t facePlanes = mPlanesInUse;
    for (size_t i = 0; i < mSilhouette.size();) {
        size_t same = i + 1;
        while (same < mSilhouette.size() && mSilhouette[same].key == mSilhouette[i].key) {
            ++same;
        }
        // Edges between two front faces appear twice and bound nothing. The
        // box's 12 edges and 6 faces never need more planes than the list
        // holds, whatever the corners.
        if (same - i == 1) {
            const vector3df& a = mCorners[mSilhouette[i].first];
            const vector3df& b = mCorners[mSilhouette[i].second];
            if (EdgeInFrustum(context, a, b)) {
                // The order of the product matters: with the edge directions of the layout table
                // it points the normal away from the hidden space, and swapping a and b would turn
                // it round. An edge in line with the camera gives a zero normal, whose plane value
                // of 0 makes OccludesBox refuse every box.
                const vector3df n = normalisedOrZero((b - camera).crossProduct(a - camera));
                AddPlane(n, -n.dotProduct(camera));
            }
        }
        i = same;
    }
    if (mPlanesInUse > facePlanes) {
        mActive = true;
    } else if (mSilhouette.size() == 4 && mPlanesInUse == 1) {
        // One face turned to the camera with every edge out of view.
        aabbox3df faceBox(vector3df(FLT_MAX, FLT_MAX, FLT_MAX),
                          vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));
        for (const SOccluderEdge& edge : mSilhouette) {
            for (uint16_t index : {edge.first, edge.second}) {
                faceBox.addInternalPoint(mCorners[index]);
            }
        }
        // The face either fills the whole view or lies outside it, and the box around its corners
        // tells which. When it fills the view, its own plane is the only one OccludesBox needs.
        mActive = BoxInView(context, faceBox);
    } else {
        mActive = false;
    }

    // Clamping the camera into the box gives the nearest point of the box, so the distance is 0
    // from inside. Early returns above leave the former distance.
    const vector3df nearest(clampInto(camera.x, mBox.minEdge.x, mBox.maxEdge.x),
                            clampInto(camera.y, mBox.minEdge.y, mBox.maxEdge.y),
                            clampInto(camera.z, mBox.minEdge.z, mBox.maxEdge.z));
    mDistanceSq = camera.getDistanceFromSQ(nearest);
}

// If the corner farthest along a normal is behind the plane, the whole box is. For normal (0, 0,
// 1) and d = -2, a box reaching z = 1.9 gives -0.1 and passes, while one reaching z = 2 gives 0
// and is not hidden. With no planes in use the loop is skipped and the answer is true.
bool CDynamicOccluder::OccludesBox(const aabbox3df& box) const {
    for (uint32_t i = mPlanesInUse; i-- > 0;) {
        const SOccluderPlane& plane = mPlanes[i];
        // A box touching a plane is not behind it: a building whose box is
        // its own occluder must not hide itself.
        if (planeValue(plane, farthestCorner(box, plane.normal)) >= 0.0f) {
            return false;
        }
    }
    return true;
}
