// The game's answers to the application delegate and the promotion
// bridges: its pause state, its texts, the gift marker, the promotion links,
// the welcome page's deep links and the store screens' ids. The delegate can
// ask before the game exists (a push at launch), so each answer looks the
// game up when asked.
#include "game_delegate_host.h"

#include <algorithm>

#include <KQSocialLib/ClientSNSInterface.h>

#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "game.h"
#include "game_shop_host.h"
#include "game_trace.h"
#include "http_web_loader.h"
#include "iap_manager.h"
#include "kqf/console.h"
#include "later_services.h"
#include "platform/run_loop.h"
#include "promotion_bridge.h"
#include "push_endpoint.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

// The delegate and the promotion both pause the game, which may not exist yet.
bool IsRunningGamePaused() {
    CGame* game = CGame::GetInstance();
    return game != nullptr && game->IsPaused();
}

void PauseRunningGame() {
    if (CGame* game = CGame::GetInstance()) {
        game->PauseGame();
    }
}

void ResumeRunningGame() {
    if (CGame* game = CGame::GetInstance()) {
        game->ResumeGame();
    }
}

class CGameDelegateHost final : public IGameDelegateHost {
public:
    // The store manager is made at launch, before the game's start-up.
    void CreateIAPManager() override { CreateGameStore(); }
    bool IsGamePaused() override { return IsRunningGamePaused(); }
    void PauseGame() override { PauseRunningGame(); }
    void ResumeGame() override { ResumeRunningGame(); }
    // The game fetches the gift once it has started.
    void OnGiftPending() override { LaunchMarkers().receivedGiftPending = true; }
    // The quest manager starts the gang-war quest from the flag and clears it.
    void SetGangWarNotified() override { SetGangWarRequested(1); }
    bool IsGangWarAvailable() override { return IsGangWarNotificationWanted(); }
    void NotifyPromotionPush(bool, const std::string& type, const std::string& item) override {
        OnPromotionNotification(type, item);
    }
    int32_t GetDeviceLanguageIndex() override { return ::GetDeviceLanguageIndex(); }
    bool HasTextManager() override { return CTextManager::GetInstance() != nullptr; }
    std::string GetString(const char* group, const char* key) override {
        const CTextManager* text = CTextManager::GetInstance();
        const char* value = text != nullptr ? text->GetString(group, key) : nullptr;
        return value != nullptr ? std::string(value) : std::string();
    }
    // Type 1 is the update link; the others are a promotion push's.
    void OpenPromotionRedirect(int32_t type, const std::string&) override {
        if (type == 1) {
            promo::OpenPromotionRedirect();
        } else {
            promo::OpenPromotionPushLink(type == 3);
        }
    }
    void SendPromotionGameInfo(bool foreground) override {
        promo::SendPromotionGameInfo(foreground);
    }
    // A URL another application opened (a log-in coming back) goes to the
    // social library.
    bool HandleSocialUrl(int32_t network, const std::string& url,
                         const std::string& sourceApplication) override {
        const bool taken = sociallib::ClientSNSInterface::getInstance()->handleOpenURL(
            network, url, sourceApplication);
        kqf::Console::Println("[url] an opened %s: URL %s by network %d",
                              SchemeForLog(url).c_str(), taken ? "was taken" : "was refused",
                              network);
        return taken;
    }

private:
    // The log names only the URL's scheme, as a scheme's characters: the
    // rest may carry a token, and the whole is another application's text.
    static std::string SchemeForLog(const std::string& url) {
        std::string scheme;
        for (const char c : url.substr(0, std::min<size_t>(url.find(':'), 32))) {
            const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
            scheme.push_back(kept ? c : '?');
        }
        return scheme;
    }
};

class CGamePromotion final : public promo::IPromotionGame {
public:
    std::string CurrentLanguageCode() override {
        const CTextManager* text = CTextManager::GetInstance();
        const char* code = text != nullptr ? GetLanguageCode(text->GetLanguage()) : nullptr;
        return code != nullptr ? code : "en";
    }
    bool IsGamePaused() override { return IsRunningGamePaused(); }
    void PauseGame() override { PauseRunningGame(); }
    void ResumeGame() override { ResumeRunningGame(); }
    void HideWaitingPopup() override {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->HideWaiting(8);
        }
    }
    // The menus' welcome-screen launcher is not there yet: the page closes itself.
    void CloseWelcomeScreenThroughLauncher() override { CWelcomeScreenControl::Get().Close(); }
    // The menus open the screen of the index once they exist; until then the
    // index is kept and printed.
    void OpenDeepLink(int32_t index) override {
        LaunchMarkers().deepLink = index;
        GameTrace("Game.OpenDeepLink(%d)", index);
        kqf::Console::Println("[game] deep link %d", index);
    }
    int32_t GetIAPStateId() override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetEntryPoint() : 0;
    }
    void SetIAPStateIds(int32_t current, int32_t previous) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->EntryPointSlot() = current;
            store->PrevEntryPointSlot() = previous;
        }
    }
};

}  // namespace

void InstallGameDelegateHost() {
    static CGameDelegateHost host;
    static CGamePromotion promotion;
    SetGameDelegateHost(&host);
    promo::SetPromotionGame(&promotion);
    promo::InstallPromotionBridges();
    promo::InstallHttpWebLoader();
}

void HandOpenedUrlsTo(int32_t network) {
    platform::RunLoop::Main().Perform([network] { GetLaunchTracking().urlSocialNetwork = network; });
}
