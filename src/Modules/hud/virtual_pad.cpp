/*
 * Turns one finger into a movement direction. A press moves the base clip under the finger, moves
 * then place the knob clip within the radius, and the direction queries read that knob position
 * back, so the clip itself holds the pad's deflection. Touches, centre and radius are in screen
 * pixels: values are divided by the movie's scale on their way to a clip and multiplied by it on
 * the way back. Update refreshes the press area and radius from the settings, so changes there
 * wait for the next update, and it counts the time at full deflection.
 */
#include "virtual_pad.h"

#include <algorithm>
#include <cmath>

#include "settings_manager.h"
#include "swf_movie.h"

namespace {

CVirtualPad::Environment gPadEnvironment;

int16_t PadPixel(float v) {
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

int32_t PadInt(float v) {
    // Only NaN differs from itself; it becomes 0 because it has no integer value. The upper limit
    // below is the largest float under 2^31, as the next one would overflow the cast.
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// A pad setting, or its default with one report when the table lacks it.
float PadSetting(const char* table, const char* group, const char* key, float fallback) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    float value = fallback;
    const FixedString128 name(key);
    if (settings == nullptr || !settings->GetFloat(group, name, value, FixedString128(table))) {
        WarnMissingKeyOnce(table, group, name);
        // Returns fallback and not value, so the result does not depend on what a failed lookup
        // left there.
        return fallback;
    }
    return value;
}

}  // namespace

void CVirtualPad::SetEnvironment(const Environment& environment) {
    gPadEnvironment = environment;
}

CVirtualPad::CVirtualPad(CSwfMovie* movie) : CTouchButton(movie) {}

CVirtualPad::~CVirtualPad() {
    mBase.setCharacter(nullptr);
}

void CVirtualPad::ScreenSize(int32_t& width, int32_t& height) const {
    if (gPadEnvironment.screenSize != nullptr) {
        gPadEnvironment.screenSize(width, height);
    } else {
        GetTouchScreenSize(width, height);
    }
}

float CVirtualPad::ScaleX() const {
    // Falls back to 1, so the divisions by the scale elsewhere never meet a zero.
    return mMovie != nullptr && mMovie->GetScaleX() > 0.0f ? mMovie->GetScaleX() : 1.0f;
}

float CVirtualPad::ScaleY() const {
    return mMovie != nullptr && mMovie->GetScaleY() > 0.0f ? mMovie->GetScaleY() : 1.0f;
}

void CVirtualPad::BindClip(const char* path) {
    CTouchButton::BindClip(path);
    // The pad works in screen pixels: its touches are not converted.
    mBound = false;
    movieCoordinates = false;
    if (mClip.isValid()) {
        mBase = mClip.getParent();
        if (mBase.isValid()) {
            mBase.setVisible(false);
        }
    }
    radius = PadPixel(ScaleX() * static_cast<float>(radius));
    // Keeps the radius before the drag factor. Update multiplies from here each time; starting
    // from radius would shrink or grow it further at every update.
    baseRadius = radius;
    ComputePressArea();
    home = {PadPixel(ScaleX() * static_cast<float>(home.x)),
            PadPixel(ScaleY() * static_cast<float>(home.y))};
    centre = home;
}

void CVirtualPad::ComputePressArea() {
    int32_t w = 0;
    int32_t h = 0;
    ScreenSize(w, h);
    const float wf = PadSetting("MCCombatSettings", "ControlBtn", "DpadBtnPressWidthFactor",
                                kDefaultPressWidthFactor);
    const float hf = PadSetting("MCCombatSettings", "ControlBtn", "DpadBtnPressHeightFactor",
                                kDefaultPressHeightFactor);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Without an environment the pad is on the left.
    const bool leftSide = gPadEnvironment.leftSide == nullptr || gPadEnvironment.leftSide();
    if (leftSide) {
        pressLeft = 0;
        pressRight = PadPixel(fw * wf);
    } else {
        // With a width of 1000 and a factor of 0.4 the right-hand area is 600 to 1000, and the
        // left-hand one would be 0 to 400.
        pressLeft = PadPixel(fw - wf * fw);
        pressRight = PadPixel(fw);
    }
    pressTop = PadPixel(fh - hf * fh);
    pressBottom = PadPixel(fh);
}

void CVirtualPad::Update(int32_t ms) {
    CControlBtn::Update(ms);
    ComputePressArea();
    radius = PadPixel(static_cast<float>(baseRadius) * PadSetting("MCCombatSettings", "ControlBtn",
                                                                  "DpadBtnDragRadiusFactor",
                                                                  kDefaultDragRadiusFactor));
    // A release hides the base; for a pad that shows it when idle, this brings it back at the next
    // update.
    if (showBaseWhenIdle && mBase.isValid()) {
        mBase.setVisible(true);
    }
    // Nine and not ten, so rounding on the rim does not stop the clock: a knob at (28, 28) of 40
    // gives 9.9, which is cut to 9. With another leaf type the time neither grows nor restarts.
    if (held && GetDeflectionStep() >= 9) {
        if (gPadEnvironment.heroLeafType != nullptr && gPadEnvironment.heroLeafType() == 15) {
            fullDeflectionMs += ms;
        }
    } else {
        fullDeflectionMs = 0;
    }
}

void CVirtualPad::PlaceBase(TouchPoint at) {
    if (mBase.isValid()) {
        mBase.setPosition(static_cast<float>(at.x) / ScaleX(), static_cast<float>(at.y) / ScaleY());
    }
}

void CVirtualPad::SetBounds() {
    // A square around the centre: (100, 450) with radius 40 gives 60..140 by 410..490. It has to
    // be called again whenever the centre moves.
    left = PadPixel(static_cast<float>(centre.x - radius));
    top = PadPixel(static_cast<float>(centre.y - radius));
    right = PadPixel(static_cast<float>(centre.x + radius));
    bottom = PadPixel(static_cast<float>(centre.y + radius));
}

bool CVirtualPad::OnTouchBegan(TouchPoint p, int64_t id) {
    if (enabled && (p.x < pressLeft || p.x > pressRight || p.y < pressTop || p.y > pressBottom)) {
        return false;
    }
    if (held) {
        return false;
    }
    held = true;
    longHold = false;
    touchId = id;
    current = start = previous = p;
    holdTime = 0;
    pressDuration = 0;
    centre = p;
    if (mBase.isValid()) {
        PlaceBase(centre);
        mBase.setVisible(true);
    }
    SetBounds();
    if (mClip.isValid()) {
        // The knob's position is relative to the base, so zero is the pad's centre and the press
        // begins without deflection.
        mClip.setPosition(0.0f, 0.0f);
    }
    return true;
}

bool CVirtualPad::OnTouchMoved(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    // Has to be taken before current is overwritten in the next step.
    const TouchPoint movement{PadPixel(static_cast<float>(p.x - current.x)),
                              PadPixel(static_cast<float>(p.y - current.y))};
    current = p;
    float dx = static_cast<float>(p.x - centre.x);
    float dy = static_cast<float>(p.y - centre.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > static_cast<float>(radius) && length > 0.0f) {
        // Shortens the offset to the radius but keeps its angle: (60, 80) is 100 long and becomes
        // (24, 32) for a radius of 40.
        dx = dx * static_cast<float>(radius) / length;
        dy = dy * static_cast<float>(radius) / length;
    }
    if (mClip.isValid()) {
        mClip.setPosition(dx / ScaleX(), dy / ScaleY());
    }
    if (pathTracking) {
        const float mx = movement.x;
        const float my = movement.y;
        // The sum is cut to a whole number at every move: a step of (3, 4) adds 5, one of (1, 1)
        // adds 1.
        pathLength = PadInt(std::sqrt(mx * mx + my * my) + static_cast<float>(pathLength));
    }
    return true;
}

bool CVirtualPad::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!held || id != touchId) {
        return false;
    }
    // Tested before the centre and bounds return to rest, so the release is judged against the pad
    // as it stood under the finger.
    if (Contains(p)) {
        released = true;
    }
    int32_t w = 0;
    int32_t h = 0;
    ScreenSize(w, h);
    const bool leftSide = gPadEnvironment.leftSide == nullptr || gPadEnvironment.leftSide();
    // The side is asked for at this moment, while the press area keeps the side of the last
    // update.
    centre = leftSide ? home : TouchPoint{PadPixel(static_cast<float>(w - home.x)), home.y};
    if (mBase.isValid()) {
        PlaceBase(centre);
        mBase.setVisible(false);
    }
    SetBounds();
    held = false;
    longHold = false;
    frameDelta = {};
    holdTime = 0;
    touchId = -1;
    if (mClip.isValid()) {
        mClip.setPosition(0.0f, 0.0f);
    }
    fullDeflectionMs = 0;
    return true;
}

