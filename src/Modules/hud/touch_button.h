// The in-game screen's clip-bound controls: a touch control tied to a movie
// clip whose ".hitzone" child gives the touch area, whose "point" and
// "normal" frames follow the press, and whose touches arrive in screen
// pixels and are turned into movie units. The buttons of the HUD family
// differ only in their type (the key of a saved position) and a few
// settings; the full-screen tap and drag zones are plain touch controls.
// The in-game screen creates, binds, feeds and deletes them; main thread
// only.
#pragma once

#include <cstdint>

#include "control_btn.h"
#include "ui/script/character_handle.h"

class CSwfMovie;

class CTouchButton : public CControlBtn {
public:
    // Where a bound button finds the centre the player moved it to: true
    // with the centre when the saved layout is captured and has one for the
    // type. The game installs one over its save; null: none.
    using SavedCentre = bool (*)(int32_t type, TouchPoint& centre);
    static void SetSavedCentre(SavedCentre lookup);

    // Centred at 0, 0 with size 0 until BindClip. The movie is not owned.
    explicit CTouchButton(CSwfMovie* movie);
    ~CTouchButton() override;

    // Finds the clip and its ".hitzone", hides the clip and takes the
    // hit zone's bounds (25 more on each side when enlarged) as the touch
    // area; a missing clip or hit zone leaves the button inert.
    void BindClip(const char* path) override;
    // Converts the point of a bound button to movie units first.
    bool OnTouchEvent(const kqf::CoreEvent& event) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;
    // On a change also stops the clip at "normal" and shows or hides it.
    void SetActive(bool on) override;
    // Moves the clip with the button.
    void SetCenter(int32_t x, int32_t y) override;

    CSwfMovie* GetMovie() const { return mMovie; }
    swf::CharacterHandle& Clip() { return mClip; }
    swf::CharacterHandle& HitZone() { return mHitZone; }
    bool IsBound() const { return mBound; }

protected:
    // Set by the constructor of a button whose touch area grows by 25.
    bool mEnlarged = false;
    CSwfMovie* mMovie;
    swf::CharacterHandle mClip;
    swf::CharacterHandle mHitZone;
    bool mBound = false;
};

class CMutualTouchButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 0; }
};

class CPullTouchButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 9; }
};

class CAttackTouchButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 10; }
};

// The near-attack button: showing it plays its shutter open, and the
// button neither holds nor releases until the shutter has stopped and its
// icon shows.
class CNearTouchButton : public CTouchButton {
public:
    explicit CNearTouchButton(CSwfMovie* movie) : CTouchButton(movie) { mEnlarged = true; }
    int32_t GetType() const override { return 12; }
    void BindClip(const char* path) override;
    void SetActive(bool on) override;
    void Update(int32_t ms) override;

    bool IsOpening() const { return mOpening; }

private:
    swf::CharacterHandle mShutter;
    swf::CharacterHandle mIcon;
    bool mOpening = false;
    bool mOpened = false;
};

class CFarTouchButton : public CTouchButton {
public:
    explicit CFarTouchButton(CSwfMovie* movie) : CTouchButton(movie) { mEnlarged = true; }
    int32_t GetType() const override { return 13; }
};

class CFireTouchButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 14; }
};

// The mini-map: its clip sits two levels below the panel that frames it,
// and showing or hiding the button shows or hides that whole panel.
class CMiniMapButton : public CTouchButton {
public:
    explicit CMiniMapButton(CSwfMovie* movie) : CTouchButton(movie) { movieCoordinates = true; }
    int32_t GetType() const override { return 15; }
    void BindClip(const char* path) override;
    void SetActive(bool on) override;

    swf::CharacterHandle& Panel() { return mPanel; }

private:
    swf::CharacterHandle mPanel;
};

class CNextConditionButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 1; }
};

// An upward stroke across the middle line of its clip. The prompt that
// owns it keeps it disabled, so a stroke may begin anywhere on the screen;
// after every release the owner reads StrokeCounts and then ClearStroke.
class CSwipeUpButton : public CTouchButton {
public:
    using CTouchButton::CTouchButton;
    int32_t GetType() const override { return 20; }
    // Binds as every button does, then takes the middle line of the clip's
    // bounds on the stage as the line the stroke has to cross.
    void BindClip(const char* path) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;
    void ClearStroke() {
        startedBelow = false;
        endedAbove = false;
    }
    bool StrokeCounts() const { return startedBelow && endedAbove; }

    bool endedAbove = false;
    bool startedBelow = false;
    int32_t beginLine = 0;
    int32_t endLine = 0;
};

// The screen's size in pixels (screen 0 of the framework), 0 x 0 without
// an application.
void GetTouchScreenSize(int32_t& width, int32_t& height);

// The whole screen as one tap area; created hidden, laid out by Layout.
class CScreenTapZone : public CControlBtn {
public:
    CScreenTapZone();
    CScreenTapZone(int32_t screenWidth, int32_t screenHeight);
    int32_t GetType() const override { return 4; }
    void Layout() override;

private:
    int32_t mScreenWidth;
    int32_t mScreenHeight;
};

// The whole screen as the camera's drag area: the first finger anywhere
// is followed, and a release inside the screen marks released at once.
class CScreenDragZone : public CControlBtn {
public:
    CScreenDragZone();
    CScreenDragZone(int32_t screenWidth, int32_t screenHeight);
    int32_t GetType() const override { return 19; }
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;
};
