/*
 * Passes HUD calls on to movie clips, dropping them when the clip is null, and updates a widget
 * only while it is visible.
 */
#include "hud_widget.h"

void CharacterHandle::setVisible(bool visible) {
    if (mClip != nullptr) {
        mClip->SetVisible(visible);
    }
}

void CharacterHandle::gotoAndStop(int32_t frame) {
    if (mClip != nullptr) {
        mClip->GotoAndStop(frame);
    }
}

bool CharacterHandle::gotoAndStop(const char* label) {
    // False also covers a null clip or a null label.
    return mClip != nullptr && label != nullptr && mClip->GotoAndStop(label);
}

bool CharacterHandle::gotoAndPlay(const char* label) {
    return mClip != nullptr && label != nullptr && mClip->GotoAndPlay(label);
}

void CharacterHandle::setText(const char* text) {
    if (mClip != nullptr) {
        mClip->SetText(text != nullptr ? text : "");
    }
}

void CHudWidget::SetVisible(bool visible, bool animated) {
    // Kept even when the handle has no clip, so Tick still updates a shown widget.
    mVisible = visible;
    mAnimated = animated;
    mClip.setVisible(visible);
}

void CHudWidget::Show() {
    SetVisible(true, true);
    OnShow();
}

void CHudWidget::Hide() {
    // The hook runs before the flag drops, the mirror of Show, where OnShow runs after it is
    // raised.
    OnHide();
    SetVisible(false, true);
}

void CHudWidget::Tick(int32_t ms) {
    if (mVisible) {
        Update(ms);
    }
}

CharacterHandle CHudWidget::Find(const char* path) const {
    return mMovie != nullptr ? mMovie->FindCharacter(path) : CharacterHandle();
}
