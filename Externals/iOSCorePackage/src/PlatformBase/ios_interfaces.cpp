/*
 * Adapts the core package's location, device, status and notification functions to the platform
 * interfaces, replacing values outside the expected ranges with fixed answers. A launch event
 * travels from the package to Forward, which maps its kind and calls the registered callback. One
 * mutex, shared by all IosNotifications objects, guards their callbacks.
 */
#include <uuid/uuid.h>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "Utilities/connection_info.h"
#include "Utilities/device_facts.h"
#include "Utilities/geolocator.h"
#include "Utilities/notifications_info.h"

namespace platformbase {
namespace {

// Guards the registered callback of the notifications interface.
std::mutex& NotificationMutex() {
    // Allocated once and never freed, so destructors that run during program exit can still lock
    // it.
    static auto* mutex = new std::mutex();
    return *mutex;
}

}  // namespace

IosGeoLocation::IosGeoLocation() : tracker_(std::make_unique<icp::GeoLocatorImpl>()) {}
IosGeoLocation::~IosGeoLocation() = default;
void IosGeoLocation::Start() {
    tracker_->Start();
}
void IosGeoLocation::Stop() {
    tracker_->Stop();
}

// States 1 to 7 pass through; anything else is reported as 0.
int IosGeoLocation::GetState() {
    int state = tracker_->GetState();
    return state >= 1 && state <= 7 ? state : 0;
}

bool IosGeoLocation::IsRunning() {
    return tracker_->IsStarted();
}
bool IosGeoLocation::HasLocation() {
    return tracker_->HasLocation();
}

GeoLocationFix IosGeoLocation::GetLocation() {
    icp::GeoLocation fix = tracker_->GetLocation();
    return GeoLocationFix{fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy};
}

std::string IosDeviceDescription::GetModel() {
    return icp::GetHardwareMachineName();
}

std::string IosDeviceDescription::GetCarrier() {
    // The country code comes first: "208" and "01" give "20801". If just one code is known it is
    // returned alone, and "N/A" needs both to be empty.
    std::string carrier = icp::GetCarrierMobileCountryCode() + icp::GetCarrierMobileNetworkCode();
    return carrier.empty() ? "N/A" : carrier;
}

std::string IosDeviceDescription::GetCountryCode() {
    return icp::GetCountryCode();
}
std::string IosDeviceDescription::GetLanguage() {
    return icp::GetPreferredLanguageCode();
}
std::string IosDeviceDescription::GetOsVersion() {
    return icp::GetOsVersionText();
}
std::string IosDeviceDescription::GetDeviceType() {
    return icp::GetDeviceFamilyName();
}
int IosDeviceDescription::GetScreenWidth() {
    return icp::GetScreenWidthPoints();
}
int IosDeviceDescription::GetScreenHeight() {
    return icp::GetScreenHeightPoints();
}

ScreenSize IosDeviceDescription::GetResolution() {
    // The package's record is height first; this interface is width first.
    icp::ScreenResolution record = icp::GetScreenResolutionPixels();
    return ScreenSize{static_cast<int32_t>(record.width), static_cast<int32_t>(record.height)};
}

int IosDeviceDescription::GetConnectionType() {
    int type = icp::GetNetworkConnectionType();
    // Type 2 is the answer for every value outside 0 to 10, so 11 and -1 both become 2.
    return type == 0 || type == 1 || (type >= 3 && type <= 10) ? type : 2;
}

struct IosStatus::Holder {
    icp::StatusCell cell;
};

IosStatus::IosStatus() : holder_(std::make_unique<Holder>()) {
    holder_->cell.SetReady();
}
// Defined here, where Holder is complete, because unique_ptr needs the full type to delete it.
IosStatus::~IosStatus() = default;

int IosStatus::GetStatus() {
    uint32_t value = holder_->cell.GetStatus();
    return value == 1 || value == 2 ? static_cast<int>(value) : 0;
}

// The forwarder given to the package captures this object, so it must be withdrawn before the
// object goes.
IosNotifications::~IosNotifications() {
    UnregisterLaunchCallback();
}

int IosNotifications::GetNotificationsStatus() {
    return icp::GetNotificationsStatus() ? 3 : 0;
}

// Returns 1 and keeps the existing callback when one is registered, otherwise 0. The callback is
// stored before the package is told, because a launch delivered at once would otherwise find
// nothing to call.
int IosNotifications::RegisterLaunchCallback(Callback callback) {
    {
        std::lock_guard<std::mutex> lock(NotificationMutex());
        if (callback_)
            return 1;
        callback_ = std::move(callback);
    }
    // Outside the lock: the package calls the forwarder at once when it has
    // recorded options already.
    icp::SetLaunchResumeCallback(
        [this](int32_t kind, const std::string& details) { Forward(kind, details); });
    return 0;
}

void IosNotifications::UnregisterLaunchCallback() {
    std::lock_guard<std::mutex> lock(NotificationMutex());
    // An object without a callback leaves the package's registration alone, since it may belong to
    // another object.
    if (!callback_)
        return;
    icp::UnregisterLaunchResumeCallback();
    callback_ = nullptr;
}

// Translates package kinds to interface kinds: 1 and 2 trade places, as do 5 and 6, while 3 and 7
// keep their numbers. Everything else, 4 included, becomes 8 and loses its details.
LaunchResumeEvent IosNotifications::MapLaunchKind(int32_t kind, const std::string& details) {
    switch (kind) {
        case 1:
            return {2, details};
        case 2:
            return {1, details};
        case 3:
            return {3, details};
        case 5:
            return {6, details};
        case 6:
            return {5, details};
        case 7:
            return {7, details};
        default:
            return {8, std::string()};
    }
}

void IosNotifications::Forward(int32_t kind, const std::string& details) {
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(NotificationMutex());
        // The copy stays callable even if another thread clears the member after the lock is
        // released.
        callback = callback_;
    }
    // Called without the lock, so that the callback may register or ask again.
    if (callback)
        callback(MapLaunchKind(kind, details));
}

std::string IosPlatformServices::GenerateUuid() {
    uuid_t id;
    uuid_generate(id);
    // Room for the 36 characters of the text form and the terminating null.
    char text[37];
    uuid_unparse_upper(id, text);
    return std::string(text);
}

}  // namespace platformbase
