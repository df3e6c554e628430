/*
 * Computes a material colour from the clock at each call and keeps no state between calls, so
 * every parameter set in the same millisecond gets the same hue.
 */
#include "demo_material_setters.h"

#include "kqf/thread.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/video/color.h"
#include "vertix/video/material.h"

namespace {

// One turn of the colour wheel every six seconds.
constexpr int64_t kCycleMs = 6000;

void BallColor(vertix::video::CMaterial* material, uint16_t parameter, const FixedString128*,
               void*) {
    const int64_t phase = kqf::GetMilliseconds() % kCycleMs;
    // The phase runs from 0 to 5999, so the hue stays within 0 to 254 and fits the low byte packed
    // below; 3000 ms gives 127.
    const uint32_t hue = static_cast<uint32_t>(phase * 255 / kCycleMs);
    float rgba[4];
    PackedHsvToRgba(hue | (160u << 8) | (230u << 16) | (255u << 24), rgba);
    // The parameter's declared type picks the form of the value: three floats drop the alpha, and
    // an unlisted type leaves the parameter untouched.
    switch (material->getParameterDef(parameter).valueType) {
        case vertix::video::ESPVT_COLORF:
            material->setParameter(parameter, 0,
                                   vertix::video::SColorf(rgba[0], rgba[1], rgba[2], rgba[3]));
            break;
        case vertix::video::ESPVT_FLOAT4:
            material->setParameter(
                parameter, 0, vertix::core::vector4d<float>(rgba[0], rgba[1], rgba[2], rgba[3]));
            break;
        case vertix::video::ESPVT_FLOAT3:
            material->setParameter(parameter, 0,
                                   vertix::core::vector3d<float>(rgba[0], rgba[1], rgba[2]));
            break;
        default:
            break;
    }
}

class CDemoSetters : public CMaterialParamsManager::ISetterOwner {
public:
    void RegisterSetters(IMaterialSetterRegistry& registry) override {
        registry.RegisterSetter("Demo_getBallColor", BallColor, nullptr);
    }
};

}  // namespace

CMaterialParamsManager::ISetterOwner* DemoMaterialSetters() {
    // Built on the first call and shared by later ones; callers must not delete it.
    static CDemoSetters setters;
    return &setters;
}
