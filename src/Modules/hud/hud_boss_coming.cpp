/*
 * Binds the clips of the boss gauge in the HUD and in the menu and turns experience into a
 * percentage, which serves both as text and as a frame number. In the HUD gauge, AddProgress
 * records the start and target and Update then plays the bar between them, firing effects on the
 * way, until the target or the time limit is reached. SetStyle swaps the set of clips the handles
 * point to. The menu copy has no animation state of its own: Refresh reads the experience, then
 * style and marker from widget 8, and redraws. World, manager and clip handles are looked up
 * through shared accessors.
 */
#include "hud_boss_coming.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "hud_combat_world.h"
#include "hud_manager.h"
#include "swf_movie.h"

namespace {

// Indexed by style. Entry 0 is the fallback and equals entry 1, and the names do not follow the
// style number: style 5 is "BossComing1" and style 6 is "BossComing5". The menu table below must
// keep the same order, or the menu would show another style than the HUD.
constexpr const char* kGaugeHudRoots[9] = {"BossComing",  "BossComing",  "BossComing2",
                                           "BossComing3", "BossComing4", "BossComing1",
                                           "BossComing5", "BossComing6", "BossComing7"};
constexpr const char* kGaugeMenuRoots[9] = {
    "igm.BossComing",  "igm.BossComing",  "igm.BossComing2", "igm.BossComing3", "igm.BossComing4",
    "igm.BossComing1", "igm.BossComing5", "igm.BossComing6", "igm.BossComing7"};

void ShowGaugeClip(swf::CharacterHandle& clip, bool shown) {
    if (clip.isValid()) {
        clip.setVisible(shown);
    }
}

void WriteGaugeText(swf::CharacterHandle& field, const char* text) {
    if (field.isValid()) {
        field.setText(text);
    }
}

// The marker's x over the light clip's width, less the marker's own 64.
float GaugeMarkerX(swf::CharacterHandle& light, int32_t percent) {
    // With x 10, width 264 and 75 percent the span is 200, so the result is 10 + 150 - 100 = 60;
    // at 50 percent the marker sits exactly on the light's x. An unbound light counts as x 0 and
    // width 0.
    const int64_t x = light.isValid() ? light.getMember("x").toInt() : 0;
    const int64_t width = light.isValid() ? light.getMember("width").toInt() : 0;
    const int64_t span = width - 64;
    return static_cast<float>(x + span * percent / 100 - span / 2);
}

// Must run again after each binding, because the position is set on the clip just found and a
// newly bound style has its own text clip.
void ApplyGaugeRightToLeft(swf::CharacterHandle& textAni) {
    if (HudLanguage() == CHudBossComingGaugeWidget::kArabic && textAni.isValid()) {
        swf::ASValue x;
        x.setNumber(CHudBossComingGaugeWidget::kArabicTextX);
        textAni.setMember("x", x);
    }
}

}  // namespace

// The division drops the fraction and nothing is clamped: 150 of 400 gives 37, and 450 of 400
// gives 112.
int32_t BossComingPercent(int32_t value, int32_t maximum) {
    return maximum != 0 ? static_cast<int32_t>(int64_t{value} * 100 / maximum) : 0;
}

// ---- gauge ----

const char* CHudBossComingGaugeWidget::RootName(int32_t style) {
    return kGaugeHudRoots[style >= 1 && style <= 8 ? style : 0];
}

// Replaces the handles in one go, so whatever must still happen to the old clips, such as hiding
// them, has to come before this call. A handle that was not found is tested with isValid() before
// use.
void CHudBossComingGaugeWidget::BindStyle(const char* root) {
    auto bind = [&](const char* suffix) { return Find((std::string(root) + suffix).c_str()); };
    mClip = Find(root);
    mBar = bind(".BossComing");
    mText0 = bind(".BossComing.txtAni.txt_0._txt");
    mText1 = bind(".BossComing.txtAni.txt_1._txt");
    mTextAni = bind(".BossComing.txtAni");
    mLight = bind(".BossComing.Light");
    mPic = bind(".BossComing.pic");
    mAni = bind(".BossComing.Ani");
    mFire = bind(".BossComing.Fire");
    mNonius = bind(".BossComing.nonius");
    mBossPercent = bind(".BossComing.BossPercent");
}

