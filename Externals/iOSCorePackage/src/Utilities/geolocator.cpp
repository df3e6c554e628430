/*
 * Runs a platform location manager on the main thread and turns its callbacks into one atomic
 * state and one mutex-guarded fix. Start and Stop on GeoLocatorImpl set the state and call
 * NativeGeoLocator, which hops to the main thread and waits there. The manager's callbacks come
 * back through NativeGeoLocator to GeoLocatorAdapter, where a fix that finds the state stopped is
 * dropped. A fix ends the updates, and a one-shot timer that re-arms itself begins the next look.
 */
#include "Utilities/geolocator.h"

#include <condition_variable>
#include <cstring>

namespace icp {
namespace {

// Read when a timer is armed, so a change takes effect from the next arming and not on a timer
// already pending.
std::atomic<double> gLookSeconds{NativeGeoLocator::kLookSeconds};

// Runs `work` on the main thread and waits for it; at once when already there.
void RunOnMainAndWait(const std::function<void()>& work) {
    // Queuing the work and waiting from the main thread would block the very loop that has to run
    // it.
    if (platform::IsMainThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    platform::RunLoop::Main().Perform([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        // Notifying under the lock keeps the waiter from returning, and destroying `done`, before
        // notify_one has finished.
        done.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers work that finished before the wait began, as well as spurious wakeups.
    done.wait(lock, [&] { return finished; });
}

}  // namespace

// The timer's callback captures `this`, so a pending timer must not outlive the object.
NativeGeoLocator::~NativeGeoLocator() {
    if (timer_ != 0)
        platform::RunLoop::Main().InvalidateTimer(timer_);
}

void NativeGeoLocator::Start() {
    RunOnMainAndWait([this] { HandleStart(); });
}

void NativeGeoLocator::Stop() {
    RunOnMainAndWait([this] { HandleStop(); });
}

void NativeGeoLocator::HandleStart() {
    locationManager_ = std::make_unique<platform::LocationManager>(this);
    locationManager_->SetDesiredAccuracy(1000.0);
    locationManager_->SetDistanceFilter(-1.0);  // none
    locationManager_->SetPausesLocationUpdatesAutomatically(false);
    if (platform::LocationManager::OffersWhenInUseRequest()) {
        locationManager_->RequestWhenInUseAuthorization();
    }
    locationManager_->StartUpdatingLocation();
    if (!platform::LocationManager::LocationServicesEnabled()) {
        // No timer is armed on this path, so there are no periodic looks. The manager is kept, so
        // a later authorization change is still handled.
        adapter_->OnUnavailable();
        return;
    }
    RestartTimer();
    waitingForCallback_ = true;
}

void NativeGeoLocator::HandleStop() {
    if (timer_ != 0) {
        platform::RunLoop::Main().InvalidateTimer(timer_);
        timer_ = 0;
    }
    // Dropping the manager also disarms UpdateLocation and DidChangeAuthorizationStatus, which
    // return at once without one.
    if (locationManager_)
        locationManager_->StopUpdatingLocation();
    locationManager_.reset();
}

void NativeGeoLocator::RestartTimer() {
    if (timer_ != 0)
        platform::RunLoop::Main().InvalidateTimer(timer_);
    timer_ = platform::RunLoop::Main().AddTimer(gLookSeconds.load(), false, [this] {
        // This timer has fired, so its id is cleared before RestartTimer could try to invalidate
        // it.
        timer_ = 0;
        UpdateLocation();
    });
}

void NativeGeoLocator::UpdateLocation() {
    if (!locationManager_)
        return;
    // The flag is still set only if neither a fix nor a location error came since the last
    // request.
    if (waitingForCallback_)
        adapter_->OnWaitingForFix();
    RestartTimer();
    waitingForCallback_ = true;
    locationManager_->StartUpdatingLocation();
}

void NativeGeoLocator::DidChangeAuthorizationStatus(int32_t status) {
    if (!locationManager_)
        return;
    switch (status) {
        case platform::kAuthorizationNotDetermined:
            adapter_->OnNotAllowed();
            if (platform::LocationManager::OffersWhenInUseRequest()) {
                locationManager_->RequestWhenInUseAuthorization();
            }
            break;
        case platform::kAuthorizationRestricted:
            adapter_->OnUnavailable();
            break;
        case platform::kAuthorizationDenied:
            // Denial with location services on concerns this app alone; with them off, location is
            // unavailable altogether.
            if (platform::LocationManager::LocationServicesEnabled()) {
                adapter_->OnNotAllowed();
                locationManager_->StartUpdatingLocation();
            } else {
                adapter_->OnUnavailable();
            }
            break;
        case platform::kAuthorizationAlways:
        case platform::kAuthorizationWhenInUse:
            adapter_->OnWaitingForFix();
            locationManager_->StartUpdatingLocation();
            break;
        default:
            break;
    }
}

void NativeGeoLocator::DidFailWithError(const char* domain, int32_t code) {
    // Errors from another domain leave waitingForCallback_ set, so the next look still reports
    // waiting.
    if (!domain || std::strcmp(domain, platform::kLocationErrorDomain) != 0)
        return;
    if (code == platform::kLocationErrorDenied) {
        if (platform::LocationManager::LocationServicesEnabled()) {
            adapter_->OnNotAllowed();
        } else {
            adapter_->OnUnavailable();
        }
    } else {
        adapter_->OnWaitingForFix();
    }
    waitingForCallback_ = false;
}

void NativeGeoLocator::DidUpdateToLocation(const platform::LocationFix& fix) {
    // One fix per look is enough; the pending timer restarts the updates.
    if (locationManager_)
        locationManager_->StopUpdatingLocation();
    waitingForCallback_ = false;
    adapter_->OnLocation(fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy);
}

GeoLocatorAdapter::GeoLocatorAdapter() : locator(std::make_unique<NativeGeoLocator>(this)) {}

void GeoLocatorAdapter::OnLocation(double latitude, double longitude, double altitude,
                                   double horizontalAccuracy) {
    if (state.load() == kGeoStopped)
        return;
    {
        std::lock_guard<std::mutex> lock(locationMutex_);
        location_ = GeoLocation{latitude, longitude, altitude, horizontalAccuracy};
    }
    // Stored after the fix, so a reader that sees kGeoHasFix from this call finds its location
    // already in place.
    state.store(kGeoHasFix);
}

void GeoLocatorAdapter::SetUnlessStopped(int32_t value) {
    if (state.load() != kGeoStopped)
        state.store(value);
}

GeoLocation GeoLocatorAdapter::Location() const {
    // Copying under the lock keeps the four numbers from one and the same fix.
    std::lock_guard<std::mutex> lock(locationMutex_);
    return location_;
}

GeoLocatorImpl::GeoLocatorImpl() : adapter_(std::make_unique<GeoLocatorAdapter>()) {
    adapter_->state.store(kGeoStopped);
}

GeoLocatorImpl::~GeoLocatorImpl() {
    Stop();
    adapter_->state.store(kGeoStopped);
    // The locator holds a plain pointer to the adapter, so it goes while the adapter still exists.
    adapter_->locator.reset();
    adapter_.reset();
}

void GeoLocatorImpl::Start() {
    int32_t state = adapter_->state.load();
    if (state != kGeoStopped && state != kGeoNotAllowed && state != kGeoUnavailable &&
        state != kGeoRestartable) {
        return;
    }
    // The state must leave kGeoStopped first, because OnLocation discards whatever arrives while
    // it is stopped.
    adapter_->state.store(kGeoStarting);
    adapter_->locator->Start();
}

void GeoLocatorImpl::Stop() {
    if (adapter_->state.load() == kGeoStopped)
        return;
    adapter_->locator->Stop();
    // Set after the locator has stopped, so it overrides any state reported in the meantime.
    adapter_->state.store(kGeoStopped);
}

namespace testing {
void SetGeoLookSeconds(double seconds) {
    // Zero, a negative number or NaN fails the comparison and restores the default.
    gLookSeconds.store(seconds > 0.0 ? seconds : NativeGeoLocator::kLookSeconds);
}
}  // namespace testing

}  // namespace icp
