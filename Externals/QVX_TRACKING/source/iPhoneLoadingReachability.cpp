/*
 * Turns the platform's reachability flags into one of three answers: not reachable, Wi-Fi or
 * cellular. The static creators build a watcher from a host name or an IPv4 address and give null
 * when the platform has no reference for it. A watcher can be polled, which reads the flags under
 * a shared try-lock and maps them, or it can post a notification on each change once startNotifier
 * has run. Link-local watchers use a stricter mapping, chosen by localWiFiRef.
 */
#include "QVX_TRACKING/iPhoneLoadingReachability.h"

#include <arpa/inet.h>

#include <cstdio>

#include "kqf/console.h"
#include "kqf/device.h"
#include "platform/assertion_handler.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/run_loop.h"

namespace {

constexpr uint32_t kTransientConnection = 0x1;
constexpr uint32_t kReachable = 0x2;
constexpr uint32_t kConnectionRequired = 0x4;
constexpr uint32_t kConnectionOnTraffic = 0x8;
constexpr uint32_t kInterventionRequired = 0x10;
constexpr uint32_t kConnectionOnDemand = 0x20;
constexpr uint32_t kLocalAddress = 0x10000;
constexpr uint32_t kDirect = 0x20000;
constexpr uint32_t kWwan = 0x40000;

// Kept in host byte order (0xA9 is 169, 0xFE is 254), so it needs htonl before it goes into a
// sockaddr_in; ReferenceFor turns it back.
constexpr uint32_t kLinkLocalAddress = 0xA9FE0000;  // 169.254.0.0

// Uses the IPv4 address alone; port and family play no part in the lookup.
std::unique_ptr<platform::Reachability> ReferenceFor(const sockaddr_in& address) {
    return platform::Reachability::WithAddress(ntohl(address.sin_addr.s_addr));
}

}  // namespace

iPhoneLoadingReachability::iPhoneLoadingReachability(std::unique_ptr<platform::Reachability> ref,
                                                     bool localWiFi)
    : reachabilityRef(std::move(ref)), localWiFiRef(localWiFi) {}

// The callback holds a raw pointer to this watcher, so it is taken off the run loop before the
// members go.
iPhoneLoadingReachability::~iPhoneLoadingReachability() {
    stopNotifier();
}

std::unique_ptr<iPhoneLoadingReachability> iPhoneLoadingReachability::reachabilityWithHostName(
    const std::string& hostName) {
    std::unique_ptr<platform::Reachability> ref = platform::Reachability::WithHostName(hostName);
    if (!ref)
        return nullptr;
    return std::unique_ptr<iPhoneLoadingReachability>(
        new iPhoneLoadingReachability(std::move(ref), false));
}

std::unique_ptr<iPhoneLoadingReachability> iPhoneLoadingReachability::reachabilityWithAddress(
    const sockaddr_in& address) {
    std::unique_ptr<platform::Reachability> ref = ReferenceFor(address);
    if (!ref)
        return nullptr;
    return std::unique_ptr<iPhoneLoadingReachability>(
        new iPhoneLoadingReachability(std::move(ref), false));
}

std::unique_ptr<iPhoneLoadingReachability>
iPhoneLoadingReachability::reachabilityForInternetConnection() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    return reachabilityWithAddress(address);
}

std::unique_ptr<iPhoneLoadingReachability> iPhoneLoadingReachability::reachabilityForLocalWiFi() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLinkLocalAddress);
    std::unique_ptr<iPhoneLoadingReachability> watcher = reachabilityWithAddress(address);
    // reachabilityWithAddress builds each watcher with the flag off, so it is raised afterwards,
    // and only on a watcher that exists.
    if (watcher)
        watcher->localWiFiRef = true;
    return watcher;
}

