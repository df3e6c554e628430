// The game's side of the graphs' HUD actions: the screen fade, the mission
// dialogue line on the voice tips and the minimap's markers reach the
// in-game HUD the play runs on; the widgets that have no class of their own
// yet are recorded in the game's trace until their classes land. The level's
// and the cut-scenes' fade calls go through the same object. One instance
// for the process; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "action_services.h"

class CGameActionHud final : public IActionHud {
public:
    static CGameActionHud& Get();

    void SetArrowTarget(int32_t objectId, int32_t state) override;
    void ShowSightArrow(bool shown) override;
    void SetSightTarget(int32_t objectId, bool flag) override;
    void SetSightExtraVisible(bool shown) override;
    // The markers of the in-game HUD screen's minimap; nothing without it.
    void FlashMiniMapTarget(int32_t marker, int32_t list) override;
    void SetMiniMapTarget(int32_t objectId, int32_t list) override;
    void RemoveMiniMapTarget(int32_t objectId, int32_t list) override;
    bool IsInGameHudOnStack() const override;
    // The published screen fade, with the level's command text.
    void FadeIn(int32_t ms) override;
    void FadeOut(int32_t ms) override;
    // Widget 1, the voice tips: a pending advance is dropped, then the line
    // (section `name`, text id `text`) is queued; `ms` names the speaker.
    void ShowDialogueLine(const std::string& name, const std::string& text, int32_t ms) override;
    void AppendTextList(const std::string& text) override;
    void SetScoreValue(int32_t value) override;
    // The control the HUD screen's interaction rules light.
    void SetActiveHudControl(int32_t index) override;
    void StartProgress() override;
    void ResetProgress(int32_t maximum) override;
    void AddProgress(int32_t amount) override;
    void SetProgressLabel(bool save) override;
    void ShowCounter(int32_t kind) override;
    void SetCounter(int32_t count) override;
    void ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) override;
    void ResetHintWidget() override;
};