// Binds style 1 while mStyle stays 0; both stand for the same root, so the two agree. mMaxXp is
// read here because SetMarker divides by it.
void CHudBossComingGaugeWidget::Init() {
    BindStyle(RootName(1));
    ApplyGaugeRightToLeft(mTextAni);
    IHudCombatWorld& world = HudCombatWorld();
    mXp = world.GetXp();
    mMaxXp = world.GetMaxXp();
    mStartPercent = BossComingPercent(mXp, mMaxXp);
    SetPercent(mStartPercent);
}

void CHudBossComingGaugeWidget::OnHide() {
    ShowGaugeClip(mNonius, false);
}

// The percentage doubles as the bar's frame number. The longest text, "-2147483648 %", takes 14
// bytes with its terminator, so the buffer is large enough.
void CHudBossComingGaugeWidget::SetPercent(int32_t percent) {
    char text[24];
    std::snprintf(text, sizeof text, "%d %%", percent);
    if (mBar.isValid()) {
        mBar.gotoAndStop(percent);
    }
    WriteGaugeText(mText0, text);
    WriteGaugeText(mText1, text);
}

// The world's experience is taken as the total before the gain, since the amount is added to it
// here. Call this before the gain is credited, or it would count twice.
void CHudBossComingGaugeWidget::AddProgress(int32_t amount) {
    IHudCombatWorld& world = HudCombatWorld();
    if (world.IsHudHidden()) {
        HideNow();
        return;
    }
    if (amount == 0) {
        return;
    }
    if (!mVisible) {
        Show();
    }
    // Restarting the timer and clearing mAnimating lets a second gain during a run begin a new run
    // from the current percentage.
    mAutoHide = true;
    mAnimating = false;
    mElapsed = 0;
    mGained = 0;
    mStartPercent = 0;
    ShowGaugeClip(mAni, false);
    mXp = world.GetXp();
    mMaxXp = world.GetMaxXp();
    mGained = amount;
    mStartPercent = BossComingPercent(mXp, mMaxXp);
    // The sum is taken in 64 bits and capped at the maximum, so a gain of 200 on 300 of 400 ends
    // at 400.
    mNewXp = static_cast<int32_t>(std::min<int64_t>(int64_t{mXp} + amount, mMaxXp));
    const int64_t frames = mBar.isValid() ? mBar.getFrameCount() : 0;
    // The last frame stands for the maximum: with 101 frames and 300 of 400 the target is 100 *
    // 300 / 400 = 75. The 64-bit frame count keeps the product from overflowing.
    mTargetFrame = mMaxXp != 0 ? static_cast<int32_t>((frames - 1) * mNewXp / mMaxXp) : 0;
    SetPercent(mStartPercent);
}

