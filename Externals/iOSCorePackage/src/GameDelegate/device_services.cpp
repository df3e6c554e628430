/*
 * Answers the game's questions about the device and its surroundings: model, folders, language,
 * network, music and store review. The model key takes two steps, a table lookup from machine name
 * to readable name and a squeeze of that name into a short key. The key and the cache folder are
 * worked out once and kept under one mutex, and the network answer is kept for about a second
 * under another. The tablet answer is fixed for the life of the process, while the remaining
 * answers are worked out anew at each call. ResetCaches forgets the key, the folder and the
 * network answer.
 */
#include "GameDelegate/DeviceServices.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "kqwebtools/codec.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/device_facts.h"
#include "platform/locale.h"
#include "platform/music_player.h"
#include "platform/photo_album.h"
#include "platform/reachability.h"
#include "platform/review_prompt.h"

namespace {

// One row of the model table. The name is more than display text: the key is derived from it, so
// rewording a row changes what GetDeviceModelName returns.
struct ModelName {
    const char* machine;
    const char* name;
};

// Marketing names with their radio variant in parentheses; the key drops the
// parentheses, so every variant of a model shares its key.
constexpr ModelName kModelNames[] = {
    {"iPhone1,1", "iPhone 1 (original)"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4 (GSM)"},
    {"iPhone3,2", "iPhone 4 (GSM, 2nd revision)"},
    {"iPhone3,3", "iPhone 4 (CDMA)"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5 (GSM)"},
    {"iPhone5,2", "iPhone 5 (Global)"},
    {"iPhone5,3", "iPhone 5c (GSM)"},
    {"iPhone5,4", "iPhone 5c (Global)"},
    {"iPhone6,1", "iPhone 5s (GSM)"},
    {"iPhone6,2", "iPhone 5s (Global)"},
    {"iPhone7,1", "iPhone 6 Plus"},
    {"iPhone7,2", "iPhone 6"},
    {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"},
    {"iPhone8,4", "iPhone SE"},
    {"iPhone9,1", "iPhone 7 (Global)"},
    {"iPhone9,3", "iPhone 7 (GSM)"},
    {"iPhone9,2", "iPhone 7 Plus (Global)"},
    {"iPhone9,4", "iPhone 7 Plus (GSM)"},
    {"iPhone10,1", "iPhone 8 (Global)"},
    {"iPhone10,4", "iPhone 8 (GSM)"},
    {"iPhone10,2", "iPhone 8 Plus (Global)"},
    {"iPhone10,5", "iPhone 8 Plus (GSM)"},
    {"iPhone10,3", "iPhone X (Global)"},
    {"iPhone10,6", "iPhone X (GSM)"},
    {"iPod1,1", "iPod 1 (touch, 1st generation)"},
    {"iPod2,1", "iPod 2 (touch, 2nd generation)"},
    {"iPod3,1", "iPod 3 (touch, 3rd generation)"},
    {"iPod4,1", "iPod 4 (touch, 4th generation)"},
    {"iPod5,1", "iPod 5 (touch, 5th generation)"},
    {"iPod7,1", "iPod 6 (touch, 6th generation)"},
    {"iPad1,1", "iPad 1"},
    {"iPad2,1", "iPad 2 (Wi-Fi)"},
    {"iPad2,2", "iPad 2 (GSM)"},
    {"iPad2,3", "iPad 2 (CDMA)"},
    {"iPad2,4", "iPad 2 (Wi-Fi, 2nd revision)"},
    {"iPad2,5", "iPad mini (Wi-Fi)"},
    {"iPad2,6", "iPad mini (GSM)"},
    {"iPad2,7", "iPad mini (Global)"},
    {"iPad3,1", "iPad 3 (Wi-Fi)"},
    {"iPad3,2", "iPad 3 (CDMA)"},
    {"iPad3,3", "iPad 3 (GSM)"},
    {"iPad3,4", "iPad 4 (Wi-Fi)"},
    {"iPad3,5", "iPad 4 (GSM)"},
    {"iPad3,6", "iPad 4 (Global)"},
    {"iPad4,1", "iPad Air (Wi-Fi)"},
    {"iPad4,2", "iPad Air (Cellular)"},
    {"iPad4,3", "iPad Air (China)"},
    {"iPad4,4", "iPad mini 2 (Wi-Fi)"},
    {"iPad4,5", "iPad mini 2 (Cellular)"},
    {"iPad4,6", "iPad mini 2 (China)"},
    {"iPad4,7", "iPad mini 3 (Wi-Fi)"},
    {"iPad4,8", "iPad mini 3 (Cellular)"},
    {"iPad4,9", "iPad mini 3 (China)"},
    {"iPad5,1", "iPad mini 4 (Wi-Fi)"},
    {"iPad5,2", "iPad mini 4 (Cellular)"},
    {"iPad5,3", "iPad Air 2 (Wi-Fi)"},
    {"iPad5,4", "iPad Air 2 (Cellular)"},
    {"iPad6,3", "iPad Pro 9.7 (Wi-Fi)"},
    {"iPad6,4", "iPad Pro 9.7 (Cellular)"},
    {"iPad6,7", "iPad Pro 12.9 (Wi-Fi)"},
    {"iPad6,8", "iPad Pro 12.9 (Cellular)"},
    {"iPad6,11", "iPad 5 (Wi-Fi)"},
    {"iPad6,12", "iPad 5 (Cellular)"},
    {"iPad7,1", "iPad Pro 12.9 (2nd generation) (Wi-Fi)"},
    {"iPad7,2", "iPad Pro 12.9 (2nd generation) (Cellular)"},
    {"iPad7,3", "iPad Pro 10.5 (Wi-Fi)"},
    {"iPad7,4", "iPad Pro 10.5 (Cellular)"},
    {"AppleTV2,1", "Apple TV 2G"},
    {"AppleTV3,1", "Apple TV 3"},
    {"AppleTV3,2", "Apple TV 3 (2013)"},
    {"AppleTV5,3", "Apple TV 4"},
    {"AppleTV6,2", "Apple TV 4K"},
    {"Watch1,1", "Apple Watch (38mm)"},
    {"Watch1,2", "Apple Watch (42mm)"},
    {"Watch2,6", "Apple Watch Series 1 (38mm)"},
    {"Watch2,7", "Apple Watch Series 1 (42mm)"},
    {"Watch2,3", "Apple Watch Series 2 (38mm)"},
    {"Watch2,4", "Apple Watch Series 2 (42mm)"},
    {"Watch3,1", "Apple Watch Series 3 (38mm Cellular)"},
    {"Watch3,2", "Apple Watch Series 3 (42mm Cellular)"},
    {"Watch3,3", "Apple Watch Series 3 (38mm)"},
    {"Watch3,4", "Apple Watch Series 3 (42mm)"},
};

// Compared with <=, so an answer 999 ms old still counts as fresh and one of 1000 ms is renewed.
constexpr int64_t kReachabilityCacheMs = 999;

std::once_flag gTabletOnce;
bool gTablet = false;

// Guards the two texts below; an empty text means not worked out yet.
std::mutex gTextMutex;
std::string gDeviceKey;
std::string gCacheFolder;

// Taken only to renew or reset the answer. The values are atomic because readers of a fresh answer
// skip the lock.
std::mutex gReachabilityMutex;
std::atomic<bool> gReachable{true};
// Zero makes the answer look old, so the network is asked as soon as the clock reads more than 999
// ms; until then the initial true is given.
std::atomic<int64_t> gLastCheckMs{0};
std::atomic<device_services::StatusSource> gStatusSource{nullptr};

int32_t PlatformStatus() {
    return device_services::ReachabilityStatusOf(platform::CurrentNetwork().flags);
}

}  // namespace

namespace device_services {

// The machine name must match a row in full: "iPad6,1" does not find "iPad6,11". The fallback is
// already written as a key, the same one that "iPhone 5s (GSM)" yields, and passes through
// KeyFromReadableName unchanged.
std::string ReadableModelName(const std::string& machine) {
    if (machine == "i386" || machine == "x86_64") {
        return "Simulator";
    }
    for (const ModelName& entry : kModelNames) {
        if (machine == entry.machine) {
            return entry.name;
        }
    }
    // A newer device than the table plays as the most common one it knows.
    return "iphone5s";
}

// The steps build on each other: "iPhone 7 Plus (GSM)" becomes "iphone 7 plus (gsm)", then "iphone
// 7 plus ", then "iphone 7 + " and at last "iphone7+". Lower case must come first, since the
// search for "plus" is case-sensitive.
std::string KeyFromReadableName(const std::string& name) {
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // Repeated because a name can hold two groups: "iPad Pro 12.9 (2nd generation) (Wi-Fi)" ends
    // as "ipadpro12.9", the same key as the first generation.
    for (size_t open = key.find('('); open != std::string::npos; open = key.find('(')) {
        // An unclosed group runs to the end rather than looping for ever.
        const size_t close = key.find(')', open);
        // Both parentheses go: in "iphone 4 (gsm)" they stand at 9 and 13, so 13 - 9 + 1 = 5
        // characters are erased.
        key.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    // The search resumes at the new "+", which cannot begin another "plus", so the loop ends.
    for (size_t at = key.find("plus"); at != std::string::npos; at = key.find("plus", at)) {
        key.replace(at, 4, "+");
    }
    // Spaces go last, which also removes those left in front of an erased group. remove_if only
    // moves the kept characters forward; erase cuts off the rest.
    key.erase(std::remove_if(key.begin(), key.end(),
                             [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              key.end());
    return key;
}

// Gives 0 for no network, 2 for a cellular one and 1 for another kind. Cellular is tested before
// the connection-required flag, so a reachable cellular network gives 2 even when that flag is
// set.
int32_t ReachabilityStatusOf(uint32_t flags) {
    if ((flags & platform::kReachabilityReachable) == 0) {
        return 0;
    }
    if ((flags & platform::kReachabilityIsWWAN) != 0) {
        return 2;
    }
    if ((flags & platform::kReachabilityConnectionRequired) == 0) {
        return 1;
    }
    // A connection still to be made counts as present when the system brings it up by itself, on
    // demand or on traffic, and the user need not step in.
    const bool automatic = (flags & (platform::kReachabilityConnectionOnDemand |
                                     platform::kReachabilityConnectionOnTraffic)) != 0;
    if (automatic && (flags & platform::kReachabilityInterventionRequired) == 0) {
        return 1;
    }
    return 0;
}

// Null brings back the platform's own status. A new source is asked at the next renewal, so an
// answer still fresh outlives the change.
void SetReachabilityStatusSource(StatusSource source) {
    gStatusSource.store(source);
}

// The two locks are taken one after the other, never together. The tablet answer stays, as a
// once_flag cannot be armed again, and so does the status source.
void ResetCaches() {
    {
        std::lock_guard<std::mutex> lock(gTextMutex);
        gDeviceKey.clear();
        gCacheFolder.clear();
    }
    std::lock_guard<std::mutex> lock(gReachabilityMutex);
    gReachable.store(true);
    gLastCheckMs.store(0);
}

}  // namespace device_services

// Ends without a separator, unlike the documents and cache folders, so callers must add one before
// a file name.
std::string GetDataFolder() {
    return platform::BundlePath() + "/iphone";
}

std::string GetDocumentsFolder() {
    return platform::DocumentsPath() + "/";
}

std::string GetCacheFolder() {
    std::lock_guard<std::mutex> lock(gTextMutex);
    if (gCacheFolder.empty()) {
        gCacheFolder = platform::CachesPath() + "/VELD2_Cache/";
        std::error_code error;
        // The error_code form does not throw. A failure is ignored and the path is returned all
        // the same, so a caller learns of it only when opening a file.
        std::filesystem::create_directories(gCacheFolder, error);
    }
    return gCacheFolder;
}

std::string GetDeviceModelName() {
    // Held during the lookup as well, so two threads cannot write the text at once; the caller
    // gets a copy.
    std::lock_guard<std::mutex> lock(gTextMutex);
    if (gDeviceKey.empty()) {
        gDeviceKey = device_services::KeyFromReadableName(
            device_services::ReadableModelName(platform::hardware::MachineName()));
    }
    return gDeviceKey;
}

bool IsTabletIdiom() {
    std::call_once(gTabletOnce, [] {
        // The idiom is asked for only when the device offers one; otherwise the answer is false.
        gTablet = platform::DeviceOffersIdiom() && platform::DeviceIdiom() == platform::kIdiomPad;
    });
    return gTablet;
}

// The list is in order of preference, so its first entry counts; an empty list gives an empty
// text.
std::string GetPreferredLanguage() {
    const std::vector<std::string> languages = platform::PreferredLanguages();
    return languages.empty() ? std::string() : languages.front();
}

bool IsInternetReachable() {
    const int64_t now = kqf::GetMilliseconds();
    // The game polls this from many places a frame: a fresh answer is read
    // without the lock, which only the once-a-second refresh takes.
    if (now - gLastCheckMs.load(std::memory_order_acquire) <= kReachabilityCacheMs) {
        return gReachable.load(std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(gReachabilityMutex);
    // Another thread may have renewed the answer while this one waited. `now` was read before the
    // wait, so the difference can be negative: 5000 - 5003 = -3, which also counts as fresh.
    if (now - gLastCheckMs.load(std::memory_order_relaxed) <= kReachabilityCacheMs) {
        return gReachable.load(std::memory_order_relaxed);
    }
    const device_services::StatusSource source = gStatusSource.load();
    // The source runs with the mutex held, so it must not call ResetCaches or IsInternetReachable:
    // either would wait for the same lock.
    const int32_t status = source != nullptr ? source() : PlatformStatus();
    gReachable.store(status == 1 || status == 2, std::memory_order_relaxed);
    // The time is stored after the answer, with release order, so a reader that sees the new time
    // also sees the new answer.
    gLastCheckMs.store(now, std::memory_order_release);
    return status == 1 || status == 2;
}

// A property that is missing or empty leaves the default text in place, so the caller gets a
// digest in each case.
std::string GetMacAddressHash() {
    std::string mac = "00:00:00:00:00:00";
    if (const kqf::PropertyMap* properties = kqf::GetPropertyMap()) {
        const kqf::PropertyResult found = properties->GetProperty("device.wifiMacAddress", 0);
        if (found.status == kqf::PropertyResult::kFound) {
            const std::string& text = properties->GetStringRef("device.wifiMacAddress");
            if (!text.empty()) {
                mac = text;
            }
        }
    }
    // Room for 32 characters and no terminating zero, which is why the length is given when the
    // string is built.
    char digest[32];
    kqwebtools::Md5(reinterpret_cast<const uint8_t*>(mac.data()), mac.size(), digest);
    return std::string(digest, sizeof digest);
}

bool IsDeviceMusicPlaying() {
    return platform::DeviceMusicPlaybackState() == platform::kMusicPlaying;
}

// Looks at the device's music player alone; sound from another source is not noticed.
void PauseMusicIfOtherAudioPlays() {
    if (IsDeviceMusicPlaying()) {
        platform::PauseDeviceMusic();
    }
}

bool RequestAppReview() {
    // strtod stops at the second point, so "10.3.1" reads as 10.3 and passes, while "9.3.5" reads
    // as 9.3 and is refused. A text without a number reads as 0.
    const double version = std::strtod(platform::Device::SystemVersion().c_str(), nullptr);
    if (version < 10.3) {
        return false;
    }
    platform::RequestStoreReview();
    // True says that the prompt was requested, not that the user saw it.
    return true;
}

void SaveImageToPhotoAlbum(const std::string& path) {
    platform::SaveImageToPhotoAlbum(path);
}
