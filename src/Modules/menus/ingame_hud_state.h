// The global state machine's state while the hero plays (screen type 3). It
// owns the in-game HUD screen and, every frame nothing covers the play, runs
// the level's managers; it opens the other menus on request (one a frame,
// pushed over itself), carries out the HUD movie's commands, takes and
// shares photos, buys items with coins and keeps the store's purchase
// location in step with the HUD's panels.
//
// What it asks of the rest of the game (the hero's photos, the item and
// purchase managers, the online services, the popups, the sounds, the
// menus it opens) goes through one world the game installs
// (IIngameHudStateWorld), so the state's rules are tested on their own.
// One instance exists at a time; answers that arrive later find it through
// the process-wide pointer and only act while it is the top state. Main
// thread only.
//
// It lives in its own namespace until the game's stand-in state of the same
// name is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu_base.h"
#include "menu_service.h"

class CIngameHudScreen;
class CMultiTouchTracker;

namespace hud {

// The menus the state opens; the number is the request that opens them.
enum EHudRequest : int32_t {
    kRequestNone = 0,
    kRequestPauseMap = 3,
    kRequestOptions = 4,
    kRequestSkillTree = 6,
    kRequestSocial = 8,
    kRequestShop = 10,
    kRequestLeaderboard = 11,
    kRequestOnlineStore = 13,
    kRequestBirthDate = 19,
};

// Purchase locations of the store while the HUD is up.
enum EHudPurchaseLocation : int32_t {
    kLocationHud = 156761,
    kLocationHudFailedPanel = 156762,
    kLocationHudRevivePanel = 155643,
    kLocationOutsideOffer = 111826,
    kLocationCoinShortage = 111830,
};

// One menu to open: what the request carries to it.
struct SHudMenuRequest {
    int32_t request = 0;
    // The screen type the menu returns to.
    int32_t returnType = 3;
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    std::string focusItem;
    // For the online store and a shop opened on a focus item; -1 none.
    int32_t purchaseLocation = -1;
};

// A store item the HUD can sell.
struct SHudCatalogueItem {
    std::string name;
    // 1 coins, 0 real money.
    int32_t currency = 1;
    int32_t price = 0;
    int32_t discountedPrice = 0;
    bool discounted = false;
};

// What a results menu shows: four numbers (kind 0) or four texts (kind 1),
// and what its two buttons run.
struct SHudResults {
    int32_t kind = 0;
    int32_t values[4] = {0, 0, 0, 0};
    std::string texts[4];
    std::function<void()> first;
    std::function<void()> second;
};

// The widget panels' operations whose classes are not built yet; the world
// records them until they are.
enum class EHudPanelCall {
    PhotoButtonToggle,
    PhotoButtonRefresh,
    MissionRetry,
    MissionSkip,
    MissionClose,
    Revive,
    ReviveDecline,
    ConfirmOk,
    ConfirmCancel,
    RewardClose,
    PhotoExitCamera,
    PhotoReenterCamera,
    PhotoHideReview,
    PhotoTakeShot,
    CoinText,
    PurchasePromptShow,
};

class IIngameHudStateWorld {
public:
    virtual ~IIngameHudStateWorld() = default;

    // Sounds: the first flag is 0 only for "m_map".
    virtual void PlaySound(const char* name, bool firstFlag) = 0;
    virtual void PauseAllSounds() {}
    virtual void ResumeAllSounds() {}
    virtual void StopMenuMusic() {}

    // The menus of the requests; null when the game has none of the kind.
    // The state machine owns a menu once it is pushed.
    virtual CMenuBase* MakeMenu(const SHudMenuRequest& request) = 0;
    // The results menu (screen type 12) over the play; null when the game
    // has none.
    virtual CMenuBase* MakeResultsMenu(SHudResults results) {
        (void)results;
        return nullptr;
    }

    // A panel's operation (argument: a number or a text, by the call).
    virtual void PanelCall(EHudPanelCall call, int32_t number, const char* text) = 0;

    // The hero.
    virtual void ClearHeroFlags(uint32_t flags) { (void)flags; }
    virtual int32_t FreePhotos() const { return 0; }
    virtual void SetFreePhotos(int32_t count) { (void)count; }
    // The free photos, or the Battery items once the free ones are used up.
    virtual int32_t PhotosLeft() const { return 0; }
    virtual void EnterPhotoMode() {}
    virtual void LeavePhotoMode(bool discard) { (void)discard; }
    virtual void DiscardShot() {}
    // The saved file's path, empty when nothing was saved.
    virtual std::string SaveShot() { return {}; }
    virtual void ProcessCapturedPhoto() {}
    virtual void ReportBoughtItem() {}

