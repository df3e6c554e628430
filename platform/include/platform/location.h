// The device's location service. A Linux host has no receiver, so the
// authorisation, the services switch and the fixes come from settings
// ("location.authorization" 0-4, default 0, not determined;
// "location.servicesEnabled", default on; "location.fix" as "latitude,
// longitude, altitude, accuracy", delivered whenever updates start;
// "location.grantOnRequest" 0-4, the status a permission request turns a
// not-determined one into, default none) and from the test setters below.
// Delegates are called on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

enum AuthorizationStatus : int32_t {
    kAuthorizationNotDetermined = 0,
    kAuthorizationRestricted = 1,
    kAuthorizationDenied = 2,
    kAuthorizationAlways = 3,
    kAuthorizationWhenInUse = 4,
};

inline constexpr int32_t kLocationErrorUnknown = 0;
inline constexpr int32_t kLocationErrorDenied = 1;
inline constexpr const char* kLocationErrorDomain = "kCLErrorDomain";

struct LocationFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
};

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void DidChangeAuthorizationStatus(int32_t status) = 0;
    virtual void DidFailWithError(const char* domain, int32_t code) = 0;
    virtual void DidUpdateToLocation(const LocationFix& fix) = 0;
};

// A location manager; main thread only. Right after it is made its delegate
// hears the current authorisation status, as on the device.
class LocationManager {
public:
    explicit LocationManager(LocationManagerDelegate* delegate);
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void SetDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double DesiredAccuracy() const { return desiredAccuracy_; }
    void SetDistanceFilter(double metres) { distanceFilter_ = metres; }
    void SetPausesLocationUpdatesAutomatically(bool pauses) { pauses_ = pauses; }
    // Setting "location.hasWhenInUse" (default on): old systems lack the request.
    static bool OffersWhenInUseRequest();
    void RequestWhenInUseAuthorization();
    void StartUpdatingLocation();
    void StopUpdatingLocation();
    bool IsUpdating() const { return updating_; }

    static bool LocationServicesEnabled();
    // An allowed app reads as denied while location services are off.
    static int32_t CurrentAuthorizationStatus();

private:
    friend struct LocationWorld;
    LocationManagerDelegate* delegate_;
    double desiredAccuracy_ = 0.0;
    double distanceFilter_ = 0.0;
    bool pauses_ = true;
    bool updating_ = false;
    uint64_t id_ = 0;
};

// Test setters; every one reaches the delegates on the main run loop.
void SetLocationAuthorization(int32_t status);
void SetLocationServicesEnabled(bool enabled);
// Delivered to every manager that is updating.
void InjectLocationFix(const LocationFix& fix);
void InjectLocationError(const char* domain, int32_t code);
// Permission requests made since the last reset.
int32_t LocationPermissionRequests();
void ResetLocationServices();

}  // namespace platform
