// The welcome page: a web page the platform shows over the game view in a
// language of the promotion service's numbering. There is no page on this
// machine: a launch is recorded and the page counts as shown until it is
// closed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

void PrepareWelcomePage();
void LaunchWelcomePage(int32_t languageIndex);
void CloseWelcomePage();
bool IsWelcomePageShown();
// The language of each launch, oldest first; Reset forgets them.
const std::vector<int32_t>& WelcomePageLaunches();
void ResetWelcomePage();

}  // namespace platform
