// The door through which the game and the pop-up web view reach the in-game
// browser: initialise once, then open the support, news, forum and licence
// pages, refresh the unread-news count and pass the player's account ids.
// Each operation checks its arguments on the calling thread, logs a refusal
// ("InGameBrowser - ...") and otherwise posts the work to the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class View;
}

class InGameBrowser {
public:
    struct InitParams {
        std::string gameCode;
        std::string gameVersion;
        std::string gameLanguage;
        std::string clientID;
        std::string baseURL;
        std::string anonymousAccount;
        uint32_t userAge = 0;
        std::string apiKey;
        std::string domainName;
        std::string appID;
        platform::View* parentView = nullptr;
    };

    static void Init(const InitParams& params);
    static void ShowCustomerCare();
    static void ShowCustomerCareWithBANType(int32_t banType);
    static void ShowNews();
    static void ShowForum();
    static void ShowEULA();
    static void OpenURL(const std::string& url);
    static void RefreshUnreadNewsNumber();
    static void SetGameLanguage(const std::string& language);
    static void SetBaseURL(const std::string& url);
    static void SetAnonymousAccount(const std::string& text);
    static void SetFacebookID(const std::string& text);
    static void SetDudodAccount(const std::string& text);
    static void SetGameCenterUID(const std::string& text);
    static void SetUnreadNewsChangedCallback(std::function<void(int32_t)> callback);
    static bool IsInIGBrowser();

    // An Init with the demo's identity under no host view (the pop-up
    // library's tests and probe), and whether Init has passed.
    static void Initialize();
    static bool IsInitialized();
    // The addresses handed to the browser view or outside, oldest first.
    static std::vector<std::string> OpenedURLs();
    // Runs what was posted (the main run loop's queue; main thread).
    static void RunPosted();
    // Back to the uninitialised state (tests).
    static void Reset();
};
