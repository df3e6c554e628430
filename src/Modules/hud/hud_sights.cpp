/*
 * Both widgets run the same chain in Update: find the target in the world, project it to screen
 * pixels, convert those to movie units, move a clip there, and copy the clip's pixel bounds into
 * the button. Touches are tested against that button, so it must be refreshed after the clip has
 * moved. The grapple sight asks the world for its target at every update, while the target sight
 * keeps the id given to SetTarget until that object is gone.
 */
#include "hud_sights.h"

#include "hud_combat_world.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

void ShowSightClip(swf::CharacterHandle& clip, bool shown) {
    if (clip.isValid()) {
        clip.setVisible(shown);
    }
}

void FollowClip(CControlBtn& button, swf::CharacterHandle& clip, const CSwfMovie* movie) {
    HudPixelRect rect;
    // When the bounds can't be had, the button keeps its last rectangle.
    if (HudClipPixelBounds(clip, movie, rect)) {
        button.left = rect.left;
        button.top = rect.top;
        button.right = rect.right;
        button.bottom = rect.bottom;
    }
}

// Without a movie the scale is 1, so the conversions still get a usable factor.
float ScaleX(const CSwfMovie* movie) {
    return movie != nullptr ? movie->GetScaleX() : 1.0f;
}

float ScaleY(const CSwfMovie* movie) {
    return movie != nullptr ? movie->GetScaleY() : 1.0f;
}

}  // namespace

// ---- grapple sight ----

void CHudSightWidget::Init() {
    mSight = Find("Sight");
    ShowSightClip(mSight, false);
    mVehicleSight = Find("Mutual_1");
    mVehicleIcon2 = Find("Mutual_1.Mutual_Icon1.Mutual_2");
    mVehicleIcon1 = Find("Mutual_1.Mutual_Icon1.Mutual_1");
    SetArrowFrame(0);
    ShowSightClip(mVehicleSight, false);
    mSightShown = false;
    mVehicleShown = false;
    mButton.SetActive(true);
    mButton.radius = 0;
    mButton.circle = 0;
    // Counted visible from here on, so that its update follows the dock
    // target every frame; which clip shows is its own business.
    Show();
}

void CHudSightWidget::SetArrowFrame(int32_t frame) {
    if (frame != 0 && frame != 1) {
        return;
    }
    for (const char* path : {"Sight.Arrow_Animation.Up", "Sight.Arrow_Animation.Left",
                             "Sight.Arrow_Animation.Right", "Sight.Arrow_Animation.Down"}) {
        swf::CharacterHandle arrow = Find(path);
        if (arrow.isValid()) {
            arrow.gotoAndStop(frame);
        }
    }
}

bool CHudSightWidget::OnTouch(const kqf::CoreEvent& event) {
    // The widget stays visible for ever; with neither clip on, its button
    // would swallow taps where the sight last stood (or at the origin,
    // before it ever stood anywhere) for a marker nobody sees. The finger
    // it already holds is still followed to its release: the sight goes
    // when the hero leaves for the point it was tapped on, and a release
    // it never saw would keep the button held and lose the next tap.
    if (!mSightShown && !mVehicleShown && event.type == kqf::IET_TOUCHPAD_BEGAN) {
        return false;
    }
    return mButton.OnTouchEvent(event);
}

void CHudSightWidget::Update(int32_t ms) {
    // Comes before the early returns below, so the button's own state moves on even in a frame
    // without a dock target.
    mButton.Update(ms);
    IHudCombatWorld& world = HudCombatWorld();
    float point[3] = {0, 0, 0};
    int32_t owner = -1;
    // Clearing both flags here is what makes OnTouch turn new touches away while there is nothing
    // to dock to.
    if (!world.GetDockTarget(point, owner)) {
        ShowSightClip(mSight, false);
        ShowSightClip(mVehicleSight, false);
        mSightShown = false;
        mVehicleShown = false;
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    world.WorldToScreen(point, x, y);
    // An owner of -1 means the point belongs to no object. Existence is checked before the vehicle
    // and guide questions, so neither is asked about an object that is gone; such a point gets the
    // plain sight.
    const bool ownerExists = owner != -1 && world.ObjectExists(owner);
    swf::CharacterHandle* followed = &mSight;
    if (ownerExists && world.IsVehicle(owner)) {
        // The two clips are swapped on a change of kind and not at every update; the flags
        // remember which one is up, and at most one of them is set.
        if (!mVehicleShown) {
            ShowSightClip(mVehicleSight, true);
            ShowSightClip(mSight, false);
            mSightShown = false;
            mVehicleShown = true;
        }
        followed = &mVehicleSight;
        ShowSightClip(mVehicleIcon2, false);
        ShowSightClip(mVehicleIcon1, true);
    } else if (ownerExists && world.IsWaypointNpc(owner)) {
        // The guide is talked to through HUD control 3; the marker stays
        // where it was.
        world.AimAtWaypointNpc(owner);
        return;
    } else if (!mSightShown) {
        ShowSightClip(mVehicleSight, false);
        ShowSightClip(mSight, true);
        mSightShown = true;
        mVehicleShown = false;
    }
    // The projected point is in pixels and the clip's position in movie units, so each axis is
    // converted with its own scale. The button is matched to whichever clip was moved, in the same
    // update.
    if (followed->isValid()) {
        followed->setX(HudPixelsToMovie(static_cast<float>(x), ScaleX(mMovie)));
        followed->setY(HudPixelsToMovie(static_cast<float>(y), ScaleY(mMovie)));
    }
    FollowClip(mButton, *followed, mMovie);
}

// ---- target sight ----

void CHudTargetSightWidget::Init() {
    mClip = Find("Sight_L");
    mFinger = Find("Sight_L.Finger");
    ShowSightClip(mFinger, false);
    mButton.SetActive(true);
}

bool CHudTargetSightWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton.OnTouchEvent(event);
}

