/*
 * Counts the hits of a combo and shows the bonus panel when one is done. AddHits raises the count,
 * restarts the clock, reports the total to the hero hooks and the trophies, and hands it to the
 * movie's script to draw. Update runs the clock down and hides the counter, which also clears the
 * count and takes down the super gauge, widget 6. The bonus panel has its own clock and shares no
 * state with the counter.
 */
#include "hud_combo.h"

#include <cstdio>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_super_gauge.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "trophy_manager.h"
#include "ui/script_objects/as_value.h"

namespace {

HudComboHero gComboHero;

// Each hook may be null on its own, so it is tested before the call.
bool HeroInSuperState() {
    return gComboHero.inSuperState != nullptr && gComboHero.inSuperState();
}

void ShowClip(swf::CharacterHandle& clip, bool visible) {
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

void ShowAndPlay(swf::CharacterHandle& clip, const char* label) {
    if (clip.isValid()) {
        clip.setVisible(true);
        clip.gotoAndPlay(label);
    }
}

}  // namespace

void SetHudComboHero(const HudComboHero& hero) {
    // The hooks are copied, so the caller's struct need not outlive the call; the functions it
    // points to must.
    gComboHero = hero;
}

// ---- combo counter ----

void CHudComboWidget::Init() {
    mClip = Find("Combo");
    mComboX10 = Find("Combo.ComboX10");
    mComboX2 = Find("Combo.Combo_x2");
    mHighLight = Find("Combo.HighLight");
    mHighLight1 = Find("Combo.HighLight_1");
    mHighLight2 = Find("Combo.HighLight_2");
    mComboAll = Find("Combo.Combo_All");
    mComboFire = Find("Combo.ComboFire");
    for (swf::CharacterHandle* clip : {&mHighLight, &mHighLight1, &mHighLight2, &mComboFire}) {
        ShowClip(*clip, false);
    }
    SetVisible(false, false);
}

// Overridden so that hiding through here, by the clock or by Init, resets the counter and the
// gauge together. The gauge is looked up each time because the manager or the widget may be
// absent.
void CHudComboWidget::SetVisible(bool visible, bool animated) {
    CHudWidget::SetVisible(visible, animated);
    if (!visible) {
        if (CHudManager* widgets = CHudManager::GetInstance()) {
            if (CHudWidget* gauge = widgets->GetWidget(6)) {
                gauge->Hide();
            }
        }
        mCount = 0;
    }
}

void CHudComboWidget::AddHits(int32_t hits) {
    mTimeLeft = kShowMs;
    // The first hit of a new combo clears the effect clips the last one may have left showing and
    // counts from 0.
    if (!IsVisible()) {
        SetVisible(true, true);
        for (swf::CharacterHandle* clip :
             {&mComboX2, &mComboX10, &mHighLight, &mHighLight1, &mHighLight2}) {
            ShowClip(*clip, false);
        }
        ShowClip(mComboAll, true);
        mCount = 0;
    }
    const bool super = HeroInSuperState();
    // In the super state 3 hits on a count of 10 give 16. The sum is made in 64 bits and then
    // clamped, so a huge count stops at the 32-bit limit instead of overflowing.
    const int64_t added = int64_t{hits} * (super ? 2 : 1);
    mCount = static_cast<int32_t>(std::clamp<int64_t>(mCount + added, INT32_MIN, INT32_MAX));
    // The best value is written only when beaten, and only if it can also be read; the last combo
    // is written on every call.
    if (gComboHero.bestCombo != nullptr && gComboHero.setBestCombo != nullptr &&
        gComboHero.bestCombo() < mCount) {
        gComboHero.setBestCombo(mCount);
    }
    if (gComboHero.setLastCombo != nullptr) {
        gComboHero.setLastCombo(mCount);
    }
    if (super) {
        ShowAndPlay(mHighLight, "show");
    }
    if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
        trophies->AddProgress(kTrophy, mCount, false);
    }
    if (mMovie != nullptr) {
        bool gaugeSuper = false;
        if (CHudManager* widgets = CHudManager::GetInstance()) {
            // The script's flag comes from the gauge, while the doubling above follows the hero's
            // state. A missing widget, or one of another type, counts as not active.
            if (auto* gauge = dynamic_cast<CHudSuperGaugeWidget*>(widgets->GetWidget(6))) {
                gaugeSuper = gauge->IsSuperActive();
            }
        }
        swf::ASValue args[2];
        args[0].setNumber(mCount);
        args[1].setBool(gaugeSuper);
        mMovie->CallRoot("showCombo", args, 2);
    }
}

