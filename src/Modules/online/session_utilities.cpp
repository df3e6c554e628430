/*
 * Turns game events into CRM pointcuts and keeps the small pieces of state that the game and its
 * online session share. An event goes from a Track function, which packs its parameters as JSON,
 * to one helper that looks the CRM manager up afresh for the call. Questions about screens, store
 * and language go to a game object installed by pointer, with a fixed answer while none is
 * installed. Single shared values are atomics; values that belong together sit under a mutex.
 */
#include "session_utilities.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "crm/crm_manager.h"
#include "kqf/console.h"
#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "platform/locale.h"
#include "platform/settings.h"

namespace {

// The base and the reading it was taken at go together: a reader on
// another thread must never pair a new base with an old reference.
std::mutex gServerClockLock;
int64_t gServerBaseSeconds = 0;
int64_t gServerReferenceMs = 0;

// Borrowed, not owned: the atomic covers the pointer alone, not the life of the object behind it.
std::atomic<ISessionGame*> gSessionGame{nullptr};
std::atomic<int32_t> gGangWarRequested{0};
std::atomic<bool> gPromotionPending{false};
std::atomic<int32_t (*)()> gLogFrameSource{nullptr};
std::mutex gLaunchTrackerLock;
LaunchTracker gLaunchTracker;

// The shared pointer keeps the manager alive until the call returns. Without a manager the event
// is dropped, not stored for later.
void Trigger(const char* pointcut, const Json::Value& argument) {
    std::shared_ptr<CrmManager> crm = CrmManager::GetInstance();
    if (!crm)
        return;
    // A refusal is not retried (a busy manager evaluates the pointcut at
    // its next frame); the first one before any configuration is logged.
    static std::atomic<bool> toldUninitialised{false};
    // The exchange runs only after a -47 and returns the old value, so of several threads refused
    // at once a single one prints.
    if (crm->Trigger(pointcut, true, argument) == -47 && !toldUninitialised.exchange(true)) {
        std::printf("[online] CRM pointcut %s answered -47: no configuration applied yet\n",
                    pointcut);
        std::fflush(stdout);
    }
}

Json::Value ItemArgument(const std::string& item) {
    Json::Value argument(Json::objectValue);
    argument["item"] = item;
    return argument;
}

Json::Value MissionArgument(const std::string& mission) {
    Json::Value argument(Json::objectValue);
    argument["mission"] = mission;
    return argument;
}

}  // namespace

// Both values are copied under the lock and the clock is read after it. With a base of 1000 s, a
// reference of 5000 ms and a reading of 7999 ms the result is 1000 + 2999 / 1000 = 1002: whole
// seconds, the rest cut off.
int64_t GetServerTime() {
    int64_t base;
    int64_t reference;
    {
        std::lock_guard<std::mutex> lock(gServerClockLock);
        base = gServerBaseSeconds;
        reference = gServerReferenceMs;
    }
    return base + (kqf::GetMilliseconds() - reference) / 1000;
}

// The clock is read before the lock is taken, so time spent waiting for a reader does not push the
// reference past the moment the server time was handed in.
void RecordServerTimeSync(int64_t serverSeconds) {
    const int64_t now = kqf::GetMilliseconds();
    std::lock_guard<std::mutex> lock(gServerClockLock);
    gServerBaseSeconds = serverSeconds;
    gServerReferenceMs = now;
}

// 1136 by 640 gives 1.775 and "Iphone5"; 960 by 640 gives exactly 1.5, which is not above the
// limit, so "Iphone4"; 1024 by 768 gives about 1.333 and "Ipad". A zero or negative shorter side
// is answered before the division.
std::string DeviceClassForScreen(int32_t larger, int32_t smaller) {
    if (smaller <= 0)
        return "Ipad";
    const float ratio = static_cast<float>(larger) / static_cast<float>(smaller);
    if (ratio > 1.34f)
        return ratio > 1.5f ? "Iphone5" : "Iphone4";
    return "Ipad";
}

std::string GetDeviceClassName() {
    // The built-in screen's configured size in pixels, read afresh: the main
    // screen object is made once, but the configuration it came from may be
    // changed later (a device profile chosen after start-up).
    const double scale = platform::GetSettingFloat("screen.scale", 2.0, 1.0, 4.0);
    const double width = platform::GetSettingFloat("screen.width", 320.0, 1.0, 8192.0);
    const double height = platform::GetSettingFloat("screen.height", 568.0, 1.0, 8192.0);
    const auto widthPixels = static_cast<int32_t>(width * scale + 0.5);
    const auto heightPixels = static_cast<int32_t>(height * scale + 0.5);
    return DeviceClassForScreen(std::max(widthPixels, heightPixels),
                                std::min(widthPixels, heightPixels));
}

