// The menu screens, popups and HUD panels as behaviour graphs reach them:
// the current game state with its control buttons, HUD widgets shown and
// hidden, the countdown, prompt, gang-war, tutorial and mail panels, trophies
// and the loading progress. The UI subsystem implements it; every operation
// defaults to nothing (or "none"), so a game without menus keeps running.
#pragma once

#include <cstdint>
#include <string>

// One control button of a screen: what happened to it in this update.
struct HudControlButton {
    uint8_t pressed = 0;   // pressed down in this update
    uint8_t released = 0;  // released in this update
    uint8_t held = 0;
    uint8_t enabled = 1;
    uint8_t highlight = 0;
    int32_t buttonValue = 0;
    // Released a short while ago (the HUD's recent-release window).
    uint8_t releasedRecently = 0;
};

// A touch button of the HUD: a screen rectangle (centre and size in pixels)
// that takes touches while it is enabled and active. The hero owns one that
// covers the whole screen, so every touch reaches it first.
class CControlBtn : public HudControlButton {
public:
    CControlBtn(float centreX, float centreY, float width, float height)
        : centre{centreX, centreY}, size{width, height} {}
    virtual ~CControlBtn() = default;

    void SetEnabled(bool on) { enabled = on ? 1 : 0; }
    void SetActive(bool on) { active = on ? 1 : 0; }
    // Whether the pixel lies inside the rectangle (right and bottom edges
    // excluded).
    bool Contains(float x, float y) const {
        return x >= centre[0] - size[0] * 0.5f && x < centre[0] + size[0] * 0.5f &&
               y >= centre[1] - size[1] * 0.5f && y < centre[1] + size[1] * 0.5f;
    }

    float centre[2];
    float size[2];
    uint8_t active = 0;
};

// A state of the game's UI state machine (the in-game HUD is type 3).
class IGameScreen {
public:
    static constexpr int32_t kIngameHudType = 3;

    virtual ~IGameScreen() = default;
    virtual bool IsType(int32_t type) const = 0;
    // The index of the screen's current control button, -1 for none.
    virtual int32_t GetCurrentControlIndex() const { return -1; }
    // The screen's control button of that index, or none.
    virtual HudControlButton* GetHudControl(int32_t /*index*/) { return nullptr; }
};

// Flags of the in-game HUD screen that graphs set.
struct IngameHudScreenFlags {
    uint8_t turningArrowsOn = 0;
    int32_t turningArrowMode = 0;
    uint8_t dailyGoalsFlag = 0;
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
    virtual HudControlButton* GetIngameHudControl(int32_t /*index*/) { return nullptr; }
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
};
