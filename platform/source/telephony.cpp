/*
 * Answers queries about the mobile carrier and radio technology from one shared state, which is
 * filled from the telephony settings on first use and can be replaced by the setters. Instances of
 * the info class hold just an id, under which their notifier is kept in that state. A new carrier
 * is stored under the mutex, and the notifiers are called after it is released. A new radio
 * technology is stored without calling them.
 */
#include "platform/telephony.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/settings.h"

namespace platform {
namespace {

// `mutex` guards the other members. Ids start at 1 and are not handed out twice, not even after
// ResetTelephony(), so an instance cannot reach another's notifier.
struct TelephonyState {
    std::mutex mutex;
    bool loaded = false;
    std::optional<Carrier> carrier;
    std::optional<std::string> radio;
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<TelephonyNetworkInfo::CarrierUpdate>> notifiers;
};

TelephonyState& TelephonyStateOf() {
    static auto* state = new TelephonyState();
    return *state;
}

// A setting that is present but empty gives an empty string, not nullopt.
std::optional<std::string> OptionalTelephonySetting(const char* key) {
    if (!HasSetting(key))
        return std::nullopt;
    return GetSetting(key, "");
}

// "LTE" and "CTRadioAccessTechnologyLTE" name the same technology.
std::string RadioConstantOf(const std::string& text) {
    const std::string prefix = "CTRadioAccessTechnology";
    if (text.compare(0, prefix.size(), prefix) == 0)
        return text;
    return prefix + text;
}

// Expects state.mutex held. The settings lock is taken inside it, so the order is telephony first,
// then settings.
void EnsureTelephonyLoaded(TelephonyState& state) {
    if (state.loaded)
        return;
    state.loaded = true;
    Carrier carrier;
    carrier.name = OptionalTelephonySetting("telephony.carrierName");
    carrier.isoCountryCode = OptionalTelephonySetting("telephony.isoCountryCode");
    carrier.mobileCountryCode = OptionalTelephonySetting("telephony.mcc");
    carrier.mobileNetworkCode = OptionalTelephonySetting("telephony.mnc");
    // One field is enough to make a carrier; the rest stay nullopt. With none set there is no
    // carrier at all.
    if (carrier.name || carrier.isoCountryCode || carrier.mobileCountryCode ||
        carrier.mobileNetworkCode) {
        state.carrier = carrier;
    }
    std::string radio = GetSetting("telephony.radio", "");
    // Here, unlike the carrier fields, an empty setting counts as absent.
    if (!radio.empty())
        state.radio = RadioConstantOf(radio);
}

}  // namespace

TelephonyNetworkInfo::TelephonyNetworkInfo() {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    id_ = state.nextId++;
}

TelephonyNetworkInfo::~TelephonyNetworkInfo() {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.notifiers.erase(id_);
}

std::optional<Carrier> TelephonyNetworkInfo::SubscriberCarrier() const {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureTelephonyLoaded(state);
    return state.carrier;
}

std::optional<std::string> TelephonyNetworkInfo::CurrentRadioAccessTechnology() const {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureTelephonyLoaded(state);
    return state.radio;
}

void TelephonyNetworkInfo::SetCarrierUpdateNotifier(CarrierUpdate notifier) {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    // An empty function removes the notifier instead of storing something that cannot be called.
    if (notifier) {
        state.notifiers[id_] = std::make_shared<CarrierUpdate>(std::move(notifier));
    } else {
        state.notifiers.erase(id_);
    }
}

void SetCarrier(const std::optional<Carrier>& carrier) {
    TelephonyState& state = TelephonyStateOf();
    std::vector<std::shared_ptr<TelephonyNetworkInfo::CarrierUpdate>> notifiers;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Loads first, or the first query afterwards would put the carrier from the settings over
        // this one.
        EnsureTelephonyLoaded(state);
        state.carrier = carrier;
        for (auto& [id, notifier] : state.notifiers)
            notifiers.push_back(notifier);
    }
    // Called without the lock, so a notifier may itself query the carrier or set a new notifier.
    // The shared pointers keep a function alive through its call even if its entry is replaced or
    // erased meanwhile.
    for (auto& notifier : notifiers)
        (*notifier)(carrier);
}

void SetRadioAccessTechnology(const std::optional<std::string>& technology) {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    EnsureTelephonyLoaded(state);
    state.radio =
        technology ? std::optional<std::string>(RadioConstantOf(*technology)) : std::nullopt;
}

// The next query reads the settings again. Registered notifiers stay and are not called.
void ResetTelephony() {
    TelephonyState& state = TelephonyStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.loaded = false;
    state.carrier.reset();
    state.radio.reset();
}

}  // namespace platform
