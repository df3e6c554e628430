// The hero's super-energy gauge (widget 6, clip "PromptEnr"): hits fill it,
// at 1000 points the hero enters the super state with its picture, camera
// and time effects, the state drains the gauge and ends when it is empty.
// The HUD manager owns the widget; the hero's combat code feeds it.
#pragma once

#include <cstdint>

#include "hud_widget.h"

// What the super state asks of the hero, its camera and the picture. The game installs one that
// reaches its objects; without one the gauge still counts and draws, and a popup is up when the
// system popups show a dialog.
class IHudSuperHost {
public:
    virtual ~IHudSuperHost() = default;
    virtual bool IsPopupUp();
    virtual void SpawnHeroEffect(const char* name) { (void)name; }
    virtual void RaiseHeroFlags(uint32_t flags) { (void)flags; }
    virtual void ClearHeroFlags(uint32_t flags) { (void)flags; }
    virtual void SetHeroBodyEffect(float a, float b, float c, float d) {
        (void)a, (void)b, (void)c, (void)d;
    }
    virtual void ClearHeroBodyEffect() {}
    virtual void StartHeroMaterialPulse(int32_t ms, float strength, float scale) {
        (void)ms, (void)strength, (void)scale;
    }
    virtual void PlayHeroSlowMotion(const char* profile) { (void)profile; }
    virtual void ShakeCamera(int32_t ms, float strength, float frequency, int32_t mode) {
        (void)ms, (void)strength, (void)frequency, (void)mode;
    }
    virtual void BlendCameraFov(float degrees, int32_t ms) { (void)degrees, (void)ms; }
    virtual void StartColorBlend(uint32_t first, uint32_t second, int32_t ms) {
        (void)first, (void)second, (void)ms;
    }
    virtual void StartTimedBlend(int32_t ms, int32_t flag) { (void)ms, (void)flag; }
    virtual void EnableTwist(const char* effect, float a, float b) {
        (void)effect, (void)a, (void)b;
    }
    virtual void RestoreNormalCompose(int32_t fadeMs) { (void)fadeMs; }
    virtual void SetTimeScale(int32_t percent, int32_t ms, int32_t mode) {
        (void)percent, (void)ms, (void)mode;
    }
};

class CHudSuperGaugeWidget : public CHudWidget {
public:
    static constexpr int32_t kFull = 1000;
    static constexpr int32_t kDrainPerUpdate = 2;
    static constexpr int32_t kWarmUpMs = 1000;
    static constexpr int32_t kCoolDownMs = 2000;
    static constexpr int32_t kBlendMs = 2000;
    // The hero's status flag while the super state runs.
    static constexpr uint32_t kSuperFlag = 2048;

    // The host stays the caller's; null returns to the quiet default.
    static void SetHost(IHudSuperHost* host);

    void Init() override;
    void Update(int32_t ms) override;
    // Any call ends a running super state at once and empties the gauge.
    void SetVisible(bool visible, bool animated) override;
    void AddEnergy(int32_t amount);

    int32_t GetEnergy() const { return mEnergy; }
    bool IsSuperActive() const { return mSuper; }
    int32_t GetCoolDown() const { return mCoolDown; }

private:
    void EnterSuper();
    void ShowFill(bool fill);

    swf::CharacterHandle mGauge;
    swf::CharacterHandle mGlow;
    swf::CharacterHandle mFill;
    int32_t mEnergy = 0;
    bool mSuper = false;
    int32_t mWarmUp = 0;
    int32_t mCoolDown = 0;
    int32_t mBlend = 0;
};
