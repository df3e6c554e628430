/*
 * Ties touch controls to movie clips: binding reads a clip's place and hit zone into the control's
 * centre, radius and rectangle, and later touches are divided by the movie's scale so that they
 * compare with those numbers. Press and release are decided by the base control first, and the
 * clip's frame follows only when it accepts. The swipe button and the drag zone replace that press
 * handling with their own, keeping one finger's id from begin to end. A button must be bound
 * before it is shown, because binding hides its clip. The full-screen zones have no clip and take
 * their area from the screen size.
 */
#include "touch_button.h"

#include <algorithm>
#include <string>

#include "kqf/app.h"
#include "kqf/event.h"
#include "swf_movie.h"

namespace {

constexpr int32_t kEnlargement = 25;

// One lookup shared by all buttons. It is asked only while a button binds, so installing another
// does not move buttons that are already bound.
CTouchButton::SavedCentre gSavedCentre = nullptr;

// A clip coordinate truncated toward zero into the 16 bits of a touch
// point; a clip far off the stage saturates instead of wrapping round.
int16_t ToPixel(float v) {
    // The clamp comes before the cast because converting a float outside the 16-bit range is
    // undefined: 40000 becomes 32767, and -12.9 becomes -12.
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

void ShowNormal(swf::CharacterHandle& clip, bool visible) {
    clip.gotoAndStop("normal");
    clip.setVisible(visible);
}

void LayOutFullScreen(CControlBtn& zone, int32_t width, int32_t height) {
    // For 1136 x 640 this gives the centre (568, 320) and a radius of 320, half the shorter side.
    zone.centre = {ToPixel(static_cast<float>(width / 2)), ToPixel(static_cast<float>(height / 2))};
    zone.radius = ToPixel(static_cast<float>(std::min(width, height) / 2));
    zone.left = 0;
    zone.top = 0;
    zone.right = ToPixel(static_cast<float>(width));
    zone.bottom = ToPixel(static_cast<float>(height));
}

}  // namespace

void CTouchButton::SetSavedCentre(SavedCentre lookup) {
    gSavedCentre = lookup;
}

CTouchButton::CTouchButton(CSwfMovie* movie) : CControlBtn(0, 0, 0, 0), mMovie(movie) {}

CTouchButton::~CTouchButton() {
    mMovie = nullptr;
    mClip.setCharacter(nullptr);
    mHitZone.setCharacter(nullptr);
}

void CTouchButton::BindClip(const char* path) {
    if (path == nullptr || mMovie == nullptr) {
        return;
    }
    // Set before the clips are checked, so a button whose clip is missing still counts as bound
    // and still has its touches converted.
    mBound = true;
    movieCoordinates = true;
    mClip = mMovie->FindCharacter(path);
    mHitZone = mMovie->FindCharacter((std::string(path) + ".hitzone").c_str());
    if (!mClip.isValid() || !mHitZone.isValid()) {
        return;
    }
    // Hidden until the screen shows the button.
    mClip.setVisible(false);
    const swf::Point at = mClip.getWorldPosition();
    // home keeps the place the movie gives the clip; a saved centre is applied only further down.
    centre = home = {ToPixel(at.x), ToPixel(at.y)};
    swf::Rect bounds;
    mHitZone.getWorldBounds(bounds);
    float grow = 0;
    // Half the width alone sets the radius: a hit zone 80 wide gives 40, or 65 when enlarged, and
    // the rectangle then grows by 25 on each side.
    radius = ToPixel((bounds.xMax - bounds.xMin) * 0.5f);
    if (mEnlarged) {
        radius = ToPixel(static_cast<float>(radius) + kEnlargement);
        grow = kEnlargement;
    }
    left = ToPixel(bounds.xMin - grow);
    top = ToPixel(bounds.yMin - grow);
    right = ToPixel(bounds.xMax + grow);
    bottom = ToPixel(bounds.yMax + grow);
    TouchPoint saved;
    // Comes last because the assignments above would overwrite a saved centre. GetType is virtual,
    // and asking here, after construction, gets the derived button's key.
    if (gSavedCentre != nullptr && gSavedCentre(GetType(), saved)) {
        SetCenter(saved.x, saved.y);
    }
}

bool CTouchButton::OnTouchEvent(const kqf::CoreEvent& event) {
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return false;
    }
    // Without a bound movie or a positive scale there is nothing to divide by, so the point goes
    // on in screen pixels.
    if (!movieCoordinates || mMovie == nullptr || mMovie->GetScaleX() <= 0 ||
        mMovie->GetScaleY() <= 0) {
        return CControlBtn::OnTouchEvent(event);
    }
    // The cast relies on the type check above, which lets only the three touch events through. The
    // event is const and may go to other controls, so a copy is changed: at scale 2 a touch at
    // (300, 100) becomes (150, 50).
    kqf::TouchEvent converted = static_cast<const kqf::TouchEvent&>(event);
    const float x = static_cast<float>(kqf::PositionX(converted.position)) / mMovie->GetScaleX();
    const float y = static_cast<float>(kqf::PositionY(converted.position)) / mMovie->GetScaleY();
    converted.position = kqf::PackPosition(ToPixel(x), ToPixel(y));
    return CControlBtn::OnTouchEvent(converted);
}

