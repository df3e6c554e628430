/*
 * Holds groups of three axes, each with a direction, a fixed range and current limits cut to that
 * range. The constructor lays down the default groups for kind 1. buildAxisLimitSet makes such a
 * set from a record and narrows its enabled axes through setAxisLimit, taking each direction from
 * the lookup. Limits change after construction, ranges do not.
 */
#include "vertix/scene/axis_limit_set.h"

#include <algorithm>
#include <cmath>

namespace vertix::scene {

namespace {

CAxisLimitSet::SAxis makeDefaultLimitAxis(float x, float y, float z, bool enabled, float lo,
                                          float hi) {
    return CAxisLimitSet::SAxis{
        core::vector3df(x, y, z), uint8_t(enabled ? 1 : 0), 0, lo, hi, lo, hi};
}

}  // namespace

CAxisLimitSet::CAxisLimitSet(const char* name, int32_t kind)
    : name_(name ? name : ""), kind_(kind) {
    // Other kinds keep no groups, so getAxis answers null and setAxisLimit false for every index.
    if (kind != 1) {
        return;
    }
    const float pi = kPi;
    groups_.resize(3);
    groups_[0] = SGroup{{makeDefaultLimitAxis(1, 0, 0, true, -pi, pi),
                         makeDefaultLimitAxis(0, 1, 0, true, -pi, pi),
                         makeDefaultLimitAxis(0, 0, 1, true, -pi, pi)}};
    // Only the first axis of this group is enabled, with the range 0 to pi; setAxisLimit refuses
    // the other two.
    groups_[1] = SGroup{{makeDefaultLimitAxis(0, 1, 0, true, 0.0f, pi),
                         makeDefaultLimitAxis(0, 1, 0, false, -pi, pi),
                         makeDefaultLimitAxis(0, 0, 1, false, -pi, pi)}};
    groups_[2] = SGroup{{makeDefaultLimitAxis(1, 0, 0, true, -pi, pi),
                         makeDefaultLimitAxis(0, 1, 0, true, -pi, pi),
                         makeDefaultLimitAxis(0, 0, 1, true, -pi, pi)}};
}

CAxisLimitSet::~CAxisLimitSet() = default;

const CAxisLimitSet::SAxis* CAxisLimitSet::getAxis(uint32_t group, uint32_t axis) const {
    if (group >= groups_.size() || axis >= 3) {
        return nullptr;
    }
    return &groups_[group].axes[axis];
}

bool CAxisLimitSet::setAxisLimit(uint32_t group, uint32_t axis, const core::vector3df& direction,
                                 uint8_t flag, float minimum, float maximum) {
    if (group >= groups_.size() || axis >= 3) {
        return false;
    }
    SAxis& a = groups_[group].axes[axis];
    if (!a.enabled) {
        return false;
    }
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                   direction.z * direction.z);
    // A zero direction cannot be normalised and leaves the old one in place; the flag and the
    // limits still change.
    if (length > 0.0f) {
        a.direction =
            core::vector3df(direction.x / length, direction.y / length, direction.z / length);
    }
    a.flag = flag;
    // Asking for -1 to 2 on an axis with the range 0 to pi gives 0 to 2.
    a.limitMin = std::max(a.rangeMin, minimum);
    a.limitMax = std::min(maximum, a.rangeMax);
    return true;
}

Ref<CAxisLimitSet> buildAxisLimitSet(const SAxisLimitRecord& record,
                                     const AxisDescriptionLookup& lookup) {
    if (record.kind != 1) {
        return nullptr;
    }
    Ref<CAxisLimitSet> set(new CAxisLimitSet(record.name.c_str(), 1));
    for (const SAxisLimitEntry& e : record.entries) {
        if (!e.enabled) {
            continue;
        }
        const CAxisLimitSet::SAxis* axis = set->getAxis(e.group, e.axis);
        const SAxisDescription* description = lookup ? lookup(e.group, e.axis) : nullptr;
        if (axis == nullptr || description == nullptr || description->kind != 1 || !axis->enabled) {
            continue;
        }
        // Limits are worked out from the range, not from earlier limits, so of two entries for one
        // axis the later one decides.
        set->setAxisLimit(e.group, e.axis, description->direction, e.flag,
                          std::max(e.minimum, axis->rangeMin), std::min(e.maximum, axis->rangeMax));
    }
    return set;
}

}  // namespace vertix::scene
