#include "platform/web_links.h"

#include <cstdio>

namespace platform {
namespace {

std::vector<std::string>& Opened() {
    static std::vector<std::string> pages;
    return pages;
}

void Open(const char* page) {
    Opened().push_back(page);
    std::printf("[platform] open web page %s\n", page);
    std::fflush(stdout);
}

}  // namespace

void GetTermsLink() {
    Open("terms");
}

void GetPrivacyLink() {
    Open("privacy");
}

void CloseInGameBrowser() {
    Open("eula");
}

const std::vector<std::string>& OpenedWebPages() {
    return Opened();
}

void ClearOpenedWebPages() {
    Opened().clear();
}

}  // namespace platform