// Matches by prefix and the first hit wins: "zh-Hant-TW" becomes "zh-hant-tw" and meets "zh-hant"
// (14), while "zh-Hans" falls through to "zh" (8). An empty tag matches nothing and gives -1.
int32_t LanguageIndexForTag(const std::string& tag) {
    std::string lower = tag;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "none")
        return -1;
    // "zh-hant" before "zh": traditional Chinese is a language of its own.
    static const struct {
        const char* prefix;
        int32_t index;
    } kPrefixes[] = {{"en", 0}, {"fr", 1},  {"de", 2},  {"es", 3},       {"it", 4},
                     {"pt", 5}, {"ja", 6},  {"ko", 7},  {"zh-hant", 14}, {"zh", 8},
                     {"ru", 9}, {"tr", 10}, {"th", 11}, {"ar", 12},      {"id", 13}};
    for (const auto& entry : kPrefixes) {
        // The comparison clamps the length to the tag's own, so a tag shorter than the prefix
        // compares unequal instead of reading past its end.
        if (lower.compare(0, std::char_traits<char>::length(entry.prefix), entry.prefix) == 0)
            return entry.index;
    }
    return -1;
}

int32_t GetDeviceLanguageIndex() {
    const std::vector<std::string> languages = platform::PreferredLanguages();
    return languages.empty() ? -1 : LanguageIndexForTag(languages.front());
}

std::string GetSaveFolder() {
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = platform::DocumentsPath() + "/"; });
    return folder;
}

// Falls back at three points: no property map, a property that is not found, and one that is found
// but empty. The status is checked before the string is fetched.
std::string GetLocaleCountryCode() {
    const kqf::PropertyMap* properties = kqf::GetPropertyMap();
    if (properties == nullptr)
        return "EN";
    if (properties->GetProperty("locale.countryCode", 0).status != kqf::PropertyResult::kFound)
        return "EN";
    const std::string& text = properties->GetStringRef("locale.countryCode");
    return text.empty() ? "EN" : text;
}

// The release store pairs with the acquire loads of the readers, so a thread that sees the pointer
// also sees the object as it was set up before this call.
void SetSessionGame(ISessionGame* game) {
    gSessionGame.store(game, std::memory_order_release);
}

int32_t GetMemoryUsageKB() {
    // The resident set is what the system counts against the application.
    const uint64_t kb = kqf::GetTaskMemory().residentBytes / 1024;
    return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
}

int32_t GetCurrentLanguage() {
    const ISessionGame* game = gSessionGame.load(std::memory_order_acquire);
    return game != nullptr ? game->GetCurrentLanguage() : 0;
}

// The order matters: the arena counts even without a current screen, and the screen's type is
// asked only once a screen is known to exist.
bool CurrentScreenNeedsNetwork() {
    const ISessionGame* game = gSessionGame.load(std::memory_order_acquire);
    if (game == nullptr)
        return false;
    if (game->IsArenaModeRunning())
        return true;
    if (!game->HasCurrentScreen())
        return false;
    // 8 the leaderboard and arena, 9 the social screen, 6 the shop, 10 the
    // online store.
    if (game->IsCurrentScreenOfType(8) || game->IsCurrentScreenOfType(9))
        return true;
    if (game->IsCurrentScreenOfType(6) || game->IsCurrentScreenOfType(10))
        return !game->IsStoreOnline();
    return false;
}

bool IsGangWarNotificationWanted() {
    const ISessionGame* game = gSessionGame.load(std::memory_order_acquire);
    return game != nullptr && game->IsGangWarNotificationWanted();
}

// The flag is set before the screen hears of it, so a hook that reads IsPromotionPending finds it
// true. Without a game or a screen the flag alone remains for a later reader.
void OnPromotionNotification(const std::string& type, const std::string& item) {
    (void)type;
    (void)item;
    SetPromotionPending(true);
    ISessionGame* game = gSessionGame.load(std::memory_order_acquire);
    if (game != nullptr && game->HasCurrentScreen())
        game->NotifyCurrentScreenOfPromotion();
}

int32_t GetResumeTrackingValue() {
    return 0;
}

