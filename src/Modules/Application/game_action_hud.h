// The game's side of the graphs' HUD actions: the screen fade, the mission
// dialogue line on the voice tips, the minimap's markers and the panels
// (mission text, quick-time values, countdown, rating, photo button, boss
// bar, the minimap's guide target, areas and light), the target arrow, the
// progress bar, the counter panel and the score reach the in-game HUD the
// play runs on. The level's and the
// cut-scenes' fade calls go through the same object. One instance of each
// for the process; main thread only; every call does nothing without a HUD.
#pragma once

#include <cstdint>
#include <string>

#include "action_services.h"

class CGameActionHud final : public IActionHud {
public:
    static CGameActionHud& Get();

    // The target arrow (widget 32) and the sight arrow (19).
    void SetArrowTarget(int32_t objectId, int32_t state) override;
    void ShowSightArrow(bool shown) override;
    void SetSightTarget(int32_t objectId, bool flag) override;
    void SetSightExtraVisible(bool shown) override;
    // The markers of the in-game HUD screen's minimap; nothing without it.
    void FlashMiniMapTarget(int32_t marker, int32_t list) override;
    void SetMiniMapTarget(int32_t objectId, int32_t list) override;
    void RemoveMiniMapTarget(int32_t objectId, int32_t list) override;
    void StopMiniMapTargetAnimation(int32_t objectId, int32_t list);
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
    // Widget 37.
    void ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) override;
    void ResetHintWidget() override;
};

class CGameActionPanels final : public IActionPanels {
public:
    static CGameActionPanels& Get();

    // Widget 4: the mission line in one of its five layouts, and its close.
    void ShowMissionText(const std::string& text, int32_t timeMs, int32_t mode) override;
    void HideMissionText() override;
    // The playing cut-scene ends as a skip ends it.
    void StopCutscene() override;
    // Widget 22's time left; 0 without the countdown.
    int32_t CountdownRemaining() const override;
    void ShowRatingMissBar(int32_t frame) override;
    void SetPhotoHighlight(bool on) override;
    // Widget 56's bar variant.
    void SetBossBarStyle(int32_t style) override;
    // Widgets 27 and 33 take a time limit, 30 its rounds.
    void SetQuickTimeValues(int32_t widget, int32_t first, int32_t second) override;
    // Area 1 is the minimap's circle (radius), area 2 its box (width
    // `radius`, height `value`).
    void ShowMiniMapArea(int32_t area, const vertix::core::vector3df& centre, int32_t radius,
                         int32_t value) override;
    void HideMiniMapArea(int32_t area) override;
    // The minimap's guide target; -1 tracks nothing.
    void SetTrackedTarget(int32_t objectId, int32_t mode, bool mainLine) override;
    void ClearTrackedTarget() override;
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const std::string& quest) override;
    void SetMiniMapLight(bool on) override;
};

// The graphs' minimap markers (a quest's objective, a group's members, an
// object a quest marks) on the in-game HUD screen's minimap; nothing
// without it.
class CGameActionMiniMap final : public IActionMiniMap {
public:
    static CGameActionMiniMap& Get();

    void SetObjectMarker(int32_t objectId, int32_t kind, const std::string& name,
                         const std::string& secondName, int32_t value) override;
};

// The named constants the graphs' actions look texts up by ("strID" of
// "Constants.bin", loaded at start-up).
class CGameActionConstants final : public IActionConstants {
public:
    static CGameActionConstants& Get();

    int32_t GetEnumValue(const std::string& enumeration, const std::string& name) override;
};
