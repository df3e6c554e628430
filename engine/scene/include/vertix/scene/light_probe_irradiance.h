// The video driver's spherical-harmonic irradiance comes from a set of
// light-probe volumes: the driver makes an empty set on first use and asks
// it at the centre of each drawn object's box; whoever owns the lighting data
// fills the set's volume list.
#pragma once

#include "vertix/scene/light_probe_volumes.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

// The driver's irradiance source over an ambient light provider.
class CLightProbeIrradianceSource : public video::IVideoDriver::IIrradianceSource {
public:
    explicit CLightProbeIrradianceSource(Ref<IAmbientLightProvider> provider)
        : provider_(std::move(provider)) {}

    void evaluate(const core::vector3df& point, float block[kBlockSize]) override;
    IAmbientLightProvider* getProvider() const { return provider_.get(); }

private:
    Ref<IAmbientLightProvider> provider_;
};

// The factory a driver is given (IVideoDriver::setIrradianceSourceFactory):
// a source over a new, empty CLightProbeVolumeSet owned by the driver.
Ref<video::IVideoDriver::IIrradianceSource> createLightProbeIrradianceSource(
    video::IVideoDriver* driver);

// The volume set the driver samples (made on this first request), or null
// when the driver's source is not a light-probe one.
CLightProbeVolumeSet* getLightProbeVolumeSet(video::IVideoDriver* driver);

}  // namespace vertix::scene
