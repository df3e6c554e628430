// The base of generators that feed a bus directly yet must sound placed in
// the world: it keeps a source, a listener and emitter-like 3D parameters and
// computes from them, in 1.14 fixed point (16384 = 1.0), the cone gain, the
// distance gain (linear model), a Doppler pitch factor and equal-power pan
// gains. Derived classes supply Generate and own their sound.
#pragma once

#include <cstdint>

#include "sonmo_minibus_system.h"

namespace sonmo {

struct Positional3DParams {
    int32_t relative = 0;
    float maxDistance = 3.4028235e38f;
    float referenceDistance = 5.0f;
    float rolloffFactor = 1.0f;
    float innerConeAngle = 360.0f;
    float outerConeAngle = 360.0f;
    float outerConeGain = 0.0f;
};

struct PositionalListener {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float lookAt[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

struct PositionalSource {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
};

// A gain ramp a derived class moves per block.
struct PositionalRamp {
    float level = 1.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t remaining = 0;
};

class PositionalGenerator : public DataGeneratorInterface {
public:
    ~PositionalGenerator() override = default;

    virtual void Get3DParameters(Positional3DParams* out) const { *out = params_; }
    virtual void GetListener(PositionalListener* out) const { *out = listener_; }
    virtual void GetSource(PositionalSource* out) const { *out = source_; }
    virtual void Set3DParameters(const Positional3DParams& params) { params_ = params; }
    virtual void SetListener(const PositionalListener& listener) { listener_ = listener; }
    virtual void SetSource(const PositionalSource& source) { source_ = source; }

    uint32_t ConeGain() const;
    uint32_t DistanceGain() const;
    uint32_t DopplerPitch() const;
    void PanGains(uint32_t* left, uint32_t* right) const;

    // The distance routine's other models (1 inverse, 2 linear, 3
    // exponential, all clamped); the generator itself uses the linear one.
    static uint32_t DistanceGainFor(int32_t model, float distance, const Positional3DParams& p);

protected:
    Positional3DParams params_;
    PositionalListener listener_;
    PositionalSource source_;
    PositionalRamp ramps_[4];
};

}  // namespace sonmo
