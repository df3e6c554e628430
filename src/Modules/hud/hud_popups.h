// The HUD's popups that hold play: the revive offer (widget 38), the
// mission-failed screen (40), the side-mission mail popup (69) and the
// in-game purchase confirmation (72). Each sets the in-game HUD state's
// popup flag while up, so that its pause control waits; the in-game HUD
// state routes their buttons' commands here. The HUD manager owns them;
// main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hud_widget.h"

class CTouchButton;

// What the popups ask of the game. The game installs its implementations;
// unset, flags and sounds go nowhere, the store location stays, the network
// counts as reachable, the hero is up and the texts are those of the text
// manager.
struct HudPopupHooks {
    // The in-game HUD state's popup (modal panel) flag.
    void (*setPopupFlag)(bool open) = nullptr;
    void (*pauseSounds)() = nullptr;
    void (*resumeSounds)() = nullptr;
    // The store's tracking location: the current one, and a move to a new
    // one that keeps the old as the previous (nothing when equal).
    int32_t (*storeLocation)() = nullptr;
    void (*setStoreLocation)(int32_t location) = nullptr;
    bool (*internetReachable)() = nullptr;
    // Starts the store purchase of a product; its result comes back through
    // OnRevivePurchaseResult.
    void (*buyProduct)(const char* product) = nullptr;
    // The system popups: the waiting indicator and an OK message box with a
    // "UI" text.
    void (*showWaiting)(bool shown) = nullptr;
    void (*showMessage)(const char* uiTextId) = nullptr;
    // The hero: one consumable used, its hit points and their maximum
    // (false without a hero), hit points added.
    void (*useConsumable)(const char* item, int32_t amount) = nullptr;
    bool (*heroHitPoints)(float& hitPoints, float& maximum) = nullptr;
    void (*addHeroHitPoints)(float amount) = nullptr;
    void (*addTrophyProgress)(int32_t trophy, int32_t amount) = nullptr;
    // The in-game HUD state has a popup open or its camera panel in use.
    bool (*hudBlocked)() = nullptr;
    // The HUD state's offer to buy a potion the player has none of.
    void (*offerPotionPurchase)(const char* item) = nullptr;
    // The analytics pointcut "resource_empty" for an item.
    void (*trackResourceEmpty)(const char* item) = nullptr;
    // The on-screen target guide, off while the camera is open.
    void (*setTargetGuide)(bool on) = nullptr;
    bool (*cutscenePlaying)() = nullptr;
    // The hero's shots left.
    int32_t (*film)() = nullptr;
    // The language index (0 English).
    int32_t (*language)() = nullptr;
    const char* (*text)(const char* section, const char* id) = nullptr;
};
void SetHudPopupHooks(const HudPopupHooks& hooks);
const HudPopupHooks& GetHudPopupHooks();

class CReviveWidget : public CHudWidget {
public:
    static constexpr const char* kItem = "Nano_Structure";
    static constexpr int32_t kPopupLocation = 155643;
    static constexpr int32_t kHudLocation = 156761;
    static constexpr int32_t kServerError = -20004;

    using CloseCallback = void (*)(CReviveWidget* widget);
    using Callback = void (*)();

    CReviveWidget();
    ~CReviveWidget() override;
    // The popup alive, or none: late server results ask it.
    static CReviveWidget* Current();

    void Init() override;
    void OnShow() override;
    void OnHide() override;

    // `owned` is the caller's count, not used.
    void Show(int32_t owned, CloseCallback close, Callback success, Callback purchase);
    // The use button: spends an owned item, or buys one first.
    void UseRevive();
    // The close button.
    void Close();

    // A request for the item or a purchase is under way; a press then does
    // nothing, so that one press spends at most one item.
    bool IsBusy() const { return mRequestPending || IsRevivePurchasePending(); }

    // The store's answers: "BuyRevive_Success" uses the bought item,
    // "BuyRevive_Failed" clears the popup flag; without a pending purchase
    // nothing happens.
    static bool IsRevivePurchasePending();
    static void OnRevivePurchaseResult(const char* result);
    // The server's answer to the item request.
    static void OnReviveItemResult(int32_t result, const std::string& item, int32_t amount,
                                   void* user);

private:
    CloseCallback mClose = nullptr;
    Callback mSuccess = nullptr;
    Callback mPurchase = nullptr;
    int64_t mWindowSound = 0;
    bool mRequestPending = false;
};

class CMissionFailedWidget : public CHudWidget {
public:
    static constexpr int32_t kFailedLocation = 156762;
    static constexpr int32_t kHudLocation = 156761;
    using Callback = void (*)(void* user);

    void Init() override;
    void OnShow() override;
    void OnHide() override;

    // The three texts are not shown.
    void Show(const char* title, const char* text, const char* other, Callback retry, Callback skip,
              Callback close, void* user);
    void OnRetry() { OnButton(mRetry); }
    void OnSkip() { OnButton(mSkip); }
    void OnClose() { OnButton(mClose); }
    bool IsEnglish() const { return mEnglish; }

private:
    void OnButton(Callback callback);

    Callback mRetry = nullptr;
    Callback mSkip = nullptr;
    Callback mClose = nullptr;
    void* mUser = nullptr;
    bool mEnglish = true;
    int64_t mSound = 0;
};

// One side-mission mail: its id, two fields the popup does not show, the
// sender (also the head icon's frame label), title, time and body.
struct SideMissionMail {
    std::string id;
    std::string unused1;
    std::string unused2;
    std::string sender;
    std::string title;
    std::string time;
    std::string body;
};

class CSideMissionMailWidget : public CHudWidget {
public:
    using AcceptHook = void (*)(const std::string& mailId);

    ~CSideMissionMailWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // Appends mails, sets the count to the list's size and the hook that
    // the accept button calls with the shown mail's id; called before the
    // notifier shows the popup, which refuses (logged) to show without one.
    void SetMails(const std::vector<SideMissionMail>& mails, AcceptHook accept);

    void ShowMail(const SideMissionMail& mail);
    void ShowPrevious();
    void ShowNext();

    int32_t GetIndex() const { return mIndex; }
    int32_t GetCount() const { return mCount; }
    const std::string& GetCurrentId() const { return mCurrentId; }
    CTouchButton* Accept() { return mAccept.get(); }
    CTouchButton* Right() { return mRight.get(); }
    CTouchButton* Left() { return mLeft.get(); }

private:
    std::vector<SideMissionMail> mMails;
    std::string mCurrentId;
    int32_t mIndex = 0;
    int32_t mCount = 0;
    swf::CharacterHandle mRoot;
    swf::CharacterHandle mHead;
    swf::CharacterHandle mName;
    swf::CharacterHandle mTitle;
    swf::CharacterHandle mTime;
    swf::CharacterHandle mContent;
    std::unique_ptr<CTouchButton> mAccept;
    std::unique_ptr<CTouchButton> mRight;
    std::unique_ptr<CTouchButton> mLeft;
    AcceptHook mHook = nullptr;
};

class CPurchasePopWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    // The icon's frame label and the description, which may hold HTML.
    void Show(const char* iconLabel, const char* description);

private:
    swf::CharacterHandle mDescription;
    swf::CharacterHandle mIcon;
};