bool CTouchButton::OnTouchBegan(TouchPoint p, int64_t id) {
    if (!enabled || !CControlBtn::OnTouchBegan(p, id)) {
        return false;
    }
    if (mClip.isValid()) {
        mClip.gotoAndStop("point");
    }
    return true;
}

bool CTouchButton::OnTouchMoved(TouchPoint p, int64_t id) {
    return enabled && CControlBtn::OnTouchMoved(p, id);
}

bool CTouchButton::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!enabled || !CControlBtn::OnTouchEnded(p, id)) {
        return false;
    }
    if (mClip.isValid()) {
        mClip.gotoAndStop("normal");
    }
    return true;
}

void CTouchButton::SetActive(bool on) {
    if (on == active) {
        return;
    }
    CControlBtn::SetActive(on);
    if (mClip.isValid()) {
        // Going back to "normal" here keeps a button that was hidden during a press from
        // reappearing in its pressed frame.
        ShowNormal(mClip, on);
    }
}

void CTouchButton::SetCenter(int32_t x, int32_t y) {
    if (mClip.isValid()) {
        const swf::Point world = mClip.getWorldPosition();
        const swf::Point local = mClip.getPosition();
        // The target is in stage units but the clip is placed relative to its parent, so the
        // difference is added to the local position: with local 10, world 160 and target 200 the
        // clip moves to local 50.
        mClip.setPosition(local.x + (static_cast<float>(x) - world.x),
                          local.y + (static_cast<float>(y) - world.y));
    }
    CControlBtn::SetCenter(x, y);
}

// --- The near button ---

void CNearTouchButton::BindClip(const char* path) {
    CTouchButton::BindClip(path);
    // The base version returns without telling whether it bound, so the same conditions are tested
    // again before the path is used.
    if (path == nullptr || mMovie == nullptr) {
        return;
    }
    mShutter = mMovie->FindCharacter((std::string(path) + ".Shutter").c_str());
    mIcon = mMovie->FindCharacter((std::string(path) + ".Icon").c_str());
}

void CNearTouchButton::SetActive(bool on) {
    if (on == active) {
        return;
    }
    // Skips CTouchButton::SetActive, which would hide the clip when switched off; here the clip
    // stays visible and only the shutter and icon change.
    CControlBtn::SetActive(on);
    if (!mClip.isValid() || !mShutter.isValid() || !mIcon.isValid()) {
        return;
    }
    ShowNormal(mClip, true);
    mIcon.setVisible(false);
    if (!on) {
        mShutter.setVisible(false);
        mShutter.stop();
        return;
    }
    mOpening = true;
    mOpened = false;
    mShutter.setVisible(true);
    mShutter.gotoAndPlay(0);
}

