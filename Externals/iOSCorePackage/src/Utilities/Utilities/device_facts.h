// What the online libraries and the game ask of the device: connection type,
// machine name, carrier codes, country, language, system version, device
// family and screen size. Most answers are computed once per process and
// cached; the carrier's come from the package's telephony observer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/telephony.h"

namespace icp {

class NativeConnectionInfo;

enum ConnectionType : int32_t {
    kConnectionNone = 1,
    kConnectionOther = 2,
    kConnectionCellular2G = 3,
    kConnectionCellular3G = 4,
    kConnectionCellular4G = 5,
    kConnectionCellularUnknown = 8,
    kConnectionWiFi = 9,
};

// The subscriber's carrier as last reported. Updates arrive on the main
// loop; the texts may be read from any thread.
class NativeCarrierInfo {
public:
    NativeCarrierInfo();
    ~NativeCarrierInfo();
    NativeCarrierInfo(const NativeCarrierInfo&) = delete;
    NativeCarrierInfo& operator=(const NativeCarrierInfo&) = delete;

    // A field the carrier does not give keeps the stored text; no carrier
    // changes nothing.
    void UpdateWithCarrier(const std::optional<platform::Carrier>& carrier);
    std::string GetCarrierName() const;
    std::string GetMobileCountryCode() const;
    std::string GetMobileNetworkCode() const;
    std::string GetIsoCountryCode() const;
    std::optional<std::string> GetRadioTechnology() const;
    bool Is2GConnectivity() const;
    bool Is3GConnectivity() const;
    bool Is4GConnectivity() const;

private:
    std::unique_ptr<platform::TelephonyNetworkInfo> telephonyInfo_;
    mutable std::mutex mutex_;
    std::string carrierName_;
    std::string isoCountryCode_;
    std::string mccName_;
    std::string mncName_;
    // The notifier holds this weakly: an update queued to the main loop after
    // the object went is dropped there.
    std::shared_ptr<std::atomic<NativeCarrierInfo*>> self_;
};

// Radio technology classes, shared by the carrier object and the connection type.
bool IsRadio2G(const std::string& technology);
bool IsRadio3G(const std::string& technology);
bool IsRadio4G(const std::string& technology);

int32_t GetNetworkConnectionType();
std::string GetHardwareMachineName();
std::string GetCarrierMobileCountryCode();
std::string GetCarrierMobileNetworkCode();
std::string GetCountryCode();
std::string GetPreferredLanguageCode();
std::string GetOsVersionText();
std::string GetDeviceFamilyName();

struct ScreenResolution {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t scale = 0;
};
ScreenResolution GetScreenResolutionPixels();
int32_t GetScreenWidthPoints();
int32_t GetScreenHeightPoints();

// The pure steps of the cached answers, for their callers' tests.
std::string CountryCodeFrom(const std::string& carrierIso, const std::string& localeCountry);
std::string LanguageCodeFrom(const std::vector<std::string>& preferred);
ScreenResolution ScreenResolutionFrom(double widthPoints, double heightPoints, double scale,
                                      bool portrait);

// The package's process-wide objects, made at the first use of any fact.
NativeCarrierInfo& PackageCarrierInfo();
NativeConnectionInfo& PackageConnectionInfo();

// A 32-bit status word in its own heap cell, read and written atomically.
class StatusCell {
public:
    StatusCell() : status_(std::make_unique<std::atomic<uint32_t>>(0)) {}
    void SetReady() { status_->exchange(1); }
    uint32_t GetStatus() const { return status_->load(); }

private:
    std::unique_ptr<std::atomic<uint32_t>> status_;
};

// The keychain access group that the makers' games share (setting
// "keychain.accessGroup") and the bundle identifier, read once.
class SharedSignOnSettings {
public:
    static SharedSignOnSettings& GetInstance();
    // The standard user defaults' string under `key`, or an empty text.
    std::string ReadString(const std::string& key) const;
    const std::string& AccessGroup() const { return accessGroup_; }
    const std::string& BundleIdentifier() const { return bundleIdentifier_; }

private:
    SharedSignOnSettings();
    std::string accessGroup_;
    std::string bundleIdentifier_;
};
std::string ReadUserDefaultsString(const std::string& key);

inline constexpr const char* kDefaultSharedAccessGroup = "VLD2TEAMID.com.veld2.shared";

namespace testing {
// Drops the package's objects and caches; the next fact makes them again.
// Not safe while another thread asks for a fact.
void ResetCorePackage();
}  // namespace testing

}  // namespace icp
