/*
 * Turns calls made through abstract interfaces into calls on the visual manager, the particle
 * effect library and the hero. The screen compose, effect service and screen action classes
 * convert units and types, then forward; the compose class also copies the results into its base's
 * fields. Spark effects run the other way: the manager is given a library object whose
 * CreateEffect wraps a pack effect, and drives the copy through that wrapper. The library must be
 * configured before it is loaded, since loading hands the stored device, scene and factory on.
 * Hazards reach the hero through a separate stateless adapter.
 */
#include "visual_services.h"

#include <algorithm>
#include <cmath>

#include "kqf/app.h"
#include "main_character.h"
#include "particle_effect.h"
#include "particle_effect_library.h"
#include "vertix/logger.h"
#include "object_components.h"
#include "visual_manager.h"

namespace {

// Looked up on each call and not cached, so the service objects hold no pointer to the manager. It
// yields a reference, and callers here do not test for a missing manager.
CVisualManager& Visual() {
    return CVisualManager::Get();
}

// A unit float as a colour byte, clamped.
uint32_t UnitToByte(float value) {
    // Clamping comes before scaling so the result stays within 0 to 255 and cannot spill into a
    // neighbouring channel when the bytes are packed. For example 0.5 scales to 127.5 and rounds
    // to 128, while 1.7 gives 255.
    const float scaled = std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    return static_cast<uint32_t>(scaled);
}

}  // namespace

// Asks the manager and not the mirrored fields, which change only when a call goes through this
// object.
bool CVisualScreenCompose::IsNormalCompose() const {
    return Visual().IsComposeNormal();
}

bool CVisualScreenCompose::IsMotionBlurOn() const {
    return Visual().IsMotionBlurOn();
}

void CVisualScreenCompose::EnableMotionBlur(bool on, float strength) {
    // The manager must switch first: the technique and saturation state read back below are the
    // outcome of this call.
    Visual().EnableMotionBlur(on, strength);
    // The base's fields mirror the manager for readers that look at them.
    technique = Visual().GetComposeTechnique();
    motionBlurStrength = strength;
    saturationOn = Visual().IsSaturationLocked();
}

void CVisualScreenCompose::SetMotionBlurStrength(float strength) {
    // Only the strength is mirrored here; the technique and saturation fields keep what the last
    // EnableMotionBlur stored.
    Visual().SetMotionBlurStrength(strength);
    motionBlurStrength = strength;
}

// Picks one of four manager calls from two questions: scene file or spark, and attached to a node
// or placed freely. With the visual family, "ring.bdae" still plays as a scene-file effect, while
// "smoke" plays as a spark. When a node is given, the position is not used.
EffectHandle CVisualEffectServices::Spawn(EffectFamily family, const std::string& effect,
                                          vertix::scene::ISceneNode* node,
                                          const vertix::core::vector3df& position, bool loop) {
    // Objects name scene-file effects by their file in either family.
    if (family == EffectFamily::kModel || IsBdaeEffectName(effect)) {
        const int32_t loopValue = loop ? 1 : 0;
        return node != nullptr ? Visual().PlayEffectOnNode(effect, node, loopValue)
                               : Visual().PlayBdaeEffect(effect, position, loopValue);
    }
    return node != nullptr ? Visual().PlaySparkOnNode(effect, node, loop)
                           : Visual().PlayEffect(effect, position, loop);
}

// A handle names one effect of either kind: stopping or showing both
// kinds reaches the one it names.
void CVisualEffectServices::Stop(EffectFamily, EffectHandle handle) {
    Visual().StopBdaeEffect(handle);
    Visual().StopEffect(handle);
}

bool CVisualEffectServices::IsFinished(EffectFamily, EffectHandle handle) const {
    // One query covers both kinds of effect, so the family is ignored here too.
    return Visual().IsEffectDone(handle);
}

void CVisualEffectServices::SetVisible(EffectFamily, EffectHandle handle, bool visible) {
    Visual().ShowBdaeEffect(handle, visible);
    Visual().ShowEffect(handle, visible);
}

