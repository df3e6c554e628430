// A test driver of the in-game HUD's touch controls: the real in-game screen
// loaded on the demo's compiled "Iphone5_Ingame" movie (one movie for the
// whole test program, loaded by the first driver), so the twenty controls
// are the screen's own classes bound to their clips (the pad a CVirtualPad,
// the jump and counter buttons theirs, the screen-wide tap and camera drag
// areas), on a screen the size of the stage (1136 x 640, scale 1, so movie
// units are pixels). Tests press, drag and release a control by its index
// with touch events the control itself takes, push the pad's knob by
// fractions of its radius, and run the controls' update as the screen runs
// it; the camera drag of a frame is control 19's movement, packed as the HUD
// state packs it.
//
// The screen's control rules (which controls the play's state allows) are not
// run: a test activates the controls its case needs, as the rules would, and
// the rules have their own tests. One driver at a time (it installs the movie
// holder's environment and file opener and the pad's screen size); main
// thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include "ingame_hud_screen.h"
#include "menu_service.h"

class CSwfMovie;
class CVirtualPad;

// The demo's compiled "Iphone5_Ingame" movie, loaded by a movie holder on a
// screen the size of its stage (1136 x 640), with the movie holder's
// environment and file opener installed while it lives; while one lives, an
// in-game HUD state that loads its movie itself gets its own copy of the
// same movie.
class CDemoHudMovie {
public:
    static constexpr int32_t kScreenWidth = 1136;
    static constexpr int32_t kScreenHeight = 640;

    CDemoHudMovie();
    ~CDemoHudMovie();
    CDemoHudMovie(const CDemoHudMovie&) = delete;
    CDemoHudMovie& operator=(const CDemoHudMovie&) = delete;

    CSwfMovie& Get() { return *mMovie; }
    bool IsLoaded() const { return mLoaded; }

private:
    std::unique_ptr<CSwfMovie> mMovie;
    bool mLoaded = false;
};

class CHudControlDriver {
public:
    static constexpr int32_t kScreenWidth = CDemoHudMovie::kScreenWidth;
    static constexpr int32_t kScreenHeight = CDemoHudMovie::kScreenHeight;
    static constexpr int32_t kTapArea = CIngameHudScreen::kTapArea;
    static constexpr int32_t kPad = CIngameHudScreen::kPad;
    static constexpr int32_t kCounter = CIngameHudScreen::kCounter;
    static constexpr int32_t kCameraDrag = CIngameHudScreen::kCameraDrag;

    // Every control built and bound, none active.
    CHudControlDriver();
    ~CHudControlDriver();
    CHudControlDriver(const CHudControlDriver&) = delete;
    CHudControlDriver& operator=(const CHudControlDriver&) = delete;

    // The screen's control, none outside 0..19 or once dropped.
    CControlBtn* GetControl(int32_t index) const;
    CVirtualPad* Pad() const;
    // Activates (or deactivates) a control as the screen's rules do.
    void Activate(int32_t index, bool on = true);
    // Makes the control answer none from now on, as a HUD without it.
    void Drop(int32_t index);

    // A touch (began, moved or ended) with the control's index as its touch
    // id at the control's centre plus (dx, dy) screen pixels, given to that
    // control as the screen gives it; true when the control took it. The
    // centre is read at each call, so a move of the pad is measured from
    // where the finger landed.
    bool Touch(uint16_t type, int32_t index, float dx = 0.0f, float dy = 0.0f);
    bool Press(int32_t index, float dx = 0.0f, float dy = 0.0f);
    bool Drag(int32_t index, float dx, float dy);
    bool Release(int32_t index, float dx = 0.0f, float dy = 0.0f);

    // The pad's knob at (x, y) radii from where the finger landed, x right
    // and y up as the hero reads the stick; the finger lands on the pad's
    // centre first when it is up. Beyond the radius the knob stays on the rim.
    void PushPad(float x, float y);
    void ReleasePad();

    // One update of the screen's enabled controls, then the frame's camera
    // drag from control 19.
    void Update(int32_t ms);
    const HudTouchInput& TouchInput() const { return mTouchInput; }

private:
    std::unique_ptr<CIngameHudScreen> mScreen;
    std::bitset<CIngameHudScreen::kControlCount> mDropped;
    HudTouchInput mTouchInput;
};
