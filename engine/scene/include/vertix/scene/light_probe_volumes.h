// Ambient lighting for dynamic objects from light-probe volumes: boxes filled
// with a regular grid of probes holding second-order spherical-harmonic
// lighting. A world position yields one sample (trilinear inside a volume,
// blended or faded near borders), turned into seven shader constant vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

// Coefficients channel-major (red 0-8, green 0-8, blue 0-8); within a channel
// 0 = band 0, 1-3 = band 1 (m = -1, 0, +1), 4-8 = band 2 (m = -2..+2).
struct SSHSample {
    float coefficients[27] = {};
    float direction[3] = {};
    float colour[3] = {};
};

struct SLightProbeVolume {
    SLightProbeVolume() = default;
    ~SLightProbeVolume();
    SLightProbeVolume(const SLightProbeVolume&) = delete;
    SLightProbeVolume& operator=(const SLightProbeVolume&) = delete;

    // Probe (x, y, z) of a set is at x + nx * (y + ny * z). The volume owns the
    // arrays (allocated with new[]).
    std::vector<SSHSample*> probeSets;
    core::vector3df boxMin;
    core::vector3df boxMax;
    core::vector3df cellSize;
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nz = 0;
    // How far outside the box the volume still contributes.
    float fadeDistance = 0.0f;

    // Allocates `count` probe sets of nx * ny * nz zeroed samples.
    void allocate(uint32_t count);
    SSHSample* probe(uint32_t set, int32_t x, int32_t y, int32_t z) const;
    bool contains(const core::vector3df& p) const;
};

// The seven constant vectors a shader's SH lighting reads, then the direction
// and the colour.
struct SSHShaderConstants {
    float A[3][4];
    float B[3][4];
    float C[3];
    float direction[3];
    float colour[3];
};

class IAmbientLightProvider : public virtual IRefCounted {
public:
    enum E_FLAGS : uint8_t {
        EALF_BLEND = 1,
        EALF_WEIGHTED_SUM = 2,
        EALF_AT_MOST_TWO = 4,
        EALF_NEAR_VOLUMES = 8,
    };

    explicit IAmbientLightProvider(void* owner) : owner_(owner) {}
    virtual void onHook() {}
    virtual void getShaderConstants(const core::vector3df& point, SSHShaderConstants& out) = 0;

    int32_t getActiveProbeSet() const { return activeProbeSet_; }
    void setActiveProbeSet(int32_t set) { activeProbeSet_ = set; }
    float getMaximumDistance() const { return maximumDistance_; }
    void setMaximumDistance(float d) { maximumDistance_ = d; }
    uint8_t getFlags() const { return flags_; }
    void setFlags(uint8_t flags) { flags_ = flags; }
    void* getOwner() const { return owner_; }

protected:
    void* owner_;
    int32_t activeProbeSet_ = 0;
    float maximumDistance_ = 1e10f;
    uint8_t flags_ = 0;
};

class CLightProbeVolumeSet : public IAmbientLightProvider {
public:
    explicit CLightProbeVolumeSet(void* owner);
    ~CLightProbeVolumeSet() override;

    void getShaderConstants(const core::vector3df& point, SSHShaderConstants& out) override;
    virtual SSHSample sample(const core::vector3df& point) const;
    // The set owns and deletes the volumes in this list.
    virtual std::vector<SLightProbeVolume*>& getVolumes() { return volumes_; }

    // The trilinear sample of the active probe set (all zero when the volume
    // has no such set or no probes).
    SSHSample sampleVolume(const SLightProbeVolume& volume, const core::vector3df& point) const;

private:
    std::vector<SLightProbeVolume*> volumes_;
};

float distanceToBox(const SLightProbeVolume& volume, const core::vector3df& point);
SSHSample lerpSamples(const SSHSample& a, const SSHSample& b, float x);
void toShaderConstants(const SSHSample& s, SSHShaderConstants& out);

}  // namespace vertix::scene