void CVisualEffectServices::SetVariant(EffectHandle handle, int32_t index) {
    Visual().PlayBdaeClip(handle, index);
}

void CVisualEffectServices::SetScale(EffectFamily, EffectHandle handle, float scale) {
    // The single factor goes to all three axes, so the effect keeps its proportions.
    const vertix::core::vector3df scales(scale, scale, scale);
    Visual().SetBdaeEffectScale(handle, scales);
    Visual().SetEffectScale(handle, scales);
}

void CVisualEffectServices::SetRotation(EffectHandle handle,
                                        const vertix::core::vector3df& degrees) {
    // Euler degrees about x, then y, then z (R = Rz·Ry·Rx).
    const float halfToRadians = 3.14159265f / 360.0f;
    // Builds the quaternion for a turn about one axis (0 is x, 1 is y, 2 is z). It takes half the
    // angle in radians, which is why degrees are multiplied by pi/360 and not pi/180.
    const auto about = [](float half, int axis) {
        const float s = std::sin(half);
        return vertix::core::quaternion(axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f,
                                        axis == 2 ? s : 0.0f, std::cos(half));
    };
    // The product order matters, as quaternion multiplication does not commute. For degrees (0, 0,
    // 90) the x and y factors are identity and the half angle is about 0.785, giving z and w of
    // about 0.7071.
    const vertix::core::quaternion rotation = about(degrees.z * halfToRadians, 2) *
                                              about(degrees.y * halfToRadians, 1) *
                                              about(degrees.x * halfToRadians, 0);
    Visual().SetBdaeEffectRotation(handle, rotation);
    Visual().SetEffectRotation(handle, rotation);
}

void CVisualEffectServices::SetPosition(EffectHandle handle,
                                        const vertix::core::vector3df& position) {
    Visual().SetBdaeEffectPosition(handle, position);
}

vertix::scene::ISceneNode* CVisualEffectServices::GetSceneNode(EffectHandle handle) const {
    // The caller gets a bare pointer that holds no reference, so it is valid only while something
    // else keeps the node alive.
    return Visual().GetBdaeEffectNode(handle).get();
}

namespace {

// Looks the hero up in each method, so the object can outlive one hero and serve the next.
class CHeroHazardTarget : public IEffectHazardTarget {
public:
    // On false the position is left untouched, so callers must check the result before reading it.
    bool GetHeroPosition(vertix::core::vector3df& position) const override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        if (hero == nullptr) {
            return false;
        }
        position = hero->position;
        return true;
    }
    int32_t GetBossBattle() const override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        return hero != nullptr ? hero->bossFightFlag : 0;
    }
    void ApplyHit(int32_t hitType, float damage) override {
        CMainCharacter* hero = CMainCharacter::GetInstance();
        // Without a hero, or with a hero that has no combat component, the hit is dropped
        // silently.
        if (hero == nullptr || !hero->combat) {
            return;
        }
        HitRecord hit;
        hit.hitKind = hitType;
        // The fraction is cut off, not rounded: 12.9 deals 12, and anything below 1 deals 0.
        hit.damage = static_cast<int32_t>(damage);
        hero->combat->ApplyHit(hit);
    }
};

}  // namespace

IEffectHazardTarget& HeroHazardTarget() {
    static CHeroHazardTarget target;
    return target;
}

