/*
 * Runs the revive offer, the mission-failed screen, the side-mission mail and the purchase
 * confirmation. Each fills its clip, raises the shared popup flag and acts on the game through
 * gPopupHooks, where an unset hook is skipped or replaced by a fallback. Reviving spans several
 * calls: UseRevive starts an item request or a purchase, and the answer comes later to a static
 * function. Those functions reach the widget through gCurrentRevive, since it may have been
 * destroyed in the meantime.
 */
#include "hud_popups.h"

#include <cstdio>
#include <string>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "touch_button.h"
#include "item_manager.h"
#include "fixed_string128.h"
#include "GameDelegate/DeviceServices.h"

namespace {

HudPopupHooks gPopupHooks;
// The revive widget constructed last, or null once that one is destroyed.
CReviveWidget* gCurrentRevive = nullptr;
// Set when UseRevive starts a purchase and cleared by the first answer. It is kept outside the
// widget, so it outlives one that is destroyed while the purchase runs.
bool gRevivePurchasePending = false;

void PopupFlag(bool open) {
    if (gPopupHooks.setPopupFlag != nullptr) {
        gPopupHooks.setPopupFlag(open);
    }
}

void PopupPauseSounds() {
    if (gPopupHooks.pauseSounds != nullptr) {
        gPopupHooks.pauseSounds();
    }
}

void PopupResumeSounds() {
    if (gPopupHooks.resumeSounds != nullptr) {
        gPopupHooks.resumeSounds();
    }
}

// Writes the location only when it differs from the current one. Without a storeLocation hook the
// two count as equal and nothing is written.
void PopupLocation(int32_t location) {
    const int32_t current =
        gPopupHooks.storeLocation != nullptr ? gPopupHooks.storeLocation() : location;
    if (current != location && gPopupHooks.setStoreLocation != nullptr) {
        gPopupHooks.setStoreLocation(location);
    }
}

void PopupWaiting(bool shown) {
    if (gPopupHooks.showWaiting != nullptr) {
        gPopupHooks.showWaiting(shown);
    }
}

void PopupMessage(const char* uiTextId) {
    if (gPopupHooks.showMessage != nullptr) {
        gPopupHooks.showMessage(uiTextId);
    }
}

std::string PopupText(const char* section, const char* id) {
    const char* text = nullptr;
    // An installed hook has the last word: if it returns null the text is empty and the text
    // manager is not asked.
    if (gPopupHooks.text != nullptr) {
        text = gPopupHooks.text(section, id);
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        text = texts->GetString(section, id);
    }
    return text != nullptr ? text : "";
}

// The HUD manager's freeze: no widget updates while the revive offer is up.
void PopupFreeze(bool frozen) {
    if (CHudManager* hud = CHudManager::GetInstance()) {
        hud->SetSuspended(frozen);
    }
}

}  // namespace

void SetHudPopupHooks(const HudPopupHooks& hooks) {
    gPopupHooks = hooks;
}

const HudPopupHooks& GetHudPopupHooks() {
    return gPopupHooks;
}

// --- The revive offer ---

CReviveWidget::CReviveWidget() {
    gCurrentRevive = this;
}

CReviveWidget::~CReviveWidget() {
    // The check matters when a second widget exists: destroying the older one must not unregister
    // the newer.
    if (gCurrentRevive == this) {
        gCurrentRevive = nullptr;
    }
}

CReviveWidget* CReviveWidget::Current() {
    return gCurrentRevive;
}

bool CReviveWidget::IsRevivePurchasePending() {
    return gRevivePurchasePending;
}

void CReviveWidget::Init() {
    mClip = Find("Revive");
}