// The finger needs two things at once: the arrow being shown and the finger being wanted. Hiding
// the arrow leaves mFingerWanted as it is, so showing the arrow again brings the finger back.
void CHudTargetSightWidget::SetArrowVisible(bool visible) {
    for (const char* path : {"Sight_L.Arrow_Animation", "Sight_L.Sight_bg"}) {
        swf::CharacterHandle clip = Find(path);
        ShowSightClip(clip, visible);
    }
    ShowSightClip(mFinger, visible && mFingerWanted);
}

void CHudTargetSightWidget::SetFingerWanted(bool wanted) {
    mFingerWanted = wanted;
    ShowSightClip(mFinger, wanted);
}

// Takes movie units, not pixels; callers convert first.
void CHudTargetSightWidget::Place(int32_t x, int32_t y) {
    if (mClip.isValid()) {
        mClip.setX(static_cast<float>(x));
        mClip.setY(static_cast<float>(y));
    }
}

void CHudTargetSightWidget::Update(int32_t ms) {
    mButton.Update(ms);
    if (mVisible && mTarget != -1) {
        IHudCombatWorld& world = HudCombatWorld();
        // The object followed is gone: the mark, the border mode and the finger wish are dropped
        // together, so that a later target starts without them.
        if (!world.ObjectExists(mTarget)) {
            mTarget = -1;
            mBorderMode = false;
            mFingerWanted = false;
            ShowSightClip(mFinger, false);
            return;
        }
        const float sx = ScaleX(mMovie);
        const float sy = ScaleY(mMovie);
        // Anything but a character is followed by its position, with the border rule below; a
        // character is followed by its skeleton and never reaches that rule.
        if (!world.IsCharacter(mTarget)) {
            float point[3] = {0, 0, 0};
            world.GetObjectPosition(mTarget, point);
            int32_t px = 0;
            int32_t py = 0;
            world.WorldToScreen(point, px, py);
            const int32_t x = HudPixelsToMovieInt(px, sx);
            const int32_t y = HudPixelsToMovieInt(py, sy);
            int32_t screenW = 0;
            int32_t screenH = 0;
            GetTouchScreenSize(screenW, screenH);
            // The screen size goes through the same conversion as the point, so a point on the
            // right or bottom edge comes out equal to w or h and can be compared as a whole
            // number.
            const int32_t w = HudPixelsToMovieInt(screenW, sx);
            const int32_t h = HudPixelsToMovieInt(screenH, sy);
            if (!mBorderMode) {
                // The sight stands 50 movie units above the point: a target at y 300 puts the clip
                // at 250.
                Place(x, y - kAbove);
            } else if (y == h || x == 0 || y == 0 || x == w) {
                for (const char* path : {"Sight_L.Arrow_Animation", "Sight_L.Sight_bg"}) {
                    swf::CharacterHandle clip = Find(path);
                    ShowSightClip(clip, false);
                }
                ShowSightClip(mFinger, false);
                mButton.SetActive(false);
            } else {
                // Undoes the edge case at every update away from the edge, since nothing records
                // that the marker had been hidden.
                mButton.SetActive(true);
                for (const char* path : {"Sight_L.Arrow_Animation", "Sight_L.Sight_bg"}) {
                    swf::CharacterHandle clip = Find(path);
                    ShowSightClip(clip, true);
                }
                ShowSightClip(mFinger, mFingerWanted);
                Place(x, y - kAbove);
            }
        } else {
            int32_t px = 0;
            int32_t py = 0;
            // The bone gives the spot directly. If it can't be projected, the middle of the
            // character's screen rectangle stands in for it.
            if (world.ProjectBone(mTarget, "Bip001", px, py)) {
                Place(HudPixelsToMovieInt(px, sx), HudPixelsToMovieInt(py, sy));
            } else {
                int32_t left = 0;
                int32_t top = 0;
                int32_t right = 0;
                int32_t bottom = 0;
                world.GetScreenRect(mTarget, left, top, right, bottom);
                // The sum is made in 64 bits so that two large coordinates can't overflow. With
                // left 100 and right 300 the middle is 200; after conversion the clip goes 50
                // movie units to the left of it and 170 below.
                const int64_t cx = (int64_t{left} + right) / 2;
                const int64_t cy = (int64_t{top} + bottom) / 2;
                Place(HudPixelsToMovieInt(cx, sx) - kRectLeft,
                      HudPixelsToMovieInt(cy, sy) + kRectBelow);
            }
        }
    }
    // Outside the test for a visible target, so the button also follows a clip that was moved by
    // other means.
    FollowClip(mButton, mClip, mMovie);
}
