/*
 * Plays the part of a device's location service, driven by settings and injected values, and
 * reports to delegates through the main run loop. Managers register in one shared LocationWorld,
 * whose mutex covers the status, the services switch, the request count and the table of managers.
 * Callers change or read that state under the mutex and queue a delivery; the delegate is called
 * later, on the main loop, with the mutex released. Settings are read at first need and again
 * after a reset.
 */
#include "platform/location.h"

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {

// The managers alive now, by id: a call queued to the main loop finds its
// manager again there, or drops itself when the manager has gone.
struct LocationWorld {
    // Guards all the fields below. It is not recursive, so code that holds it must not call
    // LocationServicesEnabled or CurrentAuthorizationStatus, which lock it themselves.
    std::mutex mutex;
    bool loaded = false;
    int32_t status = kAuthorizationNotDetermined;
    bool servicesEnabled = true;
    int32_t requests = 0;
    // Only ever goes up, even across a reset, so an id waiting in a queued call cannot match a
    // manager created later.
    uint64_t nextId = 1;
    std::map<uint64_t, LocationManager*> managers;

    static LocationWorld& Get() {
        // Never deleted, so a manager destroyed during static destruction can still lock it.
        static auto* world = new LocationWorld();
        return *world;
    }

    // The caller holds the mutex. Setters need this before they write as well: otherwise the next
    // read would load the settings over the value just set.
    void EnsureLoaded() {
        if (loaded)
            return;
        loaded = true;
        status = static_cast<int32_t>(GetSettingInt("location.authorization", 0, 0, 4));
        servicesEnabled = GetSettingBool("location.servicesEnabled", true);
    }

    // Runs `call` on the main loop with each chosen manager still alive then.
    template <class Filter, class Call>
    static void Deliver(Filter filter, Call call) {
        RunLoop::Main().Perform([filter, call] {
            LocationWorld& world = Get();
            std::vector<uint64_t> ids;
            {
                std::lock_guard<std::mutex> lock(world.mutex);
                for (auto& [id, manager] : world.managers)
                    ids.push_back(id);
            }
            // Each id is looked up again right before its call, because an earlier delegate in
            // this loop may have destroyed that manager. The call runs unlocked, so a delegate can
            // use the location functions or create and destroy managers.
            for (uint64_t id : ids) {
                LocationManager* manager = nullptr;
                {
                    std::lock_guard<std::mutex> lock(world.mutex);
                    auto it = world.managers.find(id);
                    if (it != world.managers.end())
                        manager = it->second;
                }
                if (manager && filter(*manager))
                    call(*manager->delegate_);
            }
        });
    }

    static void DeliverTo(uint64_t id, std::function<void(LocationManager&)> call) {
        RunLoop::Main().Perform([id, call] {
            LocationWorld& world = Get();
            LocationManager* manager = nullptr;
            {
                std::lock_guard<std::mutex> lock(world.mutex);
                auto it = world.managers.find(id);
                if (it != world.managers.end())
                    manager = it->second;
            }
            if (manager)
                call(*manager);
        });
    }
};

namespace {

std::optional<LocationFix> ScriptedFix() {
    std::string text = GetSetting("location.fix", "");
    if (text.empty())
        return std::nullopt;
    LocationFix fix;
    char extra = 0;
    // The last conversion is there to fail: it catches text after the fourth number. "1, 2, 3, 4"
    // converts 4 items and is accepted, "1, 2, 3, 4x" converts 5 and "1, 2, 3" converts 3, and
    // both are refused.
    if (std::sscanf(text.c_str(), " %lf , %lf , %lf , %lf %c", &fix.latitude, &fix.longitude,
                    &fix.altitude, &fix.horizontalAccuracy, &extra) != 4) {
        std::fprintf(stderr, "[platform] setting location.fix = \"%s\" is not four numbers\n",
                     text.c_str());
        return std::nullopt;
    }
    return fix;
}

}  // namespace

LocationManager::LocationManager(LocationManagerDelegate* delegate) : delegate_(delegate) {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    id_ = world.nextId++;
    world.managers[id_] = this;
    // Queuing with the mutex held is fine, since Perform does not run the call here. The status is
    // read when the call runs, so the delegate hears the value of that moment, not the one at
    // construction.
    LocationWorld::DeliverTo(id_, [](LocationManager& manager) {
        manager.delegate_->DidChangeAuthorizationStatus(CurrentAuthorizationStatus());
    });
}

LocationManager::~LocationManager() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // From here on, deliveries still in the queue find no entry for this id and do nothing.
    world.managers.erase(id_);
}

