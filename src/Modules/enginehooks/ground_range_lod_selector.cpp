/*
 * Turns a camera position and a box into a level number, using the range and hysteresis lists held
 * by the base class. Both selectLOD overloads end in chooseLevel, which does the work on a squared
 * maximum distance. The other way in is read, which refills the lists from a stream and calls
 * onThresholdsChanged whatever the outcome. With n ranges the distance rules answer 0 to n, n
 * being the coarsest.
 */
#include "ground_range_lod_selector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"

using vertix::core::aabbox3df;
using vertix::core::vector3df;

namespace {

// A partial read counts as failure. Size 0 succeeds without touching the stream, so an empty name
// or an empty list is accepted.
bool readBytes(vertix::io::IReadFile* stream, void* data, uint32_t size) {
    return size == 0 || stream->read(data, size) == static_cast<int32_t>(size);
}

bool readFloats(vertix::io::IReadFile* stream, std::vector<float>& values, uint8_t count) {
    values.resize(count);
    return readBytes(stream, values.data(), count * 4u);
}

// The engine constructor's rule for a pair of lists.
bool rangesAreValid(const std::vector<float>& ranges, const std::vector<float>& hysteresis) {
    if (ranges.size() != hysteresis.size()) {
        return false;
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The negated form also rejects NaN, since every ordered comparison with NaN is false.
        if (!(ranges[i] > 0.0f && ranges[i] > hysteresis[i])) {
            return false;
        }
    }
    return true;
}

// Distance to the nearer end of the interval, even from inside it: against [0, 10], both 13 and 7
// give 3. This is why chooseLevel tests separately whether the camera lies within the box's x and
// y extents.
float nearestGap(float low, float high, float value) {
    return std::min(std::fabs(low - value), std::fabs(high - value));
}

}  // namespace

CGroundRangeLodSelector::CGroundRangeLodSelector(const std::vector<float>& ranges,
                                                 const std::vector<float>& hysteresis)
    : CDistanceLODSelector(ranges, hysteresis) {}

uint32_t CGroundRangeLodSelector::selectLOD(vertix::scene::ICameraSceneNode* camera,
                                            const aabbox3df& box, uint32_t currentLevel,
                                            float maxDistance) {
    if (thresholds_.empty()) {
        return 0;
    }
    // A negative value is passed on unsquared, because squaring it would turn "no maximum" into a
    // real limit.
    const float limit = maxDistance > 0.0f ? maxDistance * maxDistance : maxDistance;
    if (camera == nullptr) {
        return chooseLevel(nullptr, box, currentLevel, limit);
    }
    const vector3df position = camera->getSortPosition();
    return chooseLevel(&position, box, currentLevel, limit);
}

uint32_t CGroundRangeLodSelector::selectLOD(vertix::scene::ICameraSceneNode* camera,
                                            const vector3df& point, const aabbox3df& box,
                                            uint32_t currentLevel, float maxDistanceSquared) {
    (void)point;
    if (thresholds_.empty()) {
        return 0;
    }
    if (camera == nullptr) {
        return chooseLevel(nullptr, box, currentLevel, maxDistanceSquared);
    }
    const vector3df position = camera->getSortPosition();
    return chooseLevel(&position, box, currentLevel, maxDistanceSquared);
}

uint32_t CGroundRangeLodSelector::chooseLevel(const vector3df* camera, const aabbox3df& box,
                                              uint32_t currentLevel,
                                              float maxDistanceSquared) const {
    const uint32_t n = static_cast<uint32_t>(thresholds_.size());
    if (n == 0) {
        return 0;
    }
    // The number of levels allowed: LevelCap 3 permits levels 0 to 2, or 0 to 1 when HeightLevel
    // is set. A result of 0 or less means no cap.
    const int32_t cap = HeightLevel != 0 ? LevelCap - 1 : LevelCap;
    // Without a camera this value stays, which lies beyond ordinary ranges and so leads to the
    // coarsest level the cap permits.
    float d = FLT_MAX;
    if (camera != nullptr) {
        const vector3df& p = *camera;
        const vector3df& lo = box.minEdge;
        const vector3df& hi = box.maxEdge;
        const bool inX = p.x >= lo.x && p.x <= hi.x;
        const bool inY = p.y >= lo.y && p.y <= hi.y;
        const float dx = nearestGap(lo.x, hi.x, p.x);
        const float dy = nearestGap(lo.y, hi.y, p.y);
        if (inX && inY) {
            d = 0.0f;
        } else if (inX) {
            d = dy;
        } else if (inY) {
            d = dx;
        } else {
            d = std::sqrt(dx * dx + dy * dy);
        }
        // Comes before the footprint rule, so a camera far overhead gets this level rather than 0.
        if (HeightLevel >= 1 && nearestGap(lo.z, hi.z, p.z) >= kHeightRuleDistance) {
            return HeightLevel - 1;
        }
        if (inX && inY) {
            return 0;
        }
    }
    if (maxDistanceSquared >= 0.0f && d * d >= maxDistanceSquared) {
        return cap >= 1 ? std::min(static_cast<uint32_t>(cap - 1), n) : n;
    }
    // Ranges below the current level shrink and those above it grow, which keeps the level from
    // flickering near a boundary. With ranges 100 and 200 and hysteresis 10, a distance of 95
    // keeps level 1 (90 is not above 95, 200 is), while from level 0 it stays at 0.
    for (uint32_t i = 0; i < n; ++i) {
        float threshold = thresholds_[i];
        if (i > currentLevel) {
            threshold += hysteresis_[i];
        } else if (i < currentLevel) {
            threshold -= hysteresis_[i];
        }
        if (threshold > d || (cap >= 1 && i >= static_cast<uint32_t>(cap - 1))) {
            return i;
        }
    }
    return n;
}

bool CGroundRangeLodSelector::read(vertix::io::IReadFile* stream) {
    // Cleared up front so that a failed read leaves nothing of the old lists; LevelCap and
    // HeightLevel are not touched.
    name_.clear();
    thresholds_.clear();
    hysteresis_.clear();
    std::string name;
    std::vector<float> ranges;
    std::vector<float> hysteresis;
    uint32_t typeCode = 0;
    uint16_t nameLength = 0;
    uint8_t count = 0;
    bool ok =
        stream != nullptr && readBytes(stream, &typeCode, 4) && readBytes(stream, &nameLength, 2);
    if (ok) {
        name.resize(nameLength);
        ok = readBytes(stream, name.data(), nameLength);
    }
    ok = ok && readBytes(stream, &count, 1) && readFloats(stream, ranges, count);
    ok = ok && readBytes(stream, &count, 1) && readFloats(stream, hysteresis, count);
    if (ok) {
        // Going through c_str() ends the name at its first zero byte. It is set before the lists
        // are checked, so the warning can show it.
        name_ = name.c_str();
        // Every lookup pairs a range with its hysteresis value: the file's
        // lists must pass the same checks as the constructor's.
        ok = rangesAreValid(ranges, hysteresis);
        if (ok) {
            thresholds_ = std::move(ranges);
            hysteresis_ = std::move(hysteresis);
        } else {
            vertix::logf(vertix::ELL_WARNING,
                         "LOD selector \"%s\": %zu ranges and %zu hysteresis values that do not "
                         "pair up; it keeps no ranges",
                         name_.c_str(), ranges.size(), hysteresis.size());
        }
    }
    onThresholdsChanged();
    return ok;
}