void CReviveWidget::Show(int32_t owned, CloseCallback close, Callback success,
                         Callback purchase) {
    PopupPauseSounds();
    // The offer says how many the player owns: with none, REVIVE buys one.
    if (swf::CharacterHandle count = Find("Revive.txt_Owned"); count.isValid()) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* format = texts != nullptr ? texts->GetString("UI", "UI_Revive_Owned") : nullptr;
        std::string line = format != nullptr ? format : "";
        // Only the first "%d" is replaced, as plain text, so other percent signs in a translation
        // stay as they are. With "Owned: %d", 3 gives "Owned: 3" and -1 gives "Owned: 0"; a text
        // without "%d" is shown unchanged.
        if (const size_t at = line.find("%d"); at != std::string::npos) {
            line.replace(at, 2, std::to_string(owned < 0 ? 0 : owned));
        }
        count.setText(line.c_str());
    }
    // A second offer while one is up (the hero downed again) replaces the
    // window's loop: the first one, overwritten, would never be stopped.
    if (mWindowSound != 0) {
        StopHeldHudSound(mWindowSound);
    }
    mWindowSound = PlayHeldHudSound("ev_sfx_ui_revive_window");
    // The callbacks are stored before the widget is shown, so they are in place when the offer can
    // be pressed.
    mClose = close;
    mSuccess = success;
    mPurchase = purchase;
    CHudWidget::Show();
}

void CReviveWidget::OnShow() {
    PopupFlag(true);
    PopupFreeze(true);
    PopupLocation(kPopupLocation);
}

// Reverses OnShow and the sound pause made in Show.
void CReviveWidget::OnHide() {
    PopupFlag(false);
    PopupFreeze(false);
    PopupResumeSounds();
    StopHeldHudSound(mWindowSound);
    // Zero marks that no loop is running; a stale handle would make the next Show stop a sound
    // that has already ended.
    mWindowSound = 0;
    PlayHudSound("ev_sfx_ui_mc_revive");
    PopupLocation(kHudLocation);
}

// Uses an owned item if there is one, otherwise starts buying it. After a successful purchase
// OnRevivePurchaseResult calls this again, and that second pass is the one meant to find the item
// and use it.
void CReviveWidget::UseRevive() {
    // A second press while the first one's request or purchase runs would
    // spend a second item for one revive.
    if (IsBusy()) {
        return;
    }
    // The offer may stay up while the answer is awaited, but the other widgets update again from
    // here on.
    PopupFreeze(false);
    CItemManager* items = CItemManager::GetInstance();
    const int32_t owned = items != nullptr ? items->GetOwnedCount(FixedString128(kItem)) : 0;
    // Without an item manager owned is 0, so items is known to be valid inside this branch.
    if (owned >= 1) {
        PopupWaiting(true);
        // Set before the call, because a result delivered from inside UseItem clears it; set
        // afterwards, it would stay on and block further presses.
        mRequestPending = true;
        // The lambda captures nothing, so it can serve as a plain callback, and the widget travels
        // as the user pointer that OnReviveItemResult checks.
        items->UseItem(
            FixedString128(kItem), 1,
            [](int32_t result, const FixedString128& item, int32_t amount, void* user) {
                OnReviveItemResult(result, item.c_str(), amount, user);
            },
            this);
        return;
    }
    const bool online = gPopupHooks.internetReachable != nullptr ? gPopupHooks.internetReachable()
                                                                 : IsInternetReachable();
    // Offline nothing is marked as pending and the offer stays up, so the button can be pressed
    // again.
    if (!online) {
        PopupMessage("UI_tarrix_formula_connection_reminder");
        return;
    }
    if (mPurchase != nullptr) {
        mPurchase();
    }
    if (gPopupHooks.buyProduct != nullptr) {
        gPopupHooks.buyProduct(kItem);
    }
    gRevivePurchasePending = true;
    PopupFlag(true);
}

void CReviveWidget::OnRevivePurchaseResult(const char* result) {
    // An answer with no purchase pending is dropped, so the same answer delivered twice does not
    // use two items.
    if (!gRevivePurchasePending || result == nullptr) {
        return;
    }
    // Cleared before UseRevive runs below, which turns calls away while a purchase is pending.
    gRevivePurchasePending = false;
    const std::string answer = result;
    if (answer == "BuyRevive_Success") {
        if (gCurrentRevive != nullptr) {
            gCurrentRevive->UseRevive();
        }
    } else if (answer == "BuyRevive_Failed") {
        PopupFlag(false);
    }
}

