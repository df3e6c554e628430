// The placeholder values the promotion client and its loopback fake share:
// each is the default of a setting, which a real build replaces.
#pragma once

namespace promo {

// "promo.trackingKey": the tracking request's DES key, 8 ASCII characters.
inline constexpr const char* kDefaultTrackingKey = "VELD2key";
// "promo.linkKey": the welcome-screen and overlay links' DES key.
inline constexpr const char* kDefaultLinkKey = "VELD2lnk";
// "promo.checkValueName": the script name of a page's proof.
inline constexpr const char* kDefaultCheckValueName = "kqPromoCheckVal1";

}  // namespace promo
