/*
 * Adds visual feedback and game actions to touch buttons, and drives the widgets built around such
 * buttons. The two controls extend the base touch handling: the counter button switches its clips
 * on press and release, and the jump button ends its own press once the finger has moved too far
 * and passes the finger on. The widgets each create a button in Init, feed it touches in OnTouch
 * and look at its pressed state in Update, so Init has to run before the rest. Requests to the
 * game go through function pointers held in file-wide variables, which are tested for null before
 * each call.
 */
#include "hud_buttons.h"

#include <algorithm>
#include <string>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "swf_movie.h"
#include "ui/script_objects/as_value.h"

namespace {

bool (*gCounterWindowTest)() = nullptr;
CJumpTouchButton::HandOver gJumpHandOver = nullptr;
// Shared by all the widgets here. SetHudPlayHooks replaces the whole set, so a hook left null in
// the new set is switched off even if it was installed before.
HudPlayHooks gPlayHooks;

swf::CharacterHandle FindIn(CSwfMovie* movie, const std::string& path) {
    return movie != nullptr ? movie->FindCharacter(path.c_str()) : swf::CharacterHandle();
}

}  // namespace

void CCounterButton::SetCounterWindowTest(bool (*test)()) {
    gCounterWindowTest = test;
}

CCounterButton::CCounterButton(CSwfMovie* movie) : CTouchButton(movie) {
    circle = 0;
    movieCoordinates = true;
}

// A null path keeps the earlier binding. Otherwise the root is shown and the button's parts are
// reset to their resting look: broken effect and shutter hidden, icon stopped.
void CCounterButton::BindClip(const char* path) {
    if (path == nullptr) {
        return;
    }
    mRoot = FindIn(mMovie, path);
    if (mRoot.isValid()) {
        mRoot.setVisible(true);
    }
    const std::string clip = std::string(path) + ".Rbt_Counter";
    CTouchButton::BindClip(clip.c_str());
    mBroken = FindIn(mMovie, clip + ".broken");
    if (mBroken.isValid()) {
        mBroken.setVisible(false);
    }
    mBrokenPending = false;
    mShutter = FindIn(mMovie, clip + ".Shutter");
    if (mShutter.isValid()) {
        mShutter.setVisible(false);
    }
    mIcon = FindIn(mMovie, clip + ".Icon");
    if (mIcon.isValid()) {
        mIcon.gotoAndStop(0);
    }
    mOut = FindIn(mMovie, clip + ".Out");
}

void CCounterButton::Update(int32_t ms) {
    // Completes SetActive(true), which hides the icon and leaves it to the next update to show it.
    if (mIconPending) {
        if (mIcon.isValid()) {
            mIcon.setVisible(true);
        }
        mIconPending = false;
    }
    if (mIcon.isValid() && mIcon.isVisible()) {
        const bool window = gCounterWindowTest != nullptr && gCounterWindowTest();
        // Play and stop are sent on a change alone; calling gotoAndPlay on every update would hold
        // the icon at its first frame.
        if (window && !mIcon.isPlaying()) {
            mIcon.gotoAndPlay(0);
        } else if (!window && mIcon.isPlaying()) {
            mIcon.gotoAndStop(0);
        }
    }
    // Calls CControlBtn directly and so bypasses any override in CTouchButton, as do SetActive and
    // the touch methods below.
    CControlBtn::Update(ms);
}

void CCounterButton::SetActive(bool on) {
    // A repeated call must not go on, as it would hide the icon again and drop a pending broken
    // effect.
    if (active == on) {
        return;
    }
    // The base runs first so that the clip state set below is the one that stays.
    CControlBtn::SetActive(on);
    mBrokenPending = false;
    if (mBroken.isValid()) {
        mBroken.setVisible(false);
    }
    if (mClip.isValid() && mIcon.isValid()) {
        // The button stays in sight when deactivated; only its icon goes.
        mClip.gotoAndStop("normal");
        mClip.setVisible(true);
        mIcon.setVisible(false);
        if (on) {
            mIconPending = true;
        }
    }
}

