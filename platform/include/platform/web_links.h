// The legal pages the game links to: terms of use, privacy policy and the
// end-user licence, opened in the in-game browser (or the system's). There
// is no browser on this machine: each opening is recorded and logged, and
// tests read the record.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Opens the terms-of-use page.
void GetTermsLink();
// Opens the privacy-policy page.
void GetPrivacyLink();
// Opens the end-user licence page (the name is the game's own).
void CloseInGameBrowser();

// The pages opened so far ("terms", "privacy", "eula"), oldest first.
const std::vector<std::string>& OpenedWebPages();
void ClearOpenedWebPages();

}  // namespace platform
