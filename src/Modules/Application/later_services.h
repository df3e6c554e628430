// The services of later subsystems that the game's start-up, frame and
// shutdown hold or call: the store facade and the pop-up library with its
// CRM manager, each as the least the game needs of it.
// Like the managers (later_managers.h) their operations record themselves
// in the game trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include "session_utilities.h"

#include "PopUpsLib/PopUpsLib.h"
#include "PopUpsLib/PopUpsStore.h"
#include "iap_store/iap_store.h"
#include "crm/crm_manager.h"
#include "later_managers.h"


// The CRM manager lives in its own library (crm/), where the online
// services reach it too; the game publishes the one it holds and traces
// its calls.
void SetCrmManagerInstance(const std::shared_ptr<CrmManager>& manager);
// The pop-up library, documents folder and online client as the CRM
// manager reaches them.
std::shared_ptr<CrmServices> MakeGameCrmServices(const std::weak_ptr<PopUpsLib>& popups);
// The pop-up library's log lines reach the program's log from then on.
namespace platform {
class View;
}

void ListenToPopUpsLog();
// Gives the pop-up library its view core on the game's main view, the
// default layouts of the settings "popups.defaultLayout" and
// "popups.animatedDefaultLayout" (JSON layouts), "popups.allowGoto" and its
// display hooks, so that a CRM pop-up action shows.
void AttachPopUpsView(PopUpsLib& popups, platform::View* mainView);
// Takes the view core down again (before the library goes).
void DetachPopUpsView();

// The in-game browser of the pop-up library.
void InitInGameBrowser();

// --- Device and session values ---
// The device class and language index are the session utilities'.

// The device key ("iphone4s", "simulator"; the core package's device services).
std::string GetDeviceModelName();
bool IsInternetReachable();
// Sets the device's own music player playing or stopped (tests).
void SetDeviceMusicPlaying(bool playing);
// The server time taken as local time of day: h * 3600 + m * 60 + s.
int32_t GetTimeOfDaySeconds();
// The documents and cache folders of the app.
std::string GetDocumentsPathFor();
std::string GetCacheFolder();

// Markers the platform delegate sets when the app is opened from a push
// notification or a gift was received.
struct SLaunchMarkers {
    bool notificationLaunch = false;
    int32_t pendingTrackingId = -1;
    bool secondFlag = false;
    int32_t firstFurtherId = -1;
    int32_t secondFurtherId = -1;
    bool receivedGiftPending = false;
    // The menu index a welcome page's link asked for (0: none).
    int32_t deepLink = 0;
};
SLaunchMarkers& LaunchMarkers();
// The core package's gift alert (flag-only when `first`).
void ShowReceiveGiftAlert(bool first, bool second);

// Set once a play-time upload succeeded; the next resume uploads again.
extern bool PlayTimeUploadReady;
