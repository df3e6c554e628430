// The in-game browser: the news, forum and customer-care pages the menus
// open over the game, and the unread-news count the news page reports.
// There is no browser on this machine: opening a page records it and the
// browser counts as on screen until it is closed (by a test or the demo);
// the news page's count arrives through ReportUnreadNews. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Opens "news", "forum" or "care" in the browser.
void OpenBrowserPage(const char* page);
void CloseBrowserPage();
bool IsInGameBrowserShowing();

// The unread-news count the browser last reported; -1 before any report.
int32_t GetLastUnreadNewsCount();
// Asks the news page for its unread count; the answer comes later.
void RefreshUnreadNews();
int32_t UnreadNewsRefreshes();
// The news page's answer (negative counts are kept as none reported).
void ReportUnreadNews(int32_t count);

// The pages opened so far, oldest first; Reset forgets them, closes the
// browser and the count.
const std::vector<std::string>& OpenedBrowserPages();
void ResetInGameBrowser();

}  // namespace platform
