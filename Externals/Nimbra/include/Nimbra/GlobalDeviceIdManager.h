// The device's identifiers and the global device id the services assign
// from them: collected once the client has reached the locator, asked for on
// the client's thread with growing pauses while the service fails, and kept
// enciphered in the keychain ("NIMBRA_GDID") for later runs. One per client.
#pragma once

#include <kqwebtools/thread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Nimbra/NimbraRequest.h"
#include "Nimbra/NimbraWake.h"

// The identifiers sent to the service, by index (10, this run's id, is not
// sent; 14 is the id stored by an earlier run).
struct DeviceIdRecord {
    static constexpr size_t kCount = 15;
    static const char* const kKeys[kCount];
    std::array<std::string, kCount> values;
};

// Platform identity queries.
std::string GetSystemVersion();
std::string GetVendorId();
bool IsAdvertisingTrackingEnabled();
std::string GetAdvertisingId();
// "AA:BB:CC:DD:EE:FF" of the Wi-Fi interface, "" (after a level-1 message)
// when it cannot be read.
std::string GetMacAddress();
// 32 lower-case hex digits of the MD5 of the upper-case MAC text, else the
// device's fallback UUID from the keychain item "HALVORIN_KQDID".
std::string GetHardwareId();
std::string GetHardwareIdText();
void CollectDeviceIds(DeviceIdRecord* record);
// Digits only, 1 to 19 of them, and above 100,000,000.
bool IsValidGlobalId(const std::string& text);
// The key text of the stored global device id, which the asset service's
// entity-tag files share (setting "online.gdidKeyText").
std::string GdidKeyText();

class GlobalDeviceIdManager {
public:
    static constexpr int32_t kNotAssigned = 700;
    static constexpr int32_t kStoreFailed = 806;
    static constexpr int32_t kNoStoredId = 807;
    static constexpr const char* kStoredName = "NIMBRA_GDID";

    enum State : int32_t { kIdle, kSend, kWaiting, kAnswered, kPausing, kFinished };

    // Hands the request to the service; 0 when it was queued.
    using Assigner = std::function<int32_t(NimbraRequest& request)>;

    GlobalDeviceIdManager();
    ~GlobalDeviceIdManager();
    GlobalDeviceIdManager(const GlobalDeviceIdManager&) = delete;
    GlobalDeviceIdManager& operator=(const GlobalDeviceIdManager&) = delete;

    int32_t CollectDeviceIds();
    // One step of the machine on the client's thread.
    void Update();
    int32_t GetRecord(DeviceIdRecord* out);
    // Cancels the attempt in flight and waits for its completion; with
    // `waitMs` at 0 or more, for that long at most, after which the attempt
    // is given up (its completion can no longer come: the client stopped).
    void CancelRequest(int32_t waitMs = -1);
    // The client's own hand-over replaced, for tests.
    void SetAssigner(Assigner assigner);

    static int32_t StoreGlobalId(const std::string& id);
    static int32_t LoadStoredGlobalId(std::string* out);

    // Compatibility with the client's set-up and thread.
    void OnInitialized() { CollectDeviceIds(); }
    // At the client's shutdown its thread, which delivers the completions,
    // has stopped: a cancelled attempt still queued is never answered.
    void Release() { CancelRequest(2000); }
    int32_t GetGlobalId(std::string* out);

    State GetState();
    // Asleep, or pausing before its next attempt: only time can move it.
    bool HasNothingDue() const { return nothingDue_.load(std::memory_order_acquire); }
    // Asleep, not pausing: not even time moves it (waking notes the client's
    // work).
    bool IsAsleep() const { return asleep_.load(std::memory_order_acquire); }
    float GetBackoff();
    float GetCountdown();

private:
    static void OnCompleted(NimbraRequest request);
    void Send();
    // With the lock held, after any change of the state or of ready.
    // A manager that wakes wakes the client's thread as well.
    void NoteState() {
        const bool asleep = !ready_ || state_ == kWaiting || state_ == kFinished;
        nothingDue_.store(asleep || state_ == kPausing, std::memory_order_release);
        const bool was = asleep_.exchange(asleep, std::memory_order_acq_rel);
        if (was && !asleep)
            nimbra::NoteClientWork();
    }

    kqwebtools::Mutex lock_;
    bool ready_ = false;
    State state_ = kIdle;
    bool hasId_ = false;
    bool inFlight_ = false;
    NimbraRequest request_;
    DeviceIdRecord record_;
    int64_t lastMicros_ = 0;
    // Not ready, waiting for an answer or finished: a step would change
    // nothing and reads neither the clock nor the state under the lock.
    std::atomic<bool> asleep_{true};
    std::atomic<bool> nothingDue_{true};
    float countdown_ = 0.0f;
    float backoff_ = 15.0f;
    std::string sourceVersion_ = "1.1.3";
    Assigner assigner_;
};
