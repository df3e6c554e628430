// The menu screens, popups and HUD panels as behaviour graphs reach them:
// the current game state with its control buttons, HUD widgets shown and
// hidden, the countdown, prompt, gang-war, tutorial and mail panels, trophies
// and the loading progress. The UI subsystem implements it; every operation
// defaults to nothing (or "none"), so a game without menus keeps running.
#pragma once

#include <cstdint>
#include <string>

struct HudTouchInput;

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
    // Buttons with shutter clips: the shutter is down, and how often the
    // button's "show" label was played.
    uint8_t shutter = 0;
    int32_t shownCount = 0;
    void SetShutter(bool on) { shutter = on ? 1 : 0; }
    void ShowButton() { ++shownCount; }
};

// The press timings of the HUD's touch buttons ("MCCombatSettings", group
// "ControlBtn").
struct ControlBtnTiming {
    // "BtnHoldingCheckTimer": a press longer than this is a long hold.
    int32_t holdingCheckMs = 350;
    // "BtnDragCheckDisSquare": a touch that moves farther (squared pixels)
    // from where it began drags.
    int32_t dragCheckDistanceSquare = 400;
    // "BtnRecentReleasedCheckTimer": presses and releases younger than this
    // are recent.
    int32_t recentReleasedMs = 200;
};

// A touch button of the HUD: a screen rectangle (centre and size in pixels)
// that follows one touch while it is enabled and active. Touch events only
// latch what happened; the HUD's Update makes it visible to the readers, so
// that the hero's graph sees one press and one release per update whatever
// number of events arrived in between. The screen that shows the button owns
// it; the hero owns one that covers the whole screen.
class CControlBtn : public HudControlButton {
public:
    // Drag directions: 0 up, 1 down, 2 left, 3 right.
    static constexpr int32_t kDragNone = 4;
    static constexpr int32_t kDragUndetermined = 5;

    CControlBtn(float centreX, float centreY, float width, float height)
        : centre{centreX, centreY}, size{width, height} {}
    virtual ~CControlBtn() = default;

    // Disabling drops the touch and clears the pressed state.
    void SetEnabled(bool on);
    // The button tracks touches only while active; going inactive drops the
    // touch without a release.
    void SetActive(bool on);
    // Whether the pixel lies inside the rectangle (right and bottom edges
    // excluded).
    bool Contains(float x, float y) const {
        return x >= centre[0] - size[0] * 0.5f && x < centre[0] + size[0] * 0.5f &&
               y >= centre[1] - size[1] * 0.5f && y < centre[1] + size[1] * 0.5f;
    }
    // A touch that begins inside an idle, enabled and active button takes
    // it; the answer says whether the button took the touch.
    bool TouchBegan(int64_t touchId, float x, float y);
    // Moves and ends of the touch the button follows; false for others.
    bool TouchMoved(int64_t touchId, float x, float y);
    bool TouchEnded(int64_t touchId, float x, float y);
    // Hold-time and drag tracking; publishes the latched press and release.
    void Update(int32_t dt);
    // Down and dragged beyond the drag distance.
    bool IsHeld() const { return isDown != 0 && dragged != 0; }
    // Pressed less than the recent time ago.
    bool WasPressedRecently() const;
    // Released less than the recent time ago after a press of at most the
    // holding time without a drag.
    bool WasTappedRecently() const;
    // Where the touch is against the centre, each axis in half sizes with y
    // growing upward, no longer than 1; (0, 0) while up.
    void GetDeflection(float& x, float& y) const;

    float centre[2];
    float size[2];
    uint8_t active = 0;
    uint8_t isDown = 0;
    uint8_t longHold = 0;
    uint8_t dragged = 0;
    uint8_t shown = 1;
    // Set by the screen while the control may not be used (the hero's
    // finishing prompt reads it).
    uint8_t locked = 0;
    int32_t holdTimeMs = 0;
    int32_t lastHoldTimeMs = 0;
    int32_t dragDirection = kDragNone;
    ControlBtnTiming timing;

private:
    void dropTouch();

    int64_t mTouchId = -1;
    bool mTouching = false;
    float mStart[2] = {0.0f, 0.0f};
    float mPoint[2] = {0.0f, 0.0f};
    bool mPendingPress = false;
    bool mPendingRelease = false;
    bool mEverPressed = false;
    bool mEverReleased = false;
    // Since the last published press and release; they only grow, so a
    // button that was never pressed is never recent.
    int64_t mSincePressMs = 0;
    int64_t mSinceReleaseMs = 0;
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
    virtual HudControlButton* GetHudControl(int32_t /*index*/) { return nullptr; }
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
    virtual HudControlButton* GetIngameHudControl(int32_t /*index*/) { return nullptr; }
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
