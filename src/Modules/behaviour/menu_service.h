// The menu screens, popups and HUD panels as behaviour graphs reach them:
// the current game state with its control buttons, HUD widgets shown and
// hidden, the countdown, prompt, gang-war, tutorial and mail panels, trophies
// and the loading progress. The UI subsystem implements it; every operation
// defaults to nothing (or "none"), so a game without menus keeps running.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "control_btn.h"

// The HUD state's touch record: the camera drag of the last frame in pixels,
// each a signed 16-bit count, packed x low and y high.
struct HudTouchInput {
    uint32_t cameraDrag = 0;

    static uint32_t Pack(int32_t x, int32_t y) {
        const auto lo = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(x, -32768, 32767)));
        const auto hi = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(y, -32768, 32767)));
        return uint32_t{lo} | (uint32_t{hi} << 16);
    }
    int16_t DragX() const { return static_cast<int16_t>(cameraDrag & 0xffffu); }
    int16_t DragY() const { return static_cast<int16_t>(cameraDrag >> 16); }
};

// A state of the game's UI state machine (the in-game HUD is type 3).
class IGameScreen {
public:
    static constexpr int32_t kIngameHudType = 3;

    virtual ~IGameScreen() = default;
    virtual bool IsType(int32_t type) const = 0;
    // The state's own clock in ms: the time it has run.
    virtual int64_t GetClockMs() const { return 0; }
    // The index of the screen's current control button, -1 for none.
    virtual int32_t GetCurrentControlIndex() const { return -1; }
    // The screen's control button of that index, or none.
    virtual CControlBtn* GetHudControl(int32_t /*index*/) { return nullptr; }
    // The same control as a touch button, or none (screens without touch
    // buttons of their own).
    virtual CControlBtn* GetControlBtn(int32_t /*index*/) { return nullptr; }
    // The screen's touch record (the camera drag of the frame); none for
    // screens that do not turn the camera.
    virtual const HudTouchInput* GetHudTouchInput() const { return nullptr; }
};

// Flags of the in-game HUD screen that graphs set.
struct IngameHudScreenFlags {
    uint8_t turningArrowsOn = 0;
    int32_t turningArrowMode = 0;
    uint8_t dailyGoalsFlag = 0;
    // The player's control-hand option: 0 or 1.
    int32_t controlLayout = 0;
    // Set while the HUD shows the photo mode.
    uint8_t photoMode = 0;
    // Set while the HUD shows a picture just taken.
    uint8_t photoTaken = 0;
};

// A notice of the mail panel.
struct MailNotice {
    int32_t objectId = -1;
    int32_t timeMs = 0;
    int32_t kind = 0;
    int32_t number = 0;
    std::string title;
    std::string text;
    std::string secondText;
    std::string body;
};

class IMenuService {
public:
    virtual ~IMenuService() = default;

    // The top state of the UI state machine, or none.
    virtual IGameScreen* GetCurrentState() { return nullptr; }
    // Control button of the in-game HUD screen, none without the HUD.
    virtual CControlBtn* GetIngameHudControl(int32_t /*index*/) { return nullptr; }
    // The in-game HUD's control as a touch button; none without the HUD or
    // the control.
    virtual CControlBtn* GetIngameHudControlBtn(int32_t /*index*/) { return nullptr; }
    // The in-game HUD screen's flags, none without the HUD.
    virtual IngameHudScreenFlags* GetIngameHudScreen() { return nullptr; }
    // Shows or hides a HUD widget, with its animation when asked (then its
    // show or hide hook).
    virtual void ShowWidget(int32_t /*index*/, bool /*animated*/) {}
    virtual void HideWidget(int32_t /*index*/, bool /*animated*/) {}
    // The in-game HUD menu's pending command (11: the tips popup's "Go").
    virtual void SetPendingCommand(int32_t /*command*/) {}
    virtual void StartCountdown(int32_t /*ms*/) {}
    virtual void HideCountdown() {}
    // Widget 67 shows a localised text with a value.
    virtual void ShowPromptText(const std::string& /*section*/, const std::string& /*key*/,
                                int32_t /*value*/) {}
    // With add 0 the value is the trophy's new absolute progress, else it is
    // added to the stored count first; tiers are granted as they are passed.
    virtual void AddTrophyProgress(int32_t /*trophyId*/, int32_t /*value*/, bool /*add*/) {}
    // The trophy's final tier has been granted.
    virtual bool IsTrophyComplete(int32_t /*trophyId*/) const { return false; }
    // Widget 51.
    virtual void StartGangWarCounter(int32_t /*timeMs*/, int32_t /*count*/, int32_t /*total*/) {}
    virtual void SetGangWarCount(int32_t /*count*/) {}
    // Widget 54 with "ev_sfx_ui_tutorial_popup".
    virtual void ShowTutorialPopup(int32_t /*pictureIndex*/, const std::string& /*text*/) {}
    virtual void PostMailNotice(const MailNotice& /*notice*/) {}
    virtual void RemoveMailNotice(int32_t /*objectId*/) {}
    // On the loading screen when it exists.
    virtual void SetLoadingProgress(int32_t /*percent*/) {}

    // The fight's HUD: a frozen combo counter (widget 0) does not run down;
    // the fight-rating panel (widget 7) shows a score or a random label.
    virtual void SetComboFrozen(bool /*frozen*/) {}
    virtual void ShowFightRatingScore(int32_t /*score*/) {}
    virtual void ShowFightRatingLabel() {}
};
