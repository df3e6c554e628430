// A named set of up to nine limited axes in three groups of three: each axis
// has a direction, an enabled byte, a flag and an angular range that starts at
// the full circle and is narrowed by the values a scene file gives. The engine
// only builds and stores these sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

class CAxisLimitSet : public IRefCounted {
public:
    struct SAxis {
        core::vector3df direction;
        uint8_t enabled;
        uint8_t flag;
        float rangeMin;
        float rangeMax;
        float limitMin;
        float limitMax;
    };
    struct SGroup {
        SAxis axes[3];
    };

    static constexpr float kPi = 3.1415927f;

    // Kind 1 gets the three default groups; other kinds none.
    CAxisLimitSet(const char* name, int32_t kind);
    ~CAxisLimitSet() override;

    // Narrows an enabled axis to [max(range min, minimum), min(maximum, range
    // max)] and sets its direction (normalised; kept when zero) and flag.
    // Disabled or absent axes are left as they are; answers whether it changed.
    bool setAxisLimit(uint32_t group, uint32_t axis, const core::vector3df& direction, uint8_t flag,
                      float minimum, float maximum);

    const std::vector<SGroup>& getGroups() const { return groups_; }
    const SAxis* getAxis(uint32_t group, uint32_t axis) const;
    const std::string& getName() const { return name_; }
    int32_t getKind() const { return kind_; }
    IRefCounted* getAttached() const { return attached_.get(); }
    void setAttached(IRefCounted* object) { attached_ = Ref<IRefCounted>(object); }

private:
    std::vector<SGroup> groups_;
    std::string name_;
    Ref<IRefCounted> attached_;
    int32_t kind_;
};

// The scene-file record an axis limit set is built from, and the scene
// database's description of one (group, axis) pair, as the scene database's
// factory reads them from its files.
struct SAxisLimitEntry {
    uint32_t group = 0;
    uint32_t axis = 0;
    bool enabled = false;
    uint8_t flag = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
struct SAxisLimitRecord {
    std::string name;
    int32_t kind = 1;
    std::vector<SAxisLimitEntry> entries;
};
struct SAxisDescription {
    int32_t kind = 1;
    core::vector3df direction;
};

// Looks up the database's description of (group, axis); null when none.
using AxisDescriptionLookup = std::function<const SAxisDescription*(uint32_t, uint32_t)>;

// A new set for a record of kind 1 with every enabled entry applied (see
// setAxisLimit); null for other kinds.
Ref<CAxisLimitSet> buildAxisLimitSet(const SAxisLimitRecord& record,
                                     const AxisDescriptionLookup& lookup);

}  // namespace vertix::scene
