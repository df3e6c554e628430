// The device's coarse position (kilometre accuracy) with a small state
// machine that also tells whether location is allowed and available. The
// location service is driven on the main thread; the state and the last fix
// may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/location.h"
#include "platform/run_loop.h"

namespace icp {

enum GeoLocatorState : int32_t {
    kGeoSettingUp = 0,
    kGeoStopped = 1,
    kGeoStarting = 2,
    kGeoHasFix = 3,
    kGeoWaitingForFix = 4,
    kGeoNotAllowed = 5,
    kGeoUnavailable = 6,
    kGeoRestartable = 7,
};

struct GeoLocation {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
};

class INativeGeoLocatorAdapter {
public:
    virtual ~INativeGeoLocatorAdapter() = default;
    virtual void OnLocation(double latitude, double longitude, double altitude,
                            double horizontalAccuracy) = 0;
    virtual void OnNotAllowed() = 0;
    virtual void OnUnavailable() = 0;
    virtual void OnWaitingForFix() = 0;
};

// Drives the location manager on the main thread and reports to its adapter
// (not owned). A look lasts kLookSeconds; one that brings nothing reports
// waiting and looks again.
class NativeGeoLocator : public platform::LocationManagerDelegate {
public:
    static constexpr double kLookSeconds = 300.0;

    explicit NativeGeoLocator(INativeGeoLocatorAdapter* adapter) : adapter_(adapter) {}
    ~NativeGeoLocator() override;

    // Run HandleStart / HandleStop on the main thread and wait (at once there).
    void Start();
    void Stop();
    void HandleStart();
    void HandleStop();
    void UpdateLocation();
    void RestartTimer();

    void DidChangeAuthorizationStatus(int32_t status) override;
    void DidFailWithError(const char* domain, int32_t code) override;
    void DidUpdateToLocation(const platform::LocationFix& fix) override;

private:
    INativeGeoLocatorAdapter* adapter_;
    std::unique_ptr<platform::LocationManager> locationManager_;
    bool waitingForCallback_ = false;
    platform::RunLoop::TimerId timer_ = 0;
};

// Keeps the state and the last fix. Callbacks that arrive while stopped are
// ignored. The fix is read as one consistent record.
class GeoLocatorAdapter : public INativeGeoLocatorAdapter {
public:
    GeoLocatorAdapter();
    void OnLocation(double latitude, double longitude, double altitude,
                    double horizontalAccuracy) override;
    void OnNotAllowed() override { SetUnlessStopped(kGeoNotAllowed); }
    void OnUnavailable() override { SetUnlessStopped(kGeoUnavailable); }
    void OnWaitingForFix() override { SetUnlessStopped(kGeoWaitingForFix); }

    GeoLocation Location() const;
    std::atomic<int32_t> state{kGeoSettingUp};
    std::unique_ptr<NativeGeoLocator> locator;

private:
    void SetUnlessStopped(int32_t value);
    mutable std::mutex locationMutex_;
    GeoLocation location_;
};

class GeoLocatorImpl {
public:
    GeoLocatorImpl();
    virtual ~GeoLocatorImpl();
    GeoLocatorImpl(const GeoLocatorImpl&) = delete;
    GeoLocatorImpl& operator=(const GeoLocatorImpl&) = delete;

    void Start();
    void Stop();
    bool IsStarted() const { return GetState() > kGeoStopped; }
    int32_t GetState() const { return adapter_->state.load(); }
    bool HasLocation() const { return GetState() == kGeoHasFix; }
    GeoLocation GetLocation() const { return adapter_->Location(); }

private:
    std::unique_ptr<GeoLocatorAdapter> adapter_;
};

namespace testing {
// Shortens the looks (seconds; 0 restores kLookSeconds).
void SetGeoLookSeconds(double seconds);
}  // namespace testing

}  // namespace icp
