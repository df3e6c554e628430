/*
 * Runs one potion button of the HUD, from its stock label to the drink animation. Update drives
 * it: Refresh shows the owned count or the buy icon, and a press goes to Use, which offers a
 * purchase, stops at full health, or sends a use request with the row number as its user value.
 * The answer arrives in OnUseResult, which finds the widget again through CHudManager. Init has to
 * run first, since it creates mButton, and mUseAfterPurchase carries the wish to drink from Use to
 * a later Refresh.
 */
#include "hud_item_vials.h"

#include <cstdint>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "state_machine.h"
#include "touch_button.h"
#include "item_manager.h"
#include "fixed_string128.h"

namespace {

int32_t OwnedOf(const std::string& item) {
    CItemManager* items = CItemManager::GetInstance();
    return items != nullptr ? items->GetOwnedCount(FixedString128(item)) : 0;
}

}  // namespace

CHudItemVialWidget::CHudItemVialWidget(int32_t index)
    : mIndex(index),
      mRoot(index == 73 ? "RedVial_1" : "RedVial"),
      mItem(index == 73 ? "Tarrow_gene" : "Tarrow_Serum"),
      mIconFrame(index == 73 ? 1 : 2) {}

CHudItemVialWidget::~CHudItemVialWidget() = default;

void CHudItemVialWidget::Init() {
    mClip = Find(mRoot.c_str());
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mDrink = Find(Path(".Red_Vial.RedVial_Ani").c_str());
    mCount = Find(Path(".Red_Vial._txt").c_str());
    mBuyIcon = Find(Path(".Red_Vial.addicon").c_str());
    for (swf::CharacterHandle* clip : {&mDrink, &mCount, &mBuyIcon}) {
        if (clip->isValid()) {
            clip->setVisible(false);
        }
    }
    // Frames count from 1 here, from 0 in the movie.
    for (const char* icon : {".Red_Vial.RedVial_Ani.icon", ".Red_Vial.RedVial_Ani.icon1"}) {
        if (swf::CharacterHandle clip = Find(Path(icon).c_str()); clip.isValid()) {
            clip.gotoAndStop(mIconFrame - 1);
        }
    }
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip(Path(".Red_Vial").c_str());
    mButton->SetActive(false);
}

// Does nothing when the vial is already shown and active, so a repeated call neither restarts the
// animation nor enables a button that waits for an answer.
void CHudItemVialWidget::OnShow() {
    if (mVisible && mButton->active) {
        return;
    }
    if (swf::CharacterHandle vial = Find(Path(".Red_Vial").c_str()); vial.isValid()) {
        vial.gotoAndPlay("Ani");
    }
    mButton->SetActive(true);
    mButton->SetEnabled(true);
}

void CHudItemVialWidget::OnHide() {
    if (swf::CharacterHandle vial = Find(Path(".Red_Vial").c_str()); vial.isValid()) {
        vial.gotoAndStop(0);
    }
    mButton->SetActive(false);
    mButton->SetEnabled(false);
}

bool CHudItemVialWidget::OnTouch(const kqf::CoreEvent& event) {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    if (hooks.hudBlocked != nullptr && hooks.hudBlocked()) {
        return false;
    }
    return mButton != nullptr && mButton->OnTouchEvent(event);
}

void CHudItemVialWidget::Update(int32_t ms) {
    if (!mClip.isValid() || !mClip.isVisible()) {
        return;
    }
    Refresh();
    mButton->Update(ms);
    // Refresh may already have sent a request in this tick and disabled the button; testing
    // enabled keeps a press from sending a second one.
    if (mButton->pressed && mButton->enabled) {
        PlayHudSound("ev_sfx_menu_select");
        mButton->SetEnabled(false);
        Use();
    }
}