// Finishes the request UseRevive made; result 0 means the item was used.
void CReviveWidget::OnReviveItemResult(int32_t result, const std::string& item, int32_t /*amount*/,
                                       void* user) {
    auto* widget = static_cast<CReviveWidget*>(user);
    // The user pointer may belong to a widget destroyed since the request. It is compared with
    // gCurrentRevive before anything is read through it, and the answer is dropped if they differ
    // or no game state is current.
    if (CStateMachine::GetGlobal().GetCurrentState() == nullptr || gCurrentRevive == nullptr ||
        widget != gCurrentRevive) {
        return;
    }
    // Cleared on success and failure alike, so after a failed request the offer accepts another
    // press.
    widget->mRequestPending = false;
    PopupFlag(false);
    PopupWaiting(false);
    if (result == 0) {
        if (gPopupHooks.useConsumable != nullptr) {
            gPopupHooks.useConsumable(item.c_str(), 1);
        }
        if (gPopupHooks.addTrophyProgress != nullptr) {
            gPopupHooks.addTrophyProgress(61, 1);
            gPopupHooks.addTrophyProgress(29, 1);
        }
        if (widget->mSuccess != nullptr) {
            widget->mSuccess();
        }
        // The success callback has already run when Hide leads to OnHide, which resumes the sounds
        // and restores the HUD location.
        widget->Hide();
        return;
    }
    // Any result other than 0 and kServerError is reported as a timeout.
    PopupMessage(result == kServerError ? "UI_ServerError" : "UI_Request_TimeOut");
}

void CReviveWidget::Close() {
    PopupFreeze(false);
    // The callback gets the widget while it is still shown; hiding comes after it.
    if (mClose != nullptr) {
        mClose(this);
    }
    Hide();
}

// --- The mission-failed screen ---

void CMissionFailedWidget::Init() {
    mClip = Find("Missionfailed");
}

// The three texts are ignored: the heading is a picture chosen by language.
void CMissionFailedWidget::Show(const char* /*title*/, const char* /*text*/, const char* /*other*/,
                                Callback retry, Callback skip, Callback close, void* user) {
    if (mMovie != nullptr) {
        mMovie->ResetInput();
    }
    int32_t language = 0;
    if (gPopupHooks.language != nullptr) {
        language = gPopupHooks.language();
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        language = texts->GetLanguage();
    }
    // Language 0 shows the MissionFailed_bg picture and the others the STR_UI_UI_ART_MF clip.
    // Without a hook or text manager the language stays 0.
    mEnglish = language == 0;
    if (swf::CharacterHandle image =
            Find("Missionfailed.Missionfailedbar.imagetxt.MissionFailed_bg");
        image.isValid() && mEnglish) {
        image.setVisible(true);
    }
    if (swf::CharacterHandle art = Find("Missionfailed.Missionfailedbar.imagetxt.STR_UI_UI_ART_MF");
        art.isValid() && !mEnglish) {
        art.setVisible(true);
    }
    PopupPauseSounds();
    // The old sound is stopped before its handle is overwritten; a second Show would otherwise
    // leave it playing with nothing to stop it by.
    StopHeldHudSound(mSound);
    mSound = PlayHeldHudSound("ev_m_mission_failed");
    mRetry = retry;
    mSkip = skip;
    mClose = close;
    mUser = user;
    CHudWidget::Show();
}

void CMissionFailedWidget::OnShow() {
    PopupFlag(true);
    PopupLocation(kFailedLocation);
}

void CMissionFailedWidget::OnHide() {
    PopupResumeSounds();
    StopHeldHudSound(mSound);
    mSound = 0;
    PopupFlag(false);
    PopupLocation(kHudLocation);
}

// Runs the chosen callback, hides the screen and then makes sure the hero is not left without hit
// points.
void CMissionFailedWidget::OnButton(Callback callback) {
    if (callback != nullptr) {
        callback(mUser);
    }
    Hide();
    float hitPoints = 0.0f;
    float maximum = 0.0f;
    // The hit points are read after the callback, so a hero it has already restored is left alone.
    // At 0 of 500 the hero gets 500; at 120 nothing is added.
    if (gPopupHooks.heroHitPoints != nullptr && gPopupHooks.heroHitPoints(hitPoints, maximum) &&
        !(hitPoints > 0.0f) && gPopupHooks.addHeroHitPoints != nullptr) {
        gPopupHooks.addHeroHitPoints(maximum);
    }
}

