/*
 * Keeps a record of in-game browser activity in one process-wide object: opening a page logs its
 * name and marks the browser as showing, closing clears only that mark, and a reset restores the
 * defaults.
 */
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

Browser& BrowserState() {
    static Browser browser;
    return browser;
}

}  // namespace

void OpenBrowserPage(const char* page) {
    const std::string name = page != nullptr ? page : "";
    BrowserState().opened.push_back(name);
    BrowserState().showing = true;
    std::printf("[platform] in-game browser: %s\n", name.c_str());
    std::fflush(stdout);
}

void CloseBrowserPage() {
    BrowserState().showing = false;
}

bool IsInGameBrowserShowing() {
    return BrowserState().showing;
}

int32_t GetLastUnreadNewsCount() {
    return BrowserState().unread;
}

void RefreshUnreadNews() {
    ++BrowserState().refreshes;
}

int32_t UnreadNewsRefreshes() {
    return BrowserState().refreshes;
}

void ReportUnreadNews(int32_t count) {
    // Any negative count is stored as -1, the value the state starts with, so -5 reads back as -1
    // while 0 stays a real count.
    BrowserState().unread = count < 0 ? -1 : count;
}

const std::vector<std::string>& OpenedBrowserPages() {
    return BrowserState().opened;
}

void ResetInGameBrowser() {
    BrowserState() = Browser();
}

}  // namespace platform
