// The parametric-controller base, its record, the family and the members
// that map their parameter (axis, angle, plane, directions, cylinder).
#include "vertix/collada/parametric_controller.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vertix/core/text_utils.h"

namespace vertix::collada {

namespace {

// Copies the bytes instead of casting the pointer, so a field needs no particular alignment.
// Nothing is range-checked here: the caller must already know that sizeof(T) bytes at `at` are
// readable.
template <class T>
T readParametric(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

core::vector3df readParametricVector(const uint8_t* at) {
    return {readParametric<float>(at), readParametric<float>(at + 4),
            readParametric<float>(at + 8)};
}

// Radians in one turn and the inverse. The angle controller measures positions as fractions of a
// turn, so a quarter turn is 0.25, while the cylinder controller keeps its angle in radians.
constexpr float kFullTurn = 6.2831855f;
constexpr float kInverseTurn = 0.15915494f;

// Whether the `size` bytes at `at` lie inside the database's image.
bool insideParametricImage(const CColladaDatabase& database, const uint8_t* at, uint32_t size) {
    const SBinaryImage* image = database.getImage();
    if (image == nullptr || image->image == nullptr || at == nullptr) {
        return false;
    }
    const auto begin = reinterpret_cast<uintptr_t>(image->image);
    const auto where = reinterpret_cast<uintptr_t>(at);
    // The order of the tests keeps the unsigned arithmetic from wrapping: the start is compared
    // before it is subtracted, and the offset is known to be within the image before the remaining
    // size is computed. Comparing `where + size` with the end could overflow instead.
    return where >= begin && where - begin <= image->imageSize() &&
           image->imageSize() - (where - begin) >= size;
}

// Reads one border edge: the corner slots (0..2) it joins in its triangle and
// the point indices stored in those slots. False for a missing triangle record
// or a slot out of range.
bool readBorderEdge(const uint8_t* edge, const uint8_t* record, int32_t& first, int32_t& second,
                    int32_t& firstPoint, int32_t& secondPoint) {
    // An edge holds its triangle index at byte 0 and the two corner slots at bytes 4 and 8. The
    // slots become byte offsets into the triangle record below, so they must pass the range check
    // first; slot 2, for example, reads the point index at byte 16.
    first = readParametric<int32_t>(edge + 4);
    second = readParametric<int32_t>(edge + 8);
    if (record == nullptr || first < 0 || first > 2 || second < 0 || second > 2) {
        return false;
    }
    firstPoint = readParametric<int32_t>(record + 8 + 4 * first);
    secondPoint = readParametric<int32_t>(record + 8 + 4 * second);
    return true;
}

}  // namespace

// ---- base

CParametricController::CParametricController(const CColladaDatabase& database,
                                             const uint8_t* record,
                                             IParametricAnimationSource* source, uint32_t dataSize)
    : type_(readParametric<uint32_t>(record + kParametricType)),
      source_(source),
      record_(record),
      database_(database) {
    // A data block that does not resolve leaves data_ null. The computeWeights overrides that read
    // the block directly test for this and return 0 pairs.
    data_ = database_.resolve(record + kParametricData, dataSize);
}

// An absent name becomes an empty string, so callers never have to handle null.
const char* CParametricController::getName() const {
    const char* name = database_.getText(record_ + kParametricName);
    return name != nullptr ? name : "";
}

// The limit is the corner count of the cell a parameter falls in: 2 for a segment between keys, 3
// for a triangle, 4 for a tetrahedron. The pair array in applyToBlender has room for exactly 4, so
// a type with a larger cell needs that array enlarged too. An unknown type gives 0, which makes
// applyToBlender return false.
int32_t CParametricController::getMaxBlendCount() const {
    switch (type_) {
        case kParametricAxis:
        case kParametricAngle:
            return 2;
        case kParametricPlane:
        case kParametricDirection:
            return 3;
        case kParametricTetrahedra:
        case kParametricCylinder:
            return 4;
        default:
            return 0;
    }
}

// Resolves the whole run from the first entry through the requested one, so the range check covers
// the entry that is returned. For index 2 and size 12 it asks for 36 bytes and returns the start
// plus 24. The index is not compared with any stored entry count; a caller that has such a count
// must apply it itself.
const uint8_t* CParametricController::element(const void* relField, int64_t index,
                                              uint32_t size) const {
    if (relField == nullptr || index < 0 || size == 0) {
        return nullptr;
    }
    const uint64_t bytes = (uint64_t(index) + 1) * size;
    // Tested while still 64 bits wide, because narrowing first could wrap a huge index to a small
    // size that resolves and then return a pointer far past it.
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const uint8_t* first = database_.resolve(relField, uint32_t(bytes));
    return first != nullptr ? first + size_t(index) * size : nullptr;
}

// Turns a parameter into clip weights and writes them to the blender. On false no input, weight or
// active count has been set, so the previous blend stays in place, although the input list may
// already have grown.
bool CParametricController::applyToBlender(IParametricBlender& blender,
                                           const core::vector3df& parameter,
                                           core::vector3df* clamped) const {
    const int32_t maxCount = getMaxBlendCount();
    if (blender.getInputCount() < maxCount) {
        blender.resizeInputs(maxCount);
    }
    SParametricPair pairs[4];
    int32_t count = computeWeights(parameter, pairs, clamped);
    const int32_t inputs = blender.getInputCount();
    // The input count is read again after the resize and limits the pairs as well, so no pair is
    // written to an input the blender does not report.
    count = std::min(std::min(count, maxCount), inputs);
    if (count <= 0) {
        return false;
    }
    IRefCounted* animations[4] = {};
    for (int32_t i = 0; i < count; ++i) {
        animations[i] = source_ ? source_->getAnimation(pairs[i].clip) : nullptr;
    }
    // The active count is adjusted by difference instead of being recounted: each input subtracts
    // itself if its old weight was active and adds itself if the new one is. Going from weights
    // 0.7 and 0.3 to a single 1.0 changes 2 to 1, provided both old weights exceed kActiveWeight.
    int32_t active = blender.getActiveCount();
    // Runs over all inputs, not just the new pairs, so weights left from an earlier, larger blend
    // drop to 0. Those inputs keep the animation they had, since setInput is called for the used
    // ones alone.
    for (int32_t i = 0; i < inputs; ++i) {
        float weight = 0.f;
        if (i < count) {
            blender.setInput(i, animations[i]);
            weight = pairs[i].weight;
        }
        // The old weight has to be read before setWeight replaces it, or the active count would
        // drift.
        if (blender.getWeight(i) > kActiveWeight) {
            --active;
        }
        blender.setWeight(i, weight);
        if (weight > kActiveWeight) {
            ++active;
        }
    }
    blender.setActiveCount(active);
    return true;
}

// ---- type 0: keys along an axis

CParametricControllerAxis::CParametricControllerAxis(const CColladaDatabase& database,
                                                     const uint8_t* record,
                                                     IParametricAnimationSource* source)
    : CParametricController1D(database, record, source, kAxisDataSize) {
    if (const uint8_t* axis = element(field(k1DFrame), 0, 12)) {
        axis_ = readParametricVector(axis);
    }
}

// The dot product drops whatever part of the parameter lies across the axis. Going back through
// fromMemberSpace gives the nearest point on the axis line, which holds only for an axis of unit
// length.
float CParametricControllerAxis::toMemberSpace(const core::vector3df& parameter) const {
    return axis_.dotProduct(parameter);
}

core::vector3df CParametricControllerAxis::fromMemberSpace(float position) const {
    return axis_ * position;
}

// Finds the two keys around the parameter and weights them linearly. Each key is 8 bytes, the clip
// first and its position at byte 4, and the positions must ascend for the search to work. With
// keys at 0, 2 and 6 and x = 3, the search ends at index 2 and t is (3 - 2) / (6 - 2) = 0.25, so
// the key at 2 gets 0.75 and the key at 6 gets 0.25.
int32_t CParametricControllerAxis::computeWeights(const core::vector3df& parameter,
                                                  SParametricPair* pairs,
                                                  core::vector3df* clamped) const {
    if (data_ == nullptr) {
        return 0;
    }
    const STable keys = database_.getTableAt(field(k1DKeyCount), field(k1DKeys), 8);
    if (keys.empty()) {
        return 0;
    }
    const float x = toMemberSpace(parameter);
    auto position = [&](int32_t i) { return readParametric<float>(keys.at(i) + 4); };
    auto clip = [&](int32_t i) { return readParametric<uint32_t>(keys.at(i)); };
    // The first key whose position is not below x.
    int32_t low = 0;
    int32_t high = keys.count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (position(middle) < x) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // At or before the first key, or past the last, a single key takes the full weight and the
    // clamped parameter moves onto it. An x that is not a number fails every comparison in the
    // search and so ends at the first key.
    if (low == keys.count || low == 0) {
        const int32_t alone = low == 0 ? 0 : keys.count - 1;
        if (clamped != nullptr) {
            *clamped = fromMemberSpace(position(alone));
        }
        pairs[0] = {clip(alone), 1.f};
        return 1;
    }
    // Here low is at least 1 and below the count, and the search has left x above the key at low -
    // 1 and not above the key at low. The divisor is therefore positive, even when the table
    // repeats a position.
    const float a = position(low - 1);
    const float t = (x - a) / (position(low) - a);
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    int32_t count = 0;
    // Shares too small to matter are left out and the other one is not rescaled. An x exactly on a
    // key gives t = 1 and so yields that key alone.
    if (1.f - t > kBlendEpsilon) {
        pairs[count++] = {clip(low - 1), 1.f - t};
    }
    if (t > kBlendEpsilon) {
        pairs[count++] = {clip(low), t};
    }
    return count;
}

// ---- type 1: angle around an axis

CParametricControllerAngle::CParametricControllerAngle(const CColladaDatabase& database,
                                                       const uint8_t* record,
                                                       IParametricAnimationSource* source)
    : CParametricController1D(database, record, source, k1DDataSize) {
    if (const uint8_t* frame = element(field(k1DFrame), 0, 24)) {
        reference_ = readParametricVector(frame);
        axis_ = readParametricVector(frame + 12);
    }
    // Completes the frame, so it must follow the reads of both vectors. Angles grow from
    // reference_ towards second_: with the axis along z and the reference along x, second_ points
    // along y.
    second_ = axis_.crossProduct(reference_);
}

float CParametricControllerAngle::toMemberSpace(const core::vector3df& parameter) const {
    float angle = std::atan2(parameter.dotProduct(second_), parameter.dotProduct(reference_));
    // atan2 returns a negative angle for the half turn on the far side of the reference, and the
    // lift makes positions run from 0 to 1. A parameter pointing against second_ gives minus a
    // quarter turn and becomes 0.75. The parameter's length has no influence.
    if (angle < 0.f) {
        angle += kFullTurn;
    }
    return angle * kInverseTurn;
}

core::vector3df CParametricControllerAngle::fromMemberSpace(float position) const {
    const float angle = position * kFullTurn;
    return reference_ * std::cos(angle) + second_ * std::sin(angle);
}

// ---- type 3: directions

void CParametricControllerDirection::octantFrame(int32_t octant, core::vector3df& normal,
                                                 core::vector3df& tangent,
                                                 core::vector3df& bitangent) {
    const float inverseRoot3 = 1.f / std::sqrt(3.f);
    const float k = 1.f / std::sqrt(2.f);
    // Bits 4, 2 and 1 of the octant choose the signs of x, y and z, so octant 5 faces (1, -1, 1) /
    // sqrt(3), the middle of its octant.
    const float sx = (octant & 4) ? 1.f : -1.f;
    const float sy = (octant & 2) ? 1.f : -1.f;
    const float sz = (octant & 1) ? 1.f : -1.f;
    normal = core::vector3df(sx, sy, sz) * inverseRoot3;
    // The z term is chosen so that the dot product with the normal cancels: sy * k - sy * sz * sz
    // * k is 0 because sz squared is 1. Both vectors have unit length, hence the bitangent does as
    // well.
    tangent = core::vector3df(0.f, k, -sy * sz * k);
    bitangent = normal.crossProduct(tangent);
}

core::vector3df CParametricControllerDirection::normalizeDirection(
    const core::vector3df& direction) {
    // A zero vector has no direction to normalise, so it is given the x axis and the border search
    // still has a usable point.
    if (direction.x == 0.f && direction.y == 0.f && direction.z == 0.f) {
        return {1.f, 0.f, 0.f};
    }
    core::vector3df unit = direction;
    return unit.normalize();
}

CParametricControllerDirection::CParametricControllerDirection(const CColladaDatabase& database,
                                                               const uint8_t* record,
                                                               IParametricAnimationSource* source)
    : CParametricControllerTriangles(database, record, source, kTriDataSize) {}

// Projects the parameter from the origin onto the plane that touches the unit sphere at the
// octant's normal, then measures the offset from that point along the tangents. Dividing by
// `along` makes the result independent of the parameter's length. The negated comparison rejects
// directions at or behind a right angle to the normal, and also values that are not numbers.
bool CParametricControllerDirection::toMemberSpace(int32_t face, const core::vector3df& parameter,
                                                   float& u, float& v) const {
    core::vector3df normal, tangent, bitangent;
    octantFrame(face, normal, tangent, bitangent);
    const float along = normal.dotProduct(parameter);
    if (!(along > 0.f)) {
        return false;
    }
    const core::vector3df onPlane = parameter * (1.f / along) - normal;
    u = tangent.dotProduct(onPlane);
    v = bitangent.dotProduct(onPlane);
    return true;
}

// Undoes the projection up to length: the point on the octant's plane is pulled back onto the unit
// sphere.
core::vector3df CParametricControllerDirection::fromMemberSpace(int32_t face, float u,
                                                                float v) const {
    core::vector3df normal, tangent, bitangent;
    octantFrame(face, normal, tangent, bitangent);
    core::vector3df point = normal + tangent * u + bitangent * v;
    return point.normalize();
}

bool CParametricControllerDirection::direction(int32_t index, core::vector3df& out) const {
    const uint8_t* at = element(field(kTriDirections), index, 12);
    if (at == nullptr) {
        return false;
    }
    out = readParametricVector(at);
    return true;
}

// Follows the direction to the plane of the triangle's corners and takes the barycentric weights
// of the hit point. It works from the three-dimensional corners, so the octant in which the
// triangle was found does not matter.
int32_t CParametricControllerDirection::weightsForDirection(int32_t info, const core::vector3df& d,
                                                            SParametricPair* pairs) const {
    const uint8_t* record = element(field(kTriInfos), info, kTriInfoSize);
    if (record == nullptr) {
        return 0;
    }
    core::vector3df corners[3];
    for (int32_t i = 0; i < 3; ++i) {
        if (!direction(readParametric<int32_t>(record + 8 + 4 * i), corners[i])) {
            return 0;
        }
    }
    // Builds two axes within the triangle's plane, x along the edge from corner 0 to corner 1 and
    // y perpendicular to it, with m as the plane's normal. Corners and hit point can then be
    // compared in two dimensions.
    core::vector3df x = corners[1] - corners[0];
    x.normalize();
    core::vector3df m = (corners[2] - corners[0]).crossProduct(x);
    m.normalize();
    const core::vector3df y = x.crossProduct(m);
    // A degenerate triangle or a direction along its plane has no hit point.
    const float across = m.dotProduct(d);
    if (across == 0.f) {
        return 0;
    }
    // Scales d until it has the same distance along m as corner 0: with 0.5 for the corner and
    // 0.25 for d, the direction is doubled. Reversing m changes both signs, so the order of the
    // corners has no effect on the hit.
    const core::vector3df hit = d * (m.dotProduct(corners[0]) / across);
    auto plane = [&](const core::vector3df& p) {
        return core::vector2d<float>(p.dotProduct(x), p.dotProduct(y));
    };
    const core::vector3df barycentric =
        core::getBarycentric2D(plane(hit), plane(corners[0]), plane(corners[1]), plane(corners[2]));
    const float weights[3] = {barycentric.x, barycentric.y, barycentric.z};
    // One infinite or not-a-number value would spread through the blend weights, so the whole
    // result is given up instead.
    for (float weight : weights) {
        if (!std::isfinite(weight)) {
            return 0;
        }
    }
    return computeTriangleWeights(info, weights, pairs);
}

int32_t CParametricControllerDirection::computeWeights(const core::vector3df& parameter,
                                                       SParametricPair* pairs,
                                                       core::vector3df* clamped) const {
    if (data_ == nullptr) {
        return 0;
    }
    // Three sign bits give eight octants, so a larger stored count is cut to 8; a count of 0 or
    // less goes straight to the border search.
    const int32_t grids = std::min(readParametric<int32_t>(field(kTriGridCount)), 8);
    for (int32_t octant = 0; octant < grids; ++octant) {
        core::vector3df normal, tangent, bitangent;
        octantFrame(octant, normal, tangent, bitangent);
        // A direction can face the normals of several octants, so the search goes on until one of
        // their grids holds a triangle for it, and the first such octant wins.
        if (!(normal.dotProduct(parameter) > 0.f)) {
            continue;
        }
        // No weights are requested here, because weightsForDirection works them out from the
        // corners.
        const int32_t info = findTriangle(octant, parameter, nullptr);
        if (info >= 0) {
            if (clamped != nullptr) {
                *clamped = parameter;
            }
            return weightsForDirection(info, parameter, pairs);
        }
    }

    // Outside every triangle: the nearest point of the covered region's border.
    const core::vector3df p = normalizeDirection(parameter);
    const STable edges =
        database_.getTableAt(field(kTriBorderCount), field(kTriBorderEdges), kTriBorderEdgeSize);
    float best = 3.4028235e38f;
    int32_t bestTriangle = -1;
    core::vector3df bestPoint;
    for (int32_t i = 0; i < edges.count; ++i) {
        const uint8_t* edge = edges.at(i);
        const int32_t triangle = readParametric<int32_t>(edge);
        const uint8_t* record = element(field(kTriInfos), triangle, kTriInfoSize);
        int32_t first, second, firstPoint, secondPoint;
        core::vector3df e1, e2;
        if (!readBorderEdge(edge, record, first, second, firstPoint, secondPoint) ||
            !direction(firstPoint, e1) || !direction(secondPoint, e2)) {
            continue;
        }
        // Drops the part of p along the normal of the plane through both ends, which leaves the
        // nearest point on their great circle. That point may still lie beyond either end.
        core::vector3df n = e1.crossProduct(e2);
        n.normalize();
        core::vector3df q = p - n * n.dotProduct(p);
        q.normalize();
        // One minus the cosine grows with the angle, so it ranks angles without an arc cosine,
        // provided the stored directions have unit length. The point q counts as on the arc when
        // neither end is farther from it than the ends are from each other. For a 60 degree arc
        // the limit is 0.5: a q 20 degrees from one end and 40 from the other gives about 0.06 and
        // 0.23 and is kept.
        const float toFirst = 1.f - q.dotProduct(e1);
        const float arc = 1.f - e1.dotProduct(e2);
        const float toSecond = 1.f - q.dotProduct(e2);
        core::vector3df candidate;
        if (toFirst <= arc && toSecond <= arc) {
            candidate = q;
        } else if (toFirst < toSecond) {
            candidate = e1;
        } else {
            candidate = e2;
        }
        const float distance = 1.f - candidate.dotProduct(p);
        // The strict comparison lets the first listed edge win a tie and keeps a distance that is
        // not a number from being chosen.
        if (distance < best) {
            best = distance;
            bestTriangle = triangle;
            bestPoint = candidate;
        }
    }
    if (bestTriangle < 0) {
        return 0;
    }
    if (clamped != nullptr) {
        *clamped = bestPoint;
    }
    return weightsForDirection(bestTriangle, bestPoint, pairs);
}

// ---- type 2: plane

CParametricControllerPlane::CParametricControllerPlane(const CColladaDatabase& database,
                                                       const uint8_t* record,
                                                       IParametricAnimationSource* source)
    : CParametricControllerTriangles(database, record, source, kTriDataSize) {
    if (const uint8_t* axes = element(field(kTriPlaneAxes), 0, 24)) {
        first_ = readParametricVector(axes);
        second_ = readParametricVector(axes + 12);
    }
}

bool CParametricControllerPlane::toMemberSpace(int32_t /*face*/, const core::vector3df& parameter,
                                               float& u, float& v) const {
    // Two dot products give the plane coordinates and discard the part of the parameter off the
    // plane. fromMemberSpace reverses this only for axes that are of unit length and perpendicular
    // to each other.
    u = parameter.dotProduct(first_);
    v = parameter.dotProduct(second_);
    return true;
}

core::vector3df CParametricControllerPlane::fromMemberSpace(int32_t /*face*/, float x,
                                                            float y) const {
    return first_ * x + second_ * y;
}

core::vector3df CParametricControllerPlane::projectToPlane(const core::vector3df& parameter) const {
    float u = 0.f;
    float v = 0.f;
    toMemberSpace(0, parameter, u, v);
    return fromMemberSpace(0, u, v);
}

bool CParametricControllerPlane::corner(int32_t index, core::vector3df& out) const {
    const uint8_t* at = element(field(kTriDirections), index, 12);
    if (at == nullptr) {
        return false;
    }
    out = readParametricVector(at);
    return true;
}

int32_t CParametricControllerPlane::computeWeights(const core::vector3df& parameter,
                                                   SParametricPair* pairs,
                                                   core::vector3df* clamped) const {
    if (data_ == nullptr) {
        return 0;
    }
    float inside[3];
    // The plane has one grid, so the face is fixed at 0. The weights in `inside` are uninitialised
    // until this call and are read only when it reports a triangle.
    const int32_t info = findTriangle(0, parameter, inside);
    if (info >= 0) {
        if (clamped != nullptr) {
            *clamped = parameter;
        }
        return computeTriangleWeights(info, inside, pairs);
    }

    // Outside every triangle: the nearest point of the border edges.
    const core::vector3df p = projectToPlane(parameter);
    const STable edges =
        database_.getTableAt(field(kTriBorderCount), field(kTriBorderEdges), kTriBorderEdgeSize);
    // Squared distances are compared, and an edge wins only when nearer than
    // every earlier one, so among equal distances the first listed wins; a
    // distance that is not below the largest float (infinite, or not a number
    // from a parameter that is not one) never wins.
    float best = std::numeric_limits<float>::max();
    int32_t bestTriangle = -1;
    int32_t bestFirst = 0;
    int32_t bestSecond = 0;
    float bestS = 0.f;
    core::vector3df bestPoint;
    for (int32_t i = 0; i < edges.count; ++i) {
        const uint8_t* edge = edges.at(i);
        const int32_t triangle = readParametric<int32_t>(edge);
        const uint8_t* record = element(field(kTriInfos), triangle, kTriInfoSize);
        int32_t first, second, firstPoint, secondPoint;
        core::vector3df a, b;
        if (!readBorderEdge(edge, record, first, second, firstPoint, secondPoint) ||
            !corner(firstPoint, a) || !corner(secondPoint, b)) {
            continue;
        }
        const core::vector3df along = b - a;
        const float lengthSquared = along.dotProduct(along);
        // An edge of no length is its first corner (no division by zero).
        float s = lengthSquared > 0.f ? (p - a).dotProduct(along) / lengthSquared : 0.f;
        core::vector3df offset;
        // The unclamped s tells which part of the edge is nearest: the first corner, the second,
        // or a point between. For an edge from (0, 0) to (4, 0) and p = (5, 3), s is 1.25, so the
        // offset is taken from the second corner and the squared distance is 1 + 9 = 10.
        if (s <= 0.f) {
            offset = p - a;
        } else if (s >= 1.f) {
            offset = p - b;
        } else {
            offset = p - (a + along * s);
        }
        const float distance = offset.dotProduct(offset);
        if (!(distance < best)) {
            continue;
        }
        // Limits s to the edge before it is stored, since it becomes both the clamped point and
        // the corner weights.
        s = std::min(std::max(s, 0.f), 1.f);
        best = distance;
        bestTriangle = triangle;
        bestFirst = first;
        bestSecond = second;
        bestS = s;
        bestPoint = a * (1.f - s) + b * s;
    }
    if (bestTriangle < 0) {
        return 0;
    }
    // The two edge corners share the weight and the third slot stays 0: slots 0 and 2 with s =
    // 0.25 give 0.75, 0 and 0.25. Adding instead of assigning keeps the sum at 1 even if an edge
    // names the same slot twice.
    float weights[3] = {0.f, 0.f, 0.f};
    weights[bestFirst] += 1.f - bestS;
    weights[bestSecond] += bestS;
    if (clamped != nullptr) {
        *clamped = bestPoint;
    }
    return computeTriangleWeights(bestTriangle, weights, pairs);
}

// ---- type 5: cylinder

CParametricControllerCylinder::CParametricControllerCylinder(const CColladaDatabase& database,
                                                             const uint8_t* record,
                                                             IParametricAnimationSource* source)
    : CParametricControllerTetrahedra(database, record, source) {
    if (const uint8_t* frame = element(field(kTetFrame), 0, 24)) {
        reference_ = readParametricVector(frame);
        axis_ = readParametricVector(frame + 12);
    }
    second_ = axis_.crossProduct(reference_);
}

core::vector3df CParametricControllerCylinder::toMemberSpace(
    const core::vector3df& parameter) const {
    const float x = parameter.dotProduct(reference_);
    const float y = parameter.dotProduct(second_);
    // The member space is radius, angle in radians and height along the axis, in that order. The
    // angle comes from atan2, so it covers half a turn to either side of the reference.
    return {std::sqrt(x * x + y * y), std::atan2(y, x), parameter.dotProduct(axis_)};
}

core::vector3df CParametricControllerCylinder::fromMemberSpace(const core::vector3df& point) const {
    return (reference_ * std::cos(point.y) + second_ * std::sin(point.y)) * point.x +
           axis_ * point.z;
}

int32_t CParametricControllerCylinder::computeWeights(const core::vector3df& parameter,
                                                      SParametricPair* pairs,
                                                      core::vector3df* clamped) const {
    // This type has no border search: the parameter is reported back unchanged, even when no
    // tetrahedron holds it and the result is 0.
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    core::vector3df point = toMemberSpace(parameter);
    float weights[4];
    const uint8_t* tetrahedron = findTetrahedron(point, weights);
    // The same direction can be stored a full turn away from what atan2 returns, so one more
    // search is made on the other side: an angle of 1 becomes about -5.28, and an angle of 0
    // becomes a full turn. Radius and height stay as they were.
    if (tetrahedron == nullptr) {
        // A space authored over another turn of the angle.
        point.y += point.y > 0.f ? -kFullTurn : kFullTurn;
        tetrahedron = findTetrahedron(point, weights);
        if (tetrahedron == nullptr) {
            return 0;
        }
    }
    return computeTetrahedronWeights(tetrahedron, weights, pairs);
}

// ---- the family

Ref<CParametricController> createParametricController(const CColladaDatabase& database,
                                                      const uint8_t* record,
                                                      IParametricAnimationSource* source) {
    // The record has to be checked before its type is read, and the constructors rely on this
    // check because the base reads the type again without one. An unknown type gives an empty
    // reference just like a record outside the image, so callers must test the result.
    if (!insideParametricImage(database, record, kParametricRecordSize)) {
        return {};
    }
    switch (readParametric<uint32_t>(record + kParametricType)) {
        case kParametricAxis:
            return Ref<CParametricController>(
                new CParametricControllerAxis(database, record, source));
        case kParametricAngle:
            return Ref<CParametricController>(
                new CParametricControllerAngle(database, record, source));
        case kParametricPlane:
            return Ref<CParametricController>(
                new CParametricControllerPlane(database, record, source));
        case kParametricDirection:
            return Ref<CParametricController>(
                new CParametricControllerDirection(database, record, source));
        case kParametricTetrahedra:
            return Ref<CParametricController>(
                new CParametricControllerTetrahedra(database, record, source));
        case kParametricCylinder:
            return Ref<CParametricController>(
                new CParametricControllerCylinder(database, record, source));
        default:
            return {};
    }
}

}  // namespace vertix::collada
