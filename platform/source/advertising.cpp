#include "platform/advertising.h"

#include "platform/settings.h"

namespace platform {

bool HasAdvertisingIdentifierService() {
    return GetSettingBool("ads.identifierClass", true);
}

bool IsAdvertisingTrackingEnabled() {
    return HasAdvertisingIdentifierService() && GetSettingBool("ads.trackingEnabled", true);
}

std::string AdvertisingIdentifier() {
    if (!HasAdvertisingIdentifierService()) {
        return kZeroIdentifier;
    }
    return GetSetting("ads.identifier", kZeroIdentifier);
}

std::optional<std::string> VendorIdentifier() {
    if (!HasSetting("device.vendorIdentifier")) {
        return std::nullopt;
    }
    return GetSetting("device.vendorIdentifier", kZeroIdentifier);
}

std::optional<std::string> NamedPasteboardText(const std::string& name) {
    const std::string key = "pasteboard." + name;
    if (!HasSetting(key)) {
        return std::nullopt;
    }
    return GetSetting(key, "");
}

void SetNamedPasteboardText(const std::string& name, const std::string& text) {
    SetSetting("pasteboard." + name, text);
}

}  // namespace platform