void CHudItemVialWidget::Refresh() {
    if (swf::CharacterHandle icon = Find(Path(".Red_Vial.icon").c_str()); icon.isValid()) {
        icon.gotoAndStop(mIconFrame - 1);
    }
    const int32_t count = OwnedOf(mItem);
    if (count < 1) {
        if (mCount.isValid()) {
            mCount.setVisible(false);
        }
        if (mBuyIcon.isValid()) {
            mBuyIcon.setVisible(true);
        }
        return;
    }
    // The flag is cleared before Use, so one purchase leads to one automatic attempt. The labels
    // wait for the next Refresh.
    if (mUseAfterPurchase) {
        mUseAfterPurchase = false;
        Use();
        return;
    }
    if (mCount.isValid()) {
        mCount.setVisible(true);
        // A count of 9 shows "9" and 10 shows "9+". The temporary string lives until setText
        // returns.
        mCount.setText(count < 10 ? std::to_string(count).c_str() : "9+");
    }
    if (mBuyIcon.isValid()) {
        mBuyIcon.setVisible(false);
    }
}

void CHudItemVialWidget::Use() {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    float hitPoints = 0.0f;
    float maximum = 0.0f;
    if (hooks.heroHitPoints == nullptr || !hooks.heroHitPoints(hitPoints, maximum)) {
        return;
    }
    if (swf::CharacterHandle vial = Find(Path(".Red_Vial").c_str()); vial.isValid()) {
        vial.gotoAndPlay("Ani");
    }
    // A hero without a maximum counts as full rather than dividing by zero.
    const float health = maximum > 0.0f ? hitPoints / maximum : 1.0f;
    // With 995 of 1000 points health is 0.995 and counts as full; with 980 it is 0.98 and the vial
    // is used.
    const bool full = health >= kFullHealth;
    // Stock is tested before health, so a purchase is offered at full health too; the flag then
    // stays false and the bought potion is kept.
    if (OwnedOf(mItem) < 1) {
        if (hooks.offerPotionPurchase != nullptr) {
            hooks.offerPotionPurchase(mItem.c_str());
        }
        mButton->SetEnabled(true);
        mUseAfterPurchase = !full;
        return;
    }
    if (full) {
        mButton->SetEnabled(true);
        return;
    }
    mButton->SetEnabled(false);
    // The manager needs no null check here, as OwnedOf returns 0 without one. The row number
    // travels inside the pointer value, so nothing has to be allocated or freed for the answer.
    CItemManager::GetInstance()->UseItem(
        FixedString128(mItem), 1,
        [](int32_t result, const FixedString128& item, int32_t amount, void* user) {
            OnUseResult(result, item.c_str(), amount, user);
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(mIndex)));
}

void CHudItemVialWidget::OnUseResult(int32_t result, const std::string& item, int32_t amount,
                                     void* user) {
    if (CStateMachine::GetGlobal().GetCurrentState() == nullptr) {
        return;
    }
    // The answer may come after the HUD was unloaded, so the widget is
    // looked up by its row, never kept as a pointer.
    CHudManager* hud = CHudManager::GetInstance();
    const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
    // The cast rejects another widget type installed in that row, and the item comparison rejects
    // an answer for a different potion.
    auto* widget =
        hud != nullptr ? dynamic_cast<CHudItemVialWidget*>(hud->GetWidget(index)) : nullptr;
    if (widget == nullptr || widget->mItem != item) {
        return;
    }
    const HudPopupHooks& hooks = GetHudPopupHooks();
    // Enabled again before the result is looked at, so that a failed request can be repeated.
    widget->mButton->SetEnabled(true);
    if (hooks.showWaiting != nullptr) {
        hooks.showWaiting(false);
    }
    if (result != 0) {
        if (hooks.showMessage != nullptr) {
            hooks.showMessage(result == CReviveWidget::kServerError ? "UI_ServerError"
                                                                    : "UI_Request_TimeOut");
        }
        return;
    }
    if (widget->mDrink.isValid()) {
        widget->mDrink.setVisible(true);
        widget->mDrink.gotoAndPlay(0);
    }
    // After a use of 1, an owned count of 0 is below the amount and is reported; a count of 1 is
    // not.
    if (OwnedOf(item) < amount && hooks.trackResourceEmpty != nullptr) {
        hooks.trackResourceEmpty(item.c_str());
    }
    if (hooks.useConsumable != nullptr) {
        hooks.useConsumable(item.c_str(), 1);
    }
}