namespace {

// One copy of an effect-pack template, driven by the visual manager.
class CParticleSparkEffect : public ISparkEffect {
public:
    // Expects a non-null effect, because the forwarding methods use it unchecked; CreateEffect
    // tests for null before wrapping.
    explicit CParticleSparkEffect(std::shared_ptr<CParticleEffect> effect)
        : mEffect(std::move(effect)) {}
    vertix::scene::ISceneNode* GetNode() const override { return mEffect->GetNode(); }
    void SetParent(vertix::scene::ISceneNode* parent) override { mEffect->SetParent(parent); }
    void SetVisible(bool visible) override { mEffect->SetVisible(visible); }
    void SetPaused(bool paused) override { mEffect->SetPaused(paused); }
    void Restart(bool clear) override { mEffect->Restart(clear); }
    bool IsFinished() const override { return mEffect->IsFinished(); }
    bool IsOneShot() const override { return mEffect->IsOneShot(); }
    void SetEmissionScale(float scale) override {
        // The node is fetched anew and may be null, in which case the setting is dropped and not
        // kept for later.
        if (CParticleEffectNode* node = mEffect->GetNode()) {
            node->SetEmissionScale(scale);
        }
    }
    void SetScaleWithParent(bool on) override {
        if (CParticleEffectNode* node = mEffect->GetNode()) {
            node->SetScaleWithParent(on);
        }
    }
    void SetBox(const vertix::core::aabbox3df& box) override {
        if (CParticleEffectNode* node = mEffect->GetNode()) {
            node->SetBox(box);
        }
    }

private:
    // Shared ownership keeps the pack effect alive for at least as long as this wrapper.
    std::shared_ptr<CParticleEffect> mEffect;
};

}  // namespace

void CParticleSparkLibrary::Load(int32_t detailLevel) {
    CParticleEffectLibrary* library = CParticleEffectLibrary::GetInstance();
    if (library == nullptr) {
        return;
    }
    // The device and scene are handed over before the pack is loaded. They come from Configure and
    // are null until it has run.
    library->SetDevice(mDevice);
    library->SetSceneManager(mScene);
    // Zero means success. A failure is only logged, so the caller gets no sign of it.
    if (library->LoadPack("effects.bin", mFactory, true, detailLevel) != 0) {
        vertix::logf(vertix::ELL_WARNING,
                     "effects: \"effects.bin\" did not load; no spark effect plays");
    }
}

void CParticleSparkLibrary::Clear() {
    if (CParticleEffectLibrary* library = CParticleEffectLibrary::GetInstance()) {
        library->Clear();
    }
}

std::shared_ptr<ISparkEffect> CParticleSparkLibrary::CreateEffect(const std::string& name) {
    CParticleEffectLibrary* library = CParticleEffectLibrary::GetInstance();
    // A missing library and a name it cannot create end the same way, in a null result.
    std::shared_ptr<CParticleEffect> effect =
        library != nullptr ? library->CreateEffect(name) : nullptr;
    if (!effect) {
        return nullptr;
    }
    return std::make_shared<CParticleSparkEffect>(std::move(effect));
}

// One shared instance, built on first use; Configure must be called on this one for its Load to
// see the pointers.
CParticleSparkLibrary& ParticleSparkLibrary() {
    static CParticleSparkLibrary library;
    return library;
}

// The bound of 2.0e9 lies below the int32 maximum of 2147483647, which keeps the cast defined. So
// 1500.7 becomes 1500, while infinity, NaN and 3.0e9 become 0.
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
    // Zeroed first so that both outputs are defined when no app exists; callers that divide by the
    // size must allow for 0.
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
    // Packs red in the lowest byte, then green, blue and alpha in the highest. For example (1,
    // 0.5, 0, 1) gives bytes 255, 128, 0 and 255, which is 0xFF0080FF.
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
    // Any non-zero target counts as true, negative ones included.
    Visual().StartTimedBlend(target != 0, static_cast<float>(ms));
}

void CVisualActionScreen::RestoreColorPair3(int32_t ms) {
    Visual().RestoreFarGain(static_cast<float>(ms));
}

void CVisualActionScreen::EnableTwist(const std::string& name, float amount, int32_t value) {
    Visual().EnableTwist(name, amount, static_cast<float>(value));
}

void CVisualActionScreen::RestoreNormalCompose(float seconds) {
    // This interface takes seconds, unlike the effect service's method of the same name, which
    // takes milliseconds: 0.5 here becomes a fade of 500.
    Visual().RestoreNormalCompose(seconds * 1000.0f);
}