void CHudComboWidget::Update(int32_t ms) {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    // An open dialog or a finishing move stops the clock without losing the time left, so the
    // combo goes on where it stood.
    if ((popups != nullptr && popups->IsDialogOpen()) || mFrozen || mTimeLeft <= 0) {
        return;
    }
    mTimeLeft -= ms;
    if (mTimeLeft <= 0) {
        SetVisible(false, true);
    }
}

void CHudComboWidget::ShowHitBurst(int32_t value) {
    int32_t tens = 0;
    int32_t ones = value;
    // Splits the value into frame numbers, one frame to a digit: 37 gives 3 and 7, and 5 gives 0
    // and 5. Values up to 99 keep both parts to a single digit.
    if (value > 9) {
        tens = value / 10;
        ones = value - tens * 10;
    }
    // The burst is drawn in two layers with the same digits, so both are set, or they would show
    // different numbers.
    for (const char* layer : {"Combo.ComboX10.comboX", "Combo.ComboX10.comboX_1"}) {
        for (const auto& [digit, frame] : {std::pair{".txt_0", tens}, std::pair{".txt_1", ones}}) {
            swf::CharacterHandle clip = Find((std::string(layer) + digit).c_str());
            if (clip.isValid()) {
                clip.gotoAndStop(frame);
            }
        }
    }
    if (mComboX10.isValid()) {
        mComboX10.setVisible(true);
        mComboX10.gotoAndPlay(1);
    }
}

void CHudComboWidget::EnterSuperCombo() {
    PlayHudSound("ev_sfx_ui_super_combo");
    for (swf::CharacterHandle* clip : {&mComboX2, &mHighLight, &mHighLight2}) {
        ShowAndPlay(*clip, "show");
    }
}

void CHudComboWidget::LeaveSuperCombo() {
    // This clip stays visible to play its way out from "hide"; the highlights are switched off at
    // once.
    if (mComboX2.isValid()) {
        mComboX2.gotoAndPlay("hide");
    }
    for (swf::CharacterHandle* clip : {&mHighLight, &mHighLight1, &mHighLight2}) {
        ShowClip(*clip, false);
    }
}

// ---- combo bonus panel ----

void CHudComboBonusWidget::Init() {
    mClip = Find("Combo2");
    ShowClip(mClip, false);
}

void CHudComboBonusWidget::Show(int32_t count, int32_t bonus) {
    mBonus = bonus;
    mTimeLeft = kShowMs;
    char text[32];
    std::snprintf(text, sizeof text, "X %d", bonus);
    swf::CharacterHandle field = Find("Combo2._txt._txt");
    if (field.isValid()) {
        field.setText(text);
    }
    // A count of 207 gives 2, 0 and 7, and the middle 0 shows because a hundreds digit stands
    // before it. For 45 the hundreds clip is hidden, and for 0 the ones digit alone remains.
    const int32_t hundreds = count / 100;
    const int32_t tens = (count - hundreds * 100) / 10;
    const int32_t ones = count - hundreds * 100 - tens * 10;
    struct Digit {
        const char* path;
        int32_t frame;
        bool shown;
    };
    for (const Digit& digit :
         {Digit{"Combo2.Combo_All.combo_Num_2.Hit_1", hundreds, hundreds != 0},
          Digit{"Combo2.Combo_All.combo_Num_1.Hit_1", tens, hundreds != 0 || tens != 0},
          Digit{"Combo2.Combo_All.combo_Num_0.Hit_1", ones, true}}) {
        swf::CharacterHandle clip = Find(digit.path);
        if (clip.isValid()) {
            clip.gotoAndStop(digit.frame);
            clip.setVisible(digit.shown);
        }
    }
    // The base class must be named: the two-argument Show hides its namesake without arguments.
    // The panel goes up last, with its text and digits already set.
    CHudWidget::Show();
}

void CHudComboBonusWidget::Update(int32_t ms) {
    if (mTimeLeft <= 0) {
        return;
    }
    // The coin sound follows the clip's frame, not the clock, so it stays with the animation.
    if (mClip.isValid() && mClip.getCurrentFrame() == kCoinFrame) {
        PlayHudSound("ev_sfx_ui_coin_popup");
    }
    mTimeLeft -= ms;
    if (mTimeLeft > 0) {
        return;
    }
    // Cleared before hiding, so later updates return at the top and GetBonus gives 0 once the
    // panel has run out.
    mTimeLeft = 0;
    mBonus = 0;
    CHudWidget::Hide();
}
