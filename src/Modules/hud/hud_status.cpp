/*
 * These widgets turn numbers into clip frames and labels. The ring and the altimeter read the hero
 * through the callbacks in gHero, which SetHudHeroQuery installs, while lives, race countdown and
 * hammer are driven by calls from outside. The ring and the altimeter also remember their last
 * colour band, because the label they play names the change from one band to the next. The
 * altimeter holds a looping sound that has to be stopped on every way out.
 */
#include "hud_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud_countdown.h"
#include "swf_movie.h"

namespace {

// Shared by the ring and the altimeter. A callback may be null, so it is checked before each call.
HudHeroQuery gHero;

// The hero's hit points as a whole percent rounded up, or -1 without a hero.
int32_t HeroHitPercent() {
    int32_t points = 0;
    int32_t maximum = 0;
    if (gHero.hitPoints == nullptr || !gHero.hitPoints(points, maximum) || maximum <= 0) {
        return -1;
    }
    // Rounding up keeps a hero with any points left above zero: 1 of 300 is 0.33 percent and gives
    // 1.
    return static_cast<int32_t>(
        std::ceil(static_cast<double>(points) / static_cast<double>(maximum) * 100.0));
}

const char* BandName(int32_t percent) {
    if (percent <= CHudHpRingWidget::kRedAtMost) {
        return "R";
    }
    return percent >= CHudHpRingWidget::kBlueAtLeast ? "B" : "Y";
}

}  // namespace

// The ring asks for the hit points once, in its Init, so the query has to be set before that for
// the ring to aim at the hero's real value; otherwise it starts out aiming at full.
void SetHudHeroQuery(const HudHeroQuery& query) {
    gHero = query;
}

// ---- hit-point ring ----

void CHudHpRingWidget::Init() {
    mClip = Find("MiniMap.map_circle");
    mBackground = Find("MiniMap.map_circle.bg");
    mRefill = Find("MiniMap.hp_add");
    if (mRefill.isValid()) {
        mRefill.setVisible(false);
    }
    // mScale is the frame that stands for 100 percent, and mTarget is the frame to reach.
    mTarget = mScale = kDefaultScale;
    if (mBackground.isValid()) {
        mBackground.gotoAndStop(kDefaultScale);
    }
    // The starting band is red, so the first other band worked out in Update plays a label such as
    // "RB".
    mBand = "R";
    if (mClip.isValid()) {
        SetVisible(true, false);
        const int32_t percent = HeroHitPercent();
        if (percent >= 0 && percent <= 100) {
            mTarget = percent * mScale / 100;
        }
    }
}

// A percent outside 0 to 100 is ignored, scale included. A scale of 0 keeps the present one;
// another value also moves the background at the next update. With scale 50, 30 percent gives
// frame 15.
void CHudHpRingWidget::SetPercent(int32_t percent, int32_t scale) {
    if (percent < 0 || percent > 100) {
        return;
    }
    if (scale != 0) {
        mScale = scale;
        mBackgroundDirty = true;
    }
    mTarget = percent * mScale / 100;
}

void CHudHpRingWidget::SetColourFrame(int32_t frame) {
    for (const char* path :
         {"MiniMap.map_circle.Circle_color0", "MiniMap.map_circle.Circle_color1"}) {
        swf::CharacterHandle clip = Find(path);
        if (clip.isValid()) {
            clip.gotoAndStop(frame);
        }
    }
}

// The label is the old band's letter followed by the new one's: "YR" is yellow turning red.
void CHudHpRingWidget::PlayColourLabel(const std::string& label) {
    for (const char* path :
         {"MiniMap.map_circle.Circle_color0", "MiniMap.map_circle.Circle_color1"}) {
        swf::CharacterHandle clip = Find(path);
        if (clip.isValid()) {
            clip.gotoAndPlay(label.c_str());
        }
    }
}

