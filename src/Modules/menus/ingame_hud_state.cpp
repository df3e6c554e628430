/*
 * Runs the in-game HUD as one state of the state machine: movie commands, button presses and late
 * service answers mostly leave a request number or a flag behind, and the next Update acts on it.
 * Each update settles captured photos and held answers first, then opens at most one requested
 * menu, and only then steps the controls and the play. Effects on the rest of the game go mainly
 * through the installed world object. Opening most menus suspends the play, and OnResume lifts
 * that when the covering menu has gone. Static answer callbacks reach the current HUD through a
 * process-wide pointer, which can be null.
 */
#include "ingame_hud_state.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "control_btn.h"
#include "game_trace.h"
#include "hud_manager.h"
#include "hud_widget.h"
#include "ingame_hud_screen.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "multi_touch_tracker.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "text_format.h"
#include "ui/script_objects/builtin_registry.h"
#include "vertix/device.h"

namespace hud {
namespace {

// Borrowed, not owned: whoever calls SetWorld must keep the world alive until it is replaced or
// set back to null.
IIngameHudStateWorld* gWorld = nullptr;
// Set by the constructor and read by the static answer callbacks, which may run after the HUD is
// gone and so test it for null first.
CIngameHudMenu* gInstance = nullptr;

// The minimap button's place on the screen, found once.
bool gMiniMapStored = false;
int32_t gMiniMapX = 0;
int32_t gMiniMapY = 0;

// Without a game the state acts on nothing.
class CQuietStateWorld final : public IIngameHudStateWorld {
public:
    void PlaySound(const char*, bool) override {}
    CMenuBase* MakeMenu(const SHudMenuRequest&) override { return nullptr; }
    void PanelCall(EHudPanelCall, int32_t, const char*) override {}
};

// Methods can use the returned reference without a null test. The quiet world overrides just the
// pure virtual calls; the rest fall back to the interface's defaults, such as 0 coins and not
// being logged in.
IIngameHudStateWorld& HudStateWorld() {
    static CQuietStateWorld quiet;
    return gWorld != nullptr ? *gWorld : quiet;
}

// A null text matches nothing, not even an empty expected string. The comparison is exact and
// case-sensitive, so "Missionfailed" and "MissionFailed" are different names.
bool Is(const char* text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

// Cleared from the hero's flags on each way out of the failed-mission panel: retry, skip and
// close.
constexpr uint32_t kHeroStatusFailedPanel = 4096;
// Widget indexes. IsWidgetVisible and HideWidget look an index up in CHudManager, while most panel
// calls hand it to the world as their number.
constexpr int32_t kWidgetCoins = 10;
constexpr int32_t kWidgetReward = 60;
constexpr int32_t kWidgetArenaTips = 61;
constexpr int32_t kWidgetRevive = 38;
constexpr int32_t kWidgetConfirm = 39;
constexpr int32_t kWidgetMissionFailed = 40;
constexpr int32_t kWidgetPhoto = 44;
constexpr int32_t kWidgetPhotoButton = 47;
constexpr int32_t kWidgetPurchasePrompt = 72;

}  // namespace

void CIngameHudMenu::SetWorld(IIngameHudStateWorld* world) {
    gWorld = world;
}

IIngameHudStateWorld* CIngameHudMenu::GetWorld() {
    return gWorld;
}

CIngameHudMenu* CIngameHudMenu::GetInstance() {
    return gInstance;
}

CIngameHudMenu::CIngameHudMenu(CSwfMovie* movie) : mGivenMovie(movie) {
    SetScreenType(3);
    gInstance = this;
}

// The pointer is cleared only while it still names this object. If a newer HUD was constructed
// before this one is destroyed, the newer one stays reachable.
CIngameHudMenu::~CIngameHudMenu() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

int32_t CIngameHudMenu::OnEnter() {
    IIngameHudStateWorld& world = HudStateWorld();
    // The movie's first frame tells the state it has scaled ("allHudScaled")
    // while it loads, before the menu base's entry would register the
    // command natives; without them that one command would be lost and the
    // controls would never start.
    swf::registerNativeFunction("FScommand", FScommandCallback);
    swf::registerNativeFunction("LOGcommand", LOGcommandCallback);
    mHud = new CIngameHudScreen(this);
    SetScreen(mHud);
    // A movie given to the constructor is used as it is; otherwise the screen loads its own.
    // Either way the natives above must already be registered.
    if (mGivenMovie != nullptr) {
        mHud->LoadOn(mGivenMovie);
    } else {
        mHud->Load();
    }
    CMenuBase::OnEnter();
    world.ResetCompositor();
    // mTracker holds a tracker only when this state made it. One that was already current is left
    // out of mTracker, so the reset in OnExit does not destroy it.
    if (CMultiTouchTracker::GetCurrent() == nullptr) {
        mTracker = std::make_unique<CMultiTouchTracker>();
        mTracker->Init();
    }
    // The random-quest director and the fog map's picture in the movie.
    world.OnEnterPlay();
    world.RefreshStoreState(1);
    world.SetPurchaseLocation(kLocationHud);
    return 1;
}

void CIngameHudMenu::OnExit() {
    // The base's exit takes the screen with it, so mHud is cleared straight afterwards. The object
    // itself can still be found through gInstance until it is destroyed, and the null tests on
    // mHud are what keep later calls off the deleted screen.
    CMenuBase::OnExit();
    mLeft = true;
    mHud = nullptr;
    mTracker.reset();
    HudStateWorld().SetStoreOpened(false);
}

bool CIngameHudMenu::OnEvent(kqf::CoreEvent& event) {
    // The engine's log lines travel as events; they are no input.
    const int32_t logType = vertix::getLogEventType();
    if (GetInputCooldown() > 0 || (logType >= 0 && event.type == logType)) {
        return false;
    }
    // The tracker sees the event before the menu base and the screen. The result is the screen's
    // answer alone; what the base returns is not used.
    if (CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent()) {
        tracker->OnEvent(event);
    }
    CMenuBase::OnEvent(event);
    return mHud != nullptr && mHud->OnEvent(event);
}

int32_t CIngameHudMenu::GetCurrentControlIndex() const {
    return mHud != nullptr ? mHud->GetActiveControl() : -1;
}

CControlBtn* CIngameHudMenu::GetHudControl(int32_t index) {
    return mHud != nullptr ? mHud->GetControl(index) : nullptr;
}

void CIngameHudMenu::Update(int32_t ms) {
    IIngameHudStateWorld& world = HudStateWorld();
    // The clock advances before any of the early returns below, so GetClockMs also counts updates
    // in which the play is paused, suspended or behind a dialog.
    mClockMs += ms;
    // A frame that does not run the controls turns no camera.
    mTouchInput.cameraDrag = 0;
    // Second half of a shot: TakeShot or HandleBatteryAnswer sets mPhotoTaken and asks for a
    // capture, and a later update finds the image here. The flag is dropped first so one image is
    // processed once, and the capture request is withdrawn only after the image has been used.
    if (mPhotoTaken && world.HasCapturedImage()) {
        mPhotoTaken = false;
        world.ProcessCapturedPhoto();
        world.PanelCall(EHudPanelCall::PhotoTakeShot, kWidgetPhoto, nullptr);
        world.SetCaptureRequest(false);
    }
    // After the capture check, so a shot granted here is captured only once
    // a frame has been drawn.
    if (mBatteryAnswerHeld && IsTop()) {
        mBatteryAnswerHeld = false;
        HandleBatteryAnswer(mHeldBatteryCode, mHeldBatteryPurchase);
    }
    if (mHud != nullptr) {
        CControlBtn* miniMap = mHud->GetControl(CIngameHudScreen::kMiniMapButton);
        // Resetting the button consumes the press, so one tap asks for the map once. With a modal
        // panel open the press is still consumed but opens nothing, and the update ends here.
        if (miniMap != nullptr && miniMap->pressed) {
            miniMap->Reset();
            if (mModalPanel) {
                return;
            }
            mRequest = kRequestPauseMap;
        }
    }
    // Ends a press that PressMiniMap(true) began, so the injected touch has both a begin and an
    // end without the caller having to release it.
    if (mMiniMapHeld) {
        PressMiniMap(false);
    }
    // The request is a single slot, so of several made between two updates the last one wins.
    // Sounds are paused before the menu opens and come back in OnResume.
    if (mRequest != kRequestNone) {
        world.PauseAllSounds();
        const int32_t request = mRequest;
        CarryOut(request);
        mRequest = kRequestNone;
    }
    // Tested after the request is carried out: a menu that suspends the play stops it in this same
    // update, not one update later.
    if (IsPaused() || mSuspended) {
        return;
    }
    if (world.LowMemoryWarning()) {
        return;
    }
    CMenuBase::Update(ms);
    // Read after the base's update, which is where the controls are stepped. The two deltas are
    // packed into the one value that the game objects read through GetHudTouchInput.
    if (mHud != nullptr) {
        if (const CControlBtn* drag = mHud->GetControl(CIngameHudScreen::kCameraDrag)) {
            mTouchInput.cameraDrag = HudTouchInput::Pack(drag->frameDelta.x, drag->frameDelta.y);
        }
    }
    // Photo mode and modal panels hold back the play and the tracker but not the controls, which
    // were already updated above. Moving this test higher would freeze the panel's own buttons.
    if (mPhotoMode || mModalPanel) {
        return;
    }
    if (world.IsDialogOpen()) {
        return;
    }
    world.UpdatePlay(ms);
    if (CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent()) {
        tracker->Update();
    }
}

void CIngameHudMenu::Push(const SHudMenuRequest& request, bool suspend) {
    if (CMenuBase* menu = HudStateWorld().MakeMenu(request)) {
        PushScreen(menu);
    } else {
        kqf::Console::Println("[hud] the game has no menu for request %d", request.request);
    }
    if (suspend) {
        Suspend();
    }
}

void CIngameHudMenu::ShowResults(int32_t first, int32_t second, int32_t third, int32_t fourth,
                                 std::function<void()> onFirst, std::function<void()> onSecond) {
    // Numbers travel as kind 0 and texts as kind 1; the unused half of the structure keeps its
    // defaults, so the menu must look at kind before it reads either.
    SHudResults results;
    results.kind = 0;
    results.values[0] = first;
    results.values[1] = second;
    results.values[2] = third;
    results.values[3] = fourth;
    results.first = std::move(onFirst);
    results.second = std::move(onSecond);
    PushResults(std::move(results));
}

void CIngameHudMenu::ShowResultsTexts(std::string first, std::string second, std::string third,
                                      std::string fourth, std::function<void()> onFirst,
                                      std::function<void()> onSecond) {
    SHudResults results;
    results.kind = 1;
    results.texts[0] = std::move(first);
    results.texts[1] = std::move(second);
    results.texts[2] = std::move(third);
    results.texts[3] = std::move(fourth);
    results.first = std::move(onFirst);
    results.second = std::move(onSecond);
    PushResults(std::move(results));
}

void CIngameHudMenu::PushResults(SHudResults results) {
    // Copied out before the move below, because the message for a missing menu still needs it.
    const int32_t kind = results.kind;
    CMenuBase* menu = HudStateWorld().MakeResultsMenu(std::move(results));
    if (menu == nullptr) {
        // Only the results menu's leaving would resume the play, so without
        // one the play is not held.
        kqf::Console::Println("[hud] the game has no results menu (kind %d)", kind);
        return;
    }
    PushScreen(menu);
    Suspend();
}

void CIngameHudMenu::CarryOut(int32_t request) {
    IIngameHudStateWorld& world = HudStateWorld();
    SHudMenuRequest menu;
    menu.request = request;
    switch (request) {
        // The play is suspended for the map, unlike the social menu, which is pushed with the play
        // left unsuspended.
        case kRequestPauseMap:
            world.TrackPause();
            Push(menu, true);
            Sound("ev_sfx_ui_map_open");
            return;
        case kRequestOptions:
            menu.first = 1;
            menu.second = mOptionsArgument;
            // The options argument serves one opening and goes back to 0, while the skill tree's
            // two arguments keep their values until they are set again.
            mOptionsArgument = 0;
            Push(menu, true);
            return;
        case kRequestSkillTree:
            // Called on the world directly because Sound passes true as the first flag, and this
            // name needs false.
            world.PlaySound("m_map", false);
            menu.first = mSkillFirst;
            menu.second = mSkillSecond;
            Push(menu, true);
            return;
        case kRequestSocial:
            Push(menu, false);
            return;
        case kRequestShop:
            world.PlaySound("m_map", false);
            // A shop handed over by QueueMenu is pushed as it is, and a focus item is then
            // ignored. Otherwise one is made from the request: after "icon_1" on the failed panel,
            // focusItem is "Hyper_Potion" and purchaseLocation is kLocationHudFailedPanel, 156762.
            if (mShopPrepared && mPreparedShop != nullptr) {
                PushScreen(mPreparedShop);
                Suspend();
            } else {
                menu.first = 0;
                menu.focusItem = mShopFocus;
                if (!mShopFocus.empty()) {
                    menu.purchaseLocation = kLocationHudFailedPanel;
                }
                Push(menu, true);
            }
            // All three are one-shot. A focus item left behind would be carried into the next shop
            // opening, and the prepared menu must not be pushed twice.
            mShopFocus.clear();
            mPreparedShop = nullptr;
            mShopPrepared = false;
            return;
        case kRequestLeaderboard:
            Push(menu, true);
            return;
        case kRequestOnlineStore:
            // A stored location is used for one opening. After a coin shortage it is 111830; that
            // goes into the request, and -1 then keeps it from being attached to the next store
            // visit.
            if (mStoreLocation != -1) {
                menu.purchaseLocation = mStoreLocation;
                mStoreLocation = -1;
            }
            Push(menu, true);
            return;
        case kRequestBirthDate:
            menu.returnType = 2;
            Push(menu, true);
            return;
        default:
            Suspend();
            return;
    }
}

void CIngameHudMenu::HandlePause(bool paused) {
    GameTrace("Hud.HandlePause(%d)", paused ? 1 : 0);
}

void CIngameHudMenu::RequestRefresh() {
    GameTrace("Hud.Refresh");
}

void CIngameHudMenu::Render() {
    HudStateWorld().RenderPlay();
    CMenuBase::Render();
}

void CIngameHudMenu::OnPause() {
    // Covering the HUD hides its controls and, on a phone, frees both landscape orientations.
    // OnResume does the reverse, so the two methods should be changed together.
    CMenuBase::OnPause();
    if (mHud != nullptr) {
        mHud->HideAllControls();
    }
    IIngameHudStateWorld& world = HudStateWorld();
    if (world.IsPhone()) {
        world.AllowBothLandscapes();
    }
}

void CIngameHudMenu::OnResume() {
    IIngameHudStateWorld& world = HudStateWorld();
    if (mHud != nullptr) {
        mHud->OnResume();
    }
    CMenuBase::OnResume();
    // The menu that covered the play has popped.
    Unsuspend();
    // Must come before UpdatePurchaseLocation, which clears this flag; after it the request for
    // the shop would be lost.
    if (world.StoreRequestFlag()) {
        mRequest = kRequestShop;
    }
    UpdatePurchaseLocation();
    // There is just one pending request, so a set gift flag replaces the shop request made above.
    if (world.GiftFlag()) {
        mRequest = kRequestSocial;
    }
    if (!IsWidgetVisible(kWidgetCoins)) {
        SetCoinCount(world.Coins());
    }
    if (IsWidgetVisible(kWidgetPhotoButton)) {
        world.PanelCall(EHudPanelCall::PhotoButtonRefresh, kWidgetPhotoButton, nullptr);
    }
    world.ResetCompositor();
    if (CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent()) {
        tracker->Reset();
    }
    world.ResumeAllSounds();
    world.StopMenuMusic();
    if (world.IsPhone()) {
        world.AllowOnlyCurrentOrientation();
    }
}

// Takes only a menu of screen type 6; null or another type is ignored and stays with the caller.
// An accepted menu is kept as a plain pointer until the next update pushes it through CarryOut.
void CIngameHudMenu::QueueMenu(CMenuBase* menu) {
    if (menu == nullptr || menu->GetScreenType() != 6) {
        return;
    }
    mRequest = kRequestShop;
    mPreparedShop = menu;
    mShopPrepared = true;
}

void CIngameHudMenu::SetCoinCount(int32_t coins) {
    // For CoinText the number is the amount of coins, not a widget index.
    HudStateWorld().PanelCall(EHudPanelCall::CoinText, coins, nullptr);
}

void CIngameHudMenu::UpdatePurchaseLocation() {
    IIngameHudStateWorld& world = HudStateWorld();
    // The outside-offer location does not last: the choice at the end of this method replaces it
    // at once, and it remains only as the previous code the purchase manager keeps.
    if (world.StoreRequestFlag()) {
        world.SetStoreOpened(true);
        world.SetPurchaseLocation(kLocationOutsideOffer);
        world.ClearStoreRequestFlag();
    } else if (world.PurchaseLocation() == kLocationHud) {
        return;
    }
    // The failed-mission panel is tested first, so it decides the location when both panels are
    // visible. With neither visible the plain HUD location is set.
    if (IsWidgetVisible(kWidgetMissionFailed)) {
        world.SetPurchaseLocation(kLocationHudFailedPanel);
    } else if (IsWidgetVisible(kWidgetRevive)) {
        world.SetPurchaseLocation(kLocationHudRevivePanel);
    } else {
        world.SetPurchaseLocation(kLocationHud);
    }
}

void CIngameHudMenu::OnCommand(const char* command, const char* argument) {
    // Commands that arrive during the input cooldown are dropped, not queued. Past this point the
    // tests form one long chain rather than a switch, and most branches do not return, so a new
    // branch must not match a command that another one already handles.
    if (GetInputCooldown() > 0 || command == nullptr) {
        return;
    }
    IIngameHudStateWorld& world = HudStateWorld();
    const char* arg = argument != nullptr ? argument : "";
    if (Is(command, "ShowHide_TakePhotoBtn")) {
        world.PanelCall(EHudPanelCall::PhotoButtonToggle, kWidgetPhotoButton, nullptr);
        return;
    }
    if (Is(command, "btnskipPressed")) {
        Sound("ev_sfx_ui_menu_play");
        world.SkipCutScene();
        world.HudFadeIn(2000);
        return;
    }
    if (Is(command, "allHudScaled") && mHud != nullptr) {
        mHud->SetControlsReady();
    }
    if (Is(command, "btnAddPressed")) {
        mRequest = kRequestOnlineStore;
    }
    // Names with a leading underscore only play a sound; the same name without it does the work.
    // The two arrive as separate commands, so neither branch can stand in for the other.
    if (Is(command, "_btnAddPressed")) {
        Sound("ev_sfx_button_menu_buy");
    }
    // The argument tells which panel sent the command. It has to be tested because panels share
    // button names: btnXPressed comes from the tips, the failed-mission and the revive panels.
    if (Is(arg, "RuckvaneTips")) {
        if (Is(command, "btnGoPressed")) {
            HideWidget(kWidgetArenaTips);
            mRequest = kRequestLeaderboard;
            Sound("ev_sfx_menu_select");
        }
        if (Is(command, "btnXPressed")) {
            HideWidget(kWidgetArenaTips);
            Sound("ev_sfx_menu_back");
        }
    }
    if (Is(arg, "Missionfailed")) {
        if (Is(command, "btnRetryPressed")) {
            Sound("ev_sfx_ui_menu_play");
            world.PanelCall(EHudPanelCall::MissionRetry, kWidgetMissionFailed, nullptr);
            world.ClearHeroFlags(kHeroStatusFailedPanel);
        }
        if (Is(command, "btnSkipPressed")) {
            world.PanelCall(EHudPanelCall::MissionSkip, kWidgetMissionFailed, nullptr);
            world.ClearHeroFlags(kHeroStatusFailedPanel);
        }
        if (Is(command, "btnXPressed")) {
            Sound("ev_sfx_menu_back");
            world.PanelCall(EHudPanelCall::MissionClose, kWidgetMissionFailed, nullptr);
            world.ClearHeroFlags(kHeroStatusFailedPanel);
        }
    }
    if (Is(command, "_MissFailedItemPressed")) {
        Sound("ev_sfx_menu_select");
    }
    if (Is(command, "MissFailedItemPressed")) {
        // An argument other than the three icons leaves the focus empty, and the shop then opens
        // without a focus item or a purchase location.
        mRequest = kRequestShop;
        mShopFocus = Is(arg, "icon_0")   ? "Tarrow_gene"
                     : Is(arg, "icon_1") ? "Hyper_Potion"
                     : Is(arg, "icon_2") ? "Nano_Structure"
                                         : "";
    }
    if (Is(arg, "Revive")) {
        if (Is(command, "btnUseRevivePressed")) {
            Sound("ev_sfx_menu_select");
            world.PanelCall(EHudPanelCall::Revive, kWidgetRevive, nullptr);
        }
        if (Is(command, "btnXPressed")) {
            Sound("ev_sfx_menu_select");
            world.PanelCall(EHudPanelCall::ReviveDecline, kWidgetRevive, nullptr);
        }
    }
    if (Is(arg, "PurchasePop")) {
        if (Is(command, "btnYesPressed")) {
            Sound("ev_sfx_ui_buy");
            HideWidget(kWidgetPurchasePrompt);
            // The prompt's item, taken: one prompt buys once, so a second
            // press that reaches the state (a double tap, a command queued
            // behind the hide) spends nothing. Buying may open another
            // prompt.
            const std::string item = std::move(mPurchaseItem);
            // A moved-from string has unspecified contents, so this clear is what guarantees it is
            // empty.
            mPurchaseItem.clear();
            BuyItemWithCoins(item);
            return;
        }
        if (Is(command, "btnNoPressed")) {
            Sound("ev_sfx_menu_back");
            HideWidget(kWidgetPurchasePrompt);
            mPurchaseItem.clear();
            return;
        }
    }
    if (Is(arg, "ConfirmBox")) {
        if (Is(command, "btnOkPressed")) {
            world.PanelCall(EHudPanelCall::ConfirmOk, 1, nullptr);
        }
        if (Is(command, "btnCancelPressed")) {
            world.PanelCall(EHudPanelCall::ConfirmCancel, 0, nullptr);
        }
    }
    if (Is(arg, "Reward")) {
        if (Is(command, "btnClaimPressed")) {
            world.PanelCall(EHudPanelCall::RewardClose, kWidgetReward, nullptr);
        }
        if (Is(command, "_btnClaimPressed")) {
            Sound("ev_sfx_menu_back");
        }
    }
    if (Is(command, "btnPressedOpenShop")) {
        mRequest = kRequestShop;
        return;
    }
    if (Is(command, "btnNotePressed")) {
        if (Is(arg, "IconShop") && mHud != nullptr) {
            // The note is hidden as soon as it is pressed, while the menu it leads to opens on the
            // next update.
            mHud->SetNoteVisible(1, false);
            mRequest = kRequestShop;
        }
        if (Is(arg, "IconSkill") && mHud != nullptr) {
            mHud->SetNoteVisible(2, false);
            mRequest = kRequestSkillTree;
        }
    }
    if (Is(command, "Exclamation") && mHud != nullptr) {
        mHud->SetNoteVisible(3, false);
    }
    // Photo0 sends the buttons of the finished shot (delete, save, share) and Photo1 those of the
    // camera (back, photograph). Both send FadeOut: the first leaves the camera view, the second
    // hides the review and unlocks the shutter.
    if (Is(arg, "Photo0")) {
        if (Is(command, "FadeOut")) {
            world.PanelCall(EHudPanelCall::PhotoExitCamera, kWidgetPhoto, nullptr);
        }
        if (Is(command, "btnDeletePressed")) {
            mPhotoInProgress = false;
            world.DiscardShot();
            // Asked after the shot is discarded. With at least one photo left the player goes back
            // to the camera; with none, photo mode ends.
            if (world.PhotosLeft() < 1) {
                world.LeavePhotoMode(true);
                mPhotoMode = false;
                world.PanelCall(EHudPanelCall::PhotoExitCamera, kWidgetPhoto, nullptr);
                world.PanelCall(EHudPanelCall::PhotoHideReview, kWidgetPhoto, nullptr);
            } else {
                world.PanelCall(EHudPanelCall::PhotoReenterCamera, kWidgetPhoto, nullptr);
            }
        }
        if (Is(command, "_btnDeletePressed")) {
            Sound("ev_sfx_mc_camera_delete_picture");
        }
        if (Is(command, "btnSavePressed")) {
            mPhotoInProgress = false;
            world.SaveShot();
            world.LeavePhotoMode(false);
            mPhotoMode = false;
            world.PanelCall(EHudPanelCall::PhotoExitCamera, kWidgetPhoto, nullptr);
            world.PanelCall(EHudPanelCall::PhotoHideReview, kWidgetPhoto, nullptr);
        }
        if (Is(command, "_btnSavePressed")) {
            Sound("ev_sfx_mc_camera_save_picture");
        }
        if (Is(command, "btnSharePressed")) {
            ShareShot();
        }
        if (Is(command, "_btnSharePressed")) {
            Sound("ev_sfx_menu_select");
        }
    }
    if (Is(arg, "Photo1")) {
        if (Is(command, "FadeOut")) {
            mPhotoInProgress = false;
            world.PanelCall(EHudPanelCall::PhotoHideReview, kWidgetPhoto, nullptr);
        }
        if (Is(command, "btnPhotoBackPressed")) {
            world.LeavePhotoMode(false);
            mPhotoMode = false;
            world.PanelCall(EHudPanelCall::PhotoExitCamera, kWidgetPhoto, nullptr);
            world.PanelCall(EHudPanelCall::PhotoHideReview, kWidgetPhoto, nullptr);
        }
        if (Is(command, "_btnPhotoBackPressed")) {
            Sound("ev_sfx_menu_select");
        }
        if (Is(command, "btnPhotographyPressed")) {
            TakeShot();
        }
        if (Is(command, "_btnPhotographyPressed")) {
            Sound("ev_camera_take_picture");
        }
    }
    if (Is(arg, "PhotoBtn")) {
        if (Is(command, "btnPhotoPressed")) {
            HideWidget(kWidgetPhotoButton);
            if (world.TutorialAtStep25Open()) {
                world.TutorialToStep26();
            }
            world.EnterPhotoMode();
            mPhotoMode = true;
            // Entering photo mode unlocks the shutter, whatever state the last shot was left in.
            mPhotoInProgress = false;
        }
        if (Is(command, "_btnPhotoPressed")) {
            Sound("ev_sfx_mc_camera_draw");
        }
    }
}

void CIngameHudMenu::TakeShot() {
    // The shutter lock: a second press does nothing until the shot is deleted or saved, the camera
    // has faded out, the Battery purchase fails or photo mode is entered again.
    if (mPhotoInProgress) {
        return;
    }
    mPhotoInProgress = true;
    IIngameHudStateWorld& world = HudStateWorld();
    const int32_t free = world.FreePhotos();
    // With 3 free photos the count becomes 2; with 1 it becomes -1, so this line never stores 0.
    // At 0 or below the shot waits for a Battery, and the capture starts only when the answer
    // arrives.
    if (free >= 1) {
        // From the last free photo on the hero counts its Battery items.
        world.SetFreePhotos(free - 1 == 0 ? -1 : free - 1);
        mPhotoTaken = true;
        world.SetCaptureRequest(true);
        return;
    }
    world.ShowWaiting();
    world.BuyBattery();
}

void CIngameHudMenu::OnBatteryBought(int32_t code, bool withPurchase) {
    CIngameHudMenu* hud = gInstance;
    if (hud == nullptr) {
        return;
    }
    if (!hud->IsTop()) {
        // The Battery is spent whatever is on top: dropping the answer would
        // lose it and leave the shutter locked. The request is over, so its
        // waiting popup goes now; the rest waits for the HUD to be on top.
        HudStateWorld().HideWaiting();
        hud->mBatteryAnswerHeld = true;
        hud->mHeldBatteryCode = code;
        hud->mHeldBatteryPurchase = withPurchase;
        return;
    }
    hud->HandleBatteryAnswer(code, withPurchase);
}

void CIngameHudMenu::HandleBatteryAnswer(int32_t code, bool withPurchase) {
    IIngameHudStateWorld& world = HudStateWorld();
    // For an answer that was held back the popup is already gone, and this call hides it a second
    // time. An answer that comes straight here still needs it.
    world.HideWaiting();
    if (code == 0) {
        mPhotoTaken = true;
        world.SetCaptureRequest(true);
        if (withPurchase) {
            world.ReportBoughtItem();
        }
        return;
    }
    world.ShowOkBox(world.Text("UI", code == -20004 ? "UI_ServerError" : "UI_Request_TimeOut"));
    // Without this a failed purchase would leave the shutter locked, since no photo follows that
    // could be saved or deleted.
    mPhotoInProgress = false;
}

void CIngameHudMenu::ShareShot() {
    IIngameHudStateWorld& world = HudStateWorld();
    if (!world.IsLoggedIn()) {
        world.ShowLogIn();
        return;
    }
    // The shot is saved first because the share sends the bytes of the saved file. An empty path
    // or a failed read ends here, before anything is counted as pending.
    const std::string path = world.SaveShot();
    std::vector<uint8_t> photo;
    if (path.empty() || !world.ReadFile(path, photo)) {
        // Nothing to send: the player sees the failure a lost request shows.
        kqf::Console::Println("[hud] cannot read the photo '%s' to share it", path.c_str());
        world.ShowOkBox(world.Text("UI", "UI_Request_TimeOut"));
        return;
    }
    // Only an accepted request is counted. Counting a refused one would raise mPendingShares with
    // no answer to lower it, and the waiting popup would outlive the real requests.
    if (world.SendPhotoShare(std::move(photo)) == 0) {
        ++mPendingShares;
        world.ShowWaiting();
    }
}

void CIngameHudMenu::OnShareLogInAnswer(int32_t answer) {
    CIngameHudMenu* hud = gInstance;
    if (answer != 0 || hud == nullptr) {
        return;
    }
    IIngameHudStateWorld& world = HudStateWorld();
    // Shares the pending count with photo shares, so the popup closes only when the last of them
    // has answered. The extra flag also keeps OpenMapAfterResume from asking for the map
    // meanwhile.
    if (world.SendSocialLogIn() == 0) {
        hud->mShareInProgress = true;
        ++hud->mPendingShares;
        world.ShowWaiting();
    }
}

void CIngameHudMenu::OnSocialRequestDone(const SHudSocialResult& result) {
    CIngameHudMenu* hud = gInstance;
    if (hud == nullptr) {
        return;
    }
    IIngameHudStateWorld& world = HudStateWorld();
    // The request is over whichever state is on top: its count goes down
    // (and its photo went with it), or the waiting popup would never close.
    if (hud->mPendingShares <= 1) {
        hud->mPendingShares = 0;
        world.HideWaiting();
    } else {
        --hud->mPendingShares;
    }
    if (!hud->IsTop()) {
        return;
    }
    if (result.kind == SHudSocialResult::LogIn) {
        hud->mShareInProgress = false;
        // This code ends the log-in without a message; other non-zero codes show the time-out
        // text.
        if (result.code == -40004) {
            return;
        }
        if (result.code != 0) {
            world.ShowOkBox(world.Text("UI", "UI_Request_TimeOut"));
            return;
        }
        if (result.isFirst && result.isReward) {
            world.ShowOkBox(world.Text("UI", "UI_FB_Login_Bnous"));
        } else if (result.isNeedReload) {
            world.ResetOnline();
            world.ReloadWorldState();
            world.RequestSync();
        }
        return;
    }
    // The photo buffer went with the request and is released by it.
    world.ShowOkBox(world.Text("UI", result.code == 0 ? "UI_Share_Success" : "UI_Request_TimeOut"));
}

const SHudCatalogueItem* CIngameHudMenu::FindCatalogueItem(const std::string& item) const {
    // The first entry with the name wins. The pointer refers into mCatalogue and is valid only
    // until LoadCatalogue replaces the list.
    for (const SHudCatalogueItem& entry : mCatalogue) {
        if (entry.name == item) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {
// Both the prompt's text and the coin check take the price from here, so the player is charged
// against the same figure that was shown.
int32_t PriceOf(const SHudCatalogueItem& item) {
    return item.discounted ? item.discountedPrice : item.price;
}
}  // namespace

void CIngameHudMenu::BuyItemWithCoins(const std::string& item) {
    const SHudCatalogueItem* entry = FindCatalogueItem(item);
    if (entry == nullptr) {
        return;
    }
    IIngameHudStateWorld& world = HudStateWorld();
    const int32_t coins = world.Coins();
    SetCoinCount(coins);
    // Only coin items are checked against the balance, and an exact match is enough: an item of
    // price 100 discounted to 80 can be bought with 80 coins, while 79 leads to CoinShortage.
    if (entry->currency == 1 && PriceOf(*entry) > coins) {
        CoinShortage(item);
        return;
    }
    world.SetHudPurchase();
    world.Buy(item);
}

void CIngameHudMenu::CoinShortage(const std::string& item) {
    IIngameHudStateWorld& world = HudStateWorld();
    world.TrackNotEnoughResources("coins", item);
    world.SetCoinShortage();
    world.ShowCoinShortageBox(world.Text("UI", "UI_SHOP_COIN_not_enough"));
    // Tells the store of the change before the player has answered. OnCoinShortageAnswer either
    // goes on to the online store with this location or reports the change back.
    world.OnStoreStateChange(kLocationHud, kLocationCoinShortage, true);
    Sound("ev_sfx_menu_decrease");
}

void CIngameHudMenu::OnCoinShortageAnswer(int32_t answer) {
    if (answer == 0) {
        if (CIngameHudMenu* hud = gInstance) {
            hud->mStoreLocation = kLocationCoinShortage;
            hud->mRequest = kRequestOnlineStore;
        }
        return;
    }
    HudStateWorld().OnStoreStateChange(kLocationCoinShortage, kLocationHud, true);
}

void CIngameHudMenu::PromptItemPurchase(const std::string& item) {
    if (!mCatalogueLoaded) {
        return;
    }
    const SHudCatalogueItem* entry = FindCatalogueItem(item);
    if (entry == nullptr) {
        return;
    }
    IIngameHudStateWorld& world = HudStateWorld();
    std::string name;
    std::string titleId;
    // Without a title the name stays empty and the prompt is still shown.
    if (world.ItemTitle(item, titleId)) {
        name = world.Text("SHOP", titleId.c_str());
    }
    const std::string format = world.Text("UI", "UI_AP_PotionPurchase");
    // Remembered for the prompt's Yes button, which carries no item name of its own.
    mPurchaseItem = item;
    if (entry->currency == 1) {
        std::string price = world.FormatNumber(PriceOf(*entry));
        // Caps the price at 32 bytes so that it takes up a bounded part of the 256-byte text
        // below.
        if (price.size() > 32) {
            price.resize(32);
        }
        // The translated format is outside text: the checked formatter
        // fills it only when its conversions are the three texts, and
        // otherwise shows it as it stands.
        char text[256] = {};
        FormatLocalisedText(text, sizeof(text), format.c_str(), "sss", name.c_str(), price.c_str(),
                            kCoinPicture);
        world.PanelCall(EHudPanelCall::PurchasePromptShow, kWidgetPurchasePrompt, text);
        return;
    }
    // Real-money items skip the prompt and go straight to the purchase, but only with a
    // connection.
    if (entry->currency == 0) {
        if (world.IsInternetReachable()) {
            BuyItemWithCoins(item);
        } else {
            world.ShowOkBox(world.Text("UI", "UI_tarrix_formula_connection_reminder"));
        }
    }
}

void CIngameHudMenu::LoadCatalogue() {
    IIngameHudStateWorld& world = HudStateWorld();
    std::vector<SHudCatalogueItem> items = world.CatalogueItems();
    // An empty list counts as a failure. Earlier entries stay in mCatalogue, but the cleared flag
    // makes PromptItemPurchase refuse until a later load succeeds.
    if (items.empty()) {
        world.FailCatalogue();
        mCatalogueLoaded = false;
        return;
    }
    mCatalogue.clear();
    mCatalogue.reserve(7);
    mCatalogue = std::move(items);
    mCatalogueLoaded = true;
}

void CIngameHudMenu::PressMiniMap(bool down) {
    IIngameHudStateWorld& world = HudStateWorld();
    // The lookup is repeated on each call until the clip is valid, enabled and visible; from then
    // on the stored place serves every later HUD as well, since it belongs to the process and not
    // to the object.
    if (!gMiniMapStored) {
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle clip = movie->FindCharacter("MiniMap");
            if (clip.isValid() && clip.isEnabled() && clip.isVisible()) {
                const swf::Point at = clip.getWorldPosition();
                gMiniMapX = static_cast<int32_t>(at.x);
                gMiniMapY = static_cast<int32_t>(at.y);
                gMiniMapStored = true;
            }
        }
    }
    if (down) {
        CControlBtn* button =
            mHud != nullptr ? mHud->GetControl(CIngameHudScreen::kMiniMapButton) : nullptr;
        // The held flag pairs the injected touches: a second press while one is held adds no
        // second begin, and a release with nothing held sends no end. Both use the same stored
        // point.
        if (button != nullptr && button->enabled && button->active && !mMiniMapHeld) {
            mMiniMapHeld = true;
            world.InjectTouch(kqf::IET_TOUCHPAD_BEGAN, 0, gMiniMapX, gMiniMapY);
        }
        return;
    }
    if (mMiniMapHeld) {
        mMiniMapHeld = false;
        world.InjectTouch(kqf::IET_TOUCHPAD_ENDED, 0, gMiniMapX, gMiniMapY);
    }
}

void CIngameHudMenu::OpenMapAfterResume() {
    if (!mShareInProgress) {
        mRequest = kRequestPauseMap;
    }
}

// A missing manager or widget counts as not visible, so callers need no test of their own.
bool CIngameHudMenu::IsWidgetVisible(int32_t index) const {
    const CHudManager* widgets = CHudManager::GetInstance();
    const CHudWidget* widget = widgets != nullptr ? widgets->GetWidget(index) : nullptr;
    return widget != nullptr && widget->IsVisible();
}

void CIngameHudMenu::HideWidget(int32_t index) {
    CHudManager* widgets = CHudManager::GetInstance();
    if (CHudWidget* widget = widgets != nullptr ? widgets->GetWidget(index) : nullptr) {
        widget->Hide();
    }
}

void CIngameHudMenu::Sound(const char* name) {
    HudStateWorld().PlaySound(name, true);
}

bool CIngameHudMenu::IsTop() const {
    // Identity with the global machine's current state, not merely being entered: a HUD under
    // another menu answers false, and late answers are then held or cut short.
    return CStateMachine::GetGlobal().GetCurrentState() == this;
}

}  // namespace hud
