/*
 * Flattens the ambient light that a provider computes for a point into one float block, and walks
 * back from a driver through its irradiance source to the probe set that serves as provider.
 */
#include "vertix/scene/light_probe_irradiance.h"

#include <cstring>

namespace vertix::scene {

void CLightProbeIrradianceSource::evaluate(const core::vector3df& point, float block[kBlockSize]) {
    if (provider_ == nullptr) {
        return;
    }
    SSHShaderConstants constants{};
    provider_->getShaderConstants(point, constants);
    // The block holds A at 0, B at 12, C at 24, direction at 27 and colour at 30, so a change in
    // one size shifts the offsets behind it.
    std::memcpy(block, constants.A, sizeof constants.A);
    std::memcpy(block + 12, constants.B, sizeof constants.B);
    std::memcpy(block + 24, constants.C, sizeof constants.C);
    std::memcpy(block + 27, constants.direction, sizeof constants.direction);
    std::memcpy(block + 30, constants.colour, sizeof constants.colour);
}

Ref<video::IVideoDriver::IIrradianceSource> createLightProbeIrradianceSource(
    video::IVideoDriver* driver) {
    Ref<IAmbientLightProvider> set(new CLightProbeVolumeSet(driver));
    return Ref<video::IVideoDriver::IIrradianceSource>(
        new CLightProbeIrradianceSource(std::move(set)));
}

CLightProbeVolumeSet* getLightProbeVolumeSet(video::IVideoDriver* driver) {
    if (driver == nullptr) {
        return nullptr;
    }
    auto* source = dynamic_cast<CLightProbeIrradianceSource*>(driver->getIrradianceSource());
    // A source or provider of another type makes a cast give null, so callers must test the
    // result.
    return source != nullptr ? dynamic_cast<CLightProbeVolumeSet*>(source->getProvider()) : nullptr;
}

}  // namespace vertix::scene