void CHudHpRingWidget::Update(int32_t) {
    // The refill effect is asked for by a flag and played once, at the next update.
    if (mRefillPending) {
        mRefillPending = false;
        if (mRefill.isValid()) {
            mRefill.setVisible(true);
            mRefill.gotoAndPlay("_play");
        }
    }
    // The ring moves one frame per update whatever the time passed: from frame 40 to 37 takes
    // three updates. Without a clip the target itself is taken as the current frame.
    int32_t current = mClip.isValid() ? mClip.getCurrentFrame() : mTarget;
    bool moved = false;
    if (current != mTarget && mClip.isValid()) {
        current += current < mTarget ? 1 : -1;
        mClip.gotoAndStop(current);
        moved = true;
    }
    // A new scale changes the percent a frame stands for, so the band is worked out again below
    // even if the ring did not move.
    if (mBackgroundDirty) {
        if (mScale == 0) {
            mScale = kDefaultScale;
        }
        if (mBackground.isValid()) {
            mBackground.gotoAndStop(mScale);
        }
        mBackgroundDirty = false;
    } else if (!moved) {
        // With ring and scale both at rest, the colour clips are parked on the frame of the
        // current band.
        SetColourFrame(mBand == "B" ? 12 : mBand == "Y" ? 6 : 0);
        return;
    }
    // The band comes from the frame on show, not from the target, so the colour changes as the
    // ring passes the limit. Frame 15 of scale 50 is 30 percent.
    const int32_t percent = mScale != 0 ? current * 100 / mScale : 0;
    const std::string band = BandName(percent);
    if (band != mBand) {
        PlayColourLabel(mBand + band);
        mBand = band;
    }
}

// ---- altimeter ----

CHudAltimeterWidget::~CHudAltimeterWidget() {
    // The alert is a held loop; without this it could outlive the widget that has its handle.
    StopAlert();
}

void CHudAltimeterWidget::Init() {
    mClip = Find("Altimeter");
    mBar = Find("Altimeter.bar.bg");
    mMark = Find("Altimeter.bar.mark");
    swf::CharacterHandle large = Find("Altimeter.bar.large");
    if (large.isValid()) {
        const float top = large.getPosition().y;
        mBarTop = static_cast<int32_t>(top);
        // The bar's drawn height; a height that is no number leaves a bar of
        // no length rather than an undefined conversion.
        const double height = large.getMember(swf::SwfString("height")).toNumber();
        const double bottom = static_cast<double>(top) + (std::isfinite(height) ? height : 0.0);
        mBarBottom = static_cast<int32_t>(std::clamp(bottom, -1e9, 1e9));
    }
}

void CHudAltimeterWidget::Reset() {
    CHudQteWidget::Reset();
    mStopped = false;
}

void CHudAltimeterWidget::OnShow() {
    Reset();
}

void CHudAltimeterWidget::StopAlert() {
    StopHeldHudSound(mAlert);
    mAlert = 0;
}

// Both flags keep Update from starting the alert again while the widget is hidden; OnShow resets
// them.
void CHudAltimeterWidget::OnHide() {
    StopAlert();
    mStopped = true;
    mFinished = true;
}

void CHudAltimeterWidget::Update(int32_t) {
    if (mStopped || mFinished || gHero.heightCm == nullptr) {
        return;
    }
    float z = 0.0f;
    if (!gHero.heightCm(z) || !std::isfinite(z)) {
        return;
    }
    // Centimetres become metres less 5, cut towards zero: 12345 gives 118.45 and so 118. The clamp
    // keeps the value within what the cast to int32_t can hold.
    const double metres = std::clamp(std::trunc(static_cast<double>(z) * 0.01 - 5.0), -1e9, 1e9);
    SetAltitude(static_cast<int32_t>(metres));
}

