// The in-game browser as the pop-up view needs it: pages the view opens are
// recorded, and nothing is opened before the browser is initialised. The
// CRM and browser library replaces it with the browser proper.
#pragma once

#include <string>
#include <vector>

class InGameBrowser {
public:
    static void Initialize();
    static bool IsInitialized();
    static void OpenURL(const std::string& url);
    static std::vector<std::string> OpenedURLs();
    // Forgets the pages and the initialisation (tests).
    static void Reset();
};