// The frozen tutorial step returns before the timer advances, so the time spent in that step does
// not count towards hiding.
void CHudBossComingGaugeWidget::Update(int32_t ms) {
    IHudCombatWorld& world = HudCombatWorld();
    // The gauge's own tutorial step explains it while it stands still.
    if (world.GetTutorialStep() == kFrozenTutorialStep) {
        return;
    }
    if (world.IsHudHidden()) {
        HideNow();
    }
    if (mAutoHide) {
        if (!mVisible) {
            return;
        }
        // Counted from the last AddProgress, so the root clip's own animation and the bar's run
        // both use up part of the 5000 ms.
        mElapsed += ms;
        if (mElapsed >= kAutoHideMs) {
            Hide();
            return;
        }
    }
    // The bar waits until the root clip has finished playing.
    if (mClip.isValid() && mClip.isPlaying()) {
        return;
    }
    const int32_t frame = mBar.isValid() ? mBar.getCurrentFrame() : 0;
    if (frame == mTargetFrame) {
        if (mBar.isValid() && mBar.isPlaying()) {
            // Without the stop the bar would play on past its target.
            mBar.stop();
        }
        mAnimating = false;
        mXp = mNewXp;
        SetPercent(BossComingPercent(mNewXp, mMaxXp));
        // The tutorial is requested as long as its flag is not set yet.
        world.SetGaugeTutorialPending(!world.TestTutorialFlags(kGaugeTutorialFlag));
        return;
    }
    if (!mAnimating) {
        // Done once a run; mAnimating keeps later updates from throwing the bar back to its start
        // frame.
        if (mBar.isValid()) {
            mBar.gotoAndPlay(mStartPercent);
        }
        ShowGaugeClip(mFire, true);
        mAnimating = true;
    }
    if (mBar.isValid() && mBar.isPlaying()) {
        char text[24];
        // The frame number is shown as the percentage while the bar runs, so the text counts up
        // with it. SetPercent writes the final value at the target.
        std::snprintf(text, sizeof text, "%d%%", frame);
        WriteGaugeText(mText0, text);
        WriteGaugeText(mText1, text);
        // The isPlaying tests keep these clips from being restarted on each update past their
        // threshold.
        if (frame >= 50 && mLight.isValid() && !mLight.isPlaying()) {
            mLight.gotoAndPlay("show");
        }
        if (frame >= 99 && mPic.isValid() && !mPic.isPlaying()) {
            mPic.gotoAndPlay(1);
        }
        if ((frame == 50 || frame == 90 || frame == 99) && mTextAni.isValid()) {
            mTextAni.gotoAndPlay("show");
        }
    }
    if (!mMarkerVisible) {
        ShowGaugeClip(mNonius, false);
        return;
    }
    ShowGaugeClip(mNonius, true);
    if (mNonius.isValid()) {
        mNonius.setX(GaugeMarkerX(mLight, mMarkerPercent));
        // The flag makes the "show" animation start once for each SetMarker, while the position is
        // renewed on every update that gets here.
        if (mMarkerShowPending) {
            mMarkerShowPending = false;
            mNonius.gotoAndPlay("show");
        }
    }
}

// Measured against the maximum last read by Init or AddProgress: 120 of 400 puts the marker at 30
// percent. While the HUD is hidden the value is dropped, not kept for later.
void CHudBossComingGaugeWidget::SetMarker(int32_t value) {
    if (HudCombatWorld().IsHudHidden()) {
        HideNow();
        return;
    }
    mMarkerValue = value;
    mMarkerShowPending = true;
    mMarkerVisible = true;
    mMarkerPercent = BossComingPercent(value, mMaxXp);
    if (mBossPercent.isValid()) {
        mBossPercent.gotoAndStop(mMarkerPercent);
    }
}

void CHudBossComingGaugeWidget::SetStyle(int32_t style) {
    if (HudCombatWorld().IsHudHidden()) {
        HideNow();
        return;
    }
    if (style == mStyle) {
        return;
    }
    mStyle = style;
    // Clearing mVisible makes the next AddProgress call Show(), which is needed because the new
    // root has not been shown yet.
    mVisible = false;
    // The old root has to be hidden before BindStyle, which overwrites its handle.
    ShowGaugeClip(mClip, false);
    BindStyle(RootName(style));
    ShowGaugeClip(mNonius, false);
    ShowGaugeClip(mBossPercent, false);
    ApplyGaugeRightToLeft(mTextAni);
}

// ---- banner ----

void CHudBossComingWidget::Init() {
    mClip = Find("BossComing");
    mBar = Find("BossComing.BossComing");
    mAni = Find("BossComing.BossComing.Ani");
    ShowGaugeClip(mAni, false);
    mTextAni = Find("BossComing.BossComing.txtAni");
    mText0 = Find("BossComing.BossComing.txtAni.txt_0._txt");
    mText1 = Find("BossComing.BossComing.txtAni.txt_1._txt");
    mNonius = Find("BossComing.BossComing.nonius");
    mFire = Find("BossComing.BossComing.Fire");
    // The trailing dot names the clip itself.
    mPic = Find("BossComing.BossComing.pic.");
    mBossPercent = Find("BossComing.BossComing.BossPercent");
    // This is also the root of the gauge's styles 0 and 1, so hiding it here affects both widgets.
    ShowGaugeClip(mClip, false);
}

void CHudBossComingWidget::OnShow() {
    if (mPic.isValid()) {
        mPic.gotoAndPlay(1);
    }
}

// ---- the in-game menu's copy ----

