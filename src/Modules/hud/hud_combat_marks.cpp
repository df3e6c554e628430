/*
 * Draws the marks of a fight by moving and switching movie clips, asking HudCombatWorld() afresh
 * for what it needs of the hero and the objects. Callers set a target, a mode or a hold, and
 * Update does the work over time: it counts the flash down and keeps the reticle and the arrow on
 * their object, turning screen pixels into movie units. Init has to run first, since it finds the
 * clips. A handle that found nothing is skipped, so a movie without a mark still runs.
 */
#include "hud_combat_marks.h"

#include <cmath>
#include <cstdio>

#include "hud_combat_world.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "ui/script_objects/as_value.h"

namespace {

void ShowMarkClip(swf::CharacterHandle& clip, bool shown) {
    if (clip.isValid()) {
        clip.setVisible(shown);
    }
}

// Screen pixels per movie unit; with no movie, 1 leaves pixels and units the same.
float MarkScaleX(const CSwfMovie* movie) {
    return movie != nullptr ? movie->GetScaleX() : 1.0f;
}

float MarkScaleY(const CSwfMovie* movie) {
    return movie != nullptr ? movie->GetScaleY() : 1.0f;
}

}  // namespace

// ---- hurt flash ----

void CHudHurtWidget::Init() {
    mClip = Find("Hurt");
    mLight = Find("Hurt.light");
    ShowMarkClip(mClip, false);
    if (mLight.isValid()) {
        mLight.stop();
    }
    mHold = false;
}

void CHudHurtWidget::OnShow() {
    if (mLight.isValid()) {
        mLight.play();
    }
    // Each show starts the full time again and nothing adds up: a hit with 400 ms left gives 1500,
    // not 1900.
    mTimeLeft = kFlashMs;
    IHudCombatWorld& world = HudCombatWorld();
    // While held the pulse is already on; a hit restarts only the light.
    if (world.HeroHasEffect(kColourEffect) && !mHold) {
        world.SetHeroColourPulse(true);
    }
}

void CHudHurtWidget::OnHide() {
    if (mLight.isValid()) {
        mLight.stop();
    }
    // With no time left, Update does not hide the flash a second time.
    mTimeLeft = 0;
    IHudCombatWorld& world = HudCombatWorld();
    if (world.HeroHasEffect(kColourEffect)) {
        world.SetHeroColourPulse(false);
    }
}

// While held the clock stands still, so the flash outlasts its 1500 ms. Otherwise, at 33 ms an
// update, 15 ms are left after 45 updates and the 46th hides it.
void CHudHurtWidget::Update(int32_t ms) {
    if (!mHold && mTimeLeft > 0) {
        mTimeLeft -= ms;
        if (mTimeLeft <= 0) {
            Hide();
        }
    }
}

// Switching off without a hold does nothing, so the flash of a single hit still runs out its own
// time.
void CHudHurtWidget::SetLowHealth(bool on) {
    if (on) {
        Show();
        if (mClip.isValid()) {
            mClip.gotoAndStop(0);
        }
    } else if (mHold) {
        Hide();
    }
    // Written after Show, because OnShow starts the colour pulse only while mHold is still false.
    // Set earlier, the hold would begin without its pulse.
    mHold = on;
}

// ---- reticle ----

void CHudAimWidget::Init() {
    mClip = Find("Aim");
    mWhite = Find("Aim.white");
    mRed = Find("Aim.Red");
    ShowMarkClip(mClip, false);
    ShowMarkClip(mWhite, false);
    ShowMarkClip(mRed, false);
    mButton = CControlBtn(0, 0, 10, 10);
    mButton.SetActive(false);
}

// At most one of the two colours is switched on; a mode other than 0 or 1 leaves both clips as
// they are.
void CHudAimWidget::ShowMode() {
    if (mMode == 1) {
        ShowMarkClip(mWhite, false);
        ShowMarkClip(mRed, true);
    } else if (mMode == 0) {
        ShowMarkClip(mWhite, true);
        ShowMarkClip(mRed, false);
    }
}

void CHudAimWidget::OnShow() {
    ShowMode();
    mButton.SetEnabled(true);
}

void CHudAimWidget::OnHide() {
    ShowMarkClip(mWhite, false);
    ShowMarkClip(mRed, false);
    mButton.SetActive(false);
    // A fixed point lasts for one showing only; the target id is kept.
    mFixed = false;
}

bool CHudAimWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton.OnTouchEvent(event);
}

void CHudAimWidget::SetTarget(int32_t objectId, int32_t mode) {
    mMode = mode;
    ShowMode();
    // White has no range test, so its button is enabled at once. For red, Update decides by
    // distance.
    if (mode == 0) {
        mButton.SetEnabled(true);
    }
    IHudCombatWorld& world = HudCombatWorld();
    if (objectId == -1 || !world.ObjectExists(objectId)) {
        mTarget = -1;
        HideAnimated(false);
    }
    mButton.SetActive(false);
    // Kept even when nothing has the id: the next update finds it gone.
    mTarget = objectId;
}

// While this is on, Update ignores the target but does not forget it. Switching it off hides the
// reticle instead of moving it back to the target.
void CHudAimWidget::SetFixedPosition(bool on, int32_t x, int32_t y) {
    mFixed = on;
    mFixedX = x;
    mFixedY = y;
    if (on) {
        mButton.SetActive(false);
    } else {
        HideAnimated(false);
    }
}