// Schedules on the calling thread's run loop, so that loop must keep running for changes to
// arrive. False means no reference or a failed scheduling.
bool iPhoneLoadingReachability::startNotifier() {
    if (!reachabilityRef)
        return false;
    // The callback's context is this watcher, bound here, so it can be
    // neither missing nor of another class.
    reachabilityRef->SetCallback([this](platform::Reachability&, uint32_t) {
        platform::NotificationCenter::Default().Post(platform::kReachabilityChanged, this);
    });
    return reachabilityRef->ScheduleWithRunLoop(platform::RunLoop::Current());
}

void iPhoneLoadingReachability::stopNotifier() {
    if (reachabilityRef)
        reachabilityRef->Unschedule();
}

std::string iPhoneLoadingReachability::FlagLine(uint32_t flags, const char* method) {
    auto bit = [flags](uint32_t mask, char on) { return (flags & mask) != 0 ? on : '-'; };
    // The fixed text, flag letters and newline take 38 characters, which leaves 89 for the method
    // name; snprintf cuts a longer one and the newline is lost with it.
    char line[128];
    std::snprintf(line, sizeof(line), "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n",
                  bit(kWwan, 'W'), bit(kReachable, 'R'), bit(kTransientConnection, 't'),
                  bit(kConnectionRequired, 'c'), bit(kConnectionOnTraffic, 'C'),
                  bit(kInterventionRequired, 'i'), bit(kConnectionOnDemand, 'D'),
                  bit(kLocalAddress, 'l'), bit(kDirect, 'd'), method);
    return line;
}

int32_t iPhoneLoadingReachability::networkStatusForFlags(uint32_t flags) {
    kqf::Console::Println("%s", FlagLine(flags, "networkStatusForFlags").c_str());
    if ((flags & kReachable) == 0)
        return kNotReachable;
    // Tested before the connection bits, so a cellular link that still needs a connection counts
    // as reachable: 0x40006 gives kReachableViaWWAN.
    if ((flags & kWwan) != 0)
        return kReachableViaWWAN;
    if ((flags & kConnectionRequired) == 0)
        return kReachableViaWiFi;
    // A connection the system can bring up by itself counts as Wi-Fi, unless the user must step
    // in: 0x26 gives kReachableViaWiFi, 0x36 gives kNotReachable.
    if ((flags & (kConnectionOnDemand | kConnectionOnTraffic)) != 0 &&
        (flags & kInterventionRequired) == 0)
        return kReachableViaWiFi;
    return kNotReachable;
}

int32_t iPhoneLoadingReachability::localWiFiStatusForFlags(uint32_t flags) {
    kqf::Console::Println("%s", FlagLine(flags, "localWiFiStatusForFlags").c_str());
    // Both bits must be set: 0x20002 is Wi-Fi, while 0x2 alone is reachable but not direct and
    // gives kNotReachable.
    return (flags & (kReachable | kDirect)) == (kReachable | kDirect) ? kReachableViaWiFi
                                                                      : kNotReachable;
}

int32_t iPhoneLoadingReachability::currentReachabilityStatus() {
    if (!reachabilityRef) {
        platform::ReportAssertion("currentNetworkStatus called with NULL reachabilityRef");
        return kNotReachable;
    }
    // Never waits: a lock held elsewhere reads as not reachable.
    if (!ReachabilityTryLock())
        return kNotReachable;
    uint32_t flags = 0;
    const bool read = reachabilityRef->GetFlags(flags);
    // Released before the result is looked at, so the early return cannot leave it held and the
    // mapping's console output runs outside it.
    ReachabilityUnlock();
    if (!read)
        return kNotReachable;
    return localWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

// False also covers a missing reference, a busy lock and unreadable flags, so it does not prove
// that the link is up.
bool iPhoneLoadingReachability::connectionRequired() {
    if (!reachabilityRef) {
        platform::ReportAssertion("connectionRequired called with NULL reachabilityRef");
        return false;
    }
    if (!ReachabilityTryLock())
        return false;
    uint32_t flags = 0;
    const bool read = reachabilityRef->GetFlags(flags);
    ReachabilityUnlock();
    return read && (flags & kConnectionRequired) != 0;
}