const char* CIgmBossComingGauge::RootName(int32_t style) {
    return kGaugeMenuRoots[style >= 1 && style <= 8 ? style : 0];
}

swf::CharacterHandle CIgmBossComingGauge::Find(const char* root, const char* suffix) const {
    if (mMovie == nullptr) {
        return swf::CharacterHandle();
    }
    return mMovie->FindCharacter((std::string(root) + suffix).c_str());
}

void CIgmBossComingGauge::SetShown(bool shown) {
    ShowGaugeClip(mRoot, shown);
}

// Starting at 1 is enough, since style 0 shares its root with style 1.
void CIgmBossComingGauge::HideAll() {
    for (int32_t style = 1; style <= 8; ++style) {
        swf::CharacterHandle root = Find(RootName(style), "");
        ShowGaugeClip(root, false);
    }
}

void CIgmBossComingGauge::Show(int32_t percent, int32_t style) {
    if (HudCombatWorld().IsHudHidden()) {
        ShowGaugeClip(mRoot, false);
    }
    // The style may have changed since the last draw, so all roots are hidden before one is bound
    // and shown.
    HideAll();
    mRootName = RootName(style);
    mRoot = Find(mRootName, "");
    swf::CharacterHandle text0 = Find(mRootName, ".txtAni.txt_0._txt");
    swf::CharacterHandle text1 = Find(mRootName, ".txtAni.txt_1._txt");
    swf::CharacterHandle textAni = Find(mRootName, ".txtAni");
    mLight = Find(mRootName, ".Light");
    swf::CharacterHandle pic = Find(mRootName, ".pic");
    swf::CharacterHandle ani = Find(mRootName, ".Ani");
    swf::CharacterHandle fire = Find(mRootName, ".Fire");
    (void)fire;
    mNonius = Find(mRootName, ".nonius");
    mBossPercent = Find(mRootName, ".BossPercent");
    ApplyGaugeRightToLeft(textAni);
    ShowGaugeClip(ani, false);
    ShowGaugeClip(mNonius, false);
    ShowGaugeClip(mBossPercent, false);
    if (percent >= 99 && pic.isValid() && !pic.isPlaying()) {
        pic.gotoAndPlay(1);
    }
    char text[24];
    std::snprintf(text, sizeof text, "%d %%", percent);
    WriteGaugeText(text0, text);
    WriteGaugeText(text1, text);
    if (mRoot.isValid()) {
        // Here the root itself carries the percentage frames; the HUD gauge uses a nested bar clip
        // instead.
        mRoot.gotoAndStop(percent);
    }
    ShowGaugeClip(mRoot, true);
}

// Works on the handles bound by Show, which also hides the marker, so it has to be called after
// Show.
void CIgmBossComingGauge::SetMarker(bool visible, int32_t percent) {
    ShowGaugeClip(mNonius, visible);
    if (visible && mNonius.isValid()) {
        mNonius.setX(GaugeMarkerX(mLight, percent));
    }
    if (mBossPercent.isValid()) {
        mBossPercent.gotoAndStop(percent);
    }
}

void CIgmBossComingGauge::Refresh() {
    IHudCombatWorld& world = HudCombatWorld();
    if (!world.IsHudHidden() && !world.IsArenaRunning()) {
        mXp = world.GetXp();
        mMaxXp = world.GetMaxXp();
        CHudManager* hud = CHudManager::GetInstance();
        // Without a manager, or if widget 8 is of another type, the pointer is null and the
        // drawing falls back to style 0 with the marker hidden.
        auto* gauge =
            hud != nullptr ? dynamic_cast<CHudBossComingGaugeWidget*>(hud->GetWidget(8)) : nullptr;
        mMarkerValue = gauge != nullptr ? gauge->GetMarkerValue() : 0;
        const int32_t markerPercent = BossComingPercent(mMarkerValue, mMaxXp);
        if (mBossPercent.isValid()) {
            mBossPercent.gotoAndStop(markerPercent);
        }
        Show(BossComingPercent(mXp, mMaxXp), gauge != nullptr ? gauge->GetStyle() : 0);
        SetMarker(gauge != nullptr && gauge->IsMarkerVisible(), markerPercent);
    } else {
        ShowGaugeClip(mRoot, false);
    }
}