void CNearTouchButton::Update(int32_t ms) {
    if (mOpening && mShutter.isPlaying()) {
        // The button stays as it is until the shutter has opened.
        return;
    }
    // The first update after the shutter stops shows the icon and goes on to the normal update in
    // the same call.
    if (mOpening || mOpened) {
        mIcon.setVisible(true);
        mOpening = false;
        mOpened = false;
    }
    CTouchButton::Update(ms);
}

// --- The mini-map and the upward swipe ---

void CMiniMapButton::BindClip(const char* path) {
    CTouchButton::BindClip(path);
    if (mClip.isValid()) {
        mPanel = mClip.getParent().getParent();
    }
}

void CMiniMapButton::SetActive(bool on) {
    // Runs before the base version's early return, so the panel is set even when the active state
    // does not change.
    if (mPanel.isValid()) {
        mPanel.setVisible(on);
    }
    CTouchButton::SetActive(on);
}

void CSwipeUpButton::BindClip(const char* path) {
    CTouchButton::BindClip(path);
    if (!mClip.isValid()) {
        return;
    }
    swf::Rect bounds;
    mClip.getWorldBounds(bounds);
    // Taken after the base has applied a saved centre, so the line moves with the clip. Bounds
    // from 100 to 300 give 200 for both lines.
    beginLine = endLine = ToPixel(bounds.yMin + (bounds.yMax - bounds.yMin) * 0.5f);
}

bool CSwipeUpButton::OnTouchBegan(TouchPoint p, int64_t id) {
    // Only an enabled button keeps to its rectangle.
    if ((enabled && !IsInside(p)) || held) {
        return false;
    }
    held = true;
    longHold = false;
    touchId = id;
    current = p;
    holdTime = 0;
    pressDuration = 0;
    // Screen y grows downward, so below means a larger y; a touch exactly on the line counts here
    // and also at the release.
    startedBelow = p.y >= beginLine;
    return true;
}

bool CSwipeUpButton::OnTouchMoved(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    frameDelta = {static_cast<int16_t>(p.x - current.x), static_cast<int16_t>(p.y - current.y)};
    current = p;
    return true;
}

bool CSwipeUpButton::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    if (IsInside(p)) {
        released = true;
    }
    held = false;
    longHold = false;
    frameDelta = {};
    holdTime = 0;
    // Recorded wherever the finger lifts, and kept until the next release or ClearStroke. If it
    // were left set, StrokeCounts would turn true as soon as the next stroke began below the line.
    endedAbove = p.y <= endLine;
    return true;
}

// --- The full-screen zones ---

void GetTouchScreenSize(int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

CScreenTapZone::CScreenTapZone() : CControlBtn(0, 0, 0, 0) {
    // Only stores the size; the touch area stays empty until Layout runs.
    GetTouchScreenSize(mScreenWidth, mScreenHeight);
}

CScreenTapZone::CScreenTapZone(int32_t screenWidth, int32_t screenHeight)
    : CControlBtn(0, 0, 0, 0), mScreenWidth(screenWidth), mScreenHeight(screenHeight) {}

void CScreenTapZone::Layout() {
    LayOutFullScreen(*this, mScreenWidth, mScreenHeight);
}

CScreenDragZone::CScreenDragZone() : CControlBtn(0, 0, 0, 0) {
    int32_t width = 0;
    int32_t height = 0;
    GetTouchScreenSize(width, height);
    LayOutFullScreen(*this, width, height);
}

CScreenDragZone::CScreenDragZone(int32_t screenWidth, int32_t screenHeight)
    : CControlBtn(0, 0, 0, 0) {
    LayOutFullScreen(*this, screenWidth, screenHeight);
}

bool CScreenDragZone::OnTouchBegan(TouchPoint p, int64_t id) {
    if (!enabled || !IsInside(p) || held) {
        return false;
    }
    held = true;
    touchId = id;
    current = previous = p;
    holdTime = 0;
    return true;
}

bool CScreenDragZone::OnTouchMoved(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    // previous is left alone, so several moves in a row add up in the distance between the two
    // points.
    current = p;
    return true;
}

bool CScreenDragZone::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    if (IsInside(p)) {
        released = true;
    }
    held = false;
    holdTime = 0;
    frameDelta = {};
    current = previous = {};
    return true;
}
