// Network reachability and the Wi-Fi network's name. The host's real network is
// not consulted: the state comes from settings and tests change it, and every
// watcher scheduled on a run loop hears about changes of its flags there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class RunLoop;

// Reachability flag bits.
enum ReachabilityFlag : uint32_t {
    kReachabilityReachable = 0x2,
    kReachabilityConnectionRequired = 0x4,
    kReachabilityConnectionOnTraffic = 0x8,
    kReachabilityInterventionRequired = 0x10,
    kReachabilityConnectionOnDemand = 0x20,
    kReachabilityIsDirect = 0x20000,
    kReachabilityIsWWAN = 0x40000,
};

// What the simulated network looks like. Initial values come from the
// settings "network.type" ("wifi", "cellular" or "none"; default "wifi") and
// "network.ssid" (default empty).
struct NetworkState {
    uint32_t flags = kReachabilityReachable;  // for the internet and host watchers
    bool wifi = true;                         // a Wi-Fi link is up (the link-local watcher)
    std::string ssid;                         // the Wi-Fi network's name, empty when none
    bool flagsReadable = true;                // false: every flags query fails
};

NetworkState CurrentNetwork();
// Replaces the state (any thread); watchers whose flags changed are called on
// their run loops, and local Wi-Fi watchers also when the network's name changed.
void SetNetwork(const NetworkState& state);
// Forgets the state; the next query reads the settings again. Calls nobody.
void ResetNetwork();
// The Wi-Fi network's name, empty when there is none.
std::string CurrentWifiSsid();

class Reachability {
public:
    using Callback = std::function<void(Reachability&, uint32_t flags)>;

    // A watcher for a host name; null for an empty name.
    static std::unique_ptr<Reachability> WithHostName(const std::string& name);
    // A watcher for an IPv4 address (host byte order); 169.254.0.0/16 watches the
    // local Wi-Fi link, which is reachable and direct while Wi-Fi is up.
    static std::unique_ptr<Reachability> WithAddress(uint32_t ipv4);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    bool GetFlags(uint32_t& flags) const;
    void SetCallback(Callback callback);
    // Callbacks run on `loop`'s thread; false without a callback.
    bool ScheduleWithRunLoop(RunLoop& loop);
    void Unschedule();
    bool IsLinkLocal() const { return linkLocal_; }

private:
    Reachability() = default;
    friend void SetNetwork(const NetworkState& state);

    bool linkLocal_ = false;
    Callback callback_;
    RunLoop* loop_ = nullptr;
    uint64_t id_ = 0;
};

}  // namespace platform
