/*
 * Records the URLs asked for in one process-wide list, guarded by one mutex. OpenURL adds to it
 * only after Initialize and only for a non-empty URL; otherwise it logs and returns. Reset needs a
 * new Initialize afterwards.
 */
#include "PopUpsLib/InGameBrowser.h"

#include <mutex>

#include "PopUpsLib/PopUpsLog.h"

namespace {

constexpr const char* kBrowserFile = "PopUpsLib/src/PopUpsLib/InGameBrowser";

struct BrowserState {
    std::mutex mutex;
    bool initialized = false;
    std::vector<std::string> opened;
};

// Created on first use and never freed, so calls during static destruction still find it.
BrowserState& Browser() {
    static BrowserState* state = new BrowserState;
    return *state;
}

}  // namespace

void InGameBrowser::Initialize() {
    std::lock_guard<std::mutex> lock(Browser().mutex);
    Browser().initialized = true;
}

bool InGameBrowser::IsInitialized() {
    std::lock_guard<std::mutex> lock(Browser().mutex);
    return Browser().initialized;
}

void InGameBrowser::OpenURL(const std::string& url) {
    std::unique_lock<std::mutex> lock(Browser().mutex);
    if (!Browser().initialized) {
        // Unlocked before logging, so a log handler that calls back into this class does not block
        // on the mutex.
        lock.unlock();
        POPUPS_LOG(1, kBrowserFile,
                   "InGameBrowser will be ignored. The library must be initialized.");
        return;
    }
    if (url.empty()) {
        lock.unlock();
        POPUPS_LOG(1, kBrowserFile, "InGameBrowser::OpenURL called with an empty URL");
        return;
    }
    Browser().opened.push_back(url);
}

std::vector<std::string> InGameBrowser::OpenedURLs() {
    std::lock_guard<std::mutex> lock(Browser().mutex);
    return Browser().opened;
}

void InGameBrowser::Reset() {
    std::lock_guard<std::mutex> lock(Browser().mutex);
    Browser().initialized = false;
    Browser().opened.clear();
}
