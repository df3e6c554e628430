// Internet reachability of the platform core package: a watcher that turns
// reachability flags into a three-valued network status, and the package's
// cache of the internet's status, fed by the watcher's change notifications.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/notification_center.h"
#include "platform/reachability.h"

namespace platform {
class RunLoop;
}

namespace icp {

enum NetworkStatus : int64_t {
    kNotReachable = 0,
    kReachableViaWiFi = 1,
    kReachableViaWWAN = 2,
};

inline constexpr const char* kReachabilityChangedNotification =
    "kNetworkICPReachabilityChangedNotification";

// Watches one reachability reference and posts
// kReachabilityChangedNotification (object: this watcher) when its flags
// change. Owned by whoever made it; the notifier stops when it goes.
class ICPReachability {
public:
    // Null when the reference cannot be made.
    static std::unique_ptr<ICPReachability> ReachabilityWithHostName(const std::string& host);
    static std::unique_ptr<ICPReachability> ReachabilityWithAddress(const sockaddr_in& address);
    // The zero IPv4 address: the internet at large.
    static std::unique_ptr<ICPReachability> ReachabilityForInternetConnection();
    // Wraps a reference as it is (null included), for callers that made their own.
    static std::unique_ptr<ICPReachability> WithReference(
        std::unique_ptr<platform::Reachability> reference);

    ~ICPReachability();
    ICPReachability(const ICPReachability&) = delete;
    ICPReachability& operator=(const ICPReachability&) = delete;

    // Watches on `loop` (the calling thread's loop by default); true when the
    // callback is set and the reference scheduled.
    bool StartNotifier();
    bool StartNotifier(platform::RunLoop& loop);
    void StopNotifier();
    static NetworkStatus NetworkStatusForFlags(uint32_t flags);
    bool ConnectionRequired() const;
    NetworkStatus CurrentReachabilityStatus() const;

    // True when `object` is a live watcher of this class.
    static bool IsReachabilityObject(const void* object);
    // The reference's change callback; `info` is its context.
    static void ReachabilityCallback(void* info);

private:
    explicit ICPReachability(std::unique_ptr<platform::Reachability> reference);
    std::unique_ptr<platform::Reachability> reachabilityRef_;
};

// The package's cached internet status. Made on the main thread; the status
// may be read from any thread.
class NativeConnectionInfo {
public:
    NativeConnectionInfo();
    ~NativeConnectionInfo();
    NativeConnectionInfo(const NativeConnectionInfo&) = delete;
    NativeConnectionInfo& operator=(const NativeConnectionInfo&) = delete;

    void ReachabilityChanged(const platform::Notification& notification);
    // Only the package's own internet watcher updates the cache.
    void UpdateCacheWithReachability(const ICPReachability* reachability);
    int64_t GetNetworkStatus() const { return networkStatus_.load(); }
    ICPReachability* InternetReachability() const { return internetReachability_.get(); }
    void SetInternetReachability(std::unique_ptr<ICPReachability> reachability);

private:
    std::atomic<int64_t> networkStatus_{kNotReachable};
    std::unique_ptr<ICPReachability> internetReachability_;
    platform::NotificationCenter::ObserverId observer_ = 0;
};

}  // namespace icp
