// The tracking request to the promotion server: which game, device, locale
// and versions run, with the earlier attempts that did not get through. This
// part prepares it: the query in the server's field order, encrypted and
// base64-encoded into the send link, the auto-login link, the install date
// ("dateI"), the failure log ("dateS") and the fetched profile
// ("profile.sav"), all in the Documents folder. Main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace promo {

inline constexpr const char* kLibraryVersion = "1.7.0";
inline constexpr const char* kZeroUuid = "00000000-0000-0000-0000-000000000000";
// The failure log takes new entries only while shorter than this.
inline constexpr size_t kFailureLogLimit = 5000;
inline constexpr size_t kProfileSize = 64;

// The device's answers; each comes from the platform unless a test sets it.
struct STrackingFacts {
    std::string country;      // "XX" when the locale has none
    std::string deviceModel;  // "hw.machine"
    std::string osVersion;
    std::string mac;  // "%02X:..." of the Wi-Fi interface, empty when none
    bool advertisingClass = true;
    bool trackingEnabled = true;
    std::string advertisingId = kZeroUuid;
    std::string vendorId = kZeroUuid;
    std::optional<std::string> attributionPasteboard;
};
STrackingFacts GatherTrackingFacts();

struct SPreparedSend {
    std::string query;          // before encryption
    std::string link;           // redirect host + "/redir/iphoneloading.php?data=...&enc=2"
    std::string autoLoginLink;  // web-app host + "/scripts/autologin.php?..."
};

// "yyyy-MM-dd_HH:mm:ss" in local time.
std::string TrackingDateText(std::time_t when);
// The clock of the date texts; null restores the system's (tests).
void SetTrackingClock(std::time_t (*clock)());

// The two-letter code of a promotion language index ("EN" outside 0-15).
const char* PromotionLanguageCode(int32_t index);

class SendState;

class sendInfoInterface {
public:
    static constexpr double kRequestTimeout = 5.0;
    static constexpr double kFailureTimeout = 15.0;

    sendInfoInterface();
    ~sendInfoInterface();

    // Prepares the send (the preparation steps in order) with the platform's
    // facts, or with `facts` when given, and queues sendInfo on the main loop.
    // None (and nothing queued) when the cipher fails.
    std::optional<SPreparedSend> QVXSendGameInfo(int32_t languageIndex, const char* gameVersion,
                                                 const std::string& gameCode, bool resume,
                                                 int32_t autoLoginNumber,
                                                 const STrackingFacts* facts = nullptr);
    // Sends the link prepared last through an invisible web view: the first
    // of its load's outcome, the 15-second timer and an unreachable test host
    // counts. The send outlives this object. Main thread.
    void sendInfo();
    bool IsSending() const;

    // The links of the last preparation (process-wide).
    static std::string LinkToSend();
    static std::string AutoLoginLink();
    // Fetches the auto-login link through the web load hook, waiting up to
    // `waitSeconds`, and writes "profile.sav" from a three-word answer. The
    // link is cleared either way. True when a profile was written. Not on the
    // thread the hook answers on.
    static bool getProfile(double waitSeconds = 30.0);

    // The body of the send: "&data=" + the failure log.
    static std::string PostBody();
    // A send's outcomes: success empties the log, failure appends an entry.
    static void RecordSuccess();
    static void RecordFailure();

    // The last accepted game code ("" before) and the process-wide values.
    static std::string GameCode();
    // Sends that have ended with an outcome since the process began.
    static int32_t EndedSends();
    // Also makes every queued or running send end without an outcome.
    static void ResetForTests();

private:
    std::shared_ptr<SendState> state_;
};

// The auto-login answer "w1 w2 n": exactly three parts split at single
// spaces; complete when the third reads as 1.
struct SProfileAnswer {
    std::string first;
    std::string second;
    bool complete = false;
};
std::optional<SProfileAnswer> ParseProfileAnswer(const std::string& answer);

// Writes "profile.sav" from the auto-login answer's two words ("w1 w2 1"
// style answers); false when it cannot be written.
bool WriteProfile(const std::string& first, const std::string& second, bool complete);

}  // namespace promo
