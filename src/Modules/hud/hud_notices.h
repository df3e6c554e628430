// Three small HUD notices over play: the arena notice announcing unlocked
// arena content (widget 61), the prompt text that stays for a time or until
// the screen is touched (67), and the two-second aim warning (52). The
// first two hold the in-game HUD state's own work while they are up; the
// arena notice also holds the popup manager's timed notices. The HUD
// manager owns them; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control_btn.h"
#include "hud_widget.h"

// The in-game HUD state's modal-panel-open flag, which the state installs
// while it runs; unset, nothing is told.
struct HudNoticeHooks {
    void (*setModalPanelOpen)(bool open) = nullptr;
};
void SetHudNoticeHooks(const HudNoticeHooks& hooks);

class CHudRuckvaneTipsWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    // `iconLabel` names the unlocked content's icon frame; `text` is
    // already localised.
    void ShowTips(const char* iconLabel, const char* text);
};

class CHudPromptTextWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // Shows a text of the text tables for `duration` ms; below 1 it stays
    // until the screen is touched.
    void ShowPrompt(const char* section, const char* id, int32_t duration);
    // The behaviour graphs' form: "section;id", used only when it splits
    // into exactly two parts. False when it shows nothing.
    bool ShowPromptParameter(const std::string& sectionAndId, int32_t duration);

    int32_t GetTimeLeft() const { return mTimeLeft; }

private:
    swf::CharacterHandle mText;
    std::unique_ptr<CControlBtn> mTapArea;
    int32_t mTimeLeft = 0;
};

class CHudAimPromptWidget : public CHudWidget {
public:
    static constexpr int32_t kDisplayMs = 2000;

    void Init() override;
    void OnShow() override { mTimeLeft = mDisplayTime; }
    void Update(int32_t ms) override;

    int32_t GetTimeLeft() const { return mTimeLeft; }

private:
    int32_t mTimeLeft = 0;
    int32_t mDisplayTime = kDisplayMs;
};