// --- The side-mission mail popup ---

CSideMissionMailWidget::~CSideMissionMailWidget() = default;

void CSideMissionMailWidget::Init() {
    mRoot = Find("SideMissionMail");
    mClip = mRoot;
    mHead = Find("SideMissionMail.bar.From.headicon");
    mName = Find("SideMissionMail.bar.From.txt_Name");
    mTitle = Find("SideMissionMail.bar.Title.txt_Title");
    mTime = Find("SideMissionMail.bar.Title.txt_Time");
    mContent = Find("SideMissionMail.bar.txt_Content");
    // These two clips stay hidden; the accept button that takes touches is bound to btnAccept2
    // below.
    for (const char* path : {"SideMissionMail.bar.btnAccept", "SideMissionMail.bar.btnIgnore"}) {
        if (swf::CharacterHandle clip = Find(path); clip.isValid()) {
            clip.setVisible(false);
        }
    }
    // Pairs each owning pointer with its clip path so that one loop creates the three buttons.
    // They start inactive, and ShowMail switches them on.
    struct Binding {
        std::unique_ptr<CTouchButton>* button;
        const char* path;
    };
    for (const Binding& b : {Binding{&mAccept, "SideMissionMail.bar.btnAccept2"},
                             Binding{&mRight, "SideMissionMail.arrows_R"},
                             Binding{&mLeft, "SideMissionMail.arrows_L"}}) {
        *b.button = std::make_unique<CTouchButton>(mMovie);
        (*b.button)->BindClip(b.path);
        (*b.button)->SetActive(false);
    }
    if (mRoot.isValid()) {
        mRoot.setVisible(false);
    }
    SetVisible(false, false);
}

// Adds to the mails already waiting and replaces the hook for all of them: 3 mails added to 2 make
// a count of 5. OnHide empties the list, so it has to be filled again before each showing.
void CSideMissionMailWidget::SetMails(const std::vector<SideMissionMail>& mails,
                                      AcceptHook accept) {
    mMails.insert(mMails.end(), mails.begin(), mails.end());
    mCount = static_cast<int32_t>(mMails.size());
    mHook = accept;
}

void CSideMissionMailWidget::OnShow() {
    // Paging takes indexes modulo the count and the first mail is read at
    // once, so an empty list never shows.
    if (mMails.empty() || mCount < 1 || static_cast<size_t>(mCount) > mMails.size()) {
        std::fprintf(stderr, "[hud] side-mission mail popup shown without mail: refused\n");
        SetVisible(false, false);
        return;
    }
    mIndex = 0;
    const SideMissionMail first = mMails[0];
    ShowMail(first);
    if (mRoot.isValid()) {
        mRoot.setVisible(true);
    }
}

// Drops the whole list, including mails that were never paged to.
void CSideMissionMailWidget::OnHide() {
    for (CTouchButton* button : {mAccept.get(), mRight.get(), mLeft.get()}) {
        if (button != nullptr) {
            button->SetActive(false);
        }
    }
    mMails.clear();
    mCount = 0;
    if (mRoot.isValid()) {
        mRoot.setVisible(false);
    }
}

// Puts one mail on screen, both for the first showing and for each page turned.
void CSideMissionMailWidget::ShowMail(const SideMissionMail& mail) {
    PlayHudSound("ev_sfx_popup_menu_in");
    if (mRoot.isValid()) {
        mRoot.setVisible(true);
    }
    PopupFlag(true);
    if (mAccept != nullptr) {
        mAccept->SetActive(true);
        // The reset follows the activation so that an earlier press does not carry over to the new
        // mail.
        mAccept->Reset();
    }
    for (CTouchButton* arrow : {mRight.get(), mLeft.get()}) {
        if (arrow == nullptr) {
            continue;
        }
        // With a single mail there is nothing to page to, so the arrows stay inactive.
        arrow->SetActive(mCount >= 2);
        if (mCount >= 2) {
            arrow->Reset();
        }
    }
    const std::string name = PopupText("UI", "UI_MAIL_From") + mail.sender;
    // Update hands this id to the accept hook, so it has to change together with the texts.
    mCurrentId = mail.id;
    if (mName.isValid()) {
        mName.setText(name.c_str());
    }
    if (mTitle.isValid()) {
        mTitle.setText(mail.title.c_str());
    }
    if (mTime.isValid()) {
        mTime.setText(mail.time.c_str());
    }
    if (mContent.isValid()) {
        mContent.setText(mail.body.c_str());
    }
    if (mHead.isValid()) {
        // The sender's name doubles as the frame label of the portrait, so the name in the mail
        // must match a label in the movie.
        mHead.gotoAndStop(mail.sender.c_str());
    }
    SetVisible(true, false);
}

