// Whether the device can reach the network, and through which link (0 not
// reachable, 1 Wi-Fi, 2 cellular), from the platform's reachability
// service, with a notifier that posts "kNetworkReachabilityChangedNotification"
// on the run loop it was started on. The promotion tracker makes one for its
// server's host and fails a send at once while the host is unreachable.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Reachability;
}

class iPhoneLoadingReachability {
public:
    enum NetworkStatus : int32_t {
        kNotReachable = 0,
        kReachableViaWiFi = 1,
        kReachableViaWWAN = 2
    };

    // Null when the platform refuses the reference.
    static std::unique_ptr<iPhoneLoadingReachability> reachabilityWithHostName(
        const std::string& hostName);
    static std::unique_ptr<iPhoneLoadingReachability> reachabilityWithAddress(
        const sockaddr_in& address);
    // 0.0.0.0: any route to the internet.
    static std::unique_ptr<iPhoneLoadingReachability> reachabilityForInternetConnection();
    // 169.254.0.0, the link-local Wi-Fi network.
    static std::unique_ptr<iPhoneLoadingReachability> reachabilityForLocalWiFi();
    ~iPhoneLoadingReachability();
    iPhoneLoadingReachability(const iPhoneLoadingReachability&) = delete;
    iPhoneLoadingReachability& operator=(const iPhoneLoadingReachability&) = delete;

    bool startNotifier();
    void stopNotifier();
    // 0 when the flags cannot be read or the process-wide reachability lock
    // is held elsewhere: the query never waits.
    int32_t currentReachabilityStatus();
    bool connectionRequired();
    static int32_t networkStatusForFlags(uint32_t flags);
    static int32_t localWiFiStatusForFlags(uint32_t flags);
    // The flag line both mappings log.
    static std::string FlagLine(uint32_t flags, const char* method);

    bool IsLocalWiFi() const { return localWiFiRef; }

private:
    iPhoneLoadingReachability(std::unique_ptr<platform::Reachability> ref, bool localWiFi);

    std::unique_ptr<platform::Reachability> reachabilityRef;
    bool localWiFiRef = false;
};