void CVirtualPad::SetActive(bool on) {
    CTouchButton::SetActive(on);
    if (!on && mBase.isValid()) {
        mBase.setVisible(false);
    }
}

void CVirtualPad::GetDirection(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    // Handles have no const queries; reading the knob changes nothing.
    auto& knobClip = const_cast<swf::CharacterHandle&>(mClip);
    // A pad without a knob or without a radius points nowhere.
    if (!knobClip.isValid() || radius == 0) {
        return;
    }
    const swf::Point knob = knobClip.getPosition();
    // Clamped because Update can reduce the radius while the knob still lies where the last move
    // put it.
    x = std::clamp(knob.x / static_cast<float>(radius) * ScaleX(), -1.0f, 1.0f);
    y = std::clamp(knob.y / static_cast<float>(radius) * ScaleY(), -1.0f, 1.0f);
    const float lock =
        PadSetting("MCSettings", "Misc", "MovePadLockFrontDeg", kDefaultLockFrontDeg);
    // Straight up is -90 degrees, so adding 90 gives the angle away from forward, compared with
    // half the cone on either side. Only x is cleared; y is not stretched to make up the length.
    if (lock > 0.0f && std::fabs(std::atan2(y, x) * 57.29578f + 90.0f) <= lock / 2.0f) {
        x = 0.0f;
    }
}

