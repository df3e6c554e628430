#include "promo_common.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "Utilities/text_codecs.h"
#include "platform/advertising.h"
#include "platform/device.h"
#include "platform/locale.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "promo_defaults.h"
#include "tracking_cipher.h"

namespace promo {
namespace {

std::optional<SPromoDevice> gTestDevice;
double (*gWallClock)() = nullptr;

class MainLoopTimers final : public IPromoTimers {
public:
    uint64_t Start(double seconds, std::function<void()> call) override {
        return platform::RunLoop::Main().AddTimer(seconds, false, std::move(call));
    }
    void Cancel(uint64_t id) override { platform::RunLoop::Main().InvalidateTimer(id); }
};

MainLoopTimers gMainLoopTimers;
IPromoTimers* gTimers = nullptr;

}  // namespace

std::string PromoCountryCode() {
    const std::string country = platform::CurrentLocale().countryCode;
    return country.empty() ? "XX" : country;
}

std::string WifiMacText() {
    uint8_t mac[6];
    if (!platform::hardware::WifiMacAddress(mac)) {
        return std::string();
    }
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    return platform::WriteFileAtomically(path, bytes);
}

SPromoDevice GatherPromoDevice() {
    if (gTestDevice) {
        return *gTestDevice;
    }
    SPromoDevice device;
    device.tablet = IsTabletIdiom();
    device.country = PromoCountryCode();
    device.machine = platform::hardware::MachineName();
    device.systemVersion = platform::Device::SystemVersion();
    device.mac = WifiMacText();
    device.advertisingService = platform::HasAdvertisingIdentifierService();
    device.trackingEnabled = platform::IsAdvertisingTrackingEnabled();
    device.advertisingId = platform::AdvertisingIdentifier();
    device.vendorId = platform::VendorIdentifier().value_or(platform::kZeroIdentifier);
    return device;
}

void SetPromoDeviceForTests(const SPromoDevice* device) {
    gTestDevice = device != nullptr ? std::optional<SPromoDevice>(*device) : std::nullopt;
}

const char* GameCodeFor(bool tablet) {
    return tablet ? "QR2I" : "QRD2";
}

std::string LinkKey() {
    return platform::GetSetting("promo.linkKey", kDefaultLinkKey);
}

std::string CheckValueName() {
    return platform::GetSetting("promo.checkValueName", kDefaultCheckValueName);
}

std::string HttpsHost(const char* setting) {
    const std::string host = platform::GetSetting(setting, "127.0.0.1");
    return StartsWith(host, "https://") ? host : "https://" + host;
}

std::optional<std::string> EncipherQuery(const std::string& key, const std::string& query) {
    const std::vector<uint8_t> bytes(query.begin(), query.end());
    std::optional<std::vector<uint8_t>> encrypted = EncryptTracking(key, bytes);
    if (!encrypted) {
        return std::nullopt;
    }
    return EncodeBase64(*encrypted);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool MatchesAnyPrefix(const std::string& url, const std::string& prefixes) {
    size_t at = 0;
    while (at <= prefixes.size()) {
        const size_t end = std::min(prefixes.find(',', at), prefixes.size());
        if (StartsWith(url, prefixes.substr(at, end - at))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string Md5Lower(const std::string& text) {
    return icp::Md5Hex(text);
}

void SetPromoWallClock(double (*clock)()) {
    gWallClock = clock;
}

double PromoWallClock() {
    if (gWallClock != nullptr) {
        return gWallClock();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string MakeToken() {
    char text[64];
    std::snprintf(text, sizeof text, "%f", PromoWallClock());
    return Md5Lower(text);
}

IPromoTimers& PromoTimers() {
    return gTimers != nullptr ? *gTimers : gMainLoopTimers;
}

void SetPromoTimers(IPromoTimers* timers) {
    gTimers = timers;
}

void PromoTimer::Arm(double seconds, std::function<void()> call) {
    Cancel();
    // The slot is empty again once the call has fired, before it runs.
    auto fired = std::make_shared<uint64_t>(0);
    id_ = PromoTimers().Start(seconds, [this, fired, call = std::move(call)] {
        if (id_ == *fired) {
            id_ = 0;
        }
        call();
    });
    *fired = id_;
}

void PromoTimer::Cancel() {
    if (id_ != 0) {
        PromoTimers().Cancel(id_);
        id_ = 0;
    }
}

}  // namespace promo
