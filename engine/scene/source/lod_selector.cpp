/*
 * Chooses a level of detail for a bounding box, either from the area its outline covers on screen
 * or from its distance to the viewer. Both selectors compare the measure with a list of thresholds
 * and use the matching hysteresis value and the current level to damp flicker at a boundary. The
 * lists and the name live in the common base, which also reads and writes them as a compact binary
 * record. Whenever thresholds change, onThresholdsChanged must run, since the distance selector
 * keeps squared copies.
 */
#include "vertix/scene/lod_selector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "vertix/core/heap.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/scene/camera_scene_node.h"

namespace vertix::scene {

namespace {

// Outline of a box as seen from one region around it: code is matched against getRegionCode, and
// corners are numbered as in lodCorner. count can't exceed 6, the size of the arrays in
// projectedArea.
struct SSilhouette {
    uint8_t code;
    uint8_t count;
    uint8_t corners[6];
};

constexpr SSilhouette kSilhouettes[] = {
    {1, 4, {0, 4, 7, 3}},        {2, 4, {1, 2, 6, 5}},        {4, 4, {0, 1, 5, 4}},
    {5, 6, {0, 1, 5, 4, 7, 3}},  {6, 6, {0, 1, 2, 6, 5, 4}},  {8, 4, {2, 3, 7, 6}},
    {9, 6, {0, 4, 7, 6, 2, 3}},  {10, 6, {1, 2, 3, 7, 6, 5}}, {16, 4, {4, 5, 6, 7}},
    {17, 6, {0, 4, 5, 6, 7, 3}}, {18, 6, {1, 2, 6, 7, 4, 5}}, {20, 6, {0, 1, 5, 6, 7, 4}},
    {21, 6, {0, 1, 5, 6, 7, 3}}, {22, 6, {0, 1, 2, 6, 7, 4}}, {24, 6, {2, 3, 7, 4, 5, 6}},
    {25, 6, {0, 4, 5, 6, 2, 3}}, {26, 6, {1, 2, 3, 7, 4, 5}}, {32, 4, {0, 3, 2, 1}},
    {33, 6, {0, 4, 7, 3, 2, 1}}, {34, 6, {0, 3, 2, 6, 5, 1}}, {36, 6, {0, 3, 2, 1, 5, 4}},
    {37, 6, {1, 5, 4, 7, 3, 2}}, {38, 6, {0, 3, 2, 6, 5, 4}}, {40, 6, {0, 3, 7, 6, 2, 1}},
    {41, 6, {0, 4, 7, 6, 2, 1}}, {42, 6, {0, 3, 7, 6, 5, 1}},
};

// Corners 0 to 3 go round the face at minimum z, starting at minimum x and y and moving along x
// first; 4 to 7 repeat that at maximum z. The silhouette table depends on this numbering.
core::vector3df lodCorner(const core::aabbox3df& b, uint32_t i) {
    const bool maxX = i == 1 || i == 2 || i == 5 || i == 6;
    const bool maxY = i == 2 || i == 3 || i == 6 || i == 7;
    const bool maxZ = i >= 4;
    return {maxX ? b.maxEdge.x : b.minEdge.x, maxY ? b.maxEdge.y : b.minEdge.y,
            maxZ ? b.maxEdge.z : b.minEdge.z};
}

// Squared distance to the nearest point of the box, 0 for a point inside.
float lodSquaredDistance(const core::vector3df& p, const core::aabbox3df& b) {
    const float dx =
        p.x < b.minEdge.x ? b.minEdge.x - p.x : (p.x > b.maxEdge.x ? p.x - b.maxEdge.x : 0);
    const float dy =
        p.y < b.minEdge.y ? b.minEdge.y - p.y : (p.y > b.maxEdge.y ? p.y - b.maxEdge.y : 0);
    const float dz =
        p.z < b.minEdge.z ? b.minEdge.z - p.z : (p.z > b.maxEdge.z ? p.z - b.maxEdge.z : 0);
    return dx * dx + dy * dy + dz * dz;
}

bool lodWriteAll(io::IWriteFile* f, const void* data, uint32_t size) {
    // A short transfer counts as failure. Size 0 succeeds without a call, since an empty vector's
    // data pointer may be null.
    return size == 0 || f->write(data, size) == int32_t(size);
}

bool lodReadAll(io::IReadFile* f, void* data, uint32_t size) {
    return size == 0 || f->read(data, size) == int32_t(size);
}

bool lodWriteFloats(io::IWriteFile* f, const std::vector<float>& v) {
    return lodWriteAll(f, v.data(), uint32_t(v.size() * sizeof(float)));
}

}  // namespace

// Sets one bit for each face plane the point lies beyond: left of the box and above it gives 1 + 8
// = 9. Note that for z the maximum side has the lower bit. A point inside or on the surface gives
// 0.
uint32_t getRegionCode(const core::vector3df& p, const core::aabbox3df& b) {
    uint32_t code = 0;
    code |= p.x < b.minEdge.x ? 1u : 0u;
    code |= p.x > b.maxEdge.x ? 2u : 0u;
    code |= p.y < b.minEdge.y ? 4u : 0u;
    code |= p.y > b.maxEdge.y ? 8u : 0u;
    code |= p.z > b.maxEdge.z ? 16u : 0u;
    code |= p.z < b.minEdge.z ? 32u : 0u;
    return code;
}

const uint8_t* getSilhouette(uint32_t regionCode, uint32_t& count) {
    for (const SSilhouette& s : kSilhouettes) {
        if (s.code == regionCode) {
            count = s.count;
            return s.corners;
        }
    }
    // Code 0 has no entry because a viewer inside the box sees no outline.
    count = 0;
    return nullptr;
}

float projectedArea(ICameraSceneNode* camera, const core::aabbox3df& box) {
    if (camera == nullptr) {
        return 0.0f;
    }
    uint32_t count = 0;
    const uint8_t* corners = getSilhouette(getRegionCode(camera->getSortPosition(), box), count);
    if (corners == nullptr) {
        // Negative marks a camera inside the box or on its surface, as opposed to 0 for no camera.
        return -1.0f;
    }
    const core::matrix4& view = camera->getViewMatrix();
    const core::matrix4& projection = camera->getProjectionMatrix();
    float x[6];
    float y[6];
    for (uint32_t i = 0; i < count; ++i) {
        const core::vector3df v = view.transformVect(lodCorner(box, corners[i]));
        const core::vector4df c = projection.transformVect(core::vector4df(v.x, v.y, v.z, 1.0f));
        // A corner with w = 0 can't be divided, so its clip coordinates are used as they are.
        const float w = c.w != 0.0f ? c.w : 1.0f;
        x[i] = c.x / w;
        y[i] = c.y / w;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t j = (i + 1) % count;
        // Shoelace sum over the outline, with the last corner joined to the first. The square
        // (0,0), (1,0), (1,1), (0,1) sums to 2 and yields 1; the opposite winding would yield -1.
        // Coordinates are taken after the perspective divide, so the screen resolution plays no
        // part.
        sum += (x[i] - x[j]) * (y[i] + y[j]);
    }
    return sum * 0.5f;
}

// --- common ---

bool ILODSelector::dumpContent(io::IWriteFile* sink) const {
    if (sink == nullptr) {
        return false;
    }
    // Here the length includes the terminating zero and takes four bytes, and the float lists have
    // no counts in front. The layout differs from write, so read can't parse it.
    const uint32_t length = uint32_t(name_.size()) + 1;
    return lodWriteFloats(sink, thresholds_) && lodWriteFloats(sink, hysteresis_) &&
           lodWriteAll(sink, &length, 4) && lodWriteAll(sink, name_.c_str(), length);
}

bool ILODSelector::write(io::IWriteFile* stream) const {
    // The record's counts are one byte and the name length two: larger
    // contents could not be read back, so they are refused.
    if (stream == nullptr || name_.size() > 0xFFFF || thresholds_.size() > 0xFF ||
        hysteresis_.size() > 0xFF) {
        return false;
    }
    // Record order is type, name length, name, threshold count, thresholds, hysteresis count,
    // hysteresis. A four-letter name with two thresholds and two hysteresis values takes 4 + 2 + 4
    // + 1 + 8 + 1 + 8 = 28 bytes. Failure stops the chain and may leave a partial record in the
    // stream.
    const uint32_t type = getType();
    const uint16_t nameLength = uint16_t(name_.size());
    const uint8_t t = uint8_t(thresholds_.size());
    const uint8_t h = uint8_t(hysteresis_.size());
    return lodWriteAll(stream, &type, 4) && lodWriteAll(stream, &nameLength, 2) &&
           lodWriteAll(stream, name_.data(), nameLength) && lodWriteAll(stream, &t, 1) &&
           lodWriteFloats(stream, thresholds_) && lodWriteAll(stream, &h, 1) &&
           lodWriteFloats(stream, hysteresis_);
}

// Replaces the whole content or, on failure, leaves the selector empty; old values are gone in
// both cases.
bool ILODSelector::read(io::IReadFile* stream) {
    name_.clear();
    thresholds_.clear();
    hysteresis_.clear();
    bool ok = stream != nullptr;
    uint16_t nameLength = 0;
    // Skips the type that write puts first, so the stream must still stand at the start of the
    // record.
    ok = ok && stream->seek(4, true) && lodReadAll(stream, &nameLength, 2);
    if (ok && nameLength > 0) {
        core::SScopedProcessArray<char> buffer(nameLength);
        if (buffer.get() != nullptr) {
            ok = lodReadAll(stream, buffer.get(), nameLength);
            if (ok) {
                // The buffer has no terminator of its own, so the search is bounded by nameLength;
                // a zero byte inside the name ends it early.
                name_.assign(buffer.get(), strnlen(buffer.get(), nameLength));
            }
        } else {
            // Used when the scoped buffer couldn't be obtained; it gives the same name, cut at the
            // first zero byte.
            std::string temporary(nameLength, '\0');
            ok = lodReadAll(stream, temporary.data(), nameLength);
            name_.assign(temporary.c_str());
        }
    }
    uint8_t count = 0;
    ok = ok && lodReadAll(stream, &count, 1);
    if (ok) {
        thresholds_.resize(count);
        ok = lodReadAll(stream, thresholds_.data(), count * 4u);
    }
    ok = ok && lodReadAll(stream, &count, 1);
    if (ok) {
        hysteresis_.resize(count);
        ok = lodReadAll(stream, hysteresis_.data(), count * 4u);
    }
    // Every lookup pairs a threshold with its hysteresis: a record with fewer
    // hysteresis values than thresholds gets 0 for the missing ones.
    if (ok && hysteresis_.size() < thresholds_.size()) {
        hysteresis_.resize(thresholds_.size(), 0.0f);
    }
    if (!ok) {
        name_.clear();
        thresholds_.clear();
        hysteresis_.clear();
    }
    // Runs after a failed read too, so derived tables match the emptied lists.
    onThresholdsChanged();
    return ok;
}

// --- projected area ---

CProjectedAreaLODSelector::CProjectedAreaLODSelector(const float* thresholds,
                                                     const float* hysteresis, uint32_t count) {
    if (thresholds != nullptr && hysteresis != nullptr) {
        thresholds_.assign(thresholds, thresholds + count);
        hysteresis_.assign(hysteresis, hysteresis + count);
    }
}

CProjectedAreaLODSelector::CProjectedAreaLODSelector(const std::vector<float>& thresholds,
                                                     const std::vector<float>& hysteresis) {
    // Lists of unequal length leave the selector empty, and selectForArea then returns 0 for any
    // area.
    if (thresholds.size() != hysteresis.size()) {
        return;
    }
    for (float t : thresholds) {
        if (t >= 4294967296.0f) {
            // One threshold at or above the bound rejects the whole list, as nothing has been
            // stored yet.
            return;
        }
    }
    thresholds_ = thresholds;
    hysteresis_ = hysteresis;
}

// Expects descending thresholds and returns the index of the first one below the area, or the
// count if there is none, so larger areas give lower levels.
uint32_t CProjectedAreaLODSelector::selectForArea(float area, uint32_t currentLOD) const {
    uint32_t i = 0;
    const uint32_t n = uint32_t(thresholds_.size());
    while (i < n && !(thresholds_[i] < area)) {
        ++i;
    }
    // Moving to a finer level needs the area to clear the threshold by the hysteresis; moving to a
    // coarser one doesn't. With threshold 0.5, hysteresis 0.05 and current level 1, an area of
    // 0.52 stays at 1, because 0.5 > 0.47, while 0.56 changes to 0.
    if (i < n && i < currentLOD && thresholds_[i] > area - hysteresis_[i]) {
        return i + 1;
    }
    return i;
}

uint32_t CProjectedAreaLODSelector::selectLOD(ICameraSceneNode* camera, const core::aabbox3df& box,
                                              uint32_t currentLOD, float limit) {
    (void)limit;
    return selectForArea(projectedArea(camera, box), currentLOD);
}

uint32_t CProjectedAreaLODSelector::selectLOD(ICameraSceneNode* camera,
                                              const core::vector3df& point,
                                              const core::aabbox3df& box, uint32_t currentLOD,
                                              float limitSquared) {
    (void)point;
    (void)limitSquared;
    return selectForArea(projectedArea(camera, box), currentLOD);
}

Ref<ILODSelector> CProjectedAreaLODSelector::cloneSubset(uint32_t mask, uint32_t flags) const {
    std::vector<float> t;
    std::vector<float> h;
    const uint32_t n = uint32_t(thresholds_.size());
    // With flag bit 0 the mask only says how many thresholds to keep, taken from the front;
    // otherwise it says which. For three thresholds, mask binary 101 keeps the first two in the
    // former case and the first and third in the latter.
    if (flags & 1u) {
        uint32_t k = 0;
        // The bound of 32 is needed because shifting a 32-bit mask by 32 or more is undefined.
        for (uint32_t i = 0; i < n && i < 32; ++i) {
            k += (mask >> i) & 1u;
        }
        t.assign(thresholds_.begin(), thresholds_.begin() + k);
        h.assign(hysteresis_.begin(), hysteresis_.begin() + k);
    } else {
        for (uint32_t i = 0; i < n && i < 32; ++i) {
            if ((mask >> i) & 1u) {
                t.push_back(thresholds_[i]);
                h.push_back(hysteresis_[i]);
            }
        }
    }
    Ref<ILODSelector> copy(new CProjectedAreaLODSelector(t, h));
    copy->setName(getName());
    return copy;
}

// --- distance ---

CDistanceLODSelector::CDistanceLODSelector(const float* thresholds, const float* hysteresis,
                                           uint32_t count) {
    if (thresholds != nullptr && hysteresis != nullptr) {
        thresholds_.assign(thresholds, thresholds + count);
        hysteresis_.assign(hysteresis, hysteresis + count);
    }
    // Inside a constructor this call resolves to this class's own version, so the squared tables
    // are built even for empty lists.
    onThresholdsChanged();
}

CDistanceLODSelector::CDistanceLODSelector(const std::vector<float>& thresholds,
                                           const std::vector<float>& hysteresis) {
    bool valid = thresholds.size() == hysteresis.size();
    for (size_t i = 0; valid && i < thresholds.size(); ++i) {
        // Each threshold must be positive and larger than its hysteresis. One bad pair leaves the
        // selector empty, and level 0 is then returned.
        valid = thresholds[i] > 0.0f && thresholds[i] > hysteresis[i];
    }
    if (valid) {
        thresholds_ = thresholds;
        hysteresis_ = hysteresis;
    }
    onThresholdsChanged();
}

void CDistanceLODSelector::onThresholdsChanged() {
    squaredThresholds_.clear();
    squaredHysteresis_.clear();
    for (size_t i = 0; i < thresholds_.size(); ++i) {
        squaredThresholds_.push_back(thresholds_[i] * thresholds_[i]);
        const float h = i < hysteresis_.size() ? hysteresis_[i] : 0.0f;
        squaredHysteresis_.push_back(h * h);
    }
    // The squared tables end with one entry more than thresholds_, an upper bound for the last
    // level, so their size is not the threshold count.
    squaredThresholds_.push_back(FLT_MAX);
    squaredHysteresis_.push_back(0.0f);
}

// Expects ascending thresholds; n thresholds separate n + 1 levels, and n is the coarsest.
uint32_t CDistanceLODSelector::selectForDistance(float d, uint32_t currentLOD, float limit) const {
    const uint32_t n = uint32_t(thresholds_.size());
    if (n == 0) {
        return 0;
    }
    // A negative limit means no limit; at or past a valid one the coarsest level is returned
    // whatever the thresholds say.
    if (limit >= 0.0f && d >= limit) {
        return n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Levels above the current one are tested with the hysteresis added. For thresholds 10 and
        // 20, hysteresis 2 and distance 18.5, current level 1 stays because 20 > 18.5, while from
        // level 0 the test 20 > 20.5 fails and the result is 2.
        const float test = i <= currentLOD ? d : d + hysteresis_[i];
        if (thresholds_[i] > test) {
            return i;
        }
    }
    return n;
}

uint32_t CDistanceLODSelector::selectLOD(ICameraSceneNode* camera, const core::aabbox3df& box,
                                         uint32_t currentLOD, float limit) {
    if (thresholds_.empty()) {
        return 0;
    }
    const float d =
        camera == nullptr ? FLT_MAX : std::sqrt(lodSquaredDistance(camera->getSortPosition(), box));
    return selectForDistance(d, currentLOD, limit);
}

uint32_t CDistanceLODSelector::selectLOD(ICameraSceneNode* camera, const core::vector3df& point,
                                         const core::aabbox3df& box, uint32_t currentLOD,
                                         float limitSquared) {
    (void)camera;
    const uint32_t n = uint32_t(thresholds_.size());
    const float s = lodSquaredDistance(point, box);
    // This limit is squared and has no negative exception: a value below 0 is reached at any
    // distance. Pass a very large value for no limit.
    if (limitSquared <= s) {
        return n;
    }
    uint32_t i = 0;
    // Levels up to the current one are tested without hysteresis, so returning to a finer level
    // needs no margin.
    for (; i <= currentLOD && i < n; ++i) {
        if (s < squaredThresholds_[i]) {
            return i;
        }
    }
    uint32_t j = currentLOD < n ? currentLOD + 1 : n;
    // The margin is added in squared units: threshold 10 with hysteresis 2 requires s < 96, a
    // distance of about 9.8. The result therefore can differ from selectForDistance.
    while (j < n && !(squaredThresholds_[j] > s + squaredHysteresis_[j])) {
        ++j;
    }
    return j;
}

// Mask bits stand for levels here, not thresholds, so n + 1 of them count.
Ref<ILODSelector> CDistanceLODSelector::cloneSubset(uint32_t mask, uint32_t flags) const {
    std::vector<float> t;
    std::vector<float> h;
    const uint32_t n = uint32_t(thresholds_.size());
    if (flags & 1u) {
        // Three selected levels need two thresholds between them, hence one fewer than the bits
        // set.
        uint32_t levels = 0;
        for (uint32_t i = 0; i <= n && i < 32; ++i) {
            levels += (mask >> i) & 1u;
        }
        // No level selected keeps nothing, like a single one.
        const uint32_t keep = levels > 1 ? std::min(levels - 1, n) : 0;
        t.assign(thresholds_.begin(), thresholds_.begin() + keep);
        h.assign(hysteresis_.begin(), hysteresis_.begin() + keep);
    } else {
        std::vector<bool> dropped(n, false);
        // Removing a level also removes one boundary: the one below it, so the previous level
        // stretches over the gap, or for level 0 the one above. From 10, 20, 30, dropping level 1
        // leaves 20, 30. Dropping levels 0 and 1 leaves 30, since level 1 finds its lower boundary
        // gone and takes the upper one.
        for (uint32_t i = 0; i <= n; ++i) {
            // Levels from 32 up have no mask bit and count as not selected.
            if (i < 32 && ((mask >> i) & 1u)) {
                continue;
            }
            if (i == 0) {
                if (n > 0) {
                    dropped[0] = true;
                }
            } else if (!dropped[i - 1]) {
                dropped[i - 1] = true;
            } else if (i < n) {
                dropped[i] = true;
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (!dropped[i]) {
                t.push_back(thresholds_[i]);
                h.push_back(hysteresis_[i]);
            }
        }
    }
    // The vector constructor checks the pairs again, so a subset of invalid values yields an empty
    // selector.
    Ref<ILODSelector> copy(new CDistanceLODSelector(t, h));
    copy->setName(getName());
    return copy;
}

}  // namespace vertix::scene