// The base decides whether the touch belongs to the button; the clips change just for a touch it
// has taken. The icon stops here, and Update starts it again if the counter window is still open.
bool CCounterButton::OnTouchBegan(TouchPoint p, int64_t id) {
    if (!enabled) {
        return false;
    }
    const bool taken = CControlBtn::OnTouchBegan(p, id);
    if (taken && mClip.isValid()) {
        mClip.gotoAndPlay("point");
        if (mIcon.isValid()) {
            mIcon.gotoAndStop(0);
        }
    }
    return taken;
}

bool CCounterButton::OnTouchEnded(TouchPoint p, int64_t id) {
    if (!enabled) {
        return false;
    }
    const bool taken = CControlBtn::OnTouchEnded(p, id);
    if (taken && mClip.isValid()) {
        mClip.gotoAndStop("normal");
        if (mOut.isValid()) {
            mOut.gotoAndPlay(1);
        }
    }
    return taken;
}

// Does not look at mBrokenPending; the caller checks it. The effect clip stays visible until the
// next change of SetActive or a new BindClip hides it.
void CCounterButton::ShowBroken() {
    if (mBroken.isValid()) {
        mBroken.setVisible(true);
        mBroken.gotoAndPlay("show");
    }
}

void CJumpTouchButton::SetHandOver(HandOver handOver) {
    gJumpHandOver = handOver;
}

CJumpTouchButton::CJumpTouchButton(CSwfMovie* movie) : CTouchButton(movie) {
    mEnlarged = true;
    circle = 0;
}

bool CJumpTouchButton::OnTouchMoved(TouchPoint p, int64_t id) {
    const bool result = CTouchButton::OnTouchMoved(p, id);
    if (!result) {
        return result;
    }
    // Widened to 64 bits before subtracting and squaring, so a long drag cannot overflow.
    const int64_t dx = int64_t{current.x} - start.x;
    const int64_t dy = int64_t{current.y} - start.y;
    // Compares squares to avoid a root: 18 across and 24 down give 324 + 576 = 900, which still
    // belongs to the button, while 19 and 24 give 937 and hand the finger over.
    if (dx * dx + dy * dy <= kDragLimitSquare) {
        return result;
    }
    // Copied first, because ending the press and resetting may change current, and the point is
    // still needed for the hand-over.
    const TouchPoint at = current;
    // The jump press ends before the finger is passed on, so two controls do not hold the same id.
    // This happens even if no hand-over is installed.
    OnTouchEnded(at, id);
    Reset();
    if (gJumpHandOver != nullptr) {
        // Turns movie coordinates into screen pixels; a missing movie or a scale of 0 or less
        // counts as 1.
        const float sx = mMovie != nullptr && mMovie->GetScaleX() > 0 ? mMovie->GetScaleX() : 1.0f;
        const float sy = mMovie != nullptr && mMovie->GetScaleY() > 0 ? mMovie->GetScaleY() : 1.0f;
        const auto screen = [](float v) {
            // A float outside the range of int16_t must not be cast to it. At scale 1.5, x 400
            // becomes 600, and 30000 becomes 45000, which is held at 32767.
            return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
        };
        gJumpHandOver(
            {screen(static_cast<float>(at.x) * sx), screen(static_cast<float>(at.y) * sy)}, id);
    }
    return result;
}

void SetHudPlayHooks(const HudPlayHooks& hooks) {
    gPlayHooks = hooks;
}

// The clip starts hidden and the button inactive; OnShow wakes the button.
void CHudSideMailWidget::Init() {
    mClip = Find("SideMail");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip("SideMail");
    mButton->SetActive(false);
}

void CHudSideMailWidget::OnShow() {
    mButton->SetActive(true);
}

void CHudSideMailWidget::OnHide() {
    mButton->SetActive(false);
}

void CHudSideMailWidget::Update(int32_t ms) {
    const bool cutscene = gPlayHooks.cutscenePlaying != nullptr && gPlayHooks.cutscenePlaying();
    // Set again on each update, so the button follows the start and end of a cut-scene without
    // being told.
    mButton->SetActive(!cutscene);
    if (!mClip.isValid() || !mClip.isVisible()) {
        return;
    }
    mButton->Update(ms);
    if (!mButton->pressed) {
        return;
    }
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        if (CHudWidget* panel = widgets->GetWidget69()) {
            panel->Show();
        }
    }
    // The notifier goes away even if there is no manager or no panel to open.
    OnHide();
    SetVisible(false, true);
}

