// The blend-space searches the parametric controllers share: keys on a unit
// axis that may wrap, triangulated faces and a tetrahedral space. Every table
// is reached through checked offsets; a lookup that would leave the image
// finds nothing.
#include <climits>
#include <cmath>
#include <cstring>

#include "vertix/collada/parametric_controller.h"

namespace vertix::collada {

namespace {

// Copies the bytes out with memcpy, so a value can be read at whatever alignment the record has.
// There is no null or range check here: the caller has to hold a pointer that element() or a table
// lookup has already accepted.
template <class T>
T readBlend(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Adds clip weight `weight` to the pairs: a clip already there gets the
// weight added whatever its size, a new clip is taken only above the bound.
void addBlendPair(SParametricPair* pairs, int32_t& count, uint32_t clip, float weight) {
    // Merging keeps one pair for each clip. Clips 7, 7, 9 with weights 0.2, 0.3, 0.5 become two
    // pairs, 7 at 0.5 and 9 at 0.5. The array has to have room for as many pairs as there are
    // calls, three for a triangle and four for a tetrahedron.
    for (int32_t i = 0; i < count; ++i) {
        if (pairs[i].clip == clip) {
            pairs[i].weight += weight;
            return;
        }
    }
    // The magnitude is compared, so a negative weight beyond the bound is kept too, while a weight
    // that is not a number fails the test and is dropped.
    if (std::fabs(weight) > kBlendEpsilon) {
        pairs[count++] = {clip, weight};
    }
}

}  // namespace

// ---- one-dimensional

int32_t CParametricController1D::evaluate(const core::vector3df& parameter, SParametricPair* pairs,
                                          core::vector3df* clamped) const {
    // Without a data record nothing is written, not even `clamped`.
    if (data_ == nullptr) {
        return 0;
    }
    const float u = toMemberSpace(parameter);
    // Starts out as the parameter itself and is replaced further down only when the nearest key is
    // used instead.
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    // A key takes 8 bytes: the clip number first, then its position on the axis as a float.
    const STable keys = database_.getTableAt(field(k1DKeyCount), field(k1DKeys), 8);
    const int32_t cells = readBlend<int32_t>(field(k1DCellCount));
    // The cell index covers positions 0 to 1; anything else (or not a number)
    // falls back on the nearest key.
    if (cells >= 1 && u >= 0.f && u <= 1.f) {
        // Scaling by cells - 1 gives position 1 the last cell and keeps the index in range. With
        // 11 cells, 0.57 becomes 5.7 and so cell 5, and 1.0 becomes cell 10.
        const auto cellIndex = int64_t(u * float(cells - 1));
        const uint8_t* cell = element(field(k1DCells), cellIndex, 4);
        // A cell is a run in the segment list: first entry, then length. A cell that cannot be
        // reached counts as empty, which leads to the nearest key below.
        const int32_t start = cell ? readBlend<uint16_t>(cell) : 0;
        const int32_t count = cell ? readBlend<uint16_t>(cell + 2) : 0;
        for (int32_t i = 0; i < count; ++i) {
            // The list stores 16-bit segment numbers, so one segment can be listed by several
            // cells. A segment is two 16-bit key numbers followed by the float factor that turns a
            // distance along it into a weight.
            const uint8_t* number = element(field(k1DSegmentList), start + i, 2);
            const uint8_t* segment =
                number ? element(field(k1DSegments), readBlend<uint16_t>(number), 8) : nullptr;
            // An unreachable list entry or segment ends the search of this cell, whereas a segment
            // with an unreachable key is only skipped.
            if (segment == nullptr) {
                break;
            }
            const uint8_t* first = keys.at(readBlend<uint16_t>(segment));
            const uint8_t* second = keys.at(readBlend<uint16_t>(segment + 2));
            if (first == nullptr || second == nullptr) {
                continue;
            }
            const float a = readBlend<float>(first + 4);
            const float b = readBlend<float>(second + 4);
            const float reciprocal = readBlend<float>(segment + 4);
            float firstWeight;
            float secondWeight;
            // A first key above the second marks a segment that runs past 1 and on from 0. This
            // branch takes ordinary segments and the part of a wrapping one before the wrap: with
            // a = 0.9, b = 0.1 and factor 5, u = 0.95 gives the second key 0.25 and the first
            // 0.75.
            if ((a <= b && a <= u && u <= b) || (a > b && u >= a)) {
                secondWeight = (u - a) * reciprocal;
                firstWeight = 1.f - secondWeight;
            } else if (a > b && u <= b) {
                // Past the wrap the distance is measured back from the second key, because u - a
                // would be negative. In the same segment u = 0.05 gives the first key (0.1 - 0.05)
                // * 5 = 0.25 and the second 0.75.
                firstWeight = (b - u) * reciprocal;
                secondWeight = 1.f - firstWeight;
            } else {
                continue;
            }
            // Both ends are written as they are, even with a zero weight or the same clip twice,
            // so the caller's array needs room for two pairs.
            pairs[0] = {readBlend<uint32_t>(first), firstWeight};
            pairs[1] = {readBlend<uint32_t>(second), secondWeight};
            return 2;
        }
    }

    // No segment holds u: the nearest key around the wrapping axis.
    int32_t best = -1;
    float bestDistance = 0.f;
    for (int32_t i = 0; i < keys.count; ++i) {
        float distance = std::fabs(u - readBlend<float>(keys.at(i) + 4));
        // On a circle of length 1 two positions are at most half a turn apart, so a longer way is
        // swapped for the one across the wrap. From 0.95 to 0.05 the plain distance 0.9 becomes
        // 0.1.
        if (distance > 0.5f) {
            distance = 1.f - distance;
        }
        // The first key is taken without a comparison, and a tie keeps the earlier key. If u is
        // not a number, every later comparison fails and key 0 stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // Reached when the key table is empty.
    if (best < 0) {
        return 0;
    }
    // Reports the position of the key that is really used, converted back to the caller's
    // parameter space.
    if (clamped != nullptr) {
        *clamped = fromMemberSpace(readBlend<float>(keys.at(best) + 4));
    }
    pairs[0] = {readBlend<uint32_t>(keys.at(best)), 1.f};
    return 1;
}

// ---- triangles

int32_t CParametricControllerTriangles::findTriangle(int32_t face, const core::vector3df& point,
                                                     float* weights) const {
    // Narrows the search in steps: the point is turned into the face's two coordinates, a grid
    // cell picks a short list of triangles, and each of those is tested in turn. The result is the
    // number computeTriangleWeights takes, or -1 when nothing was found.
    const uint8_t* record = element(field(kTriFaces), face, kFaceSize);
    if (record == nullptr) {
        return -1;
    }
    const STable triangles = database_.getTableAt(record + kFaceTriangleCount,
                                                  record + kFaceTriangles, kFaceTriangleSize);
    const STable cells = database_.getTableAt(record + kFaceCellCount, record + kFaceCells, 8);
    if (triangles.empty() || cells.empty()) {
        return -1;
    }
    float u = 0.f;
    float v = 0.f;
    if (!toMemberSpace(face, point, u, v)) {
        return -1;
    }
    const int32_t columns = readBlend<int32_t>(record + kFaceColumns);
    const int32_t rows = readBlend<int32_t>(record + kFaceRows);
    const float x = u - readBlend<float>(record + kFaceOrigin);
    const float y = v - readBlend<float>(record + kFaceOrigin + 4);
    // Written as a negated test so that a coordinate that is not a number leaves here as well.
    if (!(x >= 0.f && y >= 0.f)) {
        return -1;
    }
    // A zero cell size needs no test of its own: the division gives infinity or not a number, and
    // the comparison below rejects both.
    const float column = x / readBlend<float>(record + kFaceCellSize);
    const float row = y / readBlend<float>(record + kFaceCellSize + 4);
    // Compared as floats first: a point on the far edge, beyond it or not a
    // number finds nothing, and the truncation below stays in range.
    if (!(column >= 0.f && row >= 0.f && column < float(columns) && row < float(rows))) {
        return -1;
    }
    // Cells are stored row by row: with 4 columns, column 2 of row 1 is cell 2 + 4 * 1 = 6. Both
    // factors stay below 2^31, so the 64-bit product cannot overflow, but the sum still has to be
    // checked before it is narrowed for the table lookup.
    const int64_t cellIndex = int64_t(column) + int64_t(columns) * int64_t(row);
    const uint8_t* cell = cellIndex <= INT32_MAX ? cells.at(int32_t(cellIndex)) : nullptr;
    if (cell == nullptr) {
        return -1;
    }
    // The triangles' equations take coordinates divided by the face's extent, not the grid
    // coordinates used to choose the cell.
    const float xn = x / readBlend<float>(record + kFaceExtent);
    const float yn = y / readBlend<float>(record + kFaceExtent + 4);
    const uint32_t start = readBlend<uint32_t>(cell);
    const uint32_t count = readBlend<uint32_t>(cell + 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Added in 64 bits, so a large start cannot wrap round to a small index that would pass
        // the range check.
        const uint8_t* number = element(record + kFaceTriangleList, int64_t(start) + int64_t(i), 2);
        const uint8_t* triangle = number ? triangles.at(readBlend<uint16_t>(number)) : nullptr;
        // One unreachable entry gives up the whole search, not just this triangle.
        if (triangle == nullptr) {
            return -1;
        }
        float w[3];
        bool inside = true;
        for (int32_t j = 0; j < 3; ++j) {
            // Each corner's weight is a linear function of the position: three constants from byte
            // 4, three factors for xn from byte 16 and three for yn from byte 28. Constant 1 with
            // factors -1 and -1 gives 0.5 at (0.25, 0.25).
            w[j] = readBlend<float>(triangle + 4 + 4 * j) +
                   xn * readBlend<float>(triangle + 16 + 4 * j) +
                   yn * readBlend<float>(triangle + 28 + 4 * j);
            // The small tolerance keeps a point on a shared edge from falling between two
            // triangles through rounding. Weights can therefore be slightly negative, and the
            // first triangle listed wins.
            inside = inside && w[j] >= -kBlendEpsilon;
        }
        if (inside) {
            // A caller that only wants the triangle can pass null. Without a hit the array is left
            // alone.
            if (weights != nullptr) {
                std::memcpy(weights, w, sizeof w);
            }
            const uint32_t info = readBlend<uint32_t>(triangle);
            // The number has to fit the signed result, since a larger one would turn negative in
            // the conversion. In that case the weights have already been written although -1 comes
            // back.
            return info <= uint32_t(INT32_MAX) ? int32_t(info) : -1;
        }
    }
    return -1;
}

int32_t CParametricControllerTriangles::computeTriangleWeights(int32_t info, const float* weights,
                                                               SParametricPair* pairs) const {
    // The info record names a set of three clips and a set of three corners, and each corner in
    // turn names a vector of three floats.
    const uint8_t* record = element(field(kTriInfos), info, kTriInfoSize);
    if (record == nullptr) {
        return 0;
    }
    const uint8_t* clips = element(field(kTriClipSets), readBlend<uint32_t>(record), 12);
    const uint8_t* vertices = element(field(kTriVertexSets), readBlend<uint32_t>(record + 4), 12);
    if (clips == nullptr || vertices == nullptr) {
        return 0;
    }
    // All three vectors are resolved before the first pair is written, so a failure leaves `pairs`
    // untouched.
    const uint8_t* vectors[3];
    for (int32_t k = 0; k < 3; ++k) {
        vectors[k] = element(field(kTriWeightVectors), readBlend<uint32_t>(vertices + 4 * k), 12);
        if (vectors[k] == nullptr) {
            return 0;
        }
    }
    int32_t count = 0;
    for (int32_t j = 0; j < 3; ++j) {
        float weight = 0.f;
        for (int32_t k = 0; k < 3; ++k) {
            // Each corner's vector says how much every clip counts at that corner, and the corner
            // weights mix the vectors. Corner weights 0.5, 0.5, 0 with vectors (1, 0, 0) and (0.5,
            // 0.5, 0) give clip weights 0.75, 0.25 and 0.
            weight += weights[k] * readBlend<float>(vectors[k] + 4 * j);
        }
        addBlendPair(pairs, count, readBlend<uint32_t>(clips + 4 * j), weight);
    }
    return count;
}

// ---- tetrahedra

CParametricControllerTetrahedra::CParametricControllerTetrahedra(const CColladaDatabase& database,
                                                                 const uint8_t* record,
                                                                 IParametricAnimationSource* source)
    : CParametricController(database, record, source, kTetDataSize) {}

// The three-dimensional counterpart of findTriangle: grid cell, list, linear tests. It returns the
// record itself instead of a number, and `weights` must not be null because a hit is copied there
// unconditionally. Without a hit nothing is written.
const uint8_t* CParametricControllerTetrahedra::findTetrahedron(const core::vector3df& point,
                                                                float* weights) const {
    if (data_ == nullptr) {
        return nullptr;
    }
    const float p[3] = {point.x, point.y, point.z};
    float relative[3];
    int64_t cell[3];
    int64_t size[3];
    for (int32_t i = 0; i < 3; ++i) {
        relative[i] = p[i] - readBlend<float>(field(kTetOrigin + 4 * i));
        size[i] = readBlend<int32_t>(field(kTetGridSize + 4 * i));
        const float at = relative[i] / readBlend<float>(field(kTetCellSize + 4 * i));
        // Float comparison before truncating: the far edge, anything beyond
        // it and not-a-number find nothing.
        if (!(relative[i] >= 0.f && at >= 0.f && at < float(size[i]))) {
            return nullptr;
        }
        cell[i] = int64_t(at);
    }
    // Cells run along x first, then y, then z: in a 4 x 3 x 2 grid, cell (1, 2, 1) is (3 * 1 + 2)
    // * 4 + 1 = 21. Three 31-bit sizes can exceed 64 bits when multiplied, so every step is
    // checked, which the two-dimensional index does not need.
    int64_t index = 0;
    if (__builtin_mul_overflow(size[1], cell[2], &index) ||
        __builtin_add_overflow(index, cell[1], &index) ||
        __builtin_mul_overflow(index, size[0], &index) ||
        __builtin_add_overflow(index, cell[0], &index)) {
        return nullptr;
    }
    const uint8_t* entry = element(field(kTetCells), index, 8);
    if (entry == nullptr) {
        return nullptr;
    }
    float normalised[3];
    for (int32_t i = 0; i < 3; ++i) {
        normalised[i] = relative[i] / readBlend<float>(field(kTetExtent + 4 * i));
    }
    const uint32_t start = readBlend<uint32_t>(entry);
    const uint32_t count = readBlend<uint32_t>(entry + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* number = element(field(kTetList), int64_t(start) + int64_t(i), 2);
        const uint8_t* tetrahedron =
            number ? element(field(kTetTetrahedra), readBlend<uint16_t>(number), kTetrahedronSize)
                   : nullptr;
        if (tetrahedron == nullptr) {
            return nullptr;
        }
        float w[4];
        bool inside = true;
        for (int32_t j = 0; j < 4; ++j) {
            // Four constants start at byte 8, followed by four factors each for x, y and z, so the
            // coefficients of one corner lie 16 bytes apart.
            const uint8_t* rows = tetrahedron + 8 + 4 * j;
            w[j] = readBlend<float>(rows) + normalised[0] * readBlend<float>(rows + 16) +
                   normalised[1] * readBlend<float>(rows + 32) +
                   normalised[2] * readBlend<float>(rows + 48);
            inside = inside && w[j] >= -kBlendEpsilon;
        }
        if (inside) {
            std::memcpy(weights, w, sizeof w);
            return tetrahedron;
        }
    }
    return nullptr;
}

// The same mixing as for triangles with four corners and four clips, so `pairs` needs room for
// four. The first two words of the record name the clip set and the corner set.
int32_t CParametricControllerTetrahedra::computeTetrahedronWeights(const uint8_t* tetrahedron,
                                                                   const float* weights,
                                                                   SParametricPair* pairs) const {
    const uint8_t* clips = element(field(kTetClipSets), readBlend<uint32_t>(tetrahedron), 16);
    const uint8_t* vertices =
        element(field(kTetVertexSets), readBlend<uint32_t>(tetrahedron + 4), 16);
    if (clips == nullptr || vertices == nullptr) {
        return 0;
    }
    const uint8_t* vectors[4];
    for (int32_t k = 0; k < 4; ++k) {
        vectors[k] = element(field(kTetWeightVectors), readBlend<uint32_t>(vertices + 4 * k), 16);
        if (vectors[k] == nullptr) {
            return 0;
        }
    }
    int32_t count = 0;
    for (int32_t j = 0; j < 4; ++j) {
        float weight = 0.f;
        for (int32_t k = 0; k < 4; ++k) {
            weight += weights[k] * readBlend<float>(vectors[k] + 4 * j);
        }
        addBlendPair(pairs, count, readBlend<uint32_t>(clips + 4 * j), weight);
    }
    return count;
}

// Unlike the one-dimensional search there is no nearest fallback: a point in no tetrahedron gives
// 0 pairs, and `clamped` is then still the plain parameter. The local weights are read only after
// a hit has filled them.
int32_t CParametricControllerTetrahedra::evaluate(const core::vector3df& parameter,
                                                  SParametricPair* pairs,
                                                  core::vector3df* clamped) const {
    if (clamped != nullptr) {
        *clamped = parameter;
    }
    float weights[4];
    const uint8_t* tetrahedron = findTetrahedron(toMemberSpace(parameter), weights);
    return tetrahedron != nullptr ? computeTetrahedronWeights(tetrahedron, weights, pairs) : 0;
}

}  // namespace vertix::collada
