#include <arpa/inet.h>

#include "kqf/device.h"
#include "kqf/lock.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/run_loop.h"

namespace {

// Every flags query, the shell's and the game's, serialises on this one
// mutex and never waits for it.
kqf::Mutex& ReachabilityMutex() {
    static kqf::Mutex* mutex = new kqf::Mutex();  // lives until the process ends
    return *mutex;
}

constexpr uint32_t kInternetAddress = 0x00000000;   // 0.0.0.0
constexpr uint32_t kLinkLocalAddress = 0xA9FE0000;  // 169.254.0.0

}  // namespace

bool ReachabilityTryLock() {
    return ReachabilityMutex().TryLock();
}

void ReachabilityUnlock() {
    ReachabilityMutex().Unlock();
}

Reachability::Reachability(std::unique_ptr<platform::Reachability> ref, bool localWiFi)
    : reachabilityRef(std::move(ref)), localWiFiRef(localWiFi) {}

Reachability::~Reachability() {
    stopNotifier();
}

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const char* hostName) {
    if (hostName == nullptr) {
        return nullptr;
    }
    std::unique_ptr<platform::Reachability> ref = platform::Reachability::WithHostName(hostName);
    if (!ref) {
        return nullptr;
    }
    return std::unique_ptr<Reachability>(new Reachability(std::move(ref), false));
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in& address) {
    std::unique_ptr<platform::Reachability> ref =
        platform::Reachability::WithAddress(ntohl(address.sin_addr.s_addr));
    if (!ref) {
        return nullptr;
    }
    return std::unique_ptr<Reachability>(new Reachability(std::move(ref), false));
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kInternetAddress);
    return reachabilityWithAddress(address);
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLinkLocalAddress);
    std::unique_ptr<Reachability> watcher = reachabilityWithAddress(address);
    if (watcher) {
        watcher->localWiFiRef = true;
    }
    return watcher;
}

bool Reachability::startNotifier() {
    // The callback's context is the watcher itself.
    reachabilityRef->SetCallback([this](platform::Reachability&, uint32_t) {
        platform::NotificationCenter::Default().Post(platform::kReachabilityChanged, this);
    });
    return reachabilityRef->ScheduleWithRunLoop(platform::RunLoop::Current());
}

void Reachability::stopNotifier() {
    if (reachabilityRef) {
        reachabilityRef->Unschedule();
    }
}

int32_t Reachability::localWiFiStatusForFlags(uint32_t flags) {
    const uint32_t wanted = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    return (flags & wanted) == wanted ? ReachableViaWiFi : NotReachable;
}

int32_t Reachability::networkStatusForFlags(uint32_t flags) {
    if ((flags & platform::kReachabilityReachable) == 0) {
        return NotReachable;
    }
    if ((flags & platform::kReachabilityIsWWAN) != 0) {
        return ReachableViaWWAN;
    }
    if ((flags & platform::kReachabilityConnectionRequired) == 0) {
        return ReachableViaWiFi;
    }
    const bool onDemandOrTraffic = (flags & (platform::kReachabilityConnectionOnDemand |
                                             platform::kReachabilityConnectionOnTraffic)) != 0;
    if (onDemandOrTraffic && (flags & platform::kReachabilityInterventionRequired) == 0) {
        return ReachableViaWiFi;
    }
    return NotReachable;
}

int32_t Reachability::currentReachabilityStatus() {
    if (!ReachabilityTryLock()) {
        return NotReachable;
    }
    uint32_t flags = 0;
    const bool read = reachabilityRef->GetFlags(flags);
    ReachabilityUnlock();
    if (!read) {
        return NotReachable;
    }
    return localWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() {
    if (!ReachabilityTryLock()) {
        return false;
    }
    uint32_t flags = 0;
    const bool read = reachabilityRef->GetFlags(flags);
    ReachabilityUnlock();
    return read && (flags & platform::kReachabilityConnectionRequired) != 0;
}