    // The game.
    virtual void SetCaptureRequest(bool on) { (void)on; }
    virtual bool HasCapturedImage() const { return false; }
    virtual bool LowMemoryWarning() const { return false; }
    virtual void InjectTouch(uint16_t type, int64_t id, int32_t x, int32_t y) {
        (void)type;
        (void)id;
        (void)x;
        (void)y;
    }
    virtual void OnStoreStateChange(int32_t from, int32_t to, bool flag) {
        (void)from;
        (void)to;
        (void)flag;
    }
    virtual void SkipCutScene() {}
    virtual void HudFadeIn(int32_t ms) { (void)ms; }
    virtual bool TutorialAtStep25Open() const { return false; }
    virtual void TutorialToStep26() {}
    // The level, quest, collection, arena and daily-quest managers and the
    // particle effects, in that order.
    virtual void UpdatePlay(int32_t ms) { (void)ms; }
    virtual void RenderPlay() {}
    virtual void OnEnterPlay() {}
    virtual bool IsPhone() const { return true; }
    // Both landscape orientations (the application's mask 12).
    virtual void AllowBothLandscapes() {}
    virtual void AllowOnlyCurrentOrientation() {}
    virtual void ResetCompositor() {}
    virtual void ReloadWorldState() {}

    // The player's coins; the texts.
    virtual int32_t Coins() const { return 0; }
    virtual std::string Text(const char* section, const char* key) const {
        (void)section;
        return key;
    }
    virtual std::string FormatNumber(int32_t value) const { return std::to_string(value); }
    virtual bool ItemTitle(const std::string& item, std::string& titleId) const {
        (void)item;
        (void)titleId;
        return false;
    }
    virtual bool IsInternetReachable() const { return true; }

    // The item manager's purchase of one "Battery"; its answer comes to
    // CIngameHudMenu::OnBatteryBought.
    virtual void BuyBattery() {}

    // The in-app purchase manager.
    virtual int32_t PurchaseLocation() const { return 0; }
    // Keeps the old code as the previous one when they differ.
    virtual void SetPurchaseLocation(int32_t code) { (void)code; }
    virtual bool StoreRequestFlag() const { return false; }
    virtual void ClearStoreRequestFlag() {}
    virtual bool GiftFlag() const { return false; }
    virtual void SetStoreOpened(bool opened) { (void)opened; }
    virtual void RefreshStoreState(int32_t mode) { (void)mode; }
    virtual void SetHudPurchase() {}
    virtual void SetCoinShortage() {}
    virtual void Buy(const std::string& item) { (void)item; }
    virtual std::vector<SHudCatalogueItem> CatalogueItems() const { return {}; }
    virtual void FailCatalogue() {}

    // The online services (network 4); the send calls answer 0 when
    // accepted, their answers come to CIngameHudMenu::OnSocialRequestDone.
    virtual bool IsLoggedIn() const { return false; }
    virtual int32_t SendPhotoShare(std::vector<uint8_t> photo) {
        (void)photo;
        return -1;
    }
    virtual int32_t SendSocialLogIn() { return -1; }
    virtual void ResetOnline() {}
    virtual void RequestSync() {}
    virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& data) const {
        (void)path;
        (void)data;
        return false;
    }

    // Analytics.
    virtual void TrackPause() {}
    virtual void TrackNotEnoughResources(const char* kind, const std::string& item) {
        (void)kind;
        (void)item;
    }

    // The system popups; the confirmation boxes' answers come back through
    // the state's answer operations.
    virtual void ShowWaiting() {}
    virtual void HideWaiting() {}
    virtual bool IsDialogOpen() const { return false; }
    virtual void ShowOkBox(const std::string& text) { (void)text; }
    virtual void ShowCoinShortageBox(const std::string& text) { (void)text; }
    virtual void ShowLogIn() {}
};

// What a social request answered.
struct SHudSocialResult {
    enum Kind { LogIn, PhotoShare } kind = LogIn;
    int32_t code = 0;
    bool isFirst = false;
    bool isReward = false;
    bool isNeedReload = false;
};

// The game's objects reach the state as a game screen (IGameScreen): its
// clock, its controls by index and the camera drag of control 19.
class CIngameHudMenu final : public CMenuBase, public IGameScreen {
public:
    static void SetWorld(IIngameHudStateWorld* world);
    static IIngameHudStateWorld* GetWorld();
    static CIngameHudMenu* GetInstance();

    // With a movie, enters over it (already loaded) instead of loading the
    // HUD movie (tests, fuzzing).
    explicit CIngameHudMenu(CSwfMovie* movie = nullptr);
    ~CIngameHudMenu() override;

    bool IsType(int32_t type) const override { return type == 3; }
    int64_t GetClockMs() const override { return mClockMs; }
    int32_t GetCurrentControlIndex() const override;
    CControlBtn* GetHudControl(int32_t index) override;
    CControlBtn* GetControlBtn(int32_t index) override { return GetHudControl(index); }
    // The drag of control 19 over the last update.
    const HudTouchInput* GetHudTouchInput() const override { return &mTouchInput; }
    int32_t OnEnter() override;
    void OnExit() override;
    // True once the HUD has left the screens (a hard reset took its play
    // away); a HUD made but not yet entered has not.
    bool HasLeft() const { return mLeft; }
    bool OnEvent(kqf::CoreEvent& event) override;
    void Update(int32_t ms) override;
    void Render() override;
    void OnPause() override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    void QueueMenu(CMenuBase* menu);
    void SetCoinCount(int32_t coins);
    void UpdatePurchaseLocation();
    void BuyItemWithCoins(const std::string& item);
    void PromptItemPurchase(const std::string& item);
    void LoadCatalogue();
    void PressMiniMap(bool down);
    void OpenMapAfterResume();
    // Push the results menu over the play and hold the play until it goes.
    void ShowResults(int32_t first, int32_t second, int32_t third, int32_t fourth,
                     std::function<void()> onFirst, std::function<void()> onSecond);
    void ShowResultsTexts(std::string first, std::string second, std::string third,
                          std::string fourth, std::function<void()> onFirst,
                          std::function<void()> onSecond);