// std::tm counts years from 1900 and months from 0, so tm_year 114 and tm_mon 4 print as "201405".
std::string FormatDateTime(const std::tm& time) {
    char text[64];
    std::snprintf(text, sizeof(text), "%d%02d%02d %02d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

void SetLogFrameSource(int32_t (*frameCount)()) {
    gLogFrameSource = frameCount;
}

void LogToFile(const char* format, ...) {
    static std::once_flag once;
    static std::FILE* file = nullptr;
    // Tried once: a folder that cannot take the file will not take it later.
    std::call_once(once, [] { file = std::fopen((GetSaveFolder() + "logs.txt").c_str(), "a+"); });
    if (file == nullptr || format == nullptr)
        return;
    char message[2048];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 2047 characters and still ends in a zero byte.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Loaded once, so the null test and the call use the same pointer even if the source is
    // replaced meanwhile.
    int32_t (*frames)() = gLogFrameSource.load();
    // The finished message goes in through %s, so percent signs in it are not read as format codes
    // again.
    std::fprintf(file, "%d-%d %d:%d:%d.%d errno:(%d) %s\n", local.tm_mon + 1, local.tm_mday,
                 local.tm_hour, local.tm_min, local.tm_sec, frames != nullptr ? frames() : 0, 0,
                 message);
    std::fflush(file);
}

const char* DebugLogFormat(const char* format, ...) {
    return format;
}

void TrackPlayerState(const std::string&) {}

void OnWelcomeScreenQuit(const std::string&) {}

int32_t GetGangWarRequested() {
    return gGangWarRequested;
}

void SetGangWarRequested(int32_t requested) {
    gGangWarRequested = requested;
}

bool IsPromotionPending() {
    return gPromotionPending;
}

void SetPromotionPending(bool pending) {
    gPromotionPending = pending;
}

void SetLaunchTracker(LaunchTracker tracker) {
    std::lock_guard<std::mutex> lock(gLaunchTrackerLock);
    gLaunchTracker = std::move(tracker);
}

// The CRM pointcut goes first, and the tracker is told even when there was no CRM manager.
void TrackLaunch(bool firstTime, bool resumed) {
    Json::Value argument(Json::objectValue);
    argument["first_time"] = firstTime;
    argument["resumed"] = resumed;
    Trigger("launch", argument);
    // Copied under the lock and called outside it, so a tracker may itself call SetLaunchTracker
    // without locking the mutex twice.
    LaunchTracker tracker;
    {
        std::lock_guard<std::mutex> lock(gLaunchTrackerLock);
        tracker = gLaunchTracker;
    }
    if (tracker)
        tracker(firstTime, resumed);
}

void TrackPause() {
    Trigger("pause", Json::Value());
}

void TrackPurchase(const std::string& item, int32_t quantity, bool online) {
    Json::Value argument = ItemArgument(item);
    argument["quantity"] = quantity;
    argument["store"] = online ? "online" : "offline";
    Trigger("purchase", argument);
}

void TrackResourceEmpty(const std::string& item) {
    Trigger("resource_empty", ItemArgument(item));
}

void TrackNotEnoughResources(const std::string& item, const std::string& toBuy) {
    Json::Value argument = ItemArgument(item);
    argument["tobuy"] = toBuy;
    Trigger("not_enough_resources", argument);
}

void TrackAcquire(const std::string& item) {
    Trigger("acquire", ItemArgument(item));
}

void TrackItemUse(const std::string& item) {
    Trigger("use", ItemArgument(item));
}

void TrackUnlockAchievement(int32_t trophy, bool firstTime) {
    Json::Value argument(Json::objectValue);
    argument["trophy"] = trophy;
    argument["first_time"] = firstTime;
    Trigger("unlock_achievement", argument);
}

void TrackEnterSection(const std::string& section) {
    Json::Value argument(Json::objectValue);
    argument["section"] = section;
    Trigger("enter_section", argument);
}

void TrackExitSection(const std::string& section) {
    Json::Value argument(Json::objectValue);
    argument["section"] = section;
    Trigger("exit_section", argument);
}

void TrackStartMission(const std::string& mission) {
    Trigger("start_mission", MissionArgument(mission));
}

void TrackFinishMission(const std::string& mission, bool success) {
    Json::Value argument = MissionArgument(mission);
    argument["success"] = success;
    Trigger("finish_mission", argument);
}

void TrackAbortMission(const std::string& mission) {
    Trigger("abort_mission", MissionArgument(mission));
}

void TrackUnlockMission(const std::string& mission) {
    Trigger("unlock_mission", MissionArgument(mission));
}
