/*
 * Keeps one simulated network state and tells scheduled watchers when their view of it changes.
 * The state comes from settings at first use and is then replaced by SetNetwork, which compares
 * old and new for each watcher and queues a call on that watcher's run loop. The queued call finds
 * the watcher again by id. One mutex guards the state, the table and the watchers' fields, and
 * callbacks run without it.
 */
#include "platform/reachability.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {
namespace {

std::mutex g_networkMutex;
bool g_initialised = false;
NetworkState g_state;
uint64_t g_nextId = 1;
std::map<uint64_t, Reachability*> g_watchers;  // the scheduled ones

NetworkState InitialState() {
    NetworkState state;
    std::string type = GetSetting("network.type", "wifi");
    // Other values, "wifi" among them, keep the defaults of NetworkState.
    if (type == "cellular") {
        state.flags = kReachabilityReachable | kReachabilityIsWWAN;
        state.wifi = false;
    } else if (type == "none") {
        state.flags = 0;
        state.wifi = false;
    }
    state.ssid = state.wifi ? GetSetting("network.ssid", "") : std::string();
    return state;
}

// The caller holds g_networkMutex, and must keep it for as long as it uses the returned reference.
NetworkState& State() {
    if (!g_initialised) {
        g_initialised = true;
        g_state = InitialState();
    }
    return g_state;
}

uint32_t FlagsFor(bool linkLocal, const NetworkState& state) {
    // A link-local watcher looks at Wi-Fi alone: on cellular it gets 0 while other watchers still
    // see the network as reachable.
    if (linkLocal) {
        return state.wifi ? (kReachabilityReachable | kReachabilityIsDirect) : 0u;
    }
    return state.flags;
}

}  // namespace

NetworkState CurrentNetwork() {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    return State();
}

void SetNetwork(const NetworkState& state) {
    std::vector<std::pair<uint64_t, RunLoop*>> changed;
    {
        std::lock_guard<std::mutex> lock(g_networkMutex);
        // A copy, since the next line overwrites what State() refers to.
        NetworkState old = State();
        g_state = state;
        for (auto& [id, watcher] : g_watchers) {
            // Joining another Wi-Fi network is a change of the local link too.
            bool linkChanged = watcher->linkLocal_ && old.ssid != state.ssid;
            if (FlagsFor(watcher->linkLocal_, old) != FlagsFor(watcher->linkLocal_, state) ||
                old.flagsReadable != state.flagsReadable || linkChanged) {
                // Only the id and loop are kept, as the watcher may be destroyed before the call
                // runs.
                changed.emplace_back(id, watcher->loop_);
            }
        }
    }
    for (auto& [id, loop] : changed) {
        uint64_t watcherId = id;
        loop->Perform([watcherId] {
            Reachability* watcher = nullptr;
            uint32_t flags = 0;
            Reachability::Callback callback;
            {
                std::lock_guard<std::mutex> lock(g_networkMutex);
                auto it = g_watchers.find(watcherId);
                if (it == g_watchers.end()) {
                    return;  // unscheduled or destroyed meanwhile
                }
                watcher = it->second;
                // Read at delivery: after two quick changes both calls report the newest flags.
                flags = FlagsFor(watcher->linkLocal_, State());
                // Copied so that it can run unlocked, where it may call GetFlags, SetCallback or
                // Unschedule.
                callback = watcher->callback_;
            }
            if (callback) {
                callback(*watcher, flags);
            }
        });
    }
}

void ResetNetwork() {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    // The next use reads the settings again, and a following SetNetwork compares against those.
    // Watchers stay scheduled and are not called.
    g_initialised = false;
}

std::string CurrentWifiSsid() {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    return State().wifi ? State().ssid : std::string();
}

std::unique_ptr<Reachability> Reachability::WithHostName(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    // The name is only checked for being empty; it is neither stored nor resolved.
    return std::unique_ptr<Reachability>(new Reachability());
}

std::unique_ptr<Reachability> Reachability::WithAddress(uint32_t ipv4) {
    std::unique_ptr<Reachability> watcher(new Reachability());
    watcher->linkLocal_ = (ipv4 & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
    return watcher;
}

Reachability::~Reachability() {
    Unschedule();
}

bool Reachability::GetFlags(uint32_t& flags) const {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    const NetworkState& state = State();
    if (!state.flagsReadable) {
        flags = 0;
        return false;
    }
    flags = FlagsFor(linkLocal_, state);
    return true;
}

void Reachability::SetCallback(Callback callback) {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    callback_ = std::move(callback);
}

bool Reachability::ScheduleWithRunLoop(RunLoop& loop) {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    // A callback has to be set before scheduling.
    if (!callback_) {
        return false;
    }
    // The id is given once and kept through Unschedule, so scheduling again replaces the same
    // entry and can move the watcher to another loop.
    if (id_ == 0) {
        id_ = g_nextId++;
    }
    // Held as a bare pointer, so the loop must outlive the schedule.
    loop_ = &loop;
    g_watchers[id_] = this;
    return true;
}

void Reachability::Unschedule() {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    if (id_ != 0) {
        g_watchers.erase(id_);
    }
    loop_ = nullptr;
}

}  // namespace platform
