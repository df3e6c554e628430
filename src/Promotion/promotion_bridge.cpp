#include "promotion_bridge.h"

#include <mutex>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegate.h"
#include "freemium_qvx.h"
#include "kqf/console.h"
#include "send_info.h"
#include "welcome_screen.h"

namespace promo {
namespace {

IPromotionGame gDefaultGame;
IPromotionGame* gGame = &gDefaultGame;

// The codes in the promotion components' order.
constexpr const char* kPromotionOrder[16] = {"en", "fr", "de", "it", "sp", "jp", "kr", "cn",
                                             "br", "ru", "tr", "ar", "th", "id", "vi", "tc"};

constexpr const char* kDeepLinks[22] = {"shop_IAP_package",
                                        "shop_Item",
                                        "shop_Suit",
                                        "Skill",
                                        "event",
                                        "Competitiveevent",
                                        "Soloevent",
                                        "Friends",
                                        "TarrowSerum",
                                        "TarrowFormula",
                                        "NanoStructure",
                                        "Hyperpotion",
                                        "Battery",
                                        "SensoryOverload",
                                        "BlueBooster",
                                        "RedBooster",
                                        "ArenaPortalKey",
                                        "RubyTarrow-ManSuit",
                                        "OmbrelleTarrow-ManSuit",
                                        "CobaltTarrow-ManSuit",
                                        "ApexTarrow-ManSuit",
                                        "ClassicTarrow-ManSuit"};

class CWelcomeHooks final : public IWelcomeScreenHost {
public:
    void OnWelcomeScreenPageLoaded() override { promo::OnWelcomeScreenPageLoaded(); }
    void OpenWelcomeScreenTarget(const std::string& target) override {
        promo::OpenWelcomeScreenTarget(target.c_str());
    }
    void OnWelcomeScreenQuit() override { promo::OnWelcomeScreenQuit(); }
};

class CPromotionScreens final : public IPromotionScreens {
public:
    bool LaunchOverlay(int32_t languageIndex, const char* version,
                       std::function<void(bool)> stateCallback) override {
        FreemiumQVX& overlay = FreemiumQVX::Shared();
        overlay.SetStateCallback(std::move(stateCallback));
        overlay.ShowOnView(MainView(), languageIndex, version != nullptr ? version : "");
        return overlay.IsInFreemiumQVX();
    }
    void LaunchWelcomeScreen(int32_t languageIndex) override {
        WelcomeScreen::Shared().ShowOnView(MainView(), languageIndex, kGameVersion);
    }
    void CloseWelcomeScreen() override { WelcomeScreen::Shared().Quit(); }
    void OnForeground() override { FreemiumQVX::Shared().Reload(); }

private:
    static platform::View* MainView() {
        GameDelegate* delegate = GameDelegate::sharedInstance();
        return delegate != nullptr ? delegate->GetMainView() : nullptr;
    }
};

}  // namespace

void SetPromotionGame(IPromotionGame* game) {
    gGame = game != nullptr ? game : &gDefaultGame;
}

std::string GetGameCode() {
    static const std::string code = GameCodeFor(IsTabletIdiom());
    return code;
}

int32_t GetPromotionLanguageIndex() {
    const std::string code = gGame->CurrentLanguageCode();
    for (int32_t index = 0; index < 16; ++index) {
        if (code == kPromotionOrder[index]) {
            return index;
        }
    }
    return 0;
}

int32_t MapLanguageIndex(int32_t gameIndex) {
    switch (gameIndex) {
        case 3:
            return 4;
        case 4:
            return 3;
        case 5:
            return 8;
        case 6:
            return 5;
        case 7:
            return 6;
        case 8:
            return 7;
        case 11:
            return 12;
        case 12:
            return 11;
        case 14:
            return 15;
        default:
            return gameIndex;
    }
}

int32_t DeepLinkIndex(const std::string& target) {
    for (int32_t index = 0; index < 22; ++index) {
        if (target == kDeepLinks[index]) {
            return index + 1;
        }
    }
    return 0;
}

void SendPromotionGameInfo(bool resume) {
    sendInfoInterface sender;
    sender.QVXSendGameInfo(GetPromotionLanguageIndex(), kGameVersion, GetGameCode(), resume,
                           kProductNumber);
}

void OpenPromotionRedirect() {
    FreemiumQVX::Shared().OpenRedirectLink(1, GetPromotionLanguageIndex(), kGameVersion);
}

void OpenPromotionOverlayType1() {
    OpenPromotionRedirect();
}

void OpenPromotionOverlayType6() {
    FreemiumQVX::Shared().OpenRedirectLink(6, GetPromotionLanguageIndex(), kGameVersion);
}

void OpenPromotionPushLink(bool foreground) {
    FreemiumQVX::Shared().OpenRedirectLink(foreground ? 3 : 2, GetPromotionLanguageIndex(),
                                           kGameVersion, "test");
}

void SetWelcomeScreenLanguage(int32_t promotionIndex) {
    WelcomeScreen::Shared().SetLangIndex(promotionIndex);
}

void SetWelcomeScreenPAU(bool paying) {
    WelcomeScreen::Shared().SetIsPAU(paying);
}

void InitWelcomeScreen(platform::View* mainView) {
    WelcomeScreen::Shared().SetView(mainView, kGameVersion);
}

bool IsWelcomeScreenShown() {
    return WelcomeScreen::Shared().IsInWelcomeScreen();
}

void OnWelcomeScreenQuit() {
    if (gGame->IsGamePaused()) {
        gGame->ResumeGame();
    }
    gGame->HideWaitingPopup();
}

void OnWelcomeScreenPageLoaded() {
    gGame->HideWaitingPopup();
    if (!gGame->IsGamePaused()) {
        gGame->PauseGame();
    }
}

void OpenWelcomeScreenTarget(const char* target) {
    if (target == nullptr) {
        return;
    }
    if (gGame->IsGamePaused()) {
        gGame->ResumeGame();
    }
    const std::string text = target;
    if (text == "quitWS") {
        gGame->HideWaitingPopup();
        gGame->CloseWelcomeScreenThroughLauncher();
    } else if (const int32_t index = DeepLinkIndex(text); index != 0) {
        gGame->OpenDeepLink(index);
    }
    const int32_t current = gGame->GetIAPStateId();
    if (current != kWelcomeScreenStateId) {
        gGame->SetIAPStateIds(kWelcomeScreenStateId, current);
    }
}

void InstallPromotionBridges() {
    static CWelcomeHooks hooks;
    static CPromotionScreens screens;
    WelcomeScreen::Shared().SetHost(&hooks);
    SetPromotionScreens(&screens);
}

}  // namespace promo