bool CVirtualPad::GetStickDirection(float& x, float& y) const {
    GetDirection(x, y);
    y = -y;
    // True even at rest with both parts zero, so the return value does not tell whether the pad is
    // pushed.
    return true;
}

void CVirtualPad::GetMagnitudeAndAngle(float& magnitude, float& angle) const {
    float x = 0.0f;
    float y = 0.0f;
    GetDirection(x, y);
    magnitude = std::sqrt(x * x + y * y);
    angle = std::atan2(y, x);
}

int32_t CVirtualPad::GetDeflectionStep() const {
    if (!held) {
        return 0;
    }
    float x = 0.0f;
    float y = 0.0f;
    GetDirection(x, y);
    // Cut, not rounded: 34 of 40 pixels is 8.5 and gives 8. As x and y are clamped separately, a
    // radius reduced during a press can give up to 14.
    return PadInt(std::sqrt(x * x + y * y) * 10.0f);
}

vertix::core::vector3df CVirtualPad::GetWorldDirection(const vertix::core::vector3df& forward,
                                                       const vertix::core::vector3df& up,
                                                       int32_t sectors) const {
    float x = 0.0f;
    float y = 0.0f;
    GetDirection(x, y);
    // The turn from forward: zero for a push straight up and -90 degrees for one to the right. A
    // knob at rest also gives -90, so the returned vector alone does not show that the pad is
    // pushed.
    float theta = -1.5707964f - std::atan2(y, x);
    if (sectors != -1 && sectors != 0) {
        const float step = 360.0f / static_cast<float>(sectors);
        // Adding half a sector before cutting picks the nearest one. With eight sectors, -29.7
        // becomes -29, then -6.5 and -6, wraps to 354, falls in sector 7 and ends as 315 degrees,
        // that is -45.
        int32_t d = PadInt(static_cast<float>(PadInt(theta * 57.29578f)) + step / 2.0f);
        d %= 360;
        if (d < 0) {
            d += 360;
        }
        theta = static_cast<float>(
                    PadInt(static_cast<float>(PadInt(static_cast<float>(d) / step)) * step)) *
                0.017453292f;
    }
    // Rotates forward around up with a quaternion, hence the half angle; up has to be of unit
    // length for this to be a pure rotation.
    const float s = std::sin(theta / 2.0f);
    const vertix::core::vector3df q = up * s;
    const float w = std::cos(theta / 2.0f);
    const vertix::core::vector3df t = q.crossProduct(forward);
    vertix::core::vector3df v = forward + t * (2.0f * w) + q.crossProduct(t) * 2.0f;
    const float length = v.getLength();
    // A forward vector of any length gives a unit result, except zero, which stays zero instead of
    // being divided by.
    if (length > 0.0f) {
        v *= 1.0f / length;
    }
    return v;
}
