#include "platform/welcome_page.h"

#include <cstdio>

namespace platform {
namespace {

struct WelcomePage {
    bool prepared = false;
    bool shown = false;
    std::vector<int32_t> launches;
};

WelcomePage& WelcomeState() {
    static WelcomePage page;
    return page;
}

}  // namespace

void PrepareWelcomePage() {
    WelcomeState().prepared = true;
}

void LaunchWelcomePage(int32_t languageIndex) {
    WelcomeState().launches.push_back(languageIndex);
    WelcomeState().shown = true;
    std::printf("[platform] welcome page in language %d\n", static_cast<int>(languageIndex));
    std::fflush(stdout);
}

void CloseWelcomePage() {
    WelcomeState().shown = false;
}

bool IsWelcomePageShown() {
    return WelcomeState().shown;
}

const std::vector<int32_t>& WelcomePageLaunches() {
    return WelcomeState().launches;
}

void ResetWelcomePage() {
    WelcomeState() = WelcomePage();
}

}  // namespace platform
