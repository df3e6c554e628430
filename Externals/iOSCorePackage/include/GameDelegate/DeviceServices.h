// What the game asks of the device: the folders it mounts, the compact
// device key that picks its device profile, the tablet idiom, the preferred
// language, internet reachability (asked of the system at most once a
// second), the hashed Wi-Fi address, the device's own music player, the
// review prompt and the photo album. Texts are computed once per process and
// handed out as copies; any thread.
#pragma once

#include <cstdint>
#include <string>

// The bundle's resource folder + "/iphone".
std::string GetDataFolder();
// The documents folder with a trailing "/".
std::string GetDocumentsFolder();
// The caches folder + "/VELD2_Cache/", created with its parents.
std::string GetCacheFolder();

// The device key of the host's "hw.machine" ("iphone4s", "ipadair2", ...).
std::string GetDeviceModelName();
bool IsTabletIdiom();
// The landscape screen size is the player module's GetScreenSizeLandscape
// (platform_bridge.h), which the hero already asks.
// The user's first preferred language, empty when there is none.
std::string GetPreferredLanguage();

// Wi-Fi or cellular reachability, cached for 999 ms on the framework's
// millisecond clock; true before the first check.
bool IsInternetReachable();
// MD5 of the Wi-Fi address text ("00:00:00:00:00:00" when unknown), 32
// upper-case hexadecimal digits.
std::string GetMacAddressHash();

bool IsDeviceMusicPlaying();
void PauseMusicIfOtherAudioPlays();
// Asks for the review prompt on system 10.3 and later; false (nothing asked)
// before.
bool RequestAppReview();
// Writes the image file to the saved-photos album; nothing for a file that
// is no image.
void SaveImageToPhotoAlbum(const std::string& path);

namespace device_services {

// The readable model name of a machine identifier: "Simulator" for i386 and
// x86_64, "iphone5s" for identifiers the table does not know.
std::string ReadableModelName(const std::string& machine);
// The key of a readable name: lower case, parenthesised groups dropped,
// "plus" as "+", no white space.
std::string KeyFromReadableName(const std::string& name);
// Reachability's status of a network's flags: 0 none, 1 Wi-Fi, 2 cellular.
int32_t ReachabilityStatusOf(uint32_t flags);

// Injection points for tests: the status the reachability cache asks for
// (null: the platform's network) and a reset of every cached answer.
using StatusSource = int32_t (*)();
void SetReachabilityStatusSource(StatusSource source);
void ResetCaches();

}  // namespace device_services