void CHudAltimeterWidget::SetAltitude(int32_t a) {
    char text[32];
    std::snprintf(text, sizeof text, "%d M", a);
    for (const char* path :
         {"Altimeter.bar.mark.mark_bg_red.redAni._txt", "Altimeter.bar.mark.mark_bg0._txt",
          "Altimeter.bar.mark.mark_bg1._txt"}) {
        swf::CharacterHandle field = Find(path);
        if (field.isValid()) {
            field.setText(text);
        }
    }
    const auto play = [this](const char* label) {
        if (mMark.isValid()) {
            mMark.gotoAndPlay(label);
        }
    };
    // The bands are 2 above 100 m, 1 from 41 to 100 and 0 at 40 or less. Labels and sound are
    // touched on a change of band, so a steady height doesn't restart the animation. The alert
    // sounds in band 1 alone.
    if (a > 100) {
        if (mBand != 2) {
            play("YB");
            mBand = 2;
            StopAlert();
        }
    } else if (a >= 41) {
        if (mBand != 1) {
            // Any alert still held is stopped before mAlert is overwritten, or its handle would be
            // lost with the loop running.
            StopAlert();
            mAlert = PlayHeldHudSound("ev_sfx_ui_altitude_alert_loop");
            if (mBand == 0) {
                play("RY");
            } else if (mBand == 2) {
                play("BY");
            }
            mBand = 1;
        }
    } else if (mBand != 0) {
        play("YR");
        mBand = 0;
        StopAlert();
    }
    // 64 bits, because the bar's ends can lie as far out as a thousand million and the length is
    // multiplied by up to 250 below.
    const int64_t length = int64_t{mBarBottom} - mBarTop;
    const int64_t above = std::clamp(a, 0, 250);
    if (mMark.isValid()) {
        // Zero metres is the foot of the bar and 250 or more its top. On a bar of length 200, a
        // height of 100 gives 200 * 150 / 250 = 120 down from the top.
        mMark.setY(static_cast<float>(length * (250 - above) / 250));
    }
}

// ---- life icons ----

void CHudLifeWidget::Init() {
    mClip = Find("life");
    for (int32_t i = 0; i < kIcons; ++i) {
        char path[16];
        std::snprintf(path, sizeof path, "life.icon_%d", i);
        mIcons[i] = Find(path);
    }
}

// A new number of lives clears the lost count before the icons are redrawn.
void CHudLifeWidget::SetLives(int32_t count) {
    mLives = count;
    mLost = 0;
    Refresh();
    Show();
}

void CHudLifeWidget::SetLost(int32_t count) {
    mLost = count;
    Refresh();
}

// Redraws from scratch: all icons are first shown at frame 0, then the surplus ones hidden and the
// lost ones marked, so nothing from an earlier count remains.
void CHudLifeWidget::Refresh() {
    for (swf::CharacterHandle& icon : mIcons) {
        if (icon.isValid()) {
            icon.setVisible(true);
            icon.gotoAndStop(0);
        }
    }
    if (mLives >= 0 && mLives <= 4) {
        // Icons are hidden from the low end: with one life fewer than icons, icon 0 goes. A count
        // outside 0 to 4 hides none.
        for (int32_t i = 0; i < kIcons - mLives; ++i) {
            if (mIcons[i].isValid()) {
                mIcons[i].setVisible(false);
            }
        }
    }
    // A lost count beyond the icons only marks the icons there are.
    const int32_t lost = std::clamp(mLost, 0, kIcons + 1);
    for (int32_t i = 0; i < lost; ++i) {
        const int64_t left = int64_t{mLives} - i;
        if (left >= 1 && left <= kIcons) {
            // The first life lost marks the first icon still visible, the next one the icon after
            // it. The range test on left keeps the index inside the array.
            swf::CharacterHandle& icon = mIcons[kIcons - left];
            if (icon.isValid()) {
                icon.gotoAndStop(1);
            }
        }
    }
}

// ---- race countdown ----

void CHudRaceCountdownWidget::Init() {
    mCountdown = Find("Countdown");
    mClip = mCountdown;
    if (mCountdown.isValid()) {
        mCountdown.setVisible(false);
    }
}

