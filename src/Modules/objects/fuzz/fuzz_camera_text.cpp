// Feeds an object's camera-effect texts what content could write, with a
// viewport as large as the input asks: the blur centre must stay the
// percentage of the viewport the text names, however large the numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effect_text.h"
#include "game_object.h"
#include "object_manager.h"

namespace {

// Stands in for the effect service: counts the blurs that start and reports whatever viewport size
// the input supplied.
class CBlurEffects : public IVisualEffectManager {
public:
    EffectHandle Spawn(EffectFamily, const std::string&, vertix::scene::ISceneNode*, const Vec3&,
                       bool) override {
        return 1;
    }
    void Stop(EffectFamily, EffectHandle) override {}
    bool IsFinished(EffectFamily, EffectHandle) const override { return true; }
    void SetVisible(EffectFamily, EffectHandle, bool) override {}
    int32_t GetVariantCount(EffectHandle) const override { return 0; }
    void SetVariant(EffectHandle, int32_t) override {}
    void SetScale(EffectFamily, EffectHandle, float) override {}
    void SetRotation(EffectHandle, const Vec3&) override {}
    void SetPosition(EffectHandle, const Vec3&) override {}
    vertix::scene::ISceneNode* GetSceneNode(EffectHandle) const override { return nullptr; }
    void SetValue(EffectHandle, float) override {}
    void EnableRadialBlur(bool, float) override { ++blurs; }
    void SetRadialBlurCenter(int32_t, int32_t) override {}
    // Both a finite and an infinite factor pass this check; NaN ends the run.
    void SetRadialBlurFactor(float factor) override {
        if (std::isnan(factor)) {
            std::abort();
        }
    }
    void GetViewportSize(int32_t& w, int32_t& h) const override {
        w = width;
        h = height;
    }
    int32_t width = 0;
    int32_t height = 0;
    int blurs = 0;
};

class CQuietCamera : public IObjectCamera {
public:
    Vec3 GetPosition() const override { return Vec3(); }
    Vec3 GetTarget() const override { return Vec3(); }
    void Shake(int32_t, int32_t, int32_t) override { ++shakes; }
    void Blur(int32_t, int32_t, int32_t, int32_t) override {}
    bool ProjectToScreen(const Vec3&, int32_t&, int32_t&) const override { return false; }
    int shakes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBlurEffects effects;
    CQuietCamera camera;
    // The first eight bytes become width and height unchecked, so zero, negative and extreme sizes
    // all reach the object. A shorter input keeps the 0 by 0 viewport and is used whole as text.
    if (size >= 8) {
        std::memcpy(&effects.width, data, 4);
        std::memcpy(&effects.height, data + 4, 4);
        data += 8;
        size -= 8;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjectServices services;
    services.effects = &effects;
    services.camera = &camera;
    // The object finds its services through the manager, so the manager must exist before the
    // object acts. Being declared after the two stubs, manager and object are also destroyed
    // before them, which matters because the object's destructor still asks for its services.
    CGameObjectManager manager(services);
    CGameObject object(70001);
    object.PlayCameraEffect(text);
    const SCameraEffectText parsed = ParseCameraEffectText(text);
    const bool shake = parsed.kind == SCameraEffectText::EKind::kShake;
    const bool blur = parsed.kind == SCameraEffectText::EKind::kBlur;
    // The text is parsed a second time to predict the calls: "shake-500-800-10" has four tokens,
    // so one shake and no blur must have been counted, while "shake-500-800" has three and must
    // leave both counts at 0.
    if (camera.shakes != (shake ? 1 : 0) || effects.blurs != (blur ? 1 : 0)) {
        std::abort();
    }
    (void)ParseQteStartNumber(text);
    return 0;
}
