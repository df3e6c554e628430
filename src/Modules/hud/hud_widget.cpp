/*
 * Keeps a widget's visible flag and its clip in step, and lets that flag alone decide whether
 * updates and touches reach the widget.
 */
#include "hud_widget.h"

#include "swf_movie.h"

void CHudWidget::SetVisible(bool visible, bool animated) {
    // Asking for the state already held ends here, so a repeated show does not restart the
    // animation.
    if (visible == mVisible) {
        return;
    }
    mVisible = visible;
    if (!mClip.isValid()) {
        return;
    }
    if (!animated || !mAnimatedShow) {
        mClip.setVisible(visible);
        return;
    }
    if (visible) {
        mClip.setVisible(true);
        mClip.gotoAndPlay("show");
    } else {
        // The movie's hide sequence ends invisible by itself.
        mClip.gotoAndPlay("hide");
    }
}

void CHudWidget::Bind(CSwfMovie* movie) {
    mMovie = movie;
    mVisible = false;
    mAnimatedShow = true;
    // Init comes last so that it can already use Find and its own changes to the flags stay.
    Init();
}

void CHudWidget::UpdateIfVisible(int32_t ms) {
    if (mVisible) {
        Update(ms);
    }
}

bool CHudWidget::OnTouchIfVisible(const kqf::CoreEvent& event) {
    return mVisible && OnTouch(event);
}

void CHudWidget::ShowAnimated(bool animated) {
    // OnShow follows even when the widget was already visible.
    SetVisible(true, animated);
    OnShow();
}

void CHudWidget::HideAnimated(bool animated) {
    OnHide();
    SetVisible(false, animated);
}

swf::CharacterHandle CHudWidget::Find(const char* path) const {
    return mMovie != nullptr ? mMovie->FindCharacter(path) : swf::CharacterHandle();
}

void CHudQteWidget::Reset() {
    mSucceeded = false;
    mFailed = false;
    mFinished = false;
    mValue = 0;
}