void CHudRaceCountdownWidget::OnShow() {
    if (mCountdown.isValid()) {
        mCountdown.setVisible(true);
        mCountdown.gotoAndPlay("show");
    }
    mDone = false;
    SetVisible(true, false);
}

void CHudRaceCountdownWidget::OnHide() {
    if (mCountdown.isValid()) {
        mCountdown.setVisible(false);
    }
    SetVisible(false, false);
}

void CHudRaceCountdownWidget::Update(int32_t) {
    if (!mCountdown.isValid()) {
        return;
    }
    const int32_t frame = mCountdown.getCurrentFrame();
    // mDone lets the last frame hide the widget once per showing; OnShow clears it.
    if (frame == mCountdown.getFrameCount() - 1 && !mDone) {
        mDone = true;
        Hide();
    }
    // The sounds are tied to fixed frames of the clip, so a change to its timeline needs these
    // numbers changed too.
    if (frame == 1 || frame == 19 || frame == 38) {
        PlayHudSound("sfx_race_countdown_3_2_1");
    } else if (frame == 57) {
        PlayHudSound("ev_sfx_race_countdown_go");
    }
}

// ---- hammer timer ----

void CHudHammerWidget::Init() {
    mBase = "hammer.hammer_1";
    mClip = Find("hammer");
    mGauge = Find(mBase.c_str());
    mFailedClip = Find((mBase + ".failed").c_str());
    mPicture = Find((mBase + ".pic").c_str());
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudHammerWidget::Start(int32_t ms) {
    mTotal = mRemaining = ms;
    if (mGauge.isValid()) {
        mGauge.gotoAndStop(0);
    }
    ShowAnimated(true);
    SetFailed(false);
}

// With nothing remaining, Update returns at once and leaves the gauge on its full frame.
void CHudHammerWidget::ShowFull() {
    mTotal = 1;
    mRemaining = 0;
    if (mGauge.isValid()) {
        mGauge.gotoAndStop(kFullFrame);
    }
    ShowAnimated(true);
    SetFailed(false);
}

void CHudHammerWidget::Stop() {
    mRemaining = 0;
    HideAnimated(true);
}

// The failed clip and the normal parts exclude each other; Start and ShowFull call this with false
// to clear an earlier failure.
void CHudHammerWidget::SetFailed(bool failed) {
    if (mFailedClip.isValid()) {
        mFailedClip.setVisible(failed);
    }
    for (const char* part : {".bg", ".Light", ".pic", ".Fire"}) {
        swf::CharacterHandle clip = Find((mBase + part).c_str());
        if (clip.isValid()) {
            clip.setVisible(!failed);
        }
    }
}

// State 0 parks the picture on "gray", 1 and 2 play an animation, and other values change nothing.
void CHudHammerWidget::SetPicture(int32_t state) {
    if (!mPicture.isValid()) {
        return;
    }
    if (state == 0) {
        mPicture.gotoAndStop("gray");
    } else if (state == 1) {
        mPicture.gotoAndPlay("ani1");
    } else if (state == 2) {
        mPicture.gotoAndPlay("ani2");
    }
}

void CHudHammerWidget::Update(int32_t ms) {
    if (mRemaining <= 0) {
        return;
    }
    mRemaining -= ms;
    if (mRemaining > 0) {
        // The gauge shows the share of time used: with 1000 of 4000 ms left it stands at three
        // quarters of kFullFrame. The product is made in 64 bits so that long times don't
        // overflow.
        const int64_t frame =
            mTotal != 0 ? (int64_t{mTotal} - mRemaining) * kFullFrame / mTotal : 0;
        if (mGauge.isValid()) {
            mGauge.gotoAndStop(static_cast<int32_t>(frame));
        }
    } else {
        // Running out leaves the widget up with the gauge where it was; hiding is left to Stop.
        mRemaining = 0;
    }
}
