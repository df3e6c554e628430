// Level-of-detail selectors: which level (0 = finest) an object shows for a
// camera, from its bounding box. Each keeps a hysteresis per threshold so an
// object near a threshold doesn't flicker, and has a compact binary record:
// type code (4 characters), u16 name length, name, u8 threshold count,
// thresholds (f32), u8 hysteresis count, hysteresis (f32), little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

namespace vertix::io {
class IReadFile;
class IWriteFile;
}  // namespace vertix::io

namespace vertix::scene {

class ICameraSceneNode;

inline constexpr uint32_t kLODSelectorProjectedArea = makeTypeCode('p', 'r', 'o', 'j');
inline constexpr uint32_t kLODSelectorDistance = makeTypeCode('r', 'a', 'n', 'g');

class ILODSelector : public virtual IRefCounted {
public:
    virtual void onHook() {}
    // The level for `box` seen by `camera`; `limit` < 0 means no limit.
    virtual uint32_t selectLOD(ICameraSceneNode* camera, const core::aabbox3df& box,
                               uint32_t currentLOD, float limit) = 0;
    // The level for `box` seen from `point` (the camera is not used by every kind).
    virtual uint32_t selectLOD(ICameraSceneNode* camera, const core::vector3df& point,
                               const core::aabbox3df& box, uint32_t currentLOD,
                               float limitSquared) = 0;
    uint32_t getLODCount() const { return uint32_t(thresholds_.size()) + 1; }
    virtual uint32_t getType() const = 0;
    // Thresholds, hysteresis, u32 name length + 1, the name with its zero.
    virtual bool dumpContent(io::IWriteFile* sink) const;
    virtual bool write(io::IWriteFile* stream) const;
    // Reads one record (the type code is not checked). A short or failing
    // stream answers false and leaves the selector empty.
    virtual bool read(io::IReadFile* stream);
    virtual Ref<ILODSelector> cloneSubset(uint32_t mask, uint32_t flags) const = 0;
    const char* getName() const { return name_.c_str(); }
    void setName(const char* name) { name_ = name ? name : ""; }

    const std::vector<float>& getThresholds() const { return thresholds_; }
    const std::vector<float>& getHysteresis() const { return hysteresis_; }

protected:
    ILODSelector() = default;
    virtual void onThresholdsChanged() {}

    std::string name_;
    std::vector<float> thresholds_;
    std::vector<float> hysteresis_;
};

// Thresholds are projected areas, largest first.
class CProjectedAreaLODSelector : public ILODSelector {
public:
    CProjectedAreaLODSelector() = default;
    CProjectedAreaLODSelector(const float* thresholds, const float* hysteresis, uint32_t count);
    // Left empty when the sizes differ or a threshold is >= 4294967296.
    CProjectedAreaLODSelector(const std::vector<float>& thresholds,
                              const std::vector<float>& hysteresis);

    uint32_t selectLOD(ICameraSceneNode* camera, const core::aabbox3df& box, uint32_t currentLOD,
                       float limit) override;
    uint32_t selectLOD(ICameraSceneNode* camera, const core::vector3df& point,
                       const core::aabbox3df& box, uint32_t currentLOD,
                       float limitSquared) override;
    uint32_t getType() const override { return kLODSelectorProjectedArea; }
    Ref<ILODSelector> cloneSubset(uint32_t mask, uint32_t flags) const override;

    // The level for a projected area `area`.
    uint32_t selectForArea(float area, uint32_t currentLOD) const;
};

// Thresholds are distances, nearest first.
class CDistanceLODSelector : public ILODSelector {
public:
    CDistanceLODSelector() = default;
    CDistanceLODSelector(const float* thresholds, const float* hysteresis, uint32_t count);
    // Left empty when the sizes differ, or a distance is <= 0 or not greater
    // than its hysteresis.
    CDistanceLODSelector(const std::vector<float>& thresholds,
                         const std::vector<float>& hysteresis);

    uint32_t selectLOD(ICameraSceneNode* camera, const core::aabbox3df& box, uint32_t currentLOD,
                       float limit) override;
    uint32_t selectLOD(ICameraSceneNode* camera, const core::vector3df& point,
                       const core::aabbox3df& box, uint32_t currentLOD,
                       float limitSquared) override;
    uint32_t getType() const override { return kLODSelectorDistance; }
    Ref<ILODSelector> cloneSubset(uint32_t mask, uint32_t flags) const override;

    // The level for a camera at distance `distance` from the box.
    uint32_t selectForDistance(float distance, uint32_t currentLOD, float limit) const;

protected:
    void onThresholdsChanged() override;

    // Squared distances then FLT_MAX; squared hysteresis then 0.
    std::vector<float> squaredThresholds_;
    std::vector<float> squaredHysteresis_;
};

// The screen area (normalised device units) the box covers for the camera:
// 0 without a camera, -1 when the camera is inside or on the box.
float projectedArea(ICameraSceneNode* camera, const core::aabbox3df& box);
// The box's silhouette corners for a region code, or null (count 0).
const uint8_t* getSilhouette(uint32_t regionCode, uint32_t& count);
uint32_t getRegionCode(const core::vector3df& position, const core::aabbox3df& box);

}  // namespace vertix::scene
