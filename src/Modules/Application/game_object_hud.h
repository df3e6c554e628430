// The HUD as the world's objects and graphs see it (IObjectHud), answered
// from the HUD manager's own widgets. Every table row that has a widget has
// a state here: its shown byte follows the widget once a frame, and a byte
// the world changed since then is its request (a show or hide, the hurt
// flash's low-health hold, the catapult's fixed reticle), which reaches
// the widget first. Rows without a widget (between two loads of the HUD
// screen) answer none. The sight (17) and the first finishing prompt (12)
// keep their own bridges. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hud_combat_hooks.h"
#include "object_services.h"
#include "system_popups.h"

class CGameObjectHud final : public IObjectHud {
public:
    static constexpr int32_t kHurtFlash = 2;
    static constexpr int32_t kFinishMeter = 12;
    static constexpr int32_t kSight = 17;
    static constexpr int32_t kQuestDialog = 18;
    static constexpr int32_t kSaveBar = 23;
    static constexpr int32_t kQteArrow = 27;
    static constexpr int32_t kAim = 32;
    static constexpr int32_t kSaveCountdown = 34;
    static constexpr int32_t kPhoto = 44;
    static constexpr int32_t kBossBar = 56;
    static constexpr int32_t kMiniMapLead = 59;
    static constexpr int32_t kComboBonus = 62;

    CGameObjectHud();
    ~CGameObjectHud() override;
    CGameObjectHud(const CGameObjectHud&) = delete;
    CGameObjectHud& operator=(const CGameObjectHud&) = delete;

    bool IsWidgetShowing(int32_t widget) const override;
    void ShowWidget(int32_t widget, int32_t displayMs) override;
    HudWidgetState* GetWidgetByIndex(int32_t index) override;
    IHudTipLines* GetTipsWidget() override;
    IHudTipLines* GetTipsWidgetByIndex(int32_t index) override;
    CHudEnergyBar* GetEnergyBar() override { return &mEnergyBar; }
    CHudBar* GetHitPointBar() override { return &mRing; }
    CHudSuperGauge* GetSuperGauge() override { return &mGauge; }
    CHudCombo* GetCombo() override { return &mCombo; }
    void HandleCashReply(const std::string& reply, int32_t code) override;
    void ShowComboReward(int32_t count, int32_t reward) override;
    bool IsFading() const override;
    void HideMinimapLead() override;
    void ShowMinimapLead() override;
    void ShowBossBar(int32_t style, int32_t percent) override;
    void HideBossBar() override;
    bool IsCutscenePlaying() const override;

    // The world's requests since the last call reach the widgets, then
    // every state takes its widget's shown byte and values.
    void Sync();

private:
    void ApplyRequests(int32_t index);

    CHudSightBridge mSight;
    CHudFinishMeterBridge mMeter;
    CHudRingBar mRing;
    CHudGaugeBridge mGauge;
    CHudComboBridge mCombo;
    CHudEnergyBarBridge mEnergyBar;
    std::array<HudWidgetState, kWidgetCount> mStates{};
    // The bytes as the last Sync left them: a difference is the world's.
    struct Written {
        uint8_t visible = 0;
        uint8_t flagA = 0;
    };
    std::array<Written, kWidgetCount> mWritten{};
};

// Once a frame, after the HUD's update and before the world's objects run:
// every live objects' HUD follows the HUD manager's widgets.
void SyncGameObjectHuds();

// The rows of the HUD's table whose classes are the game's (the
// event-complete banner, 63, whose close runs the tutorial step a filled
// boss gauge left pending) and the popups' fired event-complete notices
// reaching that banner; Remove leaves both to the HUD's own table and the
// popups' trace.
void InstallGameHudRows();
void RemoveGameHudRows();
// A fired notice on the banner for its display time; false (the completion
// is then the caller's) without the banner or a reward to show.
bool ShowGameEventComplete(const CSystemPopupManager::QueuedNotice& notice, int32_t displayMs);
