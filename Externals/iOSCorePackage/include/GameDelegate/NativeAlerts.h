// Messages shown with the platform's own alerts rather than the game's
// popups, because they come before the UI runtime is ready or must stay above
// everything: the unsupported-device notice, the gift confirmation and the
// one-time unpack notice with its activity indicator. Main thread.
#pragma once

#include <cstdint>
#include <string>

// The unsupported-device alert; its one button opens customer care. Pauses
// the game.
void ShowDeviceLimitAlert();
bool IsDeviceLimitAlertShowing();

// Flag-only: the pending-gift flag rises and nothing is shown. Otherwise the
// gift alert, which pauses the game until its button raises the flag and
// resumes it. The second argument is not used.
void ShowReceiveGiftAlert(bool flagOnly, bool unused);
bool IsGiftAlertShowing();

// The first-load notice, only for the device key "iphone4s": shown once per
// installation (the marker "firstload.tag" in the save folder) in the device
// language with the activity indicator; false takes both away.
void ShowFirstLoadUnpackMessage(bool show);
// One shared indicator: true makes and starts it when none exists, false
// removes it.
void ShowLoadingIndicator(bool show);

namespace native_alerts {
// The unpack notice's text for a device language index.
const char* FirstLoadMessage(int32_t languageIndex);
bool IsUnpackAlertShowing();
// Takes every alert and the indicator away and clears the flags (tests).
void Reset();
}  // namespace native_alerts
