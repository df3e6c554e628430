// The game's side of the promotion bridges: the build identity every
// promotion call carries (game code, version, language index), the overlay's
// redirect links, the welcome screen's settings and the hooks it calls back,
// including the deep links of its page. The game is reached through
// IPromotionGame, which it installs at start-up; until then the answers are
// those of a game that has not started. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class View;
}

namespace promo {

inline constexpr const char* kGameVersion = "1.3.1e";
inline constexpr int32_t kProductNumber = 70215;
// The in-app purchase manager's state id of purchases begun on the welcome page.
inline constexpr int32_t kWelcomeScreenStateId = 111828;

class IPromotionGame {
public:
    virtual ~IPromotionGame() = default;
    // The current game language's code ("en", "it", "tc", ...).
    virtual std::string CurrentLanguageCode() { return "en"; }
    virtual bool IsGamePaused() { return false; }
    virtual void PauseGame() {}
    virtual void ResumeGame() {}
    // The system popup with id 8, the waiting popup.
    virtual void HideWaitingPopup() {}
    // Closes the welcome screen through the game's launcher object.
    virtual void CloseWelcomeScreenThroughLauncher() {}
    // Stores the menu index and asks the menus to open its screen.
    virtual void OpenDeepLink(int32_t /*index*/) {}
    virtual int32_t GetIAPStateId() { return 0; }
    virtual void SetIAPStateIds(int32_t /*current*/, int32_t /*previous*/) {}
};
// Not owned; null restores the defaults.
void SetPromotionGame(IPromotionGame* game);

// "QR2I" on the tablet idiom, "QRD2" otherwise, decided once.
std::string GetGameCode();
// The current language in the promotion order (0 when it has no place there).
int32_t GetPromotionLanguageIndex();
// A game language index in the promotion order.
int32_t MapLanguageIndex(int32_t gameIndex);
// The menu index of a welcome-page target (1-22), 0 when not in the table.
int32_t DeepLinkIndex(const std::string& target);

// Prepares and queues the tracking request (the send outlives the call).
void SendPromotionGameInfo(bool resume);
void OpenPromotionRedirect();
void OpenPromotionOverlayType1();
void OpenPromotionOverlayType6();
// Type 3 when the push brought the app to the foreground, else 2, source "test".
void OpenPromotionPushLink(bool foreground);

void SetWelcomeScreenLanguage(int32_t promotionIndex);
void SetWelcomeScreenPAU(bool paying);
void InitWelcomeScreen(platform::View* mainView);
bool IsWelcomeScreenShown();

// The welcome screen's hooks.
void OnWelcomeScreenQuit();
void OnWelcomeScreenPageLoaded();
// The text after "goto:"; null does nothing.
void OpenWelcomeScreenTarget(const char* target);

// Makes the welcome screen call these hooks and lets the application
// delegate launch the overlay and the welcome screen.
void InstallPromotionBridges();

}  // namespace promo
