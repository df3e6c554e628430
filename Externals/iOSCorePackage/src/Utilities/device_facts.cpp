/*
 * Answers questions about the device from one process-wide package object, made under a lock at
 * first need, and from direct platform reads. Making it starts the carrier observer and the
 * connection watcher, whose later updates arrive on the main loop. Machine name, language, system
 * version and screen pixels are computed once inside it and handed out as copies; country, device
 * family and point sizes are worked out at each call. The sign-on settings live in a separate
 * object that a package reset leaves alone.
 */
#include "Utilities/device_facts.h"

#include <cctype>
#include <cstdio>

#include "Utilities/connection_info.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/device_facts.h"
#include "platform/locale.h"
#include "platform/run_loop.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

namespace icp {
namespace {

// The package's process-wide state. The caches are filled with call_once so
// that threads asking for the first time together all see one answer.
struct CorePackage {
    NativeCarrierInfo carrier;
    NativeConnectionInfo connection;
    // A once_flag cannot be set back, so clearing the caches means replacing the whole package, as
    // ResetCorePackage does.
    std::once_flag machineOnce, languageOnce, osVersionOnce, screenOnce;
    std::string machineName, languageCode, osVersion;
    ScreenResolution screen;
};

std::mutex& PackageMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Returns the pointer itself by reference so that Package can fill it and ResetCorePackage can
// clear it. Touch it only with PackageMutex held.
CorePackage*& PackageSlot() {
    static CorePackage* package = nullptr;
    return package;
}

// The lock is held while the package is built, so threads that come together get the same object.
// The mutex is not recursive: code run by the members' constructors must not ask for a package
// fact, or it would wait for itself. The lock does not cover later use of the returned reference.
CorePackage& Package() {
    std::lock_guard<std::mutex> lock(PackageMutex());
    CorePackage*& package = PackageSlot();
    if (!package)
        package = new CorePackage();
    return *package;
}

bool TechnologyIn(const std::string& technology, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Compares the text, not the pointers; the match is exact, including case.
        if (technology == name)
            return true;
    }
    return false;
}

}  // namespace

bool IsRadio2G(const std::string& technology) {
    return TechnologyIn(
        technology, {platform::kRadioAccessTechnologyEdge, platform::kRadioAccessTechnologyGPRS});
}

// CDMA 1x and eHRPD count as 3G here. A name that none of the three tests knows ends as
// kConnectionCellularUnknown in GetNetworkConnectionType.
bool IsRadio3G(const std::string& technology) {
    return TechnologyIn(
        technology,
        {platform::kRadioAccessTechnologyCDMA1x, platform::kRadioAccessTechnologyCDMAEVDORev0,
         platform::kRadioAccessTechnologyCDMAEVDORevA, platform::kRadioAccessTechnologyCDMAEVDORevB,
         platform::kRadioAccessTechnologyeHRPD, platform::kRadioAccessTechnologyHSDPA,
         platform::kRadioAccessTechnologyHSUPA, platform::kRadioAccessTechnologyWCDMA});
}

bool IsRadio4G(const std::string& technology) {
    return technology == platform::kRadioAccessTechnologyLTE;
}

NativeCarrierInfo::NativeCarrierInfo()
    : telephonyInfo_(std::make_unique<platform::TelephonyNetworkInfo>()),
      self_(std::make_shared<std::atomic<NativeCarrierInfo*>>(this)) {
    std::weak_ptr<std::atomic<NativeCarrierInfo*>> weak = self_;
    // The notifier may fire on another thread, so it only queues the work, with its own copy of
    // the carrier. It captures the weak pointer instead of this, because the queued task can run
    // after the object is gone.
    telephonyInfo_->SetCarrierUpdateNotifier(
        [weak](const std::optional<platform::Carrier>& carrier) {
            platform::RunLoop::Main().Perform([weak, carrier] {
                auto self = weak.lock();
                NativeCarrierInfo* info = self ? self->load() : nullptr;
                if (info)
                    info->UpdateWithCarrier(carrier);
            });
        });
    // The notifier reports changes only from here on, so the carrier already present is read once
    // directly.
    UpdateWithCarrier(telephonyInfo_->SubscriberCarrier());
}

// New updates are cut off first. Clearing the shared pointer then covers a task that has already
// locked it but not yet loaded the address; later tasks fail to lock it at all.
NativeCarrierInfo::~NativeCarrierInfo() {
    telephonyInfo_->SetCarrierUpdateNotifier(nullptr);
    self_->store(nullptr);
}