void CHudAimWidget::Update(int32_t ms) {
    const float sx = MarkScaleX(mMovie);
    const float sy = MarkScaleY(mMovie);
    if (mFixed) {
        if (mClip.isValid()) {
            mClip.setX(HudPixelsToMovie(static_cast<float>(mFixedX), sx));
            mClip.setY(HudPixelsToMovie(static_cast<float>(mFixedY), sy));
        }
    } else {
        IHudCombatWorld& world = HudCombatWorld();
        // A lost target is forgotten, so an object that later gets the same id is not picked up.
        // The return also leaves the button without its update.
        if (mTarget == -1 || !world.ObjectExists(mTarget)) {
            mTarget = -1;
            HideAnimated(false);
            return;
        }
        if (mMode == 1) {
            // Truncated metres; a distance that is not a number is out of
            // range.
            const double metres = std::trunc(double{world.GetHeroDistance(mTarget)} * 0.01);
            // At 15099 units the distance is 150.99 m, cut to 150, which is in range; at 15100 it
            // is 151 and out. Out of range the red clip goes and the button is disabled, but the
            // reticle keeps following, so it returns when the hero comes closer.
            const bool inRange = metres < kRedRange;
            ShowMarkClip(mRed, inRange);
            mButton.SetEnabled(inRange);
        }
        int32_t x = 0;
        int32_t y = 0;
        world.ProjectRootBone(mTarget, x, y);
        if (mClip.isValid()) {
            mClip.setX(HudPixelsToMovie(static_cast<float>(x), sx));
            mClip.setY(HudPixelsToMovie(static_cast<float>(y), sy));
        }
    }
    HudPixelRect rect;
    // Read after the clip has been placed, so that the touch area matches where the reticle now
    // stands. The button works in screen pixels, not movie units. If the clip gives no bounds, the
    // last rectangle stays.
    if (HudClipPixelBounds(mClip, mMovie, rect)) {
        mButton.left = rect.left;
        mButton.top = rect.top;
        mButton.right = rect.right;
        mButton.bottom = rect.bottom;
    }
    mButton.Update(ms);
}

// ---- down arrow ----

void CHudDownArrowWidget::Init() {
    // The widget's own handle stays empty: showing and hiding it only
    // changes its flag, and the arrow follows its target.
    mArrow = Find("Arrow_down");
}

void CHudDownArrowWidget::OnHide() {
    mTarget = -1;
    ShowMarkClip(mArrow, false);
}

void CHudDownArrowWidget::Update(int32_t ms) {
    (void)ms;
    IHudCombatWorld& world = HudCombatWorld();
    // Unlike the reticle, the arrow keeps the id of a missing object: it is only hidden, and comes
    // back if the object exists again.
    if (mTarget == -1 || !world.ObjectExists(mTarget)) {
        ShowMarkClip(mArrow, false);
        return;
    }
    float point[3] = {0, 0, 0};
    world.GetObjectPosition(mTarget, point);
    float height = 0;
    // Raises the point to the top of the body, with index 2 as the height axis: a position at 120
    // with a body of 180 gives 300. Without a body the arrow points at the position itself.
    if (world.GetBodyHeight(mTarget, height)) {
        point[2] += height;
    }
    int32_t x = 0;
    int32_t y = 0;
    world.WorldToScreen(point, x, y);
    if (!mArrow.isValid()) {
        return;
    }
    if (!mArrow.isVisible()) {
        mArrow.setVisible(true);
    }
    // Pixels become movie units as for the reticle; on a stage as large as
    // the screen the two are the same.
    mArrow.setX(HudPixelsToMovie(static_cast<float>(x), MarkScaleX(mMovie)));
    mArrow.setY(HudPixelsToMovie(static_cast<float>(y), MarkScaleY(mMovie)));
}

// ---- distance label ----

void CHudDistanceWidget::Init() {
    mClip = Find("Distance_all");
    ShowMarkClip(mClip, false);
    swf::CharacterHandle background = Find("Distance_all.Distance_bg");
    ShowMarkClip(background, false);
}

void CHudDistanceWidget::ShowLabel() {
    ShowMarkClip(mClip, true);
}

void CHudDistanceWidget::HideLabel() {
    ShowMarkClip(mClip, false);
}

// The script takes its arguments by place: x, y, text, value. Only the two coordinates are scaled;
// the value goes over as given.
void CHudDistanceWidget::SetConditionDistance(int32_t x, int32_t y, const std::string& text,
                                              float value) {
    if (mMovie == nullptr) {
        return;
    }
    swf::ASValue args[4];
    args[0].setNumber(HudPixelsToMovie(static_cast<float>(x), mMovie->GetScaleX()));
    args[1].setNumber(HudPixelsToMovie(static_cast<float>(y), mMovie->GetScaleY()));
    args[2].setString(text.c_str());
    args[3].setNumber(value);
    mMovie->CallRoot("SetConditionDistance", args, 4);
}

// For example, 1234 units are 12.34 m and give "12" before the unit. Truncation goes towards zero,
// so anything under 100 units reads 0.
std::string CHudDistanceWidget::DistanceText(float distance) {
    const double metres = std::trunc(double{distance} * 0.01);
    // Held to the 32-bit range so that no distance can make the conversion
    // undefined; NaN counts as 0.
    const int32_t shown = metres >= 2147483647.0    ? INT32_MAX
                          : metres <= -2147483648.0 ? INT32_MIN
                          : metres == metres        ? static_cast<int32_t>(metres)
                                                    : 0;
    const CTextManager* texts = CTextManager::GetInstance();
    // Without a text manager or a unit string the number still appears, followed by a bare space.
    const char* unit = texts != nullptr ? texts->GetString("UI", "UI_M") : "";
    char text[128];
    std::snprintf(text, sizeof text, "%d %s", shown, unit != nullptr ? unit : "");
    return text;
}
