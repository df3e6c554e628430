/*
 * Turns hits into energy and a full gauge into the super state. AddEnergy shows the hidden widget
 * and calls EnterSuper at kFull; Update then passes through warm-up, cool-down or drain, one of
 * them per call, and ends the state when the energy is gone. SetVisible is the second way out and
 * takes the same effects back at once. The effects on the hero, camera and picture go through one
 * shared host pointer, and the combo counter is told of each change.
 */
#include "hud_super_gauge.h"

#include <algorithm>

#include "hud_combo.h"
#include "hud_manager.h"
#include "swf_movie.h"
#include "system_popups.h"

namespace {

IHudSuperHost gQuietSuperHost;
// Holds the quiet host when none is installed, so it is never null and the methods call through it
// untested.
IHudSuperHost* gSuperHost = &gQuietSuperHost;

// The combo counter (widget 0) shows the super state in its highlights.
CHudComboWidget* ComboCounter() {
    CHudManager* widgets = CHudManager::GetInstance();
    return widgets != nullptr ? dynamic_cast<CHudComboWidget*>(widgets->GetWidget(0)) : nullptr;
}

void ComboEnterSuper() {
    if (CHudComboWidget* combo = ComboCounter()) {
        combo->EnterSuperCombo();
    }
}

void ComboLeaveSuper() {
    if (CHudComboWidget* combo = ComboCounter()) {
        combo->LeaveSuperCombo();
    }
}

}  // namespace

bool IHudSuperHost::IsPopupUp() {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    return popups != nullptr && popups->IsDialogOpen();
}

void CHudSuperGaugeWidget::SetHost(IHudSuperHost* host) {
    gSuperHost = host != nullptr ? host : &gQuietSuperHost;
}

void CHudSuperGaugeWidget::Init() {
    mClip = Find("PromptEnr");
    mGauge = Find("PromptEnr.Enr");
    mGlow = Find("PromptEnr.Enr.ColorLight");
    mFill = Find("PromptEnr.Enr.color");
    swf::CharacterHandle bomb = Find("DisarmBomb");
    if (bomb.isValid()) {
        bomb.setVisible(false);
    }
    SetVisible(false, false);
}

// Fill and glow exclude each other: the fill shows outside the super state, the glow during it.
void CHudSuperGaugeWidget::ShowFill(bool fill) {
    if (mFill.isValid()) {
        mFill.setVisible(fill);
    }
    if (mGlow.isValid()) {
        mGlow.setVisible(!fill);
    }
}

void CHudSuperGaugeWidget::SetVisible(bool visible, bool animated) {
    CHudWidget::SetVisible(visible, animated);
    if (mSuper) {
        // Leaving without the cool-down: the widget's owner hid or showed
        // it, so the effects end now rather than after a drain.
        IHudSuperHost& host = *gSuperHost;
        host.ClearHeroFlags(kSuperFlag);
        host.StartTimedBlend(3000, 0);
        ShowFill(true);
        host.ClearHeroBodyEffect();
        ComboLeaveSuper();
        host.RestoreNormalCompose(0);
        mSuper = false;
    }
    // Cleared on showing too, so AddEnergy has to store its amount after this call, not before it.
    mEnergy = 0;
}

void CHudSuperGaugeWidget::EnterSuper() {
    IHudSuperHost& host = *gSuperHost;
    mBlend = kBlendMs;
    // From here on SetVisible would end the state again, so nothing in this method may call it.
    mSuper = true;
    host.SpawnHeroEffect("f-bottom-spark-ground_fight_super_status_enter");
    host.RaiseHeroFlags(kSuperFlag);
    host.StartColorBlend(0xff876496u, 0xffff8000u, 3000);
    host.SetHeroBodyEffect(100.0f, 100.0f, 0.5f, 1.0f);
    host.StartHeroMaterialPulse(100, 100.0f, 1.0f);
    host.PlayHeroSlowMotion("midslow");
    host.ShakeCamera(100, 2000.0f, 30.0f, 0);
    host.BlendCameraFov(40.0f, 400);
    host.EnableTwist("PP_Twisted_Super_Status", 1.0f, 0.0f);
    host.SetTimeScale(30, 1000, 0);
    ShowFill(false);
    if (mGlow.isValid()) {
        mGlow.gotoAndPlay(0);
    }
    ComboEnterSuper();
}

void CHudSuperGaugeWidget::AddEnergy(int32_t amount) {
    if (mSuper) {
        return;
    }
    if (!IsVisible()) {
        SetVisible(true, true);
        ShowFill(true);
        mEnergy = amount;
        mWarmUp = 0;
    } else {
        // Summed in 64 bits so that a large amount cannot overflow: 900 plus 200 gives 1100, which
        // the cap below brings to 1000, and the super state starts.
        mEnergy = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{mEnergy} + amount, INT32_MIN, INT32_MAX));
    }
    mEnergy = std::min(mEnergy, kFull);
    if (mEnergy == kFull) {
        EnterSuper();
    }
}

void CHudSuperGaugeWidget::Update(int32_t ms) {
    IHudSuperHost& host = *gSuperHost;
    // An open popup stops the whole update, so neither the timers nor the drain move on behind it.
    if (host.IsPopupUp()) {
        return;
    }
    if (mWarmUp < kWarmUpMs) {
        mWarmUp += ms;
    } else if (mCoolDown >= 1) {
        // Keeps the emptied gauge on screen for a while; if no energy came in meanwhile, the
        // branch below then hides it.
        mCoolDown = std::max(mCoolDown - ms, 0);
    } else if (!mSuper) {
        if (mEnergy <= 0) {
            mEnergy = 0;
            SetVisible(false, true);
            return;
        }
    } else {
        if (mBlend >= 1) {
            mBlend -= ms;
            if (mBlend <= 0) {
                host.StartTimedBlend(3000, 0);
                mBlend = 0;
            }
        }
        // The drain counts updates, not time, so a slower frame rate holds
        // the super state longer; that is how the state has always played.
        mEnergy -= kDrainPerUpdate;
        // From 1000 points at 2 an update, the 500th draining update gets here.
        if (mEnergy <= 0) {
            mCoolDown = kCoolDownMs;
            mEnergy = 0;
            // Cleared before the gauge is hidden, so that SetVisible does not take the effects
            // back a second time.
            mSuper = false;
            host.ClearHeroFlags(kSuperFlag);
            host.ClearHeroBodyEffect();
            ShowFill(true);
            host.StartTimedBlend(3000, 1);
            host.RestoreNormalCompose(0);
            ComboLeaveSuper();
        }
    }
    mEnergy = std::max(mEnergy, 0);
    if (mGauge.isValid()) {
        // Ten points make one frame: 0 shows frame 1, 995 frame 100 and 1000 frame 101.
        mGauge.gotoAndStop(mEnergy / 10 + 1);
    }
}
