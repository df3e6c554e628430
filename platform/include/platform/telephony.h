// The cellular side of the device: the subscriber's carrier and the radio
// access technology in use. A Linux host has no modem, so both come from the
// settings "telephony.carrierName", "telephony.isoCountryCode",
// "telephony.mcc", "telephony.mnc" (a carrier exists when any of them is set)
// and "telephony.radio" (a technology constant below, or its short form such
// as "LTE" or "HSDPA"), and tests replace them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* kRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* kRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* kRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* kRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* kRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORev0 =
    "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORevA =
    "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORevB =
    "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* kRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* kRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";

// A carrier's facts; a field the carrier does not give is absent.
struct Carrier {
    std::optional<std::string> name;
    std::optional<std::string> isoCountryCode;
    std::optional<std::string> mobileCountryCode;
    std::optional<std::string> mobileNetworkCode;
};

// The telephony network information object. Its carrier-update notifier is
// called on the thread that changes the carrier (the OS's own queue), never
// with a lock of this layer held.
class TelephonyNetworkInfo {
public:
    using CarrierUpdate = std::function<void(const std::optional<Carrier>&)>;

    TelephonyNetworkInfo();
    ~TelephonyNetworkInfo();
    TelephonyNetworkInfo(const TelephonyNetworkInfo&) = delete;
    TelephonyNetworkInfo& operator=(const TelephonyNetworkInfo&) = delete;

    // None without a SIM.
    std::optional<Carrier> SubscriberCarrier() const;
    // None while no radio is attached.
    std::optional<std::string> CurrentRadioAccessTechnology() const;
    void SetCarrierUpdateNotifier(CarrierUpdate notifier);

private:
    uint64_t id_ = 0;
};

// Test setters. SetCarrier calls every notifier on the calling thread.
void SetCarrier(const std::optional<Carrier>& carrier);
void SetRadioAccessTechnology(const std::optional<std::string>& technology);
// Forgets both; the next query reads the settings again.
void ResetTelephony();

}  // namespace platform
