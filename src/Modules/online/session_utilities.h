// Free functions the game and its online session share: the CRM pointcuts
// through which screens, quests and the store report what the player does,
// the server clock, device facts, a date formatter, the file logger and the
// silent debug log, and the flags of the gang-war and promotion
// notifications.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// --- What the game answers ---

// The game's screens, quests, text and store as the session utilities see
// them: this library sits beneath the game, so the game installs its answers
// at start-up and removes them before its managers go. Without one every
// answer is the fallback (no screen, no quest manager, language 0).
class ISessionGame {
public:
    virtual ~ISessionGame() = default;
    virtual bool IsArenaModeRunning() const = 0;
    // False while the global state machine has no current state.
    virtual bool HasCurrentScreen() const = 0;
    virtual bool IsCurrentScreenOfType(int32_t type) const = 0;
    // The store manager has the store online (its catalogue can sell).
    virtual bool IsStoreOnline() const = 0;
    // The quest manager's answer; false without a quest manager.
    virtual bool IsGangWarNotificationWanted() const = 0;
    // The text manager's language index; 0 without a text manager.
    virtual int32_t GetCurrentLanguage() const = 0;
    // Calls the current screen's promotion hook.
    virtual void NotifyCurrentScreenOfPromotion() = 0;
};
// Null removes it. The game must remove it before it destroys it.
void SetSessionGame(ISessionGame* game);

// --- Server clock ---

// The server time base in seconds at the last sync plus the device's
// monotonic seconds since that sync; before any sync, the seconds since
// start. Read by several threads: the base and its reference are published
// together.
int64_t GetServerTime();
// Records a sync: `serverSeconds` now, measured from the monotonic clock's
// current reading.
void RecordServerTimeSync(int64_t serverSeconds);

// --- Device and session facts ---

// "Iphone5" above a ratio of 1.5, "Iphone4" above 1.34, else "Ipad", for a
// landscape screen of those sides (the longer first).
std::string DeviceClassForScreen(int32_t larger, int32_t smaller);
// The main screen's device class.
std::string GetDeviceClassName();
// The language index of a preferred-language tag ("zh-Hant-TW" 14, "pt-BR"
// 5); -1 for "none" and languages the game does not have.
int32_t LanguageIndexForTag(const std::string& tag);
// The index of the user's first preferred language.
int32_t GetDeviceLanguageIndex();
// The documents folder with a trailing "/", fetched once.
std::string GetSaveFolder();
// "locale.countryCode" of the framework's properties, "EN" without it.
std::string GetLocaleCountryCode();
int32_t GetResumeTrackingValue();
// The process's resident memory in KB.
int32_t GetMemoryUsageKB();
int32_t GetCurrentLanguage();
// True in the arena, on the leaderboard and social screens, and on the shop
// and online store while the store is not online.
bool CurrentScreenNeedsNetwork();
// "20140503 07:05:09".
std::string FormatDateTime(const std::tm& time);

// --- Logging ---

// A line appended to "logs.txt" in the documents folder; a failed first
// open leaves the logger without a file for the rest of the run.
void LogToFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where LogToFile's frame number comes from (the engine timer's count).
void SetLogFrameSource(int32_t (*frameCount)());
// The debug log: it writes nothing and hands the format back.
const char* DebugLogFormat(const char* format, ...);

// --- Hooks and flags ---

void TrackPlayerState(const std::string& reason);
void OnWelcomeScreenQuit(const std::string& text);
int32_t GetGangWarRequested();
void SetGangWarRequested(int32_t requested);
bool IsGangWarNotificationWanted();
// Marks a promotion pending (the texts are not used) and tells the current
// screen.
void OnPromotionNotification(const std::string& type, const std::string& item);
bool IsPromotionPending();
void SetPromotionPending(bool pending);

// --- CRM pointcuts ---
// Each builds its argument and triggers the pointcut on the CRM manager;
// without a manager it does nothing.

// Also tells the launch tracker the game installed (its online session).
void TrackLaunch(bool firstTime, bool resumed);
using LaunchTracker = std::function<void(bool firstTime, bool resumed)>;
void SetLaunchTracker(LaunchTracker tracker);
void TrackPause();
void TrackPurchase(const std::string& item, int32_t quantity, bool online);
void TrackResourceEmpty(const std::string& item);
void TrackNotEnoughResources(const std::string& item, const std::string& toBuy);
void TrackAcquire(const std::string& item);
void TrackItemUse(const std::string& item);
void TrackUnlockAchievement(int32_t trophy, bool firstTime);
void TrackEnterSection(const std::string& section);
void TrackExitSection(const std::string& section);
void TrackStartMission(const std::string& mission);
void TrackFinishMission(const std::string& mission, bool success);
void TrackAbortMission(const std::string& mission);
void TrackUnlockMission(const std::string& mission);
