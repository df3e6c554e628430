/*
 * Fills and times three notices of the HUD movie. The arena notice stays until something hides it,
 * the prompt ends by its timer or a touch, and the aim warning by its timer alone. OnShow and
 * OnHide of the first two raise and drop the modal-panel flag, so hiding has to go through Hide
 * for the flag to come down.
 */
#include "hud_notices.h"

#include "hud_countdown.h"
#include "hud_qte_swipe.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

HudNoticeHooks gNoticeHooks;

void SetModalPanelOpen(bool open) {
    if (gNoticeHooks.setModalPanelOpen != nullptr) {
        gNoticeHooks.setModalPanelOpen(open);
    }
}

void SetPopupsHeld(bool hold) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->SetHoldEvents(hold);
    }
}

}  // namespace

void SetHudNoticeHooks(const HudNoticeHooks& hooks) {
    gNoticeHooks = hooks;
}

// --- The arena notice ---

void CHudRuckvaneTipsWidget::Init() {
    mClip = Find("RuckvaneTips");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudRuckvaneTipsWidget::ShowTips(const char* iconLabel, const char* text) {
    // A null label leaves the icon on its current frame, while a null text empties the field so
    // that an earlier notice's words do not remain.
    if (swf::CharacterHandle icon = Find("RuckvaneTips.RuckvaneTips_bar.icon.ItemIcon");
        icon.isValid() && iconLabel != nullptr) {
        icon.gotoAndStop(iconLabel);
    }
    if (swf::CharacterHandle field = Find("RuckvaneTips.RuckvaneTips_bar._txt"); field.isValid()) {
        field.setText(text != nullptr ? text : "");
    }
    Show();
    PlayHudSound("ev_sfx_popup_menu_in");
    // The hold is taken here rather than in OnShow, but OnHide releases it together with the
    // modal-panel flag.
    SetPopupsHeld(true);
}

void CHudRuckvaneTipsWidget::OnShow() {
    SetModalPanelOpen(true);
}

void CHudRuckvaneTipsWidget::OnHide() {
    PlayHudSound("ev_sfx_popup_menu_out");
    SetModalPanelOpen(false);
    SetPopupsHeld(false);
}

// --- The prompt text ---

void CHudPromptTextWidget::Init() {
    mClip = Find("PromptText");
    mText = Find("PromptText.Tips._txt");
    int32_t width = 0;
    int32_t height = 0;
    HudQteScreenSize(width, height);
    // The area starts empty and is then stretched over the whole screen, from 0, 0 to the screen
    // size converted by ToTouchPoint, so a touch anywhere counts.
    mTapArea = std::make_unique<CControlBtn>(0, 0, 0, 0);
    mTapArea->left = 0;
    mTapArea->top = 0;
    mTapArea->right = ToTouchPoint(width, height).x;
    mTapArea->bottom = ToTouchPoint(width, height).y;
    mTapArea->radius = 0;
    mTapArea->SetActive(true);
}

void CHudPromptTextWidget::ShowPrompt(const char* section, const char* id, int32_t duration) {
    const char* text = nullptr;
    if (CTextManager* texts = CTextManager::GetInstance()) {
        text = texts->GetString(section, id);
    }
    if (mText.isValid()) {
        // A text that is not found gives an empty prompt, which is still shown and timed.
        mText.setText(text != nullptr ? text : "");
    }
    mTimeLeft = duration;
    Show();
}

// "A;B" calls ShowPrompt with "A" and "B"; "A" and "A;B;C" return false and leave the current
// prompt alone.
bool CHudPromptTextWidget::ShowPromptParameter(const std::string& sectionAndId, int32_t duration) {
    const size_t split = sectionAndId.find(';');
    if (split == std::string::npos || sectionAndId.find(';', split + 1) != std::string::npos) {
        return false;
    }
    // The two substrings live until the call returns, so their pointers may be used inside
    // ShowPrompt but not kept after it.
    ShowPrompt(sectionAndId.substr(0, split).c_str(), sectionAndId.substr(split + 1).c_str(),
               duration);
    return true;
}

void CHudPromptTextWidget::OnShow() {
    SetModalPanelOpen(true);
    if (mTapArea != nullptr) {
        // The touch that hid the last prompt ends while the widget is hidden
        // and never reaches the area; still held, it would hide this prompt
        // at its first update.
        mTapArea->Reset();
        mTapArea->SetActive(true);
    }
}

void CHudPromptTextWidget::OnHide() {
    SetModalPanelOpen(false);
}

void CHudPromptTextWidget::Update(int32_t ms) {
    // A duration below 1 skips the countdown, leaving the touch as the way out. A timed prompt can
    // be touched away as well.
    if (mTimeLeft >= 1) {
        mTimeLeft -= ms;
        if (mTimeLeft <= 0) {
            Hide();
            // Returning here keeps an expired prompt from being hidden a second time by the touch
            // check.
            return;
        }
    }
    if (mTapArea == nullptr) {
        return;
    }
    mTapArea->Update(ms);
    // OnTouch just feeds the area; the prompt is hidden here, at the next update.
    if (mTapArea->held) {
        Hide();
    }
}

bool CHudPromptTextWidget::OnTouch(const kqf::CoreEvent& event) {
    return mTapArea != nullptr && mTapArea->OnTouchEvent(event);
}

// --- The aim warning ---

void CHudAimPromptWidget::Init() {
    mClip = Find("PromptYouareaimeo");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mDisplayTime = kDisplayMs;
}

void CHudAimPromptWidget::Update(int32_t ms) {
    // Zero means no warning is running. From 2000, updates of 33 ms hide it at the 61st, as 60 of
    // them make 1980.
    if (mTimeLeft <= 0) {
        return;
    }
    mTimeLeft -= ms;
    if (mTimeLeft <= 0) {
        mTimeLeft = 0;
        Hide();
    }
}
