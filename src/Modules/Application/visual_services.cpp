#include "visual_services.h"

#include <algorithm>
#include <cmath>

#include "kqf/app.h"
#include "visual_manager.h"

namespace {

CVisualManager& Visual() {
    return CVisualManager::Get();
}

// A unit float as a colour byte, clamped.
uint32_t UnitToByte(float value) {
    const float scaled = std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    return static_cast<uint32_t>(scaled);
}

}  // namespace

bool CVisualScreenCompose::IsNormalCompose() const {
    return Visual().IsComposeNormal();
}

bool CVisualScreenCompose::IsMotionBlurOn() const {
    return Visual().IsMotionBlurOn();
}

void CVisualScreenCompose::EnableMotionBlur(bool on, float strength) {
    Visual().EnableMotionBlur(on, strength);
    // The base's fields mirror the manager for readers that look at them.
    technique = Visual().GetComposeTechnique();
    motionBlurStrength = strength;
    saturationOn = Visual().IsSaturationLocked();
}

void CVisualScreenCompose::SetMotionBlurStrength(float strength) {
    Visual().SetMotionBlurStrength(strength);
    motionBlurStrength = strength;
}

EffectHandle CVisualEffectServices::Spawn(EffectFamily, const std::string&,
                                          vertix::scene::ISceneNode*,
                                          const vertix::core::vector3df&, bool) {
    return -1;
}

void CVisualEffectServices::EnableRadialBlur(bool on, float durationMs) {
    // Durations come as floats from the callers' tables; a value outside
    // the int range means "until switched off", as 0 does.
    const int32_t ms = std::isfinite(durationMs) && std::fabs(durationMs) < 2.0e9f
                           ? static_cast<int32_t>(durationMs)
                           : 0;
    Visual().EnableRadialBlur(on, ms);
}

void CVisualEffectServices::SetRadialBlurCenter(int32_t x, int32_t y) {
    Visual().SetRadialBlurCenter(x, y);
}

void CVisualEffectServices::SetRadialBlurFactor(float factor) {
    Visual().SetRadialBlurStrength(factor);
}

void CVisualEffectServices::GetViewportSize(int32_t& width, int32_t& height) const {
    width = 0;
    height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

void CVisualEffectServices::EnableTwist(const std::string& technique, float strength,
                                        int32_t fadeInMs) {
    Visual().EnableTwist(technique, strength, static_cast<float>(fadeInMs));
}

void CVisualEffectServices::StartColorBlend(uint32_t colour, float durationMs) {
    Visual().StartColorBlend(colour, durationMs);
}

void CVisualEffectServices::StartTimedBlendB(int32_t durationMs) {
    Visual().StartTimedBlendB(static_cast<float>(durationMs));
}

void CVisualEffectServices::RestoreNormalCompose(int32_t fadeMs) {
    Visual().RestoreNormalCompose(static_cast<float>(fadeMs));
}

void CVisualEffectServices::SetVignettingIntensity(float intensity) {
    Visual().SetVignettingIntensity(intensity);
}

void CVisualActionScreen::SetVignetting(bool on) {
    Visual().EnableVignetting(on);
}

void CVisualActionScreen::SetFinishTint(float r, float g, float b, float a) {
    Visual().SetVignettingColor(UnitToByte(r) | UnitToByte(g) << 8 | UnitToByte(b) << 16 |
                                UnitToByte(a) << 24);
}

void CVisualActionScreen::SetSaturation(bool on) {
    Visual().EnableSaturation(on);
}

void CVisualActionScreen::SetSaturationAmount(float amount) {
    Visual().SetSaturationLevel(amount);
}

void CVisualActionScreen::BlendColorPair1(uint32_t first, uint32_t second, int32_t ms) {
    Visual().BlendNearGain(first, second, false, static_cast<float>(ms));
}

void CVisualActionScreen::BlendColor2(uint32_t word, int32_t ms) {
    Visual().BlendNearOffset(word, static_cast<float>(ms));
}

void CVisualActionScreen::BlendColorPair3(uint32_t first, uint32_t second, int32_t ms) {
    Visual().BlendFarGain(first, second, static_cast<float>(ms));
}

void CVisualActionScreen::BlendColor4(uint32_t word, int32_t ms) {
    Visual().BlendFarOffset(word, static_cast<float>(ms));
}

void CVisualActionScreen::StartTimedBlend(int32_t target, int32_t ms) {
    Visual().StartTimedBlend(target != 0, static_cast<float>(ms));
}

void CVisualActionScreen::RestoreColorPair3(int32_t ms) {
    Visual().RestoreFarGain(static_cast<float>(ms));
}

void CVisualActionScreen::EnableTwist(const std::string& name, float amount, int32_t value) {
    Visual().EnableTwist(name, amount, static_cast<float>(value));
}

void CVisualActionScreen::RestoreNormalCompose(float seconds) {
    Visual().RestoreNormalCompose(seconds * 1000.0f);
}
