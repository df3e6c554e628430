/*
 * Gives the game single access points to process-wide state and to services that may not be
 * running. The settings records are function-local statics handed out by reference, so a write
 * through one caller is seen by the next. The menu service looks up the state machine, the HUD,
 * its widgets or the trophy manager anew on each call that needs them, and turns a missing one
 * into null, false or no action. Callers can therefore use it before a HUD exists and after it is
 * gone. The browser and CRM functions connect those libraries to the game at start-up.
 */
#include "later_services.h"
#include "trophy_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "GameDelegate/GameDelegate.h"
#include "application.h"
#include "game.h"
#include "hud_combat_hooks.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_panel_hooks.h"
#include "InGameBrowser/InGameBrowser.h"
#include "ingame_browser_bridge.h"
#include "kqf/app_impl.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "main_character.h"
#include "object_manager.h"
#include "platform/bundle.h"
#include "platform/locale.h"
#include "platform/music_player.h"
#include "platform/reachability.h"
#include "platform/settings.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "text_manager.h"
#include "visual_manager.h"

// --- later_managers.h ---

bool GpuSkinningEnabled = false;
bool PlayTimeUploadReady = false;

SCullerSettings& CullerSettings() {
    static SCullerSettings settings;
    return settings;
}

// The new object's address is not kept here, because the TGameGlobal constructor publishes it and
// the return reads it back. After DeleteGameGlobal<CWorldStreamer>() the next call makes a fresh
// streamer, with lod1Distance back at 0.
CWorldStreamer* EnsureWorld() {
    if (CWorldStreamer::GetInstance() == nullptr) {
        new CWorldStreamer();
    }
    return CWorldStreamer::GetInstance();
}

SCalendarTime& CalendarTime() {
    static SCalendarTime time;
    return time;
}

// Both hooks are null until start-up fills them in, so test them before calling through them.
SPhysicsAllocHooks& PhysicsAllocHooks() {
    static SPhysicsAllocHooks hooks;
    return hooks;
}

// --- Store, pop-ups, CRM ---

void SetCrmManagerInstance(const std::shared_ptr<CrmManager>& manager) {
    // A null manager skips the hook but is still passed on, which is how the published instance is
    // replaced by none. The hook goes in before publishing, so calls made through the instance are
    // traced from the first one. The "%s" keeps a percent sign in the recorded text from being
    // read as a format.
    if (manager)
        manager->SetRecordHook([](const std::string& call) { GameTrace("%s", call.c_str()); });
    CrmManager::SetInstance(manager);
}

namespace {

// The promotion bridge's browser: the in-game browser's facade.
class FacadeBrowser : public promo::IInGameBrowser {
public:
    // Six loose arguments become the one parameter block the facade takes. The parent view may be
    // null, as InitInGameBrowser passes null when there is no delegate.
    void Init(const std::string& gameCode, const std::string& version, const std::string& language,
              const std::string& clientId, const std::string& baseUrl,
              platform::View* parent) override {
        InGameBrowser::InitParams params;
        params.gameCode = gameCode;
        params.gameVersion = version;
        params.gameLanguage = language;
        params.clientID = clientId;
        params.baseURL = baseUrl;
        params.parentView = parent;
        InGameBrowser::Init(params);
    }
    void SetBaseURL(const std::string& url) override { InGameBrowser::SetBaseURL(url); }
    void SetAnonymousAccount(const std::string& name) override {
        InGameBrowser::SetAnonymousAccount(name);
    }
    void SetFacebookID(const std::string& id) override { InGameBrowser::SetFacebookID(id); }
    void SetGameCenterUID(const std::string& id) override { InGameBrowser::SetGameCenterUID(id); }
    void SetGameLanguage(const std::string& language) override {
        InGameBrowser::SetGameLanguage(language);
    }
    void ShowCustomerCare() override { InGameBrowser::ShowCustomerCare(); }
    void ShowCustomerCareWithBANType(int32_t type) override {
        InGameBrowser::ShowCustomerCareWithBANType(type);
    }
    void ShowNews() override { InGameBrowser::ShowNews(); }
    void ShowForum() override { InGameBrowser::ShowForum(); }
    void RefreshUnreadNewsNumber() override { InGameBrowser::RefreshUnreadNewsNumber(); }
    void ShowEULA() override { InGameBrowser::ShowEULA(); }
    bool IsInIGBrowser() override { return InGameBrowser::IsInIGBrowser(); }
    void SetUnreadNewsChangedCallback(std::function<void(int32_t)> callback) override {
        InGameBrowser::SetUnreadNewsChangedCallback(std::move(callback));
    }
};

}  // namespace

void InitInGameBrowser() {
    GameTrace("InitInGameBrowser");
    // Static because the promotion bridge is given its address, which has to stay valid after this
    // function returns. It is registered before the bridge's own init, so that the init already
    // has a browser to work with.
    static FacadeBrowser browser;
    promo::SetInGameBrowser(&browser);
    GameDelegate* delegate = GameDelegate::sharedInstance();
    promo::InitInGameBrowser(delegate != nullptr ? delegate->GetMainView() : nullptr);
}

// --- Device and session values ---

void SetDeviceMusicPlaying(bool playing) {
    platform::SetDeviceMusicPlaybackState(playing ? platform::kMusicPlaying
                                                  : platform::kMusicStopped);
}

