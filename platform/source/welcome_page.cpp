#include "platform/welcome_page.h"

#include <cstdio>

namespace platform {
namespace {

struct WelcomePage {
    bool prepared = false;
    bool shown = false;
    std::vector<int32_t> launches;
};

WelcomePage& State() {
    static WelcomePage page;
    return page;
}

}  // namespace

void PrepareWelcomePage() {
    State().prepared = true;
}

void LaunchWelcomePage(int32_t languageIndex) {
    State().launches.push_back(languageIndex);
    State().shown = true;
    std::printf("[platform] welcome page in language %d\n", static_cast<int>(languageIndex));
    std::fflush(stdout);
}

void CloseWelcomePage() {
    State().shown = false;
}

bool IsWelcomePageShown() {
    return State().shown;
}

const std::vector<int32_t>& WelcomePageLaunches() {
    return State().launches;
}

void ResetWelcomePage() {
    State() = WelcomePage();
}

}  // namespace platform