void NativeCarrierInfo::UpdateWithCarrier(const std::optional<platform::Carrier>& carrier) {
    if (!carrier)
        return;
    // One lock covers all four texts, but each getter locks separately, so two getters called in a
    // row can straddle an update and return texts from different carriers.
    std::lock_guard<std::mutex> lock(mutex_);
    if (carrier->name)
        carrierName_ = *carrier->name;
    if (carrier->isoCountryCode)
        isoCountryCode_ = *carrier->isoCountryCode;
    if (carrier->mobileCountryCode)
        mccName_ = *carrier->mobileCountryCode;
    if (carrier->mobileNetworkCode)
        mncName_ = *carrier->mobileNetworkCode;
}

std::string NativeCarrierInfo::GetCarrierName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return carrierName_;
}

std::string NativeCarrierInfo::GetMobileCountryCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mccName_;
}

std::string NativeCarrierInfo::GetMobileNetworkCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mncName_;
}

std::string NativeCarrierInfo::GetIsoCountryCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isoCountryCode_;
}

// Asked from the system at each call and not stored, so mutex_ is not needed and the answer
// follows the current radio.
std::optional<std::string> NativeCarrierInfo::GetRadioTechnology() const {
    return telephonyInfo_->CurrentRadioAccessTechnology();
}

// Without a radio technology this and the 3G and 4G tests all return false, so three false answers
// can also mean no cellular radio.
bool NativeCarrierInfo::Is2GConnectivity() const {
    auto radio = GetRadioTechnology();
    return radio && IsRadio2G(*radio);
}

bool NativeCarrierInfo::Is3GConnectivity() const {
    auto radio = GetRadioTechnology();
    return radio && IsRadio3G(*radio);
}

bool NativeCarrierInfo::Is4GConnectivity() const {
    auto radio = GetRadioTechnology();
    return radio && IsRadio4G(*radio);
}

NativeCarrierInfo& PackageCarrierInfo() {
    return Package().carrier;
}
NativeConnectionInfo& PackageConnectionInfo() {
    return Package().connection;
}

// The reachability status comes from the cache that the connection watcher keeps; only a cellular
// status leads to a further question, about the radio in use.
int32_t GetNetworkConnectionType() {
    switch (PackageConnectionInfo().GetNetworkStatus()) {
        case kNotReachable:
            return kConnectionNone;
        case kReachableViaWiFi:
            return kConnectionWiFi;
        case kReachableViaWWAN: {
            // Systems this old have no radio technology constants to compare with.
            if (platform::FoundationVersionNumber() <= 993.0)
                return kConnectionCellularUnknown;
            platform::TelephonyNetworkInfo telephony;
            auto radio = telephony.CurrentRadioAccessTechnology();
            // The status can still say cellular when no radio technology is reported; the
            // generation is then unknown, not absent.
            if (!radio)
                return kConnectionCellularUnknown;
            if (IsRadio4G(*radio))
                return kConnectionCellular4G;
            if (IsRadio3G(*radio))
                return kConnectionCellular3G;
            if (IsRadio2G(*radio))
                return kConnectionCellular2G;
            return kConnectionCellularUnknown;
        }
        default:
            return kConnectionOther;
    }
}

std::string GetHardwareMachineName() {
    CorePackage& package = Package();
    // Threads that arrive during the first computation wait for it, and later calls skip it. The
    // text is not written again afterwards, so copying it needs no lock.
    std::call_once(package.machineOnce,
                   [&package] { package.machineName = platform::hardware::MachineName(); });
    return package.machineName;
}

std::string GetCarrierMobileCountryCode() {
    return PackageCarrierInfo().GetMobileCountryCode();
}
std::string GetCarrierMobileNetworkCode() {
    return PackageCarrierInfo().GetMobileNetworkCode();
}

