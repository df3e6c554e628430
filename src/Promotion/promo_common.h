// What the promotion classes share: the device facts their links carry, the
// link key and hosts (settings shared with the promotion servers), the
// cipher of their queries, and the clocks and timers they run on, which tests
// replace. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace promo {

// The device's answers as the links spell them.
struct SPromoDevice {
    bool tablet = false;
    std::string country;  // "XX" when the locale has none
    std::string machine;  // "hw.machine"
    std::string systemVersion;
    std::string mac;  // "%02X:%02X:..." of "en0", empty when unreadable
    bool advertisingService = true;
    bool trackingEnabled = true;
    std::string advertisingId;  // the zero text without the service
    std::string vendorId;       // the zero text when the system gives none
};
SPromoDevice GatherPromoDevice();
// Tests fix the facts; null goes back to the platform's.
void SetPromoDeviceForTests(const SPromoDevice* device);

// The locale's country code, "XX" when it has none.
std::string PromoCountryCode();
// The "en0" address as "%02X:%02X:...", empty when it cannot be read.
std::string WifiMacText();

// A whole file's bytes, none when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Written beside and renamed over, so that a crash never leaves half a file
// and an older copy survives.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// "QR2I" on the tablet idiom, "QRD2" otherwise.
const char* GameCodeFor(bool tablet);

// The key of the welcome-screen and overlay links ("promo.linkKey"), 8 ASCII
// characters shared with the server; never logged.
std::string LinkKey();
// The script name whose value proves a page genuine ("promo.checkValueName").
std::string CheckValueName();
// A host setting (default "127.0.0.1") as "https://" + host; a setting that
// already names the scheme is taken as it is.
std::string HttpsHost(const char* setting);

// DES-ECB under `key` of the query's bytes, then base64; none when the cipher
// fails.
std::optional<std::string> EncipherQuery(const std::string& key, const std::string& query);

bool StartsWith(const std::string& text, const std::string& prefix);
// Whether `url` begins with one of the comma-separated prefixes.
bool MatchesAnyPrefix(const std::string& url, const std::string& prefixes);

// Every occurrence of `from` in `text` replaced by `to`, left to right.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
// MD5 of the bytes, 32 lower-case hexadecimal characters.
std::string Md5Lower(const std::string& text);

// Seconds since 1970 of the tokens (the system clock unless a test sets one).
void SetPromoWallClock(double (*clock)());
double PromoWallClock();
// The token of a page or download: the MD5 of the clock's "%f" text.
std::string MakeToken();

// One-shot timers of the promotion classes: the main loop's unless a test
// installs its own clock.
class IPromoTimers {
public:
    virtual ~IPromoTimers() = default;
    virtual uint64_t Start(double seconds, std::function<void()> call) = 0;
    // 0 and ids that fired already are ignored.
    virtual void Cancel(uint64_t id) = 0;
};
IPromoTimers& PromoTimers();
void SetPromoTimers(IPromoTimers* timers);  // null: the main loop's

// A timer that is one slot: arming it cancels what it held.
class PromoTimer {
public:
    ~PromoTimer() { Cancel(); }
    void Arm(double seconds, std::function<void()> call);
    void Cancel();
    bool IsArmed() const { return id_ != 0; }

private:
    uint64_t id_ = 0;
};

}  // namespace promo
