// The visual manager as the world's objects and behaviour-graph actions reach
// it: the screen compose the hero's speed effects switch, the played effects
// and the radial blur of the effect service, and the screen actions
// (vignetting, saturation, twist, tone blends). Visual effects are the
// manager's spark effects, model effects its scene-file effects. The level
// owns one of each and hands them to its objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "action_services.h"
#include "object_services.h"
#include "visual_effects.h"

class CVisualScreenCompose : public CScreenCompose {
public:
    bool IsNormalCompose() const override;
    bool IsMotionBlurOn() const override;
    void EnableMotionBlur(bool on, float strength) override;
    void SetMotionBlurStrength(float strength) override;
};

class CVisualEffectServices : public IVisualEffectManager {
public:
    EffectHandle Spawn(EffectFamily family, const std::string& effect,
                       vertix::scene::ISceneNode* node, const vertix::core::vector3df& position,
                       bool loop) override;
    void Stop(EffectFamily family, EffectHandle handle) override;
    bool IsFinished(EffectFamily family, EffectHandle handle) const override;
    void SetVisible(EffectFamily family, EffectHandle handle, bool visible) override;
    int32_t GetVariantCount(EffectHandle) const override { return 0; }
    // The variant of a model effect is the clip its animation plays.
    void SetVariant(EffectHandle handle, int32_t index) override;
    void SetScale(EffectFamily family, EffectHandle handle, float scale) override;
    void SetRotation(EffectHandle handle, const vertix::core::vector3df& degrees) override;
    void SetPosition(EffectHandle handle, const vertix::core::vector3df& position) override;
    vertix::scene::ISceneNode* GetSceneNode(EffectHandle handle) const override;
    void SetValue(EffectHandle, float) override {}
    // The blur's duration in milliseconds; off ends it.
    void EnableRadialBlur(bool on, float durationMs) override;
    void SetRadialBlurCenter(int32_t x, int32_t y) override;
    void SetRadialBlurFactor(float factor) override;
    void GetViewportSize(int32_t& width, int32_t& height) const override;
    // The boss screen effects: twist, tint and vignetting on the manager.
    void EnableTwist(const std::string& technique, float strength, int32_t fadeInMs) override;
    void StartColorBlend(uint32_t colour, float durationMs) override;
    void StartTimedBlendB(int32_t durationMs) override;
    void RestoreNormalCompose(int32_t fadeMs) override;
    void SetVignettingIntensity(float intensity) override;
};

// The hero as hazard effects hurt it: the process's hero, when one exists.
IEffectHazardTarget& HeroHazardTarget();

namespace vertix {
class CDeviceBase;
}
namespace vertix::collada {
class CColladaFactory;
}
namespace vertix::scene {
class CSceneManager;
}
// The effect pack's library ("effects.bin") as the visual manager's spark
// effects use it; nothing plays while no library exists.
class CParticleSparkLibrary : public ISparkEffectLibrary {
public:
    void Configure(vertix::CDeviceBase* device, vertix::scene::CSceneManager* scene,
                   vertix::collada::CColladaFactory* factory) {
        mDevice = device;
        mScene = scene;
        mFactory = factory;
    }
    void Load(int32_t detailLevel) override;
    void Clear() override;
    std::shared_ptr<ISparkEffect> CreateEffect(const std::string& name) override;

private:
    vertix::CDeviceBase* mDevice = nullptr;
    vertix::scene::CSceneManager* mScene = nullptr;
    vertix::collada::CColladaFactory* mFactory = nullptr;
};
CParticleSparkLibrary& ParticleSparkLibrary();

// The screen actions. The time scale, the sky and the mission marker belong
// to other services: here they do nothing, as an absent service would.
class CVisualActionScreen : public IActionScreen {
public:
    void SetVignetting(bool on) override;
    void SetFinishTint(float r, float g, float b, float a) override;
    void SetSaturation(bool on) override;
    void SetSaturationAmount(float amount) override;
    void BlendColorPair1(uint32_t first, uint32_t second, int32_t ms) override;
    void BlendColor2(uint32_t word, int32_t ms) override;
    void BlendColorPair3(uint32_t first, uint32_t second, int32_t ms) override;
    void BlendColor4(uint32_t word, int32_t ms) override;
    void StartTimedBlend(int32_t target, int32_t ms) override;
    void RestoreColorPair3(int32_t ms) override;
    void EnableTwist(const std::string& name, float amount, int32_t value) override;
    void RestoreNormalCompose(float seconds) override;
    void SetTimeScale(int32_t, int32_t, int32_t) override {}
    void ResetTimeScale() override {}
    void SetSkyTexture(const std::string&, bool) override {}
    void SetMissionMarker(int32_t, int32_t, int32_t) override {}
    void ClearMissionMarker() override {}
};