bool CHudSideMailWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton->OnTouchEvent(event);
}

void CHudItemBagWidget::Init() {
    mClip = Find("IconBag");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mUseEffect = Find("IconBag.btnBag.Icon_BagAni");
    mCount = Find("IconBag.btnBag._txt");
    mAddIcon = Find("IconBag.btnBag.addicon");
    // All three start hidden; RefreshCount later shows either the count or the add icon, and a
    // successful use shows the effect.
    for (swf::CharacterHandle* clip : {&mUseEffect, &mCount, &mAddIcon}) {
        if (clip->isValid()) {
            clip->setVisible(false);
        }
    }
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip("IconBag.btnBag");
    mButton->SetActive(false);
}

void CHudItemBagWidget::OnShow() {
    // Showing a bag that is already up and active must not replay its entry animation.
    if (IsVisible() && mButton->active) {
        return;
    }
    swf::CharacterHandle bag = Find("IconBag.btnBag");
    if (bag.isValid()) {
        bag.gotoAndPlay("Ani");
    }
    mButton->SetActive(true);
    mButton->SetEnabled(true);
}

// Called on each visible update, so the count follows the inventory without a notification. It
// also carries out a use that was waiting for a purchase.
void CHudItemBagWidget::RefreshCount() {
    const int32_t owned = gPlayHooks.ownedCount != nullptr ? gPlayHooks.ownedCount(kItem) : 0;
    if (owned <= 0) {
        if (mCount.isValid()) {
            mCount.setVisible(false);
        }
        if (mAddIcon.isValid()) {
            mAddIcon.setVisible(true);
        }
        return;
    }
    if (mUsePending) {
        // Cleared before the call so that one purchase leads to one use, and so that UseItem can
        // set it again if nothing is owned after all. The count is drawn by a later update.
        mUsePending = false;
        UseItem();
        return;
    }
    if (mCount.isValid()) {
        mCount.setVisible(true);
        // 9 shows as "9" and 10 as "9+". The temporary string lives until setText returns, so its
        // pointer is valid for the call.
        mCount.setText(owned < 10 ? std::to_string(owned).c_str() : "9+");
    }
    if (mAddIcon.isValid()) {
        mAddIcon.setVisible(false);
    }
}

void CHudItemBagWidget::Update(int32_t ms) {
    if (!mClip.isValid() || !mClip.isVisible()) {
        return;
    }
    RefreshCount();
    mButton->Update(ms);
    // RefreshCount may just have started a pending use and disabled the button; the enabled test
    // then keeps a tap in the same update from using a second unit.
    if (mButton->pressed && mButton->enabled) {
        PlayHudSound("ev_sfx_menu_select");
        mButton->SetEnabled(false);
        UseItem();
    }
}

bool CHudItemBagWidget::OnTouch(const kqf::CoreEvent& event) {
    if (gPlayHooks.inputLocked != nullptr && gPlayHooks.inputLocked()) {
        return false;
    }
    return mButton->OnTouchEvent(event);
}

// With stock, the button stays disabled until OnUseResult answers. Without stock it is enabled
// again, and the wish is remembered: buy 5 units and the next visible update uses one of them.
void CHudItemBagWidget::UseItem() {
    if (gPlayHooks.heroExists == nullptr || !gPlayHooks.heroExists()) {
        return;
    }
    swf::CharacterHandle bag = Find("IconBag.btnBag");
    if (bag.isValid()) {
        bag.gotoAndPlay("Ani");
    }
    const int32_t owned = gPlayHooks.ownedCount != nullptr ? gPlayHooks.ownedCount(kItem) : 0;
    if (owned <= 0) {
        mUsePending = true;
        if (gPlayHooks.promptPurchase != nullptr) {
            gPlayHooks.promptPurchase(kItem);
        }
        mButton->SetEnabled(true);
        return;
    }
    mButton->SetEnabled(false);
    if (gPlayHooks.useItem != nullptr) {
        gPlayHooks.useItem(kItem);
    }
}

