// The pause menu (state type 4): opens over the blurred world with the map
// music, shows the city map, the coin or arena balance, the collection bar,
// the sale and event countdowns and the news badge, and leads to the game,
// the main menu and the other menus. A button stores its action and plays
// "hide" on "igm"; the movie's "FadeOut" makes it pending; the next update
// carries it out. Made by the in-game HUD and the screen factory; owns its
// CIngameMenuScreen. Main thread only.
#pragma once

#include <cstdint>

#include "menu_base.h"
#include "ui/script/character_handle.h"

class CIngameMenuScreen;

class CIngameMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 4;
    // The purchase location of the pause menu.
    static constexpr int32_t kPurchaseLocation = 155642;
    // The version the promotion overlay is launched with.
    static constexpr const char* kOverlayVersion = "1.3.1e";

    CIngameMenu();
    ~CIngameMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override;
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;
    void PushScreen(CMenuBase* next) override;
    void OnCoinsChanged(int32_t coins) override { SetCoinCount(coins); }

    void SetCoinCount(int32_t value);
    void RefreshCoins();
    void SetCollectionBar(int32_t percent);
    void OnTutorialTap();
    void OnBackToMainMenuAnswer(int32_t button);

    CIngameMenuScreen* GetIgmScreen() const;
    int32_t PendingAction() const { return mPendingAction; }
    int32_t ChosenAction() const { return mChosenAction; }
    bool IsMapLocked() const { return mMapLocked; }
    bool IsMainMenuQuestionOpen() const { return mMainMenuQuestion; }
    float SavedTimeSpeed() const { return mSavedTimeSpeed; }
    static float BlurFactor();

private:
    void Choose(int32_t action);
    void HidePopup();
    bool CheckInternet();
    void CarryOutPending();
    static void OnQuestionAnswer(int32_t result, void* user);
    static void OnOverlayClosed(const char* text, void* user);

    int32_t mPendingAction = 0;
    int32_t mChosenAction = 0;
    int32_t mUnreadNews = 0;
    swf::CharacterHandle mMenuClip;
    bool mNewsOpened = false;
    bool mMapLocked = false;
    swf::CharacterHandle mPopupClip;
    swf::CharacterHandle mMeBadgeText;
    swf::CharacterHandle mMeBadge;
    swf::CharacterHandle mNewsBadgeText;
    swf::CharacterHandle mNewsBadge;
    float mSavedTimeSpeed = 1.0f;
    int32_t mTutorialTaps = 0;
    bool mMainMenuQuestion = false;
};
