/*
 * Switches one widget between the camera panel (Photo1) and the review panel (Photo0), and runs
 * the button shown during play. EnterCameraMode sets the film count, TakeShot lowers it and moves
 * on to the review, and ReenterCameraMode returns to the camera with the count that is left. The
 * target guide, language and tutorial are reached through the popup and tutorial hooks, whose
 * entries may be null.
 */
#include "hud_photo.h"

#include <cstdio>

#include "hud_popups.h"
#include "hud_tutorials.h"
#include "kqf/event.h"
#include "text_manager.h"

namespace {

// The tutorial's camera steps run while it runs and its camera part (flag
// 2048) is not yet done.
bool CameraTutorialRunning() {
    const HudTutorialHooks& hooks = GetHudTutorialHooks();
    // Without a testFlags hook the camera part counts as not yet done.
    return hooks.running != nullptr && hooks.running() &&
           !(hooks.testFlags != nullptr && hooks.testFlags(2048));
}

int32_t CameraTutorialStep() {
    const HudTutorialHooks& hooks = GetHudTutorialHooks();
    // Step 0 matches none of the steps tested below, so without the hook the tutorial never
    // advances from here.
    return hooks.currentStep != nullptr ? hooks.currentStep() : 0;
}

void CameraTutorialTo(int32_t step) {
    const HudTutorialHooks& hooks = GetHudTutorialHooks();
    if (hooks.setStep != nullptr) {
        hooks.setStep(step);
    }
}

void TargetGuide(bool on) {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    if (hooks.setTargetGuide != nullptr) {
        hooks.setTargetGuide(on);
    }
}

// A button's look and the flag its frame scripts read.
void ButtonState(swf::CharacterHandle clip, const char* label, int32_t enabled) {
    if (!clip.isValid()) {
        return;
    }
    clip.gotoAndPlay(label);
    clip.setMember(swf::SwfString("enabled"), swf::ASValue::number(enabled));
}

void PhotoVisible(swf::CharacterHandle clip, bool visible) {
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

}  // namespace

// --- The photo widget ---

void CHudPhotoWidget::Init() {
    mCamera = Find("Photo1");
    mReview = Find("Photo0");
    PhotoVisible(mCamera, false);
    PhotoVisible(mReview, false);
    PhotoVisible(Find("Photo1.Film.Add"), false);
}

// A change of 0 just rewrites the counter, as EnterCameraMode needs; a negative one also plays its
// animation. With 5 films, -1 shows "x 4".
void CHudPhotoWidget::UpdateFilm(int32_t change) {
    // The sum is made in 64 bits because overflow of a signed 32-bit addition is undefined.
    mFilm = static_cast<int32_t>(static_cast<int64_t>(mFilm) + change);
    // The longest text is "x " with an eleven-character number and the closing zero, 14 bytes in
    // all.
    char text[32];
    std::snprintf(text, sizeof(text), "x %d", mFilm);
    if (swf::CharacterHandle field = Find("Photo1.Film.Reduce._txt"); field.isValid()) {
        field.setText(text);
    }
    if (change < 0) {
        if (swf::CharacterHandle reduce = Find("Photo1.Film.Reduce"); reduce.isValid()) {
            reduce.gotoAndPlay("_start");
        }
    }
}

void CHudPhotoWidget::EnterCameraMode(int32_t film) {
    TargetGuide(false);
    // The count has to be stored before UpdateFilm(0), which prints mFilm.
    mFilm = film;
    PhotoVisible(mCamera, true);
    PhotoVisible(mReview, false);
    UpdateFilm(0);
    ButtonState(Find("Photo1.btnPhotography"), "activated", 1);
    // Init sets no mClip for this widget, only the two panels. The widget is therefore made
    // visible without animation, and the panel plays its own "show".
    mAnimatedShow = false;
    SetVisible(true, false);
    if (mCamera.isValid()) {
        mCamera.gotoAndPlay("show");
    }
    // At step 26 opening the camera is what the tutorial waits for. The back button then stays
    // hidden until ExitCameraMode shows it again.
    if (CameraTutorialRunning() && CameraTutorialStep() == 26) {
        CameraTutorialTo(27);
        PhotoVisible(Find("Photo1.btnPhotoBack"), false);
    }
}

void CHudPhotoWidget::TakeShot() {
    UpdateFilm(-1);
    if (mCamera.isValid()) {
        mCamera.gotoAndPlay("hide");
    }
    ShowReview();
}

void CHudPhotoWidget::ShowReview() {
    PhotoVisible(Find("Photo0.Film"), false);
    PhotoVisible(Find("Photo0.btnPhotoBack"), false);
    // Without the hook and without a text manager the language stays 0, and the rating prompt is
    // shown.
    int32_t language = 0;
    const HudPopupHooks& hooks = GetHudPopupHooks();
    if (hooks.language != nullptr) {
        language = hooks.language();
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        language = texts->GetLanguage();
    }
    PhotoVisible(Find("Photo0.Rate"), language == 0);
    PhotoVisible(mCamera, false);
    PhotoVisible(mReview, true);
    mAnimatedShow = false;
    SetVisible(true, false);
    if (mReview.isValid()) {
        mReview.gotoAndPlay("show");
    }
}

// Hides the panel alone; the widget itself stays visible, ready for ReenterCameraMode.
void CHudPhotoWidget::HideReview() {
    PhotoVisible(mReview, false);
}

// Undoes EnterCameraMode: the guide returns, and so does the back button the tutorial may have
// hidden.
void CHudPhotoWidget::ExitCameraMode() {
    TargetGuide(true);
    PhotoVisible(mCamera, false);
    PhotoVisible(Find("Photo1.btnPhotoBack"), true);
}

void CHudPhotoWidget::SetDeleteDisabled(bool disabled) {
    ButtonState(Find("Photo0.btnDelete"), disabled ? "disabled" : "activated", disabled ? 0 : 1);
}

// Touches are claimed at steps 27 and 29 alone; the others return false and pass on.
bool CHudPhotoWidget::OnTouch(const kqf::CoreEvent& event) {
    if (event.type != kqf::IET_TOUCHPAD_BEGAN || !CameraTutorialRunning()) {
        return false;
    }
    const int32_t step = CameraTutorialStep();
    if (step == 27) {
        // One touch goes through 28 to 29, so setStep is called for both. The next touch then
        // finds 29 and moves to 30.
        CameraTutorialTo(28);
        CameraTutorialTo(29);
        return true;
    }
    if (step == 29) {
        CameraTutorialTo(30);
        return true;
    }
    return false;
}

// --- The camera button ---

void CHudPhotoButtonWidget::Init() {
    mClip = Find("PhotoBtn");
    PhotoVisible(mClip, false);
    mButton = Find("PhotoBtn.btnPhoto");
    mArrow = Find("PhotoBtn.arrow");
    PhotoVisible(mButton, false);
    PhotoVisible(mArrow, false);
    mHint = Find("PhotoBtn.btnPhoto.btPhoto_An");
    if (mHint.isValid()) {
        mHint.gotoAndStop(0);
        mHint.setVisible(false);
    }
}

void CHudPhotoButtonWidget::OnShow() {
    PhotoVisible(mButton, true);
    PhotoVisible(mArrow, true);
    // The film count is read here but not in Update, so a caller that changes it while the button
    // is up has to call RefreshEnabled.
    RefreshEnabled();
}

void CHudPhotoButtonWidget::OnHide() {
    PhotoVisible(mArrow, false);
    PhotoVisible(mButton, false);
}

void CHudPhotoButtonWidget::Update(int32_t /*ms*/) {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    const bool cutscene = hooks.cutscenePlaying != nullptr && hooks.cutscenePlaying();
    // Set again at each update, so the button and arrow return by themselves when a cutscene ends.
    PhotoVisible(mButton, !cutscene);
    PhotoVisible(mArrow, !cutscene);
}

void CHudPhotoButtonWidget::RefreshEnabled() {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    // Without the hook the count is 0 and the button is disabled.
    const int32_t film = hooks.film != nullptr ? hooks.film() : 0;
    ButtonState(mButton, film <= 0 ? "disabled" : "idle", film <= 0 ? 0 : 1);
}

void CHudPhotoButtonWidget::StartHint() {
    if (mHint.isValid()) {
        mHint.setVisible(true);
        mHint.gotoAndPlay(0);
    }
}

void CHudPhotoButtonWidget::StopHint() {
    if (mHint.isValid()) {
        mHint.gotoAndStop(0);
        mHint.setVisible(false);
    }
}

void CHudPhotoButtonWidget::ToggleShowHide() {
    // A press during the animation is ignored, so a slide is not cut off halfway.
    if (!mClip.isValid() || mClip.isPlaying()) {
        return;
    }
    const int32_t frame = mClip.getCurrentFrame();
    // The first and last frames count as hidden. In a clip of 20 frames, 0 and 19 play "show", and
    // a stop at 10 plays "hide".
    mClip.gotoAndPlay(frame == 0 || frame == mClip.getFrameCount() - 1 ? "show" : "hide");
}