// Without a game the device's clock stands in for the server's. A local time of 13:05:09 gives
// 46800 + 300 + 9 = 47109. A failed conversion gives 0, which a caller cannot tell from midnight.
int32_t GetTimeOfDaySeconds() {
    const int32_t seconds = CGame::GetInstance() != nullptr
                                ? CGame::GetInstance()->GetServerTime()
                                : static_cast<int32_t>(std::time(nullptr));
    // localtime_r takes a pointer to a time_t, so the 32-bit value is widened into one first. It
    // fills the caller's record instead of a shared one.
    const std::time_t now = seconds;
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::string GetDocumentsPathFor() {
    return platform::DocumentsPath();
}

SLaunchMarkers& LaunchMarkers() {
    static SLaunchMarkers markers;
    return markers;
}

// --- later_screens.h ---

CGameMenuService& CGameMenuService::Get() {
    static CGameMenuService service;
    return service;
}

// Null both when there is no current state and when the current state is not a game screen.
IGameScreen* CGameMenuService::GetCurrentState() {
    return dynamic_cast<IGameScreen*>(CStateMachine::GetGlobal().GetCurrentState());
}

CControlBtn* CGameMenuService::GetIngameHudControlBtn(int32_t index) {
    CIngameHudMenu* hud = CIngameHudMenu::GetInstance();
    return hud != nullptr ? hud->GetHudControl(index) : nullptr;
}

// Progress reported while no trophy manager exists is dropped, not kept for later.
void CGameMenuService::AddTrophyProgress(int32_t trophyId, int32_t value, bool add) {
    if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
        trophies->AddProgress(trophyId, value, add);
    }
}

// Complete means the third tier is done; a trophy with only lower tiers done gives false.
bool CGameMenuService::IsTrophyComplete(int32_t trophyId) const {
    const CTrophyManager* trophies = CTrophyManager::GetInstance();
    return trophies != nullptr && trophies->IsTier3Done(trophyId);
}

namespace {

// Null means either no HUD manager or no such widget; the callers treat both alike.
CHudWidget* MenuServiceWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? hud->GetWidget(index) : nullptr;
}

}  // namespace

// A show without animation still runs the widget's own show (a vial's
// button comes alive there), but only when it comes up: the hero's frame
// repeats its show every frame.
void CGameMenuService::ShowWidget(int32_t index, bool animated) {
    if (CHudWidget* widget = MenuServiceWidget(index)) {
        // The animated path calls Show() even on a widget that is already visible; only the plain
        // path checks first.
        if (animated) {
            widget->Show();
        } else if (!widget->IsVisible()) {
            widget->ShowAnimated(false);
        }
    }
}

// Mirrors ShowWidget: a plain hide reaches the widget only while it is visible, so repeating it
// each frame costs nothing more.
void CGameMenuService::HideWidget(int32_t index, bool animated) {
    if (CHudWidget* widget = MenuServiceWidget(index)) {
        if (animated) {
            widget->Hide();
        } else if (widget->IsVisible()) {
            widget->HideAnimated(false);
        }
    }
}

void CGameMenuService::SetComboFrozen(bool frozen) {
    HudSetComboFrozen(frozen);
}

void CGameMenuService::StartGangWarCounter(int32_t timeMs, int32_t count, int32_t total) {
    HudStartGangWarCounter(timeMs, count, total);
}

void CGameMenuService::SetGangWarCount(int32_t count) {
    HudSetGangWarCount(count);
}

void CGameMenuService::ShowFightRatingScore(int32_t score) {
    HudShowFightRatingScore(score);
}

void CGameMenuService::ShowFightRatingLabel() {
    HudShowFightRatingLabel();
}

void CGameMenuService::StartCountdown(int32_t ms) {
    // The cast also covers a widget 22 of another class, for which the call does nothing.
    if (auto* countdown = dynamic_cast<CHudCountdown*>(MenuServiceWidget(22))) {
        countdown->Start(ms, 0);
    }
}

void CGameMenuService::HideCountdown() {
    if (auto* countdown = dynamic_cast<CHudCountdown*>(MenuServiceWidget(22))) {
        // Hides through the same hook as an animated HideWidget, whether or not the countdown is
        // visible.
        countdown->Hide();
    }
}

void CGameMenuService::ShowPromptText(const std::string& section, const std::string& key,
                                      int32_t value) {
    HudPanelShowPromptText(section, key, value);
}

void CGameMenuService::ShowTutorialPopup(int32_t pictureIndex, const std::string& text) {
    HudPanelShowTutorialPopup(pictureIndex, text);
}

void CGameMenuService::PostMailNotice(const MailNotice& notice) {
    HudPanelPostMail(notice);
}

void CGameMenuService::RemoveMailNotice(int32_t objectId) {
    HudPanelRemoveMail(objectId);
}

IngameHudScreenFlags* CGameMenuService::GetIngameHudScreen() {
    CIngameHudMenu* hud = CIngameHudMenu::GetInstance();
    // Points into the HUD object itself, so it must not be kept beyond the HUD's life; fetch it
    // again when needed.
    return hud != nullptr ? &hud->screenFlags : nullptr;
}

bool SystemPopupShowing() {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    return popups != nullptr && popups->IsShowing();
}