int32_t CHudItemBagWidget::OnUseResult(int32_t result, int32_t amount) {
    if (gPlayHooks.stateRunning == nullptr || !gPlayHooks.stateRunning()) {
        return 0;
    }
    // Found again, never kept: the HUD may have gone while the request ran.
    CHudManager* widgets = CHudManager::GetInstance();
    auto* bag =
        widgets != nullptr ? dynamic_cast<CHudItemBagWidget*>(widgets->GetWidget(71)) : nullptr;
    if (bag == nullptr || bag->mButton == nullptr) {
        return 0;
    }
    // Comes before the result is examined, so a failed use also frees the button and removes the
    // waiting display.
    bag->mButton->SetEnabled(true);
    if (gPlayHooks.hideWaiting != nullptr) {
        gPlayHooks.hideWaiting();
    }
    if (result == 0) {
        if (bag->mUseEffect.isValid()) {
            bag->mUseEffect.setVisible(true);
            bag->mUseEffect.gotoAndPlay(0);
        }
        if (gPlayHooks.itemUsed != nullptr) {
            gPlayHooks.itemUsed(kItem, amount);
        }
        return 0;
    }
    if (gPlayHooks.showError != nullptr) {
        // -20004 has its own text; any other nonzero result is reported as a timeout.
        gPlayHooks.showError(result == -20004 ? "UI_ServerError" : "UI_Request_TimeOut");
    }
    return 0;
}

void CHudSkillTipWidget::Init() {
    mClip = Find("Skill");
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip("Skill.Icon");
    mButton->SetActive(true);
}

void CHudSkillTipWidget::OnShow() {
    // Drops a press left from the last time the tip was up, which Update would otherwise take for
    // a new tap.
    mButton->Reset();
}

void CHudSkillTipWidget::OnHide() {
    SetVisible(false, false);
    mTapped = false;
}

void CHudSkillTipWidget::Close() {
    SetVisible(false, false);
    mTapped = false;
}

void CHudSkillTipWidget::SetTip(const char* text, int32_t skillId, int32_t skillType) {
    // The first tip wins: while it is up, a new one changes neither the text nor the skill that a
    // tap opens.
    if (IsVisible()) {
        return;
    }
    mSkillId = skillId;
    mSkillType = skillType;
    swf::CharacterHandle icon = Find("Skill.Icon.light.bg.icon");
    if (icon.isValid()) {
        // Skill 13 has a frame for each type, so types 1, 2 and 3 give frames 0, 1 and 2; other
        // types leave the icon as it was. Every other skill shares frame 3.
        if (skillId != 13) {
            icon.gotoAndStop(3);
        } else if (skillType >= 1 && skillType <= 3) {
            icon.gotoAndStop(skillType - 1);
        }
    }
    // Clears mTapped, so WasTapped() speaks of the new tip and not of the last one.
    Close();
    swf::CharacterHandle tip = Find("Skill.Tips._txt");
    if (tip.isValid()) {
        tip.setText(text != nullptr ? text : "");
        // Measured after setText, because the width depends on the new text. The background gets a
        // fifth more: a text 200 wide gets one of 240.
        const double width = tip.getMember(swf::SwfString("textWidth")).toNumber();
        swf::CharacterHandle background = Find("Skill.Tips.livingBG");
        if (background.isValid()) {
            background.setMember(swf::SwfString("width"), swf::ASValue::number(width * 1.2));
        }
    }
    Show();
}

void CHudSkillTipWidget::Update(int32_t ms) {
    mButton->Update(ms);
    if (!mButton->pressed) {
        return;
    }
    // Stays set until Close, OnHide or the next accepted SetTip; the tap itself does not hide the
    // tip here.
    mTapped = true;
    PlayHudSound("ev_sfx_menu_select");
    if (gPlayHooks.openSkillTree != nullptr) {
        gPlayHooks.openSkillTree(mSkillId, mSkillType);
    }
}

bool CHudSkillTipWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton->OnTouchEvent(event);
}
