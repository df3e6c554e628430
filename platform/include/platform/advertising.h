// The advertising and vendor identifiers and the user's tracking switch, and
// the named pasteboards other apps leave behind. The stand-in device reads
// them from settings ("ads.identifierClass", "ads.trackingEnabled",
// "ads.identifier", "device.vendorIdentifier", "pasteboard.NAME"), which tests
// and runs change.
#pragma once

#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kZeroIdentifier = "00000000-0000-0000-0000-000000000000";

// Whether the system offers the advertising-identifier service at all.
bool HasAdvertisingIdentifierService();
// The user's "limit ad tracking" switch, inverted: true while tracking is allowed.
bool IsAdvertisingTrackingEnabled();
// The advertising identifier as UUID text, whatever the switch says; the zero
// text when the service is missing.
std::string AdvertisingIdentifier();
// The identifier for vendor as UUID text, none when the system gives none.
std::optional<std::string> VendorIdentifier();

// The text of the named pasteboard, none when it does not exist; asking never
// creates it.
std::optional<std::string> NamedPasteboardText(const std::string& name);
void SetNamedPasteboardText(const std::string& name, const std::string& text);

}  // namespace platform
