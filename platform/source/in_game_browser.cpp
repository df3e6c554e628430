#include "platform/in_game_browser.h"

#include <cstdio>

namespace platform {
namespace {

struct Browser {
    std::vector<std::string> opened;
    bool showing = false;
    int32_t unread = -1;
    int32_t refreshes = 0;
};

Browser& State() {
    static Browser browser;
    return browser;
}

}  // namespace

void OpenBrowserPage(const char* page) {
    const std::string name = page != nullptr ? page : "";
    State().opened.push_back(name);
    State().showing = true;
    std::printf("[platform] in-game browser: %s\n", name.c_str());
    std::fflush(stdout);
}

void CloseBrowserPage() {
    State().showing = false;
}

bool IsInGameBrowserShowing() {
    return State().showing;
}

int32_t GetLastUnreadNewsCount() {
    return State().unread;
}

void RefreshUnreadNews() {
    ++State().refreshes;
}

int32_t UnreadNewsRefreshes() {
    return State().refreshes;
}

void ReportUnreadNews(int32_t count) {
    State().unread = count < 0 ? -1 : count;
}

const std::vector<std::string>& OpenedBrowserPages() {
    return State().opened;
}

void ResetInGameBrowser() {
    State() = Browser();
}

}  // namespace platform
