// The screens the game's start-up, frame and shortcuts make or look at,
// each as the least the game needs of it, on the game's menu base
// (menu_base.h): the in-game HUD screen with its status flags. The loading
// screen and the main menu have headers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_state.h"
#include "hud_controls.h"
#include "later_managers.h"
#include "loading_screen.h"
#include "main_menu.h"
#include "menu_base.h"
#include "menu_service.h"
#include "multi_touch_tracker.h"
#include "system_popups.h"

// A menu that comes later, by its name and type: it goes back to the main
// menu that opened it on its first update.
class CLaterMenu final : public CMenuBase {
public:
    CLaterMenu(const char* name, int32_t type) : mName(name), mType(type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == mType; }
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void Render() override {}
    const char* Name() const { return mName; }

private:
    const char* mName;
    int32_t mType;
    bool mLeft = false;
};

// The in-game HUD screen; the instance while it exists. Until the HUD's
// movie exists its touch controls are rectangles from the settings table
// "HudControls" (hud_controls.h); every input event reaches the hero first,
// then the controls, so a recorded macro drives the hero like fingers.
class CIngameHudMenu final : public CMenuBase, public IGameScreen {
public:
    // Reads the controls' rectangles when the settings manager exists.
    CIngameHudMenu();
    ~CIngameHudMenu() override;
    static CIngameHudMenu* GetInstance();

    bool IsType(int32_t type) const override { return type == kStateHud; }
    // Until the HUD movie exists the demo hands the HUD its touches itself;
    // the menu base's registration would deliver every touch twice.
    int32_t OnEnter() override { return 0; }
    bool OnEvent(kqf::CoreEvent& event) override;
    void Update(int32_t deltaMs) override;
    int64_t GetClockMs() const override { return clockMs; }
    int64_t clockMs = 0;
    CControlBtn* GetHudControl(int32_t index) override { return controls.GetControl(index); }
    CControlBtn* GetControlBtn(int32_t index) override { return controls.GetControl(index); }
    const HudTouchInput* GetHudTouchInput() const override { return &controls.touchInput; }
    void Render() override { GameTrace("Hud.Render"); }
    void OnPause() override { GameTrace("Hud.OnPause"); }
    // Fingers that came down before a pause are forgotten.
    void OnResume() override;
    // The game's pause with the HUD on top and no popup showing.
    void HandlePause(bool paused) { GameTrace("Hud.HandlePause(%d)", paused ? 1 : 0); }
    void RequestRefresh() { GameTrace("Hud.Refresh"); }

    bool IsInactive() const { return IsCovered() || IsPaused(); }
    // While set only the camera settings and the guide arrow advance.
    bool firstStatus = false;
    // With the first set, not even those.
    bool secondStatus = false;
    bool thirdStatus = false;
    // An overlay screen is open.
    bool fourthStatus = false;
    CIngameHudControls controls;
    IngameHudScreenFlags screenFlags;
    // The pinch tracker the HUD made when none existed.
    std::unique_ptr<CMultiTouchTracker> touchTracker;
};

// The screens as game objects reach them: the top state when it is a game
// screen, and the in-game HUD's controls and flags while the HUD exists.
class CGameMenuService : public IMenuService {
public:
    static CGameMenuService& Get();
    IGameScreen* GetCurrentState() override;
    CControlBtn* GetIngameHudControl(int32_t index) override {
        return GetIngameHudControlBtn(index);
    }
    CControlBtn* GetIngameHudControlBtn(int32_t index) override;
    IngameHudScreenFlags* GetIngameHudScreen() override;
    // To the trophy manager.
    void AddTrophyProgress(int32_t trophyId, int32_t value, bool add) override;
    bool IsTrophyComplete(int32_t trophyId) const override;
};

// True when the popup manager exists and shows something.
bool SystemPopupShowing();