bool LocationManager::OffersWhenInUseRequest() {
    return GetSettingBool("location.hasWhenInUse", true);
}

void LocationManager::RequestWhenInUseAuthorization() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.EnsureLoaded();
    // Counted before the test below, so requests that leave the status as it was are included.
    ++world.requests;
    if (world.status != kAuthorizationNotDetermined || !HasSetting("location.grantOnRequest")) {
        return;
    }
    world.status = static_cast<int32_t>(GetSettingInt("location.grantOnRequest", 0, 0, 4));
    int32_t status = world.status;
    LocationWorld::Deliver(
        [](LocationManager&) { return true; },
        [status](LocationManagerDelegate& d) { d.DidChangeAuthorizationStatus(status); });
}

void LocationManager::StartUpdatingLocation() {
    // Stays set even when the checks below return early; those only decide whether the scripted
    // fix is sent.
    updating_ = true;
    int32_t status = CurrentAuthorizationStatus();
    if (!LocationServicesEnabled() ||
        (status != kAuthorizationAlways && status != kAuthorizationWhenInUse)) {
        return;
    }
    if (auto fix = ScriptedFix()) {
        LocationFix value = *fix;
        LocationWorld::DeliverTo(id_, [value](LocationManager& manager) {
            // Tested again at delivery: a StopUpdatingLocation made while the fix was queued drops
            // it.
            if (manager.updating_)
                manager.delegate_->DidUpdateToLocation(value);
        });
    }
}

void LocationManager::StopUpdatingLocation() {
    updating_ = false;
}

bool LocationManager::LocationServicesEnabled() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.EnsureLoaded();
    return world.servicesEnabled;
}

int32_t LocationManager::CurrentAuthorizationStatus() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.EnsureLoaded();
    // As on the device: with location services off an app that was allowed
    // reads as denied.
    bool allowed = world.status == kAuthorizationAlways || world.status == kAuthorizationWhenInUse;
    // The stored status is not touched, so turning services back on brings the old permission
    // back. Statuses other than the two allowed ones are returned whatever the switch says.
    return allowed && !world.servicesEnabled ? kAuthorizationDenied : world.status;
}

void SetLocationAuthorization(int32_t status) {
    LocationWorld& world = LocationWorld::Get();
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        world.EnsureLoaded();
        world.status = status;
    }
    // Has to come after the block above, as this call takes the same mutex. With services off,
    // setting kAuthorizationAlways is announced as kAuthorizationDenied.
    int32_t effective = LocationManager::CurrentAuthorizationStatus();
    LocationWorld::Deliver(
        [](LocationManager&) { return true; },
        [effective](LocationManagerDelegate& d) { d.DidChangeAuthorizationStatus(effective); });
}

void SetLocationServicesEnabled(bool enabled) {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.EnsureLoaded();
    world.servicesEnabled = enabled;
}

void InjectLocationFix(const LocationFix& fix) {
    // The filter is asked on the main loop at delivery time, not when the fix is injected.
    LocationWorld::Deliver([](LocationManager& m) { return m.IsUpdating(); },
                           [fix](LocationManagerDelegate& d) { d.DidUpdateToLocation(fix); });
}

void InjectLocationError(const char* domain, int32_t code) {
    // The queued call outlives this function, so it keeps its own copy of the text; a null domain
    // becomes an empty string.
    std::string name = domain ? domain : "";
    LocationWorld::Deliver(
        [](LocationManager& m) { return m.IsUpdating(); },
        [name, code](LocationManagerDelegate& d) { d.DidFailWithError(name.c_str(), code); });
}

int32_t LocationPermissionRequests() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    return world.requests;
}

void ResetLocationServices() {
    LocationWorld& world = LocationWorld::Get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // The settings are read again at the next need. Managers stay registered and are not told.
    world.loaded = false;
    world.requests = 0;
}

}  // namespace platform
