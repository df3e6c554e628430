/*
 * Watches whether a host, an address or the internet can be reached and keeps the latest answer
 * for the rest of the package. A change runs from the platform's callback through
 * ReachabilityCallback, which checks the raw pointer against the set of live watchers and posts a
 * notification. NativeConnectionInfo hears it, checks the pointer again, reads the flags anew and
 * stores the resulting status. The live set is shared by all watchers and guarded by its own
 * mutex; a watcher is in it from construction until its destructor has stopped the callbacks.
 */
#include "Utilities/connection_info.h"

#include <mutex>
#include <set>

#include "platform/assertion_handler.h"
#include "platform/run_loop.h"

namespace icp {
namespace {

// The context of a reference's callback is a plain pointer, so the callback
// checks it against the watchers alive now before treating it as one.
struct LiveWatchers {
    std::mutex mutex;
    // Addresses are only compared here, never followed, so looking up a dead or foreign pointer
    // does no harm.
    std::set<const void*> objects;
};

// The set is never deleted, so a watcher destroyed late in process exit can still take the lock
// and remove itself.
LiveWatchers& Watchers() {
    static auto* watchers = new LiveWatchers();
    return *watchers;
}

}  // namespace

ICPReachability::ICPReachability(std::unique_ptr<platform::Reachability> reference)
    : reachabilityRef_(std::move(reference)) {
    LiveWatchers& watchers = Watchers();
    std::lock_guard<std::mutex> lock(watchers.mutex);
    watchers.objects.insert(this);
}

// The order matters: callbacks stop and the reference goes before the pointer leaves the live set.
// Leaving the set first would let a callback in between end in an assertion report.
ICPReachability::~ICPReachability() {
    StopNotifier();
    reachabilityRef_.reset();
    LiveWatchers& watchers = Watchers();
    std::lock_guard<std::mutex> lock(watchers.mutex);
    watchers.objects.erase(this);
}

std::unique_ptr<ICPReachability> ICPReachability::ReachabilityWithHostName(
    const std::string& host) {
    auto reference = platform::Reachability::WithHostName(host);
    if (!reference)
        return nullptr;
    return WithReference(std::move(reference));
}

std::unique_ptr<ICPReachability> ICPReachability::ReachabilityWithAddress(
    const sockaddr_in& address) {
    if (address.sin_family != AF_INET)
        return nullptr;
    auto reference = platform::Reachability::WithAddress(ntohl(address.sin_addr.s_addr));
    if (!reference)
        return nullptr;
    return WithReference(std::move(reference));
}

std::unique_ptr<ICPReachability> ICPReachability::ReachabilityForInternetConnection() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    zero.sin_port = 0;
    zero.sin_addr.s_addr = htonl(INADDR_ANY);
    return ReachabilityWithAddress(zero);
}

std::unique_ptr<ICPReachability> ICPReachability::WithReference(
    std::unique_ptr<platform::Reachability> reference) {
    return std::unique_ptr<ICPReachability>(new ICPReachability(std::move(reference)));
}

bool ICPReachability::StartNotifier() {
    return StartNotifier(platform::RunLoop::Current());
}

// The callback is set before scheduling, so the first change already finds it. The flags it
// receives are ignored; whoever handles the notification reads the current ones.
bool ICPReachability::StartNotifier(platform::RunLoop& loop) {
    if (!reachabilityRef_)
        return false;
    void* context = this;
    reachabilityRef_->SetCallback(
        [context](platform::Reachability&, uint32_t) { ReachabilityCallback(context); });
    return reachabilityRef_->ScheduleWithRunLoop(loop);
}

void ICPReachability::StopNotifier() {
    if (reachabilityRef_)
        reachabilityRef_->Unschedule();
}