    // Answers of other services; each acts only while the HUD is on top. A
    // Battery answer that comes while another state is on top is kept and
    // acted on at the HUD's next update on top, as that Battery is spent.
    static void OnBatteryBought(int32_t code, bool withPurchase);
    static void OnShareLogInAnswer(int32_t answer);
    static void OnSocialRequestDone(const SHudSocialResult& result);
    static void OnCoinShortageAnswer(int32_t answer);

    // What the game's frame reads: the play does not step while the state
    // is covered or paused.
    bool IsInactive() const { return IsCovered() || IsPaused(); }
    // The game pauses with the HUD on top and no popup showing; it asks for
    // a refresh when it resumes.
    void HandlePause(bool paused);
    void RequestRefresh();
    // While set only the camera settings and the guide arrow advance.
    bool firstStatus = false;
    // With the first set, not even those.
    bool secondStatus = false;
    bool thirdStatus = false;
    // An overlay screen is open.
    bool fourthStatus = false;
    // The flags the graphs set on the HUD screen.
    IngameHudScreenFlags screenFlags;

    void Suspend() { mSuspended = true; }
    void Unsuspend() { mSuspended = false; }
    bool IsSuspended() const { return mSuspended; }

    CIngameHudScreen* GetHudScreen() const { return mHud; }
    int32_t PendingRequest() const { return mRequest; }
    void SetRequest(int32_t request) { mRequest = request; }
    void SetSkillTreeArguments(int32_t first, int32_t second) {
        mSkillFirst = first;
        mSkillSecond = second;
    }
    void SetOptionsArgument(int32_t argument) { mOptionsArgument = argument; }
    void SetModalPanelOpen(bool open) { mModalPanel = open; }
    bool IsModalPanelOpen() const { return mModalPanel; }
    bool IsPhotoMode() const { return mPhotoMode; }
    bool IsPhotoInProgress() const { return mPhotoInProgress; }
    bool IsPhotoTaken() const { return mPhotoTaken; }
    int32_t PendingShares() const { return mPendingShares; }
    bool IsShareInProgress() const { return mShareInProgress; }
    const std::string& ShopFocusItem() const { return mShopFocus; }
    const std::string& PurchaseItem() const { return mPurchaseItem; }
    int32_t PendingStoreLocation() const { return mStoreLocation; }
    bool IsCatalogueLoaded() const { return mCatalogueLoaded; }
    bool IsMiniMapPressHeld() const { return mMiniMapHeld; }

private:
    void CarryOut(int32_t request);
    void PushResults(SHudResults results);
    void Push(const SHudMenuRequest& request, bool suspend);
    void TakeShot();
    void HandleBatteryAnswer(int32_t code, bool withPurchase);
    void ShareShot();
    void CoinShortage(const std::string& item);
    const SHudCatalogueItem* FindCatalogueItem(const std::string& item) const;
    bool IsWidgetVisible(int32_t index) const;
    void HideWidget(int32_t index);
    void Sound(const char* name);
    bool IsTop() const;

    // Owned through the menu base, which unloads and deletes it on exit.
    CIngameHudScreen* mHud = nullptr;
    std::unique_ptr<CMultiTouchTracker> mTracker;
    int32_t mStoreLocation = 0;
    bool mShopPrepared = false;
    int32_t mSkillFirst = 0;
    int32_t mSkillSecond = 0;
    int32_t mRequest = 0;
    bool mPhotoMode = false;
    bool mPhotoInProgress = false;
    bool mPhotoTaken = false;
    // A Battery answer that came while another state was on top: the
    // Battery is already spent, so the shot waits for the HUD's next update.
    bool mBatteryAnswerHeld = false;
    int32_t mHeldBatteryCode = 0;
    bool mHeldBatteryPurchase = false;
    bool mModalPanel = false;
    int32_t mPendingShares = 0;
    bool mShareInProgress = false;
    std::string mShopFocus;
    CMenuBase* mPreparedShop = nullptr;
    int32_t mOptionsArgument = 0;
    bool mMiniMapHeld = false;
    std::vector<SHudCatalogueItem> mCatalogue;
    bool mCatalogueLoaded = false;
    std::string mPurchaseItem;
    bool mSuspended = false;
    CSwfMovie* mGivenMovie = nullptr;
    int64_t mClockMs = 0;
    bool mLeft = false;
    HudTouchInput mTouchInput;
};

// The coin picture the purchase prompt prints after the price.
inline constexpr const char* kCoinPicture =
    "<img src='NA_Coin.png' width='60' height='52' style='vertical-align:middle;'>";

}  // namespace hud
