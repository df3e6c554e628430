// The game's side of the in-game browser and its service links: the
// browser's set-up with the game's identity and base address, the player's
// account names, its pages, the unread-news count, the privacy and terms
// links through the promotion redirect service, and the connect-status
// report to the social-player service. The browser library, the online
// services and the social manager are reached through the interfaces below,
// which the game installs; until then the answers are those of a game that
// is offline with no browser. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class View;
}

namespace promo {

inline constexpr const char* kClientIdText = "0069:96154:5.0.8b:arr:hkaroxdp";
// Account types of the online services, and the social manager's networks.
inline constexpr int32_t kAccountAnonymous = 20;
inline constexpr int32_t kAccountFacebook = 0;
inline constexpr int32_t kAccountGameCenter = 14;
inline constexpr int32_t kNetworkFacebook = 4;
inline constexpr int32_t kNetworkGameCenter = 5;

// The in-game browser library's operations the bridge uses.
class IInGameBrowser {
public:
    virtual ~IInGameBrowser() = default;
    virtual void Init(const std::string& /*gameCode*/, const std::string& /*version*/,
                      const std::string& /*language*/, const std::string& /*clientId*/,
                      const std::string& /*baseUrl*/, platform::View* /*parent*/) {}
    virtual void SetBaseURL(const std::string& /*url*/) {}
    virtual void SetAnonymousAccount(const std::string& /*name*/) {}
    virtual void SetFacebookID(const std::string& /*credential*/) {}
    virtual void SetGameCenterUID(const std::string& /*credential*/) {}
    virtual void SetGameLanguage(const std::string& /*language*/) {}
    virtual void ShowCustomerCare() {}
    virtual void ShowCustomerCareWithBANType(int32_t /*type*/) {}
    virtual void ShowNews() {}
    virtual void ShowForum() {}
    virtual void RefreshUnreadNewsNumber() {}
    virtual void ShowEULA() {}
    virtual bool IsInIGBrowser() { return false; }
    virtual void SetUnreadNewsChangedCallback(std::function<void(int32_t)> /*callback*/) {}
};

// The online services' and social manager's answers.
class IBrowserServices {
public:
    virtual ~IBrowserServices() = default;
    // The base address of a service, none when the locator has none.
    virtual std::optional<std::string> ServiceUrl(const std::string& /*name*/) {
        return std::nullopt;
    }
    // A detail of an account's credentials (0 the user name, 2 the credential
    // text), none when it fails.
    virtual std::optional<std::string> CredentialDetail(int32_t /*accountType*/,
                                                        int32_t /*detail*/) {
        return std::nullopt;
    }
    virtual bool IsAccountLoggedIn(int32_t /*accountType*/) { return false; }
    virtual bool IsSocialLoggedIn(int32_t /*network*/) { return false; }
    virtual std::string SelectedDataCenter() { return std::string(); }
    // The current game language's code ("en", "tc", ...).
    virtual std::string GameLanguageCode() { return "en"; }
};

// Not owned; null restores the defaults.
void SetInGameBrowser(IInGameBrowser* browser);
void SetBrowserServices(IBrowserServices* services);

// The game language's code for the browser: "tc" is sent as "zt".
std::string BrowserLanguage();

void InitInGameBrowser(platform::View* mainView);
void UpdateInGameBrowserBaseUrl();
// Passes the account names to the browser; the credential text chosen.
std::string UpdateInGameBrowserUserInfo();
void OpenCustomerCare();
void OpenCustomerCareWithBanType(int32_t banType);
void OpenNews();
void OpenForum();
void RefreshUnreadNews();
void OpenEula();
bool IsInGameBrowserOpen();
int32_t GetUnreadNewsCount();
void OnUnreadNewsCountChanged(int32_t count);

// The redirect link of a legal page ("PRIVACY", "TERMS"), each value
// percent-encoded once.
std::string BuildLegalPageLink(const std::string& page);
void OpenPrivacyPage();
void OpenTermsPage();
void OpenUrlInBrowser(const std::string& url);
// The social-player report's address, none without the service.
std::optional<std::string> BuildConnectStatusLink(bool success);
// Sends it; false when there is no service address.
bool ReportConnectStatus(bool success);

// Back to a fresh process (tests).
void ResetBrowserBridgeForTests();

}  // namespace promo