// The order of the tests decides. Reachable with WWAN gives WWAN even if a connection is still
// required; reachable with nothing required gives Wi-Fi. If one is required, on-demand or
// on-traffic still counts as Wi-Fi, unless the user must step in, which gives not reachable.
NetworkStatus ICPReachability::NetworkStatusForFlags(uint32_t flags) {
    if ((flags & platform::kReachabilityReachable) == 0)
        return kNotReachable;
    if (flags & platform::kReachabilityIsWWAN)
        return kReachableViaWWAN;
    if ((flags & platform::kReachabilityConnectionRequired) == 0)
        return kReachableViaWiFi;
    const uint32_t automatic =
        platform::kReachabilityConnectionOnDemand | platform::kReachabilityConnectionOnTraffic;
    if ((flags & automatic) && (flags & platform::kReachabilityInterventionRequired) == 0) {
        return kReachableViaWiFi;
    }
    return kNotReachable;
}

// False also stands for flags that could not be read, so it does not prove that a connection is
// up.
bool ICPReachability::ConnectionRequired() const {
    if (!reachabilityRef_) {
        platform::ReportAssertion("connectionRequired called with NULL reachabilityRef");
        return false;
    }
    uint32_t flags = 0;
    if (!reachabilityRef_->GetFlags(flags))
        return false;
    return (flags & platform::kReachabilityConnectionRequired) != 0;
}

NetworkStatus ICPReachability::CurrentReachabilityStatus() const {
    if (!reachabilityRef_) {
        platform::ReportAssertion("currentNetworkStatus called with NULL SCNetworkReachabilityRef");
        return kNotReachable;
    }
    uint32_t flags = 0;
    if (!reachabilityRef_->GetFlags(flags))
        return kNotReachable;
    return NetworkStatusForFlags(flags);
}

bool ICPReachability::IsReachabilityObject(const void* object) {
    LiveWatchers& watchers = Watchers();
    std::lock_guard<std::mutex> lock(watchers.mutex);
    return watchers.objects.count(object) != 0;
}

void ICPReachability::ReachabilityCallback(void* info) {
    if (!info) {
        platform::ReportAssertion("info was NULL in ReachabilityCallback");
        return;
    }
    if (!IsReachabilityObject(info)) {
        platform::ReportAssertion("info was wrong class in ReachabilityCallback");
        return;
    }
    platform::NotificationCenter::Default().Post(kReachabilityChangedNotification, info);
}

NativeConnectionInfo::NativeConnectionInfo() {
    // The observer is added before the notifier starts, so no change is posted unheard. The null
    // object means it hears every watcher; UpdateCacheWithReachability picks out its own.
    observer_ = platform::NotificationCenter::Default().AddObserver(
        kReachabilityChangedNotification, nullptr,
        [this](const platform::Notification& notification) { ReachabilityChanged(notification); });
    // The package watches on the main loop whichever thread made it first.
    internetReachability_ = ICPReachability::ReachabilityForInternetConnection();
    if (internetReachability_)
        internetReachability_->StartNotifier(platform::RunLoop::Main());
    // This first read fills the cache without waiting for a change.
    UpdateCacheWithReachability(internetReachability_.get());
}

NativeConnectionInfo::~NativeConnectionInfo() {
    // The observer goes first because its callback holds a plain pointer to this object.
    platform::NotificationCenter::Default().RemoveObserver(observer_);
    internetReachability_.reset();
}

void NativeConnectionInfo::ReachabilityChanged(const platform::Notification& notification) {
    if (!ICPReachability::IsReachabilityObject(notification.object)) {
        platform::ReportAssertion(
            "Invalid parameter not satisfying: [curReach isKindOfClass:[ICPReachability class]]");
        return;
    }
    UpdateCacheWithReachability(static_cast<const ICPReachability*>(notification.object));
}

// Another watcher's change, for instance that of a single host, must not overwrite the internet
// status. With no watcher the stored status stays as it was.
void NativeConnectionInfo::UpdateCacheWithReachability(const ICPReachability* reachability) {
    if (!reachability || reachability != internetReachability_.get())
        return;
    networkStatus_.store(reachability->CurrentReachabilityStatus());
}

// The replaced watcher is destroyed and thereby stopped. The new one is neither started nor read
// here, so the cached status stays until an update arrives for it.
void NativeConnectionInfo::SetInternetReachability(std::unique_ptr<ICPReachability> reachability) {
    internetReachability_ = std::move(reachability);
}

}  // namespace icp
