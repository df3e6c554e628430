// The screens the game's start-up, frame and shortcuts make or look at,
// each as the least the game needs of it, on the game's menu base
// (menu_base.h), and the menu service the game's objects reach the screens
// through. The loading screen, the main menu and the in-game HUD state have
// headers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_state.h"
#include "ingame_hud_state.h"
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

// The in-game HUD state (ingame_hud_state.h) under the name the game uses.
using CIngameHudMenu = hud::CIngameHudMenu;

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
    // The HUD manager's widgets by index: animated through their show and
    // hide hooks, else only their shown state; nothing without the widget.
    void ShowWidget(int32_t index, bool animated) override;
    void HideWidget(int32_t index, bool animated) override;
    // The fight's widgets (hud_combat_hooks.h).
    void SetComboFrozen(bool frozen) override;
    void StartGangWarCounter(int32_t timeMs, int32_t count, int32_t total) override;
    void SetGangWarCount(int32_t count) override;
    void ShowFightRatingScore(int32_t score) override;
    void ShowFightRatingLabel() override;
    // The panels (hud_panel_hooks.h): the countdown (widget 22), the prompt
    // (67), the tutorial picture (54) and the mail (29).
    void StartCountdown(int32_t ms) override;
    void HideCountdown() override;
    void ShowPromptText(const std::string& section, const std::string& key,
                        int32_t value) override;
    void ShowTutorialPopup(int32_t pictureIndex, const std::string& text) override;
    void PostMailNotice(const MailNotice& notice) override;
    void RemoveMailNotice(int32_t objectId) override;
};

// True when the popup manager exists and shows something.
bool SystemPopupShowing();