// The carrier's code wins if it has two letters, else the locale's, else "XX": "de" with "US"
// gives "DE", an empty code with "us" gives "US", and an empty code with "419" gives "XX".
std::string CountryCodeFrom(const std::string& carrierIso, const std::string& localeCountry) {
    std::string code = carrierIso;
    if (code.size() != 2 && !localeCountry.empty())
        code = localeCountry;
    if (code.size() != 2)
        code = "XX";
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

// Not cached, so a carrier update or a changed region shows at the next call.
std::string GetCountryCode() {
    return CountryCodeFrom(PackageCarrierInfo().GetIsoCountryCode(),
                           platform::CurrentLocale().countryCode);
}

std::string LanguageCodeFrom(const std::vector<std::string>& preferred) {
    if (preferred.empty())
        return "en";
    // Keeps the part before the first dash: "zh-Hans-CN" gives "zh". Without a dash, find returns
    // npos and the whole text stays, as with "en".
    std::string code = preferred.front().substr(0, preferred.front().find('-'));
    return code.empty() ? "en" : code;
}

// The first answer holds for the life of the package; a language changed later is not noticed.
std::string GetPreferredLanguageCode() {
    CorePackage& package = Package();
    std::call_once(package.languageOnce, [&package] {
        package.languageCode = LanguageCodeFrom(platform::PreferredLanguages());
    });
    return package.languageCode;
}

std::string GetOsVersionText() {
    CorePackage& package = Package();
    std::call_once(package.osVersionOnce, [&package] {
        platform::OperatingSystemVersion version;
        if (platform::ProcessOperatingSystemVersion(version)) {
            // Three 64-bit numbers of up to 20 characters, two dots and the final zero take 63
            // bytes, so the text cannot be cut off. A zero patch is written too: 17, 0, 0 gives
            // "17.0.0".
            char text[96];
            std::snprintf(text, sizeof(text), "%li.%li.%li", static_cast<long>(version.major),
                          static_cast<long>(version.minor), static_cast<long>(version.patch));
            package.osVersion = text;
        } else {
            package.osVersion = platform::Device::SystemVersion();
        }
    });
    return package.osVersion;
}

std::string GetDeviceFamilyName() {
    // The idiom is asked for only where the system offers one. Systems without it and idioms not
    // listed below both give "N/A".
    if (!platform::DeviceOffersIdiom())
        return "N/A";
    switch (platform::DeviceIdiom()) {
        case platform::kIdiomPhone:
            return "iPhone";
        case platform::kIdiomPad:
            return "iPad";
        case platform::kIdiomTV:
            return "AppleTV";
        case platform::kIdiomUnspecified:
            return "Unspecified";
        default:
            return "N/A";
    }
}

ScreenResolution ScreenResolutionFrom(double widthPoints, double heightPoints, double scale,
                                      bool portrait) {
    ScreenResolution result;
    // Portrait expects height to be at least the width, landscape the reverse. For 390 x 844
    // points at scale 3 in landscape the two disagree, so the sides swap: height 1170, width 2532.
    // A square screen never swaps.
    bool disagree = portrait ? heightPoints < widthPoints : heightPoints > widthPoints;
    if (disagree) {
        result.height = static_cast<uint32_t>(scale * widthPoints);
        result.width = static_cast<uint32_t>(scale * heightPoints);
    } else {
        result.height = static_cast<uint32_t>(scale * heightPoints);
        result.width = static_cast<uint32_t>(scale * widthPoints);
    }
    // The fraction is dropped only here; the pixel sizes above use the full scale, so they need
    // not be exact multiples of this field.
    result.scale = static_cast<uint32_t>(scale);
    return result;
}

// The orientation of the first call is cached with the sizes, so turning the device later does not
// swap them. An orientation that is neither of the two portrait values counts as landscape.
ScreenResolution GetScreenResolutionPixels() {
    CorePackage& package = Package();
    std::call_once(package.screenOnce, [&package] {
        platform::Screen& screen = platform::Screen::Main();
        platform::Rect bounds = screen.Bounds();
        int32_t orientation = platform::Application::Shared().StatusBarOrientation();
        bool portrait = orientation == platform::kDeviceOrientationPortrait ||
                        orientation == platform::kDeviceOrientationPortraitUpsideDown;
        package.screen =
            ScreenResolutionFrom(bounds.width, bounds.height, screen.Scale(), portrait);
    });
    return package.screen;
}

// Read at each call and cut to whole points, without the orientation correction that the pixel
// sizes get.
int32_t GetScreenWidthPoints() {
    return static_cast<int32_t>(platform::Screen::Main().Bounds().width);
}

int32_t GetScreenHeightPoints() {
    return static_cast<int32_t>(platform::Screen::Main().Bounds().height);
}

SharedSignOnSettings::SharedSignOnSettings()
    : accessGroup_(platform::GetSetting("keychain.accessGroup", kDefaultSharedAccessGroup)),
      bundleIdentifier_(platform::InfoString("CFBundleIdentifier")) {}

// Made on first use, which the language makes thread-safe for a local static, and never deleted.
// ResetCorePackage does not touch it, so both stored texts stay as first read.
SharedSignOnSettings& SharedSignOnSettings::GetInstance() {
    static auto* settings = new SharedSignOnSettings();
    return *settings;
}

// A missing key and a stored empty text give the same answer.
std::string SharedSignOnSettings::ReadString(const std::string& key) const {
    return platform::UserDefaults::Standard().StringForKey(key).value_or("");
}

std::string ReadUserDefaultsString(const std::string& key) {
    return SharedSignOnSettings::GetInstance().ReadString(key);
}

namespace testing {
// The lock is held while the members' destructors run, so they must not ask for a package fact.
// References handed out by PackageCarrierInfo or PackageConnectionInfo are invalid afterwards.
// With no package made yet, the delete does nothing.
void ResetCorePackage() {
    std::lock_guard<std::mutex> lock(PackageMutex());
    delete PackageSlot();
    PackageSlot() = nullptr;
}
}  // namespace testing

}  // namespace icp