void CSideMissionMailWidget::ShowPrevious() {
    if (mCount < 1 || static_cast<size_t>(mCount) > mMails.size()) {
        return;
    }
    // Wraps from the first mail to the last: with 3 mails, index 0 becomes 3 - 1 = 2, and 2
    // becomes 1.
    mIndex = (mIndex > 0 ? mIndex : mCount) - 1;
    const SideMissionMail mail = mMails[static_cast<size_t>(mIndex)];
    ShowMail(mail);
    if (mRoot.isValid()) {
        // The slide starts after ShowMail has filled the fields, so it already carries the new
        // mail.
        mRoot.gotoAndPlay("showLR");
    }
}

void CSideMissionMailWidget::ShowNext() {
    if (mCount < 1 || static_cast<size_t>(mCount) > mMails.size()) {
        return;
    }
    // Wraps from the last mail to the first: with 3 mails the index goes 0, 1, 2 and back to 0.
    mIndex = mIndex + 1 < mCount ? mIndex + 1 : 0;
    const SideMissionMail mail = mMails[static_cast<size_t>(mIndex)];
    ShowMail(mail);
    if (mRoot.isValid()) {
        mRoot.gotoAndPlay("showRL");
    }
}

// Passes the touch to the buttons until one takes it; what a press does is decided in Update.
bool CSideMissionMailWidget::OnTouch(const kqf::CoreEvent& event) {
    for (CTouchButton* button : {mAccept.get(), mRight.get(), mLeft.get()}) {
        if (button != nullptr && button->OnTouchEvent(event)) {
            return true;
        }
    }
    return false;
}

void CSideMissionMailWidget::Update(int32_t ms) {
    // Init creates the three buttons together, so testing the accept button covers the arrows too.
    if (!mRoot.isValid() || !mRoot.isVisible() || mAccept == nullptr) {
        return;
    }
    mAccept->Update(ms);
    if (mAccept->released) {
        PlayHudSound("ev_sfx_menu_select");
        // A copy, so the hook's argument stays unchanged even if the hook brings up another mail
        // and mCurrentId is rewritten.
        const std::string id = mCurrentId;
        PopupFlag(false);
        if (mHook != nullptr) {
            mHook(id);
        }
        Hide();
        // Hide has emptied the list by now, so the arrows are not looked at in this update.
        return;
    }
    mRight->Update(ms);
    if (mRight->released) {
        ShowPrevious();
        return;
    }
    mLeft->Update(ms);
    if (mLeft->released) {
        ShowNext();
    }
}

// --- The purchase confirmation ---

void CPurchasePopWidget::Init() {
    mClip = Find("PurchasePop");
    mDescription = Find("PurchasePop.Reward_bar.txt_Bewrite");
    mIcon = Find("PurchasePop.Reward_bar.ItemIcon");
}

void CPurchasePopWidget::Show(const char* iconLabel, const char* description) {
    PlayHudSound("ev_sfx_popup_menu_in");
    // A null label keeps the icon's current frame, while a null description clears the text.
    if (mIcon.isValid() && iconLabel != nullptr) {
        mIcon.gotoAndStop(iconLabel);
    }
    if (mDescription.isValid()) {
        // Set as HTML, so markup in the description is interpreted, and a literal "<" or "&" has
        // to be escaped by the caller.
        mDescription.setHtmlText(description != nullptr ? description : "");
    }
    CHudWidget::Show();
}

void CPurchasePopWidget::OnShow() {
    PopupFlag(true);
}

void CPurchasePopWidget::OnHide() {
    PopupFlag(false);
    PlayHudSound("sfx_popup_menu_out");
}
